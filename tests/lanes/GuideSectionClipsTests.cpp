// A guide lane's arrangement rebuilt from sections and cue entries, the bar positions it places
// them on, and the guide test set.
#include "lanes/GuideSectionClips.h"

#include "document/BuildError.h"
#include "document/LiveVersionRules.h"
#include "document/TemplateResources.h"
#include "document/TimeSignature.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "lanes/LoadedSet.h"
#include "support/LaneSetFixture.h"
#include "support/LaneWriterFixtures.h"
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

// Runs the guide lane writer on a small hand-written set and compares the arrangement it leaves,
// then checks bar positions, cue groups and the guide test set built from a template. The text
// builders produce the set, the writer fixture loads it afresh for each test beside a saved cue
// library, and its helpers read the result back as short strings. The last fixture puts recordings
// on disk instead and runs the whole build from file to file.
const int64_t kFourFour = TimeSignature { 4, 4 }.liveEncoded();
const int64_t kSixEight = TimeSignature { 6, 8 }.liveEncoded();

using testsupport::valueText;

// Gives one session slot whose clip plays a single note on the given key. The clip is one beat
// long and coloured 13, while placed copies last a quarter beat, so a rewritten length can be told
// from a copied one.
std::string sessionClip(const std::string& name, int key)
{
    return "<ClipSlot><ClipSlot><Value><MidiClip Id=\"0\" Time=\"0\"><CurrentStart Value=\"0\"/><CurrentEnd Value=\"1\"/>"
           "<Loop><LoopStart Value=\"0\"/><LoopEnd Value=\"1\"/><OutMarker Value=\"1\"/><HiddenLoopStart Value=\"0\"/>"
           "<HiddenLoopEnd Value=\"1\"/></Loop><Name Value=\"" + name + "\"/><Color Value=\"13\"/><Notes><KeyTracks>"
           "<KeyTrack Id=\"0\"><Notes><MidiNoteEvent Time=\"0\" Duration=\"0.25\" Velocity=\"100\" NoteId=\"1\"/></Notes>"
           "<MidiKey Value=\"" + std::to_string(key) + "\"/></KeyTrack></KeyTracks></Notes></MidiClip></Value></ClipSlot></ClipSlot>";
}

// Gives one drum pad whose sample path does not exist. The receiving note counts down from 128, so
// note 60 is written as 68 and note 61 as 67.
std::string pad(int note, const std::string& name)
{
    return "<DrumBranch><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name + "\"/></Name><SampleRef><FileRef>"
           "<RelativePathType Value=\"3\"/><RelativePath Value=\"x\"/><Path Value=\"/gone/" + name + ".wav\"/>"
           "<OriginalFileSize Value=\"1\"/></FileRef><DefaultDuration Value=\"100\"/><DefaultSampleRate Value=\"44100\"/></SampleRef>"
           "<MultiSamplePart><Name Value=\"" + name + "\"/><SampleEnd Value=\"99\"/></MultiSamplePart><ReceivingNote Value=\"" + std::to_string(128 - note) + "\"/></DrumBranch>";
}

// A "+GUIDE" lane with INTRO, VERSE, CHORUS, PRE-CHORUS and a count-in as session clips, a rack of
// two pads on notes 60 and 61 and one old arrangement clip.
std::string guideSet()
{
    std::string clipSlots;
    // Keys rise in list order: INTRO 36, VERSE 37, CHORUS 38, PRE-CHORUS 39 and the count-in 40.
    // None is 60 or 61, so both pads start free.
    int key = 36;
    for (const char* name : { "INTRO", "VERSE", "CHORUS", "PRE-CHORUS", "COUNTIN 4/4" })
        clipSlots += sessionClip(name, key++);
    // The guide track comes first because lane() takes the first MidiTrack. Its old clip would
    // show up in the expected lists if a write left it in place. +LOOPGUIDE has only a name, so it
    // can be found but has no container for clips.
    return "<Ableton><LiveSet><Tracks><MidiTrack Id=\"1\"><Name><EffectiveName Value=\"+GUIDE 1\"/></Name><DeviceChain>"
           "<MainSequencer><ClipSlotList>" + clipSlots + "</ClipSlotList><ClipTimeable><ArrangerAutomation><Events>"
           "<MidiClip Id=\"9\" Time=\"3\"><Name Value=\"OLD\"/></MidiClip></Events></ArrangerAutomation></ClipTimeable></MainSequencer>"
           "<DeviceChain><Devices><DrumGroupDevice><Branches>" + pad(60, "A") + pad(61, "B") + "</Branches></DrumGroupDevice>"
           "</Devices></DeviceChain></DeviceChain></MidiTrack>"
           "<MidiTrack Id=\"2\"><Name><EffectiveName Value=\"+LOOPGUIDE\"/></Name></MidiTrack></Tracks></LiveSet></Ableton>";
}

class GuideSectionWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        userLibrary = dir.filePath("User Library");
        SoundLibrary library;
        // INTRO, CHORUS and HEY are listed with colour 20, VERSE and YO are not. The library has
        // to be saved before a write, which is handed only its folder.
        library.guideCueGroups = { { {}, QStringLiteral("Structure"), 20, { "INTRO", "CHORUS", "HEY" } } };
        ASSERT_TRUE(library.save(userLibrary));
        set = std::make_unique<LoadedSet>(ALSDocument::fromXMLText(guideSet()));
    }

    // Writes to the +GUIDE lane with the end at beat 64 and with neither a recording pack nor a
    // family. An entry is a cue name, a beat and a recording path that may be empty.
    void write(const std::vector<SectionRecord>& sections, const std::vector<GuideEntry>& entries, bool loop = false,
        bool padClips = true, const QSet<QString>& disabled = {}, std::vector<MeterPoint> meters = { { 0, kFourFour } })
    {
        set->writeGuideSectionClips("+GUIDE", sections, meters, loop, entries, 64, padClips, disabled, std::nullopt, QString(),
            userLibrary);
    }

    XMLElement lane() const { return set->doc().root().firstDescendant("MidiTrack"); }
    XMLElement events() const { return lane().element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"); }

    // "Id@Time Name" of the arrangement, in lane order.
    std::vector<std::string> arrangement() const
    {
        std::vector<std::string> texts;
        for (const XMLElement& clip : events().childElements())
            texts.push_back(clip.attributeValue("Id").value_or("-") + "@" + clip.attributeValue("Time").value_or("-") + " " +
                            valueText(clip, "Name"));
        return texts;
    }

    QTemporaryDir dir;
    QString userLibrary;
    std::unique_ptr<LoadedSet> set;
};

// Sections are given out of order and come back sorted by beat: in 4/4 the one at 16 lands at 12
// and the one at 8 at 4. Names match whatever their case, and the space in Pre Chorus finds the
// hyphenated cue.
TEST_F(GuideSectionWriter, SectionsGoToTheBarBeforeAndEntriesToTheirBeat)
{
    // The section at 24 names no cue and the one at 28 is blank, so neither is placed. The entry
    // at 20.4 is dropped because it is only 0.15 after the clip at 20.25. Entries at -1 and 64
    // fall outside the range, which includes 0 but not the end.
    write({ { 0, "Intro" }, { 16, "Chorus" }, { 8, "Pre Chorus" }, { 24, "Nothing Known" }, { 28, "  " }, { 64, "Chorus" } },
        { { "verse", 0, {} }, { "Chorus", 4.1, {} }, { "INTRO", 20, {} }, { "CHORUS", 20.25, {} }, { "Intro", 20.4, {} },
            { "Verse", -1, {} }, { "Verse", 64, {} } },
        false, true, { "CHORUS" });
    // A section at 0 and sections at or past the end place nothing; the entry 0.1 after a placed
    // clip is skipped, one a quarter beat after is placed.
    const std::vector<std::string> expected { "1@0 VERSE", "2@4 PRE-CHORUS", "3@12 CHORUS", "4@20 INTRO", "5@20.25 CHORUS" };
    EXPECT_EQ(arrangement(), expected);

    const std::vector<XMLElement> clips = events().childElements();
    const XMLElement& chorus = clips[2];
    // Start and end are arrangement beats, while the loop values count from the clip's own start:
    // 12 to 12.25 outside, 0 to 0.25 inside.
    EXPECT_EQ(valueText(chorus, "CurrentStart"), "12");
    EXPECT_EQ(valueText(chorus, "CurrentEnd"), "12.25");
    EXPECT_EQ(valueText(chorus, "Loop/LoopStart"), "0");
    EXPECT_EQ(valueText(chorus, "Loop/LoopEnd"), "0.25");
    EXPECT_EQ(valueText(chorus, "Loop/OutMarker"), "0.25");
    EXPECT_EQ(valueText(chorus, "Loop/HiddenLoopEnd"), "0.25");
    // One disabled name switches off both CHORUS clips, whether a section or an entry placed them.
    // A clip left enabled has no such element, which reads as a dash.
    EXPECT_EQ(valueText(chorus, "Disabled"), "true");
    EXPECT_EQ(valueText(clips[4], "Disabled"), "true");
    EXPECT_EQ(valueText(clips[0], "Disabled"), "-");
    // Colours come from the cue groups; a cue no group lists keeps its own.
    EXPECT_EQ(valueText(chorus, "Color"), "20");
    EXPECT_EQ(valueText(clips[0], "Color"), "13");
    // The session clips stay where they were.
    EXPECT_EQ(sessionClipNames(lane()).size(), 5u);
}

