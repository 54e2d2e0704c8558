/*
 * Shows the library's songs in a dialog, narrowed by search and tags, and adds them or a click
 * loop to the set. Model signals and typing in the search all lead to refresh, which recomputes
 * the shown songs, the songs still to add and each row's state, reusing rows by song id. Clicks
 * run the other way: a row emits clicked, the sheet changes the model, notes the title in m_added
 * and refreshes. Rows hold a copy of their state and never touch the model themselves.
 */
#include "AddSongSheet.h"

#include "common/Indicators.h"
#include "RowStack.h"
#include "SearchBox.h"
#include "document/Tags.h"
#include "library/LibraryConverter.h"
#include "library/SessionName.h"
#include "model/TagFilterMenu.h"
#include "ui/SongTitleText.h"
#include "ui/SymbolIcon.h"
#include "ui/TagFilterMenu.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void paintDivider(QWidget* widget)
{
    QPainter painter(widget);
    QColor line = widget->palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    painter.fillRect(QRect(16, widget->height() - 1, widget->width() - 16, 1), line);
}

} // namespace

// ---- the sheet

AddSongSheet::AddSongSheet(ZelkModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_addedLabel(TextStyles::emptyLabel(TextStyle::caption, TextStyles::secondary(palette())))
    , m_addAll(new QPushButton)
    , m_done(new QPushButton(QStringLiteral("Done")))
    , m_searchBox(new SearchBox(true))
    , m_scroll(new QScrollArea)
    , m_clickLoop(new ClickLoopRow)
    , m_stack(new RowStack)
    , m_empty(TextStyles::emptyLabel(TextStyle::callout, TextStyles::secondary(palette())))
    , m_footer(new QWidget)
    , m_status(TextStyles::emptyLabel(TextStyle::caption, TextStyles::secondary(palette())))
{
    setWindowTitle(QStringLiteral("Add song"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(fixedSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Add song"));
    title->setFont(TextStyles::font(TextStyle::headline));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_addedLabel);
    m_addAll->setToolTip(addAllHelp());
    // Push buttons in a dialog are auto-default; without this, focus on the button would take
    // Return away from Done.
    m_addAll->setAutoDefault(false);
    header->addWidget(m_addAll);
    m_done->setDefault(true);
    header->addWidget(m_done);
    column->addLayout(header);

    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 10);
    searchRow->addWidget(m_searchBox);
    column->addLayout(searchRow);
    column->addWidget(plainDivider());

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bar stays even when few songs match, so the rows keep their width while a search
    // shortens the list.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(m_clickLoop);
    list->addWidget(plainDivider());
    list->addWidget(m_stack);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(24, 24, 24, 24);
    m_empty->setAlignment(Qt::AlignHCenter);
    list->addWidget(m_empty);
    list->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    auto* footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addWidget(plainDivider());
    m_status->setWordWrap(true);
    // The 8 pixels above and below are the 16 that the height cap adds to two lines of text; at a
    // line spacing of 14 the cap is 44.
    m_status->setContentsMargins(16, 8, 16, 8);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most two lines.
    m_status->setMaximumHeight(QFontMetrics(m_status->font()).lineSpacing() * 2 + 16);
    footer->addWidget(m_status);
    column->addWidget(m_footer);

    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_addAll, &QPushButton::clicked, this, &AddSongSheet::addAll);
    connect(m_clickLoop, &ClickLoopRow::clicked, this, &AddSongSheet::addClickLoop);
    connect(m_searchBox->field(), &QLineEdit::textChanged, this, &AddSongSheet::refresh);
    // The chosen filter goes only to the model; the list follows through tagFilterChanged, so the
    // sheet keeps no filter of its own.
    connect(m_searchBox->tags(), &TagFilterMenu::Widget::filterChanged, this,
        [this](const QSet<QString>& filter) { m_model.setTagFilter(filter); });
    for (auto signal : { &ZelkModel::songsChanged, &ZelkModel::tagFilterChanged, &ZelkModel::itemsChanged,
             &ZelkModel::liveVersionChanged, &ZelkModel::versionTagsChanged, &ZelkModel::headerFailuresChanged,
             &ZelkModel::readFailuresChanged })
        connect(&m_model, signal, this, &AddSongSheet::refresh);
    connect(&m_model, &ZelkModel::statusChanged, this, &AddSongSheet::followStatus);
    // No signal has fired yet, so the first contents, the click-loop icons and the footer's
    // visibility are set here.
    refresh();
    followStatus();
}

// Keeps the order of the songs given, and a song must pass both the tag filter and the search. The
// needle is trimmed and lowercased, so "  Blue " looks for "blue"; an empty one lets every song
// through that the tags allow. The contains test is case-sensitive, so it relies on searchText
// giving lowercase text.
std::vector<Song> AddSongSheet::shownSongs(const std::vector<Song>& songs, const QSet<QString>& tagFilter, const QString& search)
{
    QString needle = search;
    // Blanks and tabs only, as typed.
    while (!needle.isEmpty() && (needle.front() == QLatin1Char(' ') || needle.front() == QLatin1Char('\t')))
        needle.remove(0, 1);
    while (!needle.isEmpty() && (needle.back() == QLatin1Char(' ') || needle.back() == QLatin1Char('\t')))
        needle.chop(1);
    needle = needle.toLower();
    std::vector<Song> out;
    for (const Song& song : songs) {
        if (!TagFilterMenu::matches(song.tags(), tagFilter))
            continue;
        if (!needle.isEmpty() && !ZelkModel::searchText(song).contains(needle))
            continue;
        out.push_back(song);
    }
    return out;
}

// Absent values leave no gap: an artist and a tempo alone give two parts with one dot between
// them. With nothing known the result is empty, and the row then hides the line.
QString AddSongSheet::infoLine(const Song& song)
{
    QStringList parts;
    if (song.artist && !song.artist->isEmpty())
        parts << *song.artist;
    if (song.bpm)
        parts << LibraryConverter::formatBPM(*song.bpm) + QStringLiteral(" BPM");
    if (const auto key = song.keyLabel())
        parts << *key;
    if (song.timeSignature)
        parts << song.timeSignature->description();
    return parts.join(QStringLiteral(" \u00B7 "));
}

// A count of 12 gives "Add all 12"; zero gives the bare title, which refresh pairs with a disabled
// button.
QString AddSongSheet::addAllTitle(int count)
{
    return count > 0 ? QStringLiteral("Add all %1").arg(count) : QStringLiteral("Add all");
}

QString AddSongSheet::addAllHelp()
{
    return QStringLiteral("Add every song listed here that isn't in the running order yet, in the order shown. A search or tag "
                          "filter narrows what gets added.");
}

QString AddSongSheet::clickLoopDetail()
{
    return QStringLiteral("A song of its own in the set: a bar of click with no tracks under it, holding until you move on. "
                          "Name it and set its tempo, time signature and count-in on its card; drag it anywhere.");
}

QColor AddSongSheet::accent() const { return VersionAccent::of(m_model.liveVersion()); }

// The cast holds because refresh is the one place that fills the stack, and it puts in AddSongRow
// objects only. The order is that of the list on screen.
QList<AddSongRow*> AddSongSheet::songRows() const
{
    QList<AddSongRow*> out;
    for (QWidget* widget : m_stack->rows())
        out.append(static_cast<AddSongRow*>(widget));
    return out;
}

void AddSongSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Typing goes straight into the search.
    m_searchBox->field()->setFocus(Qt::OtherFocusReason);
}

