// Turning a built set back into a running order: Open Set reads the set card of a built
// project, Import a Transfer unpacks a transfer zip into the songs and output folders first.
// The file work runs on the model's pool; what it gives is applied on the model's thread.
#include "model/ZelkModel.h"

#include "foundation/Files.h"
#include "library/SongFolderLayout.h"
#include "sound/ClickFamilies.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Takes a set from disk to the running order in two stages. A pool job reads the card, after
// unpacking the zip for an import, and a QFutureWatcher brings the outcome back to the model's
// thread. There both routes turn the card into a Draft and the draft into items. An import also
// raises the merging flag before its job starts, and opens its set only after a rescan of the
// songs folder.
const QString noCardText = QStringLiteral(
    "⚠️ That set has no set card. Sets get one when they're built, so rebuild it once on the computer that made it.");

// Carries the pool job's result to the finished handler. An empty imported means the unpacking
// failed and error holds the reason; imported with an empty card means the files came in but the
// card did not load. The cancelled flag counts only when imported is empty.
struct ImportOutcome {
    std::optional<SetTransfer::Imported> imported;
    std::optional<SetCard::Resolved> card;
    QString error;
    bool cancelled = false;
};

// The count goes in front and anything but one takes an "s": 1 gives "1 song", 0 gives "0 songs".
// It suits only words with a plain plural.
QString counted(qsizetype n, const QString& word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// startOpeningSet calls this from a pool thread, so it must not change the model or touch the
// interface.
std::optional<SetCard::Resolved> ZelkModel::loadSetCard(const QString& projectFolder) const
{
    if (m_environment.core.loadSetCard)
        return m_environment.core.loadSetCard(projectFolder);
    return SetCard::load(projectFolder);
}

// ---- Open Set -------------------------------------------------------------------------------

void ZelkModel::openSet()
{
    ZelkModelEnvironment::Panels::Request request { QStringLiteral("Choose a set Tressom built, its .als or its Project folder"),
        QStringLiteral("Open Set"), { QStringLiteral("als") } };
    request.foldersToo = true;
    const std::optional<QString> chosen = m_environment.panels->chooseFile(request);
    if (!chosen || chosen->isEmpty())
        return;
    // A file, or anything that is not a folder, stands for the folder holding it.
    const QFileInfo info(*chosen);
    // Choosing /sets/Gig Project/Gig.als gives /sets/Gig Project, while a chosen folder is used as
    // it is.
    const QString project = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Looking for the card file first lets a set without a card get its own advice; a card that is
    // there but fails to load is reported by openSetFromCard.
    if (!QFileInfo::exists(SetCard::cardFileURL(project))) {
        setStatus(noCardText);
        return;
    }
    startOpeningSet(project);
}

void ZelkModel::startOpeningSet(const QString& projectFolder)
{
    setStatus(QStringLiteral("Opening the set…"));
    auto* watcher = new QFutureWatcher<std::optional<SetCard::Resolved>>(this);
    ++m_workUnderWay;
    // Connected before setFuture below, so that a job that ends at once cannot finish unnoticed.
    // The counter raised above is lowered first thing in the handler, whether or not a card was
    // read.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, projectFolder] {
        --m_workUnderWay;
        watcher->deleteLater();
        openSetFromCard(projectFolder, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [this, projectFolder] { return loadSetCard(projectFolder); }));
}

void ZelkModel::openSetFromCard(const QString&, std::optional<SetCard::Resolved> card)
{
    if (!card) {
        setStatus(QStringLiteral("⚠️ That set's card couldn't be read."));
        return;
    }
    setSetCard(card);
    m_setCardPath.clear();
    // openDraft writes its own status line, so the summary of what is missing must be added after
    // it and is appended to m_status rather than replacing it.
    openDraft(draftFromCard(*card));
    pointOutputAtCardProject();
    const QString summary = missingSummary(*card);
    if (!summary.isEmpty())
        setStatus(m_status + QStringLiteral(" · ") + summary);
}

// Gives the draft a new id on each call and keeps the card's order, one draft entry for each card
// entry.
Draft ZelkModel::draftFromCard(const SetCard::Resolved& card) const
{
    Draft draft;
    draft.id = QUuid::createUuid();
    draft.setName = card.card.setName;
    const auto& entries = card.card.entries;
    for (size_t position = 0; position < entries.size(); ++position) {
        const SetCard::Entry& e = entries[position];
        Draft::Entry entry;
        // Resolved songs are keyed by position in the entry list. With three entries and songs
        // found for 0 and 2, entry 1 keeps the address stored in the card, or an empty text if it
        // has none. The entry is kept either way, so later positions do not move.
        const auto found = card.songs.find(int(position));
        if (found != card.songs.end())
            entry.url = urlText(found->second.id);
        else
            entry.url = e.url.value_or(QString());
        entry.transpose = e.transpose;
        entry.transition = e.transition;
        entry.arrangement = e.arrangement;
        entry.sections = e.sections;
        entry.viaAbleSet = e.viaAbleSet;
        entry.clickLoop = e.clickLoop;
        if (!e.titleOverride.isEmpty())
            entry.titleOverride = e.titleOverride;
        entry.key = e.key;
        draft.entries.push_back(std::move(entry));
    }
    return draft;
}

