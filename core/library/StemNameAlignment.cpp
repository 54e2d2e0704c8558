/*
 * Brings the names of a session's stems in line with the song's name, on disk and in the session.
 * A first pass over the stem references works out the moves and checks them, throwing before
 * anything is touched. If asked to apply, it then moves the files, relinks the references, syncs
 * the clip names and saves, in that order. The document stays open throughout, since both passes
 * use the same reference elements.
 */
#include "library/SongRenamer.h"

#include "document/ALSDocument.h"
#include "foundation/FileMoves.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/SessionName.h"
#include "library/SongFolderLayout.h"

#include <QRegularExpression>
#include <map>
#include <set>

namespace FileMoves = tressom::FileMoves;
using namespace SongLayout;

namespace SongRenamer {

namespace {

// True for a name ending in " - " and one to six capitals or "&": "Song - AB" matches, "Song - Ab"
// does not.
bool carriesInitials(const QString& name)
{
    static const QRegularExpression initials(QStringLiteral(" - [A-Z&]{1,6}$"));
    return initials.match(name).hasMatch();
}

} // namespace

std::vector<Move> alignStemNames(const QString& session, bool apply)
{
    ALSDocument document(session);
    const XMLElement root = document.root();
    if (!root)
        throw RenameError::sessionRewriteFailed(QStringLiteral("no root element"));
    const QString songName = tressom::nfc(SessionName::songName(session));
    const QString multiTracks = multiTracksFolder(session);
    const bool songHasInitials = carriesInitials(songName);

    // Old file names already handled, and new names already given out.
    std::set<QString> seen;
    std::set<QString> newNames;
    std::vector<Move> moves;
    const std::vector<XMLElement> references = stemReferences(root);
    for (const XMLElement& ref : references) {
        const QString relative = tressom::qs(ref.firstChild("RelativePath").attributeValue("Value").value_or(""));
        // A stem in a subfolder is not one of the song's named stems; the move would name
        // another file.
        if (!directlyInMultiTracks(relative))
            continue;
        const QString stem = fileName(relative);
        const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? QString() : stem.mid(dot + 1);
        const QString base = dot < 0 ? stem : stem.left(dot);
        // The first bar counts, so the stem part of "Drums | Old - AB" is "Drums", and the song
        // name "New - CD" makes it "Drums | New - CD".
        const qsizetype bar = base.indexOf(QStringLiteral(" | "));
        // A name that begins with the bar ("| Song.wav") has an empty stem part too.
        const QString part = tressom::trimSpacesTabs(bar < 0 ? base : base.left(bar)).startsWith(QLatin1Char('|'))
            ? QString()
            : tressom::trimSpacesTabs(bar < 0 ? base : base.left(bar));
        const QString newBase = tressom::nfc(part + QStringLiteral(" | ") + songName);
        // Stems that already carry the right name drop out here, so a second run finds nothing to
        // move.
        if (tressom::canonicallyEqual(base, newBase) || part.isEmpty())
            continue;
        // Several clips can refer to one stem file, which must be moved only once.
        if (!seen.insert(stem).second)
            continue;
        // Going on would strip the initials from the stem names.
        if (!songHasInitials && carriesInitials(base))
            throw RenameError::declined(QStringLiteral(
                "the session has no artist initial but its stems do; rename the song with an artist first, then run this again"));
        const QString newName = dot < 0 ? newBase : newBase + QLatin1Char('.') + extension;
        const QString target = appending(multiTracks, newName);
        // Two stems can end at one name: "Drums.wav" and "Drums | Old.wav" both become "Drums |
        // New.wav". The disk check below cannot see this while neither has moved.
        if (!newNames.insert(newName).second)
            throw RenameError::collision({ target });
        const QString source = appending(multiTracks, stem);
        // Another item at the target is a collision; the same item under another spelling
        // (a disk that ignores case) is not.
        if (FileMoves::exists(target) && !FileMoves::sameItem(target, source))
            throw RenameError::collision({ target });
        moves.push_back({ source, target, QStringLiteral("stem") });
        // The analysis file keeps its stem's full name plus ".asd", so it has to move along to
        // stay paired.
        if (FileMoves::exists(source + QStringLiteral(".asd"))) {
            const QString analysisTarget = target + QStringLiteral(".asd");
            if (FileMoves::exists(analysisTarget) && !FileMoves::sameItem(analysisTarget, source + QStringLiteral(".asd")))
                throw RenameError::collision({ analysisTarget });
            moves.push_back({ source + QStringLiteral(".asd"), analysisTarget, QStringLiteral("stem analysis") });
        }
    }
    if (!apply || moves.empty())
        return moves;

    // Files move before the session is changed, so a failed move throws while the saved session is
    // still as it was.
    performMoves(moves);
    std::map<QString, QString> renamed;
    for (const Move& m : moves)
        if (m.kind == QLatin1String("stem"))
            renamed[fileName(m.from)] = fileName(m.to);
    for (const XMLElement& ref : references) {
        const QString relative = tressom::qs(ref.firstChild("RelativePath").attributeValue("Value").value_or(""));
        const QString stem = fileName(relative);
        const auto found = directlyInMultiTracks(relative) ? renamed.find(stem) : renamed.end();
        // References that were not renamed pass through as well, keeping their file name but
        // having their absolute path brought in line.
        relinkStem(ref, multiTracks, found == renamed.end() ? stem : found->second, found != renamed.end());
    }
    // Must follow the relinking, because the clip names are taken from the references.
    syncClipNames(root);
    saveSession(document, session);
    return moves;
}

} // namespace SongRenamer
