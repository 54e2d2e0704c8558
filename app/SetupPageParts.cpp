/*
 * Builds the small labels and chips for the set-up pages. The kind badge and the song chip are
 * both a painted capsule with a row layout inside, filled with the same symbol and text labels
 * that are offered on their own. The labels go in without a parent and the layout hands them to
 * the capsule, which then owns them.
 */
#include "SetupPageParts.h"

#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>

namespace SetupPageParts {

namespace {

// A rounded box behind its children.
class Capsule : public QWidget {
public:
    // A negative radius asks for fully round ends, whatever the height turns out to be.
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
        // Worked out at each paint, since the layout sets the height: 16 pixels high with radius
        // -1 gives corners of 8.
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

QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::pixmap(name, QSize(size, size), color));
    label->setFixedSize(size, size);
    // The name carries the symbol, such as "symbol:folder", so a label can be found by what it
    // shows.
    label->setObjectName(QStringLiteral("symbol:") + name);
    return label;
}

QLabel* text(const QString& content, double pointSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Names may hold angle brackets or other markup; as plain text they are shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    QFont f = label->font();
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    label->setFont(f);
    // The default argument is an invalid colour, which leaves the label with the text colour it
    // inherits.
    if (color.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    return label;
}

QString kindSymbol(const QString& kind)
{
    // The match is exact, including case; a kind that is neither of these two, an empty one too,
    // gets the waveform.
    if (kind == QStringLiteral("GroupTrack"))
        return QStringLiteral("folder");
    if (kind == QStringLiteral("MidiTrack"))
        return QStringLiteral("pianokeys");
    return QStringLiteral("waveform");
}

QWidget* kindBadge(const QString& kind, QWidget* parent)
{
    // There are two forms only: exactly "AudioTrack" gives the audio one, and a different string
    // gives the MIDI one.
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

QWidget* songChip(int64_t number, bool lit, QWidget* parent)
{
    const QColor green(0x34, 0xc7, 0x59);
    auto* box = new Capsule(lit ? withAlpha(green, 0.28) : withAlpha(Qt::gray, 0.12), 4, parent);
    box->setObjectName(QStringLiteral("songChip"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(3, 2, 3, 2);
    QLabel* n = text(QString::number(number), 8, QFont::DemiBold, lit ? green.darker(130) : secondary());
    n->setAlignment(Qt::AlignCenter);
    // The chip's least width of 15 less its side margins of 3 each, so 9 are left for the number.
    // One-digit chips thus come out equally wide, and longer numbers can still widen theirs.
    n->setMinimumWidth(15 - 6);
    row->addWidget(n);
    box->setMinimumWidth(15);
    box->setToolTip((lit ? QStringLiteral("In song ") : QStringLiteral("Not in song ")) + QString::number(number));
    // Keeps the state readable from outside without judging it by the colours.
    box->setProperty("lit", lit);
    return box;
}

} // namespace SetupPageParts
