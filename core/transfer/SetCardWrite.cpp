// Writing the set card of a built project: collected samples, song copies and the card file.
#include "transfer/SetCard.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/RemoveTree.h"
#include "library/SongFolderLayout.h"
#include "transfer/AudioRelinker.h"
#include "document/SampleResolver.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

const QString songsRelative = QStringLiteral("ZelkCore/Songs");

bool existsOrLink(const QString& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(tressom::fsPath(path), error).type() != std::filesystem::file_type::not_found
        && !error;
}

// One call's sample collection: the caches live as long as the walk.
class SampleCollector {
public:
    SampleCollector(const QString& setFile, const QString& project, const QStringList& leaveAlone, const QStringList& searchFolders,
        const QString& userLibrary)
        : m_resolver(setFile), m_project(project), m_searchFolders(searchFolders), m_userLibrary(userLibrary)
    {
        for (const QString& folder : leaveAlone)
            m_leaveAlone.emplace_back(folder);
    }

    bool visit(XMLElement fileRef)
    {
        const SampleResolver::Reference reference = SampleResolver::Reference::of(fileRef);
        const QString name = reference.fileName();
        if (name.isEmpty() || !SetCard::isAudioFile(name))
            return false;
        // What the set plays decides, not only what its Path names. A file its project search
        // finds by name alone may be a copy this walk just made of another file: the search
        // folders are asked as for a file that is gone.
        std::optional<SampleResolver::Found> found = m_resolver.resolve(reference);
        if (found && found->step == SampleResolver::Step::project)
            found.reset();
        const QString path = found ? found->path : reference.path;
        if (path.isEmpty())
            return false;
        if (std::optional<QString> inProject = m_project.below(path)) {
            SetCard::pointFileRef(fileRef, *inProject, m_project.path());
            return true;
        }
        for (const SetCard::Folder& folder : m_leaveAlone) {
            if (folder.below(path))
                return false;
        }
        if (path.contains(QLatin1String("/_MultiTracks/")) || path.contains(QLatin1String("/MultiTracks/")))
            return false;

        QString source = path;
        if (found) {
            if (!m_userLibrary.below(path) && !QFileInfo(path).fileName().startsWith(QLatin1String("Blank Audio File")))
                return false;
        } else {
            if (!m_index) {
                m_index = SetCard::audioFileIndex(m_searchFolders);
            }
            // Only the one file of that name the reference's size leaves is the same audio.
            const std::optional<QString> match = AudioRelinker(m_project.path(), std::nullopt, {}, *m_index).target(reference);
            if (!match)
                return false;
            source = *match;
            if (std::optional<QString> inProject = m_project.below(source)) {
                SetCard::pointFileRef(fileRef, *inProject, m_project.path());
                return true;
            }
        }
        std::optional<QString> relative = copyIntoProject(source);
        if (!relative)
            return false;
        SetCard::pointFileRef(fileRef, *relative, m_project.path());
        return true;
    }

private:
    // The source's place in the project, copying it there unless a copy with the same bytes is
    // there already; nothing when the copy failed.
    std::optional<QString> copyIntoProject(const QString& source)
    {
        if (auto cached = m_copies.constFind(source); cached != m_copies.constEnd())
            return *cached;
        const QString first = m_userLibrary.below(source).value_or(QStringLiteral("Tools/") + QFileInfo(source).fileName());
        const std::optional<int64_t> sourceSize = TemplateSongBuilder::fileSize(source);
        QString relative = first;
        for (int n = 2;; ++n) {
            const QString target = QDir(m_project.path()).filePath(relative);
            const std::optional<int64_t> targetSize = TemplateSongBuilder::fileSize(target);
            if (!targetSize && !existsOrLink(target))
                break;
            // Equal length is not enough: same-length stems would play the wrong audio.
            if (targetSize && targetSize == sourceSize && tressom::haveSameContents(source, target))
                break;
            const QFileInfo info(first);
            const QString stem = first.left(first.size() - (info.suffix().isEmpty() ? 0 : info.suffix().size() + 1));
            relative = stem + QLatin1Char('-') + QString::number(n)
                + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
        }
        const QString target = QDir(m_project.path()).filePath(relative);
        if (!existsOrLink(target)) {
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!tressom::copyFileAtomically(source, target))
                return std::nullopt;
        }
        m_copies.insert(source, relative);
        return relative;
    }

    SampleResolver m_resolver;
    SetCard::Folder m_project;
    std::vector<SetCard::Folder> m_leaveAlone;
    QStringList m_searchFolders;
    SetCard::Folder m_userLibrary;
    QHash<QString, QString> m_copies;
    std::optional<QHash<QString, QStringList>> m_index;
};

// Makes the project's own folder at `relative`; false when it cannot be made.
bool ownFolder(const tressom::OwnedFolder& project, const QString& relative, QStringList* notes)
{
    const tressom::OwnFolder own = tressom::makeOwnFolder(project, relative);
    if (notes)
        for (const QString& link : own.replacedLinks)
            notes->append(tressom::replacedLinkNote(link));
    return own.made;
}

// A song's set copied into the project's copy folder, with its card; false when the set did not copy.
bool copySong(const QString& setPath, const tressom::OwnedFolder& project, const QString& copyRelative, QStringList* notes)
{
    if (!ownFolder(project, copyRelative + QStringLiteral("/Ableton Project Info"), notes))
        return false;
    const QString copyPath = QDir(project.path()).filePath(copyRelative + QLatin1Char('/') + QFileInfo(setPath).fileName());
    // Through a temporary name and a rename, so a failed copy never leaves half a set.
    if (!tressom::copyFileAtomically(setPath, copyPath))
        return false;
    if (std::optional<QString> card = TemplateSongBuilder::cardURL(setPath)) {
        if (std::optional<QByteArray> bytes = TemplateSongBuilder::readCardFile(*card))
            TemplateSongBuilder::writeCard(*bytes, copyPath);
    }
    return true;
}

} // namespace

