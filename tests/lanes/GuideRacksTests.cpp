// The guide refresh of a finished build: lane devices replaced from the tracks template, racks
// filled with the voice's cues in cue-group order, and cue names brought to the voice.
#include "lanes/GuideRacks.h"

#include "document/ALSDocument.h"
#include "document/UserLibrary.h"
#include "sound/SoundLibrary.h"
#include "document/LiveVersionRules.h"
#include "document/TemplateResources.h"
#include "lanes/GuideRackPads.h"
#include "document/TrackLookup.h"
#include "support/LaneSetFixture.h"
#include "support/LiveInvariants.h"
#include "support/MergeInvariants.h"
#include "support/MergeRun.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"
#include "support/TrackLookups.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

using testsupport::valueText;

// The devices sit one DeviceChain deeper than the extra XML, which goes beside them in the outer
// chain, as sequencers and envelopes do. Each lane has Id 1, so an envelope with PointeeId 1
// targets the track itself.
std::string laneXml(const std::string& name, const std::string& devices, const std::string& more = "")
{
    return "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"" + name + "\"/></Name><DeviceChain><DeviceChain><Devices>" + devices +
           "</Devices></DeviceChain>" + more + "</DeviceChain></MidiTrack>";
}

// NextPointeeId starts at 1, far below the ids in the test lanes, so a test can see whether the
// refresh raises it.
std::string setXml(const std::string& tracks)
{
    return "<Ableton><LiveSet><NextPointeeId Value=\"1\"/><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>";
}

// Supplies a tracks template with a single guide lane. Its devices cover the id cases: an Id of 0,
// ids 5 and 9 that each copy needs anew, and LomId values that must not be carried over.
class GuideRefresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        sources.userLibrary = dir.filePath("User Library");
        sources.tracksTemplate = testsupport::writeGzip(dir.filePath("Template.als"),
            setXml(laneXml("+GUIDE", "<DeviceA Id=\"0\"><LomId Value=\"7\"/><Inner Id=\"5\"/></DeviceA><DeviceB Id=\"9\"><LomId Value=\"3\"/></DeviceB>")));
    }
    QTemporaryDir dir;
    GuideRefreshSources sources;
};

