// The guide drum-rack lanes put in order: count-ins spoken beat by beat, session clips and pad
// notes in the cue-group order, blank pads unnamed, and arrangement clips rekeyed.
#include "lanes/GuideRackCues.h"

#include "document/ALSDocument.h"
#include "sound/SoundLibrary.h"
#include "support/TrackLookups.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

using testsupport::valueText;

// The set stores a pad's note as 128 minus the note, so note 50 is written as 78. PlaybackMode
// starts at 2 so that its change to 0 can be seen.
std::string padXml(const std::string& name, int note, const std::string& sample = "/s/Cue.wav")
{
    return "<DrumBranch><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name + "\"/></Name>"
           "<SampleRef><FileRef><Path Value=\"" + sample + "\"/></FileRef></SampleRef>"
           "<OriginalSimpler><IsSimpler Value=\"true\"/><PlaybackMode Value=\"2\"/></OriginalSimpler>"
           "<ReceivingNote Value=\"" + std::to_string(128 - note) + "\"/></DrumBranch>";
}

// The clip loops, has colour 1, and its note starts at 1 with length 2. These are all values the
// layout replaces, so a field it failed to write would show up in the checks.
std::string clipXml(const std::string& name, double time, int key, int id = 1)
{
    return "<MidiClip Id=\"" + std::to_string(id) + "\" Time=\"" + std::to_string(time) + "\"><CurrentStart Value=\"0\"/>"
           "<CurrentEnd Value=\"4\"/><Loop><LoopOn Value=\"true\"/></Loop><Name Value=\"" + name + "\"/><Color Value=\"1\"/>"
           "<KeyTracks><KeyTrack Id=\"3\"><Notes><MidiNoteEvent Time=\"1\" Duration=\"2\" NoteId=\"5\"/></Notes>"
           "<MidiKey Value=\"" + std::to_string(key) + "\"/></KeyTrack></KeyTracks></MidiClip>";
}

// A slot nests a second ClipSlot whose Value holds the clip; an empty argument gives an empty
// slot.
std::string slotXml(const std::string& clip)
{
    return "<ClipSlot><ClipSlot><Value>" + clip + "</Value></ClipSlot></ClipSlot>";
}

// Builds one +GUIDE track with a drum rack, arrangement clips and session slots. Without slots the
// ClipSlotList is left out altogether, not written empty.
std::unique_ptr<ALSDocument> laneSet(const std::string& pads, const std::string& arrangement, const std::string& sessionSlots = "")
{
    const std::string slotList = sessionSlots.empty() ? "" : "<ClipSlotList>" + sessionSlots + "</ClipSlotList>";
    return ALSDocument::fromXMLText(
        "<Ableton><LiveSet><Tracks><MidiTrack><Name><EffectiveName Value=\"+GUIDE\"/></Name><DeviceChain>"
        "<DeviceChain><Devices><DrumGroupDevice><Branches>" + pads + "</Branches></DrumGroupDevice></Devices></DeviceChain>"
        "<MainSequencer>" + slotList + "<ClipTimeable><ArrangerAutomation><Events>" + arrangement +
        "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks></LiveSet></Ableton>");
}

// Saves a sound library with a single cue group into a temporary folder, and the tests pass that
// folder to the layout. VERSE and CHORUS therefore have a known order and colour 20, whatever the
// machine has installed.
class GuideRackLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        SoundLibrary library;
        library.guideCueGroups = { { {}, QStringLiteral("Structure"), 20, { QStringLiteral("VERSE"), QStringLiteral("CHORUS") } } };
        // A fatal failure in SetUp keeps the test body from running without its library.
        ASSERT_TRUE(library.save(dir.path()));
    }
    QTemporaryDir dir;
};

