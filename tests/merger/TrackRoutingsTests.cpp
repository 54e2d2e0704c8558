// Renumbering Ids with the routings that name tracks by them, across the pieces of a whole set.
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "merger/Placement.h"
#include "merger/TrackRoutings.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// Positive Ids outside the groove pool become 1, 2, 3 and so on in rising order of their old
// numbers, and the group references, pointee references and Track routings that name them must
// change with them.
TEST(TrackRoutings, RenumberingFollowsIdsIntoReferencesAndRoutings)
{
    // Id 0012 is read as the number 12, so it ranks second, after 7. Track.99 names no track here
    // and stays as written, as do the group reference -1 and the locator's Id -3.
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
    // Paths start below the root element; an empty path stands for the root itself.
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
        // attributeOrNull can give a null pointer for a missing attribute; EXPECT_STREQ reports
        // that as a mismatch instead of reading through it.
        EXPECT_STREQ(element.attributeOrNull(e.attribute), e.value) << e.path;
    }
}

// Ids in dense runs and alone, repeated, across the edges of the numbering's blocks of 4096
// numbers and of its rows of 2^22, and where its dense numbers end at 2^31: each becomes its rank
// among the distinct ones, wherever the numbering keeps it.
TEST(TrackRoutings, RenumberingRanksIdsNearAndFar)
{
    // Lone Ids: 5000 and 9000 fall into the second and third block of 4096, the last one into the
    // second row of 2^22, and 1500000297 stays below 2^31, while 1000000000000 and INT64_MAX lie
    // far above it.
    std::vector<int64_t> ids { 5000, 9000, 1500000297, 1000000000000, INT64_MAX, (int64_t(1) << 22) + 100000 };
    // Adds each number from the first to the last, both included.
    const auto run = [&](int64_t from, int64_t to) {
        for (int64_t id = from; id <= to; ++id)
            ids.push_back(id);
    };
    run(1, 40);
    // 41 Ids around 4194304: 20 in the first row and 21 in the second.
    run((int64_t(1) << 22) - 20, (int64_t(1) << 22) + 20);
    // 30 Ids below 2^31 and 11 from it on, so that ranks must run on across the end of the dense
    // numbers.
    run((int64_t(1) << 31) - 30, (int64_t(1) << 31) + 10);
    // A few numbers in a block, and one number met often enough to make a block of its own.
    run(4090, 4100);
    // Twenty tracks share this Id, but it takes up a single rank.
    for (int i = 0; i < 20; ++i)
        ids.push_back(70000);
    std::string xml = "<Ableton><LiveSet><Tracks>";
    for (int64_t id : ids)
        xml += "<AudioTrack Id='" + std::to_string(id) + "'/>";
    xml += "</Tracks></LiveSet></Ableton>";
    const auto document = ALSDocument::fromXMLText(xml);
    // The expected ranks are worked out independently of the numbering. Sorting has to come first,
    // since std::unique drops only equal neighbours.
    std::vector<int64_t> distinct = ids;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Ranks start at 1 and have no gaps, so the highest new Id equals the count of distinct old
    // ones.
    EXPECT_EQ(ALSMerger::renumberIdsAndTrackRoutings(document->root()), int64_t(distinct.size()));
    size_t k = 0;
    for (const XMLElement& track : document->root().element("LiveSet/Tracks").childElements()) {
        // The count of smaller distinct Ids plus one. For 5000, the Ids 1 to 40 and 4090 to 4100
        // are smaller, 51 in all, so its rank is 52.
        const int64_t rank = std::lower_bound(distinct.begin(), distinct.end(), ids[k]) - distinct.begin() + 1;
        EXPECT_EQ(track.attributeValue("Id"), std::to_string(rank)) << ids[k];
        ++k;
    }
    // Without this check a track list that came back shorter than the input would pass unnoticed.
    EXPECT_EQ(k, ids.size());
}

