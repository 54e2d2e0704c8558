/*
 * Lays out one strip between two neighbouring items and turns the user's edits into new transition
 * values for `onPick`. The constructor builds the parts once from its inputs; the menu, bar field
 * and crossfade button then only call back and leave the stored transition alone, so a changed
 * transition needs a view built from new inputs. Two things are updated in place: refreshPreview
 * rebuilds the preview slot when the player signals, and setAccent recolours the parts that were
 * drawn in the accent. Both rely on the member pointers being null for parts this junction doesn't
 * have.
 */
#include "TransitionView.h"

#include "SpokenNames.h"

#include "AccentFade.h"
#include "TransitionPreviewPlayer.h"
#include "common/PreviewSink.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace {

// Only exactly 1 is singular, so a gap of 0 reads "0 bars".
QString barWord(int64_t bars) { return bars == 1 ? QStringLiteral("bar") : QStringLiteral("bars"); }

QLabel* captionLabel(const QString& text, const QColor& color)
{
    auto* label = new QLabel(text);
    // QLabel otherwise guesses from the content whether a text is rich text; this shows it
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyles::font(TextStyle::caption));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace

Spinner::Spinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(14, 14);
    m_timer = startTimer(50);
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    // Twelve steps of 30 degrees make a turn, so at one step every 50 ms the arc goes round in
    // about 600 ms. The remainder keeps the angle between 0 and 330.
    m_angle = (m_angle + 30) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The platform's small spinner at 0.6 of its size, in a 14 by 14 frame.
    const QRectF ring = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setPen(QPen(TextStyles::secondary(palette()), 1.5, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts sixteenths of a degree, counter-clockwise from three o'clock. The negated
    // start therefore turns the arc clockwise, and a span of 270 leaves a quarter open.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

TransitionChip::TransitionChip(const QString& summary, const QColor& color, QWidget* parent)
    : QToolButton(parent)
    , m_summary(summary)
    , m_color(color)
{
    setAutoRaise(true);
    // The menu opens on the press itself, so the chip needs no click handler of its own.
    setPopupMode(QToolButton::InstantPopup);
    setText(summary);
}

void TransitionChip::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize TransitionChip::sizeHint() const
{
    const QFontMetrics metrics(TextStyles::font(TextStyle::caption));
    // Must agree with the offsets in paintEvent: a 9 px mark, 3 px gap, the text, 3 px gap, a 7 px
    // chevron and 4 px spare. A text 50 px wide gives 76, with the chevron starting at 65 and
    // ending at 72.
    return { 9 + 3 + metrics.horizontalAdvance(m_summary) + 3 + 7 + 4, std::max(16, metrics.height() + 2) };
}

void TransitionChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = TextStyles::font(TextStyle::caption);
    const QFontMetrics metrics(font);
    const int midY = height() / 2;
    // Half the symbol's size, rounded down, is taken from the middle: 4 for the 9 px mark here and
    // 3 for the 7 px chevron below.
    painter.drawPixmap(QPoint(0, midY - 4), AccentFade::symbol(QStringLiteral("arrow.triangle.merge"), QSize(9, 9), m_color));
    painter.setFont(font);
    painter.setPen(m_color);
    const int textWidth = metrics.horizontalAdvance(m_summary);
    painter.drawText(QRect(12, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_summary);
    painter.drawPixmap(QPoint(12 + textWidth + 3, midY - 3), AccentFade::symbol(QStringLiteral("chevron.down"), QSize(7, 7), m_color));
    // The base class's painting is not called, so keyboard focus would be invisible without this
    // ring. The half-pixel inset puts the 1 px pen on whole pixels.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

// A gap of 2 reads "+2 bar gap" and a gap of 0 "gapless". An overlap leaves its bar count to the
// field beside the chip. The cross appears when a crossfade is chosen or forced, but in both cases
// only if one is available here.
QString TransitionView::summaryText(const SongTransition& transition, const ZelkModel::RowContext& context, bool crossfadeAvailable)
{
    switch (transition.kind()) {
    case SongTransition::Kind::gap:
        if (transition.bars() >= 1)
            return QStringLiteral("+") + QString::number(transition.bars()) + QStringLiteral(" bar gap");
        return QStringLiteral("gapless");
    case SongTransition::Kind::overlap:
        if ((transition.crossfade() || context.crossfadeForced) && crossfadeAvailable)
            return QStringLiteral("overlap \u2715");
        return QStringLiteral("overlap");
    case SongTransition::Kind::autoLink:
        return QStringLiteral("gapless (AutoLink)");
    }
    return {};
}

// Decides whether the menu offers an overlap. The outgoing item also counts when just its last
// section has click loop bars; the incoming item's sections are not looked at. The empty check
// must come first, as back() on an empty list is undefined.
bool TransitionView::touchesClickLoop(const SetItem& from, const SetItem& to)
{
    if (from.isClickLoop() || to.isClickLoop())
        return true;
    return !from.sections.empty() && from.sections.back().clickLoopBars > 0;
}

QString TransitionView::meterNote(const SetItem& from, const SetItem& to)
{
    const auto& a = from.song.timeSignature;
    const auto& b = to.song.timeSignature;
    // An item without a time signature gives no note, since there is nothing to compare. Both
    // optionals must be tested before they are dereferenced.
    if (!a || !b || *a == *b)
        return {};
    return QStringLiteral("\u00B7 meter \u2192 ") + b->description();
}

// The accent is read from m_inputs, not from the parameter, which has been moved from by then.
// That works because m_inputs is declared before m_accent and so is initialised first. The parts
// are created without a parent; adding them to the row's layout makes this widget their owner.
TransitionView::TransitionView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_accent(VersionAccent::of(m_inputs.context.liveVersion))
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 0, 0, 0);
    m_row->setSpacing(8);
    m_row->addWidget(makeLead());
    m_row->addWidget(makeChip());
    // An AutoLink junction gets neither set of controls, so barsShown and unitText return empty
    // strings for it.
    if (m_inputs.transition.kind() == SongTransition::Kind::gap)
        addGapControls();
    else if (m_inputs.transition.kind() == SongTransition::Kind::overlap)
        addOverlapControls();
    // Narrower than touchesClickLoop: an outgoing song whose last section has click loop bars
    // loses the overlap entry but keeps its preview.
    if (!m_inputs.from.isClickLoop() && !m_inputs.to.isClickLoop())
        addPreviewSlot();
    const QString note = meterNote(m_inputs.from, m_inputs.to);
    if (!note.isEmpty()) {
        m_meterNote = captionLabel(note, m_accent);
        m_row->addWidget(m_meterNote);
    }
    m_row->addStretch(1);
}

QWidget* TransitionView::makeLead()
{
    auto* lead = new QFrame;
    lead->setFixedSize(16, 1);
    // The line is nothing but the frame's filled background, one pixel high, so without this flag
    // it would not be seen.
    lead->setAutoFillBackground(true);
    QPalette leadPalette = lead->palette();
    leadPalette.setColor(QPalette::Window, TextStyles::tertiary(palette()));
    lead->setPalette(leadPalette);
    return lead;
}

QWidget* TransitionView::makeChip()
{
    const SongTransition& transition = m_inputs.transition;
    const auto& context = m_inputs.context;
    // The default transition is drawn in the quiet colour and a departure from it in the accent.
    // setAccent repeats this test, so the two must change together.
    const QColor labelColor = transition == context.defaultTransition ? TextStyles::secondary(palette()) : m_accent;
    const QString summary = summaryText(transition, context, m_inputs.crossfadeAvailable);
    m_chip = new TransitionChip(summary, labelColor);
    m_chip->setObjectName(QStringLiteral("transitionChip"));
    m_chip->setAccessibleName(QStringLiteral("Transition ") + junction() + QStringLiteral(": ") + summary);
    if (m_inputs.live) {
        m_chip->setToolTip(QStringLiteral(
            "How the next song joins this one: a gap, gapless (AutoLink), or overlap by N measures (uses AUPitch)."));
        m_chip->setFocusPolicy(Qt::TabFocus);
        // The menu is made a child of m_chip, which therefore has to exist already. setMenu alone
        // would not take ownership.
        m_menu = makeKindMenu();
        m_chip->setMenu(m_menu);
    } else {
        m_chip->setFocusPolicy(Qt::NoFocus);
        // Mouse events go past the look-alike to the widget beneath it, as if the chip were not
        // there.
        m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return m_chip;
}

// The handlers work on copies taken here, not on m_inputs. They are connected with this view as
// context, so they are dropped when it is destroyed.
QMenu* TransitionView::makeKindMenu()
{
    const SongTransition transition = m_inputs.transition;
    const auto context = m_inputs.context;
    const auto pick = m_inputs.onPick;
    auto* menu = new QMenu(m_chip);
    auto add = [&](const QString& text, SongTransition::Kind kind) {
        QAction* action = menu->addAction(text);
        const bool marked = transition.kind() == kind;
        // The current kind is shown by an icon and recorded in a property; the actions are not
        // checkable, so choosing one doesn't move the mark.
        action->setProperty("marked", marked);
        if (marked)
            action->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("checkmark"), QSize(14, 14), palette().color(QPalette::WindowText))));
        return action;
    };
    QAction* gap = add(QStringLiteral("Gap (bars)"), SongTransition::Kind::gap);
    // Hands over the row's default transition whole and doesn't build a gap from the bars shown,
    // so choosing this entry on a gap of another length resets it.
    connect(gap, &QAction::triggered, this, [pick, context] { pick(context.defaultTransition); });
    QAction* autoLink = add(QStringLiteral("Gapless (AutoLink)"), SongTransition::Kind::autoLink);
    connect(autoLink, &QAction::triggered, this, [pick] { pick(SongTransition::autoLink()); });
    if (!touchesClickLoop(m_inputs.from, m_inputs.to)) {
        QAction* overlap = add(QStringLiteral("Overlap (bars)"), SongTransition::Kind::overlap);
        connect(overlap, &QAction::triggered, this, [pick, transition] {
            // A new overlap starts at 1 bar without a crossfade. Choosing the entry again while an
            // overlap is set does nothing, which keeps its bar count and crossfade.
            if (transition.kind() != SongTransition::Kind::overlap)
                pick(SongTransition::overlap(1, false));
        });
    }
    return menu;
}