TEST_F(GuideRackLayout, CountInsAreSpokenBeatByBeat)
{
    std::string countPads;
    const char* words[] { "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN" };
    // Pads TWO to SEVEN on notes 50 to 55; there is no pad for ONE.
    for (int i = 0; i < 6; ++i)
        countPads += padXml(words[i], 50 + i);
    struct Case {
        const char* name;
        // Start times of the spoken words; an empty list means the clip has to stay as it is.
        std::vector<std::string> times;
    };
    // The step is 4 divided by the lower number, so 7/8 moves by 0.5 and speaks six words, TWO at
    // 32.0 to SEVEN at 34.5. 2/4 leaves only TWO, and 1/4 still speaks one word. 12/8 ends at
    // SEVEN, the last word with a pad here, and a second slash is ignored. A missing or zero lower
    // number, or an upper one too large to read, leaves the clip alone.
    const Case cases[] { { "COUNTIN 7/8", { "32.0", "32.5", "33.0", "33.5", "34.0", "34.5" } }, { "COUNTIN 2/4", { "32.0" } },
        { "COUNTIN 1/4", { "32.0" } }, { "COUNTIN 12 / 8", { "32.0", "32.5", "33.0", "33.5", "34.0", "34.5" } },
        { "countin 7/8/4", { "32.0", "32.5", "33.0", "33.5", "34.0", "34.5" } }, { "COUNTIN", {} }, { "COUNTIN 7", {} },
        { "COUNTIN 7/0", {} }, { "COUNTIN 99999999999999999999/4", {} } };
    for (const Case& c : cases) {
        // The count-in stands after the Verse clip in the XML although it plays earlier, so the
        // words reach the front only if the clips are sorted.
        const auto doc = laneSet(countPads, clipXml("Verse", 40, 10, 7) + clipXml(c.name, 32, 10, 8));
        layOutGuideRackCues(*doc, dir.path());
        const std::vector<XMLElement> clips = doc->root().firstDescendant("Events").childElements();
        if (c.times.empty()) {
            // Nothing was spoken, so the count-in keeps its name and its place behind the Verse
            // clip.
            ASSERT_EQ(clips.size(), 2u) << c.name;
            EXPECT_EQ(valueText(clips[1], "Name"), c.name);
            continue;
        }
        // One clip for each spoken word, and the Verse clip; the original count-in clip is gone.
        ASSERT_EQ(clips.size(), c.times.size() + 1) << c.name;
        for (size_t i = 0; i < c.times.size(); ++i) {
            const XMLElement& clip = clips[i];
            EXPECT_EQ(valueText(clip, "Name"), words[i]) << c.name;
            EXPECT_EQ(clip.attributeValue("Time").value_or("-"), c.times[i]) << c.name;
            // Compared as numbers, since the written form of the end need not match that of the
            // start.
            EXPECT_EQ(std::stod(valueText(clip, "CurrentEnd")), std::stod(c.times[i]) + 0.25);
            const XMLElement note = clip.firstDescendant("MidiNoteEvent");
            // The note moves from 1 to the start of the clip and lasts as long as the clip, 0.25.
            EXPECT_EQ(note.attributeValue("Time").value_or("-"), "0");
            EXPECT_EQ(note.attributeValue("Duration").value_or("-"), "0.25");
            EXPECT_EQ(valueText(clip.firstDescendant("KeyTrack"), "MidiKey"), std::to_string(50 + i)) << c.name;
            EXPECT_EQ(valueText(clip, "Loop/LoopOn"), "false");
            // The copies get new Ids well away from the 7 and 8 in use, so they do not repeat the
            // Id of the clip they came from.
            EXPECT_GT(std::stoll(clip.attributeValue("Id").value_or("0")), 1000);
        }
        // The clips end in time order: the Verse clip at 40 comes last.
        EXPECT_EQ(valueText(clips.back(), "Name"), "VERSE");
    }
}

TEST_F(GuideRackLayout, SessionClipsAndPadNotesFollowTheCueGroups)
{
    // Verse and VERSE are one cue with two pads, and Old points to a blank recording. All six pads
    // start on notes that the layout has to change.
    const std::string pads = padXml("Chorus", 40) + padXml("VERSE 2", 41) + padXml("Verse", 42) + padXml("CUSTOM HIT", 43) +
                             padXml("VERSE", 44) + padXml("Old", 45, "/u/Tools/Blank Audio File (Tempo).aif");
    // Only the first slot has a clip; the other four are empty, so the remaining cues need clips
    // made for them.
    const std::string sessionSlots = slotXml(clipXml("Verse", 0, 42)) + slotXml("") + slotXml("") + slotXml("") + slotXml("");
    // Key 99 belongs to no pad, so the arrangement clip can find its pad only by name.
    const auto doc = laneSet(pads, clipXml("Chorus", 0, 99), sessionSlots);
    layOutGuideRackCues(*doc, dir.path());
    const XMLElement root = doc->root();

    const std::vector<XMLElement> branches = root.descendants("DrumBranch");
    // VERSE 0, VERSE 2 1, CHORUS 2, CUSTOM HIT 3, then OLD 4 (still named while the order is
    // made); the second VERSE pad takes the lowest free note. The blank pad loses its name.
    const std::vector<std::string> stored { "126", "127", "128", "125", "123", "124" };
    // Branches keep their place in the rack and only the stored note changes. CHORUS on note 2 is
    // stored as 126, and the second VERSE pad on note 5 as 123.
    for (size_t i = 0; i < branches.size(); ++i)
        EXPECT_EQ(valueText(branches[i], "ReceivingNote"), stored[i]) << i;
    // The name becomes a single space, not an empty text.
    EXPECT_EQ(valueText(branches[5], "Name/EffectiveName"), " ");
    EXPECT_EQ(valueText(branches[0], "Name/EffectiveName"), "CHORUS");
    EXPECT_EQ(valueText(branches[0], "OriginalSimpler/PlaybackMode"), "0");

    // One clip for each different name, so the two VERSE pads share one. VERSE 2 takes the colour
    // of its base name's group, and cues in no group get 13.
    const std::vector<std::pair<std::string, std::string>> expected { { "VERSE", "20" }, { "VERSE 2", "20" }, { "CHORUS", "20" },
        { "CUSTOM HIT", "13" }, { "OLD", "13" } };
    std::vector<std::pair<std::string, std::string>> slotted;
    std::vector<std::string> keys;
    // Only direct children are taken, because each slot holds another ClipSlot inside it; empty
    // slots are skipped.
    for (const XMLElement& slot : root.firstDescendant("ClipSlotList").children("ClipSlot"))
        if (const XMLElement clip = slot.element("ClipSlot/Value/MidiClip")) {
            slotted.emplace_back(valueText(clip, "Name"), valueText(clip, "Color"));
            keys.push_back(valueText(clip.firstDescendant("KeyTrack"), "MidiKey"));
            EXPECT_EQ(valueText(clip, "Loop/LoopOn"), "false");
        }
    EXPECT_EQ(slotted, expected);
    // The keys match the new pad notes, so each session clip plays the pad it is named after.
    EXPECT_EQ(keys, (std::vector<std::string> { "0", "1", "2", "3", "4" }));
    // The arrangement clip is keyed to its pad's new note.
    EXPECT_EQ(valueText(root.firstDescendant("Events").firstDescendant("KeyTrack"), "MidiKey"), "2");

    // Laid out again, the unnamed blank pad is no cue any more.
    layOutGuideRackCues(*doc, dir.path());
    // VERSE, VERSE 2, CHORUS and CUSTOM HIT remain; the clip made for OLD in the first run is gone
    // again.
    EXPECT_EQ(root.firstDescendant("ClipSlotList").descendants("MidiClip").size(), 4u);
}

