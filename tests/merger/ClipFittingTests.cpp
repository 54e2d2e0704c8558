#include "document/ALSDocument.h"
#include "library/StemProbe.h"
#include "merger/ClipFitting.h"
#include "merger/MergePasses.h"
#include "merger/AudioClipFixtures.h"
#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace audiofixtures;
using namespace testsupport;

namespace {

using Spans = std::vector<std::pair<double, double>>;
const std::vector<std::pair<double, double>> at120 { { -63072000, 120 }, { 0, 120 } };

std::string path(const QString& p)
{
    return p.toStdString();
}

// A clip cut where its sample ends: two markers, the second at that second and beat.
void expectCutAt(const XMLElement& clip, double seconds, double beat)
{
    const auto markers = markerTimes(clip);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0], (std::pair<double, double> { 0, 0 }));
    EXPECT_EQ(markers[1].first, seconds);
    EXPECT_NEAR(markers[1].second, beat, 1e-9);
}

} // namespace

// A song starting at 32 crossfades with the one before it for two bars. The outgoing stems end
// at the zone's end or where their sample runs out, whichever comes first, and fade out over
// the zone; the incoming ones start there without a fade-in of their own.
TEST(ClipFitting, CrossfadeZoneEndsWhereTheZoneOrTheFirstSampleEnds)
{
    QTemporaryDir dir;
    const QString minute = writeWav(dir.filePath("Pad.wav"), 60);
    const QString notAudio = writeBytes(dir.filePath("Keys text.m4a"), "not a sample\n");
    QByteArray cutM4a = "\0\0\0\x20" "ftypM4A \0\0\0\0M4A mp42isom";
    cutM4a.append(QByteArray(40, '\x7f'));
    struct Case {
        const char* what;
        QString keysSample;
        double fadeEnd;
    };
    const Case cases[] = {
        { "both samples last past the zone", minute, 40 },
        { "a 17.5 s sample runs out at 35", writeWav(dir.filePath("Keys short.wav"), 17.5), 35 },
        { "a sample ending by S + 1 does not count", writeWav(dir.filePath("Keys shorter.wav"), 16.5), 40 },
        { "a missing sample", dir.filePath("Keys gone.wav"), 40 },
        { "a text file named .m4a", notAudio, 40 },
        { "a corrupt m4a", writeBytes(dir.filePath("Keys cut.m4a"), cutM4a), 40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSetBuilder b;
        const int64_t band = b.group("Band").id;
        b.audio("Keys", band).withClip(warpedClip(0, 48, path(c.keysSample))).withClip(warpedClip(32, 64, path(minute)));
        b.audio("Pad", band).withClip(unwarpedClip(16, 48, path(minute))).withClip(unwarpedClip(32, 56, path(minute)));
        auto doc = b.document();
        const XMLElement tracks = doc->liveSet().firstChild("Tracks");
        StemProbe::DurationCache lengths;
        testing::internal::CaptureStderr();
        fitAudioClips(tracks, { { 32, 8 } }, at120, lengths);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        const double f = c.fadeEnd;
        const XMLElement keys = trackByName(tracks, "Keys");
        const XMLElement pad = trackByName(tracks, "Pad");
        EXPECT_EQ(audioClipSpans(keys), (Spans { { 0, f }, { f, 64 } }));
        EXPECT_EQ(audioClipSpans(pad), (Spans { { 16, f }, { f, 56 } }));
        // Warped fades are in beats, unwarped ones in seconds.
        EXPECT_EQ(number(fadeValue(audioClipsOf(keys)[0], "FadeOutLength")), f - 32);
        EXPECT_EQ(number(fadeValue(audioClipsOf(pad)[0], "FadeOutLength")), (f - 32) / 2);
        for (const XMLElement& out : { audioClipsOf(keys)[0], audioClipsOf(pad)[0] }) {
            EXPECT_EQ(fadeValue(out, "IsDefaultFadeOut"), "false");
            EXPECT_EQ(fadeValue(out, "ClipFadesAreInitialized"), "true");
        }
        for (const XMLElement& in : { audioClipsOf(keys)[1], audioClipsOf(pad)[1] }) {
            EXPECT_EQ(number(in.attributeValue("Time")), f);
            EXPECT_EQ(fadeValue(in, "FadeInLength"), "0");
            EXPECT_EQ(fadeValue(in, "CrossfadeInState"), "1");
            EXPECT_EQ(fadeValue(in, "IsDefaultFadeIn"), "false");
        }
        // The incoming warped clip still plays second 0 of its sample at beat 32.
        const std::vector<std::pair<double, double>> in = markerTimes(audioClipsOf(keys)[1]);
        ASSERT_FALSE(in.empty());
        EXPECT_EQ(in.front(), (std::pair<double, double> { 0, 32 - f }));
        // Two files at most, each opened once.
        EXPECT_LE(lengths.filesOpened(), 2);
    }
}

// Which clips a zone at 32 takes: outgoing ones start before 31 and end after 33, the incoming one
// starts within a beat of 32; only grouped stems are fitted, and only when some track pairs up.
TEST(ClipFitting, WhichClipsAZoneTakes)
{
    struct Row {
        const char* name;
        bool grouped;
        bool midi;
        Spans clips;
        Spans after;
    };
    const std::vector<Row> rows {
        { "Keys", true, false, { { 0, 48 }, { 32, 64 } }, { { 0, 40 }, { 40, 64 } } },
        { "Starts at S - 1", true, false, { { 31, 48 }, { 40, 60 } }, { { 31, 48 }, { 40, 60 } } },
        { "Ends at S + 1", true, false, { { 0, 33 }, { 32, 50 } }, { { 0, 33 }, { 32, 50 } } },
        { "Incoming at S - 1", true, false, { { 0, 48 }, { 31, 60 } }, { { 0, 40 }, { 40, 60 } } },
        { "Incoming at S + 1", true, false, { { 0, 48 }, { 33, 60 } }, { { 0, 40 }, { 40, 60 } } },
        // Live plays one clip at a time: the lone outgoing clip ends where the next one begins.
        { "Lone outgoing", true, false, { { 0, 48 }, { 33.5, 60 } }, { { 0, 33.5 }, { 33.5, 60 } } },
        { "Later candidate", true, false, { { 0, 48 }, { 8, 44 }, { 32, 60 } }, { { 0, 48 }, { 8, 40 }, { 40, 60 } } },
        { "Strings", false, false, { { 0, 48 }, { 32, 60 } }, { { 0, 48 }, { 32, 60 } } },
        { "Click", true, false, { { 0, 48 }, { 32, 60 } }, { { 0, 48 }, { 32, 60 } } },
        { "Guide Vox", true, false, { { 0, 48 }, { 32, 60 } }, { { 0, 48 }, { 32, 60 } } },
        { "Synth", true, true, { { 0, 48 }, { 32, 60 } }, { { 0, 48 }, { 32, 60 } } },
    };
    LiveSetBuilder b;
    const int64_t band = b.group("Band").id;
    for (const Row& r : rows) {
        TrackSpec& t = r.midi ? b.midi(r.name, r.grouped ? band : -1) : b.audio(r.name, r.grouped ? band : -1);
        for (const auto& [start, end] : r.clips)
            t.withClip(warpedClip(start, end));
    }
    auto doc = b.document();
    const XMLElement tracks = doc->liveSet().firstChild("Tracks");
    StemProbe::DurationCache lengths;
    fitAudioClips(tracks, { { 32, 8 } }, at120, lengths);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.midi)
            EXPECT_EQ(audioClipSpans(trackByName(tracks, r.name)), r.after);
    }
    EXPECT_EQ(lengths.filesOpened(), 0);

    // Without any pair the zone changes nothing, lone outgoing clips included.
    LiveSetBuilder lone;
    lone.audio("Keys", lone.group("Band").id).withClip(warpedClip(0, 48)).withClip(warpedClip(34, 60));
    auto loneDoc = lone.document();
    const std::string before = loneDoc->xmlText();
    fitAudioClips(loneDoc->liveSet().firstChild("Tracks"), { { 32, 8 } }, at120, lengths);
    fitAudioClips(loneDoc->liveSet().firstChild("Tracks"), {}, at120, lengths);
    EXPECT_EQ(loneDoc->xmlText(), before);
}

