// The Cues tab of the cue library: the group sections, one row per cue, the Listen button, the
// Yours/Stock badge and the rows of recordings no cue plays. Rows are made once per load; the
// search only hides and shows them.
#include "cues/CueLibrarySheet.h"

#include "cues/CueStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QWidget* horizontalRow(QHBoxLayout*& layout, int spacing)
{
    auto* row = new QWidget;
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 1, 12, 1);
    layout->setSpacing(spacing);
    return row;
}

} // namespace

QToolButton* CueLibrarySheet::listenButton(const std::optional<QString>& url)
{
    const bool speaking = url && m_playing == url;
    auto* button = CueStyle::symbolButton(speaking ? QStringLiteral("speaker.wave.2.circle.fill") : QStringLiteral("play.circle.fill"),
        20, QStringLiteral("Listen"));
    // Without a recording it keeps its place, so the names stay in one column.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    if (!url) {
        button->setEnabled(false);
        button->setVisible(false);
        return button;
    }
    const QString target = *url;
    connect(button, &QToolButton::clicked, this, [this, target] { listen(target); });
    m_listenButtons.emplace_back(button, target);
    return button;
}

void CueLibrarySheet::refreshListenButtons()
{
    for (const auto& [button, url] : m_listenButtons)
        if (button)
            CueStyle::setSymbol(button, m_playing == url ? QStringLiteral("speaker.wave.2.circle.fill") : QStringLiteral("play.circle.fill"), 20);
}

QLabel* CueLibrarySheet::sourceBadge(bool mine)
{
    const QColor color = mine ? CueStyle::green() : CueStyle::secondary(this);
    QColor fill = mine ? CueStyle::green() : palette().color(QPalette::WindowText);
    fill.setAlphaF(0.14f);
    QLabel* badge = CueStyle::capsule(mine ? QStringLiteral("Yours") : QStringLiteral("Stock"), TextStyle::caption2, color, fill, true);
    badge->setToolTip(mine ? QStringLiteral("Your own recording, in this family's _Imported folder. It plays instead of a stock one with the same name.")
                           : QStringLiteral("One of the family's own recordings"));
    return badge;
}

QToolButton* CueLibrarySheet::menuButton(std::function<void(QMenu*)> fill)
{
    auto* button = CueStyle::symbolButton(QStringLiteral("ellipsis.circle"), 16, QString());
    button->setAccessibleName(QStringLiteral("More"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(button);
    connect(menu, &QMenu::aboutToShow, menu, [menu, fill] {
        menu->clear();
        fill(menu);
    });
    button->setMenu(menu);
    return button;
}

QWidget* CueLibrarySheet::cueColumn(const MatchRow& row, RowView& view)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    view.cue = CueStyle::label(row.cue, TextStyle::body);
    layout->addWidget(view.cue);
    if (row.plays && !sameWord(row.cue, *row.plays)) {
        QString text = QStringLiteral("plays \u201C") + *row.plays + QStringLiteral("\u201D");
        if (row.isExplicit)
            text += QStringLiteral(", set by you");
        view.second = CueStyle::label(text, TextStyle::caption, CueStyle::secondary(this));
    } else if (!row.plays) {
        view.second = CueStyle::label(QStringLiteral("Not recorded: AbleSet's generated voice says it"), TextStyle::caption, CueStyle::orange());
    }
    if (view.second)
        layout->addWidget(view.second);
    column->setMinimumWidth(220);
    return column;
}

QWidget* CueLibrarySheet::cueRow(const MatchRow& row, RowView& view)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = horizontalRow(layout, 10);
    view.row = widget;
    view.listen = listenButton(row.url);
    layout->addWidget(view.listen);
    layout->addWidget(cueColumn(row, view));
    if (row.plays) {
        view.badge = sourceBadge(row.url && isOwnPath(*row.url));
        layout->addWidget(view.badge);
    }
    layout->addStretch(1);
    if (!row.plays) {
        const QString key = row.key;
        if (row.suggestion) {
            const QString suggestion = *row.suggestion;
            view.playSuggestion = new QPushButton(QStringLiteral("Play \u201C") + suggestion + QStringLiteral("\u201D"));
            view.playSuggestion->setAutoDefault(false);
            view.playSuggestion->setToolTip(QStringLiteral("Say ") + row.cue + QStringLiteral(" with the ") + suggestion + QStringLiteral(" recording"));
            connect(view.playSuggestion, &QPushButton::clicked, this, [this, key, suggestion] { setAnswer(key, suggestion); });
            layout->addWidget(view.playSuggestion);
        }
        view.add = new QPushButton(QStringLiteral("Add Recording\u2026"));
        view.add->setAutoDefault(false);
        connect(view.add, &QPushButton::clicked, this, [this, key] { addRecording(key); });
        layout->addWidget(view.add);
    }
    const MatchRow copy = row;
    view.menu = menuButton([this, copy](QMenu* menu) { rowMenu(menu, copy); });
    layout->addWidget(view.menu);
    return widget;
}

