/*
 * Installs the bundled guide and click packs into a user library and moves folders from older
 * layouts to their present places. An install unpacks the archive into a temporary folder, then
 * brings each top-level folder over by way of a staging copy. The migrations move a folder only
 * onto a free place, so a repeated run leaves finished moves alone. After the moves the sample
 * references in the drum rack set are pointed at the guide folder.
 */
#include "sound/ShippedPacks.h"

#include "document/ALSDocument.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/RemoveTree.h"
#include "foundation/Text.h"
#include "sound/ClickFamilies.h"
#include "sound/CueWords.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/ImportError.h"
#include "sound/SoundLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>

namespace GuidePack {

namespace fs = std::filesystem;

namespace {

using tressom::childPath;

// The move of the migrations: only onto a free place, the new parent made first; failures ignored.
void moveIntoPlace(const QString& from, const QString& to)
{
    if (!somethingExists(from) || somethingExists(to))
        return;
    QDir().mkpath(QFileInfo(to).absolutePath());
    std::error_code ec;
    // A rename cannot cross file systems; in that case the error lands in ec, and the source stays
    // where it was.
    fs::rename(tressom::fsPath(from), tressom::fsPath(to), ec);
}

// Stops at the first failure and leaves what it has copied so far. The caller has to remove the
// partial tree, as copyFolderIntoPlace does with its staging folder.
bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const std::optional<QStringList> names = folderNames(from, true);
    if (!names)
        return false;
    for (const QString& name : *names) {
        const QString source = childPath(from, name);
        std::error_code ec;
        // symlink_status looks at the entry itself and not at its target, so links are recognised
        // and skipped. Following them could lead out of the pack or round in a circle.
        const fs::file_status status = fs::symlink_status(tressom::fsPath(source), ec);
        if (fs::is_symlink(status))
            continue;
        const bool copied = fs::is_directory(status) ? copyTree(source, childPath(to, name))
                                                     : tressom::copyFileAtomically(source, childPath(to, name));
        if (!copied)
            return false;
    }
    return true;
}

// Copied whole into a hidden staging folder beside the destination and renamed into place: a
// pack folder that is there at all is complete, so the presence test can trust it.
bool copyFolderIntoPlace(const QString& from, const QString& to)
{
    const QFileInfo target(to);
    // For a target named "Stock" this gives ".Stock.installing-" plus a fresh id. Lying in the
    // same parent keeps the rename on one file system, and the id keeps two runs from sharing a
    // folder.
    const QString staging = childPath(target.absolutePath(), QStringLiteral(".") + target.fileName() + QStringLiteral(".installing-") + tressom::newUuidText());
    // The destination is looked at again after the copy, so a folder that appeared in the meantime
    // is kept and the staging copy is discarded.
    bool done = copyTree(from, staging) && !somethingExists(to);
    if (done) {
        std::error_code ec;
        fs::rename(tressom::fsPath(staging), tressom::fsPath(to), ec);
        done = !ec;
    }
    if (!done)
        tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(staging));
    return done;
}

// Unpacks the pack into a temporary folder and copies its top-level folders into the target.
QStringList installPackArchive(const std::optional<QString>& archive, const QString& temporaryPrefix, const QString& target, bool force)
{
    if (!archive)
        return {};
    const std::optional<QString> temporary = makeTemporaryFolder(temporaryPrefix);
    if (!temporary)
        return {};
    const tressom::OwnedFolder unpacked = tressom::OwnedFolder::workFolder(*temporary);
    try {
        unzip(*archive, *temporary);
    } catch (const std::exception&) {
        tressom::removeWorkFolder(unpacked);
        return {};
    }
    QDir().mkpath(target);
    const tressom::OwnedFolder tree = tressom::OwnedFolder::dataFolder(target);
    QStringList installed;
    for (const QString& name : folderNames(*temporary, false).value_or(QStringList())) {
        const QString source = childPath(*temporary, name);
        // macOS archives can carry a __MACOSX folder with file metadata, which is no pack. Loose
        // files at the top level are skipped too.
        if (name == QLatin1String("__MACOSX") || !isDirectoryURL(source))
            continue;
        const QString destination = childPath(target, name);
        // Without force, a folder already there is reported as installed though nothing is copied,
        // so the result names the packs in place and not just the new ones. With force it has to
        // go first, because copyFolderIntoPlace refuses an occupied destination.
        if (somethingExists(destination)) {
            if (!force) {
                installed << name;
                continue;
            }
            removeQuietly(destination, tree);
        }
        if (copyFolderIntoPlace(source, destination))
            installed << name;
    }
    tressom::removeWorkFolder(unpacked);
    return installed;
}

} // namespace

