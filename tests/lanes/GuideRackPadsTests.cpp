// The pads and samples of the guide lanes: a recording put into a pad, the pads renumbered in the
// pad order, missing samples relinked, samples pointed at the voice, and Simpler volumes.
#include "lanes/GuideRackPads.h"

#include "audio/AudioFile.h"

#include "document/ALSDocument.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "sound/GuideSampleLibrary.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"
#include "support/TrackLookups.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace TemplateSongBuilder;

using testsupport::valueText;

// The size of 7 and path type of 3 are starting values, so a test can tell a rewritten reference
// from an untouched one: a fresh size differs from 7, and a pad sample turns the type from 3 to 0.
std::string fileRefXml(const std::string& path)
{
    return "<FileRef><RelativePathType Value=\"3\"/><RelativePath Value=\"\"/><Path Value=\"" + path +
           "\"/><OriginalFileSize Value=\"7\"/></FileRef>";
}

// A pad whose Simpler holds two sample parts, each with its own sample reference.
std::string twoPartPadXml(const std::string& name, int receivingNote, const std::string& samplePath = "/old/Old.wav")
{
    // Both parts start out as "Old" with start 5, end 99, duration 100 and rate 48000. A field
    // that still shows its old number afterwards was not written. Note 92 stands for key 36,
    // because pads store 128 minus the key.
    std::string parts;
    for (int i = 0; i < 2; ++i)
        parts += "<MultiSamplePart><Name Value=\"Old\"/><SampleStart Value=\"5\"/><SampleEnd Value=\"99\"/>"
                 "<SustainLoop><Start Value=\"5\"/><End Value=\"99\"/></SustainLoop>"
                 "<ReleaseLoop><Start Value=\"5\"/><End Value=\"99\"/></ReleaseLoop>"
                 "<SampleRef>" + fileRefXml(samplePath) + "<DefaultDuration Value=\"100\"/><DefaultSampleRate Value=\"48000\"/></SampleRef>"
                 "</MultiSamplePart>";
    return "<DrumBranch><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name +
           "\"/></Name><DeviceChain><OriginalSimpler>" + parts + "</OriginalSimpler></DeviceChain>"
           "<BranchInfo><ReceivingNote Value=\"" + std::to_string(receivingNote) + "\"/></BranchInfo></DrumBranch>";
}

// The caller's XML goes straight into the track's DeviceChain, so a rack, clip slots or bare
// sample references can all be tested without the full nesting of a Live track.
std::string trackXml(const std::string& name, const std::string& inside)
{
    return "<MidiTrack><Name><EffectiveName Value=\"" + name + "\"/></Name><DeviceChain>" + inside + "</DeviceChain></MidiTrack>";
}

std::unique_ptr<ALSDocument> setOf(const std::string& tracks)
{
    return ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>");
}

std::string rackXml(const std::string& pads)
{
    return "<Devices><DrumGroupDevice><Branches>" + pads + "</Branches></DrumGroupDevice></Devices>";
}

// The clip has one key track with one note. Its MidiKey holds the key itself, unlike a pad's
// ReceivingNote, so a clip on key 38 plays the pad whose note is 90.
std::string clipXml(int key)
{
    return "<MidiClip><KeyTrack><MidiKey Value=\"" + std::to_string(key) + "\"/><Notes><MidiNoteEvent Time=\"0\"/></Notes></KeyTrack></MidiClip>";
}