// Rebuilds what the sheet shows from the model and the search text. It may run in the middle of a
// row's own click, since adding a song changes the items, so rows are updated in place and dropped
// ones are deleted later.
void AddSongSheet::refresh()
{
    const QString search = m_searchBox->field()->text();
    m_searchBox->tags()->setTags(m_model.allTags());
    m_searchBox->tags()->setFilter(m_model.tagFilter());
    m_shown = shownSongs(m_model.songs(), m_model.tagFilter(), search);
    // Taken from the shown songs, not the whole library; this is how a search or tag filter limits
    // what "Add all" adds.
    m_toAdd = m_model.songsToAdd(m_shown);

    // Counts how often each song is in the set; a song used twice gets 2. Click loops are left out
    // because they stand for no library song, and songs not in the set read as 0 below.
    QHash<QUrl, int> inSet;
    for (const SetItem& item : m_model.items())
        if (!item.isClickLoop())
            ++inSet[item.song.id];
    const QColor accent = this->accent();
    m_clickLoop->setAccent(accent);

    QList<QWidget*> rows;
    QSet<QUrl> kept;
    for (const Song& song : m_shown) {
        const AddSongRow::State state { song, m_model.isTooNew(song), inSet.value(song.id), accent };
        // A reference into the map: a song seen for the first time starts as null, and the new row
        // is stored straight into its slot.
        AddSongRow*& row = m_rows[song.id];
        if (!row) {
            row = new AddSongRow(state);
            // The lambda copies the row pointer, not the map slot, and reads the song when
            // clicked, so a row that has been refreshed since adds the song as it now is.
            connect(row, &AddSongRow::clicked, this, [this, row] { addOne(row->state().song); });
        } else if (row->setState(state)) {
            // Only a row whose state really changed is reported to the stack; unchanged rows cost
            // nothing here.
            m_stack->invalidate(row);
        }
        rows.append(row);
        kept.insert(song.id);
    }
    // The stack gets the new list before the rows that fell out of it are handed over for
    // deletion.
    m_stack->setRows(rows);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!kept.contains(it.key())) {
            // Deferred, because the row may be the one whose click led here. The erase returns the
            // next entry, so the iterator is advanced by hand only for rows that stay.
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }

    // Tells a library without songs apart from one whose songs were all narrowed away. The text is
    // set either way, but the label shows only when the list is empty.
    if (m_model.songs().empty())
        m_empty->setText(QStringLiteral("No songs scanned yet. Choose your SONGS folder and Scan."));
    else
        m_empty->setText(QStringLiteral("No song matches \u201C") + search + QStringLiteral("\u201D."));
    m_empty->setVisible(m_shown.empty());

    m_addAll->setText(addAllTitle(int(m_toAdd.size())));
    m_addAll->setEnabled(!m_toAdd.empty());
    m_addedLabel->setVisible(!m_added.isEmpty());
    // Counts additions made through this sheet, so a song added twice counts twice.
    m_addedLabel->setText(QStringLiteral("%1 added").arg(m_added.size()));
}