void ZelkModel::openDraft(const Draft& draft)
{
    // Held on across both setters and let go before the status is written. A return added in
    // between would leave it on.
    m_suppressRemember = true;
    setSetName(draft.setName);
    std::vector<SetItem> items;
    items.reserve(draft.entries.size());
    // An entry that gives no item is dropped, so the running order can be shorter than the draft.
    // The status below counts m_items, not the draft's entries.
    for (const Draft::Entry& entry : draft.entries)
        if (std::optional<SetItem> item = itemFromDraftEntry(entry))
            items.push_back(std::move(*item));
    setItems(items);
    m_suppressRemember = false;
    // "songs" whatever the number.
    setStatus(QStringLiteral("📂 Opened “") + (draft.setName.isEmpty() ? QStringLiteral("Untitled") : draft.setName) + QStringLiteral("” (")
        + QString::number(m_items.size()) + QStringLiteral(" songs)"));
    for (const SetItem& item : songItems()) {
        queueSongProbe(item.song.id);
        probeGuideProfile(item.song.id);
    }
}

// ---- Import a Transfer ----------------------------------------------------------------------------

QMap<QString, QString> ZelkModel::libraryFolderMap() const
{
    // Maps the lowercased folder name to the full folder, so lookups must lowercase their key too.
    // Songs that share a folder give the same entry, and where two folders have the same name the
    // later song in m_songs decides.
    QMap<QString, QString> map;
    for (const Song& song : m_songs) {
        if (!song.id.isLocalFile())
            continue;
        const QString folder = SongLayout::songRoot(tressom::localPath(song.id), song.folderName);
        map.insert(QFileInfo(folder).fileName().toLower(), folder);
    }
    return map;
}

void ZelkModel::importTransfer()
{
    // One build or import at a time: both work on the same folders.
    if (m_merging)
        return;
    ZelkModelEnvironment::Panels::Request request { QStringLiteral("Choose a transfer zip made in Tressom's review"), QStringLiteral("Import"),
        { QStringLiteral("zip") } };
    request.directory = m_outputFolder.value_or(QString());
    const std::optional<QString> zip = m_environment.panels->chooseFile(request);
    if (!zip || zip->isEmpty())
        return;
    // Closing the folder choice without picking one leaves m_songsFolder empty and ends the import
    // before anything is unpacked.
    if (!m_songsFolder) {
        chooseSongsFolder();
        if (!m_songsFolder)
            return;
        // The library folder map needs the new folder's songs: the import goes on once they are in.
        const QString chosenZip = *zip;
        afterNextScan([this, chosenZip] { continueImport(chosenZip); });
        return;
    }
    continueImport(*zip);
}

void ZelkModel::afterNextScan(std::function<void()> then)
{
    m_afterScan.push_back(std::move(then));
}

void ZelkModel::continueImport(const QString& zip)
{
    // Checked again because a whole scan can pass between importTransfer's check and this call,
    // and another build may have started by then.
    if (m_merging || !m_songsFolder)
        return;
    QString destination;
    // A remembered output folder is used only while it still exists. Otherwise a new one is asked
    // for and stored, so the next import starts from it.
    if (m_outputFolder && QFileInfo::exists(*m_outputFolder)) {
        destination = *m_outputFolder;
    } else {
        const std::optional<QString> chosen = chooseFolder(QStringLiteral("Choose where this set goes"));
        if (!chosen)
            return;
        destination = QFileInfo(*chosen).absoluteFilePath();
        setOutputFolder(destination);
        writeSetting(QStringLiteral("outputFolder"));
    }
    // Taken on the model's thread before the job starts, so the worker has its own copy and never
    // reads m_songs while a scan may be changing it.
    const QMap<QString, QString> map = libraryFolderMap();
    // Raised only after the last point where the user can back out. From here the failure branch
    // in runImport or finishImport has to lower it, or further imports would be refused.
    setMerging(true);
    setStatus(QStringLiteral("Importing ") + QFileInfo(zip).completeBaseName() + QStringLiteral("…"));
    runImport(zip, *m_songsFolder, destination, map);
}

