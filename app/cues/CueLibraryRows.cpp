// The Cues tab of the cue library: the group sections, one row per cue, the Listen button, the
// Yours/Stock badge and the rows of recordings no cue plays. The rows are made once, since every
// family lists the same cues, and filled again by each load; the search only hides rows.
#include "cues/CueLibrarySheet.h"

#include "cues/CueStyle.h"
#include "ui/MenuText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a row without a parent and hands its layout back through the reference, so the caller can
// fill it. The row gets its parent when the caller's widget is put into a layout. The side margins
// of 12 match those of the group headers, which keeps the left edges in line.
QWidget* horizontalRow(QHBoxLayout*& layout, int spacing)
{
    auto* row = new QWidget;
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 1, 12, 1);
    layout->setSpacing(spacing);
    return row;
}

const QString kPlay = QStringLiteral("play.circle.fill");
const QString kSpeaking = QStringLiteral("speaker.wave.2.circle.fill");

} // namespace

// Makes a Listen button and registers it in m_listenButtons, which is how refreshListenButtons
// reaches it later. The url is kept as a property of the button and not in the click handler,
// because the same button serves other recordings after later loads.
QToolButton* CueLibrarySheet::listenButton(const std::optional<QString>& url)
{
    auto* button = CueStyle::symbolButton(kPlay, 20, QStringLiteral("Listen"));
    // Without a recording it keeps its place, so the names stay in one column.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    connect(button, &QToolButton::clicked, this, [this, button] {
        // Read at the moment of the click, so it is the url that setListenUrl stored last. The
        // parameter of the outer method covers only the first fill.
        const QString url = button->property("url").toString();
        if (!url.isEmpty())
            listen(url);
    });
    m_listenButtons.emplace_back(button, QString());
    setListenUrl(button, url);
    return button;
}

// Points an existing button at another recording, or at none, which hides and disables it. The
// symbol is chosen here as well, so a row refilled while its recording is the playing one shows
// the speaker at once.
void CueLibrarySheet::setListenUrl(QToolButton* button, const std::optional<QString>& url)
{
    button->setProperty("url", url.value_or(QString()));
    button->setEnabled(url.has_value());
    button->setVisible(url.has_value());
    // The test for url comes first because two empty optionals compare equal: with nothing playing
    // and no recording, m_playing == url alone would be true and pick the speaker symbol.
    const QString symbol = url && m_playing == url ? kSpeaking : kPlay;
    if (button->property("symbol").toString() != symbol)
        CueStyle::setSymbol(button, symbol, 20);
}

// Brings every registered button in line with m_playing, and has to run after m_playing changes.
// Several cues can play the same recording, so more than one button may show the speaker at a
// time.
void CueLibrarySheet::refreshListenButtons()
{
    for (const auto& [button, unused] : m_listenButtons)
        if (button) {
            const QString url = button->property("url").toString();
            const QString symbol = !url.isEmpty() && m_playing == url ? kSpeaking : kPlay;
            if (button->property("symbol").toString() != symbol)
                CueStyle::setSymbol(button, symbol, 20);
        }
}

// Turns a badge into its Yours or Stock look. It can be called on every load, as it returns early
// when the look is already right.
void CueLibrarySheet::styleBadge(QLabel* badge, bool mine)
{
    // A property that was never set reads as false, the same as a stock badge. Without isValid a
    // new badge would pass for a styled Stock one and keep the transparent fill it was created
    // with.
    if (badge->property("mine").isValid() && badge->property("mine").toBool() == mine)
        return;
    badge->setProperty("mine", mine);
    const QColor color = mine ? CueStyle::green() : CueStyle::secondary(this);
    QColor fill = mine ? CueStyle::green() : palette().color(QPalette::WindowText);
    fill.setAlphaF(0.14f);
    // The text is set before the style sheet is put together, because the corner radius is half
    // the height of the size hint: a hint 16 high gives a radius of 8 and so round ends.
    badge->setText(mine ? QStringLiteral("Yours") : QStringLiteral("Stock"));
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: %5px; color: rgba(%6,%7,%8,%9); }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alpha())
                             .arg(badge->sizeHint().height() / 2)
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alpha()));
    badge->setToolTip(mine ? QStringLiteral("Your own recording, in this family's _Imported folder. It plays instead of a stock one with the same name.")
                           : QStringLiteral("One of the family's own recordings"));
}

