/*
 * Checks how group tracks are made, how tracks join and leave them, and how the track list is put
 * in order. A new group is detached and belongs to the set only once the test inserts it; its
 * members are tied to it by its Id and by their output routing, so both are checked. The ordering
 * tests move whole top-level blocks, a group together with what it holds, and compare the names in
 * list order. Where a call should have nothing to do, the document's text before and after must be
 * the same. Most sets are built in memory, while the last test runs on real Live sets and is
 * skipped without them.
 */
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "merger/GroupTracks.h"
#include "merger/OutputRouting.h"
#include "merger/PlacementKeys.h"
#include "support/LiveSetBuilder.h"
#include "support/StructureChecks.h"
#include "support/TestSupport.h"
#include "support/TrackLookups.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

// A missing Id gives a text that no expected number equals, so a failed comparison shows that the
// Id was absent.
std::string id(const XMLElement& e)
{
    return e.attributeValue("Id").value_or("<none>");
}

// Lists the direct children in order, groups and returns included. "?" stands for a track without
// an effective name.
std::vector<std::string> names(const XMLElement& tracks)
{
    std::vector<std::string> out;
    for (const XMLElement& t : tracks.childElements())
        out.push_back(t.element("Name/EffectiveName").attributeValue("Value").value_or("?"));
    return out;
}


} // namespace

TEST(GroupTracks, MakeGroupTrackLive12)
{
    ALSDocument doc;
    // Ids inside the group are expected as this base plus a fixed amount, so the checks hold
    // whatever the base is. The group's own Id is passed separately and does not follow from it.
    const int64_t base = songGroupIdBase(2);
    XMLElement g = makeGroupTrack(doc, "Song & Name", 3, LiveVersion::live12, "1500000004", base);
    ASSERT_TRUE(g.is("GroupTrack"));
    EXPECT_TRUE(doc.isDetached(g));
    EXPECT_EQ(id(g), "1500000004");
    EXPECT_EQ(g.attributeValue("SelectedToolPanel"), "7");
    // The ampersand goes in and comes out as plain text. Escaping it is left to the writing of the
    // XML, so callers must not escape names themselves.
    EXPECT_EQ(g.value("Name/EffectiveName"), "Song & Name");
    EXPECT_EQ(g.value("Name/UserName"), "Song & Name");
    EXPECT_EQ(g.value("Color"), "69");
    EXPECT_EQ(g.value("TrackGroupId"), "-1");
    EXPECT_EQ(id(g.element("DeviceChain/Mixer/On/AutomationTarget")), std::to_string(base + 216163));
    EXPECT_EQ(id(g.element("DeviceChain/Mixer/Pointee")), std::to_string(base + 216164));
    // The send holder, the automation lane and the first freeze slot share the base as their Id.
    // These number entries within their own lists, so the uniqueness check at the end leaves them
    // out.
    EXPECT_EQ(id(g.element("DeviceChain/Mixer/Sends/TrackSendHolder")), std::to_string(base));
    EXPECT_EQ(id(g.element("DeviceChain/AutomationLanes/AutomationLanes/AutomationLane")), std::to_string(base));
    EXPECT_EQ(g.value("DeviceChain/Mixer/Sends/TrackSendHolder/Send/Manual"), "1");
    EXPECT_TRUE(g.element("DeviceChain/Mixer/Sends/TrackSendHolder/EnabledByUser"));
    std::vector<XMLElement> freeze = g.element("DeviceChain/FreezeSequencer/ClipSlotList").children("ClipSlot");
    // The freeze list has 340 slots although the group is made for 3 scenes. Their Ids run from
    // base to base + 339.
    ASSERT_EQ(freeze.size(), 340u);
    EXPECT_EQ(id(freeze.front()), std::to_string(base));
    EXPECT_EQ(id(freeze.back()), std::to_string(base + 339));
    std::vector<XMLElement> groupSlots = g.firstChild("Slots").children("GroupTrackSlot");
    // These slots do follow the scene count, and they are numbered from 0 without the base, so the
    // third has Id 2.
    ASSERT_EQ(groupSlots.size(), 3u);
    EXPECT_EQ(id(groupSlots[2]), "2");
    EXPECT_EQ(groupSlots[2].value("LomId"), "0");
    EXPECT_EQ(outputTarget(g), "AudioOut/None");
    EXPECT_EQ(g.value("DeviceChain/AudioOutputRouting/UpperDisplayString"), "Sends Only");
    EXPECT_TRUE(g.element("DeviceChain/Mixer/ViewStateSessionTrackWidth"));
    EXPECT_TRUE(g.element("DeviceChain/Mixer/CrossFadeState/MidiControllerRange"));
    EXPECT_TRUE(g.element("DeviceChain/FreezeSequencer/ComplexProEnvelopeModulationTarget"));
    EXPECT_EQ(id(g.element("DeviceChain/FreezeSequencer/ComplexProEnvelopeModulationTarget")), std::to_string(base + 216186));
    EXPECT_TRUE(g.element("DeviceChain/FreezeSequencer/Sample/ArrangerAutomation/Events"));
    // Automation and modulation targets and the pointee are distinct among themselves.
    std::unordered_map<std::string, int> seen;
    // Picks elements called Pointee and those whose name is longer than six letters and ends in
    // "Target", such as AutomationTarget. Routing elements called plain Target are left out.
    g.forEachElement([&](const XMLElement& e) {
        std::string name = e.name();
        bool pointee = name == "Pointee" || (name.size() > 6 && name.substr(name.size() - 6) == "Target");
        if (auto v = e.attributeValue("Id"); v && pointee)
            ++seen[*v];
    });
    // 24 distinct Ids, each seen once below, means exactly 24 such elements. A target added to the
    // group or one that reuses an Id changes one of the two results.
    EXPECT_EQ(seen.size(), 24u);
    for (const auto& [text, count] : seen)
        EXPECT_EQ(count, 1) << text;
}