TEST(GuidePadSample, WritesTheFileIntoEveryReferenceAndPart)
{
    // The folder and the recordings in it are removed when this object goes out of scope, so it
    // must outlive the checks that read file sizes.
    QTemporaryDir dir;
    struct Case {
        const char* file;
        int rate;
        int frames;
        const char* end;
    };
    // The expected end is the last frame, counted from 0: 441 frames end at 440 and 100 frames at
    // 99. The empty file is the edge case, where frames minus one would fall below the start.
    const Case cases[] { { "Verse 2.wav", 44100, 441, "440" }, { "Half.wav", 22050, 100, "99" }, { "Empty.wav", 44100, 0, "0" } };
    for (const Case& c : cases) {
        const QString path = testsupport::writeFrames(dir.filePath(QString::fromUtf8(c.file)), c.rate, 2, c.frames,
                                                      [](int64_t, int) { return 0.25f; });
        const auto doc = ALSDocument::fromXMLText(twoPartPadXml("VERSE", 92));
        // The pad is the document's root here. It is a handle on the document, so the reads below
        // see what setPadSample wrote, and the document has to stay alive as long as the handle is
        // used.
        const XMLElement pad = doc->root();
        setPadSample(pad, path);
        const std::string base = QFileInfo(path).completeBaseName().toStdString();
        for (const XMLElement& ref : pad.descendants("SampleRef")) {
            EXPECT_EQ(valueText(ref, "FileRef/Path"), path.toStdString()) << c.file;
            EXPECT_EQ(valueText(ref, "FileRef/RelativePathType"), "0");
            // The size comes from the file on disk and replaces the 7 that fileRefXml put there.
            EXPECT_EQ(valueText(ref, "FileRef/OriginalFileSize"), std::to_string(QFileInfo(path).size()));
            EXPECT_EQ(valueText(ref, "DefaultDuration"), std::to_string(c.frames)) << c.file;
            EXPECT_EQ(valueText(ref, "DefaultSampleRate"), std::to_string(c.rate)) << c.file;
        }
        // Without this count, a pad that lost its parts would pass the loop below with nothing
        // checked.
        ASSERT_EQ(pad.descendants("MultiSamplePart").size(), 2u);
        for (const XMLElement& part : pad.descendants("MultiSamplePart")) {
            EXPECT_EQ(valueText(part, "Name"), base);
            EXPECT_EQ(valueText(part, "SampleStart"), "0");
            // A 0-frame file ends at 0, never at -1.
            for (const char* end : { "SampleEnd", "SustainLoop/End", "ReleaseLoop/End" })
                EXPECT_EQ(valueText(part, end), c.end) << c.file << " " << end;
            EXPECT_EQ(valueText(part, "SustainLoop/Start"), "0");
        }
    }
}

// An m4a recording is decoded for its length: the frames without the encoder's priming and
// padding, and its own rate.
TEST(GuidePadSample, M4aRecordingsAreProbedForFramesAndRate)
{
    QTemporaryDir dir;
    for (const int rate : { 44100, 22050 }) {
        const std::optional<QString> path = testsupport::writeAacM4a(dir.filePath(QStringLiteral("Chorus %1.m4a").arg(rate)), 1.5, rate);
        // The skip leaves the whole test at the first rate that cannot be encoded, so the other
        // rate is not tried either.
        if (!path)
            GTEST_SKIP() << "this FFmpeg build has no native AAC encoder";
        const std::unique_ptr<AudioFile> probe = AudioFile::open(*path);
        ASSERT_TRUE(probe);
        const int64_t frames = probe->format().frames;
        // The tolerance is one AAC frame of 1024 samples. At 44100 Hz, 1.5 seconds are 66150
        // frames, so the probe must report between 65126 and 67174. The exact count then serves as
        // the expected duration below.
        EXPECT_NEAR(double(frames), 1.5 * rate, 1024) << rate;

        const auto doc = ALSDocument::fromXMLText(twoPartPadXml("CHORUS", 92));
        const XMLElement pad = doc->root();
        setPadSample(pad, *path);
        for (const XMLElement& ref : pad.descendants("SampleRef")) {
            EXPECT_EQ(valueText(ref, "FileRef/Path"), path->toStdString());
            EXPECT_EQ(valueText(ref, "DefaultDuration"), std::to_string(frames)) << rate;
            EXPECT_EQ(valueText(ref, "DefaultSampleRate"), std::to_string(rate));
        }
        for (const XMLElement& part : pad.descendants("MultiSamplePart")) {
            // The end is the last frame counted from 0, as for the wav files, so it is one less
            // than the duration written to the sample reference.
            EXPECT_EQ(valueText(part, "SampleEnd"), std::to_string(frames - 1)) << rate;
            EXPECT_EQ(valueText(part, "Name"), QFileInfo(*path).completeBaseName().toStdString());
        }
    }
}

// The path and the part name change even if the file cannot be read as audio, while the duration
// and the end frame keep their old values because no frame count is known.
TEST(GuidePadSample, UnreadableFilesGetTheirPathOnly)
{
    QTemporaryDir dir;
    const QString notAudio = testsupport::writeBytes(dir.filePath("Note.wav"), "not audio");
    for (const QString& path : { dir.filePath("Missing.wav"), notAudio }) {
        const auto doc = ALSDocument::fromXMLText(twoPartPadXml("VERSE", 92));
        const XMLElement pad = doc->root();
        setPadSample(pad, path);
        const XMLElement ref = pad.firstDescendant("SampleRef");
        EXPECT_EQ(valueText(ref, "FileRef/Path"), path.toStdString());
        // "not audio" is 9 bytes long, so the file that exists gets its true size. The missing
        // file has no size to read, and the 7 from fileRefXml stays.
        EXPECT_EQ(valueText(ref, "FileRef/OriginalFileSize"), path == notAudio ? "9" : "7");
        EXPECT_EQ(valueText(ref, "DefaultDuration"), "100");
        EXPECT_EQ(valueText(pad.firstDescendant("MultiSamplePart"), "SampleEnd"), "99");
        EXPECT_EQ(valueText(pad.firstDescendant("MultiSamplePart"), "Name"), QFileInfo(path).completeBaseName().toStdString());
    }
}

