// Cue packs brought by the user: MultiTracks packs with their clicks, Loop Community downloads,
// any folder or zip of recordings; wrapper folders, family names, and the temporary folder.
#include "sound/ClickFamilies.h"
#include "sound/CuePackImport.h"
#include "sound/ImportError.h"
#include "sound/PackTree.h"
#include "support/TestSupport.h"

namespace {

using namespace GuidePack;

// Imports run against a scratch tree, and the tests compare whole folder listings, so an extra
// file fails them as surely as a missing one.
class CuePackImportTest : public soundtest::PackTree {
protected:
    // An empty list after an import means that the folder a zip was unpacked into is gone.
    QStringList leftovers() const { return treeOf(temporaryFolder()); }
    // The ImportError kind an import throws, or nothing.
    template <class F>
    std::optional<GuidePack::ImportError::Kind> importErrorOf(F import)
    {
        // Only ImportError is turned into a value. Another exception type passes through and fails
        // the test, and an import that succeeds gives nothing, which equals no kind.
        try {
            import();
        } catch (const GuidePack::ImportError& e) {
            return e.kind;
        }
        return std::nullopt;
    }
};

TEST_F(CuePackImportTest, AMultiTracksPackGivesLanguageFamiliesAndClicks)
{
    // The voice prefix is dropped and the cue upper-cased, so this becomes MAIN/CHORUS.wav. The
    // recording in Sub lands in the same MAIN folder, as subfolders are flattened.
    touch(path("pack"), "Click and Guide Samples/English Guides/English Female - Chorus.wav");
    touch(path("pack"), "Click and Guide Samples/English Guides/Sub/verse.wav");
    touch(path("pack"), "Click and Guide Samples/Spanish Guides/Spanish Female - Coro.wav");
    // Without the space, "Guides" is not cut off, so this stays a family of its own beside
    // "MultiTracks/English".
    touch(path("pack"), "Click and Guide Samples/EnglishGuides/chorus.wav");
    touch(path("pack"), "Click and Guide Samples/Click Tracks/Accent.wav", "new accent");
    touch(path("pack"), "Click and Guide Samples/Click Tracks/Quarter.wav", "quarter");
    const QString clicks = data("Click Samples/Multitracks/Initial Pack");
    // A click already in the library wins over the pack's: Accent keeps its old bytes and only the
    // missing Quarter is added. Clicks are not named in the returned list, which holds guide
    // families.
    touch(clicks, "Accent.wav", "old accent");
    const QString zip = zipFolder(path("pack"), path("Pack.zip"));

    EXPECT_EQ(importCuePack(zip, userLibrary()), (QStringList { "MultiTracks/English", "MultiTracks/EnglishGuides", "MultiTracks/Spanish" }));
    EXPECT_EQ(treeOf(guide("MultiTracks/English")), (QStringList { "MAIN", "MAIN/CHORUS.wav", "MAIN/VERSE.wav", "_Imported" }));
    EXPECT_EQ(treeOf(guide("MultiTracks/EnglishGuides/MAIN")), QStringList { "CHORUS.wav" });
    EXPECT_EQ(treeOf(guide("MultiTracks/Spanish/MAIN")).size(), 1);
    EXPECT_EQ(testsupport::fileBytes(clicks + "/Accent.wav"), QByteArray("old accent"));
    EXPECT_EQ(testsupport::fileBytes(clicks + "/Quarter.wav"), QByteArray("quarter"));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(CuePackImportTest, VendorSigns)
{
    struct Case {
        const char* entry;
        GuideVendor vendor;
    };
    int n = 0;
    // "EnglishGuides" alone is no sign of a MultiTracks pack, though such a folder is imported as
    // a family once another folder has given the vendor away. The "wav" sign ignores letter case,
    // and whatever lies under __MACOSX does not count.
    for (const Case& c : { Case { "English Guides/a.wav", GuideVendor::multiTracks }, Case { "Click Tracks/a.wav", GuideVendor::multiTracks },
             Case { "EnglishGuides/a.wav", GuideVendor::generic }, Case { "wav/English/a.wav", GuideVendor::loopCommunity },
             Case { "My CuePack/a.wav", GuideVendor::loopCommunity }, Case { "__MACOSX/WAV/a.wav", GuideVendor::generic } }) {
        SCOPED_TRACE(c.entry);
        // A fresh folder for each case, so that one case's sign cannot decide the next.
        const QString folder = path(QStringLiteral("vendor/%1").arg(++n));
        touch(folder, QString::fromUtf8(c.entry));
        EXPECT_EQ(detectVendor(folder), c.vendor);
    }
    EXPECT_EQ(rawValue(GuideVendor::loopCommunity), "loopCommunity");
    EXPECT_EQ(guideVendor("generic"), GuideVendor::generic);
    // Raw values are matched exactly, letter case included.
    EXPECT_EQ(guideVendor("Generic"), std::nullopt);
}

// The lone "WAV" folder is the download's own layout, not a wrapper to enter.
TEST_F(CuePackImportTest, LoopCommunityLanguagesInEitherNormalForm)
{
    touch(path("lc"), "WAV/English/Chorus.wav");
    // The ñ is one code point here and an n with a combining tilde in the next line. Both must
    // give "Spanish": the result lists the family once per source folder, while the recordings
    // meet in a single MAIN.
    touch(path("lc"), QStringLiteral("WAV/Espa\u00F1ol/Coro.wav"));
    touch(path("lc"), QStringLiteral("WAV/Espan\u0303ol/Verso.wav"));
    touch(path("lc"), "WAV/Notes/readme.txt");
    EXPECT_EQ(importCuePack(path("lc"), userLibrary()),
        (QStringList { "Loop Community/English", "Loop Community/Spanish", "Loop Community/Spanish" }));
    EXPECT_EQ(treeOf(guide("Loop Community/Spanish/MAIN")), (QStringList { "Coro.wav", "Verso.wav" }));
    EXPECT_FALSE(QFileInfo::exists(guide("Loop Community/Notes")));

    // Here the sign is the folder's own name, which also becomes the family, re-cased word by
    // word. Artwork holds no audio and gives no family.
    touch(path("cuepack"), "ENGLISH CUE PACK/Intro.wav");
    touch(path("cuepack"), "Artwork/cover.png");
    EXPECT_EQ(importCuePack(path("cuepack"), userLibrary()), QStringList { "Loop Community/English Cue Pack" });
    EXPECT_EQ(loopCommunityFamily("deutsch"), "Loop Community/German");
    EXPECT_EQ(loopCommunityFamily("FRANÇAIS"), "Loop Community/French");
    // A name that is not a known language is only re-cased; its double space stays.
    EXPECT_EQ(loopCommunityFamily("worship  NIGHT"), "Loop Community/Worship  Night");
}

TEST_F(CuePackImportTest, AGenericZipIsNamedAfterItsInnermostWrapper)
{
    // A, B and Choir Take are each the only folder at their level and are entered in turn, the
    // __MACOSX folder not counting as a second one. Choir Take holds audio, so the descent ends
    // there and it names the family.
    touch(path("generic"), "A/B/Choir Take/Chorus.wav");
    touch(path("generic"), "A/B/Choir Take/Deep/Verse.aif");
    touch(path("generic"), "__MACOSX/A/B/Choir Take/._Chorus.wav");
    EXPECT_EQ(importCuePack(zipFolder(path("generic"), path("generic.zip")), userLibrary()), QStringList { "Choir Take" });
    EXPECT_EQ(treeOf(guide("Choir Take")), (QStringList { "MAIN", "MAIN/Chorus.wav", "MAIN/Verse.aif", "_Imported" }));
    EXPECT_EQ(leftovers(), QStringList());

    touch(path("five"), "A/B/C/D/E/Chorus.wav");
    // At most four wrappers are entered, so E is left as content although it too stands alone.
    EXPECT_EQ(contentRoot(path("five")), path("five/A/B/C/D"));
    touch(path("mt"), "Pack/English Guides/Chorus.wav");
    // A lone folder that is itself a vendor sign is not entered, or the sign would be lost from
    // the content root.
    EXPECT_EQ(contentRoot(path("mt")), path("mt/Pack"));
    touch(path("two"), "A/Chorus.wav");
    touch(path("two"), "B/Verse.wav");
    EXPECT_EQ(contentRoot(path("two")), path("two"));
}

// Audio at a zip's top level: the content root is the temporary folder, whose name must not
// become the family's.
TEST_F(CuePackImportTest, AZipWithAudioAtItsTopLevelIsNamedAfterTheZip)
{
    touch(path("flat"), "Chorus.wav");
    // The extension is recognised and cut off in capitals too.
    const QString zip = zipFolder(path("flat"), path("My Cues.ZIP"));
    EXPECT_EQ(importCuePack(zip, userLibrary()), QStringList { "My Cues" });
    EXPECT_EQ(treeOf(guide("My Cues/MAIN")), QStringList { "Chorus.wav" });
    // Importing the same zip again into the existing family works and gives the same name.
    EXPECT_EQ(importGenericPack(zip, std::nullopt, userLibrary()), "My Cues");
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(CuePackImportTest, FamilyNames)
{
    touch(path("src"), "Chorus.wav");
    // The name is trimmed and its slash replaced, so the family is one folder rather than Live
    // inside Choir.
    EXPECT_EQ(importGenericPack(path("src"), QStringLiteral(" Choir/Live\t"), userLibrary()), "Choir-Live");
    EXPECT_TRUE(QFileInfo::exists(guide("Choir-Live/MAIN/Chorus.wav")));
    // Once trimmed, these are empty or stand for the current or parent folder, so none can name a
    // family.
    for (const char* name : { "   ", ".", " .. " }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(importErrorOf([&] { importGenericPack(path("src"), QString::fromUtf8(name), userLibrary()); }), GuidePack::ImportError::Kind::emptyName);
    }
    // The refused names left no folder behind.
    EXPECT_EQ(treeOf(guideSamples()), (QStringList { "Choir-Live", "Choir-Live/MAIN", "Choir-Live/MAIN/Chorus.wav", "Choir-Live/_Imported" }));
}

TEST_F(CuePackImportTest, NoAudioKeepsTheEmptyFamilyAndEveryFailureRemovesTheTemporaryFolder)
{
    touch(path("Empty"), "notes.txt");
    // The error comes after the family's folders are made, so a caller that catches noAudio still
    // finds an empty family on disk.
    EXPECT_EQ(importErrorOf([&] { importCuePack(path("Empty"), userLibrary()); }), GuidePack::ImportError::Kind::noAudio);
    EXPECT_EQ(treeOf(guide("Empty")), (QStringList { "MAIN", "_Imported" }));

    EXPECT_EQ(importErrorOf([&] { importCuePack(zipFolder(path("Empty"), path("Nothing.zip")), userLibrary()); }), GuidePack::ImportError::Kind::noAudio);
    EXPECT_EQ(leftovers(), QStringList());

    // Written entry by entry, because zipping a real folder could not produce a path that climbs
    // out of it.
    tressom::ZipArchive::write(path("pack.zip"), { { "../escape.wav", false, std::nullopt, "x" } }, tressom::ZipArchive::Compression::store);
    try {
        importCuePack(path("pack.zip"), userLibrary());
        // Without this, an import that throws nothing would skip the checks in the handler and
        // pass.
        FAIL() << "imported";
    } catch (const GuidePack::ImportError& e) {
        EXPECT_EQ(e.kind, GuidePack::ImportError::Kind::unzipFailed);
        EXPECT_EQ(e.reason, QStringLiteral("Refused “pack.zip”: the entry “../escape.wav” would unpack outside the destination folder."));
    }
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(path("escape.wav")));
    EXPECT_FALSE(QFileInfo::exists(path("system-tmp/escape.wav")));
}

// A failed copy is thrown naming the path; the recording that was there stays.
TEST_F(CuePackImportTest, AFailedCopyKeepsTheOldRecording)
{
    // The source folder is also called Choir, so with no name given its Chorus.wav is aimed at
    // this existing recording.
    touch(guideSamples(), "Choir/MAIN/Chorus.wav", "old");
    touch(path("Choir"), "Chorus.wav", "new");
    testsupport::WriteFaultScope fault({ tressom::WriteFault::Stage::write, ENOSPC, 1, 1 });
    try {
        importGenericPack(path("Choir"), std::nullopt, userLibrary());
        FAIL() << "imported";
    } catch (const FileSystemError& e) {
        // The path is that of the destination, not of the recording being read.
        EXPECT_EQ(e.path, guide("Choir/MAIN/Chorus.wav"));
    }
    EXPECT_EQ(testsupport::fileBytes(guide("Choir/MAIN/Chorus.wav")), QByteArray("old"));
    // No half-written file may remain beside the old one either.
    EXPECT_EQ(treeOf(guide("Choir/MAIN")), QStringList { "Chorus.wav" });
}

} // namespace