TEST(GroupTracks, MakeGroupTrackLive11)
{
    ALSDocument doc;
    // No scenes and a small base: the slot lists must come out empty, and the expected Ids stay
    // easy to work out by hand.
    XMLElement g = makeGroupTrack(doc, "Song", 0, LiveVersion::live11, "77", 1000);
    EXPECT_FALSE(g.attributeValue("SelectedToolPanel"));
    EXPECT_EQ(g.value("Color"), "7");
    EXPECT_TRUE(g.element("DeviceChain/Mixer/Sends/TrackSendHolder/Active"));
    EXPECT_FALSE(g.element("DeviceChain/Mixer/Sends/TrackSendHolder/EnabledByUser"));
    // The Live 11 form of the element name really has "Sesstion" in it. Correcting the spelling
    // would break this version's layout, which is why the Live 12 name is checked to be absent.
    EXPECT_TRUE(g.element("DeviceChain/Mixer/ViewStateSesstionTrackWidth"));
    EXPECT_FALSE(g.element("DeviceChain/Mixer/ViewStateSessionTrackWidth"));
    EXPECT_FALSE(g.element("DeviceChain/Mixer/CrossFadeState/MidiControllerRange"));
    EXPECT_FALSE(g.firstChild("Freeze"));
    EXPECT_TRUE(g.element("DeviceChain/FreezeSequencer/ClipSlotList").childElements().empty());
    EXPECT_TRUE(g.firstChild("Slots").childElements().empty());
    // The amounts added to the base belong to the version. The same target is at base + 22395
    // here, which is 23395, but at base + 216163 in the Live 12 group above.
    EXPECT_EQ(id(g.element("DeviceChain/Mixer/On/AutomationTarget")), std::to_string(1000 + 22395));
    EXPECT_EQ(id(g.element("DeviceChain/Mixer/Sends/TrackSendHolder/Send/AutomationTarget")), std::to_string(1000 + 22613));
}

