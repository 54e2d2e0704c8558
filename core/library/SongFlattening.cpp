/*
 * Moves the contents of a project folder up into the song folder and repoints the sample
 * references of the sessions inside. flatten first checks the layout and rewrites the sessions in
 * memory, and with apply off it stops there with the counts. Applying then goes in a fixed order:
 * backups, the link, the moves, the session writes, the clean-up. putBack undoes the moves and the
 * link when a move or a write fails, which is why both are recorded as they happen.
 */
#include "library/SongFlattening.h"

#include "foundation/FileMoves.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/HeldSession.h"
#include "library/SongFolderLayout.h"

#include <QDir>
#include <filesystem>
#include <map>

namespace FileMoves = tressom::FileMoves;

namespace SongLayout {

namespace {

// Reads the text the link holds without resolving it, so putBack can make the same link again. An
// error gives an empty text.
QString readLinkTarget(const QString& path)
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(tressom::fsPath(path), ec);
    return ec ? QString() : tressom::pathText(target);
}

} // namespace

// These two kinds of entry can lie in both folders at once, and leaving them out keeps them from
// counting as name collisions in flatten.
QStringList visibleEntries(const QString& folder)
{
    QStringList out;
    for (const QString& path : folderEntries(folder)) {
        const QString name = fileName(path);
        if (name == QLatin1String(".DS_Store") || name.startsWith(QLatin1String("._")))
            continue;
        out << path;
    }
    return out;
}

int rewriteFileRefs(const XMLElement& root, const QString& from, const QString& to)
{
    const QString f = QDir::cleanPath(from);
    const QString t = QDir::cleanPath(to);
    // The closing slash keeps a folder from matching a neighbour whose name starts the same way:
    // "/S/Blue" must not take in "/S/Blue 2/a.wav".
    const QString inside = f + QLatin1Char('/');
    auto moved = [&](const QString& path) {
        return path.startsWith(inside) ? t + path.mid(f.size()) : path;
    };
    int count = 0;
    root.forEachDescendant("FileRef", [&](const XMLElement& ref) {
        bool changed = false;
        if (XMLElement pathChild = ref.firstChild("Path")) {
            const QString stored = tressom::qs(pathChild.attributeValue("Value").value_or(""));
            if (!stored.isEmpty()) {
                // The cleaned path is compared with the raw stored text, so a path with a doubled
                // slash is written back clean and counted even when it lies outside the moved
                // folder.
                const QString n = moved(QDir::cleanPath(stored));
                if (n != stored) {
                    pathChild.setAttribute("Value", tressom::ss(n));
                    changed = true;
                }
            }
        }
        const XMLElement type = ref.firstChild("RelativePathType");
        if (type && type.attributeValue("Value").value_or("") == "1") {
            if (XMLElement relative = ref.firstChild("RelativePath")) {
                const QString r = tressom::qs(relative.attributeValue("Value").value_or(""));
                if (!r.isEmpty()) {
                    // The relative path is resolved against the old folder, moved, and expressed
                    // from the new one. Going from "/S/Blue/Blue Project" to "/S/Blue",
                    // "../_MultiTracks/a.wav" becomes "_MultiTracks/a.wav", while "Samples/a.wav"
                    // moves along with the session and stays the same.
                    const QString a = moved(QDir::cleanPath(f + QLatin1Char('/') + r));
                    const QString nr = relativePath(t, a);
                    if (nr != r) {
                        relative.setAttribute("Value", tressom::ss(nr));
                        changed = true;
                    }
                }
            }
        }
        // A reference whose absolute and relative paths both changed counts once.
        if (changed)
            ++count;
    });
    return count;
}

QStringList putBack(const std::vector<std::pair<QString, QString>>& moves, const std::optional<RemovedLink>& removedLink)
{
    QStringList failed;
    // A step that fails is noted and the rest still run, so as much as possible gets back to its
    // place.
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
        if (!FileMoves::move(it->second, it->first).ok())
            failed << fileName(it->first);
    // The link comes last because the project's own "_MultiTracks" may hold its name until the
    // loop has moved that folder back.
    if (removedLink && !FileMoves::makeLink(removedLink->target, removedLink->path).ok())
        failed << fileName(removedLink->path);
    return failed;
}