TEST_F(GuideRefresh, ReplacesTheDevicesOfEveryRefreshLane)
{
    // Ids 400 and 401 belong to the device that is about to be replaced. The first envelope below
    // points at 401 and would be left without a target once the device is gone.
    const std::string deviceX = "<DeviceX Id=\"400\"><Volume><AutomationTarget Id=\"401\"/></Volume></DeviceX>";
    const std::string envelopes = "<AutomationEnvelopes><Envelopes><AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"401\"/>"
                                  "</EnvelopeTarget></AutomationEnvelope><AutomationEnvelope Id=\"1\"><EnvelopeTarget><PointeeId Value=\"1\"/>"
                                  "</EnvelopeTarget></AutomationEnvelope></Envelopes></AutomationEnvelopes>";
    const std::string plugin = "<PluginDevice Id=\"300\"><PluginDesc><VstPluginInfo><PlugName Value=\"AbleSet Cues\"/></VstPluginInfo></PluginDesc></PluginDevice>";
    const auto doc = ALSDocument::fromXMLText(setXml(laneXml("+GUIDE 1", deviceX, envelopes) + laneXml("+GUIDE 2", deviceX) +
                                                     laneXml("+GUIDE OSC", plugin) + laneXml("+JUMPGUIDE", deviceX)));
    // Four lanes start with "+GUIDE" or "+JUMPGUIDE", but just the first two are refreshed, so the
    // result is 2.
    EXPECT_EQ(updateGuideRacks(*doc, "Stock/English", {}, {}, {}, {}, {}, sources), 2);

    const std::vector<XMLElement> lanes = doc->root().firstDescendant("Tracks").childElements();
    // Collects the ids of the two refreshed lanes separately, so that they can be compared with
    // each other and with the set's counter.
    std::vector<std::vector<int64_t>> ids(2);
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<XMLElement> devices = lanes[i].element("DeviceChain/DeviceChain/Devices").childElements();
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_TRUE(devices[0].is("DeviceA"));
        EXPECT_TRUE(devices[1].is("DeviceB"));
        for (const XMLElement& device : devices) {
            const auto collect = [&](const XMLElement& e) {
                // An element without an Id reads as 0 and is skipped together with the real zeros,
                // since neither takes part in the numbering.
                const int64_t id = std::stoll(e.attributeValue("Id").value_or("0"));
                if (id != 0)
                    ids[i].push_back(id);
            };
            // The device's own Id is taken here and the ids of the elements inside it by the next
            // call.
            collect(device);
            device.forEachElement(collect);
            // The template's 7 and 3 must both be reset to 0 in the copies.
            for (const XMLElement& lomId : device.descendants("LomId"))
                EXPECT_EQ(valueText(lomId, ""), "0");
        }
        EXPECT_EQ(valueText(devices[0], ""), "-");
        // An Id of 0 stays 0 in the copy, while the other ids get new numbers.
        EXPECT_EQ(devices[0].attributeValue("Id"), "0");
    }
    // Both lanes are copies of the same template lane, so their ids would clash if they were taken
    // over as they are. The second lane's lowest id must lie above the first lane's highest.
    EXPECT_GT(*std::min_element(ids[1].begin(), ids[1].end()), *std::max_element(ids[0].begin(), ids[0].end()));
    // The envelope on the gone device left; the one on the track stays.
    const std::vector<XMLElement> envelopesLeft = lanes[0].descendants("AutomationEnvelope");
    ASSERT_EQ(envelopesLeft.size(), 1u);
    EXPECT_EQ(valueText(envelopesLeft[0], "EnvelopeTarget/PointeeId"), "1");
    // The plug-in lane and the jump lane keep their devices.
    EXPECT_TRUE(lanes[2].firstDescendant("PluginDevice"));
    EXPECT_TRUE(lanes[3].firstDescendant("DeviceX"));
    // The counter names the next free id. It must be one above the highest id given out, or the
    // next element numbered from it would repeat an id.
    EXPECT_EQ(std::stoll(valueText(doc->root().firstDescendant("NextPointeeId"), "")), *std::max_element(ids[1].begin(), ids[1].end()) + 1);
}

TEST_F(GuideRefresh, NothingToRefreshOrNoTemplateLeavesTheSetUnchanged)
{
    const auto doc = ALSDocument::fromXMLText(setXml(laneXml("DRUMS", "<DeviceX Id=\"4\"/>")));
    // The whole text is compared, so a change of ids or of the counter would show up as well as a
    // changed device.
    const std::string before = doc->xmlText();
    EXPECT_EQ(updateGuideRacks(*doc, "Stock/English", {}, {}, {}, {}, {}, sources), 0);
    EXPECT_EQ(doc->xmlText(), before);

    const auto guide = ALSDocument::fromXMLText(setXml(laneXml("+GUIDE", "<DeviceX Id=\"4\"/>")));
    const std::string guideBefore = guide->xmlText();
    // A copy, so that just this call sees the broken template.
    GuideRefreshSources corrupt = sources;
    // The file begins with the two bytes of a gzip header but does not unpack. The refresh has to
    // fail on it before it takes any device out of the lane.
    corrupt.tracksTemplate = testsupport::writeBytes(dir.filePath("Corrupt.als"), "\x1f\x8b not gzip");
    EXPECT_EQ(updateGuideRacks(*guide, "Stock/English", {}, {}, {}, {}, {}, corrupt), 0);
    EXPECT_EQ(guide->xmlText(), guideBefore);
}