void TransitionView::addBarsControls(int64_t bars, const QString& help, const QString& spokenName, std::function<void(int64_t)> commit)
{
    m_row->addWidget(makeBarsField(bars, help, std::move(commit)));
    // makeBarsField sets m_barsEdit only while live, so this test has to follow it; the look-alike
    // gets no spoken name.
    if (m_barsEdit)
        m_barsEdit->setAccessibleName(spokenName + junction());
    m_unit = captionLabel(barWord(bars), TextStyles::secondary(palette()));
    m_row->addWidget(m_unit);
}

void TransitionView::addGapControls()
{
    const auto pick = m_inputs.onPick;
    // The field accepts negative numbers, so the lower bound is applied here: -3 becomes a gap of
    // 0.
    addBarsControls(m_inputs.transition.bars(), QStringLiteral("Bars of silence before the next song"), QStringLiteral("Bars of the gap "),
        [pick](int64_t v) { pick(SongTransition::gap(std::max<int64_t>(v, 0))); });
}

void TransitionView::addOverlapControls()
{
    const auto pick = m_inputs.onPick;
    const bool x = m_inputs.transition.crossfade();
    // An overlap needs at least 1 bar, so 0 is raised to 1. The crossfade choice is carried along,
    // otherwise editing the bars would clear it.
    addBarsControls(m_inputs.transition.bars(), QStringLiteral("How many of this song's final bars play under the next one"),
        QStringLiteral("Bars of the overlap "), [pick, x](int64_t v) { pick(SongTransition::overlap(std::max<int64_t>(v, 1), x)); });
    if (m_inputs.crossfadeAvailable)
        m_row->addWidget(makeCrossfadeSwitch());
}

