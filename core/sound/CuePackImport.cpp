/*
 * Turns a zip or a folder of recordings into guide families in the user library. The content root
 * is found first, then the names of its entries decide the layout, and that layout's importer maps
 * source folders to family names and copies the recordings through one shared helper. A zip is
 * unpacked into a temporary folder held by a local object, so paths below it are valid only until
 * the importing function returns. The rescan of the families comes last, after the copies, so an
 * error thrown on the way skips it.
 */
#include "sound/CuePackImport.h"

#include "document/UserLibrary.h"
#include "foundation/RemoveTree.h"
#include "foundation/Text.h"
#include "sound/ClickFamilies.h"
#include "sound/CueWords.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/ImportError.h"
#include "sound/SampleFolderUpkeep.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace GuidePack {

namespace {

QString child(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }
QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

bool isZip(const QString& path) { return extension(fileName(path)).toLower() == QLatin1String("zip"); }

// A zip unpacked into "guideimport-<UUID>", removed again however the import ends.
class UnpackedZip {
public:
    explicit UnpackedZip(const QString& archive)
    {
        const std::optional<QString> folder = makeTemporaryFolder(QStringLiteral("guideimport-"));
        if (!folder)
            throw FileSystemError(QDir::tempPath(), QStringLiteral("the temporary folder could not be made"));
        m_folder = *folder;
        try {
            unzip(archive, m_folder);
        } catch (...) {
            // No destructor runs for an object that was never made.
            tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(m_folder));
            throw;
        }
    }
    ~UnpackedZip() { tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(m_folder)); }
    // A copy would be a second owner of the same folder: the first one destroyed would remove the
    // files while the other is still in use.
    UnpackedZip(const UnpackedZip&) = delete;
    UnpackedZip& operator=(const UnpackedZip&) = delete;
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
};

// A zip whose recordings lie at its top level has the temporary folder as content root; the
// family is then named after the zip, not after "guideimport-<UUID>".
std::optional<QString> familyForRoot(const QString& root, const UnpackedZip& unpacked, const QString& archive)
{
    // Both paths are cleaned so that a trailing or doubled slash does not make one folder look
    // like two. A root inside a wrapper folder gives nothing, and the family is then named after
    // that wrapper.
    if (QDir::cleanPath(root) == QDir::cleanPath(unpacked.folder()))
        return baseName(fileName(archive));
    return std::nullopt;
}

void makeFamilyFolders(const QString& userLibrary, const QString& family)
{
    // mkpath also succeeds for a folder that is already there, so importing into an existing
    // family passes.
    for (const QString& folder : { familyMainURL(userLibrary, family), familyImportedURL(userLibrary, family) })
        if (!QDir().mkpath(folder))
            throw FileSystemError(folder, QStringLiteral("the folder could not be created"));
}

// Every file of `files` copied into the family's MAIN under the name `nameOf` gives (an empty
// name skips the file); the folders are made just before the first copy. The count copied.
template <class NameOf>
int copyIntoFamily(const QStringList& files, const QString& userLibrary, const QString& family, NameOf nameOf)
{
    int copied = 0;
    for (const QString& file : files) {
        const QString name = nameOf(file);
        if (name.isEmpty())
            continue;
        // The count doubles as the mark for the first copy: when every name comes back empty, no
        // folder is made here.
        if (copied == 0)
            makeFamilyFolders(userLibrary, family);
        // An error thrown here is not caught, so it ends the whole import; the click import
        // handles the same call differently and goes on.
        copySampleFile(file, child(familyMainURL(userLibrary, family), name));
        ++copied;
    }
    return copied;
}

// Only white space starts a new word, and the other letters are lowered: "BRAZILIAN PORTUGUESE"
// gives "Brazilian Portuguese", but "AFRO-BEAT" gives "Afro-beat".
QString capitalized(const QString& text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar& c : out) {
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = c.isSpace();
    }
    return out;
}

// "." and ".." would name the target folder itself or its parent instead of an entry inside it.
bool isUsableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

QString rawValue(GuideVendor vendor)
{
    switch (vendor) {
    case GuideVendor::multiTracks:
        return QStringLiteral("multiTracks");
    case GuideVendor::loopCommunity:
        return QStringLiteral("loopCommunity");
    case GuideVendor::generic:
        return QStringLiteral("generic");
    }
    return QString();
}

std::optional<GuideVendor> guideVendor(const QString& raw)
{
    // Compares with rawValue, so the two directions cannot drift apart. The match is exact,
    // including case.
    for (GuideVendor vendor : { GuideVendor::multiTracks, GuideVendor::loopCommunity, GuideVendor::generic })
        if (rawValue(vendor) == raw)
            return vendor;
    return std::nullopt;
}