// A warped stem whose markers ask for audio past the end of its 6 s file is cut where the file
// ends; the new last marker is (6 s, beat 12) and the markers are numbered by beat.
TEST(ClipFitting, RewarpCutsStemsAtTheEndOfTheirFile)
{
    QTemporaryDir dir;
    const QString six = writeWav(dir.filePath("Stem.wav"), 6);
    const std::string sixPath = path(six);
    auto clipWith = [&](double end, std::vector<WarpMarkerSpec> markers) {
        ClipSpec c = ClipSpec::at(0, end);
        c.warpMarkers = std::move(markers);
        c.path = sixPath;
        return c;
    };
    LiveSetBuilder b;
    const int64_t band = b.group("Band").id;
    b.audio("Bass", band).withClip(clipWith(16, { { 0, 0 }, { 8, 16 } }));
    // Live often puts the last marker on the sample's end: the cut must not add a second one.
    b.audio("Keys", band).withClip(clipWith(16, { { 0, 0 }, { 6, 12 } }));
    b.track("AudioTrack", std::nullopt, band).withClip(clipWith(16, { { 0, 0 }, { 8, 16 } }));
    b.audio("Within", band).withClip(clipWith(12.08, { { 0, 0 }, { 6.04, 12.08 } }));
    b.audio("Guide Vox", band).withClip(clipWith(16, { { 0, 0 }, { 8, 16 } }));
    b.audio("Lyric Cues", -1).withClip(clipWith(16, { { 0, 0 }, { 8, 16 } }));
    ClipSpec missing = clipWith(16, { { 0, 0 }, { 8, 16 } });
    missing.path = path(dir.filePath("Gone.wav"));
    b.audio("Gone", band).withClip(missing);
    auto doc = b.document();
    const XMLElement tracks = doc->liveSet().firstChild("Tracks");

    // A copy of the Bass clip waiting in a clip slot is cut the same way.
    XMLElement slot = trackByName(tracks, "Bass").element("DeviceChain/MainSequencer/ClipSlotList/ClipSlot/ClipSlot/Value");
    ASSERT_TRUE(slot);
    slot.node().append_copy(audioClipsOf(trackByName(tracks, "Bass"))[0].node());

    StemProbe::DurationCache lengths;
    rewarpStemClips(tracks, lengths);
    EXPECT_EQ(lengths.filesOpened(), 2);

    std::vector<XMLElement> cut = audioClipsOf(trackByName(tracks, "Bass"));
    cut.push_back(audioClipsOf(trackByName(tracks, "Keys"))[0]);
    cut.push_back(tracks.childElements()[3].firstDescendant("AudioClip"));
    cut.push_back(slot.firstChild("AudioClip"));
    for (size_t i = 0; i < cut.size(); ++i) {
        SCOPED_TRACE(i);
        const XMLElement clip = cut[i];
        EXPECT_NEAR(number(clip.value("CurrentEnd")), 12, 1e-9);
        expectCutAt(clip, 6, 12);
        EXPECT_EQ(markerIds(clip), (std::vector<std::string> { "0", "1" }));
        for (const char* name : { "LoopEnd", "HiddenLoopEnd", "OutMarker" })
            EXPECT_NEAR(number(clip.firstChild("Loop").value(name)), 12, 1e-9) << name;
    }
    for (const char* untouched : { "Within", "Guide Vox", "Lyric Cues", "Gone" }) {
        SCOPED_TRACE(untouched);
        const XMLElement clip = audioClipsOf(trackByName(tracks, untouched))[0];
        EXPECT_EQ(clip.value("CurrentEnd"), untouched == std::string("Within") ? "12.08" : "16");
        EXPECT_EQ(markerTimes(clip).size(), 2u);
        EXPECT_EQ(clip.firstChild("Loop").value("LoopEnd"), untouched == std::string("Within") ? "12.08" : "16");
    }
}

