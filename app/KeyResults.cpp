/*
 * Shows the songs that match a target key: those in the key itself on top, and below them two
 * columns with the songs lower and higher by some semitones. The constructor builds the fixed
 * frame once, and each call to showMatches fills it from a set of matches. Rows are cached by song
 * id, so a song that stays in the results keeps its widget, and rows of songs that drop out are
 * deleted. Target key, tolerance and accent color are read from the model on every call.
 */
#include "KeyResults.h"

#include "LibraryRow.h"
#include "OffsetRow.h"
#include "RowStack.h"
#include "SectionHeader.h"
#include "document/MusicalKey.h"
#include "ui/SystemColors.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The cast is unchecked, so Row must be the type the stack was filled with. showMatches puts
// LibraryRow into the exact stack and OffsetRow into the other two.
template <class Row>
QList<Row*> rowsOf(RowStack* stack)
{
    QList<Row*> out;
    for (QWidget* widget : stack->rows())
        out.append(static_cast<Row*>(widget));
    return out;
}

} // namespace

// The in-key title and the color of the higher header start out empty because both depend on the
// model; showMatches sets them.
KeyResults::KeyResults(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_scroll(new QScrollArea)
    , m_inKey(new SectionHeader(QString(), SystemColors::green(), true, std::nullopt))
    , m_exact(new RowStack)
    , m_columns(new QWidget)
    , m_lowerHeader(new SectionHeader(QStringLiteral("LOWER"), SystemColors::teal(), false, QStringLiteral("arrowtriangle.down.fill")))
    , m_higherHeader(new SectionHeader(QStringLiteral("HIGHER"), QColor(), false, QStringLiteral("arrowtriangle.up.fill")))
    , m_lower(new RowStack)
    , m_higher(new RowStack)
    , m_empty(new QLabel)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(18);
    auto* exactBlock = new QVBoxLayout;
    exactBlock->setSpacing(0);
    exactBlock->addWidget(m_inKey);
    exactBlock->addWidget(m_exact);
    column->addLayout(exactBlock);

    auto* sides = new QHBoxLayout(m_columns);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(18);
    // Equal stretch factors give both columns the same width, and the stretch below each stack
    // keeps a short column at the top.
    for (auto [header, stack] : { std::pair { m_lowerHeader, m_lower }, std::pair { m_higherHeader, m_higher } }) {
        auto* side = new QVBoxLayout;
        side->setSpacing(0);
        side->addWidget(header);
        side->addWidget(stack);
        side->addStretch(1);
        sides->addLayout(side, 1);
    }
    column->addWidget(m_columns);

    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setContentsMargins(0, 24, 0, 0);
    QPalette p = m_empty->palette();
    p.setColor(QPalette::WindowText, TextStyles::secondary(palette()));
    m_empty->setPalette(p);
    column->addWidget(m_empty);
    column->addStretch(1);
    m_scroll->setWidget(content);
}

// Accepts any integer. In C++ the remainder of a negative number is negative or zero, so 12 is
// added and the remainder taken again: -1 becomes 11, and 14 becomes 2.
QString KeyResults::keyName(int64_t pitchClass)
{
    const QStringList& names = MusicalKey::names();
    return names.at(int(((pitchClass % 12) + 12) % 12)).toUpper();
}

QString KeyResults::emptyText(int64_t tolerance, int64_t pitchClass)
{
    return QStringLiteral("No songs within \u00B1") + QString::number(tolerance) + QStringLiteral(" semitones of ")
        + keyName(pitchClass) + QStringLiteral(".");
}

QList<LibraryRow*> KeyResults::exactRows() const { return rowsOf<LibraryRow>(m_exact); }
QList<OffsetRow*> KeyResults::lowerRows() const { return rowsOf<OffsetRow>(m_lower); }
QList<OffsetRow*> KeyResults::higherRows() const { return rowsOf<OffsetRow>(m_higher); }

// Brings headers, rows and visibility in line with the given matches. It can be called repeatedly,
// with each call replacing what the previous one showed.
void KeyResults::showMatches(const ZelkModel::KeyMatches& matches)
{
    const QString key = keyName(m_model.targetPC());
    const QColor accent = VersionAccent::of(m_model.liveVersion());
    m_inKey->setText(QStringLiteral("IN KEY \u00B7 ") + key);
    m_higherHeader->setColor(accent);

    // Same-key songs: one library row per song, kept while the song stays.
    QList<QWidget*> exact;
    QSet<QUrl> keep;
    for (const Song& song : matches.exact) {
        const ZelkModel::LibraryRow value = m_model.libraryRow(song);
        // A song not seen before gets a null entry here, and the reference lets the new row be
        // stored straight into the cache.
        LibraryRow*& row = m_exactRows[song.id];
        if (!row) {
            row = new LibraryRow(value);
            row->setInset(0);
        } else if (row->setRow(value)) {
            m_exact->invalidate(row);
        }
        exact.append(row);
        keep.insert(song.id);
    }
    // The stack receives its new list before the dropped rows are deleted below, so it is not left
    // holding pointers to deleted widgets.
    m_exact->setRows(exact);
    for (auto it = m_exactRows.begin(); it != m_exactRows.end();) {
        if (!keep.contains(it.key())) {
            delete it.value();
            it = m_exactRows.erase(it);
        } else {
            ++it;
        }
    }

    // The rows keep a callback that uses the model, and the guarded pointer turns a call after the
    // model's end into a no-op.
    QPointer<ZelkModel> model(&m_model);
    // Does for one side what the code above does for the exact matches, with the stack, cache and
    // color passed in.
    auto offsetRows = [&](const std::vector<ZelkModel::OffsetSong>& songs, const QColor& color, RowStack* stack,
                          QHash<QUrl, OffsetRow*>& cache) {
        QList<QWidget*> rows;
        QSet<QUrl> kept;
        for (const ZelkModel::OffsetSong& entry : songs) {
            const Song song = entry.song;
            OffsetRow::Value value { song, entry.offset, color, m_model.versionTagColor(song), [model, song] {
                                        if (model)
                                            model->addSong(song);
                                    } };
            OffsetRow*& row = cache[song.id];
            if (!row) {
                row = new OffsetRow(std::move(value));
            } else {
                // A kept row gets its value anew every time, as offset and color can change with
                // the target key or Live version while the song stays.
                row->setValue(std::move(value));
                stack->invalidate(row);
            }
            rows.append(row);
            kept.insert(song.id);
        }
        stack->setRows(rows);
        for (auto it = cache.begin(); it != cache.end();) {
            if (!kept.contains(it.key())) {
                delete it.value();
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    };
    offsetRows(matches.lower, SystemColors::teal(), m_lower, m_lowerRows);
    offsetRows(matches.higher, accent, m_higher, m_higherRows);

    // Each block is hidden when it has nothing to show, but the two columns share one widget and
    // appear together if either has a song. The message is visible only when all three lists are
    // empty.
    const bool anyExact = !matches.exact.empty();
    const bool anySide = !matches.lower.empty() || !matches.higher.empty();
    m_inKey->setVisible(anyExact);
    m_exact->setVisible(anyExact);
    m_columns->setVisible(anySide);
    m_empty->setVisible(!anyExact && !anySide);
    m_empty->setText(emptyText(m_model.keyTol(), m_model.targetPC()));
}