TEST(GroupTracks, GroupFromTemplateFitsIntoASet)
{
    // The new group joins a set and saves; it reads back with its name and routing.
    LiveSetBuilder b;
    b.audio("Keys");
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    XMLElement g = makeGroupTrack(*doc, "Song", 1, LiveVersion::live12, "500", songGroupIdBase(0));
    XMLElement keys = tracks.firstChild("AudioTrack");
    // The group goes in front of the track it is to hold, as members follow their group in the
    // list. Inserting alone does not make Keys a member; the call below does, with the same Id
    // text the group was made with.
    tracks.insertBefore(g, keys);
    assignToGroup(keys, "500");
    // Reading the written text back shows that the group survives saving, not merely that the tree
    // in memory looks right.
    auto reread = ALSDocument::fromXMLText(doc->xmlText());
    XMLElement readTracks = reread->liveSet().firstChild("Tracks");
    EXPECT_EQ(names(readTracks), (std::vector<std::string> { "Song", "Keys" }));
    EXPECT_EQ(trackGroupId(readTracks.firstChild("AudioTrack")), "500");
}

TEST(GroupTracks, AssignAndUngroup)
{
    LiveSetBuilder b;
    b.audio("Ext").routedTo("AudioOut/External/S1", "Ext. Out", "3/4");
    // This track and the next each lack one of the two things assignToGroup writes: here the
    // output routing, below the TrackGroupId.
    b.audio("NoRouting").writeOutputRouting = false;
    TrackSpec& noGroupId = b.audio("Bare");
    noGroupId.writeGroupId = false;
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    XMLElement ext = trackByName(tracks, "Ext");
    assignToGroup(ext, "9");
    EXPECT_EQ(trackGroupId(ext), "9");
    EXPECT_EQ(outputTarget(ext), "AudioOut/GroupTrack");
    EXPECT_EQ(ext.value("DeviceChain/AudioOutputRouting/UpperDisplayString"), "Group");
    // Joining a group replaces the target and the upper display text but leaves the lower one, so
    // "3/4" is still there. ungroupToMain empties it.
    EXPECT_EQ(ext.value("DeviceChain/AudioOutputRouting/LowerDisplayString"), "3/4");
    ungroupToMain(ext);
    EXPECT_EQ(trackGroupId(ext), "-1");
    EXPECT_EQ(outputTarget(ext), "AudioOut/Main");
    EXPECT_EQ(ext.value("DeviceChain/AudioOutputRouting/LowerDisplayString"), "");
    XMLElement noRouting = trackByName(tracks, "NoRouting");
    assignToGroup(noRouting, "9");
    EXPECT_EQ(trackGroupId(noRouting), "9");
    // A track without an output routing gets the group Id and nothing else: no routing element is
    // made for it.
    EXPECT_FALSE(noRouting.firstDescendant("AudioOutputRouting"));
    XMLElement bare = trackByName(tracks, "Bare");
    assignToGroup(bare, "4");
    // A missing TrackGroupId, unlike a missing routing, is created, because without it the
    // membership would be lost.
    EXPECT_EQ(trackGroupId(bare), "4");
}

TEST(GroupTracks, SendsToFirstReturn)
{
    LiveSetBuilder b;
    TrackSpec& g = b.group("G");
    g.withSends({ "1", "1", "0.5", "1" });
    b.audio("Member", g.id).withSends({ kSendOff, "0.7", "1", kSendOff });
    // Direct is a member of G by its Id but plays straight to Main, so it does not depend on the
    // group's output. That is what keeps it out of the change below.
    b.audio("Direct", g.id).routedTo("AudioOut/Main", "Main").withSends({ kSendOff, "1" });
    auto doc = b.document();
    std::vector<XMLElement> elements = doc->liveSet().firstChild("Tracks").childElements();
    std::string before = doc->xmlText();
    // With 1 as the argument the call leaves the set untouched, down to the text.
    sendGroupMembersToFirstReturn(elements, 1);
    EXPECT_EQ(doc->xmlText(), before);
    sendGroupMembersToFirstReturn(elements, 3);
    EXPECT_EQ(outputTarget(elements[0]), "AudioOut/None");
    // All four of the group's sends are turned off, not only as many as the argument says. The
    // member's first send goes to 1 and its others off, whatever levels they had, so the signal
    // reaches the first return once and not again through the group.
    EXPECT_EQ(sendLevels(elements[0]), (std::vector<std::string>(4, kSendOff)));
    EXPECT_EQ(outputTarget(elements[1]), "AudioOut/None");
    EXPECT_EQ(sendLevels(elements[1]), (std::vector<std::string> { "1", kSendOff, kSendOff, kSendOff }));
    EXPECT_EQ(outputTarget(elements[2]), "AudioOut/Main");
    EXPECT_EQ(sendLevels(elements[2]), (std::vector<std::string> { kSendOff, "1" }));

    // A holder without Send/Manual is skipped, nothing is created.
    auto bare = ALSDocument::fromXMLText(R"(<T><DeviceChain><Mixer><Sends><TrackSendHolder Id="0"/><TrackSendHolder Id="1"><Send><Manual Value="1"/></Send></TrackSendHolder></Sends></Mixer></DeviceChain></T>)");
    setSendLevels(bare->root(), 1, false);
    EXPECT_TRUE(bare->root().element("DeviceChain/Mixer/Sends/TrackSendHolder").childElements().empty());
    // The empty holder still takes up an entry in sendLevels, so index 1 is the second holder.
    EXPECT_EQ(sendLevels(bare->root())[1], "1");
}

