// The shipped guide and click packs installed at start-up, the old layouts moved into the
// current one, the earlier edition's User Library brought over and its drum-rack set relinked.
#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "sound/PackTree.h"
#include "sound/ShippedPacks.h"
#include "sound/SoundLibrary.h"
#include "support/TestResourceBundle.h"
#include "support/TestSupport.h"

#include <cerrno>

namespace {

using namespace GuidePack;

// Gives a test a user library, a resource bundle of its own and a look into the temporary folder.
// A test zips packs into the bundle with shipPacks or leaves it empty, lays out what the musician
// already has, runs the start-up steps and compares whole folder trees, so a file too many fails
// just as a missing one does. The same steps are often run twice, because what the first start
// leaves behind decides what the next one does.
class ShippedPacksTest : public soundtest::PackTree {
protected:
    // The shipped archives as the cue analysis generator lays them out: top-level pack folders,
    // with a file, a hidden folder and macOS resources beside them.
    void shipPacks()
    {
        // The name carries a language and voice prefix on purpose: after the install it must read
        // Chorus.wav.
        touch(path("guides"), "Stock/English/MAIN/English Female - Chorus.wav", "chorus");
        touch(path("guides"), "Stock/Spanish/MAIN/Coro.wav", "coro");
        touch(path("guides"), "README.txt");
        touch(path("guides"), ".hidden/Secret.wav");
        touch(path("guides"), "__MACOSX/Stock/._Coro.wav");
        zipFolder(path("guides"), QDir(bundle.path()).filePath("GuidePacks.zip"));
        touch(path("clicks"), "Classic/Quarter.wav");
        touch(path("clicks"), "Classic/Accent.wav");
        zipFolder(path("clicks"), QDir(bundle.path()).filePath("ClickPacks.zip"));
    }
    // Empty when unpacking has cleared up after itself, which is asked of failed installs as well
    // as good ones.
    QStringList leftovers() const { return treeOf(temporaryFolder()); }
    QString clickSamples() const { return data("Click Samples"); }

