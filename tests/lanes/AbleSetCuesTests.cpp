// The cue recordings of a set built as a project: the set's own cues, then the rest of the
// family, imported recordings first, nothing outside "AbleSet/Cues" ever written or removed.
#include "lanes/AbleSetCues.h"

#include "card/SongCard.h"
#include "document/UserLibrary.h"
#include "sound/GuideSampleLibrary.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace TemplateSongBuilder;

// Lays out, for each test, a temporary user library with one family of recordings and a project
// folder beside it. The tests call the cue functions on those paths and then look at what lies on
// disk, so no test depends on files another one left. The pack is an optional, which is why every
// test asserts it before dereferencing it.
class AbleSetCueRecordings : public ::testing::Test {
protected:
    void SetUp() override
    {
        userLibrary = dir.filePath("User Library");
        const QString main = GuidePack::familyMainURL(userLibrary, family);
        // Five recordings with mixed case and one .aif among them, so matching has to ignore case
        // and copying has to keep the extension.
        for (const char* name : { "Verse.wav", "CHORUS 2.wav", "Chorus.wav", "Bridge.aif", "X.wav" })
            testsupport::writeTone(QDir(main).filePath(QString::fromUtf8(name)), 0.01);
        // The imported tone is written with 0.02 where the stock ones use 0.01, so the file
        // contents differ and a byte comparison can tell which of the two was copied.
        imported = testsupport::writeTone(GuidePack::familyImportedURL(userLibrary, family) + "/CHORUS.wav", 0.02);
        pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
        project = dir.filePath("Show Project");
        custom = project + "/AbleSet/Cues/Custom";
    }

    // The argument is finished clip XML, not bare names; it goes unchanged into the Events of a
    // single +GUIDE track. The path is the same on each call, so a test that calls this twice
    // works on the later set.
    QString writeSet(const std::string& clipNames)
    {
        return testsupport::writeGzip(project + "/Show.als",
            "<Ableton><LiveSet><Tracks><MidiTrack><Name><EffectiveName Value=\"+GUIDE\"/></Name><DeviceChain><MainSequencer>"
            "<ClipTimeable><ArrangerAutomation><Events>" + clipNames + "</Events></ArrangerAutomation></ClipTimeable>"
            "</MainSequencer></DeviceChain></MidiTrack></Tracks></LiveSet></Ableton>");
    }

    // Declared before the other members, so it is destroyed after them; its destructor removes the
    // whole tree.
    QTemporaryDir dir;
    // The last part, English, is also the name of the family's own folder under AbleSet/Cues.
    QString family = QStringLiteral("Stock/English");
    QString userLibrary;
    QString imported;
    std::optional<GuidePack::Pack> pack;
    QString project;
    QString custom;
};

std::string clip(const char* name)
{
    return std::string("<MidiClip><Name Value=\"") + name + "\"/></MidiClip>";
}

TEST_F(AbleSetCueRecordings, TheSetsOwnCuesAreCopied)
{
    ASSERT_TRUE(pack);
    // VERSE repeats Verse in another case, so only the first spelling survives, and the count-in
    // is no cue. That leaves three names, of which Verse and CHORUS 2 have recordings: hence the 2
    // below.
    const QString set = writeSet(clip("Verse") + clip("VERSE") + clip("Count-In 4/4") + clip("CHORUS 2") + clip("a/../../x"));
    EXPECT_EQ(guideCueNamesOfSet(set), (QStringList { "Verse", "CHORUS 2", "a/../../x" }));
    EXPECT_EQ(customCueWavs(set, family, *pack), 2);
    EXPECT_EQ(folderEntryNames(custom), (QStringList { "CHORUS 2.wav", "Verse.wav" }));
    // The dotted name found no recording and could not leave the folder anyway.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.wav")));

    // Verse is already in the custom folder and Nothing has no recording in the family, so neither
    // is reported. Only Chorus could be copied and has not been.
    EXPECT_EQ(missingCustomCues(set, { "Verse", "Chorus", "Nothing" }, family, *pack), (QStringList { "Chorus" }));
    EXPECT_EQ(customCueWavs(writeSet(clip("Count In")), family, *pack), 0);
}

// A song card's guide lanes name their cues as the set does; custom lanes name none.
TEST_F(AbleSetCueRecordings, CardCuesMissingFromTheCustomFolder)
{
    ASSERT_TRUE(pack);
    SongCard card;
    // " Verse " is trimmed and absorbs VERSE, the count-in and the empty name are dropped, and
    // Bridge is left out because its lane is flagged custom, although a recording of it exists.
    card.mapLanes = { { "+GUIDE", false, { { 0, " Verse ", 1 }, { 4, "VERSE", 1 }, { 8, "Count In 4/4", 1 }, { 12, "CHORUS 2", 1 } } },
        { "KEYS", true, { { 0, "Bridge", 1 } } }, { "+LOOPGUIDE", false, { { 0, "Nothing", 1 }, { 2, "", 1 } } } };
    EXPECT_EQ(guideCueNamesOfCard(card), (QStringList { "Verse", "CHORUS 2", "Nothing" }));

    // This set has no clips at all, so the names reported below can come only from the card; the
    // set's path leads to the project folder.
    const QString set = writeSet("");
    // Nothing is a cue of the card but has no recording, so it is not reported as missing.
    EXPECT_EQ(missingCustomCuesOfCard(set, card, family, *pack), (QStringList { "Verse", "CHORUS 2" }));
    // A file with another case in both name and extension still counts as the recording of Verse.
    testsupport::writeBytes(custom + "/verse.WAV", "mine");
    EXPECT_EQ(missingCustomCuesOfCard(set, card, family, *pack), (QStringList { "CHORUS 2" }));
    EXPECT_EQ(guideCueNamesOfCard(SongCard {}), QStringList {});
}

