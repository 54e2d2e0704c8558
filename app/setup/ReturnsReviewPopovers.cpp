// The Returns page's popovers: a shared-group track's output menu and a track's colours.
#include "ReturnsReviewView.h"

#include "common/Indicators.h"
#include "SetupPageParts.h"

#include "ui/AbletonPalette.h"
#include "ui/MenuText.h"
#include "ui/TextStyles.h"

#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Opens, fills and closes the page's popover, which shows either a track's outputs or its colours.
// Both openers first close whatever is open, then look up the dot or swatch stored under the
// track's name, open the popover there and remember the name until it closes. Both paths share
// m_popover, so closing clears it along with both remembered names. Choices go to m_review by
// track name, not by row. An output choice closes the popover before it acts, while a colour
// choice leaves it open and redraws the outlines.
void ReturnsReviewView::closePopover()
{
    if (m_popover) {
        PagePopover* popover = m_popover;
        // The member is emptied and the popover's connections to this view are dropped before
        // close(), so closing cannot call back into the view while an opener is about to put up
        // another popover.
        m_popover = nullptr;
        popover->disconnect(this);
        popover->close();
    }
    m_outputMenuFor.reset();
    m_colorPickerFor.reset();
}

void ReturnsReviewView::openOutputMenu(const QString& name)
{
    closePopover();
    // A name without a stored dot gives null. Nothing is open then, because the earlier popover
    // has already been closed.
    RouteDot* dot = m_outputDots.value(name);
    if (!dot)
        return;
    m_outputMenuFor = name;
    // The fill captures name by reference, so it has to run before this function returns. The
    // handlers made inside the fill copy the name, since they run later.
    PagePopover::openHeld(dot, QStringLiteral("outputMenu"), m_popover, this, [this, &name](PagePopover* popover) { fillOutputPopover(popover, name); },
        [this] { m_outputMenuFor.reset(); });
}

void ReturnsReviewView::fillOutputPopover(PagePopover* popover, const QString& name)
{
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    column->addWidget(SetupPageParts::label(QStringLiteral("Output"), TextStyle::caption, false, QFont::DemiBold));
    // The loop has no break, so the last merged row with this name stands for the track. Without
    // such a row nothing below is checked, but the choices are still offered.
    std::optional<ReturnsReview::SongTrackRow> representative;
    for (const auto& row : m_review.mergedTrackRows())
        if (row.trackName == name)
            representative = row;
    const auto effective = representative ? m_review.effectiveFinalID(*representative) : std::nullopt;
    const auto choose = [this](std::function<void()> action) {
        return [this, action] {
            // The choice closes the menu first: its rows are about to be drawn anew.
            closePopover();
            action();
        };
    };
    const auto addButton = [&](const QIcon& icon, const QString& text, bool checked, const QString& tooltip, std::function<void()> action) {
        auto* button = new QPushButton(icon, MenuText::shownAsIs(text));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 4px;"));
        button->setCheckable(true);
        button->setChecked(checked);
        if (checked)
            button->setText(MenuText::shownAsIs(text) + QStringLiteral("  \u2713"));
        button->setToolTip(tooltip);
        // The property keeps the bare text, without the check mark or the changes made for
        // display, so a button can be found by its choice whether or not it is checked.
        button->setProperty("choice", text);
        connect(button, &QPushButton::clicked, this, choose(std::move(action)));
        column->addWidget(button);
        return button;
    };
    for (const auto& final : m_model.finalReturns()) {
        // The click handler outlives this loop, so it gets its own copy of the ID.
        const QUuid id = final.id;
        addButton(dotIcon(m_review.finalReturnColor(id)), m_review.finalReturnTitle(final), effective == id, QString(),
            [this, name, id] { m_review.redirectTracksNamed(name, id); });
    }
    for (const auto& [text, choice, tip] :
        { std::tuple { QStringLiteral("Song group"), ReturnsReview::Direct::songGroup,
              QStringLiteral("No return: into the song's group, which plays out to Main") },
            std::tuple { QStringLiteral("Nothing"), ReturnsReview::Direct::nothing, QStringLiteral("No return: in the set, silent") } }) {
        // A structured binding cannot be captured by a lambda before C++20, hence the copy.
        const auto direct = choice;
        // A redirect to a final return wins over direct: a row with redirectFinalID set checks
        // neither of these two, whatever direct holds.
        const bool checked = representative && !representative->redirectFinalID && representative->direct == direct;
        addButton(QIcon(), text, checked, tip, [this, name, direct] { m_review.setNoReturnForTracksNamed(name, direct); });
    }
    column->addWidget(plainDivider());
    addButton(QIcon(), QStringLiteral("New return\u2026"), false, QString(), [this, name] { m_review.routeTracksToNewReturn(name); });
    auto* send = new QPushButton(QStringLiteral("Send to output\u2026"));
    send->setFlat(true);
    send->setProperty("choice", send->text());
    // setMenu does not take ownership, so the button is made the menu's parent and they are
    // deleted together.
    auto* outputs = new QMenu(send);
    for (const auto& choice : m_review.outputChoices()) {
        const auto picked = choice;
        connect(outputs->addAction(choice.label), &QAction::triggered, this, choose([this, name, picked] { m_review.sendTracksToOutput(name, picked); }));
    }
    send->setMenu(outputs);
    column->addWidget(send);
}