// CLICK pads the user chose no family for take the "Classic" sound of their kind, whatever the
// case of the pad's name; a pad without a kind, or whose family lacks the sound, keeps its own.
TEST_F(GuideRefresh, ClickPadsWithoutAFamilyPlayClassic)
{
    const QString clickSamples = GuidePack::clickSamplesURL(sources.userLibrary);
    // Wood has a click and an accent but no sixteenth. The files need no playable content here,
    // because the checks compare paths alone.
    for (const char* file : { "Classic/Classic Accent.wav", "Classic/Classic Click.wav", "Classic/Classic 8th.wav", "Wood/Wood Click.wav",
             "Wood/Wood Accent.wav" })
        testsupport::writeBytes(QDir(clickSamples).filePath(QString::fromUtf8(file)), "RIFF1234");
    // The template and the set under test are two separate loads of the same fixture, so the edit
    // below reaches the template alone.
    const auto templateSet = lanefixture::load();
    for (const XMLElement& pad : templateSet->root().descendants("DrumBranch"))
        if (valueText(pad, "Name/EffectiveName") == "EIGHTH")
            XMLElement(pad).element("Name/EffectiveName").setAttribute("Value", "Eighth");
    sources.tracksTemplate = dir.filePath("Tracks.als");
    // The refresh reads the template from disk, so the renamed pad has to be saved before the
    // call.
    templateSet->save(sources.tracksTemplate);

    const auto doc = lanefixture::load();
    // Wood is chosen for QUARTER and SIXTEENTH. ACCENT and Eighth have no choice and fall back to
    // Classic.
    ASSERT_GT(updateGuideRacks(*doc, "Stock/English", {}, { { "QUARTER", "Wood" }, { "SIXTEENTH", "Wood" } }, {}, {}, {}, sources), 0);
    std::map<std::string, std::string> paths;
    // Keys join the track and pad names, as in "CLICK 2/QUARTER". The values keep the last two
    // path parts, such as "Wood/Wood Click.wav", so the temporary folder does not matter.
    for (const XMLElement& track : tracksWithNamePrefix(QStringLiteral("CLICK"), doc->root()))
        for (const XMLElement& pad : track.descendants("DrumBranch"))
            paths[trackName(track).toStdString() + "/" + valueText(pad, "Name/EffectiveName")]
                = QString::fromStdString(valueText(pad.firstDescendant("FileRef"), "Path")).section('/', -2).toStdString();
    // The same map for the template supplies the expected path of a pad that keeps its own sample.
    std::map<std::string, std::string> templatePaths;
    for (const XMLElement& track : tracksWithNamePrefix(QStringLiteral("CLICK"), templateSet->root()))
        for (const XMLElement& pad : track.descendants("DrumBranch"))
            templatePaths[trackName(track).toStdString() + "/" + valueText(pad, "Name/EffectiveName")]
                = QString::fromStdString(valueText(pad.firstDescendant("FileRef"), "Path")).section('/', -2).toStdString();
    EXPECT_EQ(paths["CLICK/ACCENT"], "Classic/Classic Accent.wav");
    EXPECT_EQ(paths["CLICK/accent"], "Classic/Classic Accent.wav");
    EXPECT_EQ(paths["CLICK/Eighth"], "Classic/Classic 8th.wav");
    EXPECT_EQ(paths["CLICK/QUARTER"], "Wood/Wood Click.wav");
    EXPECT_EQ(paths["CLICK 2/QUARTER"], "Wood/Wood Click.wav");
    // Wood was chosen but has no sixteenth sound. The pad keeps the template's sample and does not
    // fall back to Classic.
    EXPECT_EQ(paths["CLICK/SIXTEENTH"], templatePaths["CLICK/SIXTEENTH"]);
    // Every CLICK lane takes the template's first CLICK lane's pads.
    EXPECT_EQ(paths["CLICK 2/Eighth"], "Classic/Classic 8th.wav");
    EXPECT_EQ(paths.count("CLICK 2/RIM"), 0u);
}

TEST(GuideRackCues, VariantNumbersAndCueOrder)
{
    // The number must be all digits after a space, so "Verse12" and "Verse 2b" give 0. The last
    // one has twenty digits, more than 64 bits can hold, and also gives 0 instead of a wrapped
    // value.
    const std::pair<const char*, int64_t> variants[] { { "Verse 12", 12 }, { "Verse12", 0 }, { "Verse 2b", 0 }, { "Verse", 0 },
        { "Verse 99999999999999999999", 0 } };
    for (const auto& [name, number] : variants)
        EXPECT_EQ(variantNumber(QString::fromUtf8(name)), number) << name;

    // Intro and the verses tie on the first two numbers, so the third decides: 0, 9, 10. As text,
    // "Verse 10" would come before "Verse 9". Hey has a 1 in the first number and goes last,
    // although its final number, 13, is the smallest.
    std::vector<RackCue> cues { { "Verse 10", "", 0, 0, 10, 20 }, { "Hey", "", 1, INT64_MAX, 0, 13 }, { "Verse 9", "", 0, 0, 9, 20 },
        { "Intro", "", 0, 0, 0, 20 } };
    sortGuideCues(cues);
    QStringList names;
    for (const RackCue& cue : cues)
        names << cue.name;
    EXPECT_EQ(names, (QStringList { "Intro", "Verse 9", "Verse 10", "Hey" }));
}

