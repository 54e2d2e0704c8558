#include "library/ElementWriters.h"

#include "document/ALSDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using MultiTracksImporter::assignFreshIds;
using MultiTracksImporter::idElements;

namespace {

// A set whose highest Id is 57, with the given NextPointeeId element text and one extra track.
std::string setText(const std::string& next, const std::string& track)
{
    return "<Ableton><LiveSet>" + next + "<Tracks><AudioTrack Id=\"57\" />" + track + "</Tracks></LiveSet></Ableton>";
}

std::string ids(const std::vector<XMLElement>& elements)
{
    std::string out;
    for (const XMLElement& e : elements)
        out += (out.empty() ? "" : " ") + std::string(e.name()) + "=" + e.attributeValue("Id").value_or("?");
    return out;
}

XMLElement track(const ALSDocument& doc)
{
    return doc.root().element("LiveSet/Tracks").childElements().back();
}

} // namespace

TEST(ElementWriters, IdElementsTakeTheLastChildsSubtreeFirst)
{
    const auto doc = ALSDocument::fromXMLText(R"(<E Id="1"><A Id="2"><A1 Id="3" /></A><B Id="4" /><C /></E>)");
    EXPECT_EQ(ids(idElements(doc->root())), "E=1 B=4 A=2 A1=3");
}

TEST(ElementWriters, FreshIdsStartAboveTheHighestIdAndTheNextPointeeId)
{
    const std::string three = R"(<MidiTrack Id="5"><A Id="6" /><B Id="7" /></MidiTrack>)";
    struct Case {
        std::string next, track, ids;
        std::optional<std::string> nextAfter;
    };
    const std::vector<Case> cases {
        { R"(<NextPointeeId Value="40" />)", three, "MidiTrack=58 B=59 A=60", "61" },
        { R"(<NextPointeeId Value="100" />)", three, "MidiTrack=101 B=102 A=103", "104" },
        { R"(<NextPointeeId Value="abc" />)", three, "MidiTrack=58 B=59 A=60", "61" },
        { "", three, "MidiTrack=58 B=59 A=60", std::nullopt },
        { R"(<NextPointeeId Value="100" />)", "", "", "101" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next + c.track);
        const auto owned = ALSDocument::fromXMLText(setText(c.next, c.track));
        const ALSDocument& doc = *owned;
        std::vector<XMLElement> given;
        if (!c.track.empty())
            given.push_back(track(doc));
        assignFreshIds(given, doc.root());
        EXPECT_EQ(given.empty() ? "" : ids(idElements(given[0])), c.ids);
        const XMLElement next = doc.root().element("LiveSet/NextPointeeId");
        EXPECT_EQ(next ? next.attributeValue("Value") : std::nullopt, c.nextAfter);
    }
}

TEST(ElementWriters, ListIdsStayAndReferencesInsideTheCopyFollowTheirTargets)
{
    // A copied track: its clip slots and send holder are numbered by position, its automation
    // names its own mixer's target, and its group reference points outside the copy.
    const std::string copy = R"(<AudioTrack Id="9"><TrackGroupId Value="57" />)"
                             R"(<AutomationEnvelope Id="0"><PointeeId Value="12" /></AutomationEnvelope>)"
                             R"(<Volume><AutomationTarget Id="12" /></Volume>)"
                             R"(<Sends><TrackSendHolder Id="0" /></Sends>)"
                             R"(<ClipSlotList><ClipSlot Id="0" /><ClipSlot Id="1" /></ClipSlotList></AudioTrack>)";
    const auto owned = ALSDocument::fromXMLText(setText(R"(<NextPointeeId Value="60" />)", copy));
    const ALSDocument& doc = *owned;
    assignFreshIds({ track(doc) }, doc.root());
    const XMLElement t = track(doc);
    EXPECT_EQ(ids(t.descendants("ClipSlot")), "ClipSlot=0 ClipSlot=1");
    EXPECT_EQ(ids(t.descendants("TrackSendHolder")), "TrackSendHolder=0");
    const std::string target = t.element("Volume/AutomationTarget").attributeValue("Id").value_or("?");
    EXPECT_GT(std::stoll(target), 60);
    EXPECT_EQ(t.element("AutomationEnvelope/PointeeId").attributeValue("Value"), target);
    EXPECT_EQ(t.element("TrackGroupId").attributeValue("Value"), "57");
    EXPECT_EQ(doc.root().element("LiveSet/NextPointeeId").attributeValue("Value"), "64");
}