TEST_F(AbleSetCueRecordings, FamilyFolderIsWrittenAfresh)
{
    ASSERT_TRUE(pack);
    testsupport::writeBytes(project + "/AbleSet/Cues/English/stale.wav", "old");
    // Imported CHORUS and stock Chorus are one cue.
    EXPECT_EQ(copyFamilyCueWavs(project, family, *pack), 5);
    EXPECT_FALSE(QFileInfo::exists(project + "/AbleSet/Cues/English/stale.wav"));
    EXPECT_TRUE(QFileInfo::exists(project + "/AbleSet/Cues/English/BRIDGE.aif"));
    // No recordings exist for this family, and its last part would name the custom folder itself.
    EXPECT_EQ(copyFamilyCueWavs(project, QStringLiteral("Choirs/Custom"), *pack), 0);
}

TEST_F(AbleSetCueRecordings, TheFamilyFillsTheRestImportedFirst)
{
    ASSERT_TRUE(pack);
    testsupport::writeBytes(custom + "/verse.WAV", "mine");
    testsupport::writeBytes(project + "/AbleSet/Cues/English/old.wav", "old");
    testsupport::writeBytes(project + "/AbleSet/Cues/Spanish/keep.wav", "keep");
    // The family has five cues: VERSE, CHORUS 2, CHORUS, BRIDGE and X. The user's verse.WAV is
    // kept and no second file is put beside it, yet the result is 5, so a cue already present is
    // counted too.
    EXPECT_EQ(copyCustomCueWavs(project, family, *pack, userLibrary), 5);
    EXPECT_EQ(testsupport::fileBytes(custom + "/verse.WAV"), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(custom + "/VERSE.wav"));
    EXPECT_EQ(testsupport::fileBytes(custom + "/CHORUS.wav"), testsupport::fileBytes(imported));
    EXPECT_TRUE(QFileInfo::exists(custom + "/BRIDGE.aif"));
    // The family's own folder goes once its recordings are in the custom folder; the folder of
    // another family stays.
    EXPECT_FALSE(QFileInfo::exists(project + "/AbleSet/Cues/English"));
    EXPECT_TRUE(QFileInfo::exists(project + "/AbleSet/Cues/Spanish/keep.wav"));
}

TEST_F(AbleSetCueRecordings, FamilyLeavesThatNameNoFolderOfTheirOwnAreKept)
{
    ASSERT_TRUE(pack);
    // Custom in either case is the custom folder, "." is the Cues folder and ".." its parent.
    // Removing any of these as a family folder would take Keep.wav with it.
    for (const char* leaf : { "Custom", "custom", ".", ".." }) {
        // Written again on each pass, so every leaf starts with the file in place.
        testsupport::writeBytes(custom + "/Keep.wav", "keep");
        copyCustomCueWavs(project, QStringLiteral("Choirs/") + QString::fromUtf8(leaf), *pack, userLibrary);
        EXPECT_TRUE(QFileInfo::exists(custom + "/Keep.wav")) << leaf;
    }
    // The counterpart: an ordinary leaf does have its folder removed, even though this family has
    // no recordings to copy.
    testsupport::writeBytes(project + "/AbleSet/Cues/Alto/a.wav", "a");
    copyCustomCueWavs(project, QStringLiteral("Choirs/Alto"), *pack, userLibrary);
    EXPECT_FALSE(QFileInfo::exists(project + "/AbleSet/Cues/Alto"));
}

TEST_F(AbleSetCueRecordings, CleanRemovesOnlyTheCustomFolders)
{
    ASSERT_TRUE(pack);
    for (const char* file : { "Custom/a.wav", "Custom [Old]/b.wav", "English/c.wav" })
        testsupport::writeBytes(project + "/AbleSet/Cues/" + QString::fromUtf8(file), "x");
    // With the last argument true the old custom folders are removed before the cues are written:
    // a.wav and "Custom [Old]" disappear, while Verse.wav is there afterwards.
    ableSetCustomCues(project, { "Verse" }, family, *pack, true);
    EXPECT_EQ(folderEntryNames(project + "/AbleSet/Cues"), (QStringList { "Custom", "English" }));
    EXPECT_EQ(folderEntryNames(custom), (QStringList { "Verse.wav" }));
}

} // namespace