// Builds a user library with five cues of one voice and a saved cue group. The files are written
// out of order, so a rack filled in the right order owes it to the group and not to the folder.
class GuideRackFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        userLibrary = dir.filePath("User Library");
        const QString main = GuidePack::familyMainURL(userLibrary, QStringLiteral("Stock/English"));
        for (const char* name : { "Chorus", "Verse 2", "Verse", "Intro", "Hey" })
            testsupport::writeTone(QDir(main).filePath(QString::fromUtf8(name) + ".wav"), 0.01);
        SoundLibrary library;
        // Hey is in no group and sorts last. "Verse 2" is not listed either, but follows Verse as
        // its variant. The 20 is the color that the clips take on later.
        library.guideCueGroups = { { {}, QStringLiteral("Structure"), 20, { "INTRO", "VERSE", "CHORUS" } } };
        // A failed assert in SetUp keeps the test body from running, so no test goes on without
        // the cue group it loads.
        ASSERT_TRUE(library.save(userLibrary));
    }
    QTemporaryDir dir;
    QString userLibrary;
};

// Takes the key and stores 128 minus it, so key 36 becomes note 92. Each pad is named "P" and
// plays "/x", so another name or path must come from the fill.
std::string pad(int note)
{
    return "<DrumBranch><Name><EffectiveName Value=\"P\"/><UserName Value=\"P\"/></Name><SampleRef><FileRef><Path Value=\"/x\"/>"
           "</FileRef></SampleRef><ReceivingNote Value=\"" + std::to_string(128 - note) + "\"/></DrumBranch>";
}

// A filled session slot has two nested ClipSlot elements, with the clip in the inner one's Value.
// An empty slot has the same shape with an empty Value.
std::string slot(const std::string& name, int key)
{
    return "<ClipSlot><ClipSlot><Value><MidiClip Id=\"1\"><Name Value=\"" + name + "\"/><KeyTrack Id=\"1\"><MidiNoteEvent NoteId=\"1\"/>"
           "<MidiKey Value=\"" + std::to_string(key) + "\"/></KeyTrack></MidiClip></Value></ClipSlot></ClipSlot>";
}

