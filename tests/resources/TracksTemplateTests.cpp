// "TracksTemplate.als": the lanes the guide, click, tempo and section writers copy from.
#include "document/ALSDocument.h"
#include "document/ClickLanes.h"
#include "document/GuideLaneKind.h"
#include "document/ElementIds.h"
#include "document/LaneToolkit.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "lanes/ClickPads.h"
#include "lanes/LoadedSet.h"
#include "lanes/TempoLanes.h"
#include "sound/StockCueTable.h"
#include "support/SavedSetChecks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string_view>

namespace {

// The whole suite shares one parsed template, so tests may only read it. A test that writes must
// work on a set of its own, as the two that fill lanes or copy devices do; otherwise its changes
// would reach tests that expect an empty arrangement.
class TracksTemplateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_set = std::make_unique<TemplateSongBuilder::LoadedSet>(MultiTracksImporter::tracksTemplateURL()); }
    static void TearDownTestSuite() { s_set.reset(); }

    static XMLElement root() { return s_set->doc().root(); }
    static XMLElement track(const char* name) { return s_set->trackNamed(QString::fromUtf8(name)); }

    // Set only between SetUpTestSuite and TearDownTestSuite. root() and track() dereference it
    // unchecked, so neither may be called from a static initialiser or from outside the suite.
    static inline std::unique_ptr<TemplateSongBuilder::LoadedSet> s_set;
};

// The file stores a pad's note inverted, so it is turned back by subtracting from 128:
// ReceivingNote 92 gives 128 - 92 = 36, the ACCENT pad of the click rack. A missing or unreadable
// value counts as 0 and gives 128, one above the highest MIDI note, so it can't pass for a real
// pad.
int padNote(const XMLElement& branch)
{
    return 128 - int(tressom::parseInt64(branch.firstDescendant("ReceivingNote").value("").value_or("")).value_or(0));
}

// For clips, whose Name element carries the value itself. Pads keep theirs one level deeper, in
// Name/EffectiveName, which is why padsOf doesn't use this helper.
std::string name(const XMLElement& e)
{
    return e.value("Name").value_or("");
}

// The pads of a lane's first Branches element: name → note, and the names in order.
struct Pads {
    // Kept beside the map because the map sorts by name and would lose the pad order. A repeated
    // name also stays visible here, while the map holds it once.
    std::vector<std::string> names;
    std::map<std::string, int> notes;
};

// Only the first Branches element in document order is read, so the result is the lane's main rack
// only if no other rack stands before it. With two pads of one name the later note wins in the
// map.
Pads padsOf(const XMLElement& lane)
{
    Pads pads;
    for (const XMLElement& branch : lane.firstDescendant("Branches").children("DrumBranch")) {
        const std::string padName = branch.value("Name/EffectiveName").value_or("");
        pads.names.push_back(padName);
        pads.notes[padName] = padNote(branch);
    }
    return pads;
}

// The search starts at ClipSlotList, so arrangement clips are left out. Audio lanes must pass
// "AudioClip", because the default would find nothing in them.
std::vector<XMLElement> sessionClips(const XMLElement& lane, const char* kind = "MidiClip")
{
    return lane.element("DeviceChain/MainSequencer/ClipSlotList").descendants(kind);
}

} // namespace