    testsupport::TestResourceBundle bundle;
};

TEST_F(ShippedPacksTest, AFreshLibraryGetsBothPacksAndASecondStartUnpacksNothing)
{
    shipPacks();
    migrateLegacyLayout(userLibrary());
    // Stock alone is reported: the loose README, the hidden folder and the macOS folder in the
    // archive do not count as packs.
    EXPECT_EQ(installBundledGuidePacks(userLibrary()), QStringList { "Stock" });
    EXPECT_EQ(installBundledClickPacks(userLibrary()), QStringList { "Classic" });
    // The rescan has run: the language prefix is gone.
    EXPECT_EQ(treeOf(guide("Stock")),
        (QStringList { "English", "English/MAIN", "English/MAIN/Chorus.wav", "Spanish", "Spanish/MAIN", "Spanish/MAIN/Coro.wav" }));
    EXPECT_EQ(treeOf(clickSamples()), (QStringList { "Classic", "Classic/Accent.wav", "Classic/Quarter.wav" }));
    EXPECT_EQ(leftovers(), QStringList());

    // A pack that is there is never opened again: even a broken archive is not noticed.
    testsupport::writeBytes(QDir(bundle.path()).filePath("GuidePacks.zip"), "broken");
    EXPECT_EQ(installBundledGuidePacks(userLibrary()), QStringList());
    EXPECT_EQ(installBundledClickPacks(userLibrary()), QStringList());
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(ShippedPacksTest, ADeletedStockEnglishIsNotRestoredWhileStockStays)
{
    shipPacks();
    // Stock is there without its English part. Both starts still report Stock, but the folder that
    // exists is kept as it is, so a returned name does not mean that files were copied. The second
    // round shows that the first left nothing behind that changes the outcome.
    guides({ "Stock/Spanish/MAIN/Mine.wav" });
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(installBundledGuidePacks(userLibrary()), QStringList { "Stock" });
        EXPECT_EQ(treeOf(guide("Stock")), (QStringList { "Spanish", "Spanish/MAIN", "Spanish/MAIN/Mine.wav" }));
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(ShippedPacksTest, ForceReplacesAnExistingPackFolder)
{
    shipPacks();
    guides({ "Stock/Spanish/MAIN/Mine.wav", "Stock/English/MAIN/Chorus.wav" });
    // Forcing swaps the folder as a whole and does not merge: Mine.wav goes, Coro.wav comes in and
    // Chorus.wav holds the archive's bytes.
    EXPECT_EQ(installBundledGuidePacks(userLibrary(), true), QStringList { "Stock" });
    EXPECT_EQ(treeOf(guide("Stock")),
        (QStringList { "English", "English/MAIN", "English/MAIN/Chorus.wav", "Spanish", "Spanish/MAIN", "Spanish/MAIN/Coro.wav" }));
    EXPECT_EQ(testsupport::fileBytes(guide("Stock/English/MAIN/Chorus.wav")), QByteArray("chorus"));
}

TEST_F(ShippedPacksTest, MissingResourcesInstallNothing)
{
    EXPECT_EQ(installBundledGuidePacks(userLibrary()), QStringList());
    EXPECT_EQ(installBundledClickPacks(userLibrary()), QStringList());
    // With no archives in the bundle, not even the data folder may be created.
    EXPECT_FALSE(QFileInfo::exists(data()));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(ShippedPacksTest, AClassicQuarterInAnyCaseCountsAsInstalled)
{
    shipPacks();
    // Folder and file differ in case from the shipped Classic/Quarter.wav, and the file name goes
    // on after QUARTER. It must still count, or the shipped pack would be unpacked beside the
    // musician's own.
    touch(clickSamples(), "classic/QUARTER Click.wav");
    EXPECT_EQ(installBundledClickPacks(userLibrary()), QStringList());
    EXPECT_EQ(treeOf(clickSamples()), (QStringList { "classic", "classic/QUARTER Click.wav" }));
    EXPECT_EQ(leftovers(), QStringList());
}

// A half-copied pack would pass the presence test at every later start and never be repaired.
TEST_F(ShippedPacksTest, ACopyThatFailsHalfwayLeavesNothingBehind)
{
    shipPacks();
    {
        // The disk seems full while files are being written, for this block alone, so the install
        // further down runs without the fault.
        testsupport::WriteFaultScope fault({ tressom::WriteFault::Stage::write, ENOSPC, 3, 1 });
        EXPECT_EQ(installBundledGuidePacks(userLibrary()), QStringList());
    }
    EXPECT_EQ(treeOf(guideSamples()), QStringList());
    EXPECT_EQ(leftovers(), QStringList());
    // As nothing was left behind, the presence test finds no pack and the next start installs it
    // in full.
    EXPECT_EQ(installBundledGuidePacks(userLibrary()), QStringList { "Stock" });
    EXPECT_TRUE(QFileInfo::exists(guide("Stock/English/MAIN/Chorus.wav")));
}

TEST_F(ShippedPacksTest, AHostilePackReachesNothing)
{
    touch(path("guides"), "Stock/English/MAIN/Chorus.wav");
    std::vector<tressom::ZipArchive::Entry> entries = tressom::ZipArchive::folderEntries(path("guides"));
    // This entry is added by hand, since listing a real folder would not give a name that climbs
    // out of it.
    entries.push_back({ "../escape.wav", false, std::nullopt, "x" });
    tressom::ZipArchive::write(QDir(bundle.path()).filePath("GuidePacks.zip"), entries, tressom::ZipArchive::Compression::store);
    EXPECT_EQ(installBundledGuidePacks(userLibrary()), QStringList());
    // One such entry turns the whole archive down: Chorus.wav beside it is well formed, yet the
    // guide folder is not even created.
    EXPECT_FALSE(QFileInfo::exists(guideSamples()));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(ShippedPacksTest, OldLayoutsMoveOnlyWhereTheNewPlaceIsFree)
{
    const QString voice = QString::fromLatin1(legacyStockVoiceName);
    // Stock/English is free, so this folder moves there. The Spanish one below has to stay,
    // because Stock/Spanish exists with a file of its own and must be neither replaced nor merged.
    touch(guideSamples(), "English " + voice + "/MAIN/Chorus.wav");
    touch(guideSamples(), "Spanish " + voice + "/MAIN/Coro.wav");
    // Choir loses the suffix together with both spaces before it and moves below Loop Community.
    // The suffix counts at the end of a name that has something before it, so the folder with a B
    // after it and the one that is nothing but the suffix stay where they are.
    guides({ "Stock/Spanish/MAIN/Verso.wav", "Portugues/MAIN/A.wav", "Portuguese/MAIN/B.wav", "Choir  (Loop Community)/MAIN/C.wav",
        "A (Loop Community) B/MAIN/D.wav", " (Loop Community)/MAIN/E.wav" });
    migrateLegacyLayout(userLibrary());
    EXPECT_EQ(treeOf(guideSamples()),
        (QStringList { " (Loop Community)", " (Loop Community)/MAIN", " (Loop Community)/MAIN/E.wav", "A (Loop Community) B",
            "A (Loop Community) B/MAIN", "A (Loop Community) B/MAIN/D.wav", "Loop Community", "Loop Community/Choir",
            "Loop Community/Choir/MAIN", "Loop Community/Choir/MAIN/C.wav", "MultiTracks", "MultiTracks/Portugues",
            "MultiTracks/Portugues/MAIN", "MultiTracks/Portugues/MAIN/A.wav", "MultiTracks/Portuguese", "MultiTracks/Portuguese/MAIN",
            "MultiTracks/Portuguese/MAIN/B.wav", "Spanish " + voice, "Spanish " + voice + "/MAIN", "Spanish " + voice + "/MAIN/Coro.wav",
            "Stock", "Stock/English", "Stock/English/MAIN", "Stock/English/MAIN/Chorus.wav", "Stock/Spanish", "Stock/Spanish/MAIN",
            "Stock/Spanish/MAIN/Verso.wav" }));
    // The new path follows from the name alone; no French folder exists here.
    EXPECT_EQ(legacyFamilyPath("French " + voice), "Stock/French");
    // The family asked for is not on disk. Of the two Spanish folders that are, the old one at the
    // top level is expected, not Stock/Spanish.
    EXPECT_EQ(familyInLanguage("Old/Spanish Guides", userLibrary()), "Spanish " + voice);
}

class DrumRackSetTest : public ShippedPacksTest {
protected:
    // A set with three sample references: one pointing elsewhere, one without a Path, one
    // whose name the guide library does not know.
    QString writeSet(const QString& chorusPath)
    {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><LiveSet>"
                                "<FileRef><Name Value=\"Chorus.wav\" /><RelativePathType Value=\"3\" /><RelativePath Value=\"x/Chorus.wav\" />"
                                "<Path Value=\""
            + chorusPath.toStdString()
            + "\" /></FileRef>"
              "<FileRef><Name Value=\"Chorus\" /><RelativePathType Value=\"3\" /><RelativePath Value=\"y\" /></FileRef>"
              "<FileRef><Name Value=\"Unknown.wav\" /><RelativePathType Value=\"3\" /><Path Value=\"/old/Unknown.wav\" /></FileRef>"
              "</LiveSet></Ableton>\n";
        // The data folder has to exist before the set can be written into it. A Live set is
        // gzipped XML, so the text is compressed on the way.
        QDir().mkpath(data());
        return testsupport::writeGzip(data("Click Guide Drum Racks.als"), xml);
    }
    QString attribute(const XMLElement& reference, const char* child) const
    {
        return QString::fromStdString(reference.firstChild(child).attributeValue("Value").value_or("<none>"));
    }
};

TEST_F(DrumRackSetTest, FoundReferencesPointAtTheGuideFiles)
{
    guides({ "Stock/English/MAIN/Chorus.wav" });
    const QString set = writeSet("/old/Chorus.wav");
    relinkDrumRackSet(userLibrary());
    ALSDocument document(set);
    const std::vector<XMLElement> references = document.root().descendants("FileRef");
    ASSERT_EQ(references.size(), 3u);
    // A reference found by name gets the guide file's path, type 0 and an empty relative path, so
    // nothing of the old place is left in it.
    EXPECT_EQ(attribute(references[0], "Path"), guide("Stock/English/MAIN/Chorus.wav"));
    EXPECT_EQ(attribute(references[0], "RelativePathType"), "0");
    EXPECT_EQ(attribute(references[0], "RelativePath"), "");
    // A name without its extension is found too, but no Path is added to a reference that had
    // none.
    EXPECT_EQ(attribute(references[1], "Path"), "<none>");
    EXPECT_EQ(attribute(references[1], "RelativePathType"), "0");
    EXPECT_EQ(attribute(references[1], "RelativePath"), "");
    // A name that is not found leaves the whole reference as it was, its type included.
    EXPECT_EQ(attribute(references[2], "Path"), "/old/Unknown.wav");
    EXPECT_EQ(attribute(references[2], "RelativePathType"), "3");
}

TEST_F(DrumRackSetTest, ASetThatPointsAtTheFoundFilesStaysByteForByte)
{
    guides({ "Stock/English/MAIN/Chorus.wav" });
    // The type is 3 here and must stay so, although relinking sets 0 on references it changes:
    // with the path already right there is nothing to do.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><FileRef><Name Value=\"Chorus.wav\" />"
                      "<RelativePathType Value=\"3\" /><Path Value=\""
        + guide("Stock/English/MAIN/Chorus.wav").toStdString() + "\" /></FileRef></LiveSet></Ableton>\n";
    QDir().mkpath(data());
    const QString set = testsupport::writeGzip(data("Click Guide Drum Racks.als"), xml);
    const QByteArray before = testsupport::fileBytes(set);
    // Equal bytes could also come from writing the same content again, so the time shows that the
    // file was not written at all.
    const auto time = tressom::modificationTime(set);
    relinkDrumRackSet(userLibrary());
    EXPECT_EQ(testsupport::fileBytes(set), before);
    EXPECT_EQ(tressom::modificationTime(set), time);
}

// One run: the old folders move, the rescan tidies them, the set is relinked and the sound
// library points at the new guide folder. The home folder is the test's own.
TEST_F(DrumRackSetTest, AnEarlierEditionsLibraryIsBroughtOver)
{
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(path("home")));
    touch(path("home"), "Music/Ableton/User Library/ZelkCore/Tools/Old.txt");
    // These folders lie in the library being migrated, while the ZelkCore folder lies under HOME;
    // one run has to pick up both.
    const QString imported = QDir(userLibrary()).filePath("Samples/Imported");
    touch(imported, "Click and Guide Samples/Choir/Chorus.wav");
    touch(imported, "MT Click Tracks/Classic/Quarter.wav");
    touch(imported, QString::fromLatin1(legacyOwnCuesFolderName) + "/Take.wav");
    writeSet("/old/Chorus.wav");
    // writeSet puts the set into the data folder. It is moved to the top of the User Library,
    // where the run must find it, and the data folder is removed so that the run has to make it
    // anew.
    ASSERT_TRUE(QFile::rename(data("Click Guide Drum Racks.als"), QDir(userLibrary()).filePath("Click Guide Drum Racks.als")));
    ASSERT_TRUE(QDir(data()).removeRecursively());

    migrateOldUserLibrary(userLibrary());
    // HOME belongs to the whole process, so it is put back as soon as the run is over.
    qputenv("HOME", savedHome);

    EXPECT_TRUE(QFileInfo::exists(data("Tools/Old.txt")));
    EXPECT_EQ(treeOf(guideSamples()), (QStringList { "Choir", "Choir/MAIN", "Choir/MAIN/Chorus.wav", "Choir/_Imported" }));
    EXPECT_TRUE(QFileInfo::exists(data("Click Samples/Classic/Quarter.wav")));
    EXPECT_TRUE(QFileInfo::exists(data("My Cues/Take.wav")));
    ALSDocument document(data("Click Guide Drum Racks.als"));
    // Chorus.wav lay loose in Choir until the rescan put it under MAIN. Relinking before that
    // would have stored a path that no longer exists.
    EXPECT_EQ(attribute(document.root().descendants("FileRef").front(), "Path"), guide("Choir/MAIN/Chorus.wav"));
    EXPECT_EQ(SoundLibrary::load(userLibrary()).packPath, guideSamples());
    EXPECT_EQ(treeOf(imported), QStringList());
}

} // namespace
