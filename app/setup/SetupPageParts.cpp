/*
 * Makes the small labels, badges and chips used on the set-up pages, and holds helpers that
 * reorder or empty layouts and keep Return inside a field. The chip strip paints its numbers
 * itself instead of using child widgets: chipRect() places a chip for both painting and tooltips,
 * and sizeHint() counts with the same spacing, so the three must change together. clearLayout()
 * passes widgets to discard(), which delays their deletion until the event loop runs.
 */
#include "SetupPageParts.h"

#include "ui/SymbolIcon.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>

namespace SetupPageParts {

namespace {

// A rounded box behind its children.
class Capsule : public QWidget {
public:
    Capsule(const QColor& fill, double radius, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        // A negative radius stands for half the current height, so the ends stay round whatever
        // the height: 16 pixels high gives 8.
        const double r = m_radius < 0 ? height() / 2.0 : m_radius;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    QColor m_fill;
    double m_radius;
};

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

QColor secondary() { return QColor(0x6e, 0x6e, 0x73); }
QColor tertiary() { return QColor(0xa0, 0xa0, 0xa5); }

// The bool parameter hides the namespace's secondary() in here; the colour comes from TextStyles
// and a default palette, not from the fixed gray.
QLabel* label(const QString& text, TextStyle style, bool secondary, QFont::Weight weight)
{
    return TextStyles::plainLabel(text, style, secondary ? TextStyles::secondary(QPalette()) : QColor(), weight);
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color)
{
    return SymbolIcon::pixmap(name, QSize(size, size), color);
}

QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(name, size, color));
    label->setFixedSize(size, size);
    label->setObjectName(QStringLiteral("symbol:") + name);
    return label;
}

QLabel* text(const QString& content, double pointSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so a name containing tags is never taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    QFont f = label->font();
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    label->setFont(f);
    // An invalid colour, the default argument, leaves the label's palette alone.
    if (color.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    return label;
}

// The lit numbers must come in ascending order, because isLit() searches them by halves.
SongChipStrip::SongChipStrip(int64_t count, std::vector<int64_t> lit, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_lit(std::move(lit))
{
    setObjectName(QStringLiteral("songChips"));
    QFont f = font();
    f.setPointSizeF(8);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    // Every chip is as wide as the last number needs, plus 6 pixels, and at least 15. A count of 0
    // is measured as 1.
    m_width = std::max(15, QFontMetrics(f).horizontalAdvance(QString::number(std::max<int64_t>(count, 1))) + 6);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SongChipStrip::set(int64_t count, std::vector<int64_t> lit)
{
    if (count == m_count && lit == m_lit)
        return;
    m_count = count;
    m_lit = std::move(lit);
    m_width = std::max(15, QFontMetrics(font()).horizontalAdvance(QString::number(std::max<int64_t>(count, 1))) + 6);
    // The width may have changed too, as from 9 to 10 songs, so the layout has to ask for the size
    // hint again before the repaint is enough.
    updateGeometry();
    update();
}

bool SongChipStrip::isLit(int64_t n) const { return std::binary_search(m_lit.begin(), m_lit.end(), n); }

// Chips are numbered from 1. At a width of 15 they start 18 apart, so chip 3 begins at 36.
QRect SongChipStrip::chipRect(int64_t n) const
{
    return QRect(int(n - 1) * (m_width + 3), 0, m_width, height());
}

QStringList SongChipStrip::helps() const
{
    QStringList out;
    for (int64_t n = 1; n <= m_count; ++n)
        out << (isLit(n) ? QStringLiteral("In song ") : QStringLiteral("Not in song ")) + QString::number(n);
    return out;
}

QSize SongChipStrip::sizeHint() const
{
    const int h = QFontMetrics(font()).height() + 4;
    // The last chip has no gap after it: four chips of 15 take 4 * 18 - 3 = 69 pixels. Without
    // songs the strip has no width.
    return QSize(m_count > 0 ? int(m_count) * (m_width + 3) - 3 : 0, h);
}

void SongChipStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0x34, 0xc7, 0x59);
    for (int64_t n = 1; n <= m_count; ++n) {
        const bool lit = isLit(n);
        const QRect r = chipRect(n);
        // Reset for every chip, or the text pen of the one before would outline this box.
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? withAlpha(green, 0.28) : withAlpha(Qt::gray, 0.12));
        p.drawRoundedRect(QRectF(r), 4, 4);
        p.setPen(lit ? green.darker(130) : secondary());
        p.drawText(r, Qt::AlignCenter, QString::number(n));
    }
}

bool SongChipStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        for (int64_t n = 1; n <= m_count; ++n)
            if (chipRect(n).contains(at)) {
                // Given the chip's rectangle, Qt takes the tip away once the pointer leaves that
                // chip. Over a gap no chip matches, and the tip is hidden below.
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), helps().at(int(n - 1)), this, chipRect(n));
                return true;
            }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

QString kindSymbol(const QString& kind)
{
    if (kind == QStringLiteral("GroupTrack"))
        return QStringLiteral("folder");
    if (kind == QStringLiteral("MidiTrack"))
        return QStringLiteral("pianokeys");
    return QStringLiteral("waveform");
}

// Any kind other than AudioTrack gets the MIDI face. The icon and the text are made without a
// parent and get the capsule as theirs from its layout.
QWidget* kindBadge(const QString& kind, QWidget* parent)
{
    const bool audio = kind == QStringLiteral("AudioTrack");
    auto* box = new Capsule(withAlpha(Qt::gray, 0.15), -1, parent);
    box->setObjectName(QStringLiteral("kindBadge"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(3);
    row->addWidget(symbol(audio ? QStringLiteral("waveform") : QStringLiteral("pianokeys"), 9, secondary()));
    row->addWidget(text(audio ? QStringLiteral("Audio") : QStringLiteral("MIDI"), 8, QFont::Medium, secondary()));
    return box;
}

void discard(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    // Without a parent nothing else will delete the widget, so the deleteLater() that follows is
    // what frees it.
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clearLayout(QLayout* layout)
{
    // takeAt() hands over the item, which must be deleted here. For an inner layout the item is
    // the layout itself, so it is emptied first. Spacers and layouts have no widget, and discard()
    // ignores null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        discard(item->widget());
        delete item;
    }
}

namespace {

class ReturnKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return QObject::eventFilter(watched, event);
        // Claimed before any shortcut, then swallowed.
        event->accept();
        // An accepted ShortcutOverride makes Qt send the key on as an ordinary press instead of
        // firing a shortcut. That press then comes through here and is stopped, so the field's own
        // key handler does not run for it.
        return event->type() == QEvent::KeyPress;
    }
};

} // namespace

// The field is the filter's parent, so the two go together.
void keepReturn(QWidget* field) { field->installEventFilter(new ReturnKeeper(field)); }

// Going from A, B, C to C, A, B moves C alone: once it is in front, A and B already match. Widgets
// of the layout that are not in the list end up behind those that are. A moved widget comes back
// with stretch 0 and no alignment.
void placeInOrder(QBoxLayout* layout, const QList<QWidget*>& widgets, int at)
{
    for (int i = 0; i < widgets.size(); ++i) {
        QWidget* w = widgets[i];
        QLayoutItem* item = layout->itemAt(at + i);
        if (item && item->widget() == w)
            continue;
        layout->removeWidget(w);
        layout->insertWidget(at + i, w);
    }
}

} // namespace SetupPageParts