const QStringList& legacyMultiTracksLanguages()
{
    static const QStringList languages { QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("Portugues"),
        QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("German") };
    return languages;
}

std::optional<QString> packResourceURL(const QString& name) { return ZelkCore::resource(name + QStringLiteral(".zip")); }
std::optional<QString> guidePackResourceURL() { return packResourceURL(QStringLiteral("GuidePacks")); }
std::optional<QString> clickPackResourceURL() { return packResourceURL(QStringLiteral("ClickPacks")); }

QStringList installBundledGuidePacks(const QString& userLibrary, bool force)
{
    // A normal start stops here, before any archive is opened.
    if (!force && familyFolders(userLibrary).contains(QString::fromLatin1(stockEnglishFamily)))
        return {};
    const QStringList installed = installPackArchive(guidePackResourceURL(), QStringLiteral("bundledguides-"), guideSamplesURL(userLibrary), force);
    // The list includes packs that were already present, so the rescan runs as soon as one pack of
    // the archive is in place.
    if (!installed.isEmpty())
        rescanFamilies(userLibrary);
    return installed;
}

QStringList installBundledClickPacks(const QString& userLibrary, bool force)
{
    // The quarter part of "Classic" stands for the whole archive: if it is there, nothing is
    // unpacked, even when other click families are missing.
    if (!force) {
        for (const ClickEntry& entry : clickFamilies(clickSamplesURL(userLibrary)))
            if (entry.family.compare(QLatin1String("Classic"), Qt::CaseInsensitive) == 0
                && entry.part.compare(QLatin1String("quarter"), Qt::CaseInsensitive) == 0)
                return {};
    }
    return installPackArchive(clickPackResourceURL(), QStringLiteral("bundledclicks-"), clickSamplesURL(userLibrary), force);
}

// The new path is checked before anything moves; a folder whose new path is not accepted keeps its
// old place.
void moveLegacyFolder(const QString& oldPath, const QString& newPath, const QString& root)
{
    if (!isWritableFamilyPath(newPath))
        return;
    moveIntoPlace(childPath(root, oldPath), childPath(root, newPath));
}

void migrateLegacyLayout(const QString& userLibrary)
{
    const QString root = guideSamplesURL(userLibrary);
    const QString voice = QString::fromLatin1(legacyStockVoiceName);
    for (const char* language : { "English", "Spanish", "French", "Portuguese" })
        moveLegacyFolder(QString::fromLatin1(language) + QLatin1Char(' ') + voice, QStringLiteral("Stock/") + QString::fromLatin1(language), root);
    for (const QString& language : legacyMultiTracksLanguages())
        moveLegacyFolder(language, QStringLiteral("MultiTracks/") + language, root);
    const QString loopCommunity = QStringLiteral(" (Loop Community)");
    // The names are read once, after the moves above, so renaming folders inside the loop does not
    // disturb it. "Worship (Loop Community)" becomes "Loop Community/Worship".
    for (const QString& name : folderNames(root, true).value_or(QStringList()))
        if (name.endsWith(loopCommunity))
            moveLegacyFolder(name, QStringLiteral("Loop Community/") + tressom::trimSpacesTabs(QString(name).remove(loopCommunity)), root);
}

// Does for a family name what migrateLegacyLayout does for its folder, so the two must stay in
// step. "French (Loop Community)" becomes "Loop Community/French", and plain "French" becomes
// "MultiTracks/French". A name that fits no old pattern comes back unchanged, so present paths
// pass through.
QString legacyFamilyPath(const QString& name)
{
    const QString voice = QLatin1Char(' ') + QString::fromLatin1(legacyStockVoiceName);
    const QString loopCommunity = QStringLiteral(" (Loop Community)");
    if (name.endsWith(voice))
        return QStringLiteral("Stock/") + QString(name).remove(voice);
    if (name.endsWith(loopCommunity))
        return QStringLiteral("Loop Community/") + tressom::trimSpacesTabs(QString(name).remove(loopCommunity));
    if (legacyMultiTracksLanguages().contains(name))
        return QStringLiteral("MultiTracks/") + name;
    return name;
}

