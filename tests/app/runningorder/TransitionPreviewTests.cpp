// The junction preview: the excerpt window, reading and mixing the stems of two real song sets,
// the pitch shift, and the player's states against a held loader and a recording sink.
#include "app/support/FakePreviewSink.h"
#include "runningorder/TransitionView.h"

#include <QLabel>
#include <QToolButton>
#include "ViewTestMain.h"

#include "runningorder/JunctionAudio.h"
#include "common/PreviewFrameSource.h"
#include "runningorder/TransitionPreviewPlayer.h"

#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"

#include <QAudioDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace testsupport;

namespace {

constexpr double pi = 3.14159265358979323846;

// Tests that never reach the disk pass a path such as "/x.als", which need not exist. The tests
// vary only the path, tempo and meter, the last two being empty in some cases.
Song previewSong(const QString& setPath, std::optional<double> bpm, std::optional<TimeSignature> meter)
{
    return Song(QUrl::fromLocalFile(setPath), QStringLiteral("folder"), QStringLiteral("title"), std::nullopt, std::nullopt, std::nullopt, bpm, meter);
}

// The player knows a junction by the id of its earlier item, so tests compare its ids with the
// `id` of the item made here for the outgoing song.
SetItem previewItem(const Song& s, int64_t transpose = 0, SongTransition transition = SongTransition::gap(1))
{
    return SetItem(s, transpose, transition, QString(), {}, false, std::nullopt);
}

// A set of audio tracks, each playing one stem from the start; with `endBeat`, a SONG END there
// ends the song before its stems do (without one a song ends where its music does).
QString writeSet(const QString& path, const std::vector<std::pair<std::string, QString>>& tracks, std::optional<double> endBeat)
{
    LiveSetBuilder set;
    set.tempo(120);
    if (endBeat) {
        set.locator(0, "Start");
        set.locator(*endBeat, "SONG END");
    }
    for (const auto& [name, stem] : tracks) {
        // 80 beats at 120 are 40 s, so the clip spans the whole of the 40 s stems in `TwoSongs`.
        ClipSpec clip = ClipSpec::at(0, 80);
        clip.path = stem.toStdString();
        set.audio(name).withClip(clip);
    }
    return set.write(path);
}

float tone(int64_t frame, int rate, double hz = 440, double amplitude = 0.5)
{
    // The frame is divided by its own rate, so the same pitch comes out whatever rate the stem is
    // written at. Frame 0 is always 0, so equal tones in several stems add up in phase.
    return float(amplitude * std::sin(2 * pi * hz * double(frame) / rate));
}

// The two songs of the fixture: Alpha ends at beat 64 (32 s at 120) with 40 s stems, silent from
// 29.0 to 29.5 s; its "Click" stem is loud exactly there. Bravo's Bass is 48 kHz mono, its Pad
// 22,050 Hz with 4 channels.
struct TwoSongs {
    QTemporaryDir dir;
    QString alphaSet;
    QString bravoSet;

