/*
 * Exercises the writing, pruning and routing of control lanes on small sets built in memory. A
 * test builds its tracks, wraps the document in a LoadedSet, calls the function it checks and
 * reads track names, clips or raw XML back from the same set. The custom-lane tests share one
 * starting set whose track order matters, because new lanes are expected at a fixed place in it.
 */
#include "songbuilder/ControlLanes.h"

#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "songbuilder/ClipReading.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using songbuildtests::ClipView;
using songbuildtests::clipsOf;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

// Document order is kept, and group tracks are listed next to their members, since both are
// children of Tracks.
QStringList trackNames(LoadedSet& set)
{
    QStringList names;
    for (const XMLElement& track : set.doc().liveSet().firstChild("Tracks").childElements())
        names << trackName(track);
    return names;
}

using testsupport::trackCalled;

// Control lanes, a song group and the tracks the custom-lane clean-up judges.
LiveSetBuilder laneSet(bool oscHasClip)
{
    LiveSetBuilder set;
    set.midi("SONG TITLE");
    set.midi("SECTIONS +CC 2");
    set.midi("Keys");
    set.audio("Keys");
    // The clean-up is judged by whether this lane holds a clip, so the caller chooses. The two
    // targets are the ones expected for controllers 7 and 11, each numbered two higher.
    auto& osc = set.midi("OSC Commands +OSC").withControllerTarget("ControllerTargets.9").withControllerTarget("ControllerTargets.13");
    if (oscHasClip)
        osc.withClip(ClipSpec::spanning(0, 1, "/go"));
    set.midi("x +LYRICS");
    // The id has to match the 50 given to Bass below, which makes Bass a member of the group.
    set.group("Song").id = 50;
    set.audio("Bass", 50).withClip(ClipSpec::at(0, 8));
    return set;
}

TEST(ControlLaneTest, TitleAndOscCommand)
{
    LoadedSet set(laneSet(false).document());
    fillSongTitleTrack(set, "Grace of Mine", 96);
    const std::vector<ClipView> title = clipsOf(set.trackNamed("SONG TITLE"));
    ASSERT_EQ(title.size(), 1u);
    // The clip name is upper case although the title was handed in mixed case; the clip runs from
    // 0 to the length given, and so does its loop.
    EXPECT_EQ(title[0].name, "GRACE OF MINE");
    EXPECT_EQ(title[0].start, 0);
    EXPECT_EQ(title[0].end, 96);
    EXPECT_EQ(title[0].loop, 96);
    EXPECT_EQ(title[0].color, 69);

    // A start of -2 is expected to land at 0, with the clip half a beat long.
    writeOscCommandClip(set, "/setlist/jump 2", -2);
    const std::vector<ClipView> osc = clipsOf(set.trackNamed("OSC Commands +OSC"));
    ASSERT_EQ(osc.size(), 1u);
    EXPECT_EQ(osc[0].name, "/setlist/jump 2");
    EXPECT_EQ(osc[0].start, 0);
    EXPECT_EQ(osc[0].end, 0.5);
}

TEST(ControlLaneTest, LanesWithoutNameOrClipsChangeNothing)
{
    LoadedSet set(laneSet(false).document());
    // Comparing the whole XML text also proves that the clean-up did not run: it would have taken
    // the MIDI Keys track away.
    const std::string before = set.doc().xmlText();
    // The first lane has a clip but only blanks for a name, the second a name but no clips. Either
    // is reason enough to skip a lane.
    writeCustomLanes(set, { { "  ", { { 0, "a", { 60 }, std::nullopt } } }, { "Pads", {} } });
    EXPECT_EQ(set.doc().xmlText(), before);
}

TEST(ControlLaneTest, CleanUpOfTheTemplatesMidiLanes)
{
    struct Case {
        bool oscHasClip;
        QStringList names;
    };
    // The MIDI Keys goes in both cases, while the title, section and lyric lanes stay. The OSC
    // lane stays when it is empty and goes when it already holds a clip. The new lane takes its
    // place in front of the lyric lane.
    const Case cases[] = {
        { false, { "SONG TITLE", "SECTIONS +CC 2", "Keys", "OSC Commands +OSC", "Lane", "x +LYRICS", "Song", "Bass" } },
        { true, { "SONG TITLE", "SECTIONS +CC 2", "Keys", "Lane", "x +LYRICS", "Song", "Bass" } },
    };
    for (const Case& c : cases) {
        LoadedSet set(laneSet(c.oscHasClip).document());
        writeCustomLanes(set, { { "Lane", { { 0, "a", {}, std::nullopt } } } });
        EXPECT_EQ(trackNames(set), c.names);
        // The Keys that stays is the audio track.
        EXPECT_TRUE(trackCalled(set, "Keys").is("AudioTrack"));
    }
}

