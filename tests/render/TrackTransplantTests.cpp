// Carrying a track from one set into another: Ids above the target's, clips moved, sends fitted
// to the returns, routings to the source's other tracks reset.
#include "render/TrackTransplant.h"

#include "document/ALSDocument.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

// NextPointeeId starts at 1, below most Ids the tests put in, so new Ids cannot be taken from it
// alone. `more` lands beside Tracks inside the LiveSet.
std::string transplantSetXml(const std::string& tracks, const std::string& more = "")
{
    return "<Ableton><LiveSet><NextPointeeId Value=\"1\"/><Tracks>" + tracks + "</Tracks>" + more + "</LiveSet></Ableton>";
}

std::string sendsXml(int count)
{
    // Holder Ids are plain positions from 0, while each send's two targets take a pair of Ids from
    // 20 upwards: holder 1 has 22 and 23. A count of 0 still gives an empty Sends element.
    std::string holders;
    for (int i = 0; i < count; ++i)
        holders += "<TrackSendHolder Id=\"" + std::to_string(i) + "\"><Send><Manual Value=\"1\"/><AutomationTarget Id=\"" +
                   std::to_string(20 + 2 * i) + "\"/><ModulationTarget Id=\"" + std::to_string(21 + 2 * i) + "\"/></Send></TrackSendHolder>";
    return "<Mixer><Sends>" + holders + "</Sends></Mixer>";
}

std::string returnXml(int id)
{
    return "<ReturnTrack Id=\"" + std::to_string(id) + "\"><Name><EffectiveName Value=\"R" + std::to_string(id) + "\"/></Name></ReturnTrack>";
}

std::string valueOrMissing(const XMLElement& element, std::string_view path)
{
    // An empty path reads the element's own value. "missing" also stands for an element that is
    // there but has no Value, whereas an empty Value comes back as "".
    return element.value(path).value_or("missing");
}

// The track handed over: a copy of the first track of `source` held by the target's document.
XMLElement heldCopy(ALSDocument& target, const std::string& trackXml)
{
    // The source document ends with this function, so the track has to be copied into the target
    // first. The copy is not yet among the target's tracks; transplantTrack puts it there.
    const auto source = ALSDocument::fromXMLText(transplantSetXml(trackXml));
    return target.copyIn(source->root().firstDescendant("Tracks").childElements().front());
}

TEST(TrackTransplant, IdsMoveAboveTheTargetsAndTheTrackComesLoose)
{
    // The highest Id here is 500, so every Id carried over is raised by 501: 3 becomes 504 and 7
    // becomes 508, which leaves 509 as the next free one.
    const auto target = ALSDocument::fromXMLText(transplantSetXml("<AudioTrack Id=\"2\"/>", "<Other Id=\"500\"/>"));
    XMLElement track = heldCopy(*target,
        "<MidiTrack Id=\"3\"><LomId Value=\"12\"/><Name><EffectiveName Value=\"Lane\"/></Name><TrackGroupId Value=\"44\"/>"
        "<Inner Id=\"0\"/><Deep Id=\"7\"><LomId Value=\"5\"/><PointeeId Value=\"7\"/><PointeeId Value=\"-1\"/>"
        "<IsContentSelectedInDocument Value=\"true\"/></Deep></MidiTrack>");
    ASSERT_TRUE(transplantTrack(track, target->liveSet(), 0));

    EXPECT_EQ(track.parent(), target->root().firstDescendant("Tracks"));
    EXPECT_EQ(track.attributeValue("Id"), "504");
    // An Id of 0 is not moved.
    EXPECT_EQ(track.firstChild("Inner").attributeValue("Id"), "0");
    const XMLElement deep = track.firstChild("Deep");
    EXPECT_EQ(deep.attributeValue("Id"), "508");
    const std::vector<XMLElement> pointees = deep.children("PointeeId");
    // A PointeeId must move together with the Id it names, or it would point at some other
    // element. The value -1 names nothing and stays.
    EXPECT_EQ(valueOrMissing(pointees[0], ""), "508");
    EXPECT_EQ(valueOrMissing(pointees[1], ""), "-1");
    for (const XMLElement& lomId : track.descendants("LomId"))
        EXPECT_EQ(valueOrMissing(lomId, ""), "0");
    // Group 44 belongs to the source set and does not come along, so the track must leave it.
    EXPECT_EQ(valueOrMissing(track, "TrackGroupId"), "-1");
    EXPECT_EQ(valueOrMissing(deep, "IsContentSelectedInDocument"), "false");
    EXPECT_EQ(valueOrMissing(target->liveSet(), "NextPointeeId"), "509");

    // A track without a group reference gets one.
    XMLElement bare = heldCopy(*target, "<AudioTrack Id=\"1\"/>");
    // The second track starts from what the first one left behind: 508 is now the highest Id, so 1
    // becomes 1 + 509 = 510 and the next free Id is 511.
    ASSERT_TRUE(transplantTrack(bare, target->liveSet(), 0));
    EXPECT_EQ(valueOrMissing(bare, "TrackGroupId"), "-1");
    EXPECT_EQ(bare.attributeValue("Id"), "510");
    EXPECT_EQ(valueOrMissing(target->liveSet(), "NextPointeeId"), "511");
}

