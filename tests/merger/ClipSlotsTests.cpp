/*
 * Exercises how a Live set's scene count is settled and how track slot lists are then brought to
 * that count. Each test builds a small set in memory or parses a literal one, runs prepareScenes
 * or fitClipSlots on it, and reads the edited XML back through the same document. A rebuild of
 * missing scenes fits the tracks as well, while a set that already has scenes leaves them to a
 * separate fitClipSlots call. Slot ids are compared as ordered text, so a wrong length, order or
 * number fails alike. The last test holds the read-only clipSlotsFit to what fitting really
 * changes.
 */
#include "document/ALSDocument.h"
#include "merger/ClipSlots.h"
#include "document/ElementIds.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

// Collects ids in document order. A slot without an Id yields "?", which can't equal a number from
// range, so a missing id shows up as a mismatch instead of being skipped.
std::vector<std::string> slotIds(const XMLElement& list, const char* name = "ClipSlot")
{
    std::vector<std::string> ids;
    for (const XMLElement& s : list.children(name))
        ids.push_back(s.attributeValue("Id").value_or("?"));
    return ids;
}

// The ids a fitted list must carry: range(3) is "0", "1", "2", and range(0) is empty, which stands
// for an emptied list.
std::vector<std::string> range(int n)
{
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(std::to_string(i));
    return ids;
}

} // namespace

// Three main lists hold 8 slots and one holds 3, so 8 wins. The same four tracks start with no
// freeze slots, and four empty lists would outvote three if they counted, so the result also shows
// that they don't.
TEST(ClipSlots, SceneRebuildTakesTheMostCommonSlotCount)
{
    LiveSetBuilder b;
    b.withoutScenes();
    b.audio("A").withSlots(8, 0);
    b.audio("B").withSlots(8, 0);
    b.midi("C").withSlots(8, 0);
    b.audio("D").withSlots(3, 0);
    b.returnTrack("R").withSlots(0, 5);
    auto doc = b.document();
    XMLElement liveSet = doc->liveSet();
    int64_t counter = idCounterStart;
    EXPECT_EQ(prepareScenes(liveSet, counter, true), 8);
    std::vector<XMLElement> scenes = liveSet.firstChild("Scenes").children("Scene");
    ASSERT_EQ(scenes.size(), 8u);
    EXPECT_EQ(scenes[0].attributeValue("Id"), "1500000001");
    EXPECT_EQ(scenes[7].attributeValue("Id"), "1500000008");
    EXPECT_EQ(scenes[0].value("FollowAction/FollowChanceA"), "100");
    EXPECT_EQ(scenes[0].value("TimeSignatureId"), "201");
    EXPECT_EQ(scenes[0].firstChild("ClipSlotsListWrapper").attributeValue("LomId"), "0");
    // Track D grows from 3 to 8 main slots and the freeze lists of A to D from 0 to 8, without any
    // fitClipSlots call here: the rebuild did it.
    for (XMLElement track : liveSet.firstChild("Tracks").childElements()) {
        if (track.is("ReturnTrack")) {
            // Returns are never fitted.
            EXPECT_EQ(slotIds(track.element("DeviceChain/FreezeSequencer/ClipSlotList")).size(), 5u);
            continue;
        }
        EXPECT_EQ(slotIds(track.element("DeviceChain/MainSequencer/ClipSlotList")), range(8));
        EXPECT_EQ(slotIds(track.element("DeviceChain/FreezeSequencer/ClipSlotList")), range(8));
    }
    // A new slot is made from the slot template.
    XMLElement added = liveSet.element("Tracks/AudioTrack/DeviceChain/FreezeSequencer/ClipSlotList/ClipSlot");
    // Track A began with an empty freeze list, so its first freeze slot can only be one that
    // fitting added, not one the builder wrote.
    EXPECT_EQ(added.value("HasStop"), "true");
    EXPECT_EQ(added.value("NeedRefreeze"), "true");
    EXPECT_TRUE(added.element("ClipSlot/Value"));
}