Flattening flatten(const QString& session, bool apply)
{
    Flattening report;
    report.als = session;
    report.from = parentFolder(session);
    const bool inProject = isInProjectFolder(session);
    report.to = inProject ? parentFolder(report.from) : report.from;
    if (!inProject) {
        report.alreadyFlat = true;
        report.skipped = QStringLiteral("already one folder");
        return report;
    }
    const QString from = report.from;
    const QString to = report.to;
    // Moving entries out through a link would empty a folder that lies somewhere else.
    if (FileMoves::isLink(from)) {
        report.skipped = fileName(from) + QStringLiteral(" is a link");
        return report;
    }

    const QStringList songEntries = visibleEntries(to);
    QStringList projects;
    for (const QString& entry : songEntries)
        if (tressom::nfc(fileName(entry)).endsWith(projectSuffix))
            projects << entry;
    if (projects.size() != 1) {
        report.skipped = QStringLiteral("more than one project folder: ") + sortedFileNames(projects).join(QStringLiteral(", "));
        return report;
    }
    for (const QString& entry : songEntries) {
        if (isSession(entry)) {
            report.skipped = QStringLiteral("the song folder already has a session, ") + fileName(entry);
            return report;
        }
    }

    const QStringList items = visibleEntries(from);
    std::map<QString, QString> songByLowerName;
    // Names are compared in one Unicode form and in lower case, since a volume that ignores case
    // sees "samples" and "Samples" as the same name.
    for (const QString& entry : songEntries)
        songByLowerName.emplace(tressom::nfc(fileName(entry)).toLower(), entry);
    QStringList colliding;
    std::optional<RemovedLink> linkToRemove;
    for (const QString& item : items) {
        const auto found = songByLowerName.find(tressom::nfc(fileName(item)).toLower());
        if (found == songByLowerName.end())
            continue;
        const QString& entry = found->second;
        // A song-folder "_MultiTracks" that only links to the project's one goes away first.
        if (fileName(entry) == multiTracksName && FileMoves::isLink(entry) && resolvedPath(entry) == resolvedPath(item)) {
            linkToRemove = RemovedLink { entry, readLinkTarget(entry) };
            continue;
        }
        // Collisions are gathered rather than refused at the first, so the report can name them
        // all.
        colliding << item;
    }
    if (!colliding.isEmpty()) {
        report.skipped = QStringLiteral("already in the song folder: ") + sortedFileNames(colliding).join(QStringLiteral(", "))
            + QStringLiteral("; sort them out by hand");
        return report;
    }
    report.items = sortedFileNames(items);

    QStringList sessionPaths;
    for (const QString& item : items)
        if (isSession(item))
            sessionPaths << item;
    sortByFileName(sessionPaths);
    struct Planned {
        HeldSession held;
        QString newPlace;
        int refs = 0;
    };
    std::vector<Planned> planned;
    for (const QString& path : sessionPaths) {
        // All sessions are loaded before anything moves, so one that cannot be read stops the
        // whole run. References are rewritten in the held trees only, which gives a plan the same
        // counts as a real run.
        std::optional<HeldSession> held = holdSession(path);
        if (!held) {
            report.skipped = QStringLiteral("couldn't read ") + fileName(path);
            return report;
        }
        const int refs = rewriteFileRefs(held->root(), from, to);
        planned.push_back({ std::move(*held), appending(to, fileName(path)), refs });
    }
    for (const Planned& p : planned)
        report.sessions.push_back({ p.newPlace, p.refs });
    if (!apply)
        return report;
    runStageHook(Stage::planned);

    std::vector<HeldWrite> writes;
    // The writes point into planned, so that vector must not grow or shrink from here on.
    for (const Planned& p : planned)
        writes.push_back({ &p.held, p.newPlace });
    if (const QString failure = backUpAll(writes); !failure.isEmpty()) {
        report.skipped = failure;
        return report;
    }
    // A link that could not be removed is still in place, so it is forgotten here and putBack will
    // not try to make it again.
    if (linkToRemove && !FileMoves::removeFile(linkToRemove->path).ok())
        linkToRemove.reset();

    std::vector<std::pair<QString, QString>> moves;
    // The folder is listed again instead of reusing items, so entries that appeared since the plan
    // move too.
    for (const QString& entry : visibleEntries(from)) {
        const QString target = appending(to, fileName(entry));
        const FileMoves::Result moved = FileMoves::move(entry, target);
        if (!moved.ok()) {
            const QStringList failed = putBack(moves, linkToRemove);
            report.skipped = QStringLiteral("couldn't move ") + fileName(entry) + QStringLiteral(": ") + moved.description()
                + QStringLiteral("; put back") + couldNotPutBackText(failed);
            return report;
        }
        // Recorded only after the move succeeded, so putBack never touches an entry that stayed
        // where it was.
        moves.emplace_back(entry, target);
    }
    runStageHook(Stage::moved);

    // Sessions already written get their own bytes back before they move back, or their
    // references would point at the flattened places.
    if (const std::optional<HeldWriteFailure> failure = writeAllHeld(writes)) {
        const QStringList failed = failure->notRestored + putBack(moves, linkToRemove);
        report.skipped = QStringLiteral("couldn't write ") + fileName(failure->at) + QStringLiteral(": ") + failure->error
            + QStringLiteral("; put back") + couldNotPutBackText(failed);
        return report;
    }

    // Handles the entries visibleEntries left out, which would otherwise keep the folder from
    // being empty. This waits until the sessions are written, because nothing after that point is
    // put back.
    for (const QString& entry : folderEntries(from)) {
        const QString name = fileName(entry);
        if (name == QLatin1String(".DS_Store"))
            FileMoves::removeFile(entry);
        else if (name.startsWith(QLatin1String("._")))
            FileMoves::move(entry, appending(to, name));
    }
    // Only when empty: whatever appeared meanwhile stays, and the folder with it.
    FileMoves::removeEmptyFolder(from);
    return report;
}

} // namespace SongLayout