QWidget* TransitionView::makeCrossfadeSwitch()
{
    const auto& context = m_inputs.context;
    const auto pick = m_inputs.onPick;
    const int64_t n = m_inputs.transition.bars();
    const bool x = m_inputs.transition.crossfade();
    // Keeps the drawn state apart from the stored choice: a forced crossfade looks switched on
    // even when the transition itself doesn't ask for one.
    const bool on = x || context.crossfadeForced;
    const QColor color = on ? m_accent : TextStyles::secondary(palette());
    m_crossfade = new QToolButton;
    m_crossfade->setObjectName(QStringLiteral("crossfade"));
    m_crossfade->setAutoRaise(true);
    m_crossfade->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_crossfade->setText(QStringLiteral("crossfade"));
    m_crossfade->setFont(TextStyles::font(TextStyle::caption));
    m_crossfade->setIcon(QIcon(SymbolIcon::pixmap(on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), QSize(10, 10), color)));
    m_crossfade->setIconSize(QSize(10, 10));
    // setAccent reads this property to know whether the tick is drawn in the accent.
    m_crossfade->setProperty("on", on);
    QPalette p = m_crossfade->palette();
    p.setColor(QPalette::ButtonText, color);
    m_crossfade->setPalette(p);
    m_crossfade->setEnabled(!context.crossfadeForced);
    m_crossfade->setAccessibleName(QStringLiteral("Crossfade ") + junction());
    m_crossfade->setToolTip(context.crossfadeForced
            ? QStringLiteral("Always on here: the songs share your template's tracks, so they're on one lane, and without a crossfade Live would cut the outgoing song where the next one starts.")
            : QStringLiteral("Crossfade the audio stems across the overlap (fade the outgoing song out while the incoming fades in)."));
    // Flips the stored choice, not the drawn state, and keeps the bar count: overlap(4, false)
    // becomes overlap(4, true). The two can differ only when the crossfade is forced, and then the
    // button is disabled.
    connect(m_crossfade, &QToolButton::clicked, this, [pick, n, x] { pick(SongTransition::overlap(n, !x)); });
    return m_crossfade;
}

