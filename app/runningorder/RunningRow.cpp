/*
 * Draws one song or click loop of a running order, with the strip for the junction to the next
 * item under it. New inputs go through setInputs, which updates the standing widgets where it can
 * and otherwise has rebuild() make a new body. A row starts with inert controls and goes live on
 * hover, focus, press or context menu; nothing here takes it back. The part pointers are shared
 * state: rebuild() clears them before building, and the other methods test them to learn which
 * parts exist. Accent changes reach the standing parts through applyAccent, without a rebuild.
 */
#include "RunningRow.h"

#include "AccentFade.h"
#include "ArrangedRowLayout.h"
#include "ArrangementChip.h"
#include "IdentityThenControls.h"
#include "RunningRowDetailLine.h"
#include "RunningRowTextLine.h"
#include "sections/SectionArrangeView.h"
#include "cues/CueLibrarySheet.h"
#include "TransitionView.h"
#include "TransposeControl.h"
#include "SpokenNames.h"
#include "foundation/Files.h"
#include "library/LibraryConverter.h"
#include "ui/FocusRing.h"
#include "ui/SongTitleText.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"
#include "ui/VersionBadge.h"
#include "ui/VisualFocusOrder.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

// Part of the comparison that lets a row skip work: a context field left out here could change
// without the row noticing.
bool operator==(const ZelkModel::RowContext& a, const ZelkModel::RowContext& b)
{
    return a.liveVersion == b.liveVersion && a.defaultTransition == b.defaultTransition && a.crossfadeForced == b.crossfadeForced;
}

// Decides whether setInputs does anything at all, so a new input has to be added here or its
// change is dropped. It also has to be placed in showInPlace, either among the fields that force a
// rebuild or among those updated on the spot. Versions are compared by presence and text; the
// colour is not looked at.
bool operator==(const RunningRow::Inputs& a, const RunningRow::Inputs& b)
{
    const bool versions = a.version.has_value() == b.version.has_value() && (!a.version || a.version->text == b.version->text);
    return a.number == b.number && a.count == b.count && a.drawn == b.drawn && a.next == b.next && a.context == b.context && a.nextTransition == b.nextTransition
        && versions && a.tooNew == b.tooNew && a.unreadable == b.unreadable && a.forcedAudioGuide == b.forcedAudioGuide && a.forcedAudioClick == b.forcedAudioClick && a.conflicts == b.conflicts
        && a.crossfadeAvailable == b.crossfadeAvailable && a.allowsRemove == b.allowsRemove;
}