QString cleanFamilyName(const QString& name)
{
    // " Choir/Live " becomes "Choir-Live", one folder instead of two nested ones. The check
    // follows the trimming so that " .. " is caught as well.
    const QString cleaned = tressom::trimSpacesTabs(name).replace(QLatin1Char('/'), QLatin1Char('-'));
    if (!isUsableName(cleaned))
        throw ImportError(ImportError::Kind::emptyName);
    return cleaned;
}

QStringList importCuePack(const QString& pack, const QString& userLibrary)
{
    // Declared at function level because the importers below read from the temporary folder until
    // the return.
    std::optional<UnpackedZip> unpacked;
    if (isZip(pack))
        unpacked.emplace(pack);
    const QString root = contentRoot(unpacked ? unpacked->folder() : pack);
    switch (detectVendor(root)) {
    case GuideVendor::multiTracks:
        // The count of clicks is dropped: a pack with nothing but "Click Tracks" fills click
        // sounds and returns an empty list.
        importMultiTracksClicks(root, userLibrary);
        return importMultiTracksGuides(root, userLibrary);
    case GuideVendor::loopCommunity:
        return importLoopCommunity(root, userLibrary);
    case GuideVendor::generic:
        break;
    }
    // importGenericPack is handed the unpacked folder, not the zip, so a name taken from the zip
    // has to be worked out here.
    const std::optional<QString> family = unpacked ? familyForRoot(root, *unpacked, pack) : std::nullopt;
    return { importGenericPack(root, family, userLibrary) };
}

// Goes down one folder per round. For "X/X/WAV" started at the outer "X", the first round enters
// the inner "X" and the second stops there, because "WAV" shows a vendor's layout.
QString contentRoot(const QString& folder)
{
    QString current = folder;
    for (int level = 0; level < 4; ++level) {
        QStringList names = folderNames(current, false).value_or(QStringList());
        names.removeAll(QStringLiteral("__MACOSX"));
        if (std::any_of(names.cbegin(), names.cend(), [](const QString& n) { return isAudioFileName(n); }))
            break;
        // A lone "WAV" or "English Guides" is the pack's own layout, not a wrapper: entered, a
        // Loop Community download would become one family with every language mixed in.
        if (detectVendor(current) != GuideVendor::generic)
            break;
        // Files are not counted, so a read-me beside the single folder does not stop the descent;
        // no folder or several folders do.
        QStringList folders;
        for (const QString& name : names)
            if (isDirectoryURL(child(current, name)))
                folders << name;
        if (folders.size() != 1)
            break;
        current = child(current, folders.first());
    }
    return current;
}

GuideVendor detectVendor(const QString& root)
{
    // The MultiTracks names are checked over the whole list before the Loop Community ones, so a
    // root with both "English Guides" and "WAV" is taken as MultiTracks. Those names must match in
    // case, while the Loop Community ones match in any case.
    QStringList names = folderNames(root, false).value_or(QStringList());
    names.removeAll(QStringLiteral("__MACOSX"));
    for (const QString& name : names)
        if (name.endsWith(QLatin1String(" Guides")) || name == QLatin1String("Click Tracks"))
            return GuideVendor::multiTracks;
    for (const QString& name : names) {
        const QString upper = name.toUpper();
        if (upper == QLatin1String("WAV") || upper.contains(QLatin1String("CUEPACK")) || upper.contains(QLatin1String("CUE PACK")))
            return GuideVendor::loopCommunity;
    }
    return GuideVendor::generic;
}

QString importGenericPack(const QString& source, const std::optional<QString>& family, const QString& userLibrary)
{
    // Used when a caller passes a zip directly; importCuePack has already unpacked its own. A
    // plain folder is taken as it is, without looking for a content root, and a family name that
    // was given wins over a derived one.
    std::optional<UnpackedZip> unpacked;
    QString root = source;
    std::optional<QString> given = family;
    if (isZip(source)) {
        unpacked.emplace(source);
        root = contentRoot(unpacked->folder());
        if (!given)
            given = familyForRoot(root, *unpacked, source);
    }
    // The name is checked before anything is created, so an unusable one throws without leaving
    // folders behind.
    const QString name = cleanFamilyName(given ? *given : baseName(fileName(root)));
    makeFamilyFolders(userLibrary, name);
    const std::optional<QStringList> files = audioFilesBelow(root);
    if (!files)
        throw ImportError(ImportError::Kind::noAudio);
    if (copyIntoFamily(*files, userLibrary, name, fileName) == 0)
        throw ImportError(ImportError::Kind::noAudio);
    rescanFamilies(userLibrary);
    return name;
}

