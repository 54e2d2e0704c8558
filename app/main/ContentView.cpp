/*
 * Arranges the header and the two panes, and brings up the busy overlay and the add-song sheet as
 * the model's state asks for them. The model's signals drive this: the follow methods compare a
 * model flag with what is on screen and create or remove the difference, so a repeated signal
 * changes nothing. While a build runs, the overlay covers the content and holds the keyboard; when
 * it goes, focus returns to the running order or the starting control. Focus moves that depend on
 * other widgets being ready wait for the next turn of the event loop.
 */
#include "ContentView.h"

#include "AddSongSheet.h"
#include "HeaderBar.h"
#include "LibraryPane.h"
#include "RunningOrderPane.h"
#include "runningorder/RunningOrderList.h"
#include "ui/FocusRing.h"
#include "ui/VisualFocusOrder.h"
#include "model/ZelkModel.h"
#include "ui/TextStyles.h"
#include "ui/UpdatePill.h"
#include "ui/VersionAccent.h"

#include <QEvent>
#include <QFrame>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <limits>
#include <QLineEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

BusyOverlay::BusyOverlay(QWidget* parent)
    : QWidget(parent)
    , m_card(new QWidget)
    , m_progress(new QProgressBar)
    , m_headline(new QLabel)
    , m_caption(new QLabel(captionText()))
    , m_message(new QLabel)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
{
    // It takes every click: nothing under it can be used while a build runs.
    setAttribute(Qt::WA_NoMousePropagation);
    // Lets the overlay itself hold the focus while the Cancel button is hidden; see takeFocus().
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // The overlay paints the card's rounded face and its shadow behind it.
    m_card->setObjectName(QStringLiteral("busyCard"));
    m_card->setFixedWidth(380);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    // An empty range makes QProgressBar show its moving busy indicator.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    for (QLabel* label : { m_message, m_headline, m_caption }) {
        // Status and progress texts come from outside this class; plain text keeps a "<" in them
        // from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    }
    m_headline->setFont(TextStyles::font(TextStyle::headline));
    m_caption->setFont(TextStyles::font(TextStyle::caption));
    QPalette captionPalette = m_caption->palette();
    captionPalette.setColor(QPalette::WindowText, TextStyles::secondary(palette()));
    m_caption->setPalette(captionPalette);
    m_message->setFont(TextStyles::font(TextStyle::caption));
    m_message->setPalette(captionPalette);
    m_message->hide();
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &BusyOverlay::cancelRequested);

    // The overlay is in no layout, so it copies the parent's size now and again at each resize
    // seen by eventFilter().
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    setHeadline({});
}

QString BusyOverlay::captionText()
{
    return QStringLiteral("Zelking the songs into one set. A long setlist can take a minute.");
}

// An empty status still gives a headline, so the card has one from the start.
void BusyOverlay::setHeadline(const QString& status)
{
    m_headline->setText(status.isEmpty() ? QStringLiteral("Building\u2026") : status);
}

QString BusyOverlay::headline() const { return m_headline->text(); }
QString BusyOverlay::message() const { return m_message->text(); }

void BusyOverlay::setProgress(qint64 done, qint64 total, const QString& message)
{
    if (total <= 0) {
        m_progress->setRange(0, 0);
    } else {
        // The bar counts in ints; byte totals beyond that are shown in thousandths.
        const bool fits = total <= std::numeric_limits<int>::max();
        // Keeps the bar within its range when the report overshoots: 120 of 100 shows as 100. For
        // a total of 4294967296 bytes, which an int cannot hold, 1073741824 done becomes 250 of
        // 1000.
        const qint64 clamped = std::clamp<qint64>(done, 0, total);
        const int maximum = fits ? int(total) : 1000;
        const int value = fits ? int(clamped) : int(clamped * 1000 / total);
        m_progress->setRange(0, maximum);
        m_progress->setValue(value);
    }
    m_message->setText(message);
    // Hiding an empty message also takes its line and spacing out of the card.
    m_message->setVisible(!message.isEmpty());
}

