/*
 * Runs the AbleSet folder operations on throwaway projects in temporary directories and compares
 * what they report with what is on disk. The helpers build a source project with both wanted and
 * unwanted files and a set of options with the four parts switched on; the carry-over tests then
 * narrow or redirect those options. Other tests cover finding the folder, listing its contents and
 * telling backups apart. The last one works on the process-wide user defaults instead of files, so
 * it clears its key before and after.
 */
#include "setbuild/AbleSetFolder.h"
#include "card/AddOns.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using Transfer = SoundLibrary::AbleSetTransfer;

// Missing parent folders are created first, since writing a file doesn't make them. Calling it
// again on the same path with other bytes changes the content, which is how a test tells a fresh
// copy from a stale one.
void touch(const QString& root, const QString& relative, const QByteArray& bytes = "x")
{
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    testsupport::writeBytes(path, bytes);
}

// A template project with a full AbleSet folder.
QString writeSource(const QString& project)
{
    const QString a = QDir(project).filePath(QStringLiteral("AbleSet"));
    // Wanted and unwanted files are mixed on purpose. Even with the four parts on, a carry-over
    // leaves out shared-variables.json, both backups, Setlists and Cues, and the dot file never
    // shows up among the canvas names.
    for (const char* file : {"Canvases/Main.json", "Canvases/Other.json", "Canvases/.hidden", "Custom Styles/x.css",
             "Scripting/main.js", "Scripting/shared-variables.json", "Settings/Settings.bak", "Settings/a.json",
             "Backup 3.zip", "Archive.zip", "Notes.txt", "Setlists/s.json", "Cues/c.wav"})
        touch(a, QString::fromUtf8(file));
    return a;
}

Transfer allParts()
{
    // Canvas names and part sources keep their defaults, so a test sets only the one it is about.
    Transfer options;
    options.canvases = options.customStyles = options.scripting = options.settings = true;
    return options;
}

TEST(AbleSetFolderCarryOver, CopiesTheChosenPartsAndTheRest)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Template Project"));
    writeSource(source);
    const QString built = dir.filePath(QStringLiteral("Built Project"));
    Transfer options = allParts();
    // Written in lower case although the file is Main.json: names match regardless of case, and
    // the report uses the spelling on disk.
    options.canvasNames = {QStringLiteral("main.json")};
    const QStringList copied = AbleSetFolder::carryOver(source, built, options);
    // Canvases and settings are reported file by file, Custom Styles and Scripting as whole
    // folders. "Scripting" in the list therefore doesn't mean that everything inside it was
    // copied, as the check on shared-variables.json shows.
    EXPECT_EQ(copied, (QStringList{QStringLiteral("Canvases/Main.json"), QStringLiteral("Custom Styles"),
                          QStringLiteral("Scripting"), QStringLiteral("Settings/a.json"), QStringLiteral("Archive.zip"),
                          QStringLiteral("Notes.txt")}));
    const QDir dst(QDir(built).filePath(QStringLiteral("AbleSet")));
    EXPECT_TRUE(QFileInfo::exists(dst.filePath(QStringLiteral("Scripting/main.js"))));
    EXPECT_FALSE(QFileInfo::exists(dst.filePath(QStringLiteral("Scripting/shared-variables.json"))));
    EXPECT_FALSE(QFileInfo::exists(dst.filePath(QStringLiteral("Canvases/Other.json"))));

    // A second carry-over replaces what the first left.
    touch(QDir(source).filePath(QStringLiteral("AbleSet")), QStringLiteral("Notes.txt"), "new");
    AbleSetFolder::carryOver(source, built, options);
    EXPECT_EQ(testsupport::fileBytes(dst.filePath(QStringLiteral("Notes.txt"))), QByteArray("new"));
}

TEST(AbleSetFolderCarryOver, SettingsFromTheirOwnSource)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Template"));
    writeSource(source);
    const QString other = dir.filePath(QStringLiteral("Other"));
    touch(QDir(other).filePath(QStringLiteral("AbleSet")), QStringLiteral("Settings/b.json"));
    Transfer options = allParts();
    // The part's key is lower case. Its source replaces the template's for that part and is not
    // merged with it, so b.json arrives and a.json doesn't, while the other parts still come from
    // the template.
    options.partSources[QStringLiteral("settings")] = other;
    const QStringList copied = AbleSetFolder::carryOver(source, dir.filePath(QStringLiteral("Built")), options);
    EXPECT_TRUE(copied.contains(QStringLiteral("Settings/b.json")));
    EXPECT_FALSE(copied.contains(QStringLiteral("Settings/a.json")));
    EXPECT_TRUE(copied.contains(QStringLiteral("Custom Styles")));
}

