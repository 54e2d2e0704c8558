/*
 * Checks how lyric pickups, clips that begin before a section and end inside it, are written onto
 * the +LYRICS lanes, and how beats are matched to sections. The lane tests build a small set, give
 * placeLyricPickups a plan and a list of pickup maps, then read the lanes back from the same
 * document. A map is keyed by the section's beat in the source song, so one entry serves every
 * play of that section. The last two tests call anchorBeats and atSectionStart directly, for where
 * a lead-in belongs and how far two beats may differ and still match.
 */
#include "render/LyricPickups.h"

#include "document/ALSDocument.h"
#include "render/RenderLaneReaders.h"
#include "render/SectionAnchors.h"
#include "support/LaneWriterFixtures.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::placedSection;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

// Inserted bars, like the Vamp sections below, carry -1 where a section of the song has its map
// index and source beat.
PlacedSection countIn(double beat, double endBeat)
{
    PlacedSection p = placedSection("COUNT-IN", -1, beat, endBeat, -1);
    p.countBar = TimeSignature { 6, 8 };
    return p;
}

struct Lane {
    std::vector<ClipSpec> clips;
};

// Tracks are numbered from 1 in the order of the lanes, which is how the tests find them again by
// name.
std::unique_ptr<ALSDocument> lyricSet(const std::vector<Lane>& lanes)
{
    LiveSetBuilder b;
    int n = 0;
    for (const Lane& lane : lanes) {
        testsupport::TrackSpec& track = b.midi("Lane " + std::to_string(++n) + " +LYRICS");
        for (const ClipSpec& clip : lane.clips)
            track.withClip(clip);
    }
    return b.document();
}

// A pickup sung from 2 beats before its section to 1 beat into it.
std::map<double, LyricPickup> chorusPickup(double sectionBeat)
{
    // 2 is the lead before the section and 3 the whole length. The placed times follow from these
    // and not from the clip's own 14-17: a section played at 32 gets its pickup at 30-33.
    return { { sectionBeat, LyricPickup { testsupport::midiClipXml(14, 17, "[>] Here it comes"), 2, 3 } } };
}

TEST(LyricPickups, LeadIntoEachPlayOfTheirSection)
{
    const auto span = ClipSpec::spanning;
    struct Case {
        const char* what;
        std::vector<ClipSpec> lane;
        std::vector<PlacedSection> placed;
        // The section's beat as the pickup map knows it, compared with the last argument of
        // placedSection, within a tolerance.
        double pickupKey;
        // The texts show which bounds were rewritten: in "17-30.0" the start is the clip's own
        // text and the end was cut by the placement.
        std::vector<std::string> expected;
    };
    // In the first case the second play starts at 32, so its pickup takes 30-33: "Chorus line"
    // (17-31) is cut at 30, "Tail" (30.5-31.5) lies inside and goes, "Again" starts at 33 and
    // stays whole. In the second the chorus starts at 34 but its lead-in belongs before the
    // count-in at 16, so the pickup starts at 14 and ends at 16 instead of 17. For the shortest
    // pickup, 14.015625 - 14 is exactly 1/64.
    const std::vector<Case> cases {
        { "a chorus played twice: a clip running into the second pickup is cut, one inside it removed",
            { span(2, 15, "Verse line"), span(17, 31, "Chorus line"), span(30.5, 31.5, "Tail"), span(33, 47, "Again") },
            { placedSection("Verse", 0, 0, 16, 0), placedSection("Chorus", 1, 16, 32, 16),
                placedSection("Chorus", 1, 32, 48, 16) },
            16,
            { "2-14.0 Verse line", "14.0-17.0 [>] Here it comes", "17-30.0 Chorus line", "30.0-33.0 [>] Here it comes",
                "33-47 Again" } },
        { "after a count-in and its loop the pickup stops where the count-in begins",
            { span(2, 15, "Verse line") },
            { placedSection("Verse", 0, 0, 16, 0), countIn(16, 22), placedSection("Vamp", -1, 22, 34, -1),
                placedSection("Chorus", 1, 34, 50, 16) },
            16, { "2-14.0 Verse line", "14.0-16.0 [>] Here it comes" } },
        { "a clip starting inside the pickup cuts it short", { span(16.5, 20, "Early") },
            { placedSection("Chorus", 1, 16, 32, 16) }, 16, { "14.0-16.5 [>] Here it comes", "16.5-20 Early" } },
        { "a pickup cut to 1/64 beat is not written", { span(14.015625, 20, "Early") },
            { placedSection("Chorus", 1, 16, 32, 16) }, 16, { "14.015625-20 Early" } },
        { "a pickup that would start before the song is not written", {}, { placedSection("Chorus", 1, 1, 17, 16) }, 16, {} },
        { "a pickup at exactly 0 is written", {}, { placedSection("Chorus", 1, 2, 18, 16) }, 16,
            { "0.0-3.0 [>] Here it comes" } },
        { "the card's beat drifts from the SECTIONS clip's", {}, { placedSection("Chorus", 1, 16, 32, 47.9999999) }, 48,
            { "14.0-17.0 [>] Here it comes" } },
        { "a section more than a thousandth away is another section", {},
            { placedSection("Chorus", 1, 16, 32, 48.0011) }, 48, {} },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ALSDocument> doc = lyricSet({ Lane { c.lane } });
        Plan plan;
        plan.placed = c.placed;

        // The list holds one map for each lyric lane, here a single one.
        placeLyricPickups(doc->root(), plan, { chorusPickup(c.pickupKey) });

        EXPECT_EQ(testsupport::laneClipTexts(testsupport::trackNamedIn(doc->root(), "Lane 1 +LYRICS")), c.expected) << c.what;
    }
}