TEST(GroupTracks, OrderTopLevelBlocks)
{
    LiveSetBuilder b;
    b.audio("Guide");
    TrackSpec& s1 = b.group("Song 1");
    b.audio("Keys 1", s1.id);
    TrackSpec& nested = b.group("Nested", s1.id);
    b.audio("Deep", nested.id);
    b.audio("Click");
    TrackSpec& s2 = b.group("Song 2");
    b.audio("Keys 2", s2.id);
    b.returnTrack("Reverb");
    b.audio("Pad");
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // In the base order a group entry marks a place, not a name: both song groups land at the
    // first one, "Band", and "Other" adds nothing. Click comes first, then the two song blocks
    // with their nested tracks, then Guide. Pad is not listed and follows, and the return goes
    // last although Pad stood after it. "Missing" matches no track and is passed over.
    orderTopLevelBlocks(tracks, { { false, "Click" }, { true, "Band" }, { false, "Guide" }, { true, "Other" }, { false, "Missing" } });
    EXPECT_EQ(names(tracks), (std::vector<std::string> { "Click", "Song 1", "Keys 1", "Nested", "Deep", "Song 2", "Keys 2", "Guide", "Pad", "Reverb" }));

    std::string before = doc->xmlText();
    // An empty order means no change at all, rather than an order in which nothing is listed.
    orderTopLevelBlocks(tracks, {});
    EXPECT_EQ(doc->xmlText(), before);

    // Without a group in the base order the groups follow the plain blocks.
    orderTopLevelBlocks(tracks, { { false, "Pad" } });
    // This call starts from the list the first one left. Click and Guide are unlisted and keep
    // their order behind Pad.
    EXPECT_EQ(names(tracks), (std::vector<std::string> { "Pad", "Click", "Guide", "Song 1", "Keys 1", "Nested", "Deep", "Song 2", "Keys 2", "Reverb" }));
}

TEST(GroupTracks, ReadBaseOrder)
{
    LiveSetBuilder b;
    b.audio("Click");
    TrackSpec& g = b.group("Band");
    b.audio("Keys", g.id);
    b.track("MidiTrack", std::nullopt);
    b.returnTrack("R");
    auto doc = b.document();
    // Only top-level tracks give entries, so Keys is left out, and so is the return. The flag is
    // true for a group. The track without a name still gets an entry, with empty text, so its
    // place is not lost.
    EXPECT_EQ(readBaseOrder(doc->liveSet().firstChild("Tracks")),
              (BaseOrder { { false, "Click" }, { true, "Band" }, { false, "" } }));
}