// A clip inside a clip on a track inside a track: each clip is met twice and cut again after the
// other's cut, reading what the cut left. The outer clip has no sample of its own and takes the
// first one below it: the 6 s one in the inner clip's last marker until the inner clip's cut
// drops that marker, then the inner clip's own 4 s one.
TEST(ClipFitting, RewarpReadsClipsAsEarlierCutsLeftThem)
{
    QTemporaryDir dir;
    const std::string six = path(writeWav(dir.filePath("Six.wav"), 6));
    const std::string four = path(writeWav(dir.filePath("Four.wav"), 4));
    const std::string fields = R"(<IsWarped Value="true"/><CurrentStart Value="0"/><CurrentEnd Value="16"/>
        <Loop><LoopStart Value="0"/><LoopEnd Value="16"/></Loop>)";
    auto doc = ALSDocument::fromXMLText(R"(<Ableton><LiveSet><Tracks>
        <AudioTrack Id="1"><Name><EffectiveName Value="Outer"/></Name>
        <AudioTrack Id="2"><Name><EffectiveName Value="Inner"/></Name>
        <AudioClip Id="0">)" + fields + R"(<WarpMarkers><WarpMarker Id="0" SecTime="0" BeatTime="0"/>
            <WarpMarker Id="1" SecTime="8" BeatTime="16"/></WarpMarkers>
          <AudioClip Id="1">)" + fields + R"(<WarpMarkers><WarpMarker Id="0" SecTime="0" BeatTime="0"/>
            <WarpMarker Id="1" SecTime="8" BeatTime="16"><FileRef><Path Value=")" + six + R"("/></FileRef></WarpMarker></WarpMarkers>
            <SampleRef><FileRef><Path Value=")" + four + R"("/></FileRef></SampleRef></AudioClip>
        </AudioClip></AudioTrack></AudioTrack></Tracks></LiveSet></Ableton>)");
    const XMLElement tracks = doc->root().element("LiveSet/Tracks");
    StemProbe::DurationCache lengths;
    rewarpStemClips(tracks, lengths);
    const std::vector<XMLElement> clips = tracks.descendants("AudioClip");
    ASSERT_EQ(clips.size(), 2u);
    for (const XMLElement& clip : clips) {
        SCOPED_TRACE(clip.attributeValue("Id").value_or("?"));
        EXPECT_NEAR(number(clip.value("CurrentEnd")), 8, 1e-9);
        EXPECT_NEAR(number(clip.value("Loop/LoopEnd")), 8, 1e-9);
        expectCutAt(clip, 4, 8);
    }
    EXPECT_EQ(lengths.filesOpened(), 2);
}

