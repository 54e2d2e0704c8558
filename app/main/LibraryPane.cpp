/*
 * Shows the song library below its search and filter controls, as a plain list, as key results, or
 * as a message when there is nothing to list. The controls write to the model, and its signals
 * bring the changes back here. Changed songs take the narrowest path that fits: new rows are
 * appended, changed rows updated in place, and only otherwise is everything refreshed. Answers
 * about single songs are gathered until the event loop comes round, and a full refresh takes over
 * whatever is still waiting. After scrolling or refreshing settles, the model is told which songs
 * are in view.
 */
#include "LibraryPane.h"

#include "CompatibilityBox.h"
#include "KeyResults.h"
#include "LibraryRow.h"
#include "RowStack.h"
#include "SearchBox.h"
#include "model/TagFilterMenu.h"
#include "ui/TagFilterMenu.h"
#include "ui/TextStyles.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace {

// Takes the colour from the owner because the new label has no parent yet. Plain text keeps folder
// names and problem messages from being read as markup.
QLabel* ownerSecondaryLabel(const QString& text, QWidget* owner)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, TextStyles::secondary(owner->palette()));
    label->setPalette(p);
    return label;
}

} // namespace

LibraryPane::LibraryPane(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_title(new QLabel(QStringLiteral("Library")))
    , m_count(ownerSecondaryLabel(QString(), this))
    , m_busy(new QProgressBar)
    , m_empty(ownerSecondaryLabel(QStringLiteral("Choose a SONGS folder above to begin."), this))
    , m_body(new QWidget)
    , m_filters(new QWidget)
    , m_compatibility(new CompatibilityBox(model))
    , m_list(new QScrollArea)
    , m_stack(new RowStack)
    , m_keyResults(new KeyResults(model))
    , m_noMatchBox(new QWidget)
    , m_noMatch(ownerSecondaryLabel(QStringLiteral("No songs match your filters."), this))
    , m_rows(m_stack, 16)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 16, 16, 16);
    titleRow->setSpacing(8);
    QFont titleFont = TextStyles::font(TextStyle::title2);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    titleRow->addWidget(m_title, 0, Qt::AlignBaseline);
    m_count->setFont(TextStyles::font(TextStyle::subheadline));
    titleRow->addWidget(m_count, 0, Qt::AlignBaseline);
    // While a scan runs: a small bar of entries done of total; the list stays as it was.
    m_busy->setFixedSize(72, 6);
    m_busy->setTextVisible(false);
    // A range of 0 to 0 makes the bar show activity without an amount, until a total is known.
    m_busy->setRange(0, 0);
    m_busy->hide();
    titleRow->addWidget(m_busy, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(24, 0, 24, 0);
    // This message and the body below both take all the remaining height; showWhetherEmpty() shows
    // one and hides the other.
    column->addWidget(m_empty, 1);

    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* filters = new QVBoxLayout(m_filters);
    filters->setContentsMargins(16, 12, 16, 6);
    filters->setSpacing(10);
    auto* search = new SearchBox(false);
    // The pane keeps the box's field and tag menu to connect them and to set them from the model
    // in refresh().
    m_search = search->field();
    m_tags = search->tags();
    filters->addWidget(search);
    filters->addWidget(m_compatibility);
    body->addWidget(m_filters);

    m_list->setWidgetResizable(true);
    m_list->setAccessibleName(QStringLiteral("Songs in the library"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listContent = new QWidget;
    auto* listColumn = new QVBoxLayout(listContent);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(m_stack);
    listColumn->addStretch(1);
    m_list->setWidget(listContent);
    // The list, the key results and the no-match box share this place, and refresh() leaves just
    // one of them shown.
    body->addWidget(m_list, 1);
    body->addWidget(m_keyResults, 1);
    auto* noMatch = new QVBoxLayout(m_noMatchBox);
    m_noMatch->setAlignment(Qt::AlignCenter);
    noMatch->addWidget(m_noMatch);
    body->addWidget(m_noMatchBox, 1);
    column->addWidget(m_body, 1);

    // textEdited comes only from the user's typing, not from setText(), so refresh() can put the
    // model's search into the field without sending it back.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setSearch(text); });
    connect(m_tags, &TagFilterMenu::Widget::filterChanged, this, [this](const QSet<QString>& filter) { m_model.setTagFilter(filter); });
    connect(&m_model, &ZelkModel::songsChanged, this, &LibraryPane::songsDidChange);
    connect(&m_model, &ZelkModel::songsFolderChanged, this, &LibraryPane::refresh);
    connect(&m_model, &ZelkModel::songsFolderProblemChanged, this, &LibraryPane::refresh);
    // A scan's songs come with their own signal: its end changes only what an empty pane says.
    connect(&m_model, &ZelkModel::scanEnded, this, &LibraryPane::showWhetherEmpty);
    // The list holds one type of member pointer, so a signal added here must have the same
    // parameters as the others.
    for (auto signal : { &ZelkModel::searchChanged, &ZelkModel::tagFilterChanged, &ZelkModel::keyFilterOnChanged,
             &ZelkModel::targetPCChanged, &ZelkModel::keyTolChanged, &ZelkModel::bpmFilterOnChanged,
             &ZelkModel::targetBPMChanged, &ZelkModel::bpmTolChanged, &ZelkModel::liveVersionChanged })
        connect(&m_model, signal, this, &LibraryPane::refresh);
    // The library pass publishes up to five of these at once: the rows are made once for them.
    m_refreshSoon = new QTimer(this);
    m_refreshSoon->setSingleShot(true);
    // An interval of 0 fires when the event loop next comes round, after the signals emitted in
    // one go have all arrived.
    m_refreshSoon->setInterval(0);
    connect(m_refreshSoon, &QTimer::timeout, this, &LibraryPane::refreshAnswered);
    for (auto signal : { &ZelkModel::versionTagsChanged, &ZelkModel::guideKindsChanged, &ZelkModel::mtFlagsChanged,
             &ZelkModel::headerFailuresChanged, &ZelkModel::readFailuresChanged })
        connect(&m_model, signal, this, &LibraryPane::answersChanged);
    // Once a scroll or a refresh settles, the songs in view have their guide kinds read first.
    m_inViewSoon = new QTimer(this);
    m_inViewSoon->setSingleShot(true);
    // Every start begins the wait again, so this runs 100 milliseconds after the last scroll step
    // and not during the scroll.
    m_inViewSoon->setInterval(100);
    connect(m_inViewSoon, &QTimer::timeout, this, &LibraryPane::tellSongsInView);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, m_inViewSoon, qOverload<>(&QTimer::start));
    connect(&m_model, &ZelkModel::scanProgress, this, [this](int done, int total, const QString&) { showScan(done, total); });
    // The model tells of no scan's end but by its songs; a cancelled scan ends quietly.
    auto* scanWatch = new QTimer(this);
    // Asks the model whether the scan still runs. Each progress signal restarts the wait, so the
    // first check comes a quarter of a second after progress pauses; once the scan is over the
    // timer stops itself.
    scanWatch->setInterval(250);
    connect(scanWatch, &QTimer::timeout, this, [this, scanWatch] {
        if (!m_model.scanning()) {
            m_busy->hide();
            scanWatch->stop();
            showWhetherEmpty();
        }
    });
    connect(&m_model, &ZelkModel::scanProgress, scanWatch, qOverload<>(&QTimer::start));
    // The first fill goes the same way as a later change of the songs.
    songsDidChange();
}

// The order decides which message wins: a problem with the folder comes before a missing folder,
// and a running scan before "No songs", which would be premature while the search goes on.
QString LibraryPane::emptyText(const std::optional<QString>& folder, const std::optional<QString>& problem, bool scanning)
{
    if (problem)
        return *problem;
    if (!folder)
        return QStringLiteral("Choose a SONGS folder above to begin.");
    const QString named = QStringLiteral("“") + QDir::toNativeSeparators(*folder) + QStringLiteral("”");
    if (scanning)
        return QStringLiteral("Looking for songs in ") + named + QStringLiteral("…");
    return QStringLiteral("No songs (.als) found in ") + named + QStringLiteral(".");
}

// With a filter on, 12 songs out of 340 read "12 of 340"; without one the text is "340 songs" and
// the visible count is not used.
QString LibraryPane::countText(bool filtersActive, int64_t visible, int64_t total)
{
    if (filtersActive)
        return QStringLiteral("%1 of %2").arg(visible).arg(total);
    return QStringLiteral("%1 songs").arg(total);
}

QList<LibraryRow*> LibraryPane::rows() const
{
    QList<LibraryRow*> out;
    for (QWidget* widget : m_stack->rows())
        out.append(static_cast<LibraryRow*>(widget));
    return out;
}

// The range is set before the value because QProgressBar ignores a value outside its range. The
// clamp keeps a count that overshoots: 130 of 120 shows as 120. A total of 0 brings back the bar
// without an amount.
void LibraryPane::showScan(int done, int total)
{
    if (total > 0) {
        m_busy->setRange(0, total);
        m_busy->setValue(std::clamp(done, 0, total));
    } else {
        m_busy->setRange(0, 0);
    }
    m_busy->show();
}

// Tries the cheap ways first and falls through to a full refresh, which is right in every case.
void LibraryPane::songsDidChange()
{
    m_busy->hide();
    // Appending needs a plain list that already has rows. It does not switch between the list and
    // the messages, so a first batch or a list filtered down to nothing goes on to the refresh.
    if (const std::optional<size_t> from = m_model.songsAddedFrom(); from && *from > 0 && !m_model.keyFilterOn() && m_rows.count() > 0)
        return songsAdded(*from);
    // No value means that what changed is not known, which is different from an empty list of
    // changes.
    const auto& at = m_model.songsChangedAt();
    // The same songs again (a rescan that found nothing new) leave every row as it was.
    if (at && at->empty())
        return;
    // listStaysAsItIs() is asked last because it may have to filter the whole library.
    if (at && !m_model.keyFilterOn() && m_rows.count() > 0 && listStaysAsItIs())
        return songsChangedIn(*at);
    // Rows of songs that left the library go; the others are kept for their next showing.
    QSet<SongKey> present;
    present.reserve(qsizetype(m_model.songs().size()));
    for (const Song& song : m_model.songs())
        present.insert(song.songKey());
    // Compares with the whole library and not with the filtered songs, so a row hidden by a filter
    // is still there when the filter is lifted.
    m_rows.keepOnly(present);
    m_tags->setTags(m_model.allTags());
    refresh();
}

// Expects the songs before from to be the ones already handled; only those from that index on are
// read.
void LibraryPane::songsAdded(size_t from)
{
    // The tags and rows of the songs added join those shown; the others stay as they were.
    const std::vector<Song>& songs = m_model.songs();
    // The tags already shown go in as the first list and those of the new songs follow, so the
    // older songs need not be gone through again.
    std::vector<QStringList> tags { m_tags->tags() };
    for (auto it = songs.begin() + qsizetype(from); it != songs.end(); ++it)
        tags.push_back(it->tags());
    m_tags->setTags(TagFilterMenu::uniqueTags(tags));
    std::vector<ZelkModel::LibraryRow> rows;
    // New songs that the filters hold back get no row here.
    for (const Song& song : m_model.filteredSongs(from))
        rows.push_back(m_model.libraryRow(song));
    m_rows.append(std::move(rows));
    // Counted after the append, so the new rows are included. With 40 rows shown and 3 of 10 added
    // songs let through, a library grown to 110 reads "43 of 110".
    m_count->setText(countText(m_model.filtersActive(), int64_t(m_rows.count()), int64_t(songs.size())));
    m_inViewSoon->start();
}

// Decides whether changed songs can be updated in place. A change may make a song pass or fail a
// filter or move it in the order, and then the rows must be built again.
bool LibraryPane::listStaysAsItIs() const
{
    // With no filter on every song has its row; with one, the songs it lets through must be
    // those shown, in the same order.
    if (!m_model.filtersActive())
        return m_rows.count() == m_model.songs().size();
    return m_rows.shows(m_model.filteredSongs());
}

// The indexes point into the model's present song list. The number of rows stays the same, so the
// count text needs no change, but the changed songs may have brought new tags or lost old ones.
void LibraryPane::songsChangedIn(const std::vector<size_t>& at)
{
    // The list stays: only the changed songs' rows take their new values.
    m_tags->setTags(m_model.allTags());
    std::vector<ZelkModel::LibraryRow> rows;
    rows.reserve(at.size());
    for (const size_t index : at)
        rows.push_back(m_model.libraryRow(m_model.songs()[index]));
    m_rows.update(std::move(rows));
}

// The message is brought up to date even while hidden, so it is right when the last song goes. The
// result tells refresh() whether there is a list to build.
bool LibraryPane::showWhetherEmpty()
{
    const bool hasSongs = !m_model.songs().empty();
    m_empty->setText(emptyText(m_model.songsFolder(), m_model.songsFolderProblem(), m_model.scanning()));
    m_empty->setVisible(!hasSongs);
    m_body->setVisible(hasSongs);
    m_count->setVisible(hasSongs);
    return hasSongs;
}

// Notes which songs have news and leaves the work to the timer. If the model names no songs, the
// whole pane is due. The keys go into a set, so five signals about the same 20 songs lead to one
// pass over 20 rows.
void LibraryPane::answersChanged()
{
    if (const std::vector<SongKey>* songs = m_model.songsBeingAnswered())
        m_answered.unite(QSet<SongKey>(songs->begin(), songs->end()));
    else
        m_wholeDue = true;
    m_refreshSoon->start();
}

void LibraryPane::refreshAnswered()
{
    // The key results lay out their groups afresh.
    if (m_wholeDue || m_model.keyFilterOn() || m_model.songs().empty())
        return refresh();
    // Takes the gathered songs and leaves the member empty in one step, ready for the next burst.
    // On the path above, refresh() does the clearing.
    const QSet<SongKey> songs = std::exchange(m_answered, {});
    m_rows.refreshSongs(songs, [this](const Song& song) { return m_model.libraryRow(song); });
}

// Rebuilds everything shown from the model's present state: the search text, tags, rows,
// visibility and count.
void LibraryPane::refresh()
{
    // A refresh waiting for a burst is this one.
    m_refreshSoon->stop();
    m_answered.clear();
    m_wholeDue = false;
    const std::vector<Song>& songs = m_model.songs();
    const bool hasSongs = showWhetherEmpty();
    // Written only when it differs, since setText() moves the cursor to the end and would disturb
    // someone typing in the middle of the word.
    if (m_search->text() != m_model.search())
        m_search->setText(m_model.search());
    m_tags->setFilter(m_model.tagFilter());
    if (!hasSongs) {
        // Takes the remaining rows out of the list; the message alone is shown now.
        m_rows.show({});
        return;
    }

    int64_t visible = 0;
    if (m_model.keyFilterOn()) {
        const ZelkModel::KeyMatches matches = m_model.keyMatches();
        // The three groups together make up the visible count: 4 in key, 7 lower and 5 higher give
        // 16.
        visible = int64_t(matches.exact.size() + matches.lower.size() + matches.higher.size());
        // Shown first, so its rows are made for the place it takes.
        m_list->hide();
        m_noMatchBox->hide();
        m_keyResults->show();
        // Must follow show(), because showMatches() settles the layout early only while its widget
        // is visible.
        m_keyResults->showMatches(matches);
    } else {
        const std::vector<Song> shown = m_model.filteredSongs();
        visible = int64_t(shown.size());
        std::vector<ZelkModel::LibraryRow> rows;
        rows.reserve(shown.size());
        for (const Song& song : shown)
            rows.push_back(m_model.libraryRow(song));
        // The rows are handed over even when there are none, so an empty result clears the list
        // before the no-match box takes its place.
        m_rows.show(std::move(rows));
        m_keyResults->hide();
        m_list->setVisible(!shown.empty());
        m_noMatchBox->setVisible(shown.empty());
    }
    m_count->setText(countText(m_model.filtersActive(), visible, int64_t(songs.size())));
    // Different songs may be in view now even though nothing was scrolled.
    m_inViewSoon->start();
}

// While the key results or a message take the list's place, the list of songs is empty and the
// model is told so.
void LibraryPane::tellSongsInView()
{
    std::vector<SongKey> songs;
    if (m_list->isVisible())
        for (QWidget* widget : m_stack->rows())
            songs.push_back(static_cast<LibraryRow*>(widget)->row().song.songKey());
    // An unchanged view is not reported again. The copy for the next comparison is made before the
    // list is moved to the model.
    if (songs != m_inView) {
        m_inView = songs;
        m_model.setSongsOnScreen(std::move(songs));
    }
}
