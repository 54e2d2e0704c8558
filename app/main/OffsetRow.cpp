/*
 * Shows one song with its distance in semitones and offers it for adding, by button, by double
 * click or by dragging it out. Everything visible is written by follow() from the stored value, at
 * construction and again when setValue sees a visible difference. A drag is prepared by a left
 * press, which notes its position, and starts from the mouse move that has gone far enough from
 * there.
 */
#include "OffsetRow.h"

#include "library/LibraryConverter.h"
#include "ui/SongTitleText.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"
#include "ui/TextStyles.h"
#include "ui/VersionBadge.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

// The offset on a rounded tint of its colour (the palette's Window).
class OffsetChip : public QLabel {
public:
    OffsetChip() { setContentsMargins(6, 3, 6, 3); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        // Only one painter may be active on a widget at a time, so this one ends before the label
        // opens its own to draw the text over the tint.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

OffsetRow::OffsetRow(Value value, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_chip(new OffsetChip)
    , m_badge(new VersionBadge(QString(), QColor()))
    , m_title(new QLabel)
    , m_key(new Pill(QString(), SystemColors::teal()))
    , m_tempo(new Pill(QString(), QColor()))
    , m_add(new QToolButton)
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    QFont chipFont = TextStyles::monospaced(12);
    chipFont.setWeight(QFont::DemiBold);
    m_chip->setFont(chipFont);
    m_chip->setTextFormat(Qt::PlainText);
    line->addWidget(m_chip);
    line->addWidget(m_badge);
    QFont titleFont = TextStyles::font(TextStyle::body);
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_title->setTextFormat(Qt::RichText);
    // The title's own width is ignored, so a long title cannot push the pills or the button out;
    // its stretch gives it the space left over, and at least 20 pixels.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(20);
    line->addWidget(m_title, 1);
    line->addSpacing(6);
    line->addWidget(m_key);
    line->addWidget(m_tempo);
    m_add->setAutoRaise(true);
    m_add->setIconSize(QSize(16, 16));
    m_add->setAccessibleName(QStringLiteral("Add"));
    m_add->setCursor(Qt::PointingHandCursor);
    // The callback is looked up at the click, so one handed in later by setValue is the one that
    // runs.
    connect(m_add, &QToolButton::clicked, this, [this] {
        if (m_value.onAdd)
            m_value.onAdd();
    });
    line->addWidget(m_add);
    follow();
}

void OffsetRow::setValue(Value value)
{
    const bool same = value.song == m_value.song && value.offset == m_value.offset && value.color == m_value.color
        && (value.version ? std::optional(value.version->text) : std::nullopt)
            == (m_value.version ? std::optional(m_value.version->text) : std::nullopt);
    // Stored even when nothing visible changed: onAdd cannot be compared, and the new one has to
    // replace the old.
    m_value = std::move(value);
    if (!same)
        follow();
}

// Only positive numbers need a sign added: 2 gives "+2", 0 gives "0" and -3 gives "-3".
QString OffsetRow::offsetText(int offset) { return offset >= 1 ? QStringLiteral("+%1").arg(offset) : QString::number(offset); }

void OffsetRow::follow()
{
    const Song& song = m_value.song;
    const QColor color = m_value.color;
    // The tint is the text's colour at 18% opacity; it travels in the palette's Window role, where
    // the chip's paintEvent picks it up.
    QColor fill = color;
    fill.setAlphaF(0.18f);
    m_chip->setText(offsetText(m_value.offset));
    QPalette chip = m_chip->palette();
    chip.setColor(QPalette::WindowText, color);
    chip.setColor(QPalette::Window, fill);
    m_chip->setPalette(chip);
    m_badge->setVisible(m_value.version.has_value());
    if (m_value.version) {
        m_badge->setText(m_value.version->text);
        m_badge->setColor(QColor::fromRgbF(float(m_value.version->color.red), float(m_value.version->color.green),
            float(m_value.version->color.blue)));
    }
    m_title->setText(SongTitleText::toHtml(SongTitleText::styledText(song.titleWithSlashes(), song.nameTags, song.color(), palette())));
    m_title->setToolTip(song.titleWithSlashes());
    const auto key = song.keyLabel();
    m_key->setVisible(key.has_value());
    m_key->setText(key.value_or(QString()));
    m_tempo->setVisible(song.bpm.has_value());
    m_tempo->setText(song.bpm ? LibraryConverter::formatBPM(*song.bpm) : QString());
    m_tempo->setColor(TextStyles::secondary(palette()));
    m_add->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("plus.circle.fill"), QSize(16, 16), TextStyles::secondary(palette()))));
}

void OffsetRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void OffsetRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // The distance is across plus down: with a start distance of 10, a move of 6 across and 5 down
    // makes 11 and starts the drag, while 3 and 4 make 7 and do not.
    if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec, which returns only when the drag is over, so one press starts one drag.
    m_pressAt.reset();
    auto* data = new QMimeData;
    // The song travels as plain text, the form the running order's drop area checks for.
    data->setText(ZelkModel::urlText(m_value.song.id));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->exec(Qt::CopyAction);
}

void OffsetRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_value.onAdd)
        m_value.onAdd();
}