    TwoSongs()
    {
        const QString a = dir.filePath("Alpha");
        const auto alphaStem = [](int64_t f, int) {
            const double t = double(f) / 44100;
            // The silence starts at 29 s because the excerpt does: a song end at 32 s less the 3 s
            // window. It fills the excerpt's first half second, where a wrong end or a mixed-in
            // click would show.
            return t >= 29.0 && t < 29.5 ? 0.0f : tone(f, 44100, 440, 0.2);
        };
        const QString bass = testsupport::writeFrames(a + "/Bass.wav", 44100, 2, 40 * 44100, alphaStem);
        const QString keys = testsupport::writeFrames(a + "/Keys.wav", 44100, 1, 40 * 44100, alphaStem);
        const QString click = testsupport::writeFrames(a + "/Click.wav", 44100, 1, 40 * 44100, [](int64_t f, int) {
            const double t = double(f) / 44100;
            return t >= 29.0 && t < 29.5 ? tone(f, 44100, 1000, 0.9) : 0.0f;
        });
        // The end at beat 64 lies 8 s before the stems run out. An excerpt counted back from the
        // end of the files would begin at 37 s and miss the silent stretch.
        alphaSet = writeSet(a + "/Alpha.als", { { "Bass", bass }, { "Keys", keys }, { "Click", click } }, 64);

        const QString b = dir.filePath("Bravo");
        const QString bravoBass = testsupport::writeFrames(b + "/Bass.wav", 48000, 1, 40 * 48000, [](int64_t f, int) { return tone(f, 48000, 220, 0.1); });
        const QString pad = testsupport::writeFrames(b + "/Pad.wav", 22050, 4, 40 * 22050, [](int64_t f, int) { return tone(f, 22050, 330, 0.1); });
        bravoSet = writeSet(b + "/Bravo.als", { { "Bass", bravoBass }, { "Pad", pad } }, std::nullopt);
    }
};

// The largest absolute sample of one channel over [from, to) seconds.
float peakOf(const std::vector<float>& stereo, int channel, double from, double to)
{
    float peak = 0;
    const size_t first = size_t(from * 44100);
    // `to` may lie past the buffer, as the range is cut to the frames there are. An empty range
    // gives 0.
    const size_t last = std::min(stereo.size() / 2, size_t(to * 44100));
    for (size_t i = first; i < last; ++i)
        peak = std::max(peak, std::fabs(stereo[i * 2 + size_t(channel)]));
    return peak;
}

// Upward zero crossings per second of the left channel over [from, to).
double frequencyOf(const std::vector<float>& stereo, double from, double to)
{
    int crossings = 0;
    // Each frame is compared with the one before it, hence the + 1. The range is not cut to the
    // buffer, so `to` must lie within it.
    for (size_t i = size_t(from * 44100) + 1; i < size_t(to * 44100); ++i)
        if (stereo[(i - 1) * 2] < 0 && stereo[i * 2] >= 0)
            ++crossings;
    return crossings / (to - from);
}

// A loader the test lets go of: each call waits until released, and counts.
struct HeldLoader {
    std::mutex mutex;
    std::condition_variable wake;
    // Call number n, counted from 0, returns once `released` is greater than n. Calls are
    // therefore let go in the order they started, and a release made early is kept for a call
    // still to come.
    int released = 0;
    int started = 0;
    // 4410 stereo frames are 0.1 s, and the constant 0.1 makes these samples easy to tell from
    // silence.
    JunctionAudio::Excerpts result { std::vector<float>(4410 * 2, 0.1f), std::vector<float>(4410 * 2, 0.1f) };

