// A drum rack of guide cues turned into a family: the pads and their cue names, where their
// samples are found, cropped copies, the rack copy that plays the new files, and what is refused.
#include "document/ALSDocument.h"
#include "sound/ClickFamilies.h"
#include "sound/GuideRackImport.h"
#include "sound/PackTree.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

namespace {

using namespace GuideRackImport;

// Builds a small drum rack in a temporary tree before each test, then reads its pads or imports it
// and checks what landed on disk. readPads turns the rack into a Report of pads; importRack does
// the same and, when its last argument is true, also writes one sample per pad and a rack copy
// that points at them. Most checks reopen those files rather than rely on the report alone. The
// tests share only the rack path and the recordings made in SetUp, so the frame counts chosen
// there return in many expected values.
class GuideRackImportTest : public soundtest::PackTree {
protected:
    void SetUp() override
    {
        // The base class goes first because every line below asks it for a path in its tree.
        PackTree::SetUp();
        // The lengths 1000, 2000, 500 and 300 are the last field of each pad the reading test
        // expects, so changing one means changing that table and the end values of the rack copy
        // too. The stereo 24-bit AIFF is the only sample the rack crops, which lets the import
        // test check that a crop keeps channels and format.
        recording(path("rack/Verse.wav"), 1000);
        recording(path("rack/Break.aif"), 2000, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
        recording(path("rack/Chorus.wav"), 500);
        // Lies in a subfolder of the search folder and not beside the rack, so it is found only
        // when a search folder is given and searched in depth.
        recording(path("search/Sub/PreChorus.wav"), 300);
        std::string xml = testsupport::readFixture("sound/Guides.xml");
        // Puts the real folder in place of each marker; 9 is the length of the marker. The search
        // starts from the beginning after every replacement, so the loop ends only because the
        // inserted path does not contain the marker itself.
        for (size_t at; (at = xml.find("@SAMPLES@")) != std::string::npos;)
            xml.replace(at, 9, path("rack").toStdString());
        rack = testsupport::writeGzip(path("rack/Guides.adg"), xml);
    }
    QString main(const char* file) const { return guide("Band/Guides/MAIN/") + QString::fromUtf8(file); }
    // Keeps pad order and repeats, so two pads that share a cue give two entries.
    static std::vector<QString> cues(const Report& report)
    {
        std::vector<QString> names;
        for (const Pad& pad : report.pads)
            names.push_back(pad.cueName);
        return names;
    }
    // Gives -1 for a file that cannot be opened, so a missing file fails a comparison with a real
    // length instead of crashing the test.
    static int64_t framesOf(const QString& file)
    {
        const std::unique_ptr<AudioFile> audio = AudioFile::open(file);
        return audio ? audio->format().frames : -1;
    }
    // Reads one value per channel of a single frame; a file that cannot be opened or read gives an
    // empty list.
    static std::vector<int32_t> frameAt(const QString& file, int64_t frame)
    {
        const std::unique_ptr<AudioFile> audio = AudioFile::open(file);
        return audio ? audio->readInt(frame, 1).value_or(std::vector<int32_t>()) : std::vector<int32_t>();
    }
    // Imports the fixture's rack with writing on and the search folder given, so all its samples
    // are found. Tests that need a missing sample, another rack or no writing call importRack
    // directly.
    Report importInto(const QString& family, const QSet<QString>& dropped = {}, const QHash<QString, QString>& renamed = {})
    {
        return importRack(rack, guideSamples(), family, { path("search") }, dropped, renamed, true);
    }

    QString rack;
};

TEST_F(GuideRackImportTest, PadsTheirCuesAndTheirSamples)
{
    // No family is given, so the name comes from the rack's file name without its extension.
    const Report report = readPads(rack, std::nullopt, { path("search") }, {});
    EXPECT_EQ(report.family, "Guides");
    // The numbers are first frame, last frame and sample length. The last frame is inclusive, so
    // 100 to 899 plays 800 frames, and a last frame of 0 means the end of the file. The pre-chorus
    // path shows the search folder at work.
    const std::vector<Pad> expected {
        { "Verse 1", "VERSE 1", path("rack/Verse.wav"), 0, 0, 1000 },
        { "Pre Chorus 2", "PRE-CHORUS 2", path("search/Sub/PreChorus.wav"), 0, 0, 300 },
        { "break  down", "BREAKDOWN", path("rack/Break.aif"), 100, 899, 2000 },
        { "Chorus", "CHORUS", path("rack/Chorus.wav"), 0, 0, 500 },
        { "chorus", "CHORUS", path("rack/Chorus.wav"), 0, 0, 500 },
    };
    EXPECT_EQ(report.pads, expected);
    // Only pads whose cue differs by more than upper case are listed: "Verse 1" to "VERSE 1" is
    // not a rename, while the added hyphen and the closed gap are.
    EXPECT_EQ(report.renamedPads(), (std::vector<std::pair<QString, QString>> { { "Pre Chorus 2", "PRE-CHORUS 2" }, { "break  down", "BREAKDOWN" } }));
    // A cue used by two pads is reported once.
    EXPECT_EQ(report.sharedCueNames(), QStringList { "CHORUS" });
    EXPECT_TRUE(report.missingPads().empty());

    // Without the search folder the missing sample stays missing.
    const Report unsearched = readPads(rack, QStringLiteral("Band/Guides"), {}, { { "Verse 1", " bridge b " }, { "Chorus", "  " } });
    EXPECT_EQ(unsearched.family, "Band/Guides");
    // A given cue name is trimmed and put in upper case, so " bridge b " becomes "BRIDGE B". A
    // blank one counts as not given, and "Chorus" keeps its default.
    EXPECT_EQ(cues(unsearched), (std::vector<QString> { "BRIDGE B", "PRE-CHORUS 2", "BREAKDOWN", "CHORUS", "CHORUS" }));
    ASSERT_EQ(unsearched.missingPads().size(), 1u);
    EXPECT_EQ(unsearched.missingPads().front().padName, "Pre Chorus 2");
}

TEST_F(GuideRackImportTest, DefaultCueNames)
{
    // Runs of spaces shrink to one and known spellings are replaced, so "kc up" becomes "KEY
    // CHANGE UP". A name without a replacement, such as "VRS 1", is only put in upper case.
    const std::vector<std::pair<const char*, const char*>> names { { "break  down", "BREAKDOWN" }, { "Pre Chorus 2", "PRE-CHORUS 2" },
        { "Verse   3", "VERSE 3" }, { "Hook 2", "HOOK 2" }, { "VRS 1", "VRS 1" }, { "turn around", "TURNAROUND" }, { "kc up", "KEY CHANGE UP" } };
    for (const auto& [pad, cue] : names)
        EXPECT_EQ(defaultCueName(QString::fromUtf8(pad)), QString::fromUtf8(cue)) << pad;
}

TEST_F(GuideRackImportTest, ImportWritesTheFamilyAndARackCopyThatPlaysIt)
{
    // Dropping ignores case: "chorus" removes both the "Chorus" and the "chorus" pad.
    const Report report = importInto("Band/Guides", { "chorus" });
    EXPECT_EQ(cues(report), (std::vector<QString> { "VERSE 1", "PRE-CHORUS 2", "BREAKDOWN" }));
    EXPECT_EQ(report.written, (QStringList { "VERSE 1", "PRE-CHORUS 2", "BREAKDOWN" }));
    EXPECT_EQ(report.cropped, QStringList { "BREAKDOWN" });
    EXPECT_EQ(report.rackURL, guide("Band/Guides/Guides.adg"));
    // Each sample is named after its cue and keeps its source's extension, and the dropped cue
    // leaves no file.
    EXPECT_EQ(treeOf(guide("Band/Guides")), (QStringList { "Guides.adg", "MAIN", "MAIN/BREAKDOWN.aif", "MAIN/PRE-CHORUS 2.wav", "MAIN/VERSE 1.wav" }));

    // A pad that plays its whole sample gets a byte for byte copy, not a re-encoded one.
    EXPECT_EQ(testsupport::fileBytes(main("VERSE 1.wav")), testsupport::fileBytes(path("rack/Verse.wav")));
    const std::unique_ptr<AudioFile> crop = AudioFile::open(main("BREAKDOWN.aif"));
    ASSERT_TRUE(crop);
    // Frames 100 to 899 inclusive make 899 - 100 + 1 = 800. The two frame comparisons below pin
    // both ends of the cut, so a shift by one would show.
    EXPECT_EQ(crop->format().frames, 800);
    EXPECT_EQ(crop->format().sndfileFormat, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    EXPECT_EQ(crop->format().channels, 2);
    EXPECT_EQ(frameAt(main("BREAKDOWN.aif"), 0), frameAt(path("rack/Break.aif"), 100));
    EXPECT_EQ(frameAt(main("BREAKDOWN.aif"), 799), frameAt(path("rack/Break.aif"), 899));

    // The copy is parsed from disk, so this checks what was really saved.
    ALSDocument copy(*report.rackURL);
    struct Branch {
        QString name, path, relativePath, start, end;
        bool operator==(const Branch&) const = default;
    };
    std::vector<Branch> branches;
    for (const XMLElement& branch : copy.root().descendants("DrumBranchPreset")) {
        const XMLElement part = branch.firstDescendant("MultiSamplePart");
        // An absent attribute reads as empty text, which then shows up in the comparison of
        // branches.
        const auto text = [](const XMLElement& e) { return QString::fromStdString(e.attributeValue("Value").value_or("")); };
        branches.push_back({ text(branch.firstChild("Name")), text(part.element("SampleRef/FileRef/Path")),
            text(part.element("SampleRef/FileRef/RelativePath")), text(part.firstChild("SampleStart")), text(part.firstChild("SampleEnd")) });
    }
    // The relative path starts at the user library, while the other path is absolute; both have to
    // name the new file.
    const QString relative = QStringLiteral("ZelkCore/Guide Samples/Band/Guides/MAIN/");
    // Start and end are rewritten to cover the new file: 1000 frames give 0 to 999, and the
    // 800-frame crop gives 0 to 799 in place of the old 100 to 899. The branches of the dropped
    // chorus pads are gone.
    const std::vector<Branch> expected {
        { "VERSE 1", main("VERSE 1.wav"), relative + "VERSE 1.wav", "0", "999" },
        { "PRE-CHORUS 2", main("PRE-CHORUS 2.wav"), relative + "PRE-CHORUS 2.wav", "0", "299" },
        { "BREAKDOWN", main("BREAKDOWN.aif"), relative + "BREAKDOWN.aif", "0", "799" },
        // A pad without a name is left as it was.
        { "", path("rack/Verse.wav"), "Samples/Verse.wav", "0", "0" },
    };
    EXPECT_EQ(branches, expected);
}

// Importing the rack copy back into its own family: its pads play the very files they would be
// copied to, which must survive.
TEST_F(GuideRackImportTest, ARackThatPlaysTheFamilysOwnFilesKeepsThem)
{
    const Report first = importInto("Band/Guides");
    ASSERT_TRUE(first.rackURL);
    // The bytes are kept before the second import, since that import writes to the same places.
    const QByteArray verse = testsupport::fileBytes(main("VERSE 1.wav"));
    const QByteArray breakdown = testsupport::fileBytes(main("BREAKDOWN.aif"));
    // Source rack and target are the same file here, as are the samples. No search folder is
    // needed because the copy holds the samples' full paths.
    const Report again = importRack(*first.rackURL, guideSamples(), QStringLiteral("Band/Guides"), {}, {}, {}, true);
    // Both chorus pads count as written although they share one file.
    EXPECT_EQ(again.written, (QStringList { "VERSE 1", "PRE-CHORUS 2", "BREAKDOWN", "CHORUS", "CHORUS" }));
    // The breakdown now plays 0 to 799 of an 800-frame file, which is all of it, so nothing is
    // cropped a second time.
    EXPECT_EQ(again.cropped, QStringList());
    EXPECT_EQ(testsupport::fileBytes(main("VERSE 1.wav")), verse);
    EXPECT_EQ(testsupport::fileBytes(main("BREAKDOWN.aif")), breakdown);
}

TEST_F(GuideRackImportTest, CropsTakeExactlyThePlayedFrames)
{
    const QString source = recording(path("crop/Source.wav"), 50);
    struct Case {
        int64_t start, end;
        int64_t frames, firstFrame;
    };
    // With 50 source frames, 0 to 48 leaves out just the last one. 10 to 0 runs to the end and
    // gives 40, 10 to 10 gives a single frame, and an end of 80 is cut back to frame 49. Every
    // round writes the same output file, so an existing one has to be replaced.
    for (const Case& c : { Case { 0, 48, 49, 0 }, Case { 10, 0, 40, 10 }, Case { 10, 10, 1, 10 }, Case { 0, 80, 50, 0 } }) {
        SCOPED_TRACE(testing::Message() << c.start << "..." << c.end);
        const QString out = writeCroppedSample(source, path("crop/Out.wav"), c.start, c.end);
        EXPECT_EQ(framesOf(out), c.frames);
        EXPECT_EQ(frameAt(out, 0), frameAt(source, c.firstFrame));
    }
    // An end before the start is an error unless the end is 0, and it must not leave a file
    // behind.
    EXPECT_THROW(writeCroppedSample(source, path("crop/Bad.wav"), 30, 20), GuideRackImport::ImportError);
    EXPECT_FALSE(QFileInfo::exists(path("crop/Bad.wav")));

    struct Played {
        int64_t start, end;
        bool cropped;
    };
    // The range counts as cropped only if it leaves frames out: 0 to 49 covers all 50 frames, as
    // do 0 to 0 and 0 to 80, while 1 to 0 skips the first.
    for (const Played& p : { Played { 0, 0, false }, Played { 0, 49, false }, Played { 0, 48, true }, Played { 1, 0, true }, Played { 0, 80, false } })
        EXPECT_EQ((Pad { "p", "P", source, p.start, p.end, 50 }.isCropped()), p.cropped) << p.start << "..." << p.end;
    // With a length of 0 there is nothing to measure the range against, so it does not count as
    // cropped.
    EXPECT_FALSE((Pad { "p", "P", source, 5, 10, 0 }.isCropped()));
}

// A float source is cropped as floats; a source libsndfile cannot write becomes a 24-bit WAV.
TEST_F(GuideRackImportTest, CropsKeepTheSourceFormatOrFallBackToWav)
{
    const QString floats = recording(path("crop/Float.wav"), 100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const QString out = writeCroppedSample(floats, path("crop/FloatOut.wav"), 20, 29);
    const std::unique_ptr<AudioFile> cropped = AudioFile::open(out);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->format().sndfileFormat, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Frames 20 to 29 must match exactly as floats, which a detour through integer samples could
    // break.
    EXPECT_EQ(cropped->readFloat(0, 10), AudioFile::open(floats)->readFloat(20, 10));

    const std::optional<QString> m4a = testsupport::writeAacM4a(path("crop/Take.m4a"), 1.0);
    if (!m4a)
        GTEST_SKIP() << "this FFmpeg build has no native AAC encoder";
    // The returned path is the one to use: the requested name ends in .m4a, but the file is
    // written as .wav.
    const QString wav = writeCroppedSample(*m4a, path("crop/TakeOut.m4a"), 1000, 4999);
    EXPECT_EQ(wav, path("crop/TakeOut.wav"));
    const std::unique_ptr<AudioFile> converted = AudioFile::open(wav);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->format().sndfileFormat, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(converted->format().frames, 4000);
}

TEST_F(GuideRackImportTest, NoPadWrittenStillWritesARackCopyWithoutNamedPads)
{
    // "breakdown" matches the cue name, not the pad's own spelling "break  down". The pre-chorus
    // is not dropped but has no sample without a search folder, so no pad is left to write.
    const Report report = importRack(rack, guideSamples(), QStringLiteral("Empty"), {}, { "verse 1", "breakdown", "CHORUS" }, {}, true);
    EXPECT_EQ(report.written, QStringList());
    ASSERT_TRUE(report.rackURL);
    ALSDocument copy(*report.rackURL);
    for (const XMLElement& branch : copy.root().descendants("DrumBranchPreset"))
        EXPECT_EQ(branch.firstChild("Name").attributeValue("Value"), "");
    // The loop above would also pass with no branches at all; the count shows that the unnamed one
    // was kept.
    EXPECT_EQ(copy.root().descendants("DrumBranchPreset").size(), 1u);
}

TEST_F(GuideRackImportTest, WriteFalseTouchesNothing)
{
    const Report report = importRack(rack, guideSamples(), QStringLiteral("Band/Guides"), { path("search") }, { "Chorus" }, {}, false);
    EXPECT_EQ(cues(report), (std::vector<QString> { "VERSE 1", "PRE-CHORUS 2", "BREAKDOWN" }));
    EXPECT_TRUE(report.written.isEmpty());
    EXPECT_FALSE(report.rackURL);
    // Not even the data folder may be created, while the report still lists the pads with the drop
    // applied.
    EXPECT_FALSE(QFileInfo::exists(data()));
}

TEST_F(GuideRackImportTest, ErrorTextsAreExact)
{
    const QString junk = testsupport::writeBytes(path("junk/Guides.adg"), "not a preset");
    try {
        readPads(junk, std::nullopt, {}, {});
        FAIL();
    } catch (const GuideRackImport::ImportError& e) {
        EXPECT_EQ(e.description(), "could not read Guides.adg as an Ableton preset");
    }
    // The first branch has a sample part but a blank name, the second a name but no sample part,
    // so neither counts as a named pad.
    const QString empty = testsupport::writeGzip(path("empty/Guides.adg"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><BranchPresets><DrumBranchPreset><Name Value=\" \" /><MultiSamplePart />"
        "</DrumBranchPreset><DrumBranchPreset><Name Value=\"Verse\" /></DrumBranchPreset></BranchPresets></Ableton>\n");
    try {
        importRack(empty, guideSamples(), std::nullopt, {}, {}, {}, true);
        FAIL();
    } catch (const GuideRackImport::ImportError& e) {
        EXPECT_EQ(e.description(), "Guides.adg has no named drum pads");
        EXPECT_EQ(std::string(e.what()), "Guides.adg has no named drum pads");
    }
}

// A "/" in a cue would name a folder, "." and ".." no file, and a family must stay below the root.
TEST_F(GuideRackImportTest, CueAndFamilyNamesThatWouldLeaveTheFolder)
{
    // The slash stays in the cue name and becomes "-" only in the file name. The pad renamed to
    // ".." is left out of the import while the others go on.
    const Report report = importInto("Band/Guides", { "CHORUS" }, { { "Verse 1", "Countin 4/4" }, { "break  down", ".." } });
    EXPECT_EQ(report.written, (QStringList { "COUNTIN 4/4", "PRE-CHORUS 2" }));
    EXPECT_EQ(treeOf(guide("Band/Guides/MAIN")), (QStringList { "COUNTIN 4-4.wav", "PRE-CHORUS 2.wav" }));

    // The second name starts inside the root but climbs out of it; like "../Out", it would end up
    // beside the guide folder.
    for (const char* family : { "../Out", "Band/../../Out", "/Out" }) {
        SCOPED_TRACE(family);
        EXPECT_THROW(importInto(QString::fromUtf8(family)), GuidePack::FileSystemError);
    }
    // Lists the whole data folder, so anything left by a refused import would show.
    EXPECT_EQ(treeOf(data()), (QStringList { "Guide Samples", "Guide Samples/Band", "Guide Samples/Band/Guides",
                                  "Guide Samples/Band/Guides/Guides.adg", "Guide Samples/Band/Guides/MAIN",
                                  "Guide Samples/Band/Guides/MAIN/COUNTIN 4-4.wav", "Guide Samples/Band/Guides/MAIN/PRE-CHORUS 2.wav" }));
    EXPECT_FALSE(QFileInfo::exists(path("User Library/ZelkCore/Out")));
}

} // namespace