void BusyOverlay::setCancellable(bool cancellable) { m_cancel->setVisible(cancellable); }
QString BusyOverlay::caption() const { return m_caption->text(); }

void BusyOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 115));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(m_card->geometry());
    // A soft shadow: rings of faint black widening around the card.
    for (int ring = 30; ring > 0; ring -= 3) {
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(card.adjusted(-ring, -ring, ring, ring), 16 + ring, 16 + ring);
    }
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(card, 16, 16);
}

// Serves two registrations: the parent, for its size, and the whole application while the overlay
// is shown, for focus. The events themselves still go on to their targets.
bool BusyOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (event->type() == QEvent::FocusIn && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Focus is taken back only from widgets of the same window outside the overlay, so a
        // separate dialog can keep it. Excluding the overlay and its children also ends the chain,
        // as takeFocus() causes a FocusIn of its own.
        if (widget && widget != this && !isAncestorOf(widget) && widget->window() == window())
            takeFocus(Qt::OtherFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

bool BusyOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // No window shortcut acts while a build runs.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void BusyOverlay::keyPressEvent(QKeyEvent* event) { event->accept(); }

// The card has a single stop, so both directions lead to it. Returning true tells Qt the Tab is
// dealt with; otherwise the focus would move on to the content underneath.
bool BusyOverlay::focusNextPrevChild(bool next)
{
    takeFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// A hidden button cannot take the focus, so the overlay stands in for it.
void BusyOverlay::takeFocus(Qt::FocusReason reason)
{
    if (m_cancel->isVisible())
        m_cancel->setFocus(reason);
    else
        setFocus(reason);
}

void BusyOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An application-wide filter sees the events of every widget, so it is installed only while
    // the overlay is up; hideEvent() is its counterpart.
    qApp->installEventFilter(this);
}

void BusyOverlay::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

ContentView::ContentView(ZelkModel& model, AppUpdater& updater, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_header(new HeaderBar(model, updater))
    , m_splitter(new QSplitter(Qt::Horizontal))
    , m_library(new LibraryPane(model))
    , m_runningOrder(new RunningOrderPane(model))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_library->setObjectName(QStringLiteral("libraryPane"));
    m_library->setMinimumWidth(440);
    m_runningOrder->setMinimumWidth(400);
    m_splitter->addWidget(m_library);
    m_splitter->addWidget(m_runningOrder);
    // With neither pane collapsible, their minimum widths of 440 and 400 hold. At the window's
    // minimum of 1040 that leaves roughly 200 pixels for moving the divider.
    m_splitter->setChildrenCollapsible(false);
    column->addWidget(m_splitter, 1);

    setMinimumSize(minimumWidth, minimumHeight);

    connect(&m_model, &ZelkModel::mergingChanged, this, &ContentView::followMerging);
    // Status, progress and cancellable changes can also come when no build is running; without an
    // overlay they are dropped.
    connect(&m_model, &ZelkModel::statusChanged, this, [this] {
        if (m_overlay)
            m_overlay->setHeadline(m_model.status());
    });
    connect(&m_model, &ZelkModel::workProgress, this, [this](qint64 done, qint64 total, const QString& message) {
        if (m_overlay)
            m_overlay->setProgress(done, total, message);
    });
    connect(&m_model, &ZelkModel::cancellableChanged, this, [this] {
        if (m_overlay)
            m_overlay->setCancellable(m_model.cancellable());
    });
    connect(&m_model, &ZelkModel::liveVersionChanged, this, &ContentView::followAccent);
    connect(&m_model, &ZelkModel::addingSongChanged, this, &ContentView::followAddingSong);
    m_ring = new FocusRing(this);
    // The library's first songs bring its search field: the keyboard goes there from where a
    // show is begun (nowhere yet, or the songs folder's Browse).
    connect(&m_model, &ZelkModel::songsChanged, this, [this] {
        if (m_model.songs().empty() || !isVisible())
            return;
        // Waits one turn of the event loop so that the directly connected receivers of
        // songsChanged have finished and startingFocus() sees the search field as they left it.
        // Focus is checked inside the timer, so a control the user has moved to meanwhile keeps
        // it.
        QTimer::singleShot(0, this, [this] {
            QWidget* focused = window()->focusWidget();
            if (!focused || focused == m_header->versionPill() || focused == m_header->songsChip()->browseButton())
                startingFocus()->setFocus(Qt::OtherFocusReason);
        });
    });
    // Signals report changes only, so the state the model is already in has to be picked up once
    // by hand.
    followAccent();
    followAddingSong();
    followMerging();
}

QWidget* ContentView::startingFocus() const
{
    auto* library = qobject_cast<LibraryPane*>(m_library);
    // isVisibleTo() asks whether the field would show if this widget did, so the answer also holds
    // before the window is on screen.
    if (library && library->searchField()->isVisibleTo(this))
        return library->searchField();
    return m_header->songsChip()->browseButton();
}

// A Tab that a child does not handle climbs through its parents to here. If the visual order finds
// no step, Qt's own focus chain takes over.
bool ContentView::focusNextPrevChild(bool next)
{
    if (VisualFocusOrder::step(this, next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing places the focus; a window hidden and shown again keeps the control
    // it had.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    // Not the first control of the window (the version pill, where a Space asks for an update):
    // the keyboard starts where a show is begun.
    QTimer::singleShot(0, this, [this] {
        QWidget* focused = window()->focusWidget();
        if (!focused || focused == m_header->versionPill() || !isAncestorOf(focused))
            startingFocus()->setFocus(Qt::OtherFocusReason);
    });
}

void ContentView::focusAfterBuild()
{
    if (m_runningOrder->list()->focusRememberedRow())
        return;
    startingFocus()->setFocus(Qt::OtherFocusReason);
}

// The overlay exists exactly while the model is merging. A new one reads status and cancellable
// itself, because signals sent before it existed had no receiver.
void ContentView::followMerging()
{
    if (m_model.merging() && !m_overlay) {
        m_overlay = new BusyOverlay(this);
        m_overlay->setHeadline(m_model.status());
        m_overlay->setCancellable(m_model.cancellable());
        connect(m_overlay, &BusyOverlay::cancelRequested, &m_model, &ZelkModel::cancelWork);
        m_overlay->raise();
        m_overlay->show();
        m_overlay->setFocus();
    } else if (!m_model.merging() && m_overlay) {
        // Hiding must come before focusAfterBuild(): it removes the application filter, which
        // would otherwise pull the focus straight back to the overlay. deleteLater() lets handlers
        // still running on the overlay finish.
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay = nullptr;
        focusAfterBuild();
    }
}

// Starts from the current palette so that its other roles stay, and Qt passes the new highlight on
// to the child widgets.
void ContentView::followAccent()
{
    m_accent = VersionAccent::of(m_model.liveVersion());
    QPalette p = palette();
    p.setColor(QPalette::Highlight, m_accent);
    setPalette(p);
    setProperty("accent", m_accent);
}

// Flag and sheet can each close the other. A cleared flag closes the sheet, whose finished signal
// then finds the flag already down; a sheet closed by the user clears the flag itself.
void ContentView::followAddingSong()
{
    if (m_model.addingSong() && !m_addSongSheet) {
        // Every opening starts afresh: an empty search and nothing counted.
        auto* sheet = new AddSongSheet(m_model, this);
        // Closing deletes the sheet, and the QPointer then turns null by itself, which is what
        // allows the next opening.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_addSongSheet = sheet;
        connect(sheet, &QDialog::finished, this, [this] {
            if (m_model.addingSong())
                m_model.setAddingSong(false);
        });
        sheet->open();
    } else if (!m_model.addingSong() && m_addSongSheet) {
        m_addSongSheet->close();
    }
}
AddSongSheet* ContentView::addSongSheet() const { return m_addSongSheet; }
