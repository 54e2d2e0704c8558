/*
 * Works out a rename without changing anything on disk. plan compares the names in use with those
 * the song's details call for and lists the moves from the inside out: stems, files beside the
 * session, the project folder, then the song folder. This order matters, because each source path
 * is written in terms of the old folders and is valid only while they still have their old names.
 * It then records targets that are taken or too long, which apply refuses, and counts the sample
 * references that name the old short title. RenameError holds the texts for the ways a rename can
 * fail.
 */
#include "library/SongRenamer.h"

#include "document/ALSDocument.h"
#include "foundation/FileMoves.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/NameText.h"
#include "library/SessionName.h"
#include "library/SongFolderLayout.h"

#include <QDir>

namespace FileMoves = tressom::FileMoves;
using namespace SongLayout;

namespace SongRenamer {

namespace {

// Compared with the size of the encoded file name, one path component at a time; exactly 255 still
// passes.
constexpr qsizetype kLongestName = 255;

// The kind depends on the last ending alone, so "Old.als.bak" is a session backup. The match is
// case-sensitive, and "Old.ALS" is a plain file.
QString kindBesideSession(const QString& name)
{
    if (name.endsWith(QLatin1String(".als")))
        return QStringLiteral("session");
    if (name.endsWith(QLatin1String(".bak")))
        return QStringLiteral("session backup");
    if (name.endsWith(QLatin1String(".zelkcore.json")) || name.endsWith(QLatin1String(".quarvel.json")))
        return QStringLiteral("song card");
    return QStringLiteral("file");
}

// A slash would split the name into two path components: "Up/Down " becomes "Up_Down".
QString fileSafe(const QString& text)
{
    return tressom::trimSpacesTabs(QString(text).replace(QLatin1Char('/'), QLatin1Char('_')));
}

QString baseName(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

RenameError::RenameError(Kind kind, QStringList locations, QString from, QString to, QString message)
    : std::runtime_error(std::string())
    , m_kind(kind)
    , m_locations(std::move(locations))
    , m_from(std::move(from))
    , m_to(std::move(to))
    , m_message(std::move(message))
{
    // The base class is constructed before the members that description reads, so it starts empty
    // and is assigned its real text here, once they are filled. From then on what() returns the
    // description.
    static_cast<std::runtime_error&>(*this) = std::runtime_error(description().toStdString());
}

// Each kind fills only the fields its description needs and leaves the others empty.
RenameError RenameError::collision(const QStringList& locations) { return RenameError(Kind::collision, locations, {}, {}, {}); }
RenameError RenameError::moveFailed(const QString& from, const QString& to, const QString& message) { return RenameError(Kind::moveFailed, {}, from, to, message); }
RenameError RenameError::sessionRewriteFailed(const QString& message) { return RenameError(Kind::sessionRewriteFailed, {}, {}, {}, message); }
RenameError RenameError::declined(const QString& message) { return RenameError(Kind::declined, {}, {}, {}, message); }
RenameError RenameError::notALibrarySong() { return RenameError(Kind::notALibrarySong, {}, {}, {}, {}); }

QString RenameError::description() const
{
    switch (m_kind) {
    case Kind::collision: {
        QStringList names;
        for (const QString& l : m_locations)
            names << fileName(l);
        return QStringLiteral("Already exists: ") + names.join(QStringLiteral(", "));
    }
    case Kind::moveFailed:
        return QStringLiteral("Couldn't rename \u201C") + fileName(m_from)
            + QStringLiteral("\u201D: ") + m_message;
    case Kind::sessionRewriteFailed:
        return QStringLiteral("Files were renamed, but the session's sample links couldn't be rewritten: ") + m_message
            + QStringLiteral(". Re-run the rename to finish.");
    case Kind::declined:
        return m_message;
    case Kind::notALibrarySong:
        return QStringLiteral("This doesn't look like a converted song folder (expected \u201C<Title> - <Artist> | \u2026/<Short>.als\u201D).");
    }
    return {};
}

// "Bass | Old.wav" splits into "Bass | " and "Old.wav"; dropping three characters leaves ".wav",
// giving "Bass | New.wav". The last bar decides, so "Gtr | L | Old.wav" keeps "Gtr | L | ". A name
// without a bar, or whose tail does not start with the old short name, comes back unchanged, and
// callers detect a rename by comparing.
QString replaceShortAfterBar(const QString& name, const QString& oldShort, const QString& newShort)
{
    const QString bar = QStringLiteral(" | ");
    const qsizetype at = name.lastIndexOf(bar);
    if (at < 0)
        return name;
    const QString head = name.left(at + bar.size());
    const QString tail = name.mid(at + bar.size());
    if (!tressom::canonicalHasPrefix(tail, oldShort))
        return name;
    // Counted in characters as seen, so a decomposed name loses exactly the old short name.
    return tressom::nfc(head + newShort + LibraryText::dropFirstGraphemes(tail, LibraryText::graphemeCount(oldShort)));
}

// A reference counts once even when both of its paths hold the text. A session that cannot be read
// counts as 0, so the plan is still made.
int countSampleRefs(const QString& session, const QString& text)
{
    try {
        ALSDocument document(session);
        const XMLElement root = document.root();
        if (!root)
            return 0;
        int count = 0;
        root.forEachDescendant("FileRef", [&](const XMLElement& ref) {
            const XMLElement relative = ref.firstChild("RelativePath");
            const XMLElement path = ref.firstChild("Path");
            const QString r = relative ? tressom::qs(relative.attributeValue("Value").value_or("")) : QString();
            const QString p = path ? tressom::qs(path.attributeValue("Value").value_or("")) : QString();
            if (tressom::canonicalContains(r, text) || tressom::canonicalContains(p, text))
                ++count;
        });
        return count;
    } catch (const std::exception&) {
        return 0;
    }
}

std::optional<Plan> plan(const QString& session, const LibraryConverter::Meta& meta)
{
    const bool inProject = isInProjectFolder(session);
    const QString sessionFolder = parentFolder(session);
    const QString song = inProject ? parentFolder(sessionFolder) : sessionFolder;
    // Outside a project folder, the bar in the folder name is the only sign of a library song.
    // Without it there is no plan.
    if (!inProject && !fileName(song).contains(QStringLiteral(" | ")))
        return std::nullopt;

    Plan p;
    p.als = session;
    p.songFolder = song;
    p.oldShort = SessionName::songName(session);
    const QString rest = LibraryText::dropFirstGraphemes(baseName(session), LibraryText::graphemeCount(p.oldShort));
    p.newShort = tressom::nfc(fileSafe(meta.shortName()));
    p.newFolderName = tressom::nfc(fileSafe(meta.summaryLine()));
    p.oldFolderName = fileName(song);
    // Names compare composed: a decomposed name on disk is the same name.
    const bool shortChanges = !tressom::canonicallyEqual(p.oldShort, p.newShort);
    const qsizetype oldLength = LibraryText::graphemeCount(p.oldShort);

    QString finalSessionName = fileName(session);
    if (shortChanges) {
        // Either the folder beside the session or the song folder's, whichever multiTracksFolder
        // finds.
        const QString multiTracks = multiTracksFolder(session);
        for (const QString& item : folderEntries(multiTracks)) {
            const QString name = fileName(item);
            if (name.startsWith(QLatin1Char('.')) || !name.contains(QStringLiteral(" | ")))
                continue;
            const QString renamed = replaceShortAfterBar(name, p.oldShort, p.newShort);
            // A result that differs only in Unicode composition is not worth a move, although the
            // text is not identical.
            if (renamed != name && !tressom::canonicallyEqual(renamed, name))
                p.moves.push_back({ item, appending(multiTracks, renamed),
                    name.endsWith(QLatin1String(".asd")) ? QStringLiteral("stem analysis") : QStringLiteral("stem") });
        }
        for (const QString& item : folderEntries(sessionFolder)) {
            const QString name = fileName(item);
            if (name.startsWith(QLatin1Char('.')) || !tressom::canonicalHasPrefix(name, p.oldShort))
                continue;
            // "Old.als" becomes "New.als" and "Old.als.bak" becomes "New.als.bak": whatever
            // follows the old short name is kept.
            const QString renamed = tressom::nfc(p.newShort + LibraryText::dropFirstGraphemes(name, oldLength));
            if (tressom::canonicallyEqual(renamed, name))
                continue;
            p.moves.push_back({ item, appending(sessionFolder, renamed), kindBesideSession(name) });
            // The session is one of the listed entries, and its new name is needed for finalALS.
            if (item == session)
                finalSessionName = renamed;
        }
    }

    QString finalProjectName = fileName(sessionFolder);
    if (inProject) {
        const QString newProject = p.newShort + projectSuffix;
        // Checked even when the short name stays the same, so a project folder whose name does not
        // fit it is renamed too.
        if (!tressom::canonicallyEqual(newProject, finalProjectName)) {
            p.moves.push_back({ sessionFolder, appending(song, newProject), QStringLiteral("project folder") });
            finalProjectName = newProject;
        }
    }
    QString finalSong = song;
    if (!tressom::canonicallyEqual(p.newFolderName, p.oldFolderName)) {
        finalSong = appending(parentFolder(song), p.newFolderName);
        // Last in the list, because the sources of the other moves lie inside this folder.
        p.moves.push_back({ song, finalSong, QStringLiteral("song folder") });
    }
    // Put together from the final names, since the targets in the move list still lie under the
    // old folder names.
    const QString finalFolder = inProject ? appending(finalSong, finalProjectName) : finalSong;
    p.finalALS = appending(finalFolder, finalSessionName);

    // Same item means the same inode: two names that differ only in case or composition are two
    // items on a disk that tells them apart, and one on a disk that does not.
    for (const Move& m : p.moves) {
        if (!FileMoves::exists(m.to))
            continue;
        bool movedAway = false;
        // A taken target is no collision when the item there is itself the source of a move. The
        // move's own source counts, so "old.wav" to "Old.wav" is allowed on a disk that sees both
        // as one item.
        for (const Move& other : p.moves)
            movedAway = movedAway || FileMoves::sameItem(m.to, other.from);
        if (!movedAway)
            p.collisions << m.to;
    }
    for (const Move& m : p.moves)
        if (tressom::encodeFileName(fileName(m.to)).size() > kLongestName)
            p.tooLong << m.to;
    // Opens and parses the session, so it is done only when the short name changes.
    p.sampleRefs = shortChanges ? countSampleRefs(session, p.oldShort) : 0;
    return p;
}

} // namespace SongRenamer
