/*
 * Brings the sample folders on disk into the layout of one MAIN and one _Imported folder per
 * family, and offers the file helpers that this work and the imports share. rescanFamilies goes
 * through the tree folder by folder, moves recordings into MAIN, removes folders emptied that way
 * and finally shortens the sample names. Moves go through moveIfFree, so a recording whose name is
 * taken stays where it is. Removals are bounded by an OwnedFolder, and the file type tests look at
 * a link itself rather than at its target. No state is kept besides the folders, so each step
 * looks at the disk anew.
 */
#include "sound/SampleFolderUpkeep.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/RemoveTree.h"
#include "foundation/Text.h"
#include "sound/ClickFamilies.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/ImportError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

namespace GuidePack {

namespace fs = std::filesystem;

namespace {

const QString kMain = QStringLiteral("MAIN");
const QString kImported = QStringLiteral("_Imported");

using tressom::childPath;

bool isLink(const QString& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(tressom::fsPath(path), ec));
}

// Moves only when nothing is at the target; a failure is ignored.
void moveIfFree(const QString& from, const QString& to)
{
    // A rename can silently replace an existing file, so the target is tested first.
    if (somethingExists(to))
        return;
    std::error_code ec;
    fs::rename(tressom::fsPath(from), tressom::fsPath(to), ec);
}

// Names that would leave "Guide Samples" or take the place of a family's own folders.
bool isUsableFamilyFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && name != kMain && name != kImported;
}

// Every audio file of a nested folder reaches MAIN; the folder goes once nothing visible is left.
void emptyIntoMain(const QString& folder, const QString& main, const tressom::OwnedFolder& tree)
{
    // The move has to come first. Recordings whose names were taken in MAIN are still in the
    // folder afterwards, and the test below then keeps it.
    moveAudioFiles(folder, main);
    if (!containsAudioFiles(folder))
        removeIfOnlyHidden(folder, tree);
}

// Nothing visible left: hidden entries only, or folders that themselves hold nothing visible,
// so a nested folder emptied of its recordings goes as a whole.
bool holdsOnlyHidden(const QString& folder)
{
    // A folder that cannot be listed counts as holding something, so it is not removed. An empty
    // one passes, because all_of is true for an empty list.
    const std::optional<QStringList> names = folderNames(folder, true);
    if (!names)
        return false;
    return std::all_of(names->cbegin(), names->cend(), [&](const QString& name) {
        const QString path = childPath(folder, name);
        // A visible link is not a directory here, so it counts as content and keeps the folder.
        return name.startsWith(QLatin1Char('.')) || (isDirectoryURL(path) && holdsOnlyHidden(path));
    });
}

void collectAudio(const QString& folder, QStringList& files)
{
    const std::optional<QStringList> names = folderNames(folder, false);
    if (!names)
        return;
    for (const QString& name : *names) {
        const QString path = childPath(folder, name);
        // Linked folders already fail isDirectoryURL; this test is what leaves out links to audio
        // files.
        if (isLink(path))
            continue;
        if (isDirectoryURL(path))
            collectAudio(path, files);
        else if (isAudioFileName(name))
            files << path;
    }
}

} // namespace

bool somethingExists(const QString& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(tressom::fsPath(path), ec));
}

bool isDirectoryURL(const QString& path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(tressom::fsPath(path), ec));
}

std::optional<QStringList> folderNames(const QString& folder, bool includeHidden)
{
    std::error_code ec;
    fs::directory_iterator it(tressom::fsPath(folder), ec);
    if (ec)
        return std::nullopt;
    QStringList names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const QString name = tressom::pathText(it->path().filename());
        if (includeHidden || !name.startsWith(QLatin1Char('.')))
            names << name;
    }
    // An error in increment also ends the loop, so a listing cut short is given up here instead of
    // passing for a complete one.
    if (ec)
        return std::nullopt;
    // The order matters to callers: when two recordings want the same name, the one reached first
    // gets it.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<QStringList> audioFilesBelow(const QString& folder)
{
    // The directory test comes first because listing a link to a folder would follow it.
    if (!isDirectoryURL(folder) || !folderNames(folder, false))
        return std::nullopt;
    QStringList files;
    collectAudio(folder, files);
    return files;
}