// The refresh of repeated targets and the renumbering in one walk leave the set, the counter and
// the highest Id as the refresh and then the renumbering did: targets given fresh Ids are
// renumbered with their new numbers, also where their old Id was no number, was 0 or below, or
// lay in a dense run of the set's Ids.
TEST(TrackRoutings, RefreshAndRenumberInOneWalkAsOneAfterTheOther)
{
    std::string many = "<Ableton><LiveSet><Tracks><AudioTrack Id='3'>";
    // The remainder gives Ids 10 to 4509 in a dense run, and the last 500 targets repeat 10 to
    // 509. The PointeeId added below names 20, one of the repeated ones.
    for (int i = 0; i < 5000; ++i)
        many += "<AutomationTarget Id='" + std::to_string(10 + i % 4500) + "'/>";
    many += "<PointeeId Value='20'/></AudioTrack></Tracks></LiveSet></Ableton>";
    const std::string cases[] = {
        "<Ableton Id='7'><LiveSet><Tracks><AudioTrack Id='30'><AutomationTarget Id='12'/><AutomationTarget Id='12'/>"
        "<VolumeModulationTarget Id='12'/><AudioOutputRouting><Target Value='AudioOut/Track.30/TrackIn'/></AudioOutputRouting>"
        "</AudioTrack></Tracks></LiveSet></Ableton>",
        "<Ableton><LiveSet><Tracks><MidiTrack Id='5'><AutomationTarget Id='x'/><AutomationTarget Id='x'/>"
        "<AutomationTarget Id='0'/><AutomationTarget Id='0'/><AutomationTarget Id='-4'/><AutomationTarget Id='-4'/>"
        "<AutomationTarget Id='012'/><AutomationTarget Id='012'/><PointeeId Value='9'/></MidiTrack></Tracks>"
        "<MainTrack Id='9'><AutomationTarget Id='5'/><Groove Id='5'/></MainTrack></LiveSet></Ableton>",
        "<Ableton><LiveSet><Tracks><AudioTrack Id='1'><AutomationTarget Id='2'/><PointeeId Value='2'/>"
        "<AutomationTarget Id='2'/></AudioTrack></Tracks></LiveSet></Ableton>",
        many,
    };
    for (const std::string& xml : cases) {
        // Only the start of the XML goes into a failure message, because the last case holds 5000
        // targets.
        SCOPED_TRACE(xml.substr(0, 120));
        const auto twoWalks = ALSDocument::fromXMLText(xml);
        // Each document has its own counter starting at 1000. A shared one would give the second
        // document other fresh Ids and leave no end values to compare.
        int64_t twoCounter = 1000;
        // The refresh has to run before the renumbering, so that the fresh Ids are ranked along
        // with the rest.
        ALSMerger::refreshRepeatedTargetIds(twoWalks->root(), twoCounter);
        const int64_t twoHighest = ALSMerger::renumberIdsAndTrackRoutings(twoWalks->root());
        const auto oneWalk = ALSDocument::fromXMLText(xml);
        int64_t oneCounter = 1000;
        EXPECT_EQ(ALSMerger::refreshTargetsAndRenumberIds(oneWalk->root(), oneCounter), twoHighest);
        EXPECT_EQ(oneCounter, twoCounter);
        // Comparing the whole text also covers references, routings and the targets whose Id is no
        // positive number.
        EXPECT_EQ(oneWalk->xmlText(), twoWalks->xmlText());
    }
}

TEST(TrackRoutings, DanglingRoutingsAreResetAndMasterOutputsRenamed)
{
    // The x in LowerDisplayString tells the two changes apart: a reset empties the lower label,
    // while a rename leaves it alone.
    auto routing = [](const char* kind, const char* target, const char* upper) {
        return std::string("<") + kind + "><Target Value='" + target + "'/><UpperDisplayString Value='" + upper
            + "'/><LowerDisplayString Value='x'/></" + kind + ">";
    };
    // The only track Ids are 1 and 2, so Track.2 is a live target and Track.7, Track.8 and Track.9
    // are dangling.
    const std::string xml = "<Ableton><LiveSet>" + routing("AudioOutputRouting", "AudioOut/Master", "Master") + "<Tracks>"
        + "<AudioTrack Id='1'>" + routing("AudioOutputRouting", "AudioOut/Track.2/TrackIn", "Two") + routing("AudioInputRouting", "AudioIn/Track.9/PostFX", "Gone")
        + "</AudioTrack><MidiTrack Id='2'>" + routing("MidiInputRouting", "MidiIn/Track.9/TrackOut", "Gone") + routing("MidiOutputRouting", "MidiOut/Track.8/TrackIn", "Gone")
        + "<SideChain>" + routing("RoutedInput", "AudioIn/Track.9/PostFX", "Gone") + "</SideChain>"
        + "<Pair><Target Value='AudioOut/Master'/><Target Value='AudioOut/Track.7/TrackIn'/><UpperDisplayString Value='Gone'/></Pair>"
        + "</MidiTrack></Tracks><MainTrack>" + routing("AudioOutputRouting", "AudioOut/Track.9/TrackIn", "Gone")
        + routing("AudioOutputRouting", "AudioOut/Master", "Elsewhere") + "</MainTrack></LiveSet></Ableton>";
    struct Expected {
        const char* path;
        int nth;
        const char* target;
        const char* upper;
        const char* lower;
        // Where the rename left out makes a difference: the target and label then.
        const char* targetUnrenamed = nullptr;
        const char* upperUnrenamed = nullptr;
    };
    // A dangling input or output goes to the None target of its kind, but the one on the main
    // track goes to AudioOut/Main, with or without the rename. Renaming AudioOut/Master changes
    // the label only if it reads Master, so Elsewhere is kept.
    const Expected expected[] = {
        { "LiveSet/AudioOutputRouting", 0, "AudioOut/Main", "Main", "x", "AudioOut/Master", "Master" },
        { "LiveSet/Tracks/AudioTrack/AudioOutputRouting", 0, "AudioOut/Track.2/TrackIn", "Two", "x" },
        { "LiveSet/Tracks/AudioTrack/AudioInputRouting", 0, "AudioIn/None", "No Input", "" },
        { "LiveSet/Tracks/MidiTrack/MidiInputRouting", 0, "MidiIn/None", "No Input", "" },
        { "LiveSet/Tracks/MidiTrack/MidiOutputRouting", 0, "MidiOut/None", "None", "" },
        { "LiveSet/Tracks/MidiTrack/SideChain/RoutedInput", 0, "AudioIn/None", "No Output", "" },
        // The second target's reset writes the first.
        { "LiveSet/Tracks/MidiTrack/Pair", 0, "AudioOut/None", "No Output", "" },
        { "LiveSet/MainTrack/AudioOutputRouting", 0, "AudioOut/Main", "Main", "" },
        { "LiveSet/MainTrack/AudioOutputRouting", 1, "AudioOut/Main", "Elsewhere", "x", "AudioOut/Master", "Elsewhere" },
    };
    for (const bool rename : { true, false }) {
        // The reset writes into the document, so each round needs a newly parsed one.
        const auto document = ALSDocument::fromXMLText(xml);
        ALSMerger::resetDanglingTrackRoutings(document->root(), rename);
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.path) + (rename ? " renamed" : ""));
            const std::string path(e.path);
            const XMLElement parent = document->root().element(path.substr(0, path.rfind('/')));
            // A plain path lookup could not reach the second AudioOutputRouting of the main track,
            // so the path is split at its last slash and the child picked by index. With too few
            // children, at() throws and the test fails.
            const XMLElement element = parent.children(path.substr(path.rfind('/') + 1)).at(size_t(e.nth));
            // An entry that gives targetUnrenamed must give upperUnrenamed too, since this one
            // flag selects both.
            const bool differs = !rename && e.targetUnrenamed;
            EXPECT_EQ(element.firstChild("Target").attributeValue("Value").value_or(""), differs ? e.targetUnrenamed : e.target);
            EXPECT_EQ(element.firstChild("UpperDisplayString").attributeValue("Value").value_or(""), differs ? e.upperUnrenamed : e.upper);
            // A missing element reads as empty text, which matters for Pair: its source has no
            // LowerDisplayString.
            EXPECT_EQ(element.firstChild("LowerDisplayString").attributeValue("Value").value_or(""), e.lower);
        }
    }
}