namespace {

const QColor orange(255, 149, 0);

QLabel* styledLabel(const QString& text, TextStyle style, const QColor& color, bool bold = false)
{
    return TextStyles::plainLabel(text, style, color, bold ? QFont::DemiBold : QFont::Normal);
}

// The fill is the text colour at the given alpha. HexArgb is needed because the plain name()
// leaves the alpha out: orange at 0.15 becomes #26ff9500, while text.name() gives #ff9500.
QString capsuleSheet(const QColor& text, double fillAlpha)
{
    QColor fill = text;
    fill.setAlphaF(fillAlpha);
    return QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 3px 8px;").arg(text.name(), fill.name(QColor::HexArgb));
}

// A widget whose ideal and least widths are never under a floor (its layout's own may be more).
class AtLeastWide : public QWidget {
public:
    explicit AtLeastWide(int least)
        : m_least(least)
    {
    }
    QSize sizeHint() const override { return atLeast(QWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return atLeast(QWidget::minimumSizeHint()); }

private:
    // Raises the width and lets the height through: with a floor of 110, a hint 64 wide becomes
    // 110 and one 180 wide stays 180.
    QSize atLeast(QSize size) const { return { std::max(size.width(), m_least), size.height() }; }
    int m_least;
};

// A symbol and a one-line text on a capsule of the text's colour at 0.15, padded 8 across and
// 3 up and down, always at its ideal size.
class CapsuleNote : public QLabel {
public:
    CapsuleNote(const QString& text, const QString& symbol, const QColor& color)
        : QLabel(text)
        , m_symbol(symbol)
        , m_color(color)
    {
        setTextFormat(Qt::PlainText);
        QFont face = TextStyles::font(TextStyle::caption);
        face.setWeight(QFont::Medium);
        setFont(face);
        // Fixed both ways, since paintEvent neither wraps nor shortens the text and a narrower
        // note would cut it off.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The icon is a square as high as the font, so both sizes follow the face. With a font 14 high
    // and a text 70 wide, the width is 8 + 14 + 4 + 70 + 8 = 104 and the height 14 + 6 = 20.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { padX + iconSide() + iconGap + metrics.horizontalAdvance(text()) + padX, metrics.height() + 2 * padY };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Paints the whole note itself and leaves QLabel's own drawing out, which would put the text
    // under the icon. The label still holds the text, so text() and the size hint agree with what
    // is drawn. Half the height as corner radius makes the ends full half circles.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect());
        QPainterPath capsule;
        capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        QColor fill = m_color;
        fill.setAlphaF(0.15);
        painter.fillPath(capsule, fill);
        const int side = iconSide();
        painter.drawPixmap(padX, (height() - side) / 2, SymbolIcon::pixmap(m_symbol, QSize(side, side), m_color));
        painter.setPen(m_color);
        painter.setFont(font());
        const int left = padX + side + iconGap;
        painter.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr int padX = 8;
    static constexpr int padY = 3;
    static constexpr int iconGap = 4;
    int iconSide() const { return QFontMetrics(font()).height(); }
    QString m_symbol;
    QColor m_color;
};

// The card face under a song's identity and controls.
class SongCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        // Taken from the palette at each paint, so a change between light and dark shows at the
        // next repaint.
        QColor fill = TextStyles::secondary(palette());
        fill.setAlphaF(0.08);
        painter.fillPath(shape, fill);
    }
};

// The name of the focused control inside `part` (its own or its nearest named parent's).
QString runningRowFocusRole(QWidget* part)
{
    if (!part)
        return {};
    // While a sheet or menu of the row's window is up, the focus the window gets back.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !part->isAncestorOf(focused))
        focused = part->window()->focusWidget();
    if (!focused || !part->isAncestorOf(focused))
        return {};
    // Climbs from the focused widget, so an unnamed inner part, such as the editor of a field,
    // reports the named control around it. The walk stops below `part`, whose own name is never
    // returned.
    for (QWidget* w = focused; w && w != part; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            return w->objectName();
    return {};
}

// Gives the focus to the control of that name in `part`, else to the fallback's.
bool runningRowFocusBack(QWidget* part, const QString& role, const QString& fallback = {})
{
    // An empty role means the focus was somewhere else. Going on to the fallback then would let a
    // rebuild pull the focus into this row.
    if (!part || role.isEmpty())
        return false;
    for (const QString& name : { role, fallback }) {
        if (name.isEmpty())
            continue;
        QWidget* control = part->findChild<QWidget*>(name);
        // isVisibleTo asks whether the control would show along with the part, so it also holds
        // while the window is off screen. A control that is disabled, hidden or takes no focus is
        // passed over, and the next name gets its turn.
        if (control && control->isEnabled() && control->isVisibleTo(part) && control->focusPolicy() != Qt::NoFocus) {
            control->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace

// Makes one block for each conflict, and the match button once at the end if at least one conflict
// lists silent cues. The button calls onMatch without testing it, so the caller has to pass a real
// function.
ConflictPopover::ConflictPopover(const std::vector<GuideConflict>& conflicts, std::function<void()> onMatch, QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setFrameShape(QFrame::StyledPanel);
    // The details wrap, so their height depends on the width. Fixing the width lets adjustSize()
    // in setConflictsShown arrive at one definite height.
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    bool silent = false;
    for (const GuideConflict& conflict : conflicts) {
        const bool warning = conflict.severity == GuideConflict::Severity::warning;
        auto* block = new QVBoxLayout;
        block->setSpacing(3);
        auto* head = new QHBoxLayout;
        auto* icon = new QLabel;
        const QColor color = warning ? orange : palette().color(QPalette::WindowText);
        icon->setPixmap(SymbolIcon::pixmap(warning ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("info.circle.fill"), QSize(14, 14), color));
        head->addWidget(icon);
        head->addWidget(styledLabel(conflict.title, TextStyle::headline, color));
        head->addStretch(1);
        block->addLayout(head);
        QLabel* detail = styledLabel(conflict.detail, TextStyle::callout, TextStyles::secondary(palette()));
        detail->setWordWrap(true);
        block->addWidget(detail);
        column->addLayout(block);
        silent = silent || !conflict.silentCues.isEmpty();
    }
    if (silent) {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        m_match = new QPushButton(QStringLiteral("Match them in the Cue Library\u2026"));
        m_match->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("arrow.left.arrow.right"), QSize(12, 12), palette().color(QPalette::ButtonText))));
        connect(m_match, &QPushButton::clicked, this, [onMatch] { onMatch(); });
        column->addWidget(m_match, 0, Qt::AlignLeft);
    }
}

// A tool-tip window does not take the keyboard and hears nothing of presses elsewhere, so it
// listens to the whole application while it is shown. hideEvent has to undo this, or every event
// would go on passing through a hidden popover.
void ConflictPopover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    qApp->installEventFilter(this);
}

void ConflictPopover::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

bool ConflictPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape is used up here, so it closes the popover and does not also close a dialog
        // underneath.
        hide();
        return true;
    }
    // It belongs to its row's window: another window taking over, or the row going, takes it.
    const QWidget* owner = parentWidget();
    if ((event->type() == QEvent::ApplicationDeactivate)
        || (owner && watched == owner->window() && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide))
        || (owner && watched == owner && event->type() == QEvent::Hide)) {
        hide();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // An application-wide filter also sees objects that are not widgets, such as the native
        // window; the cast gives null for those and they are ignored. A press outside hides the
        // popover but is not swallowed, so it still reaches what was pressed.
        auto* pressed = qobject_cast<QWidget*>(watched);
        if (pressed && pressed != this && !isAncestorOf(pressed))
            hide();
    }
    return QFrame::eventFilter(watched, event);
}

// Both flags give "audio guide + click", the click alone gives "audio click". With neither the
// text is empty, which makeDetailExtras takes to mean that no capsule is wanted.
QString RunningRow::forcedAudioNote(bool guide, bool click)
{
    QStringList words;
    if (guide)
        words << QStringLiteral("guide");
    if (click)
        words << QStringLiteral("click");
    if (words.isEmpty())
        return {};
    return QStringLiteral("audio ") + words.join(QStringLiteral(" + "));
}

// A missing tempo or key leaves no stray separator, since join() puts the dot between existing
// parts. With neither, the result is empty and makeKeyLine leaves out the dot after the artist as
// well.
QString RunningRow::metaText(const Song& song)
{
    QStringList parts;
    if (song.bpm)
        parts << LibraryConverter::formatBPM(*song.bpm) + QStringLiteral(" BPM");
    if (const std::optional<QString> key = song.keyLabel())
        parts << *key;
    return parts.join(QStringLiteral(" \u00B7 "));
}

