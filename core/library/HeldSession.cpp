/*
 * Holds sessions in memory while an operation rewrites them, and undoes the rewriting when it
 * fails part way. holdSession keeps the raw bytes beside the parsed document; the caller edits the
 * document, and writeAllHeld then writes the sessions through writeHeld, which compares the file
 * with those bytes first. The same bytes serve to restore sessions already written. backUpAll has
 * to run before the writes, while the files still have their old contents. The stage hook is the
 * one piece of global state, guarded by a mutex.
 */
#include "library/HeldSession.h"

#include "document/Compression.h"
#include "foundation/FileMoves.h"
#include "foundation/Files.h"
#include "library/SongBackup.h"
#include "library/SongFolderLayout.h"

#include <mutex>

namespace SongLayout {

namespace {

std::mutex hookLock;
std::function<void(Stage)> stageHook;

} // namespace

std::optional<HeldSession> holdSession(const QString& path)
{
    std::optional<QByteArray> bytes = tressom::readFile(path, tressom::kMaxSetFileBytes);
    if (!bytes)
        return std::nullopt;
    try {
        const std::string xml = tressom::inflateAuto(bytes->constData(), size_t(bytes->size()));
        HeldSession held { path, *bytes, ALSDocument::fromXMLText(xml) };
        // The storage form is recorded on the document because sessionBytes later reads it to
        // choose between plain XML and gzip.
        if (tressom::plainXmlStart(bytes->constData(), size_t(bytes->size())))
            held.document->setStorage(ALSDocument::Storage::plainXml);
        if (!held.root())
            return std::nullopt;
        return held;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QByteArray sessionBytes(const ALSDocument& document)
{
    const std::string xml = document.xmlText();
    if (document.storage() == ALSDocument::Storage::plainXml)
        return QByteArray(xml.data(), qsizetype(xml.size()));
    return tressom::deflateGzip(xml.data(), xml.size());
}

// The comparison comes before the document is serialised, so a changed file is refused without
// touching it.
QString writeHeld(const HeldSession& session, const QString& at)
{
    // A file larger than the one held has changed: it is not read whole.
    const std::optional<QByteArray> there = tressom::readFile(at, qint64(session.bytes.size()));
    if (!there || *there != session.bytes)
        return changedOnDiskText;
    if (const int code = tressom::FileMoves::injectedFault(tressom::FileMoves::Operation::write))
        return tressom::errnoText(code);
    QByteArray bytes;
    try {
        bytes = sessionBytes(*session.document);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    QString error;
    // An empty text means success to callers, so a failure without a description needs a text of
    // its own.
    if (!tressom::writeFileAtomically(at, bytes, &error))
        return error.isEmpty() ? QStringLiteral("the session could not be written") : error;
    return {};
}

bool writeOriginal(const HeldSession& session, const QString& at)
{
    return tressom::writeFileAtomically(at, session.bytes);
}

// Stops at the first copy that fails. Only CopyError becomes a text here; other exceptions reach
// the caller.
QString backUpAll(const std::vector<HeldWrite>& writes)
{
    for (const HeldWrite& write : writes) {
        const HeldSession* session = write.session;
        try {
            SongBackup::backUp(session->path);
        } catch (const SongBackup::CopyError& e) {
            return QStringLiteral("couldn't back up ") + fileName(session->path) + QStringLiteral(": ") + tressom::errnoText(e.code);
        }
    }
    return {};
}

std::optional<HeldWriteFailure> writeAllHeld(const std::vector<HeldWrite>& writes)
{
    for (size_t i = 0; i < writes.size(); ++i) {
        const QString error = writeHeld(*writes[i].session, writes[i].at);
        if (error.isEmpty())
            continue;
        HeldWriteFailure failure { writes[i].at, error, {} };
        // Only the sessions before the failing one are put back: a failure at index 2 restores 0
        // and 1. A restore that fails is noted and the loop goes on, so the others still get their
        // bytes.
        for (size_t j = 0; j < i; ++j)
            if (!writeOriginal(*writes[j].session, writes[j].at))
                failure.notRestored << fileName(writes[j].at);
        return failure;
    }
    return std::nullopt;
}

QString couldNotPutBackText(const QStringList& failed)
{
    return failed.isEmpty() ? QString() : QStringLiteral("; could not put back: ") + failed.join(QStringLiteral(", "));
}

void setStageHook(std::function<void(Stage)> hook)
{
    std::lock_guard guard(hookLock);
    stageHook = std::move(hook);
}

void runStageHook(Stage stage)
{
    // The hook is copied under the lock and called after it is released; otherwise a hook that
    // calls setStageHook would block on the mutex its own thread holds.
    std::function<void(Stage)> hook;
    {
        std::lock_guard guard(hookLock);
        hook = stageHook;
    }
    if (hook)
        hook(stage);
}

} // namespace SongLayout