TEST(AbleSetFolderCarryOver, IntoItsOwnSourceLeavesItAlone)
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Project"));
    const QString a = writeSource(project);
    // Source and target are the same folder here. Replacing the target first would delete the very
    // files to be copied, and shared-variables.json, which a carry-over leaves out, would be lost
    // for good.
    AbleSetFolder::carryOver(project, project, allParts());
    EXPECT_EQ(testsupport::fileBytes(QDir(a).filePath(QStringLiteral("Scripting/shared-variables.json"))), QByteArray("x"));
    EXPECT_EQ(testsupport::fileBytes(QDir(a).filePath(QStringLiteral("Notes.txt"))), QByteArray("x"));
}

TEST(AbleSetFolderCarryOver, SymlinksAreCopiedAsLinks)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Template"));
    const QString a = writeSource(source);
    touch(dir.path(), QStringLiteral("outside.css"));
    // QFile::link takes the target first and the new link second. The target lies outside the
    // project, so following the link would pull a foreign file into the built one.
    QFile::link(dir.filePath(QStringLiteral("outside.css")), QDir(a).filePath(QStringLiteral("Custom Styles/link.css")));
    const QString built = dir.filePath(QStringLiteral("Built"));
    AbleSetFolder::carryOver(source, built, allParts());
    EXPECT_TRUE(QFileInfo(QDir(built).filePath(QStringLiteral("AbleSet/Custom Styles/link.css"))).isSymLink());
}

TEST(AbleSetFolderLocate, FourWaysToFindIt)
{
    QTemporaryDir dir;
    // The folder isn't called AbleSet, so it can only be recognised by what it holds, here a
    // Canvases folder.
    touch(dir.filePath(QStringLiteral("Renamed")), QStringLiteral("Canvases/a.json"));
    touch(dir.filePath(QStringLiteral("Outer/Inner/AbleSet")), QStringLiteral("Notes.txt"));
    touch(dir.path(), QStringLiteral("Song.als"));
    EXPECT_EQ(AbleSetFolder::locate(dir.filePath(QStringLiteral("Renamed"))), dir.filePath(QStringLiteral("Renamed")));
    EXPECT_EQ(AbleSetFolder::locate(dir.filePath(QStringLiteral("Outer"))), dir.filePath(QStringLiteral("Outer/Inner/AbleSet")));
    // A path that ends in AbleSet is accepted as it stands, even though nothing exists there.
    EXPECT_EQ(AbleSetFolder::locate(dir.filePath(QStringLiteral("nowhere/AbleSet"))), dir.filePath(QStringLiteral("nowhere/AbleSet")));
    EXPECT_FALSE(AbleSetFolder::locate(dir.filePath(QStringLiteral("Song.als"))));
}

TEST(AbleSetFolderLists, ItemsAndCanvases)
{
    QTemporaryDir dir;
    writeSource(dir.path());
    EXPECT_EQ(AbleSetFolder::items(AbleSetFolder::Part::settings, dir.path()), QStringList{QStringLiteral("a.json")});
    EXPECT_EQ(AbleSetFolder::canvasNames(dir.path()), (QStringList{QStringLiteral("Main.json"), QStringLiteral("Other.json")}));
    // The extension alone doesn't decide: Archive.zip is no backup, while a zip with "backup" in
    // its name is, in upper or lower case.
    const std::vector<std::pair<QString, bool>> backups{{QStringLiteral("Settings.bak"), true},
        {QStringLiteral("Backup 3.zip"), true}, {QStringLiteral("settings-backup.ZIP"), true},
        {QStringLiteral("Archive.zip"), false}};
    for (const auto& [name, backup] : backups)
        EXPECT_EQ(AbleSetFolder::isBackup(name), backup) << name.toStdString();
}

TEST(AddOnsSwitch, OnUnlessFalseIsStored)
{
    auto& defaults = tressom::UserDefaults::standard();
    defaults.remove(AddOns::ableSetKey);
    EXPECT_TRUE(AddOns::ableSet());
    // Text that merely reads like a refusal doesn't switch the add-on off; only a stored false
    // does.
    defaults.setString(AddOns::ableSetKey, QStringLiteral("no"));
    EXPECT_TRUE(AddOns::ableSet());
    defaults.setBool(AddOns::ableSetKey, false);
    EXPECT_FALSE(AddOns::ableSet());
    defaults.remove(AddOns::ableSetKey);
}

} // namespace