TEST(GuidePadNames, StripDashNumber)
{
    // One trailing dash with digits goes, so "A-B-12" becomes "A-B" and keeps its inner dash. A
    // dash without digits or with letters after it stays, and so does a number at the front, as in
    // "03 - Verse-2".
    const std::pair<const char*, const char*> cases[] { { "INTRO-2", "INTRO" }, { "A-B-12", "A-B" }, { "PRE-CHORUS", "PRE-CHORUS" },
        { "VERSE-", "VERSE-" }, { "VERSE", "VERSE" }, { "03 - Verse-2", "03 - Verse" } };
    for (const auto& [name, stripped] : cases)
        EXPECT_EQ(stripDashNumber(QString::fromUtf8(name)), QString::fromUtf8(stripped)) << name;
}

TEST(GuidePadOrder, ReordersPadsAndOptionallyTheirClipNotes)
{
    // Notes 92, 91 and 90 put COUNT on key 36, INTRO on 37 and VERSE on 38.
    const std::string pads = twoPartPadXml("COUNT", 92) + twoPartPadXml("INTRO", 91) + twoPartPadXml("VERSE", 90);
    // The clip on 38 plays VERSE before the reorder. No pad is on 60, so that clip must keep its
    // key in both runs.
    const std::string clipSlots = "<MainSequencer><ClipSlotList>" + clipXml(38) + clipXml(60) + "</ClipSlotList></MainSequencer>";
    for (const bool move : { false, true }) {
        const auto doc = setOf(trackXml("+GUIDE", rackXml(pads) + clipSlots) + trackXml("+JUMPGUIDE", rackXml(pads)));
        const XMLElement root = doc->root();
        // "Verse" has to match the pad VERSE whatever its case. COUNT is not in the order, so it
        // goes behind the pads that are.
        const QStringList order { QStringLiteral("Verse"), QStringLiteral("INTRO") };
        // The result is 3 with and without moving the clips, though INTRO keeps note 91. It
        // therefore stands for the pads of the reordered rack, not for changed notes or clip keys.
        EXPECT_EQ(reorderGuideRackPads(root, order, move), 3);
        const std::vector<XMLElement> branches = root.descendants("DrumBranch");
        // COUNT, INTRO, VERSE in branch order: VERSE took 36, INTRO 37, COUNT 38.
        EXPECT_EQ(valueText(branches[0], "BranchInfo/ReceivingNote"), "90");
        EXPECT_EQ(valueText(branches[1], "BranchInfo/ReceivingNote"), "91");
        EXPECT_EQ(valueText(branches[2], "BranchInfo/ReceivingNote"), "92");
        // "+JUMPGUIDE" lanes are no guide lanes here.
        EXPECT_EQ(valueText(branches[3], "BranchInfo/ReceivingNote"), "92");
        const std::vector<XMLElement> keys = root.descendants("MidiKey");
        // VERSE went from key 38 to 36. With the move its clip follows to 36 and still plays
        // VERSE; without it the clip stays on 38, where COUNT now is.
        EXPECT_EQ(valueText(keys[0], ""), move ? "36" : "38");
        EXPECT_EQ(valueText(keys[1], ""), "60");
        // A second run finds the pads already in order and must report no change, so the reorder
        // can be repeated without shifting notes or clips again.
        EXPECT_EQ(reorderGuideRackPads(root, order, move), 0);
    }
}

TEST(GuidePadOrder, OnePadOrAnUnreadableNoteIsLeftAlone)
{
    // The second pad's note "x" is no number, which leaves VERSE as the one pad with a usable key.
    // There is nothing to swap it with, so the count is 0.
    const auto doc = setOf(trackXml("+GUIDE", rackXml(twoPartPadXml("VERSE", 90) + "<DrumBranch><BranchInfo><ReceivingNote Value=\"x\"/></BranchInfo></DrumBranch>")));
    EXPECT_EQ(reorderGuideRackPads(doc->root(), { QStringLiteral("INTRO") }, true), 0);
}

