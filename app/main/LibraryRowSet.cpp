/*
 * Keeps one entry per song key, plus an ordered list of pointers to the entries on show, and hands
 * that order to the row stack through two callbacks, one for heights and one for widgets. A new
 * value for a song already held goes through take, which decides whether its cached height still
 * stands and updates a widget already made. Entries outlive the list that shows them, so a song
 * filtered out and back in finds its widget again until keepOnly drops it.
 */
#include "LibraryRowSet.h"

#include "LibraryRow.h"
#include "RowStack.h"

#include <algorithm>

LibraryRowSet::LibraryRowSet(RowStack* stack, int inset)
    : m_stack(stack)
    , m_inset(inset)
{
}

void LibraryRowSet::show(std::vector<ZelkModel::LibraryRow> rows)
{
    // Entries left out of the new rows must read as not shown, or a later update would ask the
    // stack to measure a place that is no longer theirs.
    for (Entry* entry : m_order)
        entry->index = -1;
    m_order.clear();
    m_order.reserve(rows.size());
    for (ZelkModel::LibraryRow& value : rows)
        m_order.push_back(&enter(std::move(value)));
    number(0);
    place();
}

void LibraryRowSet::append(std::vector<ZelkModel::LibraryRow> rows)
{
    const size_t from = m_order.size();
    m_order.reserve(m_order.size() + rows.size());
    for (ZelkModel::LibraryRow& value : rows)
        m_order.push_back(&enter(std::move(value)));
    number(from);
    // The rows before keep their places: a row holding the keyboard focus keeps it.
    m_stack->addLazyRows(int(m_order.size()));
}

bool LibraryRowSet::shows(const std::vector<Song>& songs) const
{
    // With both ends given, the lengths count too: showing two rows does not match three songs
    // that begin with the same two.
    return std::equal(m_order.begin(), m_order.end(), songs.begin(), songs.end(),
        [](const Entry* entry, const Song& song) { return entry->value.song.songKey() == song.songKey(); });
}

void LibraryRowSet::number(size_t from)
{
    for (size_t i = from; i < m_order.size(); ++i)
        m_order[i]->index = int(i);
}

LibraryRowSet::Entry& LibraryRowSet::enter(ZelkModel::LibraryRow&& value)
{
    auto found = m_entries.find(value.song.songKey());
    if (found == m_entries.end()) {
        // The key is copied out first, because the value it comes from is moved into the entry on
        // the next line.
        const SongKey key = value.song.songKey();
        return m_entries.emplace(key, Entry { std::move(value) }).first->second;
    }
    take(found->second, std::move(value));
    return found->second;
}

bool LibraryRowSet::take(Entry& entry, ZelkModel::LibraryRow&& value)
{
    // The Live version and the too-new look leave the height as it was.
    const ZelkModel::LibraryRow& was = entry.value;
    const auto versionText = [](const ZelkModel::LibraryRow& row) { return row.version ? row.version->text : QString(); };
    const bool remeasure = was.song != value.song || was.version.has_value() != value.version.has_value()
        || versionText(was) != versionText(value) || was.guideKind != value.guideKind || was.folder != value.folder
        || was.unreadable.has_value() != value.unreadable.has_value();
    // The stack places nothing at a width of 0 or less, so -1 matches no width it asks for and the
    // next request measures afresh.
    if (remeasure)
        entry.width = -1;
    // The widget reads the value before it is moved into the entry.
    if (entry.widget)
        entry.widget->setRow(value);
    entry.value = std::move(value);
    return remeasure;
}

void LibraryRowSet::refreshSongs(const QSet<SongKey>& songs, const std::function<ZelkModel::LibraryRow(const Song&)>& rowOf)
{
    std::vector<ZelkModel::LibraryRow> rows;
    for (const SongKey& song : songs)
        if (const auto found = m_entries.find(song); found != m_entries.end())
            rows.push_back(rowOf(found->second.value.song));
    update(std::move(rows));
}

void LibraryRowSet::update(std::vector<ZelkModel::LibraryRow> rows)
{
    // Only the rows shown whose heights may have changed are measured again.
    std::vector<int> remeasure;
    // An entry that is held but not shown still takes its value here; only the measuring is left
    // out for it.
    for (ZelkModel::LibraryRow& value : rows)
        if (const auto found = m_entries.find(value.song.songKey()); found != m_entries.end())
            if (take(found->second, std::move(value)) && found->second.index >= 0)
                remeasure.push_back(found->second.index);
    if (!remeasure.empty())
        m_stack->remeasure(remeasure);
}

void LibraryRowSet::place()
{
    // Both callbacks look into m_order when they are called, so append can lengthen the list
    // without handing over new ones.
    m_stack->setLazyRows(
        int(m_order.size()),
        [this](int index, int width) {
            Entry& entry = *m_order[size_t(index)];
            if (entry.width != width) {
                entry.height = LibraryRow::heightFor(entry.value, width, m_inset);
                entry.width = width;
            }
            return entry.height;
        },
        [this](int index) -> QWidget* {
            Entry& entry = *m_order[size_t(index)];
            if (!entry.widget) {
                entry.widget = new LibraryRow(entry.value, m_stack);
                if (m_inset != 16)
                    entry.widget->setInset(m_inset);
            }
            return entry.widget;
        });
}

void LibraryRowSet::keepOnly(const QSet<SongKey>& songs)
{
    // The stack lets go of the rows before their widgets go.
    const auto gone = [&](const Entry* entry) { return !songs.contains(entry->value.song.songKey()); };
    // When only hidden entries go, the stack's list is unchanged and is not set again.
    if (std::any_of(m_order.begin(), m_order.end(), gone)) {
        m_order.erase(std::remove_if(m_order.begin(), m_order.end(), gone), m_order.end());
        number(0);
        place();
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!songs.contains(it->first)) {
            delete it->second.widget;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

LibraryRow* LibraryRowSet::widget(const SongKey& song) const
{
    const auto found = m_entries.find(song);
    return found == m_entries.end() ? nullptr : found->second.widget;
}