TEST(ClipSlots, SceneCountEdgeCases)
{
    {
        // With no scene and no slot to count, the result is still one scene, and that scene is
        // really created.
        LiveSetBuilder b;
        b.scenes(0);
        b.audio("A").withSlots(0, 0);
        auto doc = b.document();
        int64_t counter = idCounterStart;
        EXPECT_EQ(prepareScenes(doc->liveSet(), counter, true), 1);
        EXPECT_EQ(doc->liveSet().firstChild("Scenes").children("Scene").size(), 1u);
    }
    {
        LiveSetBuilder b;
        b.scenes(5);
        b.audio("A").withSlots(2, 2);
        auto doc = b.document();
        int64_t counter = idCounterStart;
        EXPECT_EQ(prepareScenes(doc->liveSet(), counter, true), 5);
        // Ids are drawn only for new scenes, so an untouched counter shows that none was made.
        EXPECT_EQ(counter, idCounterStart);
        // The existing scenes decide; tracks are not fitted here.
        EXPECT_EQ(doc->liveSet().element("Tracks/AudioTrack/DeviceChain/MainSequencer/ClipSlotList").children("ClipSlot").size(), 2u);
    }
    {
        // Equally common lengths: the one seen first wins, so builds are reproducible.
        LiveSetBuilder b;
        b.withoutScenes();
        b.audio("A").withSlots(3, 0);
        b.audio("B").withSlots(6, 0);
        b.audio("C").withSlots(6, 0);
        b.audio("D").withSlots(3, 0);
        auto doc = b.document();
        // Both lengths occur twice. 3 wins because track A comes first, although 6 is larger and
        // reaches its second occurrence earlier, at track C.
        EXPECT_EQ(mostCommonSlotCount(doc->liveSet().firstChild("Tracks")), 3);
    }
}

TEST(ClipSlots, FitTrimsPadsAndNumbers)
{
    LiveSetBuilder b;
    b.audio("Long").withSlots(12, 12);
    b.audio("Short").withSlots(2, 2);
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    XMLElement list = tracks[0].element("DeviceChain/MainSequencer/ClipSlotList");
    // The third slot survives the trim from 12 to 5, so its wrong id must be rewritten to "2";
    // cutting the tail alone would leave "77".
    list.children("ClipSlot")[2].setAttribute("Id", "77");
    for (XMLElement t : tracks)
        fitClipSlots(t, 5, true);
    EXPECT_EQ(slotIds(list), range(5));
    EXPECT_EQ(slotIds(tracks[1].element("DeviceChain/MainSequencer/ClipSlotList")), range(5));
}

TEST(ClipSlots, GroupFreezeListsDifferByVersion)
{
    for (bool live12 : { false, true }) {
        LiveSetBuilder b;
        TrackSpec& g = b.group("G");
        g.freezeSlots = 7;
        g.groupSlots = 2;
        b.group("H").freezeSlots = 2;
        auto doc = b.document();
        std::vector<XMLElement> groups = doc->liveSet().firstChild("Tracks").childElements();
        for (XMLElement group : groups)
            fitClipSlots(group, 4, live12);
        XMLElement freeze = groups[0].element("DeviceChain/FreezeSequencer/ClipSlotList");
        // G's 7 freeze slots are trimmed to 4 for Live 12 but removed entirely for Live 11.
        EXPECT_EQ(slotIds(freeze).size(), live12 ? 4u : 0u);
        // No freeze slot is ever added to a group.
        EXPECT_EQ(slotIds(groups[1].element("DeviceChain/FreezeSequencer/ClipSlotList")).size(), live12 ? 2u : 0u);
        EXPECT_EQ(slotIds(groups[0].firstChild("Slots"), "GroupTrackSlot"), range(4));
        // The builder gave G two group slots, so the fourth is one that fitting added and must
        // carry its own LomId.
        EXPECT_EQ(groups[0].firstChild("Slots").children("GroupTrackSlot")[3].value("LomId"), "0");
    }
}

// A freeze list below a sequencer inside FreezeSequencer is the group's freeze list too: for
// Live 11 it ends empty rather than padded, as the Live 11 check demands.
TEST(ClipSlots, GroupFreezeListBelowASequencer)
{
    for (bool live12 : { false, true }) {
        auto doc = ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks><GroupTrack Id=\"1\"><DeviceChain><FreezeSequencer>"
                                            "<AudioSequencer Id=\"0\"><ClipSlotList><ClipSlot Id=\"0\" /><ClipSlot Id=\"1\" /></ClipSlotList>"
                                            "</AudioSequencer></FreezeSequencer></DeviceChain></GroupTrack></Tracks></LiveSet></Ableton>");
        XMLElement group = doc->liveSet().element("Tracks/GroupTrack");
        fitClipSlots(group, 4, live12);
        EXPECT_EQ(slotIds(group.element("DeviceChain/FreezeSequencer/AudioSequencer/ClipSlotList")), live12 ? range(2) : range(0));
    }
}