bool hasAudioFiles(const QString& folder)
{
    const std::optional<QStringList> names = folderNames(folder, false);
    return names && std::any_of(names->cbegin(), names->cend(), [](const QString& n) { return isAudioFileName(n); });
}

bool containsAudioFiles(const QString& folder)
{
    const std::optional<QStringList> files = audioFilesBelow(folder);
    return files && !files->isEmpty();
}

// Looks one level down: "Stock" is a group when "Stock/English" has a MAIN or loose recordings,
// but not when "Stock" itself has either. A folder with neither is no group, so rescanFamilies
// treats it as a family.
bool isGroupFolder(const QString& folder)
{
    if (isDirectoryURL(childPath(folder, kMain)) || hasAudioFiles(folder))
        return false;
    for (const QString& name : folderNames(folder, false).value_or(QStringList())) {
        const QString sub = childPath(folder, name);
        // A family that has lost its MAIN may still have recordings in _Imported; counting those
        // would make the family look like a group.
        if (name == kImported || !isDirectoryURL(sub))
            continue;
        if (isDirectoryURL(childPath(sub, kMain)) || hasAudioFiles(sub))
            return true;
    }
    return false;
}

void moveAudioFiles(const QString& from, const QString& into)
{
    const std::optional<QStringList> files = audioFilesBelow(from);
    if (!files)
        return;
    const QString target = QDir::cleanPath(into);
    for (const QString& file : *files) {
        const QString dest = childPath(target, QFileInfo(file).fileName());
        // A file already directly in the target is its own destination. Of two nested files with
        // the same name, the first in listing order moves and the second stays.
        if (QDir::cleanPath(file) == dest || somethingExists(dest))
            continue;
        // Made only once a file is about to move, so a source without recordings leaves no empty
        // target behind.
        QDir().mkpath(target);
        moveIfFree(file, dest);
    }
}

void removeIfOnlyHidden(const QString& folder, const tressom::OwnedFolder& owner)
{
    if (holdsOnlyHidden(folder))
        removeQuietly(folder, owner);
}

bool isLanguageWord(const QString& text)
{
    // Only the beginning counts, so "English Female" passes, and PORTUG covers "Portuguese" as
    // well as "Português".
    const QString upper = tressom::trimSpacesTabs(text).toUpper();
    for (const char* word : { "ENGLISH", "SPANISH", "FRENCH", "PORTUG", "GERMAN" })
        if (upper.startsWith(QLatin1String(word)))
            return true;
    return false;
}

void rescanFamilies(const QString& userLibrary)
{
    const QString gs = guideSamplesURL(userLibrary);
    const std::optional<QStringList> entries = folderNames(gs, false);
    if (!entries)
        return;
    const tressom::OwnedFolder tree = tressom::OwnedFolder::dataFolder(gs);
    // The names were listed before any renaming, so a folder renamed in this loop is not met again
    // and has to be finished in the same turn, through target.
    for (const QString& name : *entries) {
        const QString entry = childPath(gs, name);
        // A link is never entered: the rescan must not pull files from elsewhere into MAIN.
        if (!isDirectoryURL(entry) || isGroupFolder(entry))
            continue;
        QString target = entry;
        if (name.endsWith(QLatin1String(" Guides"))) {
            const QString newName = tressom::trimSpacesTabs(QString(name).remove(QStringLiteral(" Guides")));
            // " Guides" alone would make the tree itself the family.
            if (!isUsableFamilyFolderName(newName))
                continue;
            const QString dest = childPath(gs, newName);
            // "Jazz Guides" is merged into an existing "Jazz" folder. If a file or a link has that
            // name, the folder stays as it is.
            if (somethingExists(dest)) {
                if (!isDirectoryURL(dest))
                    continue;
                if (QDir::cleanPath(entry) != QDir::cleanPath(dest))
                    emptyIntoMain(entry, childPath(dest, kMain), tree);
            } else {
                moveIfFree(entry, dest);
            }
            target = dest;
        }
        // After a failed rename nothing is at the new name, and the folder is left for a later
        // rescan; without this test mkpath would create an empty family there.
        if (!isDirectoryURL(target))
            continue;
        const QString main = childPath(target, kMain);
        QDir().mkpath(main);
        QDir().mkpath(childPath(target, kImported));
        const std::optional<QStringList> children = folderNames(target, false);
        if (!children)
            continue;
        // Loose recordings and nested folders are taken in name order. Visible files that are not
        // audio stay where they are.
        for (const QString& childName : *children) {
            if (childName == kMain || childName == kImported)
                continue;
            const QString c = childPath(target, childName);
            if (isLink(c))
                continue;
            if (isDirectoryURL(c))
                emptyIntoMain(c, main, tree);
            else if (isAudioFileName(childName))
                moveIfFree(c, childPath(main, childName));
        }
    }
    // Comes last so that recordings which have just reached MAIN lose their prefixes in the same
    // pass.
    stripLanguagePrefixes(userLibrary);
}

