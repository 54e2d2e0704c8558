/*
 * Compares the running order with the songs of the open set by turning both into normalised title
 * keys. dirty() compares the two lists position by position, while pending() and removed() only
 * ask whether a key is present on the other side. State borrows its pointers, and items must be
 * set whenever Live mode is on and a scene is present.
 */
#include "LiveOrderComparison.h"

#include "library/FolderName.h"

namespace LiveOrderComparison {

namespace {

// False both for a null pointer and for a pointer to an empty optional.
bool hasScene(const State& s) { return s.scene && s.scene->has_value(); }

bool setHoldsClickLoop(const std::vector<LiveSongInfo>& songs)
{
    for (const LiveSongInfo& song : songs)
        if (song.isClickLoop())
            return true;
    return false;
}

// The items taking part: click loops only when the open set holds one.
std::vector<const SetItem*> compared(const State& s, const std::vector<LiveSongInfo>& songs)
{
    const bool loops = setHoldsClickLoop(songs);
    std::vector<const SetItem*> out;
    for (const SetItem& item : *s.items)
        if (loops || !item.isClickLoop())
            out.push_back(&item);
    return out;
}

std::vector<QString> liveKeys(const State& s, const std::vector<LiveSongInfo>& songs)
{
    std::vector<QString> keys;
    keys.reserve(songs.size());
    for (const LiveSongInfo& song : songs)
        keys.push_back(liveKey(song.n, s.aliases));
    return keys;
}

} // namespace

QString itemTitleKey(const SetItem& item)
{
    QString title = item.song.title;
    return title.replace(QLatin1Char('_'), QLatin1Char('/')).toLower();
}

QString liveKey(const QString& name, const QMap<QString, QString>& aliases)
{
    QString key = LibraryScanner::extractHashtags(name.trimmed()).rest;
    key = key.replace(QLatin1Char('_'), QLatin1Char('/')).toLower();
    // Aliases are looked up by the normalised name, so "A_B" needs an entry under "a/b". The alias
    // is returned as it is and must already have the form itemTitleKey() gives.
    const auto alias = aliases.constFind(key);
    return alias == aliases.constEnd() ? key : *alias;
}

bool dirty(const State& s)
{
    if (!s.liveMode || !s.connected || !hasScene(s))
        return false;
    // Items waiting for a rebuild make the order dirty even when all titles agree.
    if (s.liveRebuildItems && !s.liveRebuildItems->isEmpty())
        return true;
    const std::vector<LiveSongInfo> songs = (*s.scene)->songList();
    const std::vector<const SetItem*> items = compared(s, songs);
    // Unmatched songs are dropped before counting. With Live keys a, x, b and x unmatched, items
    // a, b are clean, while b, a are dirty.
    std::vector<QString> keys;
    for (const QString& key : liveKeys(s, songs))
        if (!s.unmatched || !s.unmatched->contains(key))
            keys.push_back(key);
    if (keys.size() != items.size())
        return true;
    for (size_t i = 0; i < keys.size(); ++i)
        if (itemTitleKey(*items[i]) != keys[i])
            return true;
    return false;
}

std::vector<SetItem> pending(const State& s)
{
    if (!s.liveMode || !hasScene(s))
        return {};
    const std::vector<LiveSongInfo> songs = (*s.scene)->songList();
    const std::vector<QString> list = liveKeys(s, songs);
    // Membership ignores counts: two items with one title are both absent from the result if Live
    // holds that title once.
    const QSet<QString> present(list.begin(), list.end());
    std::vector<SetItem> out;
    for (const SetItem* item : compared(s, songs))
        if (!present.contains(itemTitleKey(*item)))
            out.push_back(*item);
    return out;
}

QSet<QString> removed(const State& s)
{
    if (!s.liveMode || !hasScene(s))
        return {};
    QSet<QString> titles;
    for (const SetItem& item : *s.items)
        titles.insert(itemTitleKey(item));
    QSet<QString> out;
    for (const QString& key : liveKeys(s, (*s.scene)->songList()))
        if (!titles.contains(key) && !(s.unmatched && s.unmatched->contains(key)))
            out.insert(key);
    return out;
}

std::optional<size_t> firstWithTitle(const std::vector<SetItem>& items, const QString& key)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (itemTitleKey(items[i]) == key)
            return i;
    return std::nullopt;
}

std::optional<double> bpmForTitle(const std::vector<SetItem>& items, const QString& key)
{
    const auto at = firstWithTitle(items, key);
    // Empty both when no item has the title and when the first one that does has no tempo.
    return at ? items[*at].song.bpm : std::nullopt;
}

} // namespace LiveOrderComparison