// The first family in folder order with the same language wins, even if the named family itself
// stands further down.
std::optional<QString> familyInLanguage(const QString& name, const QString& userLibrary)
{
    const QString language = pathLanguage(name);
    const QStringList families = familyFolders(userLibrary);
    for (const QString& family : families)
        if (pathLanguage(family) == language)
            return family;
    // Reached only when no family shares the language; it still finds a folder whose name differs
    // just in case.
    for (const QString& family : families)
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    return std::nullopt;
}

void migrateOldUserLibrary(const QString& userLibrary)
{
    const QString defaultLibrary = QDir(QDir::homePath()).filePath(QStringLiteral("Music/Ableton/User Library"));
    // Data is fetched from the default library only if another one is in use. Cleaning both paths
    // keeps a trailing slash from making the same folder look like two.
    if (QDir::cleanPath(defaultLibrary) != QDir::cleanPath(userLibrary))
        moveIntoPlace(dataFolder(defaultLibrary), dataFolder(userLibrary));
    const QString imported = QDir(userLibrary).filePath(QStringLiteral("Samples/Imported"));
    moveIntoPlace(childPath(imported, QStringLiteral("Click and Guide Samples")), guideSamplesURL(userLibrary));
    moveIntoPlace(childPath(imported, QStringLiteral("MT Click Tracks")), clickSamplesURL(userLibrary));
    moveIntoPlace(childPath(imported, QString::fromLatin1(legacyOwnCuesFolderName)), myCuesFolderURL(userLibrary));
    moveIntoPlace(QDir(userLibrary).filePath(QStringLiteral("Click Guide Drum Racks.als")), clickGuideDrumRacksURL(userLibrary));
    // Has to follow the moves, since they change which family folders exist.
    rescanFamilies(userLibrary);
    relinkDrumRackSet(userLibrary);

    SoundLibrary library = SoundLibrary::load(userLibrary);
    const QString guides = guideSamplesURL(userLibrary);
    // The stored path changes only if the guide folder really exists, and the library is saved
    // only when there is a difference.
    if (library.packPath != guides && isDirectoryURL(guides)) {
        library.packPath = guides;
        library.save(userLibrary);
    }
}

// Points each sample reference of the set at the file with the same base name in the guide folder.
// It does nothing if the set is missing or the pack cannot be opened.
void relinkDrumRackSet(const QString& userLibrary)
{
    const QString set = clickGuideDrumRacksURL(userLibrary);
    if (!QFileInfo(set).isFile())
        return;
    const std::optional<Pack> pack = Pack::init(guideSamplesURL(userLibrary));
    if (!pack)
        return;
    try {
        ALSDocument document(set);
        const XMLElement root = document.root();
        if (!root)
            return;
        bool changed = false;
        // A return inside this callback skips just the one reference; the walk goes on with the
        // next.
        root.forEachDescendant("FileRef", [&](const XMLElement& reference) {
            const std::optional<std::string> stored = reference.firstChild("Name").attributeValue("Value");
            if (!stored)
                return;
            const QString name = baseName(QString::fromStdString(*stored));
            if (name.isEmpty())
                return;
            // A reference whose name has no sample in the pack keeps its old path.
            const std::optional<QString> found = pack->voiceSampleURL(name, QString());
            if (!found)
                return;
            const std::string path = tressom::xmlSafe(*found).toStdString();
            XMLElement pathElement = reference.firstChild("Path");
            // Compared in the same escaped form that would be written. A reference that is already
            // right counts as no change, so a second run does not save the set again.
            if (pathElement && pathElement.attributeValue("Value") == path)
                return;
            if (pathElement)
                pathElement.setAttribute("Value", path);
            if (XMLElement type = reference.firstChild("RelativePathType"))
                type.setAttribute("Value", "0");
            // The old relative path would still lead to the former place, so it is emptied and the
            // sample is named by the Path value.
            if (XMLElement relative = reference.firstChild("RelativePath"))
                relative.setAttribute("Value", "");
            changed = true;
        });
        // Saved once, after all references are done, and only if one of them changed.
        if (changed)
            document.save(set);
    } catch (const std::exception&) {
        // An unreadable set, or a failed save that leaves the old file, changes nothing.
    }
}

} // namespace GuidePack