TEST(ClipFitting, SmallReaders)
{
    auto doc = ALSDocument::fromXMLText(R"(<R>
        <AudioClip><SampleRef><FileRef><Path Value="/s/a.wav"/></FileRef></SampleRef></AudioClip>
        <AudioClip><SampleRef><FileRef><Path Value=""/></FileRef></SampleRef></AudioClip>
        <AudioClip><SampleRef><FileRef/></SampleRef></AudioClip></R>)");
    const std::vector<XMLElement> clips = doc->root().children("AudioClip");
    EXPECT_EQ(clipSampleURL(clips[0]), QStringLiteral("/s/a.wav"));
    EXPECT_EQ(clipSampleURL(clips[1]), std::nullopt);
    EXPECT_EQ(clipSampleURL(clips[2]), std::nullopt);

    for (const char* name : { "Tempo Map", "click", "Guide", "Cues", "SECTIONS", "lyrics", "OSC Out", "Lights", "Song Title", "time sig" })
        EXPECT_TRUE(hasControlWord(QString::fromUtf8(name))) << name;
    for (const char* name : { "Bass", "Keys", "Song Name", "Sig" })
        EXPECT_FALSE(hasControlWord(QString::fromUtf8(name))) << name;

    EXPECT_EQ(markerSecondsAtBeat({ { 1, 2 }, { 3, 6 } }, 0), 1);
    EXPECT_EQ(markerSecondsAtBeat({ { 1, 2 }, { 3, 6 } }, 4), 2);
    EXPECT_EQ(markerSecondsAtBeat({ { 1, 2 }, { 3, 6 } }, 10), 5);
    EXPECT_EQ(markerSecondsAtBeat({ { 1, 0 }, { 3, 2 }, { 5, 2 } }, 1), 2);
    EXPECT_EQ(markerSecondsAtBeat({ { 1, 2 }, { 3, 2 } }, 9), 3);
}