TEST_F(GuideRackFill, CuesGoToTheClipsPadsThenToTheRest)
{
    std::string pads;
    // Six pads for five cues, so one pad must be left over.
    for (int note : { 36, 37, 38, 39, 40, 41 })
        pads += pad(note);
    // The order of the clips matters more than their keys: the first takes the first cue, so 38
    // comes before 36. The count-in on 37 is no cue clip and must not claim a cue for its pad.
    const std::string sessionSlots = "<MainSequencer><ClipSlotList>" + slot("a", 38) + slot("Count-In 4/4", 37) + slot("b", 36) +
                              "<ClipSlot><ClipSlot><Value/></ClipSlot></ClipSlot></ClipSlotList></MainSequencer>";
    const auto doc = ALSDocument::fromXMLText(setXml(laneXml("+GUIDE", "<DrumGroupDevice><Branches>" + pads + "</Branches></DrumGroupDevice>", sessionSlots)));
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    ASSERT_TRUE(pack);
    const std::vector<SoundLibrary::CueGroup> groups = SoundLibrary::load(userLibrary).guideCueGroups;
    EXPECT_EQ(fillGuideDrumRacks(*doc, *pack, "Stock/English", groups, userLibrary), 1);

    // Intro, Verse, Verse 2, Chorus, Hey: Intro to the pad on 38, Verse to 36, the rest in order;
    // the sixth pad is blank. Without an arrangement the layout leaves the notes as they were.
    std::map<std::string, std::string> samples;
    // The five cue names differ and one pad is blank, so no two pads share a key in this map. The
    // pads on 37, 39, 40 and 41 get Verse 2, Chorus, Hey and the blank file.
    for (const XMLElement& branch : doc->root().descendants("DrumBranch"))
        samples[valueText(branch, "Name/EffectiveName")] = QString::fromStdString(valueText(branch, "SampleRef/FileRef/Path")).section('/', -1).toStdString();
    EXPECT_EQ(samples["INTRO"], "Intro.wav");
    EXPECT_EQ(samples["VERSE 2"], "Verse 2.wav");
    EXPECT_EQ(samples["HEY"], "Hey.wav");
    EXPECT_EQ(samples[" "], "Blank Audio File (Tempo).aif");
    const std::vector<XMLElement> branches = doc->root().descendants("DrumBranch");
    // The pads were written from key 36 upward, so index 2 is the pad on 38 and index 0 the pad on
    // 36.
    EXPECT_EQ(valueText(branches[2], "Name/EffectiveName"), "INTRO");
    EXPECT_EQ(valueText(branches[0], "Name/EffectiveName"), "VERSE");

    std::vector<std::pair<std::string, std::string>> clips;
    for (const XMLElement& clip : doc->root().descendants("MidiClip"))
        clips.emplace_back(valueText(clip, "Name"), valueText(clip, "Color"));
    // The count-in clip left its slot; the two clips sit in the first two slots.
    const std::vector<std::pair<std::string, std::string>> expected { { "INTRO", "20" }, { "VERSE", "20" } };
    EXPECT_EQ(clips, expected);
    // Takes the direct children, because a search through all descendants would also return the
    // inner ClipSlot of each slot. The second slot held the count-in before and now holds the clip
    // that came after it.
    const std::vector<XMLElement> clipSlots = doc->root().firstDescendant("ClipSlotList").children("ClipSlot");
    EXPECT_EQ(valueText(clipSlots[1].element("ClipSlot/Value/MidiClip"), "Name"), "VERSE");
    // The last pad still has key 41, as 128 minus 41 is 87. The fill changed its name and sample
    // but not its note.
    EXPECT_EQ(valueText(branches[5], "ReceivingNote"), "87");
}

// Cues beyond the pads find none; pads beyond the cues are named " " and play the blank file.
TEST_F(GuideRackFill, MorePadsOrMoreCues)
{
    // This second voice has four cues, fewer than the six pads it is tested with. The other voice
    // has five cues for four pads.
    const QString four = GuidePack::familyMainURL(userLibrary, QStringLiteral("Stock/Four"));
    for (const char* name : { "Intro", "Verse", "Chorus", "Hey" })
        testsupport::writeTone(QDir(four).filePath(QString::fromUtf8(name) + ".wav"), 0.01);
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    ASSERT_TRUE(pack);
    const std::vector<SoundLibrary::CueGroup> groups = SoundLibrary::load(userLibrary).guideCueGroups;
    struct Case {
        const char* voice;
        std::vector<int> notes;
        std::vector<std::string> names;
    };
    // The names are listed in pad order. For the six pads, Intro and Verse go to the clips' pads
    // on 38 and 36, Chorus and Hey take 37 and 39, and the pads on 40 and 41 are blank.
    const Case cases[] {
        // Intro to the clip on 38, Verse to the clip on 36, the rest in pad order; Hey has no pad.
        { "Stock/English", { 36, 37, 38, 39 }, { "VERSE", "VERSE 2", "INTRO", "CHORUS" } },
        { "Stock/Four", { 36, 37, 38, 39, 40, 41 }, { "VERSE", "CHORUS", "INTRO", "HEY", " ", " " } },
    };
    for (const Case& c : cases) {
        std::string pads;
        for (int note : c.notes)
            pads += pad(note);
        const std::string sessionSlots = "<MainSequencer><ClipSlotList>" + slot("a", 38) + slot("b", 36) + "</ClipSlotList></MainSequencer>";
        const auto doc = ALSDocument::fromXMLText(
            setXml(laneXml("+GUIDE", "<DrumGroupDevice><Branches>" + pads + "</Branches></DrumGroupDevice>", sessionSlots)));
        EXPECT_EQ(fillGuideDrumRacks(*doc, *pack, QString::fromUtf8(c.voice), groups, userLibrary), 1);
        std::vector<std::string> names;
        // Reads the pads in document order, which is the order of the notes in the case, so a cue
        // on the wrong pad fails the comparison as well as a missing one.
        for (const XMLElement& branch : doc->root().descendants("DrumBranch")) {
            names.push_back(valueText(branch, "Name/EffectiveName"));
            if (names.back() == " ")
                EXPECT_EQ(QFileInfo(QString::fromStdString(valueText(branch, "SampleRef/FileRef/Path"))).fileName(),
                    QStringLiteral("Blank Audio File (Tempo).aif"));
        }
        EXPECT_EQ(names, c.names) << c.voice;
    }
}