// Shifting a song's copied track by planned edits writes what the shifting walks write.
TEST(TrackRoutings, PlannedShiftsWriteWhatTheWalksWrite)
{
    // Edge cases for both ways of shifting: Ids and references that are zero, negative or no
    // number, an Id only 7 below the int64_t maximum, to which the offset cannot be added without
    // overflow, a clip with an unreadable Time, nested ArrangerAutomation elements, and a Target
    // that is itself the root and holds another.
    const char* const tracks[] = {
        "<AudioTrack Id='4'><TrackGroupId Value='-1'/><PointeeId Value='0'/><LockId Value='x'/><Thing Id='-2'/><Big Id='9223372036854775800'/>"
        "<AudioOutputRouting><Target Value='AudioOut/Track.4/TrackIn'/></AudioOutputRouting><Sidechain><Target Value='AudioIn/Track.-1/PostFX'/></Sidechain>"
        "<Target Value='AudioOut/Main'/></AudioTrack>",
        "<MidiTrack Id='0'><ArrangerAutomation><Events><MidiClip Id='1' Time='4'><CurrentStart Value='4'/><CurrentEnd Value='8.5'/></MidiClip>"
        "<AudioClip Time='x'><CurrentStart Value='1'/></AudioClip></Events></ArrangerAutomation>"
        "<ArrangerAutomation><ArrangerAutomation><MidiClip Time='2'><CurrentEnd Value='3'/></MidiClip></ArrangerAutomation></ArrangerAutomation></MidiTrack>",
        "<Target Value='AudioOut/Track.7/TrackIn'><Target Value='AudioOut/Track.7/TrackIn'/></Target>",
    };
    const int64_t offset = 200000000;
    const double start = 36.25;
    for (const char* xml : tracks) {
        SCOPED_TRACE(xml);
        const auto walked = ALSDocument::fromXMLText(xml);
        ALSMerger::offsetIds(walked->root(), offset);
        ALSMerger::offsetTrackRoutings(walked->root(), offset);
        ALSMerger::shiftTrackClips(walked->root(), start);
        const auto planned = ALSDocument::fromXMLText(xml);
        // The plan is given the Id offset but not the start time. Its edits stand for what
        // offsetIds and offsetTrackRoutings write, and its clips are handed back as elements to be
        // shifted one by one.
        const ALSMerger::TrackShifts shifts = ALSMerger::planTrackShifts(planned->root(), offset);
        applyAttributeEdits(shifts.edits);
        for (const XMLElement& clip : shifts.clips)
            ALSMerger::shiftClip(clip, start);
        EXPECT_EQ(planned->xmlText(), walked->xmlText());
        // Two documents that were both left unchanged would also be equal, so this makes sure that
        // something was shifted.
        EXPECT_NE(planned->xmlText(), ALSDocument::fromXMLText(xml)->xmlText());
    }
}

} // namespace