RunningRow::RunningRow(Inputs inputs, Actions actions, ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
    , m_model(model)
{
    // Keyboard focus reaching the row counts as the pointer entering it.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::markRow(this);
    // The fade and the column both have to exist before rebuild() at the end, which asks the fade
    // for its colour and puts the body into the layout.
    m_accentFade = new AccentFade(this);
    connect(m_accentFade, &AccentFade::changed, this, &RunningRow::applyAccent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
}

void RunningRow::setInputs(Inputs inputs, Actions actions)
{
    // Taken over even when the inputs are equal, because functions cannot be compared. Methods
    // that look at m_actions when called use the new ones at once, while controls already built
    // keep the copies they captured until they are made again.
    m_actions = std::move(actions);
    if (inputs == m_inputs)
        return;
    // m_inputs has to hold the new values before either path runs, as both read it; the old ones
    // are kept to find out what changed.
    Inputs old = std::exchange(m_inputs, std::move(inputs));
    if (!showInPlace(old))
        rebuild();
}

// Tries to show the new inputs on the standing widgets, which keeps the focus and any press in
// progress undisturbed. It returns false when a part would have to appear, go or be made
// differently, and does so before touching a widget, so the rebuild that follows never starts from
// a half-updated row.
bool RunningRow::showInPlace(const Inputs& old)
{
    const Inputs& now = m_inputs;
    const bool sameFrame = old.context == now.context && old.version.has_value() == now.version.has_value()
        && (!old.version || old.version->text == now.version->text) && old.tooNew == now.tooNew && old.unreadable == now.unreadable
        && old.forcedAudioGuide == now.forcedAudioGuide && old.forcedAudioClick == now.forcedAudioClick && old.conflicts == now.conflicts
        && old.allowsRemove == now.allowsRemove;
    if (!sameFrame || old.drawn.isClickLoop() != now.drawn.isClickLoop())
        return false;
    // The binding gives the item as it is now, while `drawn` is the copy that came with the inputs
    // and serves when there is no binding. The other methods choose in the same way.
    const SetItem item = m_actions.item.read ? m_actions.item.read() : now.drawn;
    if (m_loopCard) {
        // The card reads its loop through the binding; only its shown texts follow.
        m_loopCard->refresh(item, now.number);
    } else {
        // Gives the old item the new transposition and compares the two. Going from 1 to 3
        // semitones leaves them equal and the row is updated in place; the same step together with
        // a new title leaves them different and asks for a rebuild. A row that has merely changed
        // its number passes too.
        SetItem moved = old.drawn;
        moved.transpose = now.drawn.transpose;
        if (!(moved == now.drawn) || !m_transpose || !m_number)
            return false;
        m_number->setText(QString::number(now.number));
        m_transpose->setSemis(item.transpose);
        // At 0 semitones there is no transposed key to show, and a song without a known label
        // gives none either; the label is then emptied and hidden, not removed.
        const std::optional<QString> key = item.transpose != 0 ? item.song.transposedKeyLabel(item.transpose) : std::nullopt;
        m_transposed->setText(key ? QStringLiteral("\u2192 ") + *key : QString());
        m_transposed->setVisible(key.has_value());
    }
    // In-place updates are counted together with the rebuilds, so the counter tells how often the
    // row was refreshed, not how often its widgets were replaced.
    ++m_rebuilds;
    // The strip is given copies of both items, the transition and the crossfade flag, so a change
    // in one of them needs a new strip. A new number or count alone does not.
    if (!(old.drawn == now.drawn) || !(old.next == now.next) || !(old.nextTransition == now.nextTransition)
        || old.crossfadeAvailable != now.crossfadeAvailable)
        remakeStrip();
    // The spoken names contain the number, the count and the transposition, which are just the
    // things that change without a rebuild.
    nameParts();
    return true;
}

void RunningRow::markLive(bool hovering)
{
    // Works in one direction and once: false is ignored, and a row that is already live is not
    // built again each time the pointer comes in.
    if (!hovering || m_live)
        return;
    // Set ahead of rebuild(), because makeControls and makeStrip read it to decide whether the new
    // controls respond.
    m_live = true;
    // Live, the row's own controls take the keyboard: the row is no stop of its own any more.
    setFocusPolicy(Qt::NoFocus);
    rebuild();
    // Waits for the event loop so the focus does not move in the middle of the present event. The
    // focus may have gone elsewhere by then, so it is tested again; with the row as context, the
    // call is dropped if the row is deleted first.
    if (hasFocus())
        QTimer::singleShot(0, this, [this] {
            if (hasFocus())
                focusFirstControl(false);
        });
}

void RunningRow::focusFirstControl(bool backwards)
{
    // Settles the layout first, so that the order is asked of controls that already have their
    // places and not of ones just made.
    layout()->activate();
    const QList<QWidget*> controls = VisualFocusOrder::chain(this);
    if (!controls.isEmpty())
        (backwards ? controls.last() : controls.first())->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void RunningRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    markLive(true);
}

void RunningRow::focusInEvent(QFocusEvent* event)
{
    // Keyboard focus reaching a row that is not live yet makes it live and goes on to its first
    // control (its last when Shift+Tab came back up to it).
    QWidget::focusInEvent(event);
    if (m_live)
        return;
    m_live = true;
    setFocusPolicy(Qt::NoFocus);
    rebuild();
    // Once this focus change is done.
    const bool backwards = event->reason() == Qt::BacktabFocusReason;
    // The direction is copied out of the event beforehand, since the event no longer exists when
    // the timer runs.
    QTimer::singleShot(0, this, [this, backwards] {
        if (hasFocus())
            focusFirstControl(backwards);
    });
}

QMenu* RunningRow::contextMenu() const { return m_contextMenu; }

QMenu* RunningRow::makeContextMenu()
{
    if (m_contextMenu)
        m_contextMenu->deleteLater();
    const SetItem item = m_actions.item.read ? m_actions.item.read() : m_inputs.drawn;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_contextMenu = menu;
    // Each handler is copied into its entry, so an open menu keeps working when setInputs swaps
    // the actions. The move entries need no test inside, because they are disabled without a
    // handler and a disabled action cannot be triggered.
    const auto move = m_actions.onMove;
    QAction* up = menu->addAction(QStringLiteral("Move Up"));
    up->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    // Numbers count from 1: in a list of 5, row 1 can only go down, row 5 only up, and a single
    // row neither way.
    up->setEnabled(move && m_inputs.number > 1);
    connect(up, &QAction::triggered, this, [move] { move(-1); });
    QAction* down = menu->addAction(QStringLiteral("Move Down"));
    down->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    down->setEnabled(move && m_inputs.number < m_inputs.count);
    connect(down, &QAction::triggered, this, [move] { move(1); });
    if (!item.isClickLoop() && m_chip) {
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Sections…")), &QAction::triggered, this, &RunningRow::openSections);
    }
    // Both the permission and the handler are needed, which is why the entry calls the handler
    // without testing it.
    if (m_inputs.allowsRemove && m_actions.onRemove) {
        menu->addSeparator();
        const auto remove = m_actions.onRemove;
        connect(menu->addAction(QStringLiteral("Remove from the Running Order")), &QAction::triggered, this, [remove] { remove(); });
    }
    return menu;
}

void RunningRow::contextMenuEvent(QContextMenuEvent* event)
{
    // Has to come before the menu and its anchor are worked out: going live replaces the controls,
    // and a focused control found earlier would belong to the old body.
    markLive(true);
    QMenu* menu = makeContextMenu();
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Beside the focused control, which the keyboard says it is about.
        QWidget* focused = QApplication::focusWidget();
        QWidget* anchor = focused && isAncestorOf(focused) ? focused : this;
        at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    }
    menu->popup(at);
    event->accept();
}

void RunningRow::mousePressEvent(QMouseEvent* event)
{
    // Once the row is live its controls get their presses straight from the window system, so a
    // press arriving here hit a bare part of the row.
    if (m_live || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press proves the pointer is here even when no Enter came (rows moved under a still
    // pointer): the row goes live and the control under the press takes it.
    const QPointF at = event->position();
    markLive(true);
    layout()->activate();
    // Nested layouts announce their changes by posted events. Delivering them now puts the new
    // controls in their final places, so that childAt() below finds the one the user sees under
    // the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* target = childAt(at.toPoint());
    // The deepest child may be a plain label or a container, so the search climbs to the nearest
    // button or widget that takes focus by click. Reaching the row itself means nothing there can
    // be pressed.
    while (target && target != this && !qobject_cast<QAbstractButton*>(target) && !(target->focusPolicy() & Qt::ClickFocus))
        target = target->parentWidget();
    if (!target || target == this) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window system gives the release to the row, which took the press, so mouseReleaseEvent
    // needs to know where to send it. Without it a button would stay down and never report a
    // click.
    m_pressTarget = target;
    // The forwarded press is not the window system's own: the click focus it would give comes here.
    if (target->focusPolicy() & Qt::ClickFocus)
        target->setFocus(Qt::MouseFocusReason);
    // The local position is converted to the target's own coordinates: for a target at (200, 12)
    // in the row, a press at (210, 20) arrives as (10, 8). The scene and global positions do not
    // depend on the receiver and stay as they are.
    QMouseEvent press(QEvent::MouseButtonPress, target->mapFrom(this, at), event->scenePosition(), event->globalPosition(), event->button(),
        event->buttons(), event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(target, &press);
    event->accept();
}

void RunningRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared as it is read, so one forwarded press gets one forwarded release and a later,
    // unrelated release goes the ordinary way.
    QPointer<QWidget> target = std::exchange(m_pressTarget, nullptr);
    if (!target) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, target->mapFrom(this, event->position()), event->scenePosition(), event->globalPosition(),
        event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(target, &release);
    event->accept();
}

// Keeps one hover flag for the conflict icon and one for its popover. Entering the icon opens the
// popover; entering the popover merely sets its flag, which is enough to stop a pending hide. If
// the pointer leaves the icon and reaches the popover 100 ms later, the check at 250 ms finds the
// flag set and leaves it open.
bool RunningRow::eventFilter(QObject* watched, QEvent* event)
{
    const bool icon = watched == m_conflictIcon;
    const bool popover = m_popover && watched == m_popover;
    if ((icon || popover) && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool entered = event->type() == QEvent::Enter;
        (icon ? m_iconHovered : m_popoverHovered) = entered;
        if (icon && entered)
            setConflictsShown(true);
        else if (!entered)
            setConflictsShown(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the whole body: it notes the focus, takes the old body out of the layout, clears the
// part pointers, builds and shows the new parts, hands the focus over and lets the old body go
// last. Moving one of these steps risks losing the focus or touching a part of the old body.
void RunningRow::rebuild()
{
    ++m_rebuilds;
    const QString role = runningRowFocusRole(m_body);
    QWidget* old = m_body;
    // Out of the layout at once, so the row is never measured with both bodies.
    if (old)
        layout()->removeWidget(old);
    if (m_popover)
        m_popover->deleteLater();
    m_iconHovered = m_popoverHovered = false;
    // Not every part is made each time, so these are cleared before building. A part left out this
    // time must read as absent and not point into the old body; a new part pointer needs its line
    // here.
    m_title = m_artist = nullptr;
    m_badge = nullptr;
    m_unreadable = nullptr;
    m_dot = m_meta = m_transposed = m_forcedNote = m_conflictIcon = m_number = nullptr;
    m_detailLine = nullptr;
    m_conflictSymbol.clear();
    m_keyButton = nullptr;
    m_keyMenu = nullptr;
    m_keyShown = false;
    m_chip = nullptr;
    m_meterPill = nullptr;
    m_controlsRow = nullptr;
    m_arrangedLayout = nullptr;
    m_removeButton = nullptr;
    m_removeShown = false;
    m_transpose = nullptr;
    m_transition = nullptr;
    m_loopCard = nullptr;
    // A change of Live version fades the new parts from the colour on screen.
    m_accent = m_accentFade->follow(VersionAccent::of(m_inputs.context.liveVersion));

    m_body = new QWidget;
    auto* stack = new QVBoxLayout(m_body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    const SetItem item = m_actions.item.read ? m_actions.item.read() : m_inputs.drawn;
    if (item.isClickLoop()) {
        m_loopCard = new ClickLoopCard(m_actions.item, m_inputs.number, m_inputs.allowsRemove, m_actions.onRemove, {}, m_model);
        m_loopCard->setAccent(m_accent);
        stack->addWidget(m_loopCard);
    } else {
        stack->addWidget(makeSongCard());
    }
    m_transition = makeStrip(item);
    if (m_transition)
        stack->addWidget(m_transition);
    layout()->addWidget(m_body);
    // Shown right away and not left to the layout, so that in a row already on screen the new
    // controls can take the focus below.
    m_body->show();
    nameParts();
    // The new parts take the focus before the old ones go, so it never falls to the window; a
    // control that went with the change ("Set key" once the key is set) hands it to the row's
    // sections chip, never to another row.
    if (!runningRowFocusBack(m_body, role, QStringLiteral("arrangementChip")) && !role.isEmpty())
        runningRowFocusBack(m_body, QStringLiteral("loopEdit"));
    // Deleted later because this may be running inside a signal or event of one of the old
    // controls, such as a transposition step that came back as new inputs.
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

// Gives null when there is no next item or no transition to it, so callers have to test the
// result. It uses m_accent and m_live, which must be up to date before the call.
TransitionView* RunningRow::makeStrip(const SetItem& item)
{
    if (!m_inputs.next || !m_inputs.nextTransition)
        return nullptr;
    TransitionView::Inputs strip(item, *m_inputs.next);
    strip.transition = *m_inputs.nextTransition;
    strip.onPick = m_actions.onPickTransition;
    strip.preview = m_actions.preview;
    strip.crossfadeAvailable = m_inputs.crossfadeAvailable;
    strip.context = m_inputs.context;
    strip.live = m_live;
    auto* view = new TransitionView(strip);
    view->setAccent(m_accent);
    return view;
}

// Swaps the strip and leaves the card above it alone, with its focus and state. The strip is the
// last thing in the body's column, so adding the new one at the end puts it back in the same
// place.
void RunningRow::remakeStrip()
{
    const QString role = runningRowFocusRole(m_transition);
    TransitionView* old = m_transition;
    if (old)
        m_body->layout()->removeWidget(old);
    const SetItem item = m_actions.item.read ? m_actions.item.read() : m_inputs.drawn;
    m_transition = makeStrip(item);
    if (m_transition) {
        m_body->layout()->addWidget(m_transition);
        m_transition->show();
        // A bar field gone with its kind of junction hands the focus to the chooser.
        runningRowFocusBack(m_transition, role, QStringLiteral("transitionChip"));
    }
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

QWidget* RunningRow::makeSongCard()
{
    const SetItem item = m_actions.item.read ? m_actions.item.read() : m_inputs.drawn;
    auto* card = new SongCard;
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(12, 12, 12, 12);
    QWidget* identity = makeIdentity(item);
    QWidget* controls = makeControls(item);
    if (item.sections.empty()) {
        // The controls wrap under the identity when they don't fit beside it.
        auto* pair = new IdentityThenControls(24, 6);
        pair->addWidget(identity);
        pair->addWidget(controls);
        outer->addLayout(pair);
        return card;
    }
    // Arranged sections: the controls draw closer, then the chip drops its name, then they go
    // under the identity. The layout keeps the parts it was made with: a rebuild makes a new one.
    QHBoxLayout* row = m_controlsRow;
    ArrangementChip* chip = m_chip;
    ArrangedRowLayout::Controls measure;
    // Works out the width of either form without applying it, so the layout can compare them
    // before choosing. For parts 60, 90 and 70 wide, where the middle one is the chip and shrinks
    // to 30 without its name, the full form is 220 + 2 × 8 = 236 and the compact one 160 + 2 × 6 =
    // 172.
    measure.idealSize = [row, chip](bool compact) {
        int width = 0;
        int height = 0;
        int shown = 0;
        for (int i = 0; i < row->count(); ++i) {
            QLayoutItem* part = row->itemAt(i);
            // Hidden parts take no room in the real layout, so they count neither for the width
            // nor for the gaps.
            if (part->isEmpty())
                continue;
            const QSize size = part->widget() == chip ? chip->sizeHintFor(!compact) : part->sizeHint();
            width += size.width();
            height = std::max(height, size.height());
            ++shown;
        }
        const QMargins margins = row->contentsMargins();
        return QSize(width + std::max(0, shown - 1) * (compact ? 6 : 8) + margins.left() + margins.right(), height + margins.top() + margins.bottom());
    };
    // The spacings 6 and 8 have to match those in idealSize; if they differed, the layout would
    // choose a form by a width the row does not have.
    measure.setCompact = [row, chip](bool compact) {
        row->setSpacing(compact ? 6 : 8);
        chip->setShowsName(!compact);
        row->activate();
    };
    m_arrangedLayout = new ArrangedRowLayout(measure);
    m_arrangedLayout->addWidget(identity);
    m_arrangedLayout->addWidget(controls);
    outer->addLayout(m_arrangedLayout);
    return card;
}

QWidget* RunningRow::makeIdentity(const SetItem& item)
{
    auto* identity = new QWidget;
    auto* row = new QHBoxLayout(identity);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    addIdentityMarks(row);
    // The stretch gives all spare width to the title block, while the marks before it keep their
    // own size.
    row->addWidget(makeTitleBlock(item), 1);
    return identity;
}

void RunningRow::addIdentityMarks(QHBoxLayout* row)
{
    auto* handle = new QLabel;
    handle->setPixmap(SymbolIcon::pixmap(QStringLiteral("line.3.horizontal"), QSize(14, 14), TextStyles::tertiary(palette())));
    row->addWidget(handle);
    QLabel* number = styledLabel(QString::number(m_inputs.number), TextStyle::title3, TextStyles::secondary(palette()));
    // Numbers narrower than 20 all take the same room, so the titles of neighbouring rows line up.
    number->setMinimumWidth(20);
    number->setAlignment(Qt::AlignCenter);
    // Kept so that showInPlace can change the number when the row moves.
    m_number = number;
    row->addWidget(number);
    m_badge = nullptr;
    if (m_inputs.version) {
        m_badge = new VersionBadge(m_inputs.version->text,
            QColor::fromRgbF(float(m_inputs.version->color.red), float(m_inputs.version->color.green), float(m_inputs.version->color.blue)));
        if (m_inputs.tooNew) {
            m_badge->setStruck(true);
            m_badge->setToolTip(ZelkModel::tooNewHelp());
        }
        row->addWidget(m_badge);
    }
    if (m_inputs.unreadable) {
        m_unreadable = new QLabel;
        m_unreadable->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(14, 14), SystemColors::red()));
        m_unreadable->setToolTip(ZelkModel::unreadableHelp(*m_inputs.unreadable));
        // The mark is a picture without text, so the tool tip also serves as what a screen reader
        // says.
        m_unreadable->setAccessibleName(m_unreadable->toolTip());
        row->addWidget(m_unreadable);
    }
}

QWidget* RunningRow::makeTitleBlock(const SetItem& item)
{
    // The title block: at least 110 wide, and the part that gives up width first.
    auto* titleBlock = new AtLeastWide(110);
    titleBlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* block = new QVBoxLayout(titleBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(2);
    QFont titleFont = TextStyles::font(TextStyle::title3);
    titleFont.setWeight(QFont::DemiBold);
    // A title given in the set is drawn plain, without the name tags and colour of the library
    // title, and the tool tip tells what the song is called there.
    if (!item.titleOverride.isEmpty()) {
        m_title = new RunningRowTextLine({ { item.titleOverride, std::nullopt } }, titleFont);
        m_title->setToolTip(QStringLiteral("Renamed in the set. In your library it's ") + item.song.titleWithSlashes() + QStringLiteral("."));
    } else {
        m_title = new RunningRowTextLine(SongTitleText::styledText(item.song.titleWithSlashes(), item.song.nameTags, item.song.color(), palette()), titleFont);
    }
    block->addWidget(m_title);
    m_detailLine = new RunningRowDetailLine;
    m_detailLine->addWidget(makeKeyLine(item));
    if (QWidget* extras = makeDetailExtras())
        m_detailLine->addWidget(extras);
    block->addLayout(m_detailLine);
    return titleBlock;
}

QWidget* RunningRow::makeKeyLine(const SetItem& item)
{
    // The key line: artist, " · ", the meta text, then the transposed key; only the artist
    // gives up width.
    const QColor secondary = TextStyles::secondary(palette());
    auto* keyLine = new AtLeastWide(90);
    auto* keyRow = new QHBoxLayout(keyLine);
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->setSpacing(5);
    auto* plain = new QHBoxLayout;
    plain->setSpacing(0);
    const QString meta = metaText(item.song);
    const QFont subheadline = TextStyles::font(TextStyle::subheadline);
    auto fixed = [](QLabel* label) {
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return label;
    };
    if (item.song.artist) {
        m_artist = new RunningRowTextLine({ { *item.song.artist, std::nullopt } }, subheadline, secondary);
        plain->addWidget(m_artist);
        // The dot separates two texts, so it needs both the artist and the meta text. It is a
        // label of its own so that it stays whole when the artist is shortened.
        if (!meta.isEmpty()) {
            m_dot = fixed(styledLabel(QStringLiteral(" \u00B7 "), TextStyle::subheadline, secondary));
            plain->addWidget(m_dot);
        }
    }
    m_meta = fixed(styledLabel(meta, TextStyle::subheadline, secondary));
    plain->addWidget(m_meta);
    keyRow->addLayout(plain);
    // Always made, hidden without a transposed key: a step of the transposition shows it in place.
    const std::optional<QString> moved = item.transpose != 0 ? item.song.transposedKeyLabel(item.transpose) : std::nullopt;
    m_transposed = fixed(styledLabel(moved ? QStringLiteral("\u2192 ") + *moved : QString(), TextStyle::subheadline, m_accent, true));
    keyRow->addWidget(m_transposed);
    if (!moved)
        m_transposed->hide();
    keyRow->addStretch(1);
    return keyLine;
}

// Gives null when there is neither a forced-audio note nor a conflict, so the detail line then
// holds the key line alone with no empty widget beside it.
QWidget* RunningRow::makeDetailExtras()
{
    const QString note = forcedAudioNote(m_inputs.forcedAudioGuide, m_inputs.forcedAudioClick);
    if (note.isEmpty() && m_inputs.conflicts.empty())
        return nullptr;
    auto* extras = new QWidget;
    auto* extrasRow = new QHBoxLayout(extras);
    extrasRow->setContentsMargins(0, 0, 0, 0);
    extrasRow->setSpacing(RunningRowDetailLine::spacing);
    extrasRow->setSizeConstraint(QLayout::SetFixedSize);
    if (!note.isEmpty())
        extrasRow->addWidget(makeForcedNote(note), 0, Qt::AlignVCenter);
    if (!m_inputs.conflicts.empty())
        extrasRow->addWidget(makeConflictIcon(), 0, Qt::AlignVCenter);
    return extras;
}

// Called when the note is not empty, which means at least one flag is set, so the tool tip never
// lacks its word. It is built from the same two flags as the note itself.
QLabel* RunningRow::makeForcedNote(const QString& note)
{
    m_forcedNote = new CapsuleNote(note, QStringLiteral("waveform"), orange);
    QStringList words;
    if (m_inputs.forcedAudioGuide)
        words << QStringLiteral("guide");
    if (m_inputs.forcedAudioClick)
        words << QStringLiteral("click");
    m_forcedNote->setToolTip(QStringLiteral("No MIDI instrument for ") + words.join(QStringLiteral(" + ")) + QStringLiteral(" in this song: it uses the song's audio"));
    return m_forcedNote;
}

// One warning is enough to turn the whole icon into a warning: an information and a warning
// together give the orange triangle. All titles go into the spoken name, as the icon itself shows
// just the severity.
QLabel* RunningRow::makeConflictIcon()
{
    bool warning = false;
    QStringList titles;
    for (const GuideConflict& conflict : m_inputs.conflicts) {
        warning = warning || conflict.severity == GuideConflict::Severity::warning;
        titles << conflict.title;
    }
    m_conflictSymbol = warning ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("info.circle.fill");
    m_conflictIcon = new QLabel;
    const int side = QFontMetrics(TextStyles::font(TextStyle::caption)).height();
    m_conflictIcon->setPixmap(SymbolIcon::pixmap(m_conflictSymbol, QSize(side, side), warning ? orange : TextStyles::secondary(palette())));
    m_conflictIcon->setAccessibleName(titles.join(QStringLiteral(", ")));
    // A label has no signal for hovering, so the row watches its Enter and Leave events in
    // eventFilter.
    m_conflictIcon->installEventFilter(this);
    return m_conflictIcon;
}


// Builds the same controls for an idle and a live row, so that going live does not shift them.
// Idle ones let the mouse through and take no focus; live ones get their menus, handlers and tab
// stops.
QWidget* RunningRow::makeControls(const SetItem& item)
{
    const QColor accent = m_accent;
    const QColor secondary = TextStyles::secondary(palette());
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    m_controlsRow = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Holds the widget at the size its parts ask for, so the surrounding layout can place the
    // controls but not squeeze them.
    row->setSizeConstraint(QLayout::SetFixedSize);
    if (item.song.timeSignature) {
        m_meterPill = new Pill(item.song.timeSignature->description(), accent);
        row->addWidget(m_meterPill);
    }

    // Exists just while the song has no key. Once a key is set the button is gone after the
    // rebuild, and the focus it had passes to the sections chip.
    if (!item.song.key) {
        m_keyShown = true;
        m_keyButton = new QToolButton;
        m_keyButton->setObjectName(QStringLiteral("setKey"));
        m_keyButton->setText(QStringLiteral("Set key"));
        m_keyButton->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("music.note"), QSize(11, 11), orange)));
        m_keyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_keyButton->setFont(TextStyles::font(TextStyle::caption));
        m_keyButton->setStyleSheet(QStringLiteral("QToolButton { %1 border: none; } QToolButton::menu-indicator { image: none; }").arg(capsuleSheet(orange, 0.15)));
        m_keyButton->setToolTip(QStringLiteral("No key was found for this song: set it so transpose-to-target and key display work."));
        // The key menus are made for a live row alone, so a long list of idle rows does not carry
        // a set of menus each.
        if (m_live) {
            m_keyButton->setPopupMode(QToolButton::InstantPopup);
            m_keyMenu = new QMenu(m_keyButton);
            const QStringList names = MusicalKey::names();
            for (int pc = 0; pc < names.size(); ++pc) {
                QMenu* sub = m_keyMenu->addMenu(names[pc]);
                for (const auto mode : { MusicalKey::Mode::major, MusicalKey::Mode::minor }) {
                    QAction* action = sub->addAction(names[pc] + (mode == MusicalKey::Mode::major ? QStringLiteral(" major") : QStringLiteral(" minor")));
                    const auto setKey = m_actions.onSetKey;
                    connect(action, &QAction::triggered, this, [setKey, pc, mode] {
                        if (setKey)
                            setKey(MusicalKey(pc % 12, mode));
                    });
                }
            }
            m_keyButton->setMenu(m_keyMenu);
            m_keyButton->setFocusPolicy(Qt::TabFocus);
        } else {
            // The press falls through to the row, which goes live, builds the working button and
            // passes the same press on to it.
            m_keyButton->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_keyButton->setFocusPolicy(Qt::NoFocus);
        }
        row->addWidget(m_keyButton);
    }

    const bool arranged = !item.sections.empty();
    m_chip = new ArrangementChip(arranged, item.arrangement, accent);
    m_chip->setObjectName(QStringLiteral("arrangementChip"));
    if (m_live) {
        m_chip->setFocusPolicy(Qt::TabFocus);
        m_chip->setToolTip(arranged ? QStringLiteral("This song plays the \"") + item.arrangement + QStringLiteral("\" arrangement. Click to edit.")
                                    : QStringLiteral("Rearrange this song's sections for this set"));
        connect(m_chip, &ArrangementChip::clicked, this, &RunningRow::openSections);
    } else {
        m_chip->setFocusPolicy(Qt::NoFocus);
        m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    row->addWidget(m_chip);

    auto binding = m_actions.item;
    // Holds a copy of the binding and not the row. Each step reads the current item, changes the
    // transposition and writes the whole item back, so edits made elsewhere since the row was
    // drawn are kept. Without both a reader and a writer the step does nothing.
    m_transpose = new TransposeControl(item.transpose, m_live, [binding](int64_t semis) {
        if (!binding.read || !binding.write)
            return;
        SetItem current = binding.read();
        current.transpose = semis;
        binding.write(current);
    });
    row->addWidget(m_transpose);

    if (m_inputs.allowsRemove) {
        m_removeShown = true;
        const QPixmap mark = SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), QSize(16, 16), secondary);
        if (m_live) {
            m_removeButton = new QToolButton;
            m_removeButton->setObjectName(QStringLiteral("removeItem"));
            m_removeButton->setAutoRaise(true);
            m_removeButton->setIcon(QIcon(mark));
            m_removeButton->setFocusPolicy(Qt::TabFocus);
            const auto remove = m_actions.onRemove;
            connect(m_removeButton, &QToolButton::clicked, this, [remove] {
                if (remove)
                    remove();
            });
            row->addWidget(m_removeButton);
        } else {
            // An idle row shows the same mark as a plain picture; a click on it reaches the row,
            // which then finds the real button in its place.
            auto* image = new QLabel;
            image->setPixmap(mark);
            row->addWidget(image);
        }
    }
    return controls;
}

void RunningRow::nameParts()
{
    const SetItem item = m_actions.item.read ? m_actions.item.read() : m_inputs.drawn;
    const QString title = SpokenNames::title(item);
    // Passes over parts that were not made. An unchanged name is left alone, because setting one
    // sends a notice to screen readers each time.
    const auto name = [](QWidget* widget, const QString& text) {
        if (widget && widget->accessibleName() != text)
            widget->setAccessibleName(text);
    };
    name(this, SpokenNames::row(m_inputs.number, m_inputs.count, item));
    if (m_title)
        name(m_title, title);
    if (m_transpose) {
        name(m_transpose, QStringLiteral("Transposition of ") + title + QStringLiteral(": ") + TransposeControl::valueText(item.transpose));
        name(m_transpose->minusButton(), QStringLiteral("Transpose ") + title + QStringLiteral(" down"));
        name(m_transpose->plusButton(), QStringLiteral("Transpose ") + title + QStringLiteral(" up"));
    }
    name(m_removeButton, QStringLiteral("Remove ") + title);
    name(m_keyButton, QStringLiteral("Set the key of ") + title);
    if (m_chip)
        name(m_chip, item.sections.empty() ? QStringLiteral("Sections of ") + title
                                           : QStringLiteral("Sections of ") + title + QStringLiteral(": ") + item.arrangement);
    if (m_loopCard) {
        name(m_loopCard->nameField(), QStringLiteral("Name of the click loop at ") + QString::number(m_inputs.number));
        name(m_loopCard->editButton(), QStringLiteral("Edit ") + title);
        name(m_loopCard->removeButton(), QStringLiteral("Remove ") + title);
    }
}

QString RunningRow::keyLine() const
{
    // Puts the line together from the labels as they stand. A missing part adds nothing: without
    // an artist there is no dot either, and a click loop gives an empty text.
    return (m_artist ? m_artist->text() : QString()) + (m_dot ? m_dot->text() : QString()) + (m_meta ? m_meta->text() : QString());
}

// isHidden() tells whether the label itself was hidden, so the answer is also right while the
// window is not on screen.
QString RunningRow::transposedKeyText() const { return m_transposed && !m_transposed->isHidden() ? m_transposed->text() : QString(); }

QColor RunningRow::transposedKeyColor() const
{
    return m_transposed && !m_transposed->isHidden() ? m_transposed->palette().color(QPalette::WindowText) : QColor();
}

QColor RunningRow::shownAccent() const { return m_accentFade->shown(); }

// Runs on each change the fade reports. The colour is stored as well as applied, so a strip made
// in the middle of a fade starts from the colour on screen. Which parts exist depends on the item
// and its inputs, hence the tests.
void RunningRow::applyAccent(const QColor& accent)
{
    m_accent = accent;
    if (m_meterPill)
        m_meterPill->setColor(accent);
    if (m_transposed) {
        QPalette p = m_transposed->palette();
        p.setColor(QPalette::WindowText, accent);
        m_transposed->setPalette(p);
    }
    if (m_chip)
        m_chip->setAccent(accent);
    if (m_transition)
        m_transition->setAccent(accent);
    if (m_loopCard)
        m_loopCard->setAccent(accent);
}

void RunningRow::setConflictsShown(bool hovering)
{
    if (!hovering) {
        // Kept while the pointer has moved on into the popover, or back onto the icon.
        QTimer::singleShot(250, this, [this] {
            if (m_popover && !m_popoverHovered && !m_iconHovered)
                m_popover->hide();
        });
        return;
    }
    if (!m_conflictIcon)
        return;
    // Made at the first hover and used again until the next rebuild. Its content cannot go stale
    // in between, as showInPlace refuses changed conflicts and so leads to a rebuild.
    if (!m_popover) {
        m_popover = new ConflictPopover(m_inputs.conflicts, [this] { openCueMatch(); }, this);
        m_popover->installEventFilter(this);
        m_popoverHovered = false;
    }
    // The size has to be settled before the position, which is worked out from the width.
    m_popover->adjustSize();
    // Centres the popover under the icon with a gap of 4: an icon 14 wide and a popover 380 wide
    // give 7 - 190 = -183, so it starts 183 to the left of the icon's edge.
    const QPoint below = m_conflictIcon->mapToGlobal(QPoint(m_conflictIcon->width() / 2 - m_popover->width() / 2, m_conflictIcon->height() + 4));
    m_popover->move(below);
    m_popover->show();
}

void RunningRow::openCueMatch()
{
    // Hidden first, so the popover does not stay floating over the sheet that opens.
    if (m_popover)
        m_popover->hide();
    const SetItem item = m_actions.item.read ? m_actions.item.read() : m_inputs.drawn;
    std::optional<QString> compare;
    // A song without a guide profile leaves `compare` empty, and the sheet opens without a family
    // to compare with.
    const auto profile = m_model.guideProfiles().constFind(ZelkModel::urlText(item.song.id));
    if (profile != m_model.guideProfiles().cend())
        compare = profile->family;
    m_sheet = CueLibrarySheet::present(window(), m_model.soundPackPath(), m_model.guideVoice(), compare);
}

void RunningRow::openSections()
{
    const SetItem item = m_actions.item.read ? m_actions.item.read() : m_inputs.drawn;
    // Passes the item's id and not a copy of the item. No sheet may come back, in which case
    // nothing opens and m_sheet keeps its earlier value.
    QDialog* sheet = SectionArrangeView::openSheet(m_model, item.id, window());
    if (!sheet)
        return;
    m_sheet = sheet;
    sheet->open();
}
