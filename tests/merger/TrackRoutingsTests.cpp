// Renumbering Ids with the routings that name tracks by them, across the pieces of a whole set.
#include "document/ALSDocument.h"
#include "merger/TrackRoutings.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TrackRoutings, RenumberingFollowsIdsIntoReferencesAndRoutings)
{
    const auto document = ALSDocument::fromXMLText(
        "<Ableton Id='7'><LiveSet>"
        "<GroovePool><Grooves><Groove Id='50'/></Grooves></GroovePool>"
        "<Tracks>"
        "<AudioTrack Id='30'><TrackGroupId Value='40'/><DeviceChain><AudioOutputRouting><Target Value='AudioOut/Track.40/TrackIn'/>"
        "</AudioOutputRouting></DeviceChain><AutomationTarget Id='900'/></AudioTrack>"
        "<GroupTrack Id='40'><TrackGroupId Value='-1'/><PointeeId Value='900'/></GroupTrack>"
        "<MidiTrack Id='0012'><Target Value='MidiOut/Track.99/x'/></MidiTrack>"
        "</Tracks>"
        "<MainTrack Id='35'><Target Value='AudioIn/Track.30/PostFX'/></MainTrack>"
        "<Locator Id='-3'/>"
        "</LiveSet></Ableton>");
    const XMLElement root = document->root();
    // 7, 12, 30, 35, 40 and 900 become 1 to 6; the groove keeps its Id and is still the highest.
    EXPECT_EQ(ALSMerger::renumberIdsAndTrackRoutings(root), 50);
    struct Expected {
        const char* path;
        const char* attribute;
        const char* value;
    };
    const Expected expected[] = {
        { "", "Id", "1" },
        { "LiveSet/GroovePool/Grooves/Groove", "Id", "50" },
        { "LiveSet/Tracks/AudioTrack", "Id", "3" },
        { "LiveSet/Tracks/AudioTrack/TrackGroupId", "Value", "5" },
        { "LiveSet/Tracks/AudioTrack/DeviceChain/AudioOutputRouting/Target", "Value", "AudioOut/Track.5/TrackIn" },
        { "LiveSet/Tracks/AudioTrack/AutomationTarget", "Id", "6" },
        { "LiveSet/Tracks/GroupTrack", "Id", "5" },
        { "LiveSet/Tracks/GroupTrack/TrackGroupId", "Value", "-1" },
        { "LiveSet/Tracks/GroupTrack/PointeeId", "Value", "6" },
        { "LiveSet/Tracks/MidiTrack", "Id", "2" },
        { "LiveSet/Tracks/MidiTrack/Target", "Value", "MidiOut/Track.99/x" },
        { "LiveSet/MainTrack", "Id", "4" },
        { "LiveSet/MainTrack/Target", "Value", "AudioIn/Track.3/PostFX" },
        { "LiveSet/Locator", "Id", "-3" },
    };
    for (const Expected& e : expected) {
        const XMLElement element = std::string(e.path).empty() ? root : root.element(e.path);
        ASSERT_TRUE(element) << e.path;
        EXPECT_STREQ(element.attributeOrNull(e.attribute), e.value) << e.path;
    }
}

} // namespace