TEST(GuidePadOrder, PadsOfTheFirstGuideLane)
{
    // This pad has no name, holds its note directly instead of in BranchInfo, and names its sample
    // by relative path alone. Note 94 gives key 34.
    const std::string unnamed = "<DrumBranch><SampleRef><FileRef><RelativePath Value=\"Samples/03 - Bridge-2.wav\"/></FileRef></SampleRef>"
                                "<ReceivingNote Value=\"94\"/></DrumBranch>";
    const auto doc = setOf(trackXml("DRUMS", rackXml(twoPartPadXml("KICK", 100))) +
                           trackXml("+GUIDE 1", rackXml(twoPartPadXml("Verse", 90) + unnamed + twoPartPadXml("Intro", 92))) +
                           trackXml("+GUIDE 2", rackXml(twoPartPadXml("Outro", 80))));
    const std::vector<GuideRackPad> pads = guideRackPadsOfRoot(doc->root());
    // Pads come back sorted by key, not in branch order: 34, 36, 38 from notes 94, 92, 90. The
    // nameless pad shows "?" and carries its sample's name without the extension and the trailing
    // "-2"; named pads leave that field empty.
    const std::vector<GuideRackPad> expected { { "?", 34, "03 - Bridge" }, { "Intro", 36, "" }, { "Verse", 38, "" } };
    EXPECT_EQ(pads, expected);
    // A set without a guide lane gives an empty list; the pads of DRUMS are not taken instead.
    EXPECT_TRUE(guideRackPadsOfRoot(setOf(trackXml("DRUMS", rackXml(twoPartPadXml("KICK", 100))))->root()).empty());
}

TEST(GuidePadOrder, DefaultOrderComesFromTheShippedTemplate)
{
    const QStringList& order = defaultGuidePadOrder();
    // The assert ends the test on a wrong size, so first() below is not called on an empty list.
    ASSERT_EQ(order.size(), 80);
    EXPECT_EQ(order.first(), QStringLiteral("INTRO"));
}

// Gives each test its own user library with a few cues of one voice, plus a sample outside that
// voice. The paths depend on the temporary folder, so they are built in SetUp.
class GuideSampleRelinking : public ::testing::Test {
protected:
    void SetUp() override
    {
        userLibrary = dir.filePath("User Library");
        main = GuidePack::familyMainURL(userLibrary, QStringLiteral("Stock/English"));
        // INTRO exists as both .aif and .wav, so a lookup by name has to choose between two files.
        // The mixed case of the names matters too, as references may spell a cue differently.
        for (const char* name : { "VERSE.wav", "ONE.wav", "INTRO.aif", "INTRO.wav", "Chorus.wav" })
            testsupport::writeTone(QDir(main).filePath(QString::fromUtf8(name)), 0.01);
        // This file shares its name with a cue of the voice but lies elsewhere. If an existing
        // sample were relinked by mistake, its path would visibly change.
        existing = testsupport::writeTone(dir.filePath("Here/VERSE.wav"), 0.01);
    }

