#pragma once
// Renaming a converted song after its title, artist, key, tempo or meter changed: the song
// folder (summary line), the project folder, the session and the files named after the short
// name, the stems in "_MultiTracks", and inside the session the stem references, the clip and
// track names taken from them and the titles. A plan first, which changes nothing; then apply.
// Every move goes through the no-replace move layer: nothing is ever renamed over an item.
#include "document/ALSDocument.h"
#include "document/XMLElement.h"
#include "library/LibraryConverter.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

namespace SongRenamer {

struct Move {
    QString from;
    QString to;
    // "stem", "stem analysis", "session", "session backup", "song card", "file",
    // "project folder" or "song folder".
    QString kind;
    friend bool operator==(const Move&, const Move&) = default;
};

struct Plan {
    QString als;
    QString songFolder;
    QString oldShort;
    QString newShort;
    QString oldFolderName;
    QString newFolderName;
    std::vector<Move> moves;
    int sampleRefs = 0;
    QString finalALS;
    // Targets that already exist as other items, in move order.
    QStringList collisions;
    // Targets whose file names are longer than a file system takes (255 bytes); apply refuses.
    QStringList tooLong;

    bool isNoOp() const { return moves.empty() && sampleRefs == 0 && oldFolderName == newFolderName; }
    int moveCount() const { return int(moves.size()); }
};

class RenameError : public std::runtime_error {
public:
    enum class Kind { collision, moveFailed, sessionRewriteFailed, declined, notALibrarySong };

    static RenameError collision(const QStringList& locations);
    static RenameError moveFailed(const QString& from, const QString& to, const QString& message);
    static RenameError sessionRewriteFailed(const QString& message);
    static RenameError declined(const QString& message);
    static RenameError notALibrarySong();

    Kind kind() const { return m_kind; }
    QStringList locations() const { return m_locations; }
    QString from() const { return m_from; }
    QString to() const { return m_to; }
    QString message() const { return m_message; }
    QString description() const;

private:
    RenameError(Kind kind, QStringList locations, QString from, QString to, QString message);
    Kind m_kind;
    QStringList m_locations;
    QString m_from;
    QString m_to;
    QString m_message;
};

// Nothing when the session does not sit in a converted song folder. Never throws.
std::optional<Plan> plan(const QString& session, const LibraryConverter::Meta& meta);
// FileRefs whose RelativePath, or else Path, holds the text; 0 when the session does not read.
int countSampleRefs(const QString& session, const QString& text);

// Refuses a plan with collisions or too long names before touching anything, performs the
// moves, rewrites the session at its final place and gives that place. Throws RenameError.
QString apply(const Plan& plan, const LibraryConverter::Meta& meta);
// In order; a vanished source is skipped; a case-only rename of one item goes through a
// ".rename-<UUID>" name. Stops at the first failure with moveFailed; earlier moves stay done.
void performMoves(const std::vector<Move>& moves);
// Throws DocumentError for a session that does not read or write, RenameError for one without
// a root element. The absolute paths of samples that are no stems follow the moves made.
void rewriteSession(const QString& session, const QString& oldShort, const QString& newShort, const LibraryConverter::Meta& meta,
    const std::vector<Move>& moves = {});
// "Drums | Old - AB.wav" -> "Drums | New - CD.wav": the part after the last " | " when it begins
// with the old short name; the name unchanged otherwise.
QString replaceShortAfterBar(const QString& name, const QString& oldShort, const QString& newShort);
int syncClipNames(const XMLElement& root);
int syncClipNamesInFile(const QString& session);
// Saves a rewritten session in place, atomically; throws DocumentError(write).
void saveSession(const ALSDocument& document, const QString& session);

// Pieces the rename and the stem alignment share. The FileRefs whose first RelativePath holds
// "_MultiTracks", in document order.
std::vector<XMLElement> stemReferences(const XMLElement& root);
// Whether a relative path names a file directly in a "_MultiTracks" folder, not in a subfolder.
bool directlyInMultiTracks(const QString& relativePath);
// Gives a stem reference a new file name (when asked) and the absolute path inside the
// "_MultiTracks" folder that goes with its relative path, subfolders kept.
void relinkStem(const XMLElement& fileRef, const QString& multiTracks, const QString& newName, bool renameRelative);

// Renames the stems the session references to "<stem part> | <song name>", with their ".asd"
// files, and brings the session in line. Gives the moves; with `apply` false nothing is written.
std::vector<Move> alignStemNames(const QString& session, bool apply);

} // namespace SongRenamer