QStringList importMultiTracksGuides(const QString& root, const QString& userLibrary)
{
    QStringList families;
    for (const QString& name : folderNames(root, true).value_or(QStringList())) {
        if (!name.endsWith(QLatin1String("Guides")))
            continue;
        // "English Guides" leaves "English", which becomes the family "MultiTracks/English".
        const QString language = QString(name).remove(QStringLiteral(" Guides")).trimmed();
        if (!isUsableName(language))
            continue;
        const QString family = QStringLiteral("MultiTracks/") + language;
        // Made before the recordings are looked for: a language without any still gets its folders
        // but does not enter the returned list.
        makeFamilyFolders(userLibrary, family);
        const std::optional<QStringList> files = audioFilesBelow(child(root, name));
        if (!files)
            continue;
        const int copied = copyIntoFamily(*files, userLibrary, family, [](const QString& file) {
            // A cue with "/" ("COUNTIN 4/4") would name a folder: it becomes "-".
            const QString cue = canonicalSampleCue(baseName(fileName(file))).replace(QLatin1Char('/'), QLatin1Char('-'));
            // "English - Verse 1.wav" arrives as "VERSE 1.wav". A cue that ends up empty, "." or
            // ".." gives an empty name, which makes copyIntoFamily skip the file.
            return isUsableName(cue) ? cue + QLatin1Char('.') + extension(fileName(file)) : QString();
        });
        if (copied > 0)
            families << family;
    }
    // One rescan serves all languages, so it has to stay behind the loop.
    rescanFamilies(userLibrary);
    return families;
}

int importMultiTracksClicks(const QString& root, const QString& userLibrary)
{
    const QString source = child(root, QStringLiteral("Click Tracks"));
    if (!isDirectoryURL(source))
        return 0;
    const QString target = QDir(clickSamplesURL(userLibrary)).filePath(QStringLiteral("Multitracks/Initial Pack"));
    QDir().mkpath(target);
    int copied = 0;
    for (const QString& name : folderNames(source, true).value_or(QStringList())) {
        const QString file = child(source, name);
        const QString destination = child(target, name);
        // Only entries directly inside "Click Tracks" are taken. The folder test is needed beside
        // the name test because a folder can be called "Click.wav" too. Sounds that are already
        // there are not counted, so repeating a complete import returns 0.
        if (!isAudioFileName(name) || isDirectoryURL(file) || somethingExists(destination))
            continue;
        try {
            copySampleFile(file, destination);
            ++copied;
        } catch (const FileSystemError&) {
            // A click sound that cannot be copied is left out.
        }
    }
    return copied;
}

QStringList importLoopCommunity(const QString& root, const QString& userLibrary)
{
    // Stays at the root when there is no "WAV" folder; the language folders are then expected
    // directly in it.
    QString base = root;
    for (const QString& name : folderNames(root, false).value_or(QStringList()))
        if (name.toUpper() == QLatin1String("WAV") && isDirectoryURL(child(root, name)))
            base = child(root, name);
    QStringList families;
    for (const QString& name : folderNames(base, true).value_or(QStringList())) {
        const QString folder = child(base, name);
        // Folders such as "ESPANOL" and "SPANISH" lead to the same family, which is how one family
        // can be filled, and listed, twice.
        const QString family = loopCommunityFamily(name);
        if (!isDirectoryURL(folder) || !isWritableFamilyPath(family))
            continue;
        const std::optional<QStringList> files = audioFilesBelow(folder);
        if (files && copyIntoFamily(*files, userLibrary, family, fileName) > 0)
            families << family;
    }
    rescanFamilies(userLibrary);
    return families;
}

QString loopCommunityFamily(const QString& folderName)
{
    static const std::pair<const char*, const char*> words[] = {
        { "ENGLISH", "English" },
        { "ESPANOL", "Spanish" },
        { "ESPAÑOL", "Spanish" },
        { "SPANISH", "Spanish" },
        { "FRENCH", "French" },
        { "FRANCAIS", "French" },
        { "FRANÇAIS", "French" },
        { "GERMAN", "German" },
        { "DEUTSCH", "German" },
        { "GOSPEL", "Gospel" },
    };
    const QString upper = folderName.toUpper();
    // The comparison treats a composed "Ñ" and an "N" with a combining tilde as equal, since file
    // names can carry either form. The whole name has to match: "ENGLISH 2" finds no row and
    // becomes "Loop Community/English 2".
    for (const auto& [name, word] : words)
        if (tressom::canonicallyEqual(upper, QString::fromUtf8(name)))
            return QStringLiteral("Loop Community/") + QString::fromLatin1(word);
    return QStringLiteral("Loop Community/") + capitalized(folderName);
}

} // namespace GuidePack