int SetCard::collectSamples(XMLElement root, const QString& setFile, const QString& project, const QStringList& leaveAlone,
    const QStringList& searchFolders, const QString& userLibrary)
{
    SampleCollector collector(setFile, project, leaveAlone, searchFolders, userLibrary);
    int count = 0;
    root.forEachDescendant("FileRef", [&](XMLElement fileRef) {
        if (collector.visit(fileRef))
            ++count;
    });
    return count;
}

bool SetCard::writeCardFile(const std::vector<SetItem>& items, const QString& setName, const QString& project, const RowKeys& rowKeys,
    const std::vector<size_t>& leftOut, QStringList* notes)
{
    const tressom::OwnedFolder owner = tressom::OwnedFolder::project(project);
    const QString songsFolder = QDir(project).filePath(songsRelative);
    const QString songsPrefix = QDir::cleanPath(songsFolder) + QLatin1Char('/');
    const std::optional<SetCard> oldCard = read(project);
    // Where the songs folder leads before a link in its way is replaced: the copies reopened
    // from there are read there. The card's folder is always the project's own; the songs
    // folder only once something stands there (a project of click loops alone gets none).
    const QString ledTo = QFileInfo(songsFolder).canonicalFilePath();
    QStringList replaced;
    if (!ownFolder(owner, QFileInfo(songsRelative).path(), &replaced)
        || (existsOrLink(songsFolder) && !ownFolder(owner, songsRelative, &replaced)))
        return false;
    if (notes)
        notes->append(replaced);

    QSet<QString> usedNames;
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (const SetItem& item : items) {
        Entry entry = Entry::fromItem(item);
        entry.leftOut = std::find(leftOut.begin(), leftOut.end(), entries.size()) != leftOut.end();
        if (const auto kept = rowKeys.constFind(item.id); kept != rowKeys.cend() && !item.isClickLoop())
            entry.key = *kept;
        if (item.isClickLoop()) {
            entries.push_back(std::move(entry));
            continue;
        }
        const QString setPath = tressom::localPath(item.song.id);
        const QString setFileName = QFileInfo(setPath).fileName();
        const QString cleanSet = QDir::cleanPath(setPath);
        if (cleanSet.startsWith(songsPrefix)) {
            // Already a copy in this project (a set reopened from its card): keep its url.
            const QString folderName = QFileInfo(QFileInfo(cleanSet).absolutePath()).fileName();
            const QString copy = songsRelative + QLatin1Char('/') + folderName + QLatin1Char('/') + setFileName;
            if (!replaced.isEmpty() && !ledTo.isEmpty()
                && !copySong(QDir(ledTo).filePath(cleanSet.mid(songsPrefix.size())), owner, songsRelative + QLatin1Char('/') + folderName, notes))
                return false;
            entry.copy = copy;
            if (oldCard) {
                for (const Entry& old : oldCard->entries) {
                    if (old.copy == copy) {
                        if (old.url)
                            entry.url = old.url;
                        break;
                    }
                }
            }
            if (!entry.url)
                entry.url = urlText(setPath);
            usedNames.insert(folderName);
            entries.push_back(std::move(entry));
            continue;
        }

        const QString base = QFileInfo(SongLayout::songRoot(setPath, item.song.folderName)).fileName();
        QString copyName = base;
        for (int n = 2; usedNames.contains(copyName); ++n)
            copyName = base + QLatin1Char(' ') + QString::number(n);
        if (!copySong(setPath, owner, songsRelative + QLatin1Char('/') + copyName, notes))
            return false;
        entry.url = urlText(setPath);
        entry.copy = songsRelative + QLatin1Char('/') + copyName + QLatin1Char('/') + setFileName;
        usedNames.insert(copyName);
        entries.push_back(std::move(entry));
    }

    const QStringList present = QDir(songsFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : present) {
        if (!usedNames.contains(name))
            tressom::removeTree(QDir(songsFolder).filePath(name), owner);
    }

    const std::optional<QByteArray> bytes = init(setName, std::move(entries)).encode();
    if (!bytes)
        return false;
    const QString cardFile = cardFileURL(project);
    QDir().mkpath(QFileInfo(cardFile).absolutePath());
    return tressom::writeFileAtomically(cardFile, *bytes);
}

void SetCard::write(const QString& builtSet, const QString& project, const std::vector<SetItem>& items,
    const QString& setName, const QStringList& extraSearchFolders, const RowKeys& rowKeys, const std::vector<size_t>& leftOut,
    QStringList* notes)
{
    try {
        QStringList songRoots;
        QStringList otherSetRoots;
        const QString marker = QStringLiteral("/ZelkCore/Songs/");
        for (const SetItem& item : items) {
            if (item.isClickLoop())
                continue;
            const QString setPath = tressom::localPath(item.song.id);
            songRoots.append(SongLayout::songRoot(setPath, item.song.folderName));
            const qsizetype at = setPath.indexOf(marker);
            if (at >= 0)
                otherSetRoots.append(setPath.left(at));
        }
        try {
            ALSDocument document(builtSet);
            if (XMLElement root = document.root()) {
                const int changed = collectSamples(root, builtSet, project, songRoots + otherSetRoots,
                    otherSetRoots + extraSearchFolders, GuidePack::userLibraryURL());
                if (changed > 0)
                    document.save(builtSet);
            }
        } catch (const std::exception&) {
            // An unreadable or unsaved set keeps its references; the copies and card go on.
        }
        writeCardFile(items, setName, project, rowKeys, leftOut, notes);
    } catch (...) {
        // Writing the card never fails towards the build.
    }
}