TEST(TrackTransplant, ShiftMovesClipTimesOnly)
{
    struct Case {
        double shift;
        const char* container;
        std::string clip;
        std::vector<std::string> expected; // Time, CurrentStart, CurrentEnd, LoopStart
    };
    // The element under MainSequencer that holds the arrangement lane. The audio case changes only
    // this and the clip; its track is still a MidiTrack, so the clips must be found by the lane
    // and not by the track's kind.
    const char* midi = "ClipTimeable";
    const char* audio = "Sample";
    // Time, CurrentStart and CurrentEnd count beats of the arrangement and move: 20.25 - 4.5 =
    // 15.75. LoopStart counts within the clip and stays at 0. A value that is no number is left as
    // it is without stopping the others, so 48 still becomes 56 beside an "x", and an element
    // without a Value gets none.
    const Case cases[] {
        { 8, midi, R"(<MidiClip Time="16"><CurrentStart Value="16"/><CurrentEnd Value="48"/><Loop><LoopStart Value="0"/></Loop></MidiClip>)",
            { "24", "24", "56", "0" } },
        { 8, midi, R"(<MidiClip Time="16"><CurrentStart Value="16"/><CurrentEnd/></MidiClip>)", { "24", "24", "missing", "missing" } },
        { -4.5, audio, R"(<AudioClip Time="16"><CurrentStart Value="16"/><CurrentEnd Value="20.25"/></AudioClip>)", { "11.5", "11.5", "15.75", "missing" } },
        { 8, midi, R"(<MidiClip Time="x"><CurrentStart Value=""/><CurrentEnd Value="48"/></MidiClip>)", { "x", "", "56", "missing" } },
        // No shift touches nothing, not even a number Live would write otherwise.
        { 0, midi, R"(<MidiClip Time="16.0"><CurrentStart Value="x"/><CurrentEnd Value="48.00"/></MidiClip>)", { "16.0", "x", "48.00", "missing" } },
    };
    for (const Case& c : cases) {
        const auto target = ALSDocument::fromXMLText(transplantSetXml(""));
        const std::string trackXml = std::string("<MidiTrack Id=\"1\"><DeviceChain><MainSequencer><") + c.container +
                                     "><ArrangerAutomation><Events>" + c.clip + "</Events></ArrangerAutomation></" + c.container +
                                     "></MainSequencer></DeviceChain></MidiTrack>";
        XMLElement track = heldCopy(*target, trackXml);
        ASSERT_TRUE(transplantTrack(track, target->liveSet(), c.shift));
        const XMLElement clip = track.element(std::string("DeviceChain/MainSequencer/") + c.container + "/ArrangerAutomation/Events").childElements().front();
        const std::vector<std::string> got { clip.attributeValue("Time").value_or("missing"), valueOrMissing(clip, "CurrentStart"), valueOrMissing(clip, "CurrentEnd"),
            valueOrMissing(clip, "Loop/LoopStart") };
        EXPECT_EQ(got, c.expected) << c.clip;
    }
}

