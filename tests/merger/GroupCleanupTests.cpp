// The clean-up passes at the end of a merge: group tracks left without members, references to
// linked track groups that are gone, and the click/guide classes the collapse folds by.
#include "document/ALSDocument.h"
#include "merger/MergePasses.h"
#include "merger/NativeTempo.h"

#include <gtest/gtest.h>

using namespace ALSMerger;

namespace {

// "Kind:Id" of the children of LiveSet/Tracks.
std::vector<std::string> trackIds(const ALSDocument& set)
{
    std::vector<std::string> out;
    // A missing Id is written as "-" and an empty one as nothing, so "GroupTrack:-" and
    // "GroupTrack:" stay apart. The cases below depend on that difference.
    for (const XMLElement& t : set.liveSet().firstChild("Tracks").childElements())
        out.push_back(std::string(t.name()) + ":" + t.attributeValue("Id").value_or("-"));
    return out;
}

} // namespace

TEST(GroupCleanup, EmptyGroupsGoFromTheInsideOut)
{
    // `tracks` is the markup placed inside the Tracks element, and `left` is what trackIds must
    // give afterwards, in list order.
    struct Case {
        const char* name;
        const char* tracks;
        std::vector<std::string> left;
    };
    // Membership is the TrackGroupId, with -1 for none. In the first case group 2 has no member
    // and goes; group 1 then has none either and goes too, so a single look from the outside in
    // would leave it behind. In the second, track 3 holds group 2, which holds group 1, while
    // group 4 is empty and goes. Return track 5 stays because only group tracks are candidates.
    // The fourth case shows that an empty Id is matched like any other text.
    const std::vector<Case> cases {
        { "a group holding only an empty group goes with it",
          R"(<GroupTrack Id="1"><TrackGroupId Value="-1"/></GroupTrack>
             <GroupTrack Id="2"><TrackGroupId Value="1"/></GroupTrack>
             <AudioTrack Id="3"><TrackGroupId Value="-1"/></AudioTrack>)",
          { "AudioTrack:3" } },
        { "a group with a member stays, and so does the group around it",
          R"(<GroupTrack Id="1"><TrackGroupId Value="-1"/></GroupTrack>
             <GroupTrack Id="2"><TrackGroupId Value="1"/></GroupTrack>
             <MidiTrack Id="3"><TrackGroupId Value="2"/></MidiTrack>
             <GroupTrack Id="4"><TrackGroupId Value="-1"/></GroupTrack>
             <ReturnTrack Id="5"><TrackGroupId Value="-1"/></ReturnTrack>)",
          { "GroupTrack:1", "GroupTrack:2", "MidiTrack:3", "ReturnTrack:5" } },
        { "a group without an Id goes unless some track names the empty group",
          R"(<GroupTrack><TrackGroupId Value="-1"/></GroupTrack>
             <GroupTrack Id=""><TrackGroupId Value="-1"/></GroupTrack>
             <AudioTrack Id="3"><TrackGroupId Value="-1"/></AudioTrack>)",
          { "AudioTrack:3" } },
        { "an empty group Id is kept by an empty TrackGroupId",
          R"(<GroupTrack Id=""><TrackGroupId Value="-1"/></GroupTrack>
             <AudioTrack Id="3"><TrackGroupId Value=""/></AudioTrack>)",
          { "GroupTrack:", "AudioTrack:3" } },
        { "only the first TrackGroupId of a track counts",
          R"(<GroupTrack Id="7"><TrackGroupId Value="-1"/></GroupTrack>
             <AudioTrack Id="3"><TrackGroupId Value="-1"/><TrackGroupId Value="7"/></AudioTrack>)",
          { "AudioTrack:3" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document is parsed for each case, since the pass edits its tree in place.
        auto set = ALSDocument::fromXMLText(std::string("<Ableton><LiveSet><Tracks>") + c.tracks + "</Tracks></LiveSet></Ableton>");
        removeEmptyGroups(set->liveSet().firstChild("Tracks"));
        EXPECT_EQ(trackIds(*set), c.left);
    }
}

TEST(GroupCleanup, DanglingLinkedGroupReferencesAreCleared)
{
    // Groups 3 and 9 exist, the latter in a list outside the usual place. Reference 5 names
    // neither and becomes -1. "abc", the empty value and the missing attribute are not group
    // numbers and keep their form, and "+9" keeps its spelling.
    auto set = ALSDocument::fromXMLText(R"(<Ableton><LiveSet>
        <Before><LinkedTrackGroupId Value="9"/><LinkedTrackGroupId Value="4"/></Before>
        <Tracks>
          <AudioTrack Id="1"><LinkedTrackGroupId Value="5"/></AudioTrack>
          <AudioTrack Id="2"><LinkedTrackGroupId Value="3"/></AudioTrack>
          <AudioTrack Id="3"><LinkedTrackGroupId Value="abc"/></AudioTrack>
          <AudioTrack Id="4"><LinkedTrackGroupId Value=""/></AudioTrack>
          <AudioTrack Id="5"><LinkedTrackGroupId/></AudioTrack>
          <AudioTrack Id="6"><LinkedTrackGroupId Value="-1"/></AudioTrack>
          <AudioTrack Id="7"><LinkedTrackGroupId Value="+9"/></AudioTrack>
        </Tracks>
        <LinkedTrackGroups><LinkedTrackGroup Id="3"/></LinkedTrackGroups>
        <Elsewhere><LinkedTrackGroups><LinkedTrackGroup Id="9"/></LinkedTrackGroups></Elsewhere>
      </LiveSet></Ableton>)");
    clearDanglingLinkedGroups(set->root());
    // Optional values keep a missing attribute apart from an empty one. The pass must neither add
    // a Value to track 5 nor fill in the empty one of track 4.
    std::vector<std::optional<std::string>> values;
    for (const XMLElement& t : set->liveSet().firstChild("Tracks").childElements())
        values.push_back(t.firstChild("LinkedTrackGroupId").attributeValue("Value"));
    EXPECT_EQ(values, (std::vector<std::optional<std::string>> { "-1", "3", "abc", "", std::nullopt, "-1", "+9" }));
    // Before the track list, a group the set holds only after it counts.
    EXPECT_EQ(set->liveSet().firstChild("Before").children("LinkedTrackGroupId")[0].attributeValue("Value"), "9");
    // No group has Id 4, so this reference is cleared although it stands outside the track list:
    // the walk covers the whole root it is given.
    EXPECT_EQ(set->liveSet().firstChild("Before").children("LinkedTrackGroupId")[1].attributeValue("Value"), "-1");
    // Nothing is added or removed.
    EXPECT_EQ(set->root().descendants("LinkedTrackGroup").size(), 2u);
}

