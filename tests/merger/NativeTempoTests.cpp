#include "document/ALSDocument.h"
#include "library/StemProbe.h"
#include "merger/AudioClipFixtures.h"
#include "merger/MergePasses.h"
#include "merger/NativeTempo.h"
#include "merger/Transposition.h"
#include "merger/WarpMarkers.h"
#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace audiofixtures;
using namespace testsupport;

namespace {

using Points = std::vector<std::pair<double, double>>;

// A marked clip from 32 to 48 whose sample played from second `from` (the mark).
ClipSpec markedClip(const QString& sample)
{
    ClipSpec c = warpedClip(32, 48, sample.toStdString());
    c.name = "marked";
    return c;
}

void mark(const XMLElement& clip, const char* from)
{
    XMLElement(clip).setAttribute(nativeWarpMark, from);
}

XMLElement addScroller(const XMLElement& clip)
{
    XMLElement scroller = XMLElement(clip).addChild("ScrollerTimePreserver");
    scroller.addChild("LeftTime").setAttribute("Value", "3");
    scroller.addChild("RightTime").setAttribute("Value", "19");
    return scroller;
}

void expectNear(const Points& actual, const Points& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << "marker " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << "marker " << i;
    }
}

std::string loop(const XMLElement& clip, const char* name)
{
    return clip.firstChild("Loop").firstChild(name).attributeValue("Value").value_or("-");
}

} // namespace