TEST_F(GuideRackLayout, MoreThan128CuesStayOnMidiNotes)
{
    std::string pads;
    // Two cues more than there are notes. The starting notes wrap round, so the last two pads
    // share 0 and 1 with the first two.
    for (int i = 0; i < 130; ++i)
        pads += padXml("CUE " + std::to_string(i + 1), i % 128);
    const auto doc = laneSet(pads, "", slotXml(clipXml("CUE 1", 0, 0)));
    layOutGuideRackCues(*doc, dir.path());
    for (const XMLElement& branch : doc->root().descendants("DrumBranch")) {
        const int stored = std::stoi(valueText(branch, "ReceivingNote"));
        // Stored 1 to 128 stands for notes 127 down to 0. Only the range is checked: 130 pads
        // cannot all have a note of their own.
        EXPECT_GE(stored, 1);
        EXPECT_LE(stored, 128);
    }
}

TEST(GuideRackRekey, ClipsFindTheirPadByKeyOrSectionWord)
{
    // All three clips start on key 10, which no pad has, so the name has to decide. "Pre Chorus"
    // matches in spite of case and hyphen, and "3" finds the pad THREE.
    const auto doc = laneSet(padXml("PRE-CHORUS", 60) + padXml("THREE", 61),
                             clipXml("Pre Chorus", 0, 10) + clipXml("3", 4, 10) + clipXml("Unknown", 8, 10));
    const QStringList markers { QStringLiteral("+GUIDE") };
    // Counts the clips whose key changed; "Unknown" finds no pad and keeps its 10.
    EXPECT_EQ(rekeyGuideRackClips(doc->root(), markers), 2);
    const std::vector<XMLElement> keys = doc->root().firstDescendant("Events").descendants("MidiKey");
    EXPECT_EQ(valueText(keys[0], ""), "60");
    EXPECT_EQ(valueText(keys[1], ""), "61");
    EXPECT_EQ(valueText(keys[2], ""), "10");
    // The keys are right by now, so a second run changes nothing and returns 0.
    EXPECT_EQ(rekeyGuideRackClips(doc->root(), markers), 0);
}

TEST(GuideRackCueOrder, ByBaseNameListsGroupsThenTheRest)
{
    const std::vector<SoundLibrary::CueGroup> groups { { {}, "A", 20, { "VERSE", "CHORUS" } } };
    // Cues gather under their base name in the group's order, the bare VERSE first. VERSE 2 comes
    // before VERSE 10, which plain text order would reverse. HEY is in no group, so it comes last
    // with colour 13.
    const std::vector<CueEntry> entries = byBaseName(groups, { "CHORUS", "VERSE 2", "VERSE", "HEY", "VERSE 10" });
    const std::vector<CueEntry> expected { { "VERSE", 20 }, { "VERSE 2", 20 }, { "VERSE 10", 20 }, { "CHORUS", 20 }, { "HEY", 13 } };
    EXPECT_EQ(entries, expected);
    // Both ends belong to the range: of 0 to 4, with 1 and 3 taken, 0, 2 and 4 are free.
    EXPECT_EQ(freeNumbers(0, 4, { 1, 3 }), (std::vector<int64_t> { 0, 2, 4 }));
}

} // namespace
