/*
 * Builds small sets with LiveSetBuilder, parses them through document() and checks the resulting
 * elements, so that a change in the builder shows up here rather than in tests that merge its
 * sets. One test covers a full set in both spellings, the other sets with parts left out and the
 * order of the automation lanes.
 */
#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(LiveSetBuilder, WritesBothSpellingsThatParse)
{
    for (Spelling spelling : { Spelling::live11, Spelling::live12 }) {
        LiveSetBuilder b(spelling);
        // The reference is read again after four more tracks are added, so the builder must keep
        // earlier TrackSpec references valid.
        TrackSpec& band = b.group("Band");
        b.audio("Keys", band.id).withClip(ClipSpec::at(0, 8)).withSends({ "1", kSendOff });
        b.midi("Click").withClip([] { ClipSpec c = ClipSpec::at(0, 4); c.keyTracks = { { 60, { { 0, 1 } } } }; return c; }());
        b.returnTrack("A-Reverb");
        b.returnTrack("B-Delay");
        b.tempoEvent(16, 90).locator(0, "Intro").groove(1, "Swing").linkedTrackGroup(3).nextPointeeId(5000);
        auto doc = b.document();
        XMLElement liveSet = doc->liveSet();
        // A failure here leaves the whole test, so the remaining spelling is not tried either.
        ASSERT_TRUE(liveSet);
        bool live12 = spelling == Spelling::live12;
        EXPECT_EQ(bool(liveSet.firstChild("MainTrack")), live12);
        EXPECT_EQ(bool(liveSet.firstChild("MasterTrack")), !live12);
        EXPECT_EQ(bool(liveSet.firstDescendant("EnabledByUser")), live12);
        EXPECT_EQ(bool(liveSet.firstDescendant("Active")), !live12);
        // Five counts the Band group, Keys, Click and the two returns, which sit in the same list.
        EXPECT_EQ(liveSet.firstChild("Tracks").childElements().size(), 5u);
        EXPECT_EQ(liveSet.element("Tracks/AudioTrack/TrackGroupId").attributeValue("Value"), std::to_string(band.id));
        EXPECT_EQ(liveSet.element("Tracks/MidiTrack/DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events").childElements().size(), 1u);
        EXPECT_EQ(liveSet.descendants("Locator").size(), 1u);
    }
}

TEST(LiveSetBuilder, BrokenShapes)
{
    auto noLocators = LiveSetBuilder().withoutInnerLocators().document();
    EXPECT_TRUE(noLocators->liveSet().firstChild("Locators"));
    EXPECT_FALSE(noLocators->liveSet().element("Locators/Locators"));
    auto noTempo = LiveSetBuilder().withoutTempoLane().document();
    EXPECT_FALSE(noTempo->liveSet().firstDescendant("AutomationEnvelope"));
    // Only the lane is gone; the Tempo element stays. A builder given no spelling writes
    // MainTrack, the Live 12 form.
    EXPECT_TRUE(noTempo->liveSet().element("MainTrack/DeviceChain/Mixer/Tempo"));
    EXPECT_FALSE(LiveSetBuilder().withoutLiveSet().document()->liveSet());
    EXPECT_FALSE(LiveSetBuilder().withoutTracks().document()->liveSet().firstChild("Tracks"));
    // The main track's lanes point at the tempo and meter targets, as Live writes them.
    auto lanes = LiveSetBuilder().tempo(96).tempoEvent(8, 120).document();
    std::vector<XMLElement> envelopes = lanes->liveSet().descendants("AutomationEnvelope");
    // Guards the indexing below, where the tempo lane is expected second.
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[1].value("EnvelopeTarget/PointeeId"), "8");
    // tempo(96) gives the opening event at -63072000 and tempoEvent(8, 120) the second.
    EXPECT_EQ(envelopes[1].element("Automation/Events").childElements().size(), 2u);
    EXPECT_EQ(envelopes[1].element("Automation/Events/FloatEvent").attributeValue("Time"), "-63072000");
}