TEST(TrackTransplant, SendsFitTheReturnsAndTheTrackStandsBeforeThem)
{
    struct Case {
        int returns;
        int holders;
        std::vector<std::string> expectedIds;
    };
    // The holders must end up numbered 0 to returns - 1: one holder for three returns is padded
    // with 1 and 2, four holders for one return are cut to 0. With two returns and no holder at
    // all, both are still made.
    const Case cases[] {
        { 3, 1, { "0", "1", "2" } },
        { 1, 4, { "0" } },
        { 0, 2, {} },
        { 2, 2, { "0", "1" } },
        // From a set without returns: Live saves no track without its sends, so they come off.
        { 2, 0, { "0", "1" } },
    };
    for (const Case& c : cases) {
        std::string tracks = "<AudioTrack Id=\"1\"/>";
        for (int i = 0; i < c.returns; ++i)
            tracks += returnXml(100 + i);
        const auto target = ALSDocument::fromXMLText(transplantSetXml(tracks));
        XMLElement track = heldCopy(*target, "<MidiTrack Id=\"1\"><DeviceChain>" + sendsXml(c.holders) + "</DeviceChain></MidiTrack>");
        ASSERT_TRUE(transplantTrack(track, target->liveSet(), 0));

        std::vector<std::string> ids;
        for (const XMLElement& holder : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
            ids.push_back(holder.attributeValue("Id").value_or("-"));
        EXPECT_EQ(ids, c.expectedIds) << c.returns << " returns, " << c.holders << " sends";
        const std::vector<XMLElement> children = target->root().firstDescendant("Tracks").childElements();
        // The plain track stays at index 0 and the carried one follows it, ahead of the first
        // return. With no returns it is simply the last.
        EXPECT_EQ(children.at(1), track) << c.returns << " returns";
        EXPECT_EQ(children.size(), size_t(2 + c.returns));
        // Every Id the sends brought lies below NextPointeeId.
        int64_t highest = 0;
        // Walks the whole set and not just the new track, since sends added by padding bring
        // target Ids of their own. Every Id in this set is a number, which std::stoll relies on.
        target->root().forEachElement([&](const XMLElement& e) {
            if (const auto id = e.attributeValue("Id"))
                highest = std::max<int64_t>(highest, std::stoll(*id));
        });
        // Exactly one above the highest Id: a lower value could hand out an Id already in use.
        EXPECT_EQ(valueOrMissing(target->liveSet(), "NextPointeeId"), std::to_string(highest + 1));
    }
}

TEST(TrackTransplant, RefusesWithoutChangingAnything)
{
    const std::string trackXml = "<MidiTrack Id=\"3\"><Deep Id=\"7\"/><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>"
                                 "<MidiClip Time=\"4\"/></Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
    // With the highest Id at the maximum minus 5, the track's own Id 3 would still fit at the
    // maximum minus 1, but the inner 7 would run past the end. The range therefore has to be
    // checked for all Ids before the first one is written.
    const std::string nearTheTop = "<Other Id=\"" + std::to_string(std::numeric_limits<int64_t>::max() - 5) + "\"/>";
    const std::pair<const char*, std::string> targets[] {
        { "no Tracks", "<Ableton><LiveSet><NextPointeeId Value=\"1\"/></LiveSet></Ableton>" },
        { "Ids past 64 bits", transplantSetXml("", nearTheTop) },
    };
    for (const auto& [what, xml] : targets) {
        const auto target = ALSDocument::fromXMLText(xml);
        XMLElement track = heldCopy(*target, trackXml);
        const std::string before = target->xmlText();
        EXPECT_FALSE(transplantTrack(track, target->liveSet(), 8)) << what;
        EXPECT_EQ(target->xmlText(), before) << what;
        // The copy has to stay untouched too, not only the set: its Id is still 3, and its clip is
        // still at 4 rather than at 4 + 8 = 12.
        EXPECT_EQ(track.attributeValue("Id"), "3") << what;
        EXPECT_EQ(track.firstDescendant("MidiClip").attributeValue("Time"), "4") << what;
    }

    // Only audio and MIDI tracks are carried: a group would arrive empty, a return without sends.
    for (const char* kind : { "GroupTrack", "ReturnTrack" }) {
        const auto target = ALSDocument::fromXMLText(transplantSetXml(""));
        // Taken before the copy is made, so this also shows that a copy held by the document but
        // not placed leaves its XML text unchanged.
        const std::string before = target->xmlText();
        XMLElement track = heldCopy(*target, std::string("<") + kind + " Id=\"3\"/>");
        EXPECT_FALSE(transplantTrack(track, target->liveSet(), 0)) << kind;
        EXPECT_EQ(target->xmlText(), before) << kind;
    }

    // A track of another document cannot be placed.
    const auto target = ALSDocument::fromXMLText(transplantSetXml(""));
    // The track is passed straight from its own document, without the copyIn that heldCopy does.
    const auto other = ALSDocument::fromXMLText(transplantSetXml(trackXml));
    EXPECT_FALSE(transplantTrack(other->root().firstDescendant("MidiTrack"), target->liveSet(), 0));
    EXPECT_TRUE(target->root().firstDescendant("Tracks").childElements().empty());
}

// A slot list of `slotCount` slots, clips in the first `clips`.
std::string slotListXml(int slotCount, int clips)
{
    // Slot Ids are positions, while clips count from 900 to stay clear of them. Each slot wraps an
    // inner element that is also named ClipSlot, so slots have to be counted as direct children of
    // the list; a search through all descendants would find twice as many.
    std::string list = "<ClipSlotList>";
    for (int i = 0; i < slotCount; ++i)
        list += "<ClipSlot Id=\"" + std::to_string(i) + "\"><LomId Value=\"0\"/><ClipSlot><Value>"
            + (i < clips ? "<MidiClip Id=\"" + std::to_string(900 + i) + "\" Time=\"0\"><Name Value=\"Cue " + std::to_string(i + 1) + "\"/></MidiClip>" : "")
            + "</Value></ClipSlot><HasStop Value=\"true\"/></ClipSlot>";
    return list + "</ClipSlotList>";
}

// Every slot that holds a clip comes along: a target with fewer scenes gets scenes from the
// scene template, with fresh Ids, and every track and group is fitted to them; empty slots
// beyond the scenes are cut and a short list is padded.
TEST(TrackTransplant, ClipsBeyondTheScenesBringTheirScenes)
{
    struct Case {
        const char* what;
        int slotCount, clipCount, sceneCount;
        size_t expectedScenes;
    };
    // The expected count is the larger of the target's scenes and the slots up to the last clip.
    // Six clips raise two scenes to six. In the second case the 82 slots do not matter: clips
    // reach only slot 4, so eight scenes stay and 74 empty slots go. In the third, five slots are
    // added.
    const Case cases[] = {
        { "six clips, two scenes", 6, 6, 2, 6 },
        { "82 slots, clips in the first 4, eight scenes", 82, 4, 8, 8 },
        { "three slots, eight scenes", 3, 0, 8, 8 },
    };
    for (const Case& c : cases) {
        std::string scenes = "<Scenes>";
        for (int i = 0; i < c.sceneCount; ++i)
            scenes += "<Scene Id=\"" + std::to_string(i) + "\"><Name Value=\"\"/></Scene>";
        scenes += "</Scenes>";
        // A group has no clip slots but a list of GroupTrackSlot elements, which must match the
        // scenes just the same.
        std::string groupSlots = "<Slots>";
        for (int i = 0; i < c.sceneCount; ++i)
            groupSlots += "<GroupTrackSlot Id=\"" + std::to_string(i) + "\"><LomId Value=\"0\"/></GroupTrackSlot>";
        groupSlots += "</Slots>";
        // The target starts out consistent, with one slot per scene on both the group and the
        // audio track inside it. Any mismatch found later comes from the transplant.
        const std::string tracks = "<GroupTrack Id=\"2\"><TrackGroupId Value=\"-1\"/>" + groupSlots + "</GroupTrack>"
            + "<AudioTrack Id=\"3\"><TrackGroupId Value=\"2\"/><DeviceChain><MainSequencer>" + slotListXml(c.sceneCount, 0)
            + "</MainSequencer></DeviceChain></AudioTrack>";
        const auto target = ALSDocument::fromXMLText(transplantSetXml(tracks, "<MainTrack/>" + scenes));
        XMLElement track = heldCopy(*target, "<MidiTrack Id=\"5\"><DeviceChain><MainSequencer>" + slotListXml(c.slotCount, c.clipCount)
                + "</MainSequencer></DeviceChain></MidiTrack>");
        ASSERT_TRUE(transplantTrack(track, target->liveSet(), 0)) << c.what;

        const std::vector<XMLElement> sceneList = target->liveSet().firstChild("Scenes").children("Scene");
        EXPECT_EQ(sceneList.size(), c.expectedScenes) << c.what;
        std::set<std::string> ids;
        // The set drops repeats, so a smaller size than the list means that two scenes share an
        // Id. Scenes without an Id would all count as "" and show up the same way.
        for (const XMLElement& scene : sceneList)
            ids.insert(scene.attributeValue("Id").value_or(""));
        EXPECT_EQ(ids.size(), sceneList.size()) << c.what << ": scene Ids repeat";
        // Covers the group and audio track that were already there as well as the carried one,
        // since added scenes lengthen all of them.
        for (const XMLElement& t : target->liveSet().firstChild("Tracks").childElements()) {
            const size_t count = t.is("GroupTrack") ? t.firstChild("Slots").children("GroupTrackSlot").size()
                                                    : t.firstDescendant("ClipSlotList").children("ClipSlot").size();
            EXPECT_EQ(count, c.expectedScenes) << c.what << ": " << t.name();
        }
        // Cutting slots must not cost a clip.
        EXPECT_EQ(track.descendants("MidiClip").size(), size_t(c.clipCount)) << c.what;
    }
}

TEST(TrackTransplant, ClipsKeepOnlyGroovesOfTheTargetAndTakeItsScaleForm)
{
    // The pool holds groove 2 only. A clip's GrooveId is looked up there by number and, unlike a
    // PointeeId, is not raised with the other Ids.
    const auto target = ALSDocument::fromXMLText(transplantSetXml("", "<MainTrack/><GroovePool><Grooves><Groove Id=\"2\"/></Grooves></GroovePool>"));
    XMLElement track = heldCopy(*target, R"(<MidiTrack Id="1"><Clips>
        <MidiClip><GrooveId Value="2"/><ScaleInformation><RootNote Value="9"/><Name Value="Major"/></ScaleInformation></MidiClip>
        <MidiClip><GrooveId Value="5"/></MidiClip><MidiClip><GrooveId Value="-1"/></MidiClip></Clips></MidiTrack>)");
    ASSERT_TRUE(transplantTrack(track, target->liveSet(), 0));
    std::vector<std::string> grooves;
    for (const XMLElement& groove : track.descendants("GrooveId"))
        grooves.push_back(valueOrMissing(groove, ""));
    // Groove 2 is found and kept, 5 is not in the pool and becomes -1, and a clip that had no
    // groove stays at -1.
    EXPECT_EQ(grooves, (std::vector<std::string> { "2", "-1", "-1" }));
    const XMLElement scale = track.firstDescendant("ScaleInformation");
    // The root moves from RootNote to Root with its value 9 unchanged, the old element goes, and
    // the scale name turns from the word Major into the number 0.
    EXPECT_EQ(valueOrMissing(scale, "Root"), "9");
    EXPECT_EQ(valueOrMissing(scale, "RootNote"), "missing");
    EXPECT_EQ(valueOrMissing(scale, "Name"), "0");
}

TEST(TrackTransplant, RoutingsToTheSourcesOtherTracksAreReset)
{
    // The target has a track 4 of its own, the same number the carried track's output names. That
    // one is a different track, so a matching Id must not keep the routing alive.
    const auto target = ALSDocument::fromXMLText(transplantSetXml(
        R"(<AudioTrack Id="4"><DeviceChain><AudioOutputRouting><Target Value="AudioOut/Main"/></AudioOutputRouting></DeviceChain></AudioTrack>)"
        R"(<AudioTrack Id="9"><DeviceChain><AudioOutputRouting><Target Value="AudioOut/Track.4/TrackIn"/></AudioOutputRouting></DeviceChain></AudioTrack>)"));
    // In its own set the track played into track 4 and side-chained from track 5.
    XMLElement track = heldCopy(*target, R"(<AudioTrack Id="3"><DeviceChain>
        <AudioOutputRouting><Target Value="AudioOut/Track.4/TrackIn"/><UpperDisplayString Value="Bus"/><LowerDisplayString Value="Track In"/></AudioOutputRouting>
        <Devices><Compressor2 Id="6"><SideChain><RoutedInput><Routable><Target Value="AudioIn/Track.5/PostFxOut"/><UpperDisplayString Value="Keys"/>
        <LowerDisplayString Value="Post FX"/></Routable></RoutedInput></SideChain></Compressor2></Devices></DeviceChain></AudioTrack>)");
    ASSERT_TRUE(transplantTrack(track, target->liveSet(), 0));

    // An output falls back to the main track, and the text shown for it has to change along with
    // the target, or the set would still read "Bus".
    EXPECT_EQ(valueOrMissing(track, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main");
    EXPECT_EQ(valueOrMissing(track, "DeviceChain/AudioOutputRouting/UpperDisplayString"), "Main");
    const XMLElement sideChain = track.firstDescendant("Routable");
    // An input has no such fallback: the side chain listens to nothing, as track 5 stayed behind.
    EXPECT_EQ(valueOrMissing(sideChain, "Target"), "AudioIn/None");
    // The target's own routing still names its track.
    EXPECT_EQ(valueOrMissing(target->root().firstDescendant("Tracks").childElements()[1], "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Track.4/TrackIn");
}

} // namespace
