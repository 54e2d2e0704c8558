// The Returns page's final returns: each one's letter, name, output and removal, standing aside
// faded while no song return feeds it.
#include "ReturnsReviewView.h"

#include "ui/FieldStart.h"
#include "ui/Motion.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

namespace {

// An unused final return stands aside, faded.
constexpr double asideShift = 30;
// The low end of the fade; a final return in use stands at full opacity.
constexpr double asideOpacity = 0.4;

} // namespace

// The row is built anew each time, so the earlier use state is kept in m_finalInUse and compared
// here. A final return seen for the first time has no earlier state and is placed at once, without
// motion.
QWidget* ReturnsReviewView::finalReturnRow(const ReturnsReview::FinalReturn& final, int)
{
    const QUuid id = final.id;
    const QColor color = m_review.finalReturnColor(id);
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    const bool inUse = m_review.finalReturnInUse(id);
    const auto was = m_finalInUse.constFind(id);
    // The old value must be read before the insert below overwrites it.
    const bool changed = was != m_finalInUse.constEnd() && *was != inUse;
    m_finalInUse.insert(id, inUse);
    layout->setContentsMargins(inUse ? 0 : int(asideShift), 0, 0, 0);
    auto* dot = new RouteDot(8, color, false);
    layout->addWidget(dot);
    registerDot(ReturnsReview::anchorID(id), dot);
    layout->addWidget(finalCard(final, color));
    layout->addStretch(1);
    // An unused row needs the effect to look faded, and a row about to move needs it in both
    // directions, since startFinalMotion takes the effect from the holder without checking. A row
    // resting in use has none.
    if (!inUse || (changed && !Motion::reduceMotion())) {
        auto* faded = new QGraphicsOpacityEffect(holder);
        faded->setOpacity(asideOpacity);
        holder->setGraphicsEffect(faded);
    }
    if (changed && !Motion::reduceMotion())
        startFinalMotion(id, holder, layout, inUse);
    return holder;
}

// The card in the final return's colour: its letter, name, output, device warning and removal.
QFrame* ReturnsReviewView::finalCard(const ReturnsReview::FinalReturn& final, const QColor& color)
{
    // The lambdas and maps work by id, not by reference to the final return, so a callback looks
    // it up again in the model when it runs.
    const QUuid id = final.id;
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("finalCard"));
    // The selector names the card's object, so the labels and fields inside do not take on its
    // border and background.
    card->setStyleSheet(QStringLiteral("QFrame#finalCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(rgba(color, 0.1), rgba(color, 0.5)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(finalLetterLabel(id, color));
    row->addWidget(finalNameEdit(final));
    row->addWidget(finalOutputCombo(final));
    // The map gets an entry only when there is a device, so looking up a warning by id may find
    // nothing.
    if (final.hasDevice) {
        auto* warning = new QLabel;
        warning->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(12, 12), QColor(255, 149, 0)));
        warning->setToolTip(QStringLiteral("A song's return here carries an FX device: the first one is kept."));
        m_finalWarnings.insert(id, warning);
        row->addWidget(warning);
    }
    row->addWidget(finalRemoveControl(id));
    return card;
}

QLabel* ReturnsReviewView::finalLetterLabel(const QUuid& id, const QColor& color)
{
    auto* letter = new QLabel(m_review.finalReturnLetter(id));
    QFont mono = TextStyles::monospaced(double(TextStyles::font(TextStyle::callout).pixelSize()));
    mono.setBold(true);
    letter->setFont(mono);
    QPalette p = letter->palette();
    p.setColor(QPalette::WindowText, color);
    letter->setPalette(p);
    // A common least width keeps the name fields aligned whether the letter is narrow or wide.
    letter->setMinimumWidth(18);
    letter->setToolTip(QStringLiteral("Ableton labels returns A/B/C by position automatically: it isn't part of the name."));
    m_finalLetters.insert(id, letter);
    return letter;
}