// Hides the whole footer, divider included, when there is no status text.
void AddSongSheet::followStatus()
{
    m_status->setText(m_model.status());
    m_footer->setVisible(!m_model.status().isEmpty());
}

// The title is noted only if the item list grew, so a song the model did not take is not counted.
// The closing refresh is needed for the "added" label: one set off by the model during addSong
// runs before m_added grows.
void AddSongSheet::addOne(const Song& song)
{
    const size_t before = m_model.items().size();
    m_model.addSong(song);
    if (m_model.items().size() > before)
        m_added.append(song.titleWithSlashes());
    refresh();
}

void AddSongSheet::addAll()
{
    // A copy, because a refresh during addSongs replaces m_toAdd.
    const std::vector<Song> list = m_toAdd;
    const size_t before = m_model.items().size();
    m_model.addSongs(list);
    // Counts how many items were really gained, at most the length of the list: from 5 items to 8
    // with 3 songs gives 3. The inner min keeps the unsigned subtraction from wrapping if the list
    // shrank: from 5 to 4 gives 4 - 4 = 0. The first that many titles are then noted.
    const size_t count = std::min(list.size(), m_model.items().size() - std::min(before, m_model.items().size()));
    for (size_t i = 0; i < count; ++i)
        m_added.append(list[i].titleWithSlashes());
    refresh();
}

// Appends a click loop at the tempo of the last real song. The search runs from the end and skips
// other loops: after songs at 120 and 128 and a loop, the new one gets 128. It stops at the first
// song found, so if that one has no tempo, or the set has no songs, the value stays 0.
void AddSongSheet::addClickLoop()
{
    TemplateSongBuilder::ArrangedSection loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(1);
    double tempo = 0;
    const std::vector<SetItem>& items = m_model.items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->isClickLoop())
            continue;
        tempo = it->song.bpm.value_or(0);
        break;
    }
    loop.clickLoopBPM = tempo;
    // The model's list is read-only here, so a copy is extended and set as a whole. The fresh id
    // keeps several loops apart.
    std::vector<SetItem> next = items;
    next.push_back(SetItem::makeClickLoop(loop, QUuid::createUuid()));
    m_model.setItems(next);
    m_added.append(QStringLiteral("Click loop"));
    refresh();
}

// ---- the click-loop row

ClickLoopRow::ClickLoopRow(QWidget* parent)
    : QWidget(parent)
    , m_repeat(new QLabel)
    , m_plus(new QLabel)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Click loop"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 9, 16, 9);
    row->setSpacing(12);
    m_repeat->setFixedWidth(26);
    m_repeat->setAlignment(Qt::AlignCenter);
    row->addWidget(m_repeat);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(QStringLiteral("Click loop"));
    name->setFont(TextStyles::font(TextStyle::body));
    texts->addWidget(name);
    auto* detail = TextStyles::emptyLabel(TextStyle::caption, TextStyles::secondary(palette()));
    detail->setText(AddSongSheet::clickLoopDetail());
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(m_plus);
}