QLabel* CueLibrarySheet::sourceBadge(bool mine)
{
    // The text and the transparent fill are only a start; styleBadge sets both right away, since
    // the new badge has no "mine" property yet.
    QLabel* badge = CueStyle::capsule(QStringLiteral("Stock"), TextStyle::caption2, CueStyle::secondary(this), QColor(0, 0, 0, 0), true);
    styleBadge(badge, mine);
    return badge;
}

// Makes the More button of a row. Its menu is emptied and filled anew each time it is about to
// open, so it shows the row as it is then and loads needn't touch it. The fill function is kept
// for the life of the button, so it must look its row up when called and not hold a reference to
// one.
QToolButton* CueLibrarySheet::menuButton(std::function<void(QMenu*)> fill)
{
    auto* button = CueStyle::symbolButton(QStringLiteral("ellipsis.circle"), 16, QString());
    // The button shows only a symbol and was made with an empty text, so a screen reader needs
    // this name.
    button->setAccessibleName(QStringLiteral("More"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFocusPolicy(Qt::StrongFocus);
    // Qt draws a small arrow on a tool button that has a menu; this takes it away and leaves the
    // symbol alone.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(button);
    connect(menu, &QMenu::aboutToShow, menu, [menu, fill] {
        menu->clear();
        fill(menu);
    });
    button->setMenu(menu);
    return button;
}

// Stacks the cue's word over a second, smaller line that updateCueRow shows or hides. The minimum
// width of 220 is the same as in otherRecordingRow, so the badges of both kinds of row start at
// the same place for names that fit.
QWidget* CueLibrarySheet::cueColumn(RowView& view)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    view.cue = CueStyle::label(QString(), TextStyle::body);
    layout->addWidget(view.cue);
    view.second = CueStyle::label(QString(), TextStyle::caption);
    layout->addWidget(view.second);
    column->setMinimumWidth(220);
    return column;
}

// Builds the widgets of one cue row, still without content, and stores them in view for
// updateCueRow. The handlers keep the group and row index instead of a pointer, because
// buildCuesTab replaces the MatchRow list on each load while the widgets stay.
QWidget* CueLibrarySheet::cueRow(size_t group, size_t index, RowView& view)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = horizontalRow(layout, 10);
    view.row = widget;
    view.listen = listenButton(std::nullopt);
    layout->addWidget(view.listen);
    layout->addWidget(cueColumn(view));
    view.badge = sourceBadge(false);
    layout->addWidget(view.badge);
    layout->addStretch(1);
    // The buttons act on the row as the last load left it.
    auto current = [this, group, index]() -> const MatchRow* {
        // The row lists are still empty while the widgets are being made, so the index is checked
        // on each use. The pointer returned holds only until the next load and must not be kept.
        if (group >= m_groups.size() || index >= m_groups[group].rows.size())
            return nullptr;
        return &m_groups[group].rows[index];
    };
    view.playSuggestion = new QPushButton;
    // Push buttons in a dialog are auto-default in Qt and would take the Enter key over from Done
    // when focused.
    view.playSuggestion->setAutoDefault(false);
    connect(view.playSuggestion, &QPushButton::clicked, this, [this, current] {
        if (const MatchRow* row = current(); row && row->suggestion)
            setAnswer(row->key, *row->suggestion);
    });
    layout->addWidget(view.playSuggestion);
    view.add = new QPushButton(QStringLiteral("Add Recording\u2026"));
    view.add->setAutoDefault(false);
    connect(view.add, &QPushButton::clicked, this, [this, current] {
        if (const MatchRow* row = current())
            addRecording(row->key);
    });
    layout->addWidget(view.add);
    view.menu = menuButton([this, current](QMenu* menu) {
        if (const MatchRow* row = current()) {
            // The menu is built from a copy, so nothing in it depends on m_groups staying
            // unchanged while it is filled.
            const MatchRow copy = *row;
            rowMenu(menu, copy);
        }
    });
    layout->addWidget(view.menu);
    return widget;
}

