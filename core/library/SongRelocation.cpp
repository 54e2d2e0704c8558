/*
 * Moves a song folder's stems into the project folder and points the sessions at their new place.
 * relocate first decides from the disk whether there is anything to move, then reads each session
 * lying directly in the project folder and rewrites, in memory, the references that
 * multiTracksStemPath recognises. With apply unset it stops there and returns the report.
 * Otherwise it backs up the sessions, moves the folder and writes the files, in that order, so a
 * session that cannot be read or backed up stops the run before the stems move.
 */
#include "library/SongRelocation.h"

#include "document/ProjectRoot.h"
#include "foundation/FileMoves.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/HeldSession.h"
#include "library/SongFolderLayout.h"

#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <set>

namespace FileMoves = tressom::FileMoves;

namespace SongLayout {

namespace {

QString valueOf(const XMLElement& ref, const char* child)
{
    const XMLElement e = ref.firstChild(child);
    return e ? tressom::qs(e.attributeValue("Value").value_or("")) : QString();
}

// A child the reference lacks is not added; only existing ones change.
void setValueOf(const XMLElement& ref, const char* child, const QString& value)
{
    if (XMLElement e = ref.firstChild(child))
        e.setAttribute("Value", tressom::ss(value));
}

} // namespace

std::optional<QString> multiTracksStemPath(const XMLElement& fileRef, const QString& session, const QString& oldFolderResolved)
{
    // Any depth: a stem in a subfolder moves with the folder as well.
    const QString prefix = oldFolderResolved + QLatin1Char('/');
    // The prefix ends in a slash, so "/S/_MultiTracks2/a.wav" does not count as lying in
    // "/S/_MultiTracks", while "/S/_MultiTracks/sub/Pad.wav" gives "sub/Pad.wav".
    const auto below = [&](const QString& resolved) -> std::optional<QString> {
        if (resolved.startsWith(prefix) && resolved.size() > prefix.size())
            return resolved.mid(prefix.size());
        return std::nullopt;
    };
    const QString path = valueOf(fileRef, "Path");
    if (!path.isEmpty()) {
        if (std::optional<QString> stem = below(resolvedPath(path)))
            return stem;
    }
    const XMLElement relativeChild = fileRef.firstChild("RelativePath");
    const std::optional<std::string> relative = relativeChild ? relativeChild.attributeValue("Value") : std::nullopt;
    // The relative path is the fallback for an absolute one that is empty or leads elsewhere. Type
    // "3" resolves it from the project root, any other type from the session's folder, and a
    // missing type counts as "1".
    if (relative && tressom::qs(*relative).contains(multiTracksName)) {
        const XMLElement typeChild = fileRef.firstChild("RelativePathType");
        const std::string type = typeChild ? typeChild.attributeValue("Value").value_or("1") : "1";
        const QString base = type == "3" ? ALSMerger::projectRoot(session) : parentFolder(session);
        return below(resolvedPath(base + QLatin1Char('/') + tressom::qs(*relative)));
    }
    return std::nullopt;
}

Relocation relocate(const QString& session, bool apply, bool leaveLink)
{
    Relocation report;
    report.als = session;
    const QString beside = multiTracksFolderIn(parentFolder(session));
    if (!isInProjectFolder(session)) {
        report.from = beside;
        report.to = beside;
        report.alreadyMoved = true;
        report.skipped = QStringLiteral("already in the new layout");
        return report;
    }
    const QString project = parentFolder(session);
    const QString from = multiTracksFolderIn(parentFolder(project));
    const QString to = beside;
    report.from = from;
    report.to = to;

    const bool fromIsLink = FileMoves::isLink(from);
    const bool fromIsFolder = QFileInfo(from).isDir();
    const bool toExists = FileMoves::exists(to);
    // isDir follows links, so the link that leaveLink puts at the old place looks like a folder
    // too. Testing for a link keeps a second run from moving it and lets that run report the job
    // as done.
    if (!fromIsFolder || fromIsLink) {
        if (toExists) {
            report.alreadyMoved = true;
            report.skipped = QStringLiteral("already in the new layout");
        } else {
            report.skipped = QStringLiteral("no _MultiTracks beside the project");
        }
        return report;
    }
    if (toExists) {
        report.skipped = QStringLiteral("both ") + from + QStringLiteral(" and ") + to + QStringLiteral(" exist; sort them out by hand");
        return report;
    }

    QStringList sessionPaths;
    for (const QString& entry : folderEntries(project))
        if (isSession(entry))
            sessionPaths << entry;
    // Taken before the move, while the folder can still be resolved; the references are resolved
    // the same way before they are compared with it.
    const QString oldResolved = resolvedPath(from);

    struct Planned {
        HeldSession held;
        int refs = 0;
    };
    std::vector<Planned> planned;
    std::set<QString> missing;
    for (const QString& path : sessionPaths) {
        std::optional<HeldSession> held = holdSession(path);
        if (!held) {
            report.skipped = QStringLiteral("couldn't read ") + fileName(path);
            return report;
        }
        int refs = 0;
        held->root().forEachDescendant("FileRef", [&](const XMLElement& ref) {
            const std::optional<QString> name = multiTracksStemPath(ref, path, oldResolved);
            if (!name)
                return;
            // A stem that is not there is only reported. Its reference is rewritten like the
            // others and does not stop the run.
            if (!FileMoves::exists(appending(from, *name)))
                missing.insert(*name);
            setValueOf(ref, "RelativePathType", QStringLiteral("1"));
            setValueOf(ref, "RelativePath", multiTracksRelativePath(*name));
            setValueOf(ref, "Path", appending(to, *name));
            ++refs;
        });
        if (refs > 0)
            planned.push_back({ std::move(*held), refs });
    }
    for (const Planned& p : planned)
        report.sessions.push_back({ p.held.path, p.refs });
    report.missing = QStringList(missing.begin(), missing.end());
    // The set orders by UTF-16 code unit, which differs from scalar order for characters beyond
    // U+FFFF, hence the second sort.
    std::sort(report.missing.begin(), report.missing.end(), tressom::unicodeScalarLess);
    if (!apply)
        return report;
    runStageHook(Stage::planned);

    std::vector<HeldWrite> writes;
    // The writes point into planned, so it must not grow or be reordered from here on.
    for (const Planned& p : planned)
        writes.push_back({ &p.held, p.held.path });
    if (const QString failure = backUpAll(writes); !failure.isEmpty()) {
        report.skipped = failure;
        return report;
    }
    if (const FileMoves::Result moved = FileMoves::move(from, to); !moved.ok()) {
        report.skipped = QStringLiteral("couldn't move the folder: ") + moved.description();
        return report;
    }
    // Sessions already written get their bytes back, or their references would point into
    // a folder that is no longer there.
    if (const std::optional<HeldWriteFailure> failure = writeAllHeld(writes)) {
        QStringList failed = failure->notRestored;
        if (!FileMoves::move(to, from).ok())
            failed << multiTracksName;
        report.skipped = QStringLiteral("couldn't write ") + fileName(failure->at) + QStringLiteral(": ") + failure->error
            + QStringLiteral("; folder put back") + couldNotPutBackText(failed);
        return report;
    }
    // The link's target is relative to the song folder, such as "Old Project/_MultiTracks", so it
    // still leads to the stems after the song folder itself is moved or renamed.
    if (leaveLink)
        FileMoves::makeLink(fileName(project) + QLatin1Char('/') + multiTracksName, from);
    return report;
}

} // namespace SongLayout