void stripLanguagePrefixes(const QString& userLibrary)
{
    const QString gs = guideSamplesURL(userLibrary);
    for (const QString& family : familyFolders(userLibrary)) {
        for (const QString& sub : { kMain, kImported }) {
            const QString dir = childPath(childPath(gs, family), sub);
            if (!isDirectoryURL(dir))
                continue;
            for (const QString& name : folderNames(dir, false).value_or(QStringList())) {
                if (!isAudioFileName(name) || isLink(childPath(dir, name)))
                    continue;
                const QString base = baseName(name);
                const QString ext = extension(name);
                // The first separator decides: "English Female - Chorus - Big" becomes "Chorus -
                // Big", while "Chorus - English" is left alone because "Chorus" is no language
                // word.
                const qsizetype separator = base.indexOf(QLatin1String(" - "));
                if (separator < 0 || !isLanguageWord(base.left(separator)))
                    continue;
                const QString rest = tressom::trimSpacesTabs(base.mid(separator + 3));
                // "English - .wav" would otherwise become ".wav", a hidden file that the listings
                // skip.
                if (rest.isEmpty())
                    continue;
                const QString dest = childPath(dir, rest + QLatin1Char('.') + ext);
                // With "English - Chorus.wav" and "French - Chorus.wav" in one folder, the English
                // one becomes "Chorus.wav" and the French one keeps its prefix.
                if (somethingExists(dest))
                    continue;
                moveIfFree(childPath(dir, name), dest);
                // The analysis file is found by the sample's full file name plus ".asd", so it has
                // to follow the rename to stay paired.
                const QString oldAnalysis = childPath(dir, base + QLatin1Char('.') + ext + QStringLiteral(".asd"));
                if (somethingExists(oldAnalysis))
                    moveIfFree(oldAnalysis, childPath(dir, rest + QLatin1Char('.') + ext + QStringLiteral(".asd")));
            }
        }
    }
}

void unzip(const QString& archive, const QString& destination)
{
    unzip(archive, destination, tressom::ZipArchive::Limits {});
}

void unzip(const QString& archive, const QString& destination, const tressom::ZipArchive::Limits& limits)
{
    try {
        // Only the archive's own error type is translated; any other exception reaches the caller
        // unchanged.
        tressom::ZipArchive::extract(archive, destination, limits);
    } catch (const tressom::ZipArchive::Error& e) {
        throw ImportError(ImportError::Kind::unzipFailed, e.reason);
    }
}

void removeQuietly(const QString& path, const tressom::OwnedFolder& owner)
{
    tressom::removeTree(path, owner);
}

std::optional<QString> makeTemporaryFolder(const QString& prefix)
{
    // The UUID keeps calls with the same prefix apart. The folder is the caller's to remove.
    const QString folder = QDir(QDir::tempPath()).filePath(prefix + tressom::newUuidText());
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

QString baseName(const QString& fileName)
{
    // Only the last dot splits, so "Verse.v1.wav" gives "Verse.v1" and "wav".
    // stripLanguagePrefixes relies on the two parts joined by a dot giving back the name.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString extension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

void copySampleFile(const QString& source, const QString& destination)
{
    QString reason, failedPath;
    // The path in the exception is the one the copy reported, which need not be the source.
    if (!tressom::copyFileAtomically(source, destination, &reason, &failedPath))
        throw FileSystemError(failedPath, reason);
}

} // namespace GuidePack
