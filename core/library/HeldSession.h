#pragma once
// A session read once for an operation that rewrites it: the parsed document to change, and the
// bytes as read, which serve both to see whether another program (Live saving it) changed the
// file meanwhile and to put the file back as it was.
#include "document/ALSDocument.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace SongLayout {

struct HeldSession {
    QString path;
    QByteArray bytes;
    std::unique_ptr<ALSDocument> document;
    XMLElement root() const { return document ? document->root() : XMLElement(); }
};

// Nothing when the file cannot be read, inflated or parsed, or has no root element.
std::optional<HeldSession> holdSession(const QString& path);
// The document as ALSDocument::save would write it in place: gzip, or plain XML for a session
// that was stored so.
QByteArray sessionBytes(const ALSDocument& document);

// Writes the session's document atomically at `at`, but only when the file there still holds
// the bytes that were read; an empty text when written, else why not: the system's own
// description, or "it changed on disk while this ran".
QString writeHeld(const HeldSession& session, const QString& at);
// Puts the bytes that were read back at `at`; false when that failed.
bool writeOriginal(const HeldSession& session, const QString& at);

// A held session and where it is to be written.
struct HeldWrite {
    const HeldSession* session;
    QString at;
};

// Backs each session up where it was read, before anything changes; an empty text when all
// were, else the reason to stop, naming the one that failed.
QString backUpAll(const std::vector<HeldWrite>& writes);

// Writes each session at its place, in order. When one fails, the sessions already written get
// their own bytes back, so none is left pointing at places about to be undone.
struct HeldWriteFailure {
    QString at;
    QString error;
    // File names of the written sessions whose bytes could not be put back.
    QStringList notRestored;
};
std::optional<HeldWriteFailure> writeAllHeld(const std::vector<HeldWrite>& writes);
// "; could not put back: a, b", or nothing when the list is empty.
QString couldNotPutBackText(const QStringList& failed);

inline const QString changedOnDiskText = QStringLiteral("it changed on disk while this ran");

// Test hook: runs at the stages of an operation that changes files, so a test can play another
// program that saves a session or drops a file into a folder at that moment.
enum class Stage {
    // The plan phase is over; nothing has changed yet.
    planned,
    // Flattening has moved the project folder's entries, before the sessions are written.
    moved,
};
void setStageHook(std::function<void(Stage)> hook);
void runStageHook(Stage stage);

} // namespace SongLayout