// With the loop flag a clip names the section that is ending, one bar before the next one begins.
// Intro runs from 1 to 8 and is named at 4, Verse from 8 to 16 and is named at 12. Chorus has no
// section after it and gets no clip.
TEST_F(GuideSectionWriter, LoopFlagNamesTheLastBarOfEachSection)
{
    write({ { 16, "Chorus" }, { 1, "Intro" }, { 8, "Verse" } }, {}, true);
    const std::vector<std::string> expected { "1@4 INTRO", "2@12 VERSE" };
    EXPECT_EQ(arrangement(), expected);
}

// With a family, a section spelled by the family's alias finds its cue, and placed clips take
// the family's recording name, else the normal cue name.
TEST_F(GuideSectionWriter, FamilyAliasesAndRecordingNames)
{
    const QString samples = GuidePack::guideSamplesURL(userLibrary);
    testsupport::writeTone(QDir(GuidePack::familyMainURL(userLibrary, QStringLiteral("Other/Spanish"))).filePath("coro.wav"), 0.01);
    testsupport::writeBytes(QDir(samples).filePath("Other/Spanish/aliases.json"), R"({"CHORUS": "coro"})");
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(samples);
    ASSERT_TRUE(pack);
    // Coro at 8 resolves to the CHORUS cue and lands at 4 under the recording's name. INTRO and
    // VERSE have no recording in this family and keep their cue names.
    set->writeGuideSectionClips("+GUIDE", { { 8, "Coro" }, { 16, "Intro" } }, { { 0, kFourFour } }, false, { { "verse", 20, {} } }, 64,
        true, {}, pack, "Other/Spanish", userLibrary);
    const std::vector<std::string> expected { "1@4 coro", "2@12 INTRO", "3@20 VERSE" };
    EXPECT_EQ(arrangement(), expected);
    // The copy of the CHORUS clip still plays its pad.
    EXPECT_EQ(valueText(events().childElements()[0], "Notes/KeyTracks/KeyTrack/MidiKey"), "38");
}