TEST(GroupTracks, OrderControlTracks)
{
    LiveSetBuilder b;
    b.audio("GUIDE");
    b.audio("Pad");
    TrackSpec& g = b.group("Band");
    b.audio("Keys", g.id);
    b.audio("CLICK");
    b.returnTrack("Reverb");
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // The order comes from the name list, not from the set: GUIDE stood first and CLICK behind the
    // group, yet CLICK leads. The other tracks keep their order.
    orderControlTracks(tracks, { "CLICK", "GUIDE" });
    EXPECT_EQ(names(tracks), (std::vector<std::string> { "CLICK", "GUIDE", "Pad", "Band", "Keys", "Reverb" }));
    std::string before = doc->xmlText();
    // A second run on an ordered list must change nothing.
    orderControlTracks(tracks, { "CLICK", "GUIDE" });
    EXPECT_EQ(doc->xmlText(), before);
    // A name not in the list gets the largest value, which sorts it behind all listed ones. For a
    // name listed twice the first position counts, so GUIDE gives 1, not 2.
    EXPECT_EQ(nameOrderIndex(trackByName(tracks, "Pad"), { "CLICK" }), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(nameOrderIndex(trackByName(tracks, "GUIDE"), { "CLICK", "GUIDE", "GUIDE" }), 1);
}

TEST(GroupTracks, OrderControlTracksKeepsTheirPlaceInTheList)
{
    LiveSetBuilder b;
    TrackSpec& g = b.group("Band");
    b.audio("Keys", g.id);
    b.audio("Pad");
    b.audio("CLICK");
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    orderControlTracks(tracks, { "CLICK" });
    // CLICK moves ahead of Pad, the plain top-level track, but not above the Band block. Control
    // tracks are not simply pulled to the top of the list.
    EXPECT_EQ(names(tracks), (std::vector<std::string> { "Band", "Keys", "CLICK", "Pad" }));
}

TEST(GroupTracks, NewSongGroupKeepsARealSetValid)
{
    QString folder = realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "real sets absent";
    // Each set is paired with its own version, because the group's elements and Ids differ between
    // the two and the structure check is told the version as well.
    const std::pair<const char*, LiveVersion> sets[] = { { "live12/group.als", LiveVersion::live12 }, { "live11/Fascination.als", LiveVersion::live11 } };
    for (const auto& [file, version] : sets) {
        auto doc = ALSDocument::load(folder + "/" + file);
        XMLElement tracks = doc->liveSet().firstChild("Tracks");
        int64_t scenes = int64_t(doc->liveSet().firstChild("Scenes").children("Scene").size());
        // References count here as well as Ids, so the base also takes account of a number that is
        // merely named somewhere. The group's own Id is only one above the highest in the track
        // list.
        int64_t base = roundedSongOffset(highestIdOrReference(doc->root()));
        std::string groupId = std::to_string(highestId(tracks) + 1);
        XMLElement group = makeGroupTrack(*doc, "Song", scenes, version, groupId, base);
        // Put the first top-level audio track into the new group, right after it.
        XMLElement member;
        for (const XMLElement& t : tracks.children("AudioTrack"))
            if (trackGroupId(t) == "-1") {
                member = t;
                break;
            }
        // Without an ungrouped audio track the handle is empty and there would be no place to
        // insert the group.
        ASSERT_TRUE(member) << file;
        tracks.insertBefore(group, member);
        assignToGroup(member, groupId);
        // One send per return, as the send mapping leaves a group.
        XMLElement sends = group.element("DeviceChain/Mixer/Sends");
        XMLElement holder = sends.firstChild("TrackSendHolder");
        size_t returns = tracks.children("ReturnTrack").size();
        // The group is made with one holder, so the loop starts at 1 and adds one for each further
        // return: three returns take two copies.
        for (size_t i = 1; i < returns; ++i) {
            XMLElement copy = doc->copyIn(holder);
            // The shift keeps the targets inside the copies from repeating Ids. It must come
            // before the holder's own Id is set: for i = 2 the targets move by 2000 and the holder
            // ends as 2, while the other order would leave it at 2002.
            offsetIds(copy, int64_t(i) * 1000);
            copy.setAttribute("Id", std::to_string(i));
            sends.append(copy);
        }
        // A set without returns may have no send holder, so the one the group came with is taken
        // out again.
        if (returns == 0)
            sends.node().remove_child(holder.node());
        // The check returns its findings as text, so an empty string means none, and a failure
        // prints them beside the file's name.
        EXPECT_EQ(fatalStructureFindings(*doc, version), "") << file;
    }
}