// The walk that clears dangling linked groups also takes the native-tempo marks off the clips
// below the track list, as the two passes one after the other: a mark elsewhere, on another
// element or on the track list itself stays.
TEST(GroupCleanup, DanglingLinkedGroupsAndWarpMarksInOneWalk)
{
    // The mark values tell the places apart. 0.5, 0 and 7 sit on audio clips below Tracks, the
    // last on a clip nested in another, and must go. 1 is on a clip outside the list, 3 on the
    // list itself and 2 on a MIDI clip, and these must stay.
    const char* xml = R"(<Ableton><LiveSet>
        <MainTrack><AudioClip ZelkNativeWarpFrom="1"/><LinkedTrackGroupId Value="8"/></MainTrack>
        <Tracks ZelkNativeWarpFrom="3">
          <AudioTrack Id="1"><LinkedTrackGroupId Value="5"/><Events>
            <AudioClip Id="0" ZelkNativeWarpFrom="0.5" Time="0"/><AudioClip Id="1" Time="4"/>
            <MidiClip ZelkNativeWarpFrom="2"/></Events></AudioTrack>
          <GroupTrack Id="2"><AudioClip ZelkNativeWarpFrom="0"><AudioClip ZelkNativeWarpFrom="7"/></AudioClip>
            <LinkedTrackGroupId Value="3"/></GroupTrack>
        </Tracks>
        <LinkedTrackGroups><LinkedTrackGroup Id="3"/></LinkedTrackGroups>
      </LiveSet></Ableton>)";
    // Both passes change the tree they are given, so each way of running them gets its own parse
    // of the same text.
    auto twoWalks = ALSDocument::fromXMLText(xml);
    removeNativeWarpMarks(twoWalks->liveSet().firstChild("Tracks"));
    clearDanglingLinkedGroups(twoWalks->root());
    auto oneWalk = ALSDocument::fromXMLText(xml);
    clearDanglingLinkedGroupsAndWarpMarks(oneWalk->root(), oneWalk->liveSet().firstChild("Tracks"));
    // Comparing the whole text also catches a change to something neither pass should touch. The
    // checks after it pin the actual outcome, as two equally wrong results would compare equal.
    EXPECT_EQ(oneWalk->xmlText(), twoWalks->xmlText());
    EXPECT_EQ(oneWalk->root().descendants("AudioClip").front().attributeValue("ZelkNativeWarpFrom"), "1");
    EXPECT_EQ(oneWalk->liveSet().firstChild("Tracks").attributeValue("ZelkNativeWarpFrom"), "3");
    EXPECT_EQ(oneWalk->root().descendants("MidiClip").front().attributeValue("ZelkNativeWarpFrom"), "2");
    // The search text stops after the 0, so it finds a leftover "0.5" as well as a leftover "0".
    EXPECT_EQ(oneWalk->xmlText().find("ZelkNativeWarpFrom=\"0"), std::string::npos);
    EXPECT_EQ(oneWalk->xmlText().find("ZelkNativeWarpFrom=\"7"), std::string::npos);
    // In document order index 0 is the main track's reference to 8, index 1 the first audio
    // track's to 5 and index 2 the group's to 3. No group 5 exists, so index 1 reads -1.
    EXPECT_EQ(oneWalk->root().descendants("LinkedTrackGroupId")[1].attributeValue("Value"), "-1");
}

// Case is ignored and the word may be part of a longer name. A name with both words counts as
// click, so "Click + Guide" never yields guide here. Only the effective name is read: the last
// track has "Click" as its user name alone and gets no kind.
TEST(GroupCleanup, ClickOrGuideKind)
{
    auto set = ALSDocument::fromXMLText(R"(<Tracks>
        <AudioTrack><Name><EffectiveName Value="Click + Guide"/></Name></AudioTrack>
        <AudioTrack><Name><EffectiveName Value="GUIDE VOX"/></Name></AudioTrack>
        <MidiTrack><Name><EffectiveName Value="CLICK"/></Name></MidiTrack>
        <AudioTrack><Name><EffectiveName Value="Drums"/></Name></AudioTrack>
        <AudioTrack><Name><UserName Value="Click"/></Name></AudioTrack>
      </Tracks>)");
    std::vector<std::optional<QString>> kinds;
    for (const XMLElement& t : set->root().childElements())
        kinds.push_back(clickOrGuideKind(t));
    EXPECT_EQ(kinds, (std::vector<std::optional<QString>> { QStringLiteral("click"), QStringLiteral("guide"), QStringLiteral("click"),
                                                            std::nullopt, std::nullopt }));
}