// A name without a session clip needs a recording and a pad. Pads are taken from the end of the
// rack, so Hey gets note 61 and Yo note 60, and the later hey reuses 61. Third finds no pad left,
// even though its recording already sits on Yo's, and Bare has no recording; neither leaves a
// clip.
TEST_F(GuideSectionWriter, RecordingsTakeTheLastFreePadOnce)
{
    const QString hey = testsupport::writeTone(dir.filePath("Hey.wav"), 0.01);
    const QString yo = testsupport::writeTone(dir.filePath("Yo.wav"), 0.01);
    write({}, { { "Hey", 4, hey }, { "Yo", 8, yo }, { "hey", 12, hey }, { "Third", 16, yo }, { "Bare", 20, {} } });

    const std::vector<std::string> expected { "1@4 HEY", "2@8 YO", "3@12 HEY" };
    EXPECT_EQ(arrangement(), expected);
    const std::vector<XMLElement> clips = events().childElements();
    EXPECT_EQ(valueText(clips[0], "Notes/KeyTracks/KeyTrack/MidiKey"), "61");
    EXPECT_EQ(valueText(clips[1], "Notes/KeyTracks/KeyTrack/MidiKey"), "60");
    EXPECT_EQ(valueText(clips[2], "Notes/KeyTracks/KeyTrack/MidiKey"), "61");
    EXPECT_EQ(valueText(clips[0], "CurrentEnd"), "4.25");
    EXPECT_EQ(valueText(clips[0], "Color"), "20");
    EXPECT_EQ(valueText(clips[1], "Color"), "13");

    const std::vector<XMLElement> pads = lane().descendants("DrumBranch");
    EXPECT_EQ(valueText(pads[1], "Name/EffectiveName"), "HEY");
    EXPECT_EQ(valueText(pads[1], "Name/UserName"), "HEY");
    EXPECT_EQ(valueText(pads[1], "SampleRef/FileRef/Path"), hey.toStdString());
    // The pad held relative type 3 before. Type, path and size must change together, or the
    // reference would still partly describe the old sample.
    EXPECT_EQ(valueText(pads[1], "SampleRef/FileRef/RelativePathType"), "0");
    EXPECT_EQ(valueText(pads[1], "SampleRef/FileRef/OriginalFileSize"), std::to_string(QFileInfo(hey).size()));
    EXPECT_EQ(valueText(pads[0], "Name/EffectiveName"), "YO");
    // The pad's lengths are the recording's (0.01 s at 8 kHz), not those of the sample it held.
    EXPECT_EQ(valueText(pads[1], "SampleRef/DefaultDuration"), "80");
    EXPECT_EQ(valueText(pads[1], "SampleRef/DefaultSampleRate"), "8000");
    EXPECT_EQ(valueText(pads[1], "MultiSamplePart/SampleEnd"), "79");
    EXPECT_EQ(valueText(pads[1], "MultiSamplePart/Name"), "Hey");
}

TEST_F(GuideSectionWriter, PadKeysAlreadyPlayedOrNoPadClipsPlaceNothing)
{
    const QString hey = testsupport::writeTone(dir.filePath("Hey.wav"), 0.01);
    set = std::make_unique<LoadedSet>(ALSDocument::fromXMLText(
        std::string(guideSet()).replace(std::string(guideSet()).find("</ClipSlotList>"), 0, sessionClip("KEYS", 60) + sessionClip("BASS", 61))));
    // The session clips on 60 and 61 are placed first and hold both pads.
    write({}, { { "Keys", 2, {} }, { "Bass", 3, {} }, { "Hey", 4, hey } });
    const std::vector<std::string> expected { "1@2 KEYS", "2@3 BASS" };
    EXPECT_EQ(arrangement(), expected);

    // A fresh set has both pads free, so here it is the pad clip flag alone that stops Hey. The
    // old arrangement clip is removed all the same.
    set = std::make_unique<LoadedSet>(ALSDocument::fromXMLText(guideSet()));
    write({}, { { "Hey", 4, hey } }, false, false);
    EXPECT_TRUE(arrangement().empty());
    EXPECT_EQ(valueText(lane().firstDescendant("DrumBranch"), "Name/EffectiveName"), "A");
}

// +JUMPGUIDE matches no track, while +LOOPGUIDE is found but cannot hold arrangement clips, hence
// two kinds of error. Neither may leave a partial change, so the text taken first must still match
// at the end.
TEST_F(GuideSectionWriter, AMissingLaneOrContainerChangesNothing)
{
    const std::string before = set->doc().xmlText();
    try {
        set->writeGuideSectionClips("+JUMPGUIDE", {}, {}, false, { { "INTRO", 4, {} } }, 8, true, {}, std::nullopt, "", userLibrary);
        ADD_FAILURE() << "no lane";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::trackNotFound);
        EXPECT_EQ(error.description(), QStringLiteral("Template track “+JUMPGUIDE” not found."));
    }
    try {
        set->writeGuideSectionClips("+LOOPGUIDE", {}, {}, false, { { "INTRO", 4, {} } }, 8, true, {}, std::nullopt, "", userLibrary);
        ADD_FAILURE() << "no container";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::clipContainerNotFound);
        EXPECT_EQ(error.description(), QStringLiteral("Clip container for track “+LOOPGUIDE” not found."));
    }
    EXPECT_EQ(set->doc().xmlText(), before);
}