// Both icon labels are empty until this is called; the sheet does so in its first refresh and
// again on each later one.
void ClickLoopRow::setAccent(const QColor& accent)
{
    m_repeat->setPixmap(SymbolIcon::pixmap(QStringLiteral("repeat"), QSize(15, 15), accent));
    m_plus->setPixmap(SymbolIcon::pixmap(QStringLiteral("plus.circle.fill"), QSize(18, 18), accent));
}

void ClickLoopRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the row cancels the click, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ClickLoopRow::paintEvent(QPaintEvent*)
{
    if (underMouse()) {
        QPainter painter(this);
        QColor hover = palette().color(QPalette::WindowText);
        hover.setAlphaF(0.05f);
        painter.fillRect(rect(), hover);
    }
}

// ---- one song row

AddSongRow::AddSongRow(const State& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_title(new QLabel)
    , m_info(TextStyles::emptyLabel(TextStyle::caption, TextStyles::secondary(palette())))
    , m_tags(TextStyles::emptyLabel(TextStyle::caption2, TextStyles::tertiary(palette())))
    , m_inSet(TextStyles::emptyLabel(TextStyle::caption2, QColor()))
    , m_plus(new QLabel)
    , m_content(new QWidget)
{
    setCursor(Qt::PointingHandCursor);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything visible sits in an inner widget so that the fade for songs that are too new
    // covers it alone; the divider is painted by the row itself and keeps its strength.
    outer->addWidget(m_content);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title->setTextFormat(Qt::RichText);
    m_title->setFont(TextStyles::font(TextStyle::body));
    for (QLabel* label : { m_title, m_info, m_tags }) {
        // Ignoring the width hint keeps a long title or tag line from widening the row; the text
        // gets whatever space is left beside the marks.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(m_inSet);
    row->addWidget(m_plus);
    follow();
}

// Returns whether anything changed, which refresh uses to decide if the stack must hear of the
// row.
bool AddSongRow::setState(const State& state)
{
    if (state == m_state)
        return false;
    m_state = state;
    follow();
    return true;
}

// Three gives "in the set ×3". Zero also yields a text, but follow hides the label then.
QString AddSongRow::inSetText(int count)
{
    return count <= 1 ? QStringLiteral("in the set") : QStringLiteral("in the set \u00D7%1").arg(count);
}

QString AddSongRow::tooNewLine() { return QStringLiteral("A Live 12 song: a Live 11 set can't take it"); }

double AddSongRow::opacity() const
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_content->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Brings all parts in line with m_state, from the constructor and after each real change. It must
// set both directions of every switch, since a row can become too new and back again when the
// set's Live version changes.
void AddSongRow::follow()
{
    const Song& song = m_state.song;
    m_title->setText(SongTitleText::toHtml(SongTitleText::styledText(song.titleWithSlashes(), song.nameTags, song.color(), palette())));
    m_title->setToolTip(song.titleWithSlashes());
    // The reason a song can't be added takes the place of its artist, tempo and key.
    const QString info = m_state.tooNew ? tooNewLine() : AddSongSheet::infoLine(song);
    m_info->setText(info);
    m_info->setVisible(!info.isEmpty());
    const QStringList extra = SessionName::newTags(song.cardTags, song.nameTags);
    m_tags->setText(SessionName::hashtagText(extra));
    m_tags->setVisible(!extra.isEmpty());
    m_inSet->setVisible(m_state.inSet > 0);
    m_inSet->setText(inSetText(m_state.inSet));
    QPalette p = m_inSet->palette();
    p.setColor(QPalette::WindowText, m_state.accent);
    m_inSet->setPalette(p);
    QColor plus = m_state.accent;
    if (m_state.tooNew) {
        plus = TextStyles::secondary(palette());
        // Scales the colour's own alpha: 0.5 becomes 0.2, and the half fade on the content below
        // brings it to about 0.1 on screen.
        plus.setAlphaF(plus.alphaF() * 0.4f);
    }
    m_plus->setPixmap(SymbolIcon::pixmap(QStringLiteral("plus.circle.fill"), QSize(18, 18), plus));
    m_plus->setProperty("iconColor", plus);
    setEnabled(!m_state.tooNew);
    if (m_state.tooNew) {
        auto* fade = new QGraphicsOpacityEffect(m_content);
        fade->setOpacity(0.5);
        // The widget owns its effect and deletes the previous one, so a new one each time does not
        // pile up; passing null in the other branch removes the fade.
        m_content->setGraphicsEffect(fade);
    } else {
        m_content->setGraphicsEffect(nullptr);
    }
    // Lines may have been shown or hidden, which changes the height the row asks for.
    updateGeometry();
}

void AddSongRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        emit clicked();
}

void AddSongRow::paintEvent(QPaintEvent*) { paintDivider(this); }