// Shows one loaded row in its widgets. The second line has three cases: a cue "Chorus" playing
// "Chorus" hides it, one playing "Refrain" by the user's choice reads: plays “Refrain”, set by
// you, and one with no recording gets the orange notice. Each case sets the visibility, since the
// widgets still carry the state of the load before.
void CueLibrarySheet::updateCueRow(RowView& view, const MatchRow& row)
{
    setListenUrl(view.listen, row.url);
    if (view.cue->text() != row.cue)
        view.cue->setText(row.cue);
    if (row.plays && !sameWord(row.cue, *row.plays)) {
        QString text = QStringLiteral("plays \u201C") + *row.plays + QStringLiteral("\u201D");
        if (row.isExplicit)
            text += QStringLiteral(", set by you");
        view.second->setText(text);
        CueStyle::setColor(view.second, CueStyle::secondary(this));
        view.second->setVisible(true);
    } else if (!row.plays) {
        view.second->setText(QStringLiteral("Not recorded: AbleSet's generated voice says it"));
        CueStyle::setColor(view.second, CueStyle::orange());
        view.second->setVisible(true);
    } else {
        view.second->setVisible(false);
    }
    view.badge->setVisible(row.plays.has_value());
    // Without a recording the badge is hidden and keeps its old look, which the next row that
    // plays something corrects.
    if (row.plays)
        styleBadge(view.badge, row.url && isOwnPath(*row.url));
    // The one-click suggestion is for cues that play nothing. When a cue already plays a
    // recording, its suggestion is found only in the row's menu.
    const bool offer = !row.plays && row.suggestion;
    view.playSuggestion->setVisible(offer);
    if (offer) {
        // Qt reads an ampersand in a button's text as a shortcut mark, which it doesn't do in a
        // tool tip. So the name goes through shownAsIs here and is used raw below.
        view.playSuggestion->setText(QStringLiteral("Play \u201C") + MenuText::shownAsIs(*row.suggestion) + QStringLiteral("\u201D"));
        view.playSuggestion->setToolTip(
            QStringLiteral("Say ") + row.cue + QStringLiteral(" with the ") + *row.suggestion + QStringLiteral(" recording"));
    }
    view.add->setVisible(!row.plays);
}

// A shorter row than cueRow's: second, playSuggestion and add are not set in view, so updateCueRow
// must not be used on it.
QWidget* CueLibrarySheet::otherRecordingRow(size_t index, RowView& view)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = horizontalRow(layout, 10);
    view.row = widget;
    view.listen = listenButton(std::nullopt);
    layout->addWidget(view.listen);
    view.cue = CueStyle::label(QString(), TextStyle::body);
    view.cue->setMinimumWidth(220);
    layout->addWidget(view.cue);
    view.badge = sourceBadge(false);
    layout->addWidget(view.badge);
    layout->addStretch(1);
    view.menu = menuButton([this, index](QMenu* menu) {
        // The menu is filled on opening, when fillOtherRecordings has long added this row's entry.
        // While the row is being built, the index is still one past the end.
        if (index < m_otherViews.size()) {
            const Recording copy = m_otherViews[index].first;
            otherRecordingMenu(menu, copy);
        }
    });
    layout->addWidget(view.menu);
    return widget;
}

void CueLibrarySheet::updateOtherRecordingRow(RowView& view, const Recording& recording)
{
    setListenUrl(view.listen, recording.url);
    view.cue->setText(recording.name);
    styleBadge(view.badge, recording.mine);
}

