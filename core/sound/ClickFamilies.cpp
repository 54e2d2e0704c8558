/*
 * Reads click families and the user's own sounds straight from folders, and copies new sounds in.
 * clickFamilies is the base: it scans the tree and turns file names and folders into entries, from
 * which the name list, the sound lookup and the grouping tree are derived. Nothing is cached, so
 * each of these calls that takes a folder scans the disk again and sees files added since. The
 * user's sounds take a simpler path through soundFiles, which reads one flat folder.
 */
#include "sound/ClickFamilies.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/LocalizedSort.h"
#include "foundation/Text.h"
#include "sound/GuideSampleLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace GuidePack {

namespace {

using tressom::baseNameOf;

// The text after the last dot, in its original case: "a.b.WAV" gives "WAV", and a name without a
// dot gives "".
QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

bool isUserSoundName(const QString& fileName)
{
    static const QSet<QString> extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("mp3"), QStringLiteral("m4a") };
    // Names starting with "._" are the side files macOS writes on some volumes; they carry the
    // sound's extension but hold no audio.
    return !fileName.startsWith(QLatin1String("._")) && extensions.contains(extensionOf(fileName).toLower());
}

// Walks one path element per call and adds the family at the end of the path. Groups and families
// match without regard to case, and the spelling met first stays: after "Pack/Wood", inserting
// "pack/WOOD" changes nothing.
void insertFamily(ClickNode& node, const QStringList& path, qsizetype at, const QString& family)
{
    if (at == path.size()) {
        for (const QString& f : node.families)
            if (f.compare(family, Qt::CaseInsensitive) == 0)
                return;
        node.families << family;
        return;
    }
    for (ClickNode& child : node.children)
        if (child.name.compare(path.at(at), Qt::CaseInsensitive) == 0)
            return insertFamily(child, path, at + 1, family);
    // The reference to the new child is taken after push_back, which may move the children; the
    // recursion below then grows only that child's own lists.
    node.children.push_back(ClickNode { path.at(at), {}, {} });
    insertFamily(node.children.back(), path, at + 1, family);
}

// The one collator is passed down the recursion, so groups at every depth follow the same rules.
void sortNode(ClickNode& node, const QCollator& collator)
{
    AbleSetFolder::sortLocalized(node.families);
    std::stable_sort(node.children.begin(), node.children.end(),
        [&](const ClickNode& a, const ClickNode& b) { return collator.compare(a.name, b.name) < 0; });
    for (ClickNode& child : node.children)
        sortNode(child, collator);
}

} // namespace

FileSystemError::FileSystemError(const QString& p, const QString& r)
    : std::runtime_error(QStringLiteral("%1: %2").arg(p, r).toStdString()), path(p), reason(r)
{
}

QString clickRoot(const QString& clickSamples)
{
    const QString tracks = QDir(clickSamples).filePath(QStringLiteral("Click Tracks"));
    return QFileInfo(tracks).isDir() ? tracks : clickSamples;
}

std::vector<ClickEntry> clickFamilies(const QString& clickSamples)
{
    // Cleaned in the same way as each file's folder below, because the two are compared as text to
    // find loose files.
    const QString root = QDir::cleanPath(clickRoot(clickSamples));
    QStringList paths;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isAudioFileName(it.fileName()))
            paths << path;
    }
    // The file system's order differs between machines; sorted, the first of two duplicates is fixed.
    std::sort(paths.begin(), paths.end());
    std::vector<ClickEntry> entries;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString base = baseNameOf(info.fileName());
        // A new-click name is tried first and wins over the folder: "Pack/New Click - Wood -
        // accent.wav" belongs to "Wood", not "Pack".
        if (auto named = newClickName(base)) {
            entries.push_back({ named->first, named->second, path });
            continue;
        }
        // Otherwise the file name gives the pad kind and the folder directly around it the family,
        // so "Pack/Wood/accent.wav" is the accents sound of "Wood". A name without a known word is
        // no click sound.
        const std::optional<QString> part = clickPartName(base);
        if (!part)
            continue;
        const QString folder = QDir::cleanPath(info.absolutePath());
        // A loose file has no folder of its own to name its family.
        if (folder == root)
            continue;
        entries.push_back({ QFileInfo(folder).fileName(), *part, path });
    }
    return entries;
}

QStringList clickFamilyNames(const QString& clickSamples)
{
    return clickFamilyNames(clickFamilies(clickSamples));
}

QStringList clickFamilyNames(const std::vector<ClickEntry>& entries)
{
    // The set compares exactly, so "Wood" and "wood" stay two names here, although clickSoundURL
    // treats them as one family.
    QSet<QString> names;
    for (const ClickEntry& entry : entries)
        names.insert(entry.family);
    QStringList list(names.begin(), names.end());
    // A hash set's order can change from run to run; the plain sort gives the localized one a
    // fixed input.
    std::sort(list.begin(), list.end());
    AbleSetFolder::sortLocalized(list);
    return list;
}

QStringList installedClickFamilyNames(const QString& userLibrary) { return clickFamilyNames(clickSamplesURL(userLibrary)); }

// Entries come sorted by path, so among duplicates the lowest path wins on every machine.
std::optional<QString> clickSoundURL(const QString& clickSamples, const QString& family, const QString& part)
{
    for (const ClickEntry& entry : clickFamilies(clickSamples))
        if (entry.family.compare(family, Qt::CaseInsensitive) == 0 && entry.part.compare(part, Qt::CaseInsensitive) == 0)
            return entry.url;
    return std::nullopt;
}

