// The rescan of "Guide Samples": families get MAIN and _Imported, recordings move into MAIN,
// " Guides" folders become families, language prefixes go, group folders and links are left
// alone; and unpacking a damaged zip.
#include "sound/GuideSampleLibrary.h"
#include "sound/ImportError.h"
#include "sound/PackTree.h"
#include "sound/SampleFolderUpkeep.h"
#include "support/TestSupport.h"

namespace {

using namespace GuidePack;

// Each rescan test builds a tree, runs the rescan once and compares the whole listing. Folders and
// hidden files are listed too, so an emptied folder left behind or an extra MAIN fails the test
// just as a lost recording does.
class UpkeepTest : public soundtest::PackTree {
protected:
    QStringList tree(const char* relative = "") const { return treeOf(guide(relative)); }
};

TEST_F(UpkeepTest, LooseAndNestedRecordingsMoveIntoMain)
{
    // The loose Chorus.wav is what makes Choir a family. Once Bridge.wav has moved, Extra holds
    // nothing but .DS_Store, which does not keep the folder alive; notes.txt is no recording and
    // stays put.
    guides({ "Choir/Chorus.wav", "Choir/Extra/Bridge.wav", "Choir/Extra/.DS_Store", "Choir/notes.txt" });
    rescanFamilies(userLibrary());
    EXPECT_EQ(tree("Choir"), (QStringList { "MAIN", "MAIN/Bridge.wav", "MAIN/Chorus.wav", "_Imported", "notes.txt" }));
}

TEST_F(UpkeepTest, AGroupFolderIsLeftUntouched)
{
    // Choir has neither a recording of its own nor a MAIN, so it only groups families. Choir/Extra
    // is reported as the family, yet gets no MAIN or _Imported at this depth.
    guides({ "Choir/Extra/Bridge.wav" });
    rescanFamilies(userLibrary());
    EXPECT_EQ(tree(), (QStringList { "Choir", "Choir/Extra", "Choir/Extra/Bridge.wav" }));
    EXPECT_EQ(familyFolders(userLibrary()), QStringList { "Choir/Extra" });
}

TEST_F(UpkeepTest, ANameTakenInMainStaysWhereItIs)
{
    // The three files share a name but differ in content, so the bytes can show which one ended up
    // where.
    touch(guideSamples(), "Choir/MAIN/Chorus.wav", "main");
    touch(guideSamples(), "Choir/Chorus.wav", "loose");
    touch(guideSamples(), "Choir/Extra/Chorus.wav", "nested");
    // Verse.wav leaves Extra although Chorus.wav cannot, so one clash does not hold up the rest of
    // a folder. Gone disappears with its subfolder, since its only recording, two levels down, has
    // moved.
    guides({ "Choir/Extra/Verse.wav", "Choir/Gone/.DS_Store", "Choir/Gone/Deep/Tag.wav" });
    rescanFamilies(userLibrary());
    EXPECT_EQ(tree("Choir"),
        (QStringList { "Chorus.wav", "Extra", "Extra/Chorus.wav", "MAIN", "MAIN/Chorus.wav", "MAIN/Tag.wav", "MAIN/Verse.wav", "_Imported" }));
    // The listing alone would look the same if the files had been swapped or overwritten.
    EXPECT_EQ(testsupport::fileBytes(guide("Choir/MAIN/Chorus.wav")), QByteArray("main"));
    EXPECT_EQ(testsupport::fileBytes(guide("Choir/Chorus.wav")), QByteArray("loose"));
}

TEST_F(UpkeepTest, GuidesFoldersBecomeFamiliesOrMergeIntoThem)
{
    // Spanish has no family yet and gets one made from its folder, while the French recordings
    // join the existing MAIN beside Pont.wav. Refrain.wav loses its Sub folder on the way.
    guides({ "Spanish Guides/Coro.wav", "French Guides/Couplet.wav", "French/MAIN/Pont.wav", "French Guides/Sub/Refrain.wav" });
    rescanFamilies(userLibrary());
    EXPECT_EQ(tree(), (QStringList { "French", "French/MAIN", "French/MAIN/Couplet.wav", "French/MAIN/Pont.wav", "French/MAIN/Refrain.wav",
                          "French/_Imported", "Spanish", "Spanish/MAIN", "Spanish/MAIN/Coro.wav", "Spanish/_Imported" }));
}

// " Guides" alone (or "MAIN Guides") cleans to no family name; it must not make the tree itself,
// or a family's own folder, the target of every recording.
TEST_F(UpkeepTest, AGuidesFolderWithoutAFamilyNameLeavesTheTreeAsItWas)
{
    guides({ " Guides/Chorus.wav", "MAIN Guides/Verse.wav", "Choir/MAIN/Tag.wav", "Choir/_Imported/Own.wav" });
    rescanFamilies(userLibrary());
    EXPECT_EQ(tree(), (QStringList { " Guides", " Guides/Chorus.wav", "Choir", "Choir/MAIN", "Choir/MAIN/Tag.wav", "Choir/_Imported",
                          "Choir/_Imported/Own.wav", "MAIN Guides", "MAIN Guides/Verse.wav" }));
}

TEST_F(UpkeepTest, StockKeepsItsShapeButLosesLanguagePrefixes)
{
    // The prefix goes whatever its case and whatever the family's language, and "Englishman"
    // counts because it begins with a language name. "Band" is no language. "English - .wav" would
    // be left without a name, and "Spanish - Tag.wav" would collide with Tag.wav, so both stay.
    // The .asd file is renamed along with its recording.
    guides({ "Stock/English/MAIN/English Female - Chorus.wav", "Stock/English/MAIN/English Female - Chorus.wav.asd",
        "Stock/English/MAIN/Englishman - Verse.wav", "Stock/English/MAIN/Band - Chorus.wav", "Stock/English/MAIN/English - .wav",
        "Stock/English/_Imported/SPANISH - Coro.aif", "Stock/English/MAIN/Spanish - Tag.wav", "Stock/English/MAIN/Tag.wav" });
    rescanFamilies(userLibrary());
    EXPECT_EQ(tree("Stock"), (QStringList { "English", "English/MAIN", "English/MAIN/Band - Chorus.wav", "English/MAIN/Chorus.wav",
                                 "English/MAIN/Chorus.wav.asd", "English/MAIN/English - .wav", "English/MAIN/Spanish - Tag.wav",
                                 "English/MAIN/Tag.wav", "English/MAIN/Verse.wav", "English/_Imported", "English/_Imported/Coro.aif" }));
}

// Nothing is pulled into MAIN through a link, and a linked file is never moved.
TEST_F(UpkeepTest, LinksAreNeverEnteredOrMovedFrom)
{
    touch(tmp.path(), "elsewhere/Secret.wav");
    touch(tmp.path(), "elsewhere/Inner/Deep.wav");
    guides({ "Choir/Chorus.wav" });
    // One link for each way in: a whole family, a folder inside a family, a single recording and a
    // " Guides" folder. They are asserted because the checks below would prove nothing if a link
    // had not been made.
    ASSERT_TRUE(QFile::link(path("elsewhere"), guide("Linked")));
    ASSERT_TRUE(QFile::link(path("elsewhere"), guide("Choir/Sub")));
    ASSERT_TRUE(QFile::link(path("elsewhere/Secret.wav"), guide("Choir/Secret.wav")));
    ASSERT_TRUE(QFile::link(path("elsewhere"), guide("Band Guides")));
    rescanFamilies(userLibrary());
    // Following any of the links would have moved recordings out of this folder, so its unchanged
    // listing is the main proof.
    EXPECT_EQ(treeOf(path("elsewhere")), (QStringList { "Inner", "Inner/Deep.wav", "Secret.wav" }));
    EXPECT_EQ(treeOf(guide("Choir/MAIN")), QStringList { "Chorus.wav" });
    EXPECT_TRUE(QFileInfo(guide("Linked")).isSymLink());
    // Finding the link under its old name also shows that the folder was not renamed to Band.
    EXPECT_TRUE(QFileInfo(guide("Band Guides")).isSymLink());
}

TEST_F(UpkeepTest, UnzippingADamagedArchiveFailsWithItsReason)
{
    // The text begins with the signature of a zip entry but has no valid structure after it, so
    // looking at the first bytes alone would not reveal the damage.
    const QString zip = testsupport::writeBytes(path("broken.zip"), "PK\x03\x04 this is not really a zip");
    // The exception is caught by hand because its kind and reason are both checked; FAIL covers
    // the case where nothing is thrown.
    try {
        unzip(zip, path("out"));
        FAIL() << "unpacked";
    } catch (const GuidePack::ImportError& e) {
        EXPECT_EQ(e.kind, GuidePack::ImportError::Kind::unzipFailed);
        EXPECT_TRUE(e.reason.startsWith(QStringLiteral("Refused “broken.zip”: the archive is damaged"))) << e.reason.toStdString();
    }
}

TEST_F(UpkeepTest, SameLanguageCuesComeFromEveryNonStockFamily)
{
    // The stock family asked about is Spanish, so Coro is left out as stock and Chorus because
    // Choir is not a Spanish family.
    guides({ "Stock/Spanish/MAIN/Coro.wav", "MultiTracks/Spanish/MAIN/Verso.wav", "Loop Community/Spanish/MAIN/Puente.wav",
        "Choir/MAIN/Chorus.wav" });
    const std::optional<Pack> pack = init(guideSamples());
    ASSERT_TRUE(pack);
    std::vector<QString> names;
    for (const CueSample& cue : pack->sameLanguageFamilyCues("Stock/Spanish", userLibrary()))
        names.push_back(cue.name);
    // The order is part of the check: Puente comes first although its file was made after Verso.
    EXPECT_EQ(names, (std::vector<QString> { "Puente", "Verso" }));
}

} // namespace