// Beats are quarter notes, so a 4/4 bar lasts 4 and a 6/8 bar 3. The result is the last bar start
// before the beat: 8 gives 4, 9 gives 8, and nothing goes below 0.
TEST(GuideBarPositions, PreviousBarStart)
{
    struct Case {
        std::vector<MeterPoint> meters;
        double beat;
        double expected;
    };
    // 4.0000001 counts as lying on the bar at 4 and so gives 0, which keeps rounding noise from
    // picking the bar just begun. Without meters 4/4 is assumed. Points may come unsorted: with
    // 6/8 from beat 8 the bars start at 0, 4, 8, 11 and 14, so 14 gives 11.
    const Case cases[] {
        { { { 0, kFourFour } }, 8, 4 },
        { { { 0, kFourFour } }, 2, 0 },
        { { { 0, kFourFour } }, 0, 0 },
        { { { 0, kFourFour } }, 4.0000001, 0 },
        { {}, 9, 8 },
        { { { 0, kFourFour }, { 8, kSixEight } }, 11, 8 },
        { { { 8, kSixEight }, { 0, kFourFour } }, 14, 11 },
        // Before the first point its meter runs from 0.
        { { { 8, kSixEight } }, 7, 6 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(previousBarStart(c.meters, c.beat, 16), c.expected) << c.beat;

    // A meter change starts a new bar at once and cuts the running one short: the bar from 6 ends
    // at 8 instead of 9. The list runs on past the requested end of 12 to the next start, 14.
    EXPECT_EQ(barStarts({ { 8, kSixEight } }, 12), (std::vector<double> { 0, 3, 6, 8, 11, 14 }));
    EXPECT_EQ(barStarts({ { 0, kFourFour }, { 2, kSixEight } }, 6), (std::vector<double> { 0, 2, 5, 8 }));
}

// The key is the cue name trimmed, in upper case and without its trailing number, so numbered
// repeats share a group. A bare number leaves an empty key.
TEST(GuideCueGroups, KeyAndColour)
{
    EXPECT_EQ(cueGroupKey(" verse 2 "), "VERSE");
    EXPECT_EQ(cueGroupKey("Pre-Chorus 12"), "PRE-CHORUS");
    EXPECT_EQ(cueGroupKey("7"), "");
    // Verse 2 reduces to VERSE and takes 20 from the first group; Verse 3 in the second does not
    // change that. A name in no group gives no colour rather than a default.
    const std::vector<SoundLibrary::CueGroup> groups { { {}, "A", 20, { "VERSE" } }, { {}, "B", 5, { "Verse 3", "Chorus" } } };
    EXPECT_EQ(cueGroupColor("Verse 2", groups), 20);
    EXPECT_EQ(cueGroupColor("CHORUS", groups), 5);
    EXPECT_EQ(cueGroupColor("Bridge", groups), std::nullopt);
}

class GuideTestSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        userLibrary = dir.filePath("User Library");
        const QString main = GuidePack::familyMainURL(userLibrary, QStringLiteral("Stock/English"));
        for (const char* name : { "INTRO", "VERSE", "CHORUS" })
            testsupport::writeTone(QDir(main).filePath(QString::fromUtf8(name) + ".wav"), 0.01);
    }

    // The lane set with BRIDGE, VERSE, CHORUS and a count-in in its guide lane's session.
    QString smallTemplate()
    {
        const auto doc = lanefixture::load();
        const XMLElement guide = testsupport::trackNamedIn(doc->root(), "+GUIDE");
        // Renames INTRO to BRIDGE and takes the VERSE clip out, so the build finds BRIDGE and
        // CHORUS. The clip list is complete before the loop starts, so detaching one does not
        // disturb the walk. The loop variable is const, so the setter is called on a copy of the
        // handle, which still refers to the same node.
        for (const XMLElement& clip : guide.element("DeviceChain/MainSequencer/ClipSlotList").descendants("MidiClip")) {
            if (valueText(clip, "Name") == "INTRO")
                XMLElement(clip).setValue("Name", "BRIDGE");
            else if (valueText(clip, "Name") == "VERSE")
                doc->detach(clip);
        }
        const QString path = dir.filePath("Template.als");
        doc->save(path);
        return path;
    }

    static std::string lastClipText(const XMLElement& root, const char* lane)
    {
        const std::vector<std::string> texts = testsupport::laneClipTexts(testsupport::trackNamedIn(root, lane));
        return texts.empty() ? "-" : texts.back();
    }

    QTemporaryDir dir;
    QString userLibrary;
};