QLineEdit* ReturnsReviewView::finalNameEdit(const ReturnsReview::FinalReturn& final)
{
    const QUuid id = final.id;
    auto* name = new QLineEdit(final.name);
    name->setPlaceholderText(QStringLiteral("Return name"));
    // 140 wide where there is room; it gives way first, so a narrow window cuts nothing.
    name->setMinimumWidth(80);
    name->setMaximumWidth(140);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // textEdited fires for typing but not for setText, so filling the field by code writes nothing
    // back to the model.
    connect(name, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        // Written as typed; the rows stay, so the field keeps the keyboard.
        m_typing = true;
        // m_typing is up exactly while the name is written, so whatever reacts during this call
        // can tell typing from other changes. It must be lowered right after, or later changes
        // would pass for typing too.
        m_review.setFinalReturnName(id, text);
        m_typing = false;
    });
    FieldStart::keep(name);
    m_finalNames.insert(id, name);
    return name;
}

QComboBox* ReturnsReviewView::finalOutputCombo(const ReturnsReview::FinalReturn& final)
{
    const QUuid id = final.id;
    auto* output = new QComboBox;
    output->setFixedWidth(120);
    for (const auto& choice : m_review.outputChoices()) {
        // The label is shown and the target travels as the item's data; the target is what gets
        // compared and written.
        output->addItem(choice.label, choice.target);
        if (choice.target == final.output)
            output->setCurrentIndex(output->count() - 1);
    }
    // activated comes from the user's choice alone, so selecting the present output while filling
    // the list does not write to the model.
    connect(output, &QComboBox::activated, this, [this, id, output](int index) { m_review.setFinalReturnOutput(id, output->itemData(index).toString()); });
    m_finalOutputs.insert(id, output);
    return output;
}

QToolButton* ReturnsReviewView::finalRemoveControl(const QUuid& id)
{
    auto* remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setIcon(symbol(QStringLiteral("trash"), secondary(), 12));
    // Removal is open only at a count of zero, so no song return is left pointing at a final
    // return that is gone.
    remove->setEnabled(m_review.songReturnCount(id) == 0);
    remove->setToolTip(m_review.removeTooltip(id));
    connect(remove, &QToolButton::clicked, this, [this, id] { m_review.removeFinalReturn(id); });
    m_finalRemoves.insert(id, remove);
    return remove;
}

// Coming into use the row slides back and brightens; going out of use, the other way.
void ReturnsReviewView::startFinalMotion(const QUuid& id, QWidget* holder, QHBoxLayout* layout, bool inUse)
{
    const Motion::Curve curve = Motion::move();
    // The holder owns the animation, so rebuilding the row ends a running motion with it.
    auto* motion = new QVariantAnimation(holder);
    motion->setObjectName(QStringLiteral("finalReturnMotion"));
    motion->setDuration(curve.milliseconds);
    motion->setEasingCurve(curve.easing);
    // The animated value says how far the row is in use: 0 is aside and faded, 1 is in place and
    // opaque.
    motion->setStartValue(inUse ? 0.0 : 1.0);
    motion->setEndValue(inUse ? 1.0 : 0.0);
    // Relies on finalReturnRow having set the effect before this call.
    auto* faded = static_cast<QGraphicsOpacityEffect*>(holder->graphicsEffect());
    const auto place = [layout, faded](double used) {
        // Halfway, at 0.5, the margin is 30 * 0.5 = 15 and the opacity 0.4 + 0.6 * 0.5 = 0.7.
        layout->setContentsMargins(int(std::lround(asideShift * (1 - used))), 0, 0, 0);
        faded->setOpacity(asideOpacity + (1 - asideOpacity) * used);
    };
    // finalReturnRow has already given the layout its end margin, so the row is put back to the
    // start before the animation runs; otherwise it could show a frame at its goal first.
    place(inUse ? 0.0 : 1.0);
    connect(motion, &QVariantAnimation::valueChanged, holder, [place](const QVariant& value) { place(value.toDouble()); });
    // Clearing the effect deletes it, and place still holds a pointer to it, so this waits until
    // the last value has been applied. Going out of use keeps the effect, which holds the row at
    // 0.4.
    connect(motion, &QVariantAnimation::finished, holder, [holder, inUse] {
        if (inUse)
            holder->setGraphicsEffect(nullptr);
    });
    m_finalMotions.insert(id, motion);
    motion->start();
}