// A cue spelled by another family's alias takes the voice's name, in clips and section locators.
TEST_F(GuideRackFill, AnotherFamilysAliasBecomesTheVoicesCue)
{
    // Spanish names its file "coro" and its alias table ties that to CHORUS. The cue is found
    // through this shared key, as the two voices have no file name in common.
    const QString spanish = GuidePack::familyMainURL(userLibrary, QStringLiteral("Other/Spanish"));
    testsupport::writeTone(QDir(spanish).filePath("coro.wav"), 0.01);
    testsupport::writeBytes(QDir(GuidePack::guideSamplesURL(userLibrary)).filePath("Other/Spanish/aliases.json"), R"({"CHORUS": "coro"})");
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    ASSERT_TRUE(pack);
    // Arrangement clips lie under ClipTimeable, unlike the session slots of the other tests.
    const std::string clips = "<MainSequencer><ClipTimeable><ArrangerAutomation><Events><MidiClip><Name Value=\"coro\"/></MidiClip>"
                              "</Events></ArrangerAutomation></ClipTimeable></MainSequencer>";
    const auto doc = ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks>" + laneXml("+GUIDE", "", clips) +
        "</Tracks><Locators><Locators><Locator><Name Value=\"&gt; coro\"/></Locator></Locators></Locators></LiveSet></Ableton>");
    // One clip and one locator make 2. The clip takes the spelling of the voice's file, "Chorus",
    // while the locator takes the key in capitals and keeps its "> " in front.
    EXPECT_EQ(translateGuideCueNames(doc->root(), { "Other/Spanish", "Stock/English" }, "Stock/English", *pack), 2);
    EXPECT_EQ(valueText(doc->root().firstDescendant("MidiClip"), "Name"), "Chorus");
    EXPECT_EQ(valueText(doc->root().firstDescendant("Locator"), "Name"), "> CHORUS");
}

TEST_F(GuideRackFill, UnknownVoiceFillsNothing)
{
    const auto doc = ALSDocument::fromXMLText(setXml(laneXml("+GUIDE", "<DrumGroupDevice><Branches>" + pad(36) + "</Branches></DrumGroupDevice>")));
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    ASSERT_TRUE(pack);
    // An unknown voice must not count as a voice without cues, which would rename the pad to " "
    // and give it the blank file. The text has to stay the same throughout.
    const std::string before = doc->xmlText();
    EXPECT_EQ(fillGuideDrumRacks(*doc, *pack, "Nobody/Here", {}, userLibrary), 0);
    EXPECT_EQ(doc->xmlText(), before);
}