ClickNode clickTree(const QString& clickSamples)
{
    const QString root = QDir::cleanPath(clickRoot(clickSamples));
    const QStringList rootParts = root.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    ClickNode tree;
    QSet<QString> seen;
    for (const ClickEntry& entry : clickFamilies(clickSamples)) {
        QStringList parts = QDir::cleanPath(QFileInfo(entry.url).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Drops the root's own elements, leaving the path inside it. With the file
        // "<root>/Pack/Wood/accent.wav" and the family "Wood", ["Pack", "Wood"] remains, then
        // "Wood" is removed and the family lands in the group "Pack".
        parts = parts.mid(std::min(rootParts.size(), parts.size()));
        // A family's own folder is not a group.
        if (!parts.isEmpty() && parts.last().compare(entry.family, Qt::CaseInsensitive) == 0)
            parts.removeLast();
        // A family usually has several files, one per pad, so group path and family together form
        // a key that lets it in once. Lower case matches the comparison in insertFamily.
        const QString key = (parts + QStringList { entry.family }).join(QLatin1Char('/')).toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        insertFamily(tree, parts, 0, entry.family);
    }
    sortNode(tree, tressom::localizedCollator());
    return tree;
}

std::optional<std::pair<QString, QString>> newClickName(const QString& base)
{
    if (!base.toLower().startsWith(QLatin1String("new click")))
        return std::nullopt;
    // "New Click - Wood - Block - accent" loses the text up to its first dash, and the last dash
    // then splits the rest into "Wood - Block" and "accent". With a single dash, as in "New Click
    // - Wood", nothing is left to split and the name is refused.
    const qsizetype first = base.indexOf(QLatin1Char('-'));
    const QString t = tressom::trimSpacesTabs(first < 0 ? base : base.mid(first + 1));
    const qsizetype last = t.lastIndexOf(QLatin1Char('-'));
    if (last < 0)
        return std::nullopt;
    const QString family = tressom::trimSpacesTabs(t.left(last));
    const QString part = tressom::trimSpacesTabs(t.mid(last + 1));
    if (family.isEmpty() || part.isEmpty())
        return std::nullopt;
    return std::make_pair(family, part);
}

// The order of the tests decides names with several hints. "click" must come late, since it may
// stand in any pad's name: "Click 16" is a sixteenth, "Click Accent 4" is accents, and plain
// "Click" falls through to quarter.
std::optional<QString> clickPartName(const QString& base)
{
    const QString lower = base.toLower();
    auto has = [&](const char* text) { return lower.contains(QLatin1String(text)); };
    if (has("accent"))
        return QStringLiteral("accents");
    if (has("sixteen") || has("16"))
        return QStringLiteral("sixteenth");
    if (has("eighth") || has("8"))
        return QStringLiteral("eighth");
    if (has("quarter") || has("click") || has("4"))
        return QStringLiteral("quarter");
    return std::nullopt;
}

std::vector<SoundEntry> soundFiles(const QString& folder)
{
    const QDir dir(folder);
    std::vector<SoundEntry> sounds;
    // The listing is already ordered by name, and the stable sort below keeps that order for
    // sounds the collator holds equal, such as "Wood.aif" and "Wood.wav".
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (isUserSoundName(name))
            sounds.push_back({ baseNameOf(name), dir.filePath(name) });
    const QCollator collator = tressom::localizedCollator();
    std::stable_sort(sounds.begin(), sounds.end(), [&](const SoundEntry& a, const SoundEntry& b) { return collator.compare(a.name, b.name) < 0; });
    return sounds;
}

// With two files of the same base name, the first in soundFiles order is returned.
std::optional<QString> myClickSounds(const QString& name, const QString& userLibrary)
{
    for (const SoundEntry& sound : soundFiles(myClickFolderURL(userLibrary)))
        if (sound.name.compare(name, Qt::CaseInsensitive) == 0)
            return sound.url;
    return std::nullopt;
}

std::vector<SoundEntry> myClickSoundList(const QString& userLibrary) { return soundFiles(myClickFolderURL(userLibrary)); }
std::vector<SoundEntry> myCueSounds(const QString& userLibrary) { return soundFiles(myCuesFolderURL(userLibrary)); }

QString importSound(const QString& source, const QString& name, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw FileSystemError(folder, QStringLiteral("the folder could not be created"));
    const QFileInfo sourceInfo(source);
    // A slash would be read as a subfolder that mkpath has not created.
    QString base = tressom::trimSpacesTabs(name).replace(QLatin1Char('/'), QLatin1Char('-'));
    if (base.isEmpty())
        base = baseNameOf(sourceInfo.fileName());
    // The extension comes from the source because the bytes are copied unconverted; the typed name
    // never changes it, so "Kick.wav" for an AIFF source becomes "Kick.wav.aiff" when the source
    // ends in "aiff".
    QString ext = extensionOf(sourceInfo.fileName());
    if (ext.isEmpty())
        ext = QStringLiteral("wav");
    const QString destination = QDir(folder).filePath(base + QLatin1Char('.') + ext);

    // Through a temporary file: a failed copy keeps the old sound, and re-adding the sound that
    // already is the destination leaves it alone.
    QString reason, failedPath;
    if (!tressom::copyFileAtomically(source, destination, &reason, &failedPath))
        throw FileSystemError(failedPath, reason);
    return destination;
}

QString importMyClickSound(const QString& source, const QString& name, const QString& userLibrary)
{
    return importSound(source, name, myClickFolderURL(userLibrary));
}

} // namespace GuidePack