TEST(LyricPickups, CopiesGetFreshIdsAndNoLiveObjectIds)
{
    const std::unique_ptr<ALSDocument> doc = lyricSet({ Lane { { ClipSpec::spanning(2, 15, "Verse line") } } });
    const XMLElement lane = testsupport::trackNamedIn(doc->root(), "Lane 1 +LYRICS");
    // Read before the call, because the copies are expected to count on from this Id.
    const int64_t before = *elementId(clipChildren(lane.arrangerEvents().childElements()).front());
    Plan plan;
    plan.placed = { placedSection("Chorus", 1, 16, 32, 16), placedSection("Chorus", 1, 32, 48, 16) };
    std::map<double, LyricPickup> pickups = chorusPickup(16);
    // The source clip spoke to Live under an object Id of its own.
    const std::string lom = "<LomId Value=\"0\"";
    std::string& xml = pickups.begin()->second.xml;
    // The replace below needs a real position: with npos, std::string::replace would throw instead
    // of failing the test readably.
    ASSERT_NE(xml.find(lom), std::string::npos);
    xml.replace(xml.find(lom), lom.size(), "<LomId Value=\"17\"");

    placeLyricPickups(doc->root(), plan, { pickups });

    const std::vector<XMLElement> clips = clipChildren(lane.arrangerEvents().childElements());
    // The verse line and one copy for each play of the chorus, at 14 and at 30.
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(elementId(clips[1]), before + 1);
    EXPECT_EQ(elementId(clips[2]), before + 2);
    EXPECT_EQ(clips[1].attributeValue("Time"), "14.0");
    EXPECT_EQ(clips[1].value("LomId"), "0");
}

TEST(LyricPickups, NothingWhenLanesAndPickupMapsDoNotPair)
{
    // Two lanes against one map. The chorus does match the map's key, so the empty lanes result
    // from the differing counts, and even the first lane gets nothing.
    const std::unique_ptr<ALSDocument> doc = lyricSet({ Lane {}, Lane {} });
    Plan plan;
    plan.placed = { placedSection("Chorus", 1, 16, 32, 16) };

    placeLyricPickups(doc->root(), plan, { chorusPickup(16) });

    for (const char* name : { "Lane 1 +LYRICS", "Lane 2 +LYRICS" })
        EXPECT_TRUE(testsupport::laneClipTexts(testsupport::trackNamedIn(doc->root(), name)).empty()) << name;
}

TEST(SectionAnchors, InsertedBarsLeadIntoTheSectionAfterThem)
{
    Plan plan;
    plan.placed = { countIn(0, 6), placedSection("Vamp", -1, 6, 18, -1), placedSection("Intro", 0, 18, 34, 0),
        placedSection("Verse", 1, 34, 50, 16), countIn(50, 53), placedSection("Chorus", 2, 53, 69, 32) };
    // One beat for each placed section. The count-in at 0 and the Vamp at 6 lead into the Intro at
    // 18, so all three answer 0, the start of that run; the Chorus at 53 answers 50, where its
    // count-in begins.
    EXPECT_EQ(anchorBeats(plan), (std::vector<double> { 0, 0, 0, 34, 50, 50 }));
}

TEST(SectionAnchors, NearestSourceBeatWithinAThousandth)
{
    // The first two keys lie closer together than two tolerances, so some beats are within reach
    // of both and the nearer key must win: 16.0007 is 0.0007 from the first and 0.0008 from the
    // second, while 16.0008 is the other way round.
    const std::map<double, int> keys { { 16, 1 }, { 16.0015, 2 }, { 32, 3 } };
    const struct {
        double beat;
        std::optional<int> found;
    } cases[] = { { 16, 1 }, { 15.9995, 1 }, { 16.0007, 1 }, { 16.0008, 2 }, { 16.0015, 2 }, { 16.0024, 2 },
        { 31.9999999, 3 }, { 32.0011, std::nullopt }, { 15.9989, std::nullopt }, { 0, std::nullopt } };
    for (const auto& c : cases) {
        // A null pointer means that no key is near enough; it is turned into an empty optional so
        // that both outcomes compare alike.
        const int* found = atSectionStart(keys, c.beat);
        EXPECT_EQ(found ? std::optional<int>(*found) : std::nullopt, c.found) << c.beat;
    }
}

} // namespace
