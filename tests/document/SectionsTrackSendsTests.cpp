#include "document/ALSDocument.h"
#include "document/SectionClips.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace testsupport;

// A new "SECTIONS +CC" track is a copy of the first top-level MIDI track: its sends must stay
// numbered by position (0, 1, …) like those of every other track, not take fresh Ids.
TEST(SectionsTrackCopy, SendHoldersKeepTheirPositions)
{
    LiveSetBuilder b;
    b.midi("Click").withSends({ "1", kSendOff, "0.5" });
    b.returnTrack("A").withSends({ kSendOff, kSendOff, kSendOff });
    b.returnTrack("B").withSends({ kSendOff, kSendOff, kSendOff });
    b.returnTrack("C").withSends({ kSendOff, kSendOff, kSendOff });
    std::unique_ptr<ALSDocument> doc = b.document();
    XMLElement copy = TemplateSongBuilder::makeSectionsTrack(doc->root());
    ASSERT_TRUE(copy);
    std::vector<std::string> ids;
    for (const XMLElement& h : copy.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
        ids.push_back(h.attributeValue("Id").value_or("?"));
    EXPECT_EQ(ids, (std::vector<std::string> { "0", "1", "2" }));
    // The send's own automation targets still get fresh Ids.
    EXPECT_NE(copy.element("DeviceChain/Mixer/Sends").firstChild("TrackSendHolder").element("Send/AutomationTarget").attributeValue("Id"),
              doc->liveSet().element("Tracks/MidiTrack/DeviceChain/Mixer/Sends/TrackSendHolder/Send/AutomationTarget").attributeValue("Id"));
}