// With duplicate children only the first V changes, and a missing W is appended last. The fade
// check compares names, values and order together, starting from an empty element.
TEST(ClipSlots, SetChildValueAndDefaultFadeIn)
{
    auto doc = ALSDocument::fromXMLText(R"(<R><E><V Value="1"/><V Value="2"/></E><Fades/></R>)");
    XMLElement e = doc->root().firstChild("E");
    setChildValue(e, "V", "9");
    setChildValue(e, "W", "x");
    EXPECT_EQ(e.children("V")[0].attributeValue("Value"), "9");
    EXPECT_EQ(e.children("V")[1].attributeValue("Value"), "2");
    EXPECT_TRUE(e.childElements().back().is("W"));

    XMLElement fades = doc->root().firstChild("Fades");
    setDefaultFadeIn(fades);
    std::vector<std::string> names;
    for (const XMLElement& c : fades.childElements())
        names.push_back(std::string(c.name()) + "=" + c.attributeValue("Value").value());
    EXPECT_EQ(names, (std::vector<std::string> { "FadeInLength=0", "CrossfadeInState=1", "IsDefaultFadeIn=false", "ClipFadesAreInitialized=true" }));
}

// The read-only check answers "fits" exactly when fitting leaves the track's text as it is.
TEST(ClipSlots, FitCheckAgreesWithFitting)
{
    // The rows include right ids in the wrong order, a foreign element between slots, a slot with
    // no Id, and "00", which equals 0 as a number but not as text.
    const char* const tracks[] = {
        "<AudioTrack><DeviceChain><MainSequencer><ClipSlotList><ClipSlot Id='0'/><ClipSlot Id='1'/></ClipSlotList></MainSequencer></DeviceChain></AudioTrack>",
        "<AudioTrack><DeviceChain><MainSequencer><ClipSlotList><ClipSlot Id='1'/><ClipSlot Id='0'/></ClipSlotList></MainSequencer></DeviceChain></AudioTrack>",
        "<MidiTrack><ClipSlotList><ClipSlot Id='0'/><Other/><ClipSlot/></ClipSlotList></MidiTrack>",
        "<MidiTrack><ClipSlotList><ClipSlot Id='00'/><ClipSlot Id='1'/></ClipSlotList></MidiTrack>",
        "<GroupTrack><Slots><GroupTrackSlot Id='0'/><GroupTrackSlot Id='1'/></Slots>"
        "<FreezeSequencer><ClipSlotList><ClipSlot Id='0'/><ClipSlot Id='1'/></ClipSlotList></FreezeSequencer></GroupTrack>",
        "<GroupTrack><Slots><GroupTrackSlot Id='0'/></Slots><FreezeSequencer><ClipSlotList/></FreezeSequencer></GroupTrack>",
        "<ReturnTrack><ClipSlotList><ClipSlot Id='7'/></ClipSlotList></ReturnTrack>",
        "<AudioTrack/>",
    };
    // Each row runs against four scene counts and both versions. The first group row, for
    // instance, fits at 2 scenes for Live 12 but not for Live 11, where its freeze slots have to
    // go.
    for (const char* xml : tracks)
        for (const int64_t scenes : { 0, 1, 2, 3 })
            for (const bool live12 : { false, true }) {
                SCOPED_TRACE(std::string(xml) + " scenes " + std::to_string(scenes) + (live12 ? " live12" : " live11"));
                const auto document = ALSDocument::fromXMLText(xml);
                // Taken from the parsed document, not from the literal, so differences in quoting
                // or layout can't pass for an edit. The check must also run before fitting, which
                // changes the same document.
                const std::string before = document->xmlText();
                const bool fits = clipSlotsFit(document->root(), scenes, live12);
                fitClipSlots(document->root(), scenes, live12);
                EXPECT_EQ(fits, document->xmlText() == before);
            }
}