TEST_F(TracksTemplateTest, LanesStandInTheirOrderWithExactNames)
{
    std::vector<std::string> names;
    // The element name goes in front of the track name, so a lane that keeps its name but changes
    // from MIDI to audio fails as well.
    for (const XMLElement& t : root().firstChild("LiveSet").firstChild("Tracks").childElements())
        names.push_back(std::string(t.name()) + " " + ALSMerger::effectiveName(t).value_or(""));
    // The order matters beyond looks: a search for the prefix "+GUIDE" takes the first match, so
    // the drum rack lane has to stand before its "+OSC" twin, which begins with the same text.
    const std::vector<std::string> expected {
        "MidiTrack SONG TITLE",
        "AudioTrack TEMPO",
        "MidiTrack TIME SIG",
        "MidiTrack CLICK",
        "MidiTrack SECTIONS +CC",
        "MidiTrack +GUIDE",
        "MidiTrack +GUIDE +OSC [/cues/say] [single] [playing]",
        "MidiTrack +LOOPGUIDE",
        "MidiTrack +LOOPGUIDE +OSC [/cues/say] [single] [playing]",
        "MidiTrack +JUMPGUIDE",
        "MidiTrack +JUMPGUIDE +OSC [/cues/say] [single] [playing]",
        "MidiTrack OSC Commands +OSC",
        "MidiTrack Lyrics +LYRICS",
        "MidiTrack Numbers +LYRICS",
        "GroupTrack Song",
        "AudioTrack Track",
        "ReturnTrack TRACKS +G:TRACKS",
    };
    EXPECT_EQ(names, expected);

    // No arrangement clip and no locator: the click-only song appends to the lanes as they are.
    for (const XMLElement& t : root().firstChild("LiveSet").firstChild("Tracks").childElements())
        EXPECT_FALSE(TemplateSongBuilder::trackHasArrangementClips(t)) << ALSMerger::effectiveName(t).value_or("");
    EXPECT_TRUE(root().firstChild("LiveSet").element("Locators/Locators").childElements().empty());

    // The song group feeds the return; its member plays into it.
    const XMLElement group = track("Song");
    EXPECT_EQ(group.value("DeviceChain/AudioOutputRouting/Target"), "AudioOut/None");
    const XMLElement member = track("Track");
    // Membership is a link by id, not by position, so whoever renumbers the group track has to
    // change TrackGroupId in its members too.
    EXPECT_EQ(member.value("TrackGroupId"), group.attributeValue("Id"));
    EXPECT_EQ(member.value("DeviceChain/AudioOutputRouting/UpperDisplayString"), "Group");
    EXPECT_EQ(track("TRACKS +G:TRACKS").value("DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main");
}

TEST_F(TracksTemplateTest, FirstGuideLaneIsTheDrumRackInTheStockCueOrder)
{
    // The lookup is by prefix and would also accept the plug-in lane. The exact name and the
    // DrumGroupDevice check below prove that it landed on the rack.
    const XMLElement first = TemplateSongBuilder::firstTrackWithNamePrefix(root(), QStringLiteral("+GUIDE"));
    EXPECT_EQ(ALSMerger::effectiveName(first), "+GUIDE");
    EXPECT_TRUE(first.element("DeviceChain/DeviceChain/Devices").firstChild("DrumGroupDevice"));
    EXPECT_EQ(TemplateSongBuilder::detectGuideLaneKind(root()), TemplateSongBuilder::GuideLaneKind::ableSetCues);

    std::vector<std::string> stockOrder;
    for (const StockCueTable::Cue& cue : StockCueTable::guideCues())
        stockOrder.push_back(std::string(cue.name));
    for (const char* marker : { "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE" }) {
        SCOPED_TRACE(marker);
        const XMLElement rack = track(marker);
        // The rack's Branches come first in the lane, and pad order is ascending note order.
        EXPECT_EQ(rack.firstDescendant("Branches").parent().name(), std::string("DrumGroupDevice"));
        const Pads pads = padsOf(rack);
        EXPECT_EQ(pads.names, stockOrder);
        // Starting from 0 and asking for strictly greater notes rules out two pads on one note. A
        // repeated pad name fails too, since both entries look up the same note and n > n is
        // false.
        int previous = 0;
        for (const std::string& pad : pads.names) {
            EXPECT_GT(pads.notes.at(pad), previous) << pad;
            previous = pads.notes.at(pad);
        }
        // The loop above proves only relative order, and a rack shifted as a whole by one semitone
        // would still pass it. Comparing one pad with the cue table pins the absolute notes.
        EXPECT_EQ(pads.notes.at("ONE"), *StockCueTable::guideNote("ONE"));

        // The plug-in form: the AbleSet cues plug-in and no drum rack.
        const XMLElement plugin = track((std::string(marker) + " +OSC [/cues/say] [single] [playing]").c_str());
        EXPECT_TRUE(TemplateSongBuilder::hasAbleSetCuesPlugin(plugin));
        EXPECT_FALSE(plugin.firstDescendant("DrumGroupDevice"));
        // Audio Units exist only on Apple systems, so a lane holding that plug-in format would not
        // work in Live on Windows.
        EXPECT_FALSE(plugin.firstDescendant("AuPluginDevice"));
        EXPECT_FALSE(sessionClips(plugin).empty());
    }
}

TEST_F(TracksTemplateTest, EveryCueClipPlaysThePadOfItsName)
{
    for (const char* marker : { "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE" }) {
        SCOPED_TRACE(marker);
        const XMLElement lane = track(marker);
        const Pads pads = padsOf(lane);
        std::vector<std::string> clipNames;
        for (const XMLElement& clip : sessionClips(lane)) {
            const std::string clipName = name(clip);
            clipNames.push_back(clipName);
            // These are checked before the count-ins are skipped, so the count-in clips must have
            // them as well.
            for (const char* path : { "CurrentStart", "CurrentEnd", "Loop/LoopStart", "Loop/HiddenLoopStart", "Loop/LoopEnd", "Loop/OutMarker",
                     "Loop/HiddenLoopEnd", "Loop/LoopOn", "Disabled", "Color", "Name" })
                EXPECT_TRUE(clip.element(path)) << clipName << " " << path;
            // Count-in clips have no pad of their own name, so the comparison of clip and pad
            // below can't apply to them.
            if (clipName.starts_with("COUNTIN"))
                continue;
            const std::vector<XMLElement> keyTracks = clip.descendants("KeyTrack");
            // ASSERT rather than EXPECT, because the next lines index element 0. A failure ends
            // the whole test, so the remaining lanes are not looked at.
            ASSERT_EQ(keyTracks.size(), 1u) << clipName;
            EXPECT_TRUE(keyTracks[0].firstDescendant("MidiNoteEvent")) << clipName;
            ASSERT_TRUE(pads.notes.count(clipName)) << clipName;
            // MidiKey holds the note as it is, unlike the inverted ReceivingNote of a pad. A clip
            // for a pad on note 36 has MidiKey "36", while the pad itself stores 92.
            EXPECT_EQ(keyTracks[0].value("MidiKey"), std::to_string(pads.notes.at(clipName))) << clipName;
        }
        // One clip per cue, then the two count-ins; "INTRO" serves as the template clip.
        std::vector<std::string> expected = pads.names;
        expected.push_back("COUNTIN 4/4");
        expected.push_back("COUNTIN 6/8");
        EXPECT_EQ(clipNames, expected);
    }
    // Every palette clip has a clip slot of its own.
    EXPECT_GE(root().firstChild("LiveSet").firstChild("Scenes").children("Scene").size(), sessionClips(track("+GUIDE")).size());
}

TEST_F(TracksTemplateTest, ClickRackHasTheFourNotePadsInOrder)
{
    const XMLElement click = track("CLICK");
    EXPECT_TRUE(click.element("DeviceChain/DeviceChain/Devices").firstChild("DrumGroupDevice"));
    EXPECT_EQ(TemplateSongBuilder::clickLaneKind(root()), TemplateSongBuilder::ClickLaneKind::drumRack);

    const Pads pads = padsOf(click);
    // The order is checked here and the notes below, because a map compares sorted by name: there
    // EIGHTH comes before QUARTER whatever the rack's order is.
    EXPECT_EQ(pads.names, (std::vector<std::string> { "ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH" }));
    EXPECT_EQ(pads.notes, (std::map<std::string, int> { { "ACCENT", 36 }, { "QUARTER", 37 }, { "EIGHTH", 38 }, { "SIXTEENTH", 39 } }));
    // Samples of the stock "Classic" family, one per pad.
    EXPECT_EQ(TemplateSongBuilder::clickRackSamples(root()),
        (std::map<QString, QString> { { "ACCENT", "Accent" }, { "QUARTER", "Quarter" }, { "EIGHTH", "Eighth" }, { "SIXTEENTH", "Sixteenth" } }));

    for (const XMLElement& branch : click.firstDescendant("Branches").children("DrumBranch")) {
        // Pitch, mute and volume writers take the first such elements of a pad.
        EXPECT_TRUE(branch.firstDescendant("TransposeKey").firstChild("Manual"));
        // A Speaker element that came earlier in the pad, for instance inside a device, would be
        // the one a mute writer changes. The parent check proves that the first one is the pad's
        // own mixer switch.
        EXPECT_EQ(branch.firstDescendant("Speaker").parent().name(), std::string("MixerDevice"));
        XMLElement volume;
        // The walk doesn't stop at a match, so the guard on volume keeps the first hit. Volume
        // elements without a Manual child are passed over, since they hold no value to set.
        branch.firstDescendant("OriginalSimpler").forEachDescendant("Volume", [&](const XMLElement& v) {
            if (volume || !v.firstChild("Manual"))
                return;
            volume = v;
        });
        EXPECT_EQ(volume.parent().name(), std::string("VolumeAndPan"));
        for (const char* path : { "RelativePath", "Path", "OriginalFileSize", "RelativePathType" })
            EXPECT_TRUE(branch.firstDescendant("SampleRef").element(std::string("FileRef/") + path)) << path;
        const XMLElement part = branch.firstDescendant("MultiSamplePart");
        for (const char* path : { "Name", "SampleStart", "SampleEnd", "SustainLoop/Start", "SustainLoop/End", "ReleaseLoop/Start", "ReleaseLoop/End" })
            EXPECT_TRUE(part.element(path)) << path;
    }
    click.forEachDescendant("GrooveId", [](const XMLElement& g) { EXPECT_EQ(g.attributeValue("Value"), "-1"); });
}

TEST_F(TracksTemplateTest, TempoAndTimeSigPalettesAndTheSectionColours)
{
    const std::vector<XMLElement> tempoClips = sessionClips(track("TEMPO"), "AudioClip");
    ASSERT_EQ(tempoClips.size(), 1u);
    const XMLElement tempo = tempoClips[0];
    EXPECT_EQ(tempo.value("IsWarped"), "true");
    EXPECT_TRUE(tempo.firstChild("IsSongTempoLeader"));
    EXPECT_TRUE(tempo.attributeValue("Time") && tempo.firstChild("CurrentStart") && tempo.firstChild("CurrentEnd") && tempo.firstChild("Name"));
    std::vector<std::pair<std::string, std::string>> markers;
    // Times are compared as text, so "0.0" in place of "0" would fail. The second marker puts
    // 0.03125 beats at 0.015625 seconds, which is 2 beats a second or 120 BPM.
    for (const XMLElement& m : tempo.element("WarpMarkers").children("WarpMarker"))
        markers.emplace_back(m.attributeValue("BeatTime").value_or(""), m.attributeValue("SecTime").value_or(""));
    EXPECT_EQ(markers, (std::vector<std::pair<std::string, std::string>> { { "0", "0" }, { "0.03125", "0.015625" } }));
    EXPECT_EQ(tempo.value("SampleRef/FileRef/RelativePath"), "ZelkCore/Tools/Blank Audio File (Tempo).aif");

    const std::vector<XMLElement> timeSig = sessionClips(track("TIME SIG"));
    ASSERT_EQ(timeSig.size(), 1u);
    for (const char* path : { "CurrentStart", "CurrentEnd", "Loop/LoopEnd", "Loop/OutMarker", "Name" })
        EXPECT_TRUE(timeSig[0].element(path)) << path;

    std::map<QString, int64_t> expected;
    for (const StockCueTable::SectionColor& section : StockCueTable::sectionPalette()) {
        // The kind is converted by pointer and length, as its view need not end in a null
        // character.
        expected[QString::fromUtf8(section.kind.data(), qsizetype(section.kind.size()))] = section.color;
        // Colours are indices into Live's palette of 70 entries, so 69 is the last one allowed.
        EXPECT_TRUE(section.color >= 0 && section.color <= 69) << section.kind;
    }
    EXPECT_EQ(TemplateSongBuilder::clipSlotColors(track("SECTIONS +CC")), expected);
    // The same map is expected from the loaded tree and from the file read afresh, so the two ways
    // of reading colours can't drift apart.
    EXPECT_EQ(TemplateSongBuilder::sectionColorsOfTemplate(MultiTracksImporter::tracksTemplateURL()), expected);
    // A section kind listed twice would collapse into one map entry and lower this count.
    EXPECT_EQ(expected.size(), 17u);

    // The OSC lane keeps one coloured session clip and an empty arrangement.
    const std::vector<XMLElement> osc = sessionClips(track("OSC Commands +OSC"));
    ASSERT_EQ(osc.size(), 1u);
    EXPECT_TRUE(osc[0].firstChild("Color"));
    EXPECT_EQ(track("OSC Commands +OSC").element("DeviceChain/MainSequencer/MidiControllers").childElements().size(), 131u);
}

TEST_F(TracksTemplateTest, TheLaneOperationsReadAndWriteIt)
{
    // This goes through the file's path rather than the shared set, so it covers loading as well
    // as reading the pads.
    EXPECT_EQ(TemplateSongBuilder::readClickRackPads(MultiTracksImporter::tracksTemplateURL()),
        (QStringList { "ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH" }));
    EXPECT_TRUE(TemplateSongBuilder::paletteClip(track("TEMPO"), "AudioClip"));
    EXPECT_TRUE(TemplateSongBuilder::paletteClip(track("TIME SIG"), "MidiClip"));

    // Both lanes and the master written on a fresh copy keep every rule of a set Live saves.
    TemplateSongBuilder::LoadedSet fresh(MultiTracksImporter::tracksTemplateURL());
    fresh.fillTempoTrack({ { 0, 120 }, { 16, 90 } }, true, 64, 120);
    fresh.fillTimeSigTrack({ { 0, 201 }, { 32, 200 } }, true, 64);
    // Each lane was given two changes and started with an empty arrangement, so exactly two clips
    // must stand there now.
    EXPECT_EQ(fresh.trackNamed("TEMPO").arrangerEvents().childElements().size(), 2u);
    EXPECT_EQ(fresh.trackNamed("TIME SIG").arrangerEvents().childElements().size(), 2u);
    QTemporaryDir dir;
    // Findings come back as text. Comparing with an empty string makes a failure print the broken
    // rules.
    EXPECT_EQ(testsupport::savedSetFindings(fresh.doc(), dir.filePath("Song.als")), "");
}

// The guide and CLICK devices are copied into sets of either Live version: none of them carries
// a field that only Live 12 writes, and a Live 11 set holding them keeps Live 11's rules.
TEST_F(TracksTemplateTest, GuideAndClickDevicesServeLive11)
{
    const std::set<std::string_view> live12Only { "BreakoutIsExpanded", "MpePitchBendUsesTuning", "ViewData",
        "AreSlicesFromOnsetsEditable", "InitialSlicePointsFromOnsets", "LocalFiltersJson", "RoundRobin" };
    std::unique_ptr<ALSDocument> live11 = ALSDocument::load(MultiTracksImporter::skeletonURL(LiveVersion::live11));
    const XMLElement root = live11->root();
    XMLElement devices = root.element("LiveSet/Tracks").firstChild("MidiTrack").element("DeviceChain/DeviceChain/Devices");
    ASSERT_TRUE(devices);
    int copied = 0;
    for (const char* lane : { "+GUIDE", "+GUIDE +OSC [/cues/say] [single] [playing]", "CLICK" }) {
        for (const XMLElement& device : track(lane).element("DeviceChain/DeviceChain/Devices").childElements()) {
            // The device belongs to the template's document, so a copy made for the Live 11
            // document is what gets renumbered and appended. The template stays as it was.
            XMLElement copy = live11->copyIn(device);
            copy.forEachElement([&](const XMLElement& e) { EXPECT_FALSE(live12Only.count(e.name())) << lane << ": " << e.name(); });
            EXPECT_FALSE(copy.firstDescendant("MultiSamplePart").attributeValue("InitUpdateAreSlicesFromOnsetsEditableAfterRead")) << lane;
            // The offset is worked out anew for each device, after the previous one was appended,
            // so later devices also clear the ids of earlier ones. If the highest id is 500, the
            // offset is 501 and an id of 3 becomes 504.
            ALSMerger::offsetNonZeroIds(copy, ALSMerger::highestId(root) + 1);
            // Has to follow the offset, which could otherwise move these list positions 0, 1 and
            // 2.
            copy.setAttribute("Id", std::to_string(copied)); // one device list holds all three here
            devices.append(copy);
            ++copied;
        }
    }
    // Without this count, a lane with an empty device list would pass unnoticed, as the inner loop
    // would simply not run.
    EXPECT_EQ(copied, 3);
    // Live hands out new ids from this value, so it must lie above every id in use and can only be
    // set after the last device is in.
    root.element("LiveSet/NextPointeeId").setAttribute("Value", std::to_string(ALSMerger::highestId(root) + 1));
    QTemporaryDir dir;
    const QString path = dir.filePath("Live 11.als");
    live11->save(path);
    EXPECT_EQ(testsupport::setFileFindings(path, LiveVersion::live11), "");
}

// A bundle whose tracks template cannot be read offers no click pads.
TEST(TracksTemplateBundle, CorruptTemplateGivesNoPads)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath("ZelkCore_ZelkCore.bundle");
    // The data begins like a gzip stream, as a real set does, but what follows can't be unpacked.
    // The failure therefore comes while reading, not from a missing file.
    testsupport::writeBytes(QDir(bundle).filePath("TracksTemplate.als"), QByteArray("\x1f\x8b\x08 not a set"));
    ZelkCore::setResourceBundleOverride(bundle);
    // The template path is asked for after the override is set; fetched earlier, it would name the
    // good template.
    const QStringList pads = TemplateSongBuilder::readClickRackPads(MultiTracksImporter::tracksTemplateURL());
    ZelkCore::setResourceBundleOverride(QString());
    EXPECT_TRUE(pads.isEmpty());
}
