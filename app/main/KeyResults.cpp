/*
 * Shows the songs that match the target key in one group and those below and above it in two
 * columns beneath. Each call of showMatches() settles the headings and which groups are visible,
 * then fills the same-key rows, then the side groups, whose rows are placed by the layout settled
 * before them. Row widgets are cached by song key: a song that stays in its group keeps its widget
 * and gets new values, and the widgets of songs that left are dropped.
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

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The cast is unchecked, so a stack must hold rows of the one type asked for: library rows in the
// same-key stack, offset rows in the two side stacks.
template <class Row>
QList<Row*> rowsOf(RowStack* stack)
{
    QList<Row*> out;
    for (QWidget* widget : stack->rows())
        out.append(static_cast<Row*>(widget));
    return out;
}

} // namespace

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
    , m_exactRows(m_exact, 0)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // An always present scroll bar keeps the width for the rows the same whether or not they
    // overflow.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(18);
    // A block of its own without spacing keeps the heading against its rows; the wider gap of the
    // outer column then falls only between groups.
    auto* exactBlock = new QVBoxLayout;
    exactBlock->setSpacing(0);
    exactBlock->addWidget(m_inKey);
    exactBlock->addWidget(m_exact);
    column->addLayout(exactBlock);

    auto* sides = new QHBoxLayout(m_columns);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(18);
    // Both columns are built alike and share the width equally. The stretch at the end holds the
    // shorter one at the top.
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
    // Comes after the content has its layout, as QScrollArea requires for the widget to be sized
    // and shown properly. The scroll area then owns the content.
    m_scroll->setWidget(content);
}

// Folds any number into 0 to 11 first. The remainder of a negative number is negative in C++,
// hence the added 12: -1 gives -1 + 12 = 11, and 13 gives 1 + 12 = 13, which folds to 1.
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

// These three return the rows the stacks hold at the moment, which can be fewer than the matches
// since rows are made as they come into view.
QList<LibraryRow*> KeyResults::exactRows() const { return rowsOf<LibraryRow>(m_exact); }
QList<OffsetRow*> KeyResults::lowerRows() const { return rowsOf<OffsetRow>(m_lower); }
QList<OffsetRow*> KeyResults::higherRows() const { return rowsOf<OffsetRow>(m_higher); }

// The key, tolerance and version are read from the model while the songs come from the caller, so
// the matches must belong to the model's present filters.
void KeyResults::showMatches(const ZelkModel::KeyMatches& matches)
{
    const QString key = keyName(m_model.targetPC());
    const QColor accent = VersionAccent::of(m_model.liveVersion());
    m_inKey->setText(QStringLiteral("IN KEY \u00B7 ") + key);
    // The accent goes with the Live version and is set at each showing; the lower group's teal is
    // fixed.
    m_higherHeader->setColor(accent);
    // Which groups show is settled first: where the side groups sit follows from it.
    const bool anyExact = !matches.exact.empty();
    const bool anySide = !matches.lower.empty() || !matches.higher.empty();
    m_inKey->setVisible(anyExact);
    m_exact->setVisible(anyExact);
    m_columns->setVisible(anySide);
    // The message stands in only when all three groups are empty.
    m_empty->setVisible(!anyExact && !anySide);
    m_empty->setText(emptyText(m_model.keyTol(), m_model.targetPC()));

    // Same-key songs: one library row per song, made as it comes into view and kept while the
    // song stays.
    std::vector<ZelkModel::LibraryRow> exact;
    // The rows and the set of songs to keep are gathered in one pass, so the cache ends up with
    // just the songs in key.
    exact.reserve(matches.exact.size());
    QSet<SongKey> keep;
    for (const Song& song : matches.exact) {
        exact.push_back(m_model.libraryRow(song));
        keep.insert(song.songKey());
    }
    m_exactRows.show(std::move(exact));
    m_exactRows.keepOnly(keep);
    // The side groups sit below the same-key rows. The scroll area fits its content to them and
    // the content is laid out now, so the groups make their rows for the place they will take.
    if (isVisible()) {
        // A layout change normally reaches the scroll area by a posted event, after this method
        // has returned. Sending the request directly makes it resize the content before the side
        // groups are filled.
        m_scroll->widget()->layout()->activate();
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scroll, &request);
    }

    // The side groups can run to hundreds of rows of one height: rows are made as they come
    // into view and kept per song.
    if (m_offsetHeight == 0)
        m_offsetHeight = OffsetRow(OffsetRow::Value { Song(QUrl(), QString(), QStringLiteral("Probe")), 1, QColor(), std::nullopt, {} })
                             .sizeHint()
                             .height();
    // Fills one side group: first it deletes the rows of songs no longer in it, then it gives the
    // stack a function that makes or reuses the row at an index.
    auto offsetRows = [&](const std::vector<ZelkModel::OffsetSong>& songs, const QColor& color, RowStack* stack,
                          QHash<SongKey, OffsetRow*>& cache) {
        QSet<SongKey> present;
        for (const ZelkModel::OffsetSong& entry : songs)
            present.insert(entry.song.songKey());
        // erase() already returns the next entry, so the iterator is advanced only when the row
        // stays. Each side has its own cache, so a song that moves from lower to higher gets a new
        // row there.
        for (auto it = cache.begin(); it != cache.end();) {
            if (!present.contains(it.key())) {
                delete it.value();
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
        // The row function is called later too, as rows scroll into view, when the caller's
        // matches are gone. It therefore shares ownership of a copy.
        auto list = std::make_shared<std::vector<ZelkModel::OffsetSong>>(songs);
        QPointer<ZelkModel> model(&m_model);
        // The cache is captured by reference and is one of the two member hashes, so it lasts as
        // long as this widget. The guarded model pointer lets a row's add action do nothing once
        // the model is gone.
        stack->setUniformRows(int(list->size()), m_offsetHeight, [this, list, color, model, &cache](int index) -> QWidget* {
            const Song& song = (*list)[size_t(index)].song;
            OffsetRow::Value value { song, (*list)[size_t(index)].offset, color, m_model.versionTagColor(song), [model, song] {
                                        if (model)
                                            model->addSong(song);
                                    } };
            // Looking up a new key inserts a null pointer, and the reference fills that same slot
            // below. Two entries with one song key would share a single widget, so keys must be
            // unique within a group.
            OffsetRow*& row = cache[song.songKey()];
            if (!row)
                row = new OffsetRow(std::move(value));
            else
                row->setValue(std::move(value));
            return row;
        });
    };
    offsetRows(matches.lower, SystemColors::teal(), m_lower, m_lowerRows);
    offsetRows(matches.higher, accent, m_higher, m_higherRows);
}
