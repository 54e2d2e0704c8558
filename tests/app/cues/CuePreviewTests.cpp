// Previews of recordings on a fake sink: how much plays, in what format, and what stops them.
#include "CueFixture.h"
#include "ViewTestMain.h"

#include "common/PreviewFrameSource.h"
#include "cues/AudioPreviewer.h"

#include <QTest>

using namespace cuetest;

// Runs an AudioPreviewer against a fake sink that keeps the buffers it is handed, so length,
// channel order and stop behaviour can be read back without an audio device. The previewer tests
// write a recording or a junk file into a temporary library, call play with a start and a duration
// in seconds, then inspect the sink. The last two tests leave the previewer out: one checks the
// conversion of samples to device formats, the other runs the real device sink.
class CuePreviewTests : public QObject {
    Q_OBJECT
private slots:
    void theAskedWindowOrWhatIsLeftOfIt()
    {
        Library lib;
        const QString two = writeRecording(lib.outside("two.wav"), 2.0);
        auto sink = std::make_shared<FakePreviewSink>();
        AudioPreviewer previewer(sink);
        struct Case {
            double start;
            double duration;
            double seconds; // 0: nothing plays
        };
        // The file lasts 2 seconds. Asking for 6 from the start gives 2.0, and asking for 6 from
        // 1.5 gives the remaining 0.5. Durations of 0 and 0.01 both come out as 0.02, the shortest
        // preview, and a start of -3 still plays instead of being refused.
        const Case cases[] = { { 0, 6, 2.0 }, { 0.5, 1, 1.0 }, { 0, 0, 0.02 }, { -3, 0.01, 0.02 }, { 1.5, 6, 0.5 } };
        for (const Case& c : cases) {
            // Only the buffers are cleared; the sink is still playing from the round before, so
            // from the second case on each play also replaces a running preview.
            sink->played.clear();
            previewer.play(two, c.start, c.duration);
            QCOMPARE(sink->played.size(), size_t(1));
            QVERIFY2(std::abs(sink->lastSeconds() - c.seconds) < 0.002, qPrintable(QString::number(sink->lastSeconds())));
            QVERIFY(sink->isPlaying());
        }
    }

    void aStartPastTheEndStopsTheRunningPreviewAndPlaysNothing()
    {
        Library lib;
        const QString two = writeRecording(lib.outside("two.wav"), 2.0);
        auto sink = std::make_shared<FakePreviewSink>();
        AudioPreviewer previewer(sink);
        previewer.play(two, 0, 6);
        QVERIFY(sink->isPlaying());
        // The start of 2.5 lies beyond the 2 seconds of the file. No second buffer is handed over,
        // so played stays at one entry, yet the running preview must still end.
        previewer.play(two, 2.5, 6);
        QVERIFY(!sink->isPlaying());
        QCOMPARE(sink->played.size(), size_t(1));
        QCOMPARE(sink->stops, 1);
    }

    void everyFileArrivesAsStereoAtTheSinksRate()
    {
        Library lib;
        // The two files differ in rate, so at least one of them has to be resampled. If its
        // samples were passed on unchanged, its length at the sink's rate would not be one second.
        const QString wide = writeRecording(lib.outside("wide.wav"), 1.0, 48000, 2);
        const QString mono = writeRecording(lib.outside("mono.aif"), 1.0, 8000, 1);
        auto sink = std::make_shared<FakePreviewSink>();
        AudioPreviewer previewer(sink);
        previewer.play(wide, 0, 6);
        QVERIFY(std::abs(sink->lastSeconds() - 1.0) < 0.002);
        // Left and right kept apart: the fixture's right side is half the left.
        const auto& stereo = sink->played.back();
        float left = 0;
        float right = 0;
        // Samples are interleaved, left at even and right at odd positions. Stopping at i + 1
        // keeps the read of the right sample inside the buffer.
        for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
            left = std::max(left, std::abs(stereo[i]));
            right = std::max(right, std::abs(stereo[i + 1]));
        }
        // Swapped sides would give a ratio near 2, and a mix to mono would give 1.
        QVERIFY(std::abs(right / left - 0.5f) < 0.05f);
        previewer.play(mono, 0, 6);
        const auto& both = sink->played.back();
        QVERIFY(std::abs(sink->lastSeconds() - 1.0) < 0.002);
        // Positions 200 and 201 are the two sides of frame 100, which must match because a mono
        // file is copied to both.
        QCOMPARE(both[200], both[201]);
    }

    void whatIsNotAudioIsSilent()
    {
        Library lib;
        const QString junk = writeBytes(lib.outside("junk.wav"), "RIFF but not really");
        auto sink = std::make_shared<FakePreviewSink>();
        AudioPreviewer previewer(sink);
        previewer.play(junk, 0, 6);
        // Unreadable content and a missing file end the same way: play returns and the sink
        // receives no buffer at all.
        previewer.play(lib.outside("missing.wav"), 0, 6);
        QVERIFY(sink->played.empty());
    }

    void samplesReachTheDeviceClampedNeverWrapped()
    {
        const std::vector<float> samples { 0.0f, 0.5f, 1.0f, 1.5f, -1.0f, -7.0f, std::nanf(""), INFINITY };
        const QByteArray ints = PreviewFrameSource::encode(samples, QAudioFormat::Int16);
        const auto* s = reinterpret_cast<const int16_t*>(ints.constData());
        // The values fit a scale of 32768: 0.5 gives 16384, and 1.0 would give 32768, which is cut
        // to 32767. Without the cut, 1.5 would be 49152 and wrap to -16384, a loud click. NaN and
        // infinity become silence, not full scale.
        const int16_t expected[] = { 0, 16384, 32767, 32767, -32768, -32768, 0, 0 };
        for (int i = 0; i < 8; ++i)
            QCOMPARE(s[i], expected[i]);
        const QByteArray floats = PreviewFrameSource::encode(samples, QAudioFormat::Float);
        const auto* f = reinterpret_cast<const float*>(floats.constData());
        // Float output is not clamped, so 1.5 passes through, but NaN is still replaced by 0.
        QCOMPARE(f[3], 1.5f);
        QCOMPARE(f[6], 0.0f);
    }

    void theDeviceSinkGoesIdleWhenItCannotPlay()
    {
        // The test machine has no audio output: playing must leave the sink idle, not stuck.
        AudioDevicePreviewSink sink;
        QSignalSpy finished(&sink, &PreviewSink::finished);
        // This is 4410 stereo frames, a tenth of a second at 44100 Hz. The check below polls with
        // the event loop running, since the sink may go idle only after play has returned.
        sink.play(std::vector<float>(4410 * 2, 0.1f));
        QTRY_VERIFY_WITH_TIMEOUT(!sink.isPlaying(), 5000);
        // Stopping a sink that is already idle must be harmless.
        sink.stop();
        QVERIFY(!sink.isPlaying());
    }
};

TRESSOM_VIEW_TEST(CuePreviewTests)
#include "CuePreviewTests.moc"