    QString sample(const char* name) const { return QDir(main).filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    QString userLibrary;
    QString main;
    QString existing;
};

TEST_F(GuideSampleRelinking, MissingReferencesFindTheVoiceSample)
{
    // Nothing creates this folder, so each path below it counts as missing.
    const QString gone = dir.filePath("Gone/");
    // In order: a track number and variant around the cue name, a digit for a number word, a
    // number without a word, a cue with two candidate files, a file that exists, and a missing
    // mp3.
    const std::string refs[] { fileRefXml((gone + "03 - Verse-2.wav").toStdString()), fileRefXml((gone + "1.wav").toStdString()),
        fileRefXml((gone + "13.wav").toStdString()), fileRefXml((gone + "Intro.wav").toStdString()),
        fileRefXml(existing.toStdString()), fileRefXml((gone + "Verse.mp3").toStdString()) };
    std::string inside;
    for (const std::string& ref : refs)
        inside += "<SampleRef>" + ref + "</SampleRef>";
    const auto doc = setOf(trackXml("+GUIDE", inside) + trackXml("+JUMPGUIDE", "<SampleRef>" + refs[0] + "</SampleRef>"));
    const XMLElement root = doc->root();

    // The first four references change. The existing file and the missing mp3 keep their paths,
    // and so does the reference in "+JUMPGUIDE", although the same path is relinked in "+GUIDE".
    EXPECT_EQ(relinkMissingGuideSamples(root, QStringLiteral("Stock/English"), userLibrary), 4);
    const std::vector<XMLElement> paths = root.descendants("Path");
    const QString blank = GuidePack::blankTempoAudioFile(userLibrary).value_or(QString());
    EXPECT_EQ(valueText(paths[0], ""), sample("VERSE.wav").toStdString());
    EXPECT_EQ(valueText(paths[1], ""), sample("ONE.wav").toStdString());
    // No number word above twelve: the blank file stands in.
    EXPECT_EQ(valueText(paths[2], ""), blank.toStdString());
    // With both an .aif and a .wav at hand, the .wav is taken.
    EXPECT_EQ(valueText(paths[3], ""), sample("INTRO.wav").toStdString());
    EXPECT_EQ(valueText(paths[4], ""), existing.toStdString());
    EXPECT_EQ(valueText(paths[5], ""), (gone + "Verse.mp3").toStdString());
    EXPECT_EQ(valueText(paths[6], ""), (gone + "03 - Verse-2.wav").toStdString());
    // The size has to follow the path, or the reference would describe the new file with the old
    // file's 7 bytes.
    EXPECT_EQ(valueText(root.descendants("OriginalFileSize")[0], ""), std::to_string(QFileInfo(sample("VERSE.wav")).size()));
}

TEST_F(GuideSampleRelinking, SampleRefPointsAtTheFamilysCueEvenWhenTheFileExists)
{
    // Relinking missing samples would leave this path alone, since the file is there. setSampleRef
    // goes by the cue name instead: "02 - Chorus-3" comes down to Chorus, and the .aif gives way
    // to the voice's .wav.
    const QString oldChorus = testsupport::writeTone(dir.filePath("Old/02 - Chorus-3.aif"), 0.01);
    const auto doc = setOf(trackXml("+LOOPGUIDE", "<SampleRef>" + fileRefXml(oldChorus.toStdString()) + "</SampleRef>"
                                    "<SampleRef>" + fileRefXml("/x/Unheard Cue.wav") + "</SampleRef>"));
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    // The pack is an optional and is dereferenced below, so the test must stop here if the folder
    // gives none.
    ASSERT_TRUE(pack);
    // The voice has no "Unheard Cue", so that reference keeps its path and the count is 1 for two
    // references.
    EXPECT_EQ(setSampleRef(doc->root(), *pack, QStringLiteral("Stock/English")), 1);
    const std::vector<XMLElement> paths = doc->root().descendants("Path");
    EXPECT_EQ(valueText(paths[0], ""), sample("Chorus.wav").toStdString());
    EXPECT_EQ(valueText(paths[1], ""), "/x/Unheard Cue.wav");
}

TEST(GuideSimplerVolume, SetsTheFirstVolumeThatHasAManual)
{
    // The first Volume has no Manual and must be passed over. The next in document order sits
    // inside Player and is the one to set; the last, with value 2, must stay.
    const std::string simpler = "<OriginalSimpler><Volume><Other/></Volume><Player><Volume><Manual Value=\"1\"/></Volume></Player>"
                                "<Volume><Manual Value=\"2\"/></Volume></OriginalSimpler>";
    const auto doc = setOf(trackXml("+GUIDE", simpler + simpler) + trackXml("DRUMS", simpler) + trackXml("CLICK", simpler));
    const XMLElement root = doc->root();
    // The two Simplers of "+GUIDE" make 2. No lane is named "+LOOPGUIDE" here, and a name without
    // a lane adds nothing.
    EXPECT_EQ(setSimplerVolume(root, { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, -6.5), 2);
    // Each Simpler adds two entries: 0 to 3 belong to "+GUIDE", 4 and 5 to DRUMS, 6 and 7 to
    // CLICK. The handles are taken once and show later writes too.
    const std::vector<XMLElement> manuals = root.descendants("Manual");
    EXPECT_EQ(valueText(manuals[0], ""), "-6.5");
    EXPECT_EQ(valueText(manuals[1], ""), "2");
    EXPECT_EQ(valueText(manuals[2], ""), "-6.5");
    EXPECT_EQ(valueText(manuals[4], ""), "1");
    EXPECT_EQ(setClickSimplerVolume(root, 0), 1);
    EXPECT_EQ(valueText(manuals[6], ""), "0");
    // Neither value is a usable volume, so the call reports 0 and leaves the earlier -6.5 in
    // place.
    for (const double bad : { std::nan(""), std::numeric_limits<double>::infinity() })
        EXPECT_EQ(setSimplerVolume(root, { QStringLiteral("+GUIDE") }, bad), 0);
    EXPECT_EQ(valueText(manuals[0], ""), "-6.5");
}

} // namespace