// Fits the list of unused recordings into a pool of rows that grows and never shrinks. With 5 rows
// and 3 recordings, rows 0 to 2 are refilled and rows 3 and 4 get a blank Recording. Hiding those
// two is left to applyFilter, which therefore has to run afterwards.
void CueLibrarySheet::fillOtherRecordings()
{
    const std::vector<Recording>& others = m_loaded.otherRecordings;
    // Rows beyond the list wait hidden for a later load.
    while (m_otherViews.size() < others.size()) {
        RowView view;
        // The current size is the index the new entry will have, so the row has to be made before
        // emplace_back and added right after it.
        m_otherRows->addWidget(otherRecordingRow(m_otherViews.size(), view));
        m_otherViews.emplace_back(Recording(), view);
    }
    for (size_t i = 0; i < m_otherViews.size(); ++i) {
        if (i < others.size()) {
            m_otherViews[i].first = others[i];
            updateOtherRecordingRow(m_otherViews[i].second, others[i]);
        } else {
            m_otherViews[i].first = Recording();
        }
    }
}

// Builds the widgets on the first call, from buildFrame, and on each call copies m_loaded into the
// rows. Later calls, from applyLoad, only refill. The first call comes before any load, so the
// rows start out as unrecorded cues.
void CueLibrarySheet::buildCuesTab()
{
    // Same order as the groups below and as the vocabulary lists in the refill: index g stands for
    // the same group in all three.
    const std::vector<MatchRow>* sources[] = { &m_loaded.sectionRows, &m_loaded.performanceRows, &m_loaded.countRows };
    if (m_groups.empty()) {
        // Every family lists the same cues: the rows are made here once, one per word.
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(0);
        const std::pair<QString, const QStringList*> groups[] = {
            { QStringLiteral("Sections"), &GuideCueVocabulary::sectionCues() },
            { QStringLiteral("Performance cues"), &GuideCueVocabulary::performanceCues() },
            { QStringLiteral("Count-in"), &GuideCueVocabulary::countCues() },
        };
        for (size_t g = 0; g < 3; ++g) {
            GroupView group;
            group.title = groups[g].first;
            group.header = new QWidget;
            auto* header = new QHBoxLayout(group.header);
            header->setContentsMargins(12, 10, 12, 4);
            header->setSpacing(6);
            header->addWidget(CueStyle::label(group.title, TextStyle::subheadline));
            auto* check = CueStyle::symbolButton(QStringLiteral("checkmark.circle.fill"), 12, QString(), CueStyle::green());
            check->setObjectName(QStringLiteral("allRecorded"));
            check->setFocusPolicy(Qt::NoFocus);
            header->addWidget(check);
            group.count = CueStyle::label(QString(), TextStyle::caption);
            header->addWidget(group.count);
            header->addStretch(1);
            column->addWidget(group.header);
            // The views get their final number here, so cueRow can write into them by index. All
            // groups are in m_groups before the first row is made.
            group.views.resize(size_t(groups[g].second->size()));
            m_groups.push_back(std::move(group));
        }
        for (size_t g = 0; g < 3; ++g) {
            QVBoxLayout* rows = column;
            // Looked up anew for each group, because the rows inserted before have moved the
            // header. The headers start at 0, 1 and 2; after 10 rows in the first group the second
            // header is at 11 and its rows begin at 12.
            const int at = column->indexOf(m_groups[g].header) + 1;
            for (size_t i = 0; i < m_groups[g].views.size(); ++i)
                rows->insertWidget(at + int(i), cueRow(g, i, m_groups[g].views[i]));
        }

        m_otherSection = new QWidget;
        auto* other = new QVBoxLayout(m_otherSection);
        other->setContentsMargins(0, 0, 0, 0);
        other->setSpacing(0);
        auto* otherHeader = CueStyle::label(QStringLiteral("Other recordings in this family"), TextStyle::subheadline);
        otherHeader->setContentsMargins(12, 10, 12, 4);
        other->addWidget(otherHeader);
        m_otherRows = new QVBoxLayout;
        m_otherRows->setSpacing(0);
        other->addLayout(m_otherRows);
        auto* footer = CueStyle::label(
            QStringLiteral("Recordings no cue above plays. A song can still say one by its name, and any cue can play one from its menu."),
            TextStyle::caption, CueStyle::secondary(this));
        footer->setWordWrap(true);
        footer->setContentsMargins(12, 4, 12, 8);
        other->addWidget(footer);
        column->addWidget(m_otherSection);
        column->addStretch(1);
        // Set once the content has its layout, as QScrollArea requires. The scroll area owns the
        // widget from here on.
        m_cuesScroll->setWidget(content);
    }

    for (size_t g = 0; g < 3; ++g) {
        GroupView& group = m_groups[g];
        group.rows = *sources[g];
        // An empty load (no family) leaves every row unrecorded under its own cue.
        if (group.rows.size() != group.views.size()) {
            const QStringList& cues = g == 0 ? GuideCueVocabulary::sectionCues() : g == 1 ? GuideCueVocabulary::performanceCues()
                                                                                            : GuideCueVocabulary::countCues();
            group.rows.clear();
            for (const QString& cue : cues)
                group.rows.push_back(MatchRow { cue, cue, std::nullopt, std::nullopt, false, std::nullopt });
        }
        for (size_t i = 0; i < group.views.size(); ++i)
            updateCueRow(group.views[i], group.rows[i]);
        // groupCount gives a text only while something in the group is missing. No text means the
        // group is complete, which turns the count green and shows the check mark.
        const std::optional<QString> missing = groupCount(group.rows);
        group.count->setText(missing.value_or(QStringLiteral("all recorded")));
        CueStyle::setColor(group.count, missing ? CueStyle::orange() : CueStyle::green());
        if (auto* check = group.header->findChild<QToolButton*>(QStringLiteral("allRecorded")))
            check->setVisible(!missing);
    }
    // This order matters: applyFilter also hides the pool rows left over from a longer list and
    // judges the others by their new content.
    fillOtherRecordings();
    applyFilter();
}