void ZelkModel::runImport(const QString& zip, const QString& songsFolder, const QString& destination, const QMap<QString, QString>& map)
{
    // The flag is shared, so the worker's copy stays valid for as long as the job runs, whatever
    // the model does with its own.
    const std::shared_ptr<std::atomic<bool>> stop = beginStoppableWork();
    // Both hooks are copied out so that the job need not read the environment from another thread.
    // An empty hook means the built-in SetTransfer or SetCard function is used.
    const auto unpack = m_environment.core.unpackTransfer;
    const auto loadCard = m_environment.core.loadSetCard;
    auto* watcher = new QFutureWatcher<ImportOutcome>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        --m_workUnderWay;
        watcher->deleteLater();
        endStoppableWork();
        const ImportOutcome outcome = watcher->result();
        if (!outcome.imported) {
            setMerging(false);
            const QString line = QStringLiteral("⚠️ ") + outcome.error;
            setStatus(line);
            if (outcome.cancelled) {
                // Songs moved in before the stop are whole; the library takes them in.
                rescanSongsFolder();
                afterNextScan([this, line] { setStatus(line); });
            }
            return;
        }
        finishImport(*outcome.imported, outcome.card);
    });
    ZelkModel* self = this;
    watcher->setFuture(QtConcurrent::run(&m_pool, [self, stop, unpack, loadCard, zip, songsFolder, destination, map] {
        SetTransfer::ImportOptions options;
        // Progress is reported from the work off the model's thread, so the signal is queued and
        // emitted on the model's own thread, where receivers may touch the interface.
        options.progress = [self](int64_t done, int64_t total, const QString& entry) {
            QMetaObject::invokeMethod(self, [self, done, total, entry] { emit self->workProgress(done, total, entry); }, Qt::QueuedConnection);
        };
        options.shouldStop = [stop] { return stop->load(); };
        ImportOutcome outcome;
        // Caught inside the job so that a failure travels back as plain text with imported still
        // empty, which is what the finished handler tests. Only a Failure of the cancelled kind
        // sets the flag that leads to a rescan.
        try {
            outcome.imported = unpack ? unpack(zip, songsFolder, destination, map, options)
                                      : SetTransfer::unpack(zip, songsFolder, destination, map, options);
        } catch (const SetTransfer::Failure& failure) {
            outcome.error = failure.description();
            outcome.cancelled = failure.kind() == SetTransfer::Failure::Kind::cancelled;
            return outcome;
        } catch (const GuidePack::FileSystemError& error) {
            outcome.error = error.path + QStringLiteral(": ") + error.reason;
            return outcome;
        } catch (const std::exception& error) {
            outcome.error = QString::fromStdString(error.what());
            return outcome;
        }
        // Loaded while still on the pool, from the project just unpacked. An empty result is not a
        // failure of the import; finishImport gives it a line of its own.
        outcome.card = loadCard ? loadCard(outcome.imported->project) : SetCard::load(outcome.imported->project);
        return outcome;
    }));
}

void ZelkModel::finishImport(const SetTransfer::Imported& imported, const std::optional<SetCard::Resolved>& card)
{
    // Lowered before the rescan, so it does not cover the wait for the scan or the opening of the
    // set that follows.
    setMerging(false);
    rescanSongsFolder();
    if (!card) {
        const QString line = QStringLiteral("⚠️ The set came in, but its card couldn't be read.");
        setStatus(line);
        // The rescan's own line would hide it.
        afterNextScan([this, line] { setStatus(line); });
        return;
    }
    // Opened once the rescan is in, so the songs just moved in are found in the library.
    afterNextScan([this, imported, card] {
        setSetCard(card);
        m_setCardPath.clear();
        openDraft(draftFromCard(*card));
        // One added, two skipped and three missing stems without names give "1 song added, 2
        // already in your library, 3 stems not found". Names, when there are any, are used in
        // place of the bare count.
        QStringList parts { counted(imported.added.size(), QStringLiteral("song")) + QStringLiteral(" added") };
        if (!imported.skipped.isEmpty())
            parts.append(QString::number(imported.skipped.size()) + QStringLiteral(" already in your library"));
        if (!imported.missingNames.isEmpty())
            parts.append(missingStemsText(imported.missingNames, QStringLiteral(" not found")));
        else if (imported.missing > 0)
            parts.append(counted(imported.missing, QStringLiteral("stem")) + QStringLiteral(" not found"));
        // What the zip held beyond the transfer follows, each with its reason; the tooltip lists
        // them all.
        setStatus(m_status + QStringLiteral(" · ") + parts.join(QStringLiteral(", ")) + buildNotesFragment(imported.leftOut));
        setStatusNotes(imported.leftOut);
        m_environment.workspace->reveal(imported.als);
    });
}