TEST_F(GuideTestSet, EveryCueOnceTwoBeatsApart)
{
    for (const LiveVersion version : LiveVersions::allCases) {
        SCOPED_TRACE(version == LiveVersion::live11 ? "Live 11" : "Live 12");
        // Each version writes to the same path, so a later build has to replace the file of the
        // one before.
        const QString output = dir.filePath("Guide Test Set.als");
        EXPECT_EQ(buildGuideTestSet(smallTemplate(), output, {}, version, userLibrary, QString()), output);

        const auto built = ALSDocument::load(output);
        const XMLElement root = built->root();
        const std::vector<std::string> guide = testsupport::laneClipTexts(testsupport::trackNamedIn(root, "+GUIDE"));
        EXPECT_EQ(guide, (std::vector<std::string> { "4-4.25 BRIDGE", "6-6.25 CHORUS" }));
        EXPECT_EQ(lastClipText(root, "TEMPO").substr(0, 4), "0-12");
        // Nothing the set plays is missing: the template's samples found the voice or the blank.
        for (const char* lane : { "+GUIDE", "TEMPO" })
            for (const XMLElement& fileRef : testsupport::trackNamedIn(root, lane).descendants("FileRef")) {
                const QString path = QString::fromStdString(valueText(fileRef, "Path"));
                EXPECT_TRUE(QFileInfo::exists(path)) << lane << ": " << path.toStdString();
            }
        for (const LiveVersionRules::Violation& violation : LiveVersionRules::check(output, version))
            EXPECT_FALSE(violation.fatal) << violation.rule.toStdString() << ": " << violation.detail.toStdString();
    }
}

TEST_F(GuideTestSet, UnreadableTemplateFails)
{
    // The file begins with the gzip signature but no valid compressed data follows, so unpacking
    // it fails. No output may remain that could be taken for a finished set.
    const QString corrupt = testsupport::writeBytes(dir.filePath("Corrupt.als"), "\x1f\x8b not gzip");
    EXPECT_THROW(buildGuideTestSet(corrupt, dir.filePath("Out.als"), {}, LiveVersion::live12, userLibrary, QString()), DocumentError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Out.als")));
}

// With two beats between cues, the last of 80 starts at 4 + 79 x 2 = 162. The tempo clip ends at
// 168, six beats after that start, just as in the small set, where the last cue starts at 6 and
// the clip ends at 12.
TEST_F(GuideTestSet, ShippedTemplatePlaysItsEightyCues)
{
    const QString output = dir.filePath("Guide Test Set.als");
    buildGuideTestSet(MultiTracksImporter::tracksTemplateURL(), output, {}, LiveVersion::live12, userLibrary, QString());
    const auto built = ALSDocument::load(output);
    const std::vector<std::string> guide = testsupport::laneClipTexts(testsupport::trackNamedIn(built->root(), "+GUIDE"));
    ASSERT_EQ(guide.size(), 80u);
    EXPECT_EQ(guide.front(), "4-4.25 ACAPELLA");
    EXPECT_EQ(guide.back().substr(0, 3), "162");
    EXPECT_EQ(lastClipText(built->root(), "TEMPO").substr(0, 5), "0-168");
}

} // namespace