// Works as openOutputMenu does, but is anchored to the swatch that makeSwatch stored under the
// same name.
void ReturnsReviewView::openColorPicker(const QString& name)
{
    closePopover();
    ColorSwatch* swatch = m_swatches.value(name);
    if (!swatch)
        return;
    m_colorPickerFor = name;
    PagePopover::openHeld(swatch, QStringLiteral("colorPopover"), m_popover, this, [this, &name](PagePopover* popover) { fillColorPopover(popover, name); },
        [this] { m_colorPickerFor.reset(); });
}

void ReturnsReviewView::fillColorPopover(PagePopover* popover, const QString& name)
{
    // The normalised name is for display only; lookups and changes keep using the name as passed
    // in.
    const QString shown = ZelkModel::normalTrackName(name);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(SetupPageParts::label(QStringLiteral("Track color, ") + shown, TextStyle::caption, false, QFont::DemiBold));
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    QList<QToolButton*> cells;
    for (int i = 0; i < AbletonPalette::hexColors().size(); ++i) {
        auto* cell = new QToolButton;
        cell->setFixedSize(19, 19);
        cell->setCheckable(true);
        cell->setAccessibleName(QString::number(i));
        cell->setProperty("colorIndex", i);
        // Fourteen cells to a row: index 30 lands in row 2, column 2, both counted from 0.
        grid->addWidget(cell, i / 14, i % 14);
        cells << cell;
    }
    for (QToolButton* cell : cells) {
        const int index = cell->property("colorIndex").toInt();
        // The popover is the connection's context, so the handler goes away with it. The colour is
        // read back from m_review after the change instead of being assumed to equal index.
        connect(cell, &QToolButton::clicked, popover, [this, name, cell, popover, index] {
            m_review.setTrackColor(name, index);
            // The popover stays: only the outlines move.
            outlineColorCells(popover->findChildren<QToolButton*>(), m_review.trackColor(name));
            cell->setFocus();
        });
    }
    outlineColorCells(cells, m_review.trackColor(name));
    column->addLayout(grid);
    column->addWidget(plainDivider());
    auto* makeDefault = new QPushButton(QStringLiteral("Make default for \u201C") + MenuText::shownAsIs(shown) + QStringLiteral("\u201D"));
    makeDefault->setObjectName(QStringLiteral("makeDefault"));
    makeDefault->setFont(TextStyles::font(TextStyle::caption));
    connect(makeDefault, &QPushButton::clicked, this, [this, name] { m_review.makeColorDefault(name); });
    column->addWidget(makeDefault, 0, Qt::AlignLeft);
    auto* reset = new QPushButton(QStringLiteral("Reset to default"));
    reset->setObjectName(QStringLiteral("resetColor"));
    reset->setFont(TextStyles::font(TextStyle::caption));
    connect(reset, &QPushButton::clicked, this, [this, name] { m_review.resetTrackColor(name); });
    column->addWidget(reset, 0, Qt::AlignLeft);
}

// The current colour's cell is checked with a strong outline, the others faint; buttons that are
// no colour cell are left alone.
void ReturnsReviewView::outlineColorCells(const QList<QToolButton*>& cells, int64_t current) const
{
    for (QToolButton* cell : cells) {
        // An unset property reads as an invalid value, which toInt() would turn into 0, so without
        // this check any other tool button would be styled as colour 0.
        if (!cell->property("colorIndex").isValid())
            continue;
        const int i = cell->property("colorIndex").toInt();
        const bool on = i == current;
        // A click on a checkable button has already flipped it. Setting the state here checks the
        // current cell again when it is clicked a second time.
        cell->setChecked(on);
        cell->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 3px; border: %2 solid %3; }")
                                .arg(AbletonPalette::color(i).name(), on ? QStringLiteral("2px") : QStringLiteral("0.5px"),
                                    on ? palette().color(QPalette::WindowText).name() : rgba(secondary(), 0.25)));
    }
}
