// The end of a build: the status line, the recent sets, and the result revealed in the file
// manager or opened in Live.
#include "model/ZelkModel.h"

#include "model/BuildStatus.h"

#include "card/AddOns.h"
#include "card/CardIO.h"
#include "foundation/FreeMemory.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

// A build's notes belong to the status line written with them.
void ZelkModel::statusDidSet()
{
    if (!m_statusNotes.isEmpty())
        setStatusNotes({});
}

// The build's documents are freed by the time it ends, but the allocator keeps what they took in
// the arenas of the threads that read and wrote them, and every build would add to the resident
// size. Handing it back takes a few hundred ms after a large build: off the model's thread.
void ZelkModel::releaseBuildMemory()
{
    auto* watcher = new QFutureWatcher<void>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        --m_workUnderWay;
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [] { tressom::releaseFreeMemory(); }));
}

void ZelkModel::failBuild(const QString& description)
{
    setMerging(false);
    endStoppableWork();
    releaseBuildMemory();
    setStatus(BuildStatus::failure(description));
}

void ZelkModel::completeBuild(const BuildSnapshot& snapshot, const BuildResult& result)
{
    setMerging(false);
    endStoppableWork();
    releaseBuildMemory();
    setHasCreatedSet(true);
    rememberRecent();
    // A zip without every stem, or a set without every song, is no success to take to the gig.
    BuildStatus::Made made;
    made.notes = result.notes;
    made.reportLines = result.buildNotes.size();
    made.somethingMissing = result.stemsMissing || result.songsLeftOut > 0;
    if (snapshot.isProject) {
        made.headline = QStringLiteral("Created “") + snapshot.baseName + QStringLiteral(" Project”");
        setStatus(BuildStatus::line(made));
        setStatusNotes(result.buildNotes);
        // A packing build shows its zip and leaves Live alone.
        const bool packed = snapshot.transferZip.has_value();
        openOrRevealBuild(result.setFile, packed ? *snapshot.transferZip : result.project, !packed);
    } else {
        made.headline = QStringLiteral("Created ") + QString::number(snapshot.songCount - result.songsLeftOut) + QStringLiteral("-song set → ")
            + QFileInfo(result.setFile).fileName();
        setStatus(BuildStatus::line(made));
        setStatusNotes(result.buildNotes);
        openOrRevealBuild(result.setFile, result.setFile, true);
    }
}

void ZelkModel::openOrRevealBuild(const QString& setFile, const QString& revealTarget, bool openInLive)
{
    setSetCardPath(QString());
    if (!openInLive || !m_liveMode) {
        m_environment.workspace->reveal(revealTarget);
        return;
    }

    setLiveRebuildItems({});
    const bool addOn = AddOns::ableSet();
    for (const SetItem& item : std::vector<SetItem>(m_items)) {
        if (item.isClickLoop())
            continue;
        const std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCard(item.song.id.toLocalFile());
        const int64_t sections = card ? int64_t(card->songMap.size()) : 0;
        LiveBaselines baselines = m_liveBaselines;
        if (sections > 0)
            baselines.insert(item.id, AbleSetArrangement::physicalLayout(item.sections, item.viaAbleSet, addOn, sections));
        else
            baselines.remove(item.id);
        setLiveBaselines(baselines);
    }

    live().openInLive(setFile, m_liveVersion);
    live().answerSavePrompt(setFile);
    // Read once Live reports the new set loaded, or the opening failed: the Live model holds the
    // read until then, also when Live mode is left meanwhile.
    live().readScene();
}
