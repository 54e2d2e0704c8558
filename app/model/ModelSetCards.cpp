// The set card of a reopened or open set: its songs by name, and the output folder it suggests.
#include "model/ZelkModel.h"

#include <QDir>
#include <QFileInfo>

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

void ZelkModel::reloadSetCard(const QString&, const QString&)
{
    // Reading the card of an open set comes with the model's background work; until then
    // nothing changes, as when no card could be read.
}
