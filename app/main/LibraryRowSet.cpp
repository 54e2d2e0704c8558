#include "LibraryRowSet.h"

#include "LibraryRow.h"
#include "RowStack.h"

LibraryRowSet::LibraryRowSet(RowStack* stack, int inset)
    : m_stack(stack)
    , m_inset(inset)
{
}

void LibraryRowSet::show(std::vector<ZelkModel::LibraryRow> rows)
{
    m_order.clear();
    m_order.reserve(rows.size());
    for (ZelkModel::LibraryRow& value : rows) {
        const QUrl id = value.song.id;
        m_order.push_back(id);
        auto found = m_entries.find(id);
        if (found == m_entries.end()) {
            m_entries.insert(id, Entry { std::move(value) });
            continue;
        }
        // The Live version and the too-new look leave the height as it was.
        const ZelkModel::LibraryRow& was = found->value;
        const auto versionText = [](const ZelkModel::LibraryRow& row) { return row.version ? row.version->text : QString(); };
        if (was.song != value.song || was.version.has_value() != value.version.has_value() || versionText(was) != versionText(value)
            || was.guideKind != value.guideKind)
            found->width = -1;
        if (found->widget)
            found->widget->setRow(value);
        found->value = std::move(value);
    }
    place();
}

void LibraryRowSet::place()
{
    m_stack->setLazyRows(
        int(m_order.size()),
        [this](int index, int width) {
            Entry& entry = *m_entries.find(m_order[size_t(index)]);
            if (entry.width != width) {
                entry.height = LibraryRow::heightFor(entry.value, width, m_inset);
                entry.width = width;
            }
            return entry.height;
        },
        [this](int index) -> QWidget* {
            Entry& entry = *m_entries.find(m_order[size_t(index)]);
            if (!entry.widget) {
                entry.widget = new LibraryRow(entry.value, m_stack);
                if (m_inset != 16)
                    entry.widget->setInset(m_inset);
            }
            return entry.widget;
        });
}

void LibraryRowSet::keepOnly(const QSet<QUrl>& songs)
{
    // The stack lets go of the rows before their widgets go.
    const auto gone = [&](const QUrl& id) { return !songs.contains(id); };
    if (std::any_of(m_order.begin(), m_order.end(), gone)) {
        m_order.erase(std::remove_if(m_order.begin(), m_order.end(), gone), m_order.end());
        place();
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (gone(it.key())) {
            delete it->widget;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

LibraryRow* LibraryRowSet::widget(const QUrl& song) const
{
    const auto found = m_entries.constFind(song);
    return found == m_entries.cend() ? nullptr : found->widget;
}