void TransitionView::addPreviewSlot()
{
    // The wrapper holds the preview's place in the row, so refreshPreview can swap what is inside
    // without knowing its position. It must be set before refreshPreview runs, which returns at
    // once without it.
    m_previewSlot = new QWidget;
    auto* slot = new QHBoxLayout(m_previewSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_previewSlot);
    refreshPreview();
    // Without a player the slot keeps its first face, and a click on it does nothing.
    if (m_inputs.preview)
        for (auto signal : { &TransitionPreviewPlayer::changed, &TransitionPreviewPlayer::noOutputBoundaryIDChanged })
            connect(m_inputs.preview, signal, this, &TransitionView::refreshPreview);
}

QString TransitionView::junction() const { return SpokenNames::junction(m_inputs.from, m_inputs.to); }

QWidget* TransitionView::makeBarsField(int64_t bars, const QString& help, std::function<void(int64_t)> commit)
{
    if (m_inputs.live) {
        m_barsEdit = new QLineEdit(QLocale().toString(qlonglong(bars)));
        m_barsEdit->setObjectName(QStringLiteral("barsField"));
        m_barsEdit->setFixedWidth(34);
        m_barsEdit->setAlignment(Qt::AlignCenter);
        m_barsEdit->setFont(TextStyles::font(TextStyle::caption));
        m_barsEdit->setToolTip(help);
        // Whole numbers of 32 bits only: anything else never reaches the transition.
        m_barsEdit->setValidator(new QIntValidator(m_barsEdit));
        QLineEdit* edit = m_barsEdit;
        // Fires on Return and also when the field loses focus, so an unchanged number must not be
        // committed. `bars` is the count this view was built with. Text is written and parsed with
        // the same locale, so grouped digits read back correctly.
        connect(edit, &QLineEdit::editingFinished, this, [edit, bars, commit] {
            bool ok = false;
            const int value = QLocale().toInt(edit->text(), &ok);
            if (!ok || value == bars)
                return;
            commit(value);
        });
        return m_barsEdit;
    }
    m_barsBox = new QLabel(QString::number(bars));
    m_barsBox->setFixedSize(34, 21);
    m_barsBox->setAlignment(Qt::AlignCenter);
    m_barsBox->setFont(TextStyles::font(TextStyle::caption));
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.15);
    // HexArgb carries the alpha into the style sheet, which keeps the outline at 15 percent of the
    // text colour.
    m_barsBox->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 5px; }")
                                 .arg(palette().color(QPalette::Base).name(QColor::HexArgb), outline.name(QColor::HexArgb)));
    return m_barsBox;
}