TEST(ControlLaneTest, LanesBeforeTheFirstLyricLane)
{
    LoadedSet set(laneSet(false).document());
    CustomClip::CC cc;
    cc.lengthBeats = 0.1;
    cc.lanes = { { 7, { { 0, 10, 0 }, { 0.05, 20, 0 } } }, { 11, { { 0, 100, 0 } } } };
    // The clip at 8 is given before the one at 0, so the writer has to order them by beat. Ids
    // then run on across lanes: early is 1, late is 2 and roll on the next lane is 3.
    writeCustomLanes(set, {
                              { "Lights", { { 8, "late", { 60, 64 }, std::nullopt }, { 0, "early", {}, cc } } },
                              { "Video", { { 4, "roll", {}, std::nullopt } } },
                          });
    const QStringList names = trackNames(set);
    ASSERT_EQ(names.indexOf("Lights") + 1, names.indexOf("Video"));
    EXPECT_EQ(names.indexOf("Video") + 1, names.indexOf("x +LYRICS"));

    const XMLElement lights = trackCalled(set, "Lights");
    const std::vector<ClipView> clips = clipsOf(lights);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "early");
    EXPECT_EQ(clips[0].id, "1");
    // The automation lasts only 0.1 beats, but a clip gets at least a quarter beat.
    EXPECT_EQ(clips[0].end - clips[0].start, 0.25);
    EXPECT_EQ(clips[1].name, "late");
    EXPECT_EQ(clips[1].id, "2");
    // Note times count from the start of the clip, so both notes sit at 0 although the clip starts
    // at 8.
    EXPECT_EQ(clips[1].notes, (std::vector<std::pair<int64_t, double>> { { 60, 0 }, { 64, 0 } }));
    EXPECT_EQ(clipsOf(trackCalled(set, "Video")).front().id, "3");

    // Each envelope points at its controller's target on the lane's own track.
    const XMLElement clip = arrangementClipContainer(lights).childElements().front();
    // One envelope per controller, in the order of the lanes in cc: 7 first, then 11.
    const std::vector<XMLElement> envelopes = clip.element("Envelopes/Envelopes").children("ClipEnvelope");
    ASSERT_EQ(envelopes.size(), 2u);
    const char* nine = lights.firstDescendant("ControllerTargets.9").attributeOrNull("Id");
    const char* thirteen = lights.firstDescendant("ControllerTargets.13").attributeOrNull("Id");
    // EXPECT_STREQ takes two null pointers as equal, so without this check missing targets could
    // pass unnoticed.
    ASSERT_TRUE(nine && thirteen);
    EXPECT_STREQ(envelopes[0].element("EnvelopeTarget/PointeeId").attributeOrNull("Value"), nine);
    EXPECT_STREQ(envelopes[1].element("EnvelopeTarget/PointeeId").attributeOrNull("Value"), thirteen);
}

TEST(ControlLaneTest, ShortClipsNeverOverlapTheNextOne)
{
    LoadedSet set(laneSet(false).document());
    // With a quarter beat as the shortest length, a would end at 0.25, past the start of b, so it
    // is cut to 0.1. Then b has room and ends at 0.1 + 0.25 = 0.35, and c ends at 4.25.
    writeCustomLanes(set, { { "Hits", { { 0, "a", { 60 }, std::nullopt }, { 0.1, "b", { 62 }, std::nullopt }, { 4, "c", {}, std::nullopt } } } });
    const std::vector<ClipView> clips = clipsOf(trackCalled(set, "Hits"));
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_DOUBLE_EQ(clips[0].end, 0.1);
    EXPECT_DOUBLE_EQ(clips[1].end, 0.35);
    EXPECT_DOUBLE_EQ(clips[2].end, 4.25);
}

TEST(ControlLaneTest, GuideLaneVariants)
{
    struct Case {
        bool ableSetCues;
        QStringList names;
    };
    // Where a lane exists in both forms, the flag picks one. The loop guide has no +OSC form and
    // stays either way, while the jump guide exists only as +OSC and goes without a replacement
    // when the flag is off.
    const Case cases[] = {
        { true, { "+GUIDE +OSC", "+LOOPGUIDE", "+JUMPGUIDE +OSC" } },
        { false, { "+GUIDE", "+LOOPGUIDE" } },
    };
    for (const Case& c : cases) {
        LiveSetBuilder builder;
        builder.midi("+GUIDE").withDevice("DrumGroupDevice");
        builder.midi("+GUIDE +OSC").withPlugin("AbleSet Cues");
        builder.midi("+LOOPGUIDE").withDevice("DrumGroupDevice");
        builder.midi("+JUMPGUIDE +OSC").withPlugin("AbleSet Cues");
        LoadedSet set(builder.document());
        pruneGuideLaneVariants(set, c.ableSetCues);
        EXPECT_EQ(trackNames(set), c.names);
    }
}

TEST(ControlLaneTest, RoutingByPrefix)
{
    LiveSetBuilder builder;
    builder.midi("+GUIDE");
    builder.midi("+GUIDE 2");
    builder.midi("Guide");
    builder.returnTrack("+GUIDE FX");
    LoadedSet set(builder.document());
    // The channel is counted from 1 here and from 0 in the file, so mono(4) is looked for as M3
    // below.
    routeTracksWithPrefix(set, "+GUIDE", AudioOutput::mono(4));
    QStringList routed;
    for (const XMLElement& track : set.doc().liveSet().firstChild("Tracks").childElements())
        if (tressom::qs(track.element("DeviceChain/AudioOutputRouting/Target").attributeOrNull("Value")) == "AudioOut/External/M3")
            routed << trackName(track);
    // Guide lacks the plus sign, and +GUIDE FX matches the prefix but is a return track, so
    // neither is routed.
    EXPECT_EQ(routed, QStringList({ "+GUIDE", "+GUIDE 2" }));
}

} // namespace