// Decides which rows, headers and sections are visible, without changing their content. It runs on
// each change of the search or the checkbox and at the end of each fill. A header goes away when
// none of its rows pass.
void CueLibrarySheet::applyFilter()
{
    for (GroupView& group : m_groups) {
        bool any = false;
        for (size_t i = 0; i < group.rows.size() && i < group.views.size(); ++i) {
            const bool pass = passes(group.rows[i], m_search, m_onlyMissing);
            group.views[i].row->setVisible(pass);
            any = any || pass;
        }
        group.header->setVisible(any);
    }
    const QString text = m_search.trimmed();
    bool anyOther = false;
    for (size_t i = 0; i < m_otherViews.size(); ++i) {
        const auto& [recording, view] = m_otherViews[i];
        const bool listed = i < m_loaded.otherRecordings.size();
        // These rows are recordings, so none of them is missing and "Only missing" hides them all.
        // The search ignores case and outer spaces: " pad " finds "Soft Pad".
        const bool pass = listed && !m_onlyMissing && (text.isEmpty() || recording.name.contains(text, Qt::CaseInsensitive));
        view.row->setVisible(pass);
        anyOther = anyOther || pass;
    }
    if (m_otherSection)
        m_otherSection->setVisible(anyOther);
}

// Finds the first row with exactly this cue, in group order, or null. The pointer stays good
// across loads, since the views are made once and m_groups is not resized afterwards.
const CueLibrarySheet::RowView* CueLibrarySheet::cueRowView(const QString& cue) const
{
    for (const GroupView& group : m_groups)
        for (size_t i = 0; i < group.rows.size(); ++i)
            if (group.rows[i].cue == cue)
                return &group.views[i];
    return nullptr;
}

// Looks only at rows in use, so a blank pool row can't match an empty name. Use the pointer before
// the next load: m_otherViews may grow then and move its entries.
const CueLibrarySheet::RowView* CueLibrarySheet::otherRecordingView(const QString& name) const
{
    for (size_t i = 0; i < m_otherViews.size() && i < m_loaded.otherRecordings.size(); ++i)
        if (m_otherViews[i].first.name == name)
            return &m_otherViews[i].second;
    return nullptr;
}