TEST_F(GuideRackFill, CueNamesTakeTheVoicesSpelling)
{
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    ASSERT_TRUE(pack);
    // The first clip name has a trailing space and the second is nothing but spaces. The same
    // clips go into DRUMS as well, to show that other tracks are not touched.
    const std::string clips = "<MainSequencer><ClipTimeable><ArrangerAutomation><Events><MidiClip><Name Value=\"Chorus \"/></MidiClip>"
                              "<MidiClip><Name Value=\"   \"/></MidiClip></Events></ArrangerAutomation></ClipTimeable></MainSequencer>";
    const auto doc = ALSDocument::fromXMLText(
        "<Ableton><LiveSet><Tracks>" + laneXml("+GUIDE", "", clips) + laneXml("DRUMS", "", clips) +
        "</Tracks><Locators><Locators><Locator><Name Value=\"Verse\"/></Locator></Locators></Locators></LiveSet></Ableton>");
    // The one source family is the voice itself, matched without regard to case, so nothing is
    // translated and even the trailing space stays. This call has to come first, because the next
    // one changes the name.
    EXPECT_EQ(translateGuideCueNames(doc->root(), { "stock/english" }, "Stock/English", *pack), 0);
    // With another family as the source, "Chorus " becomes the voice's "Chorus". That is the
    // single change counted.
    EXPECT_EQ(translateGuideCueNames(doc->root(), { "Other/Family" }, "Stock/English", *pack), 1);
    // The tracks' own Name elements are in this list too: 0 is "+GUIDE" and 3 is DRUMS. Entries 1
    // and 2 are the guide clips, 4 is the first DRUMS clip, and the last is the locator.
    const std::vector<XMLElement> names = doc->root().descendants("Name");
    EXPECT_EQ(valueText(names[1], ""), "Chorus");
    EXPECT_EQ(valueText(names[2], ""), "   ");
    EXPECT_EQ(valueText(names[4], ""), "Chorus ");
    EXPECT_EQ(valueText(names.back(), ""), "Verse");
}

} // namespace

namespace {

// A whole build: three songs merged onto the shipped template, then the guide refresh, saved
// and checked as Live would read it.
TEST_F(GuideRackFill, RefreshOfAMergedSetKeepsItSound)
{
    // Each Live version gets its own merge, refresh and checks, and the trace adds the version to
    // any failure message.
    for (const LiveVersion version : LiveVersions::allCases) {
        SCOPED_TRACE(version == LiveVersion::live11 ? "Live 11" : "Live 12");
        testsupport::MergeRun run(true);
        ALSMerger::MergeRequest request;
        request.liveVersion = version;
        request.routing = OutputRouting::standard();
        request.templatePath = MultiTracksImporter::tracksTemplateURL();
        // Each song has one audio clip and the sections Verse and Chorus, both of which are cues
        // of the fixture's voice.
        for (int i = 0; i < 3; ++i) {
            testsupport::LiveSetBuilder song;
            song.audio("Drums").withClip(testsupport::ClipSpec::at(0, 16));
            song.locator(0, "Verse").locator(8, "Chorus");
            const QString name = QStringLiteral("Song %1").arg(i + 1);
            request.songs.push_back(ALSMerger::SongSpec(run.write(song, name), 0, name, std::nullopt, SongTransition::gap(1)));
        }
        run.merge(request);
        auto built = ALSDocument::load(run.output());
        // The refresh takes its devices from the same template that the merge was built on.
        GuideRefreshSources sources { userLibrary, MultiTracksImporter::tracksTemplateURL() };
        EXPECT_GT(updateGuideRacks(*built, "Stock/English", {}, {}, {}, {}, { "Stock/English" }, sources), 0);
        // The volume has to be set after the refresh, which replaces the guide lanes' devices and
        // would drop a value set before it.
        setSimplerVolume(built->root(), { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, 0);
        const QString saved = run.folder() + "/Refreshed.als";
        // The rule check and the merge check below take a path and read the file, so the set must
        // be saved first.
        built->save(saved);

        // Violations that are not fatal are let through, and a fatal one reports its rule and
        // detail.
        for (const LiveVersionRules::Violation& violation : LiveVersionRules::check(saved, version))
            EXPECT_FALSE(violation.fatal) << violation.rule.toStdString() << ": " << violation.detail.toStdString();
        EXPECT_EQ(testsupport::liveInvariantFindings(*built), "");
        EXPECT_EQ(testsupport::mergeInvariantFindings(saved), "");
        // Loading the saved file must give back the same XML. The comparison sits inside
        // EXPECT_TRUE, so a mismatch does not print two whole sets.
        EXPECT_TRUE(ALSDocument::load(saved)->xmlText() == built->xmlText());
    }
}

} // namespace