// A drum clip looping over 64 beats of its 8 s file (16 beats at 120 bpm) is never cut to one
// pass: the rewarp cuts only a loop end past the file, and a crossfade zone is not shortened
// where the file would run out, while the same clip without its loop is cut at beat 16.
TEST(ClipFitting, LoopingStemKeepsItsSpan)
{
    QTemporaryDir dir;
    const std::string eight = path(writeWav(dir.filePath("Drums.wav"), 8));
    const std::string minute = path(writeWav(dir.filePath("Pad.wav"), 60));
    auto drums = [&](bool loopOn, double loopEnd, std::vector<WarpMarkerSpec> markers) {
        ClipSpec c = ClipSpec::at(0, 64);
        c.loopOn = loopOn;
        c.loopEnd = loopEnd;
        c.warpMarkers = std::move(markers);
        c.path = eight;
        return c;
    };
    struct Row {
        const char* what;
        bool loopOn;
        double loopEnd;
        std::vector<WarpMarkerSpec> markers;
        double end;
        Spans markersAfter; // (SecTime, BeatTime)
    };
    const std::vector<Row> rows {
        { "loop within the file", true, 16, { { 0, 0 }, { 8, 16 } }, 64, { { 0, 0 }, { 8, 16 } } },
        { "loop past the file", true, 24, { { 0, 0 }, { 4, 8 }, { 12, 24 } }, 64, { { 0, 0 }, { 4, 8 }, { 8, 16 } } },
        { "no loop", false, 64, { { 0, 0 }, { 8, 16 } }, 16, { { 0, 0 }, { 8, 16 } } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        LiveSetBuilder b;
        b.audio("Drums", b.group("Band").id).withClip(drums(r.loopOn, r.loopEnd, r.markers));
        auto doc = b.document();
        const XMLElement tracks = doc->liveSet().firstChild("Tracks");
        StemProbe::DurationCache lengths;
        rewarpStemClips(tracks, lengths);
        const XMLElement clip = audioClipsOf(trackByName(tracks, "Drums"))[0];
        EXPECT_NEAR(number(clip.value("CurrentEnd")), r.end, 1e-9);
        for (const char* name : { "LoopEnd", "HiddenLoopEnd", "OutMarker" })
            EXPECT_NEAR(number(clip.firstChild("Loop").value(name)), 16, 1e-9) << name;
        const auto after = markerTimes(clip);
        ASSERT_EQ(after.size(), r.markersAfter.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_NEAR(after[i].first, r.markersAfter[i].first, 1e-9);
            EXPECT_NEAR(after[i].second, r.markersAfter[i].second, 1e-9);
        }
    }

    // A zone from 8 to 64: the looping clip's file would run out at 16, inside it.
    for (bool loopOn : { true, false }) {
        SCOPED_TRACE(loopOn ? "looping outgoing clip" : "outgoing clip without a loop");
        LiveSetBuilder b;
        b.audio("Drums", b.group("Band").id)
            .withClip(drums(loopOn, loopOn ? 16 : 64, { { 0, 0 }, { 8, 16 } }))
            .withClip(warpedClip(8, 80, minute));
        auto doc = b.document();
        const XMLElement tracks = doc->liveSet().firstChild("Tracks");
        StemProbe::DurationCache lengths;
        fitAudioClips(tracks, { { 8, 56 } }, at120, lengths);
        const double f = loopOn ? 64 : 16;
        const XMLElement drumsTrack = trackByName(tracks, "Drums");
        EXPECT_EQ(audioClipSpans(drumsTrack), (Spans { { 0, f }, { f, 80 } }));
        const XMLElement out = audioClipsOf(drumsTrack)[0];
        EXPECT_EQ(number(fadeValue(out, "FadeOutLength")), f - 8);
        if (loopOn) {
            EXPECT_EQ(markerTimes(out), (Spans { { 0, 0 }, { 8, 16 } }));
            EXPECT_EQ(out.value("Loop/LoopEnd"), "16");
        }
    }
}
