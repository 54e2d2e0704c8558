// The songs and arrangements a lyric lane can follow: the chosen song, the running order's, then
// the library's, each once.
#include "model/ZelkModel.h"

#include "card/NamedArrangements.h"
#include "foundation/Files.h"

#include <QSet>
#include <algorithm>

// Builds the two pick lists as pairs whose first half is the key or name and whose second half is
// what it stands for. The path returned with each song is in the form lyricsArrangementChoices
// compares its argument with, so a chosen path can be handed straight on. In both lists the order
// of the sources matters, because the first entry with a given path or name wins.
std::vector<std::pair<QString, QString>> ZelkModel::lyricsSongChoices(const std::optional<Song>& song) const
{
    std::vector<std::pair<QString, QString>> out;
    QSet<QString> seen;
    const auto offer = [&](const Song& candidate) {
        if (!candidate.id.isLocalFile())
            return;
        const QString path = tressom::localPath(candidate.id);
        if (seen.contains(path))
            return;
        seen.insert(path);
        // Only the shown title swaps underscores for slashes, so "Intro_Outro" reads
        // "Intro/Outro"; the path keeps its real spelling.
        out.emplace_back(path, QString(candidate.title).replace(QLatin1Char('_'), QLatin1Char('/')));
    };
    if (song)
        offer(*song);
    for (const SetItem& item : m_items)
        if (!item.isClickLoop())
            offer(item.song);
    for (const Song& candidate : m_songs)
        offer(candidate);
    return out;
}

std::vector<std::pair<QString, std::vector<TemplateSongBuilder::ArrangedSection>>> ZelkModel::lyricsArrangementChoices(const QString& path) const
{
    std::vector<std::pair<QString, std::vector<TemplateSongBuilder::ArrangedSection>>> out;
    for (const SetItem& item : m_items) {
        if (item.isClickLoop() || !item.song.id.isLocalFile() || tressom::localPath(item.song.id) != path)
            continue;
        if (!item.sections.empty())
            out.emplace_back(item.arrangement.isEmpty() ? QStringLiteral("As in this set") : item.arrangement, item.sections);
        // The first matching item decides even when it has no sections, so a later repeat of the
        // song is not looked at.
        break;
    }
    for (const TemplateSongBuilder::NamedArrangement& arrangement : TemplateSongBuilder::namedArrangements(path)) {
        // A saved arrangement is dropped when its name is already listed, so the set's own
        // sections win over a saved arrangement of the same name.
        const bool taken = std::any_of(out.begin(), out.end(), [&](const auto& choice) { return choice.first == arrangement.name; });
        if (!taken)
            out.emplace_back(arrangement.name, arrangement.sections);
    }
    return out;
}