    TransitionPreviewPlayer::Loader loader()
    {
        return [this](const JunctionAudio::Request&) {
            std::unique_lock lock(mutex);
            // The number is taken under the lock, so no two calls share one. The wait then gives
            // the lock up, which lets other calls in to be numbered.
            const int mine = started++;
            wake.wait(lock, [&] { return released > mine; });
            return result;
        };
    }
    ~HeldLoader()
    {
        // Blocked calls must be let go before the wait, or the pool would never finish. The wait
        // comes before the members are destroyed because the calls use the mutex, the condition
        // and `result` through `this`.
        releaseAll();
        QThreadPool::globalInstance()->waitForDone();
    }
    void releaseAll()
    {
        std::lock_guard lock(mutex);
        // Far above the number of calls a test makes, so later calls pass without waiting too.
        released = 1 << 20;
        wake.notify_all();
    }
    void releaseOne()
    {
        std::lock_guard lock(mutex);
        ++released;
        // All waiters are woken because each waits for its own number. Waking just one could pick
        // a call whose turn has not come and leave the right one asleep.
        wake.notify_all();
    }
};

// The states a player shows, one entry per change of either id: "P:x" preparing, "S:x"
// sounding, "-" idle; x is the junction's letter.
struct StateLog {
    QStringList states;
    // Fill this before the first toggle: an id without a name is logged as a bare "P:" or "S:".
    QHash<QUuid, QString> names;
    void follow(TransitionPreviewPlayer& player)
    {
        QObject::connect(&player, &TransitionPreviewPlayer::changed, &player, [this, &player] {
            // The signal carries no state, so both ids are read back from the player. Moving from
            // preparing to sounding gives "P:j", "-", "S:j", since the first id is cleared, and
            // announced, before the second is set.
            if (player.preparingBoundaryID())
                states << "P:" + names.value(*player.preparingBoundaryID());
            else if (player.playingBoundaryID())
                states << "S:" + names.value(*player.playingBoundaryID());
            else
                states << "-";
        });
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own. Loads finish outside the calling code, so
// the player tests wait with the QTRY macros, which keep the event loop turning, and use the
// player's time factor to shorten the auto-stop.
class TransitionPreviewTests : public QObject {
    Q_OBJECT
private slots:
    void theExcerptWindow()
    {
        struct Case {
            const char* name;
            std::optional<double> bpm;
            std::optional<TimeSignature> meter;
            SongTransition transition;
            // Seconds: the bar, the length of the earlier excerpt, the delay before the later song
            // enters, the length of the later excerpt, and the auto-stop. In each row `stop` is d
            // + b + 0.6.
            double bar, a, d, b, stop;
        };
        // A gap of n bars adds n bars to the 3 s lead-in: two bars of 2 s give 3 + 4 = 7. An
        // overlap lengthens both excerpts instead: two bars give 3 + 4 = 7 and 4 + 4 = 8. A bar of
        // 6/8 at 90 is three quarter notes, 2 s. A missing or zero tempo counts as 120, a missing
        // meter as 4/4, and a negative overlap as none.
        const Case cases[] = {
            { "gap 2, 4/4 at 120", 120, TimeSignature { 4, 4 }, SongTransition::gap(2), 2, 3, 7, 4, 11.6 },
            { "autoLink", 120, TimeSignature { 4, 4 }, SongTransition::autoLink(), 2, 3, 3, 4, 7.6 },
            { "overlap 0", 120, TimeSignature { 4, 4 }, SongTransition::overlap(0, false), 2, 3, 3, 4, 7.6 },
            { "overlap 1, 4/4 at 120", 120, TimeSignature { 4, 4 }, SongTransition::overlap(1, false), 2, 5, 3, 6, 9.6 },
            { "overlap 2, 6/8 at 90", 90, TimeSignature { 6, 8 }, SongTransition::overlap(2, false), 2, 7, 3, 8, 11.6 },
            { "overlap 2, 6/8 at 90, crossfade", 90, TimeSignature { 6, 8 }, SongTransition::overlap(2, true), 2, 7, 3, 8, 11.6 },
            { "gap 1, no tempo in 3/4", std::nullopt, TimeSignature { 3, 4 }, SongTransition::gap(1), 1.5, 3, 4.5, 4, 9.1 },
            { "gap 1, 120 and no meter", 120, std::nullopt, SongTransition::gap(1), 2, 3, 5, 4, 9.6 },
            { "negative overlap", 120, TimeSignature { 4, 4 }, SongTransition::overlap(-3, false), 2, 3, 3, 4, 7.6 },
            // A damaged meter counts as 4/4 instead of giving an endless bar.
            { "meter 4/0", 120, TimeSignature { 4, 0 }, SongTransition::gap(2), 2, 3, 7, 4, 11.6 },
            { "meter 0/4", 120, TimeSignature { 0, 4 }, SongTransition::gap(2), 2, 3, 7, 4, 11.6 },
            { "meter -3/-8", 120, TimeSignature { -3, -8 }, SongTransition::gap(2), 2, 3, 7, 4, 11.6 },
            { "tempo 0", 0.0, TimeSignature { 4, 4 }, SongTransition::gap(2), 2, 3, 7, 4, 11.6 },
        };
        for (const Case& c : cases) {
            const JunctionAudio::Window w = JunctionAudio::window(previewSong("/x.als", c.bpm, c.meter), c.transition);
            // The row's name is the failure message, since the line number is the same for every
            // row.
            const QString at = QString::fromUtf8(c.name);
            QVERIFY2(std::abs(w.bar - c.bar) < 1e-9, qPrintable(at));
            QVERIFY2(std::abs(w.earlier - c.a) < 1e-9, qPrintable(at));
            QVERIFY2(std::abs(w.leadIn - c.d) < 1e-9, qPrintable(at));
            QVERIFY2(std::abs(w.later - c.b) < 1e-9, qPrintable(at));
            QVERIFY2(std::abs(w.stopDelay - c.stop) < 1e-9, qPrintable(at));
        }
    }

    void theFixtureGapPlaysBothSongsInPlace()
    {
        TwoSongs songs;
        QVERIFY(songs.dir.isValid());
        // The test keeps the pointer to read what the player hands over, and uses it only while
        // the player is in scope.
        auto* sink = new FakePreviewSink;
        // The last argument scales the auto-stop: at 0.1 the 11.6 s become 1160 ms.
        TransitionPreviewPlayer player(&JunctionAudio::load, sink, 0.1);
        const SetItem alpha = previewItem(previewSong(songs.alphaSet, 120, TimeSignature { 4, 4 }));
        // Bravo's tempo differs on purpose. The gap is counted in Alpha's bars of 2 s, which puts
        // Bravo at 7 s; bars at 100 last 2.4 s and would put it at 7.8 s.
        const SetItem bravo = previewItem(previewSong(songs.bravoSet, 100, TimeSignature { 4, 4 }), 0, SongTransition::gap(2));
        player.toggle(alpha, bravo, bravo.transition);
        // The preparing state is set within `toggle` itself, before any result can arrive.
        QCOMPARE(player.preparingBoundaryID(), std::optional<QUuid>(alpha.id));
        QTRY_COMPARE_WITH_TIMEOUT(sink->pairs.size(), size_t(1), 10000);
        QCOMPARE(player.playingBoundaryID(), std::optional<QUuid>(alpha.id));
        QVERIFY(!player.preparingBoundaryID());
        QCOMPARE(player.autoStopInterval(), std::optional<int>(1160)); // 11.6 s on the test's clock

        const auto& pair = sink->pairs[0];
        // Alpha 29-32 s: its first half second is the silent stretch, the click not heard.
        QCOMPARE(pair.first.size(), size_t(3 * 44100 * 2));
        // The range stays 10 ms clear of both edges of the silence, so the tone that follows is
        // not measured.
        QVERIFY(peakOf(pair.first, 0, 0.01, 0.49) < 0.01f);
        // Bass and Keys add up to a peak of 0.4, which is raised to 0.7. Keys is mono, yet both
        // channels must be loud.
        QVERIFY(peakOf(pair.first, 0, 0.55, 3.0) > 0.6f);
        QVERIFY(peakOf(pair.first, 1, 0.55, 3.0) > 0.6f);
        // 4 s of silence never stored, then Bravo's first 4 s on both channels, whole window.
        QCOMPARE(pair.secondStart, int64_t(7 * 44100));
        // The total runs on past the later excerpt: 7 s and 4 s of audio leave 0.6 s of silence at
        // the end.
        QCOMPARE(pair.frames, int64_t(11.6 * 44100));
        QCOMPARE(pair.second.size(), size_t(4 * 44100 * 2));
        // The last tenth of a second shows that stems at 48,000 and 22,050 Hz fill the window up
        // to its end at the output rate of 44,100 Hz.
        for (int channel : { 0, 1 })
            QVERIFY(peakOf(pair.second, channel, 3.9, 4.0) > 0.3f);
        QVERIFY(std::abs(bufferPeakOf(pair.second) - 0.7f) < 1e-4f);

        // The auto-stop ends it.
        QTRY_VERIFY_WITH_TIMEOUT(!player.playingBoundaryID(), 5000);
        QVERIFY(!sink->isPlaying());
    }

    void aSongWithoutStemsLeavesTheOtherOrNothing()
    {
        TwoSongs songs;
        // This set has an end locator but no tracks, so its end is known while there is nothing to
        // read.
        const QString bare = writeSet(songs.dir.filePath("Bare/Bare.als"), {}, 64);
        struct Case {
            QString earlier;
            QString later;
            bool plays;
            bool earlierSounds;
            bool laterSounds;
        };
        const Case cases[] = {
            { bare, bare, false, false, false },
            { songs.alphaSet, bare, true, true, false },
            { bare, songs.bravoSet, true, false, true },
            { songs.dir.filePath("Gone/missing.als"), songs.bravoSet, true, false, true },
        };
        for (const Case& c : cases) {
            auto* sink = new FakePreviewSink;
            // With the factor at 1.0 the auto-stop is 11.6 s away, so it cannot add a "-" to the
            // log during the checks.
            TransitionPreviewPlayer player(&JunctionAudio::load, sink, 1.0);
            StateLog log;
            log.follow(player);
            const SetItem from = previewItem(previewSong(c.earlier, 120, TimeSignature { 4, 4 }));
            const SetItem to = previewItem(previewSong(c.later, 120, TimeSignature { 4, 4 }));
            log.names[from.id] = "j";
            player.toggle(from, to, SongTransition::gap(2));
            if (!c.plays) {
                // With neither side readable the player goes from preparing straight back to idle
                // and hands the sink nothing.
                QTRY_COMPARE_WITH_TIMEOUT(log.states, QStringList({ "P:j", "-" }), 10000);
                QVERIFY(sink->pairs.empty());
                continue;
            }
            QTRY_COMPARE_WITH_TIMEOUT(sink->pairs.size(), size_t(1), 10000);
            QCOMPARE(log.states, QStringList({ "P:j", "-", "S:j" }));
            // A side that could not be read reaches the sink as an empty buffer. A set file that
            // does not exist is treated like a set without stems.
            QCOMPARE(!sink->pairs[0].first.empty(), c.earlierSounds);
            QCOMPARE(!sink->pairs[0].second.empty(), c.laterSounds);
            // Still the full delay.
            QCOMPARE(player.autoStopInterval(), std::optional<int>(11600));
        }
    }

    void aTempolessSongEndsWhereItsMusicEnds()
    {
        QTemporaryDir dir;
        // 60 s of stems: a tone for 40 s, then 20 s of silence with a quiet hum under 0.03.
        const QString stem = testsupport::writeFrames(dir.filePath("Song/Gtr.wav"), 8000, 1, 60 * 8000, [](int64_t f, int) {
            return f < 40 * 8000 ? tone(f, 8000, 440, 0.5) : tone(f, 8000, 440, 0.02);
        });
        const QString quiet = testsupport::writeFrames(dir.filePath("Quiet/Gtr.wav"), 8000, 1, 30 * 8000, [](int64_t f, int) {
            return tone(f, 8000, 440, 0.02);
        });
        {
            JunctionAudio::Files files = JunctionAudio::openFiles({ stem });
            // The arguments are the threshold and how many seconds to search back from the end.
            // The last tone frame, 319,999, is about 0.17 in size and so passes 0.03, which puts
            // the end at frame 320,000, or 40 s.
            QCOMPARE(JunctionAudio::audibleEnd(files, 0.03, 150), 40.0);
            // Only the last 10 s searched: nothing passes, so the longest end.
            QCOMPARE(JunctionAudio::audibleEnd(files, 0.03, 10), 60.0);
        }
        {
            JunctionAudio::Files files = JunctionAudio::openFiles({ quiet });
            // Where no sample passes the threshold the end is the full length of the stem, not 0.
            // Only an empty list of files gives 0.
            QCOMPARE(JunctionAudio::audibleEnd(files, 0.03, 150), 30.0);
            JunctionAudio::Files none;
            QCOMPARE(JunctionAudio::audibleEnd(none, 0.03, 150), 0.0);
        }
        // Through the loader: no tempo, so the set's locators are not read.
        const QString set = writeSet(dir.filePath("Song/Song.als"), { { "Gtr", stem } }, 16);
        JunctionAudio::Request request;
        request.earlierSet = set;
        // The later set does not exist, so `load` must leave that side empty and still deliver the
        // earlier one.
        request.laterSet = dir.filePath("Nowhere/none.als");
        request.window = JunctionAudio::window(previewSong(set, std::nullopt, std::nullopt), SongTransition::autoLink());
        const JunctionAudio::Excerpts excerpts = JunctionAudio::load(request);
        QVERIFY(excerpts.earlier && !excerpts.later);
        // 37-40 s: loud all through.
        QVERIFY(peakOf(*excerpts.earlier, 0, 2.9, 3.0) > 0.5f);
        // With a tempo the locators give the end: beat 16 at 120 is 8 s.
        request.earlierTempo = 120;
        // The earlier part of the window is 3 s however the end was found; here it covers 5 to 8
        // s.
        QCOMPARE(JunctionAudio::load(request).earlier->size(), size_t(3 * 44100 * 2));
    }

    void normalisingAndReadingOddWindows()
    {
        QTemporaryDir dir;
        const QString soft = testsupport::writeFrames(dir.filePath("soft.wav"), 44100, 2, 44100, [](int64_t f, int) { return tone(f, 44100, 440, 0.35); }, true);
        const QString faint = testsupport::writeFrames(dir.filePath("faint.wav"), 44100, 2, 44100, [](int64_t f, int) { return tone(f, 44100, 440, 1e-6); }, true);
        JunctionAudio::Files files = JunctionAudio::openFiles({ soft, dir.filePath("missing.wav") });
        // A file that cannot be opened is left out of the list, and the rest are still usable.
        QCOMPARE(files.size(), size_t(1));
        auto mixed = JunctionAudio::mixDown(files, 0, 0.5);
        QVERIFY(mixed);
        // The peak of 0.35 is raised to 0.7, a gain of 2.
        QVERIFY(std::abs(JunctionAudio::bufferPeak(*mixed) - 0.7f) < 1e-4f);
        // Doubled, sample for sample.
        QVERIFY(std::abs((*mixed)[200] - 2 * tone(100, 44100, 440, 0.35)) < 1e-3f);

        JunctionAudio::Files faintFiles = JunctionAudio::openFiles({ faint });
        auto untouched = JunctionAudio::mixDown(faintFiles, 0, 0.5);
        // A mix this faint is left as it is. Raising 1e-6 to 0.7 would take a gain of 700,000 and
        // turn mere noise into a loud signal.
        QVERIFY(JunctionAudio::bufferPeak(*untouched) <= 1e-6f);

        // No files, or a window of no frame: nothing. A window past the end: silent, empty.
        JunctionAudio::Files none;
        // An empty result means there was nothing to mix. It differs from the window past the end
        // below, which gives a result whose peak is 0.
        QVERIFY(!JunctionAudio::mixDown(none, 0, 3));
        QVERIFY(!JunctionAudio::mixDown(files, 0, 0));
        auto past = JunctionAudio::mixDown(files, 5, 3);
        QVERIFY(past && JunctionAudio::bufferPeak(*past) == 0.0f);
        // An end nearer the start than the window reads from the start.
        auto early = JunctionAudio::mixDown(files, 0, 3);
        QCOMPARE(early->size(), size_t(44100 * 2));
        // A huge overlap asks for no more than the stems hold.
        auto huge = JunctionAudio::mixDown(files, 0, 4.0e9);
        // The length is cut to the file's 1 s. Room for 4.0e9 s of stereo floats would take about
        // 1.4 petabytes.
        QCOMPARE(huge->size(), size_t(44100 * 2));
    }

    void transposingShiftsPitchNotTime()
    {
        // 2 s of 440 Hz starting at 1.0 s.
        std::vector<float> stereo(size_t(3 * 44100) * 2, 0.0f);
        for (size_t f = 44100; f < size_t(3 * 44100); ++f)
            stereo[f * 2] = stereo[f * 2 + 1] = tone(int64_t(f), 44100, 440, 0.5);
        const std::vector<float> same = JunctionAudio::shiftPitch(stereo, 0);
        // A shift of 0 must return the very same samples, so the comparison is exact.
        QVERIFY(same == stereo);

        const std::vector<float> down = JunctionAudio::shiftPitch(stereo, -3);
        QCOMPARE(down.size(), stereo.size());
        // The measured second lies well inside the tone, half a second from its onset and from the
        // end of the buffer.
        const double hz = frequencyOf(down, 1.5, 2.5);
        // Three semitones down is 440 * 2^(-3/12) = 369.99 Hz. The 2 % allowed is narrower than a
        // semitone, about 6 %, so a shift by the wrong number of steps fails.
        QVERIFY2(std::abs(hz - 369.99) < 369.99 * 0.02, qPrintable(QString::number(hz)));
        // The onset stays at 1.0 s.
        const float peak = JunctionAudio::bufferPeak(down);
        size_t onset = 0;
        // A tenth of the peak counts as the onset, so faint traces ahead of the tone are passed
        // over.
        while (onset < down.size() / 2 && std::fabs(down[onset * 2]) < peak * 0.1f)
            ++onset;
        // Merely playing the samples more slowly would also lower the pitch, but it would move the
        // onset to about 1.19 s.
        QVERIFY2(std::abs(double(onset) / 44100 - 1.0) < 0.02, qPrintable(QString::number(double(onset) / 44100)));
    }

    void aLateResultNeverStartsAnything()
    {
        HeldLoader held;
        auto* sink = new FakePreviewSink;
        // One bar of gap at 120 gives an auto-stop of 9.6 s, which the factor of 0.05 turns into
        // 480 ms. The waits and checks made while a junction sounds have to fit into that time.
        TransitionPreviewPlayer player(held.loader(), sink, 0.05);
        StateLog log;
        log.follow(player);
        const SetItem a = previewItem(previewSong("/a.als", 120, std::nullopt));
        const SetItem b = previewItem(previewSong("/b.als", 120, std::nullopt));
        const SetItem c = previewItem(previewSong("/c.als", 120, std::nullopt));
        log.names[a.id] = "j";
        log.names[b.id] = "k";

        // j twice while it loads: idle, and its result starts nothing.
        player.toggle(a, b, SongTransition::gap(1));
        // A second toggle of the junction being prepared cancels it, although its load is still
        // held.
        player.toggle(a, b, SongTransition::gap(1));
        QCOMPARE(log.states, QStringList({ "P:j", "-" }));
        held.releaseOne();
        // The event loop runs here so that a wrongly accepted result would have time to reach the
        // sink.
        QTest::qWait(100);
        QVERIFY(sink->pairs.empty());
        QCOMPARE(log.states, QStringList({ "P:j", "-" }));

        // k while j loads: preparing k, then playing k; j's result dropped.
        log.states.clear();
        player.toggle(a, b, SongTransition::gap(1));
        player.toggle(b, c, SongTransition::gap(1));
        // Changing to another junction passes through idle first, and the load for j is not waited
        // for.
        QCOMPARE(log.states, QStringList({ "P:j", "-", "P:k" }));
        // Two releases are needed, as calls are let go in order and the dropped load of j started
        // before that of k.
        held.releaseOne();
        held.releaseOne();
        QTRY_COMPARE_WITH_TIMEOUT(sink->pairs.size(), size_t(1), 5000);
        // This leaves time for a late result of j to do harm, yet ends well before the auto-stop
        // would add another "-".
        QTest::qWait(50);
        QCOMPARE(log.states, QStringList({ "P:j", "-", "P:k", "-", "S:k" }));

        // j while k plays: k's sink stopped at once.
        log.states.clear();
        // Only the difference counts, because the sink may have been stopped before.
        const int stops = sink->stops;
        player.toggle(a, b, SongTransition::gap(1));
        QCOMPARE(sink->stops, stops + 1);
        QCOMPARE(log.states, QStringList({ "-", "P:j" }));
        held.releaseOne();
        QTRY_COMPARE_WITH_TIMEOUT(sink->pairs.size(), size_t(2), 5000);
        // The auto-stop.
        QTRY_COMPARE_WITH_TIMEOUT(log.states, QStringList({ "-", "P:j", "-", "S:j", "-" }), 2000);

        // The same junction while it plays stops it.
        log.states.clear();
        player.toggle(a, b, SongTransition::gap(1));
        held.releaseOne();
        QTRY_VERIFY_WITH_TIMEOUT(player.playingBoundaryID(), 5000);
        player.toggle(a, b, SongTransition::gap(1));
        QCOMPARE(log.states, QStringList({ "P:j", "-", "S:j", "-" }));
        QVERIFY(!sink->isPlaying());
        // The player is destroyed before `held`, so any call still waiting is let go already here.
        held.releaseAll();
    }

    void twoPlayersAreIndependent()
    {
        HeldLoader held;
        // With everything released beforehand, each load returns at once and no test step has to
        // let it go.
        held.releaseAll();
        auto* firstSink = new FakePreviewSink;
        auto* secondSink = new FakePreviewSink;
        TransitionPreviewPlayer first(held.loader(), firstSink, 1.0);
        TransitionPreviewPlayer second(held.loader(), secondSink, 1.0);
        const SetItem a = previewItem(previewSong("/a.als", 120, std::nullopt));
        const SetItem b = previewItem(previewSong("/b.als", 120, std::nullopt));
        first.toggle(a, b, SongTransition::gap(1));
        QTRY_VERIFY_WITH_TIMEOUT(first.playingBoundaryID(), 5000);
        // Both players get the same items and thus the same junction id, so starting one must not
        // stop the other even then.
        second.toggle(a, b, SongTransition::gap(1));
        QTRY_VERIFY_WITH_TIMEOUT(second.playingBoundaryID(), 5000);
        QVERIFY(first.playingBoundaryID() && firstSink->isPlaying());
    }

    void aHugeGapPlaysTheEarlierSongThenSilenceUntilStopped()
    {
        HeldLoader held;
        held.releaseAll();
        auto* sink = new FakePreviewSink;
        TransitionPreviewPlayer player(held.loader(), sink, 1.0);
        const SetItem a = previewItem(previewSong("/a.als", 120, TimeSignature { 4, 4 }));
        const SetItem b = previewItem(previewSong("/b.als", 120, std::nullopt));
        player.toggle(a, b, SongTransition::gap(2147483647));
        QTRY_COMPARE_WITH_TIMEOUT(sink->pairs.size(), size_t(1), 5000);
        QVERIFY(player.playingBoundaryID());
        // The delay, over 4.29e9 s, does not fit an `int` of milliseconds, so no auto-stop is set
        // and only a stop ends the preview.
        QVERIFY(!player.autoStopInterval());
        const auto& pair = sink->pairs[0];
        // 2147483647 bars of 2 s at 44,100 Hz are about 1.9e14 frames, far above 2^40. A count
        // that overflowed or was cut to 32 bits would fail here.
        QVERIFY(pair.secondStart > int64_t(1) << 40);
        QVERIFY(pair.frames >= pair.secondStart);

        // What the device reads: the earlier excerpt, then zeros, and never the later one.
        PreviewFrameSource source(pair.first, pair.second, pair.secondStart, pair.frames, QAudioFormat::Float);
        source.open(QIODevice::ReadOnly);
        // A frame is two floats, 8 bytes. The 8820 frames cover the 4410 of the earlier excerpt
        // and as many of the silence after it.
        QByteArray bytes = source.read(8820 * 8);
        QCOMPARE(bytes.size(), 8820 * 8);
        const auto* f = reinterpret_cast<const float*>(bytes.constData());
        QCOMPARE(f[0], 0.1f);
        QCOMPARE(f[8819 * 2], 0.0f);
        QVERIFY(source.bytesAvailable() > 0);
        player.stop();
        QVERIFY(!player.playingBoundaryID());
    }

    void theDeviceReadsTheSecondPartAtItsStart()
    {
        // First: 3 frames of 0.5; second: 2 frames of 0.8 from frame 2; 6 frames in all.
        const std::vector<float> first(6, 0.5f);
        // Four samples are two stereo frames. They start at frame 2, where the first part still
        // has one frame left, so that frame is the sum 0.5 + 0.8 = 1.3.
        const std::vector<float> second(4, 0.8f);
        struct Case {
            QAudioFormat::SampleFormat format;
            std::vector<float> expected;
        };
        const Case cases[] = {
            { QAudioFormat::Float, { 0.5f, 0.5f, 1.3f, 0.8f, 0, 0 } },
            // Clamped, never wrapped.
            { QAudioFormat::Int16, { 0.5f, 0.5f, 32767.0f / 32768.0f, 0.8f, 0, 0 } },
        };
        for (const Case& c : cases) {
            PreviewFrameSource source(first, second, 2, 6, c.format);
            source.open(QIODevice::ReadOnly);
            std::vector<float> got;
            // Small reads, so the second part's start falls inside one of them.
            while (true) {
                // One stereo frame per read: 8 bytes as floats, 4 as 16-bit integers.
                const QByteArray chunk = source.read(c.format == QAudioFormat::Float ? 8 : 4);
                // An empty read marks the end, so the source has to run dry after its 6 frames for
                // the loop to finish.
                if (chunk.isEmpty())
                    break;
                if (c.format == QAudioFormat::Float) {
                    const auto* s = reinterpret_cast<const float*>(chunk.constData());
                    got.push_back(s[0]);
                } else {
                    const auto* s = reinterpret_cast<const int16_t*>(chunk.constData());
                    // Clamping gives 32767, read back as just under 1. A sum of 1.3 that wrapped
                    // round would come back as about -0.7.
                    got.push_back(float(s[0]) / 32768.0f);
                }
            }
            QCOMPARE(got.size(), c.expected.size());
            for (size_t i = 0; i < got.size(); ++i)
                QVERIFY2(std::abs(got[i] - c.expected[i]) < 1e-4f, qPrintable(QString::number(i)));
        }
    }

    void theRealSinkWithoutADeviceLeavesThePlayerIdle()
    {
        HeldLoader held;
        held.releaseAll();
        // A default-constructed QAudioDevice is null, so the result does not depend on the sound
        // hardware of the machine running the test.
        TransitionPreviewPlayer player(held.loader(), new AudioDevicePreviewSink(QAudioDevice()), 1.0);
        StateLog log;
        log.follow(player);
        const SetItem a = previewItem(previewSong("/a.als", 120, std::nullopt));
        const SetItem b = previewItem(previewSong("/b.als", 120, std::nullopt));
        log.names[a.id] = "j";
        player.toggle(a, b, SongTransition::gap(1));
        // The load succeeds and the sink is what cannot start, so the log must show no "S:j" at
        // any time.
        QTRY_COMPARE_WITH_TIMEOUT(log.states, QStringList({ "P:j", "-" }), 5000);
        QVERIFY(!player.playingBoundaryID());
        // Without an output the junction says so beside its play button, and nothing plays.
        QVERIFY(player.sink()->lacksOutput());
        QCOMPARE(player.noOutputBoundaryID(), std::optional<QUuid>(a.id));
        TransitionView::Inputs in(a, b);
        in.transition = SongTransition::gap(1);
        in.preview = &player;
        in.live = true;
        // The strip is built after the failed attempt, so it has to take the note from the
        // player's present state rather than from a signal.
        TransitionView strip(in);
        QVERIFY(strip.noOutputNote());
        QCOMPARE(strip.noOutputNote()->text(), QStringLiteral("No audio output: the preview can't play."));
        QCOMPARE(strip.previewButton()->toolTip(), QStringLiteral("No audio output: the preview can't play."));
        TransitionView::Inputs other(b, a);
        other.transition = SongTransition::gap(1);
        other.preview = &player;
        other.live = true;
        // The missing output is remembered for one junction only. This one starts at b, so its
        // strip shows no note although it shares the player.
        QVERIFY(!TransitionView(other).noOutputNote());
    }

private:
    static float bufferPeakOf(const std::vector<float>& s) { return JunctionAudio::bufferPeak(s); }
};

// The include after this line brings in the meta-object code for the Q_OBJECT class. It has to
// follow the class, which is declared in this source file and not in a header.
TRESSOM_VIEW_TEST(TransitionPreviewTests)
#include "TransitionPreviewTests.moc"