QWidget* CueLibrarySheet::otherRecordingRow(const Recording& recording, RowView& view)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = horizontalRow(layout, 10);
    view.row = widget;
    view.listen = listenButton(recording.url);
    layout->addWidget(view.listen);
    view.cue = CueStyle::label(recording.name, TextStyle::body);
    view.cue->setMinimumWidth(220);
    layout->addWidget(view.cue);
    view.badge = sourceBadge(recording.mine);
    layout->addWidget(view.badge);
    layout->addStretch(1);
    const Recording copy = recording;
    view.menu = menuButton([this, copy](QMenu* menu) { otherRecordingMenu(menu, copy); });
    layout->addWidget(view.menu);
    return widget;
}

void CueLibrarySheet::buildCuesTab()
{
    const int scroll = m_cuesScroll->verticalScrollBar()->value();
    m_listenButtons.erase(std::remove_if(m_listenButtons.begin(), m_listenButtons.end(),
                              [this](const auto& entry) { return !entry.first || m_cuesScroll->isAncestorOf(entry.first); }),
        m_listenButtons.end());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);

    m_groups.clear();
    const std::pair<QString, const std::vector<MatchRow>*> sources[] = {
        { QStringLiteral("Sections"), &m_loaded.sectionRows },
        { QStringLiteral("Performance cues"), &m_loaded.performanceRows },
        { QStringLiteral("Count-in"), &m_loaded.countRows },
    };
    for (const auto& [title, rows] : sources) {
        GroupView group;
        group.title = title;
        group.rows = *rows;
        group.header = new QWidget;
        auto* header = new QHBoxLayout(group.header);
        header->setContentsMargins(12, 10, 12, 4);
        header->setSpacing(6);
        header->addWidget(CueStyle::label(title, TextStyle::subheadline));
        if (const std::optional<QString> missing = groupCount(*rows)) {
            group.count = CueStyle::label(*missing, TextStyle::caption, CueStyle::orange());
            header->addWidget(group.count);
        } else {
            auto* check = CueStyle::symbolButton(QStringLiteral("checkmark.circle.fill"), 12, QString(), CueStyle::green());
            check->setEnabled(true);
            check->setFocusPolicy(Qt::NoFocus);
            header->addWidget(check);
            group.count = CueStyle::label(QStringLiteral("all recorded"), TextStyle::caption, CueStyle::green());
            header->addWidget(group.count);
        }
        header->addStretch(1);
        column->addWidget(group.header);
        for (const MatchRow& row : *rows) {
            RowView view;
            column->addWidget(cueRow(row, view));
            group.views.push_back(view);
        }
        m_groups.push_back(std::move(group));
    }

    m_otherViews.clear();
    m_otherSection = new QWidget;
    auto* other = new QVBoxLayout(m_otherSection);
    other->setContentsMargins(0, 0, 0, 0);
    other->setSpacing(0);
    auto* otherHeader = CueStyle::label(QStringLiteral("Other recordings in this family"), TextStyle::subheadline);
    otherHeader->setContentsMargins(12, 10, 12, 4);
    other->addWidget(otherHeader);
    for (const Recording& r : m_loaded.otherRecordings) {
        RowView view;
        other->addWidget(otherRecordingRow(r, view));
        m_otherViews.emplace_back(r, view);
    }
    auto* footer = CueStyle::label(
        QStringLiteral("Recordings no cue above plays. A song can still say one by its name, and any cue can play one from its menu."),
        TextStyle::caption, CueStyle::secondary(this));
    footer->setWordWrap(true);
    footer->setContentsMargins(12, 4, 12, 8);
    other->addWidget(footer);
    column->addWidget(m_otherSection);
    column->addStretch(1);

    m_cuesScroll->setWidget(content);
    applyFilter();
    m_cuesScroll->verticalScrollBar()->setValue(scroll);
}

void CueLibrarySheet::applyFilter()
{
    for (GroupView& group : m_groups) {
        bool any = false;
        for (size_t i = 0; i < group.rows.size(); ++i) {
            const bool pass = passes(group.rows[i], m_search, m_onlyMissing);
            group.views[i].row->setVisible(pass);
            any = any || pass;
        }
        group.header->setVisible(any);
    }
    const QString text = m_search.trimmed();
    bool anyOther = false;
    for (const auto& [recording, view] : m_otherViews) {
        const bool pass = !m_onlyMissing && (text.isEmpty() || recording.name.contains(text, Qt::CaseInsensitive));
        view.row->setVisible(pass);
        anyOther = anyOther || pass;
    }
    if (m_otherSection)
        m_otherSection->setVisible(anyOther);
}

const CueLibrarySheet::RowView* CueLibrarySheet::cueRowView(const QString& cue) const
{
    for (const GroupView& group : m_groups)
        for (size_t i = 0; i < group.rows.size(); ++i)
            if (group.rows[i].cue == cue)
                return &group.views[i];
    return nullptr;
}

const CueLibrarySheet::RowView* CueLibrarySheet::otherRecordingView(const QString& name) const
{
    for (const auto& [recording, view] : m_otherViews)
        if (recording.name == name)
            return &view;
    return nullptr;
}
