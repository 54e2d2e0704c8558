// The set card of a reopened or open set: its songs by name, and the output folder it suggests.
#include "model/ZelkModel.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

std::optional<Song> ZelkModel::cardSongNamed(const QString& name) const
{
    if (!m_setCard)
        return std::nullopt;
    const auto& entries = m_setCard->card.entries;
    for (size_t position = 0; position < entries.size(); ++position) {
        const auto found = m_setCard->songs.find(int(position));
        if (found == m_setCard->songs.end())
            continue;
        const Song& song = found->second;
        if (QString(song.title).replace(QLatin1Char('_'), QLatin1Char('/')).toLower() == name)
            return song;
        const QString& override = entries[position].titleOverride;
        if (!override.isEmpty() && override.toLower() == name)
            return song;
    }
    return std::nullopt;
}

void ZelkModel::pointOutputAtCardProject()
{
    if (!m_setCard)
        return;
    if (m_outputFolder && QFileInfo::exists(*m_outputFolder))
        return;
    // In memory only: the stored output folder is the user's choice.
    setOutputFolder(QFileInfo(m_setCard->project).absolutePath());
}

void ZelkModel::reloadSetCard(const QString& projectFolder, const QString& setPath)
{
    auto* watcher = new QFutureWatcher<std::optional<SetCard::Resolved>>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, setPath] {
        --m_workUnderWay;
        watcher->deleteLater();
        // Another set was adopted meanwhile: this card is no longer the open set's.
        if (m_setCardPath != setPath)
            return;
        std::optional<SetCard::Resolved> card = watcher->result();
        if (!card)
            return;
        setSetCard(card);
        if (m_liveMode && live().scene())
            adoptHeldScene();
        const QString summary = missingSummary(*card);
        if (!summary.isEmpty())
            setStatus(QStringLiteral("This set's card: ") + summary);
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [this, projectFolder] { return loadSetCard(projectFolder); }));
}