// A clip switched to warped for a pitch shift plays its 6 s sample at its own speed: it ends
// with the sample, with a marker at its start, at each tempo change inside it and at its end.
TEST(NativeTempo, MarkedClipPlaysItsSampleAtItsOwnSpeed)
{
    QTemporaryDir dir;
    const QString six = writeWav(dir.filePath("Vox.wav"), 6);
    struct Case {
        const char* what;
        Points tempo;
        double end;
        Points markers;
    };
    const Case cases[] = {
        { "one tempo", { { -63072000, 120 }, { 0, 120 } }, 44, { { 0, 0 }, { 6, 12 } } },
        { "a change to 60 at 40", { { -63072000, 120 }, { 0, 120 }, { 40, 60 } }, 42, { { 0, 0 }, { 4, 8 }, { 6, 10 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSetBuilder b;
        b.audio("Vox", b.group("Band").id).withClip(markedClip(six));
        auto doc = b.document();
        const XMLElement tracks = doc->liveSet().firstChild("Tracks");
        const XMLElement clip = audioClipsOf(trackByName(tracks, "Vox"))[0];
        mark(clip, "0");
        addScroller(clip);
        StemProbe::DurationCache lengths;
        warpNativeTempoClips(tracks, c.tempo, { 16, 32 }, lengths);

        EXPECT_EQ(number(clip.value("CurrentEnd")), c.end);
        EXPECT_EQ(markerTimes(clip), c.markers);
        std::vector<std::string> ids;
        for (size_t i = 0; i < c.markers.size(); ++i)
            ids.push_back(std::to_string(i));
        EXPECT_EQ(markerIds(clip), ids);
        const double length = c.end - 32;
        for (const char* name : { "LoopEnd", "HiddenLoopEnd", "OutMarker" })
            EXPECT_EQ(number(loop(clip, name)), length) << name;
        EXPECT_EQ(loop(clip, "LoopStart"), "0");
        EXPECT_EQ(loop(clip, "HiddenLoopStart"), "0");
        EXPECT_EQ(clip.value("ScrollerTimePreserver/LeftTime"), "0");
        EXPECT_EQ(number(clip.value("ScrollerTimePreserver/RightTime")), length);
        EXPECT_FALSE(clip.attributeValue(nativeWarpMark));
        EXPECT_EQ(lengths.filesOpened(), 1);
    }
}

// Clips the pass leaves as they are, apart from the mark, which no clip keeps.
TEST(NativeTempo, ClipsLeftAloneStillLoseTheMark)
{
    QTemporaryDir dir;
    const QString six = writeWav(dir.filePath("Vox.wav"), 6);
    const Points tempo { { 0, 120 }, { 40, 60 } };
    LiveSetBuilder b;
    const int64_t band = b.group("Band").id;
    for (const char* control : { "Click Track", "TEMPO", "Song Title" })
        b.audio(control, band).withClip(markedClip(six));
    b.audio("Unwarped", band).withClip(unwarpedClip(32, 48, six.toStdString()));
    b.audio("Late", band).withClip(markedClip(six));
    b.audio("Gone", band).withClip(markedClip(dir.filePath("gone.wav")));
    b.midi("Midi", band);
    auto doc = b.document();
    const XMLElement tracks = doc->liveSet().firstChild("Tracks");
    for (const XMLElement& clip : tracks.descendants("AudioClip"))
        mark(clip, "0");
    // The sample played from second 10 of 6: it would end before it starts.
    mark(audioClipsOf(trackByName(tracks, "Late"))[0], "10");
    StemProbe::DurationCache lengths;
    warpNativeTempoClips(tracks, tempo, {}, lengths);
    for (const char* name : { "Click Track", "TEMPO", "Song Title", "Late" }) {
        SCOPED_TRACE(name);
        const XMLElement clip = audioClipsOf(trackByName(tracks, name))[0];
        EXPECT_EQ(markerTimes(clip), (Points { { 0, 0 }, { 8, 16 } }));
        EXPECT_EQ(clip.value("CurrentEnd"), "48");
    }
    EXPECT_EQ(markerTimes(audioClipsOf(trackByName(tracks, "Unwarped"))[0]).size(), 0u);
    // A sample that cannot be measured: the clip keeps its end and plays at its own speed up to it.
    const XMLElement gone = audioClipsOf(trackByName(tracks, "Gone"))[0];
    EXPECT_EQ(gone.value("CurrentEnd"), "48.0");
    EXPECT_EQ(markerTimes(gone), (Points { { 0, 0 }, { 4, 8 }, { 12, 16 } }));
    EXPECT_TRUE(doc->xmlText().find(nativeWarpMark) == std::string::npos);
}

// Every AudioClip below the element loses the mark, on any track, in clip slots and inside a
// group's member; other elements keep theirs, and so does the element itself.
TEST(NativeTempo, MarksGoFromEveryAudioClipBelow)
{
    LiveSetBuilder b;
    const int64_t band = b.group("Band").id;
    b.audio("Vox", band).withClip(warpedClip(0, 16)).withClip(warpedClip(16, 32));
    b.midi("Synth", band);
    b.audio("Click", -1).withClip(warpedClip(0, 16));
    b.audio("Keys", -1).withClip(warpedClip(8, 24));
    auto doc = b.document();
    const XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // A copy of the Keys clip waiting in one of its clip slots.
    XMLElement slot = trackByName(tracks, "Keys").element("DeviceChain/MainSequencer/ClipSlotList/ClipSlot/ClipSlot/Value");
    ASSERT_TRUE(slot);
    slot.node().append_copy(audioClipsOf(trackByName(tracks, "Keys"))[0].node());
    for (const XMLElement& clip : tracks.descendants("AudioClip"))
        mark(clip, "1");
    const XMLElement synth = trackByName(tracks, "Synth");
    const XMLElement voxName = trackByName(tracks, "Vox").firstChild("Name");
    for (const XMLElement& other : { tracks, trackByName(tracks, "Band"), synth, voxName })
        mark(other, "2");

    removeNativeWarpMarks(tracks);
    struct Row {
        const char* what;
        XMLElement element;
        const char* mark;
    };
    const Row rows[] = {
        { "first Vox clip", audioClipsOf(trackByName(tracks, "Vox"))[0], nullptr },
        { "second Vox clip", audioClipsOf(trackByName(tracks, "Vox"))[1], nullptr },
        { "Click clip", audioClipsOf(trackByName(tracks, "Click"))[0], nullptr },
        { "Keys clip", audioClipsOf(trackByName(tracks, "Keys"))[0], nullptr },
        { "Keys clip in a slot", slot.firstChild("AudioClip"), nullptr },
        { "the track list itself", tracks, "2" },
        { "the group", trackByName(tracks, "Band"), "2" },
        { "a MIDI track", synth, "2" },
        { "a track's name", voxName, "2" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(r.element);
        EXPECT_EQ(r.element.attributeValue(nativeWarpMark), r.mark ? std::optional<std::string>(r.mark) : std::nullopt);
    }
    EXPECT_EQ(tracks.descendants("AudioClip").size(), 5u);
}

TEST(NativeTempo, UnreadableMarkCountsAsSecondZero)
{
    for (const char* text : { "nan", "inf", "1e999", " 4", "" }) {
        SCOPED_TRACE(text);
        LiveSetBuilder b;
        b.audio("Vox", b.group("Band").id).withClip(warpedClip(32, 48));
        auto doc = b.document();
        const XMLElement tracks = doc->liveSet().firstChild("Tracks");
        const XMLElement clip = tracks.firstDescendant("AudioClip");
        mark(clip, text);
        StemProbe::DurationCache lengths;
        warpNativeTempoClips(tracks, { { 0, 120 } }, {}, lengths);
        EXPECT_EQ(markerTimes(clip), (Points { { 0, 0 }, { 8, 16 } }));
        EXPECT_FALSE(clip.attributeValue(nativeWarpMark));
    }
}

// A warped clip from 0 to 48 running past the next song's start at 32, where the tempo drops
// from 120 to 60: from 32 on, one clip beat takes one beat of the set, and the sample keeps the
// speed it had, half a second a beat before, now a second a beat.
TEST(NativeTempo, ClipOverTheNextSongKeepsItsSpeed)
{
    LiveSetBuilder b;
    b.audio("Pad", b.group("Band").id).withClip(warpedClip(0, 48));
    auto doc = b.document();
    const XMLElement tracks = doc->liveSet().firstChild("Tracks");
    const XMLElement clip = tracks.firstDescendant("AudioClip");
    StemProbe::DurationCache lengths;
    warpNativeTempoClips(tracks, { { -63072000, 120 }, { 0, 120 }, { 32, 60 } }, { 32 }, lengths);
    expectNear(markerTimes(clip), { { 0, 0 }, { 16, 32 }, { 24, 40 }, { 32, 48 } });
    EXPECT_EQ(markerIds(clip), (std::vector<std::string> { "0", "1", "2", "3" }));
    EXPECT_EQ(clip.value("CurrentEnd"), "48");
    EXPECT_EQ(lengths.filesOpened(), 0);
}

// A set of several tracks with a song starting at 32, where the tempo drops from 120 to 60: each
// clip is changed by what it holds itself, whatever the tracks around it hold.
TEST(NativeTempo, EachTrackOfASetByItsOwnClips)
{
    QTemporaryDir dir;
    const QString six = writeWav(dir.filePath("Vox.wav"), 6);
    LiveSetBuilder b;
    const int64_t band = b.group("Band").id;
    b.audio("Pad", band).withClip(warpedClip(0, 48));
    b.audio("Click", band).withClip(warpedClip(0, 48));
    b.audio("Vox", band).withClip(markedClip(six));
    ClipSpec looping = warpedClip(0, 48);
    looping.loopOn = true;
    b.audio("Strings", -1).withClip(looping);
    b.midi("Synth", -1);
    b.audio("Keys", -1).withClip(warpedClip(0, 16)).withClip(warpedClip(16, 48));
    auto doc = b.document();
    const XMLElement tracks = doc->liveSet().firstChild("Tracks");
    mark(audioClipsOf(trackByName(tracks, "Vox"))[0], "0");
    StemProbe::DurationCache lengths;
    warpNativeTempoClips(tracks, { { -63072000, 120 }, { 0, 120 }, { 32, 60 } }, { 32 }, lengths);

    struct Row {
        const char* track;
        size_t clip;
        double end;
        Points markers;
    };
    const Row rows[] = {
        // Sixteen seconds of sample up to 32, then a second of sample a second (a beat).
        { "Pad", 0, 48, { { 0, 0 }, { 16, 32 }, { 24, 40 }, { 32, 48 } } },
        { "Click", 0, 48, { { 0, 0 }, { 24, 48 } } },
        // The 6 s sample at its own speed: six beats at 60 bpm.
        { "Vox", 0, 38, { { 0, 0 }, { 6, 6 } } },
        { "Strings", 0, 48, { { 0, 0 }, { 24, 48 } } },
        { "Keys", 0, 16, { { 0, 0 }, { 8, 16 } } },
        // Clip beat 16 is the song start; eight seconds of sample by then.
        { "Keys", 1, 48, { { 0, 0 }, { 8, 16 }, { 16, 24 }, { 24, 32 } } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.track) + " " + std::to_string(r.clip));
        const XMLElement clip = audioClipsOf(trackByName(tracks, r.track))[r.clip];
        EXPECT_EQ(number(clip.value("CurrentEnd")), r.end);
        expectNear(markerTimes(clip), r.markers);
    }
    EXPECT_EQ(lengths.filesOpened(), 1);
    EXPECT_TRUE(doc->xmlText().find(nativeWarpMark) == std::string::npos);
}

// Under one tempo the held clip plays exactly what it played before, at every beat.
TEST(NativeTempo, HoldingUnderOneTempoChangesNoSampleTime)
{
    auto doc = ALSDocument::fromXMLText(R"(<AudioClip Time="8"><CurrentStart Value="8"/><CurrentEnd Value="56"/>
        <Loop><LoopStart Value="2"/><LoopOn Value="false"/></Loop><IsWarped Value="true"/><WarpMarkers>
        <WarpMarker Id="0" SecTime="0" BeatTime="0"/><WarpMarker Id="1" SecTime="7" BeatTime="12"/>
        <WarpMarker Id="2" SecTime="9.5" BeatTime="17"/><WarpMarker Id="3" SecTime="30" BeatTime="50"/></WarpMarkers></AudioClip>)");
    const XMLElement clip = doc->root();
    const Points old = markerTimes(clip);
    std::vector<std::pair<double, double>> oldByBeat;
    for (const auto& [sec, beat] : old)
        oldByBeat.emplace_back(beat, sec);
    holdTempoPastBoundary(clip, TempoClock({ { 0, 100 } }), 24.25);
    const Points held = markerTimes(clip);
    std::vector<std::pair<double, double>> heldByBeat;
    for (size_t i = 0; i < held.size(); ++i) {
        heldByBeat.emplace_back(held[i].second, held[i].first);
        if (i > 0) {
            EXPECT_GT(held[i].second, held[i - 1].second);
            EXPECT_GT(held[i].first, held[i - 1].first);
        }
    }
    for (double beat = 0; beat <= 50; beat += 0.25)
        EXPECT_NEAR(interpolatePairs(heldByBeat, beat), interpolatePairs(oldByBeat, beat), 1e-6) << beat;
    // A marker at the song start (clip beat 18.25) and at the clip's end (clip beat 50).
    EXPECT_EQ(held.front(), (std::pair<double, double> { 0, 0 }));
    EXPECT_NEAR(held[3].second, 18.25, 1e-9);
    EXPECT_NEAR(held.back().second, 50, 1e-6);
    EXPECT_EQ(markerIds(clip).front(), "0");
}

// Which song start holds a clip: the first one more than 1e-6 after its start, and only when the
// clip runs more than 1e-6 past it; a looping clip never.
TEST(NativeTempo, WhichBoundaryHoldsAClip)
{
    struct Case {
        const char* what;
        double start;
        double end;
        bool loopOn;
        std::vector<double> songStarts;
        std::optional<double> heldAt; // clip beat of the marker at the song start
    };
    const Case cases[] = {
        { "ends just past the start", 0, 32.0000005, false, { 32 }, std::nullopt },
        { "starts just before a song start", 31.9999995, 48, false, { 32 }, std::nullopt },
        { "spans two song starts: the first one", 8, 48, false, { 32, 16 }, 8 },
        { "loops", 0, 48, true, { 32 }, std::nullopt },
        { "runs past the start", 0, 48, false, { 32 }, 32 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSetBuilder b;
        ClipSpec clip = warpedClip(c.start, c.end);
        clip.loopOn = c.loopOn;
        b.audio("Pad", b.group("Band").id).withClip(clip);
        auto doc = b.document();
        const XMLElement tracks = doc->liveSet().firstChild("Tracks");
        const Points before = markerTimes(tracks.firstDescendant("AudioClip"));
        StemProbe::DurationCache lengths;
        warpNativeTempoClips(tracks, { { 0, 120 }, { 16, 90 }, { 32, 60 } }, c.songStarts, lengths);
        const Points after = markerTimes(tracks.firstDescendant("AudioClip"));
        if (!c.heldAt) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_NE(after, before);
        EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const auto& m) { return std::abs(m.second - *c.heldAt) < 1e-9; }));
    }
}