// Empties the slot and builds it again from the player's state, matched by the earlier item's id.
// It runs once at construction and then on the player's signals, so it can be entered from a click
// on the very button it replaces.
void TransitionView::refreshPreview()
{
    if (!m_previewSlot)
        return;
    QLayout* slot = m_previewSlot->layout();
    // Has to be read before the old button is taken out and its pointer cleared.
    const bool focused = m_previewButton && m_previewButton->hasFocus();
    // The old face goes once the new one holds the focus it had.
    std::vector<QWidget*> old;
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* gone = item->widget())
            old.push_back(gone);
        // takeAt passes the layout item to the caller, and deleting it leaves the widget alive.
        delete item;
    }
    // Runs at either exit, the early one for the look-alike included. deleteLater is needed
    // because the old button may still be emitting the click that led here. Declared after `old`,
    // it is destroyed first, so its reference is still valid.
    struct Retire {
        std::vector<QWidget*>& widgets;
        ~Retire()
        {
            for (QWidget* w : widgets) {
                w->hide();
                w->deleteLater();
            }
        }
    } retire { old };
    // Cleared so that the accessors and setAccent can't reach widgets about to be deleted.
    m_previewButton = nullptr;
    m_previewImage = nullptr;
    m_noOutputNote = nullptr;
    const QUuid id = m_inputs.from.id;
    // An empty optional never equals an id, so an idle player makes both tests false.
    const bool playing = m_inputs.preview && m_inputs.preview->playingBoundaryID() == id;
    const bool preparing = m_inputs.preview && m_inputs.preview->preparingBoundaryID() == id;
    const QColor tint = playing ? m_accent : TextStyles::secondary(palette());
    const QString symbol = playing ? QStringLiteral("stop.circle.fill") : QStringLiteral("play.circle");
    if (!m_inputs.live) {
        auto* face = new QLabel;
        face->setPixmap(SymbolIcon::pixmap(symbol, QSize(12, 12), tint));
        m_previewImage = face;
        slot->addWidget(face);
        m_previewFace = symbol;
        return;
    }
    m_previewButton = new QToolButton;
    m_previewButton->setAutoRaise(true);
    m_previewButton->setFocusPolicy(Qt::TabFocus);
    const bool lacking = m_inputs.preview && m_inputs.preview->noOutputBoundaryID() == id;
    m_previewButton->setToolTip(lacking ? PreviewSink::noOutputText()
                                        : QStringLiteral("Preview this transition, a dry sum of both songs' stems (with transpose), no click/guide/FX."));
    if (lacking) {
        // Told beside the button: nothing can be heard until an output is there.
        auto* note = new QLabel(PreviewSink::noOutputText());
        note->setObjectName(QStringLiteral("noOutputNote"));
        note->setFont(TextStyles::font(TextStyle::caption));
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, TextStyles::secondary(palette()));
        note->setPalette(p);
        m_noOutputNote = note;
    }
    // The handler owns copies of both items and the transition, and toggle gets references to
    // those. They outlast a rebuild during the call, since the old button is deleted later.
    const Inputs inputs = m_inputs;
    connect(m_previewButton, &QToolButton::clicked, this, [inputs] {
        if (inputs.preview)
            inputs.preview->toggle(inputs.from, inputs.to, inputs.transition);
    });
    if (preparing) {
        // A child of the button, not a neighbour: 14 px centred in 18 leaves 2 on each side. The
        // button stays in place beneath it, so a click while the audio is being read still reaches
        // toggle, which then stops the reading.
        auto* spin = new Spinner(m_previewButton);
        m_previewButton->setFixedSize(18, 18);
        spin->move(2, 2);
        m_previewFace = QStringLiteral("spinner");
    } else {
        m_previewButton->setIcon(QIcon(SymbolIcon::pixmap(symbol, QSize(12, 12), tint)));
        m_previewButton->setIconSize(QSize(12, 12));
        m_previewFace = symbol;
    }
    m_previewButton->setObjectName(QStringLiteral("previewJunction"));
    m_previewButton->setAccessibleName((playing ? QStringLiteral("Stop the preview of the transition ") : QStringLiteral("Preview the transition "))
        + SpokenNames::junction(m_inputs.from, m_inputs.to));
    slot->addWidget(m_previewButton);
    if (m_noOutputNote)
        slot->addWidget(m_noOutputNote);
    // Comes after the button has joined the slot and before `retire` hides the old one, so
    // keyboard focus stays on the preview through a change of face.
    if (focused)
        m_previewButton->setFocus(Qt::OtherFocusReason);
}

void TransitionView::setAccent(const QColor& accent)
{
    if (accent == m_accent)
        return;
    // Stored before the repainting, so a later refreshPreview also uses the new colour.
    m_accent = accent;
    if (m_inputs.transition != m_inputs.context.defaultTransition)
        m_chip->setColor(accent);
    if (m_meterNote) {
        QPalette p = m_meterNote->palette();
        p.setColor(QPalette::WindowText, accent);
        m_meterNote->setPalette(p);
    }
    if (m_crossfade && m_crossfade->property("on").toBool()) {
        m_crossfade->setIcon(QIcon(AccentFade::symbol(QStringLiteral("checkmark.square.fill"), QSize(10, 10), accent)));
        QPalette p = m_crossfade->palette();
        p.setColor(QPalette::ButtonText, accent);
        m_crossfade->setPalette(p);
    }
    // Of the preview faces only the stop symbol is drawn in the accent. Either the button or the
    // look-alike label exists, never both.
    if (m_previewFace == QStringLiteral("stop.circle.fill")) {
        const QPixmap face = AccentFade::symbol(m_previewFace, QSize(12, 12), accent);
        if (m_previewButton)
            m_previewButton->setIcon(QIcon(face));
        if (m_previewImage)
            m_previewImage->setPixmap(face);
    }
}

// While live this is the text in the field, including digits typed but not yet committed.
QString TransitionView::barsShown() const
{
    if (m_barsEdit)
        return m_barsEdit->text();
    if (m_barsBox)
        return m_barsBox->text();
    return {};
}

QString TransitionView::unitText() const { return m_unit ? m_unit->text() : QString(); }

QString TransitionView::previewFace() const { return m_previewSlot ? m_previewFace : QString(); }

QString TransitionView::meterNoteShown() const { return m_meterNote ? m_meterNote->text() : QString(); }
