/*
 * Builds a read-only group of caption-sized rows from a parsed chart, all in the constructor;
 * nothing refreshes them afterwards. Each row passes its value through ChartMetaRow::shown, so a
 * missing value still keeps its line, whereas the arrangement part is created only when the chart
 * lists one. A row's label doubles as its object name, which is how row() finds it again.
 */
#include "ui/chart/ChartMetaBox.h"

#include "ui/TextStyles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* captionLabel(const QString& text, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Chart text comes from outside, so plain format keeps something like "<b>" literal instead of
    // letting QLabel detect rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyles::font(TextStyle::caption));
    if (secondary) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, TextStyles::secondary(p));
        label->setPalette(p);
    }
    return label;
}

} // namespace

ChartMetaRow::ChartMetaRow(const QString& label, const std::optional<QString>& value, QWidget* parent)
    : QWidget(parent)
    , m_label(captionLabel(label, true, this))
    , m_value(captionLabel(shown(value), false, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Every row has its own layout, so this shared fixed width is what lines the values up in one
    // column.
    m_label->setFixedWidth(52);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(m_label, 0, Qt::AlignTop);
    row->addWidget(m_value, 1, Qt::AlignTop);
}

QString ChartMetaRow::shown(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return QStringLiteral("—");
    return *value;
}

std::optional<QString> ChartMetaBox::tempoText(std::optional<double> bpm)
{
    // NaN must stop here: it would pass both range comparisons below and reach the integer cast,
    // which is undefined for it.
    if (!bpm || !std::isfinite(*bpm))
        return std::nullopt;
    // Cuts toward zero without rounding, so 119.99 gives "119 bpm" and 0.5 gives "0 bpm".
    const double whole = std::trunc(*bpm);
    // Beyond a 64-bit integer there is no whole number to show.
    if (whole >= 9.2e18 || whole <= -9.2e18)
        return std::nullopt;
    return QString::number(qint64(whole)) + QStringLiteral(" bpm");
}

ChartMetaBox::ChartMetaBox(const ParsedChart& chart, const std::optional<QString>& title, QWidget* parent)
    : QGroupBox(QStringLiteral("From the chart"), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    const auto add = [this, column](const QString& label, const std::optional<QString>& value) {
        auto* row = new ChartMetaRow(label, value, this);
        // The lookup key for row(), so labels must stay distinct within the box.
        row->setObjectName(label);
        column->addWidget(row);
    };
    add(QStringLiteral("Title"), title);
    add(QStringLiteral("Artist"), chart.artist);
    add(QStringLiteral("Key"), chart.key);
    add(QStringLiteral("Tempo"), tempoText(chart.bpm));
    add(QStringLiteral("Time"), chart.timeSig);
    if (!chart.arrangement.isEmpty()) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        m_divider = divider;
        column->addSpacing(2);
        column->addWidget(divider);
        column->addSpacing(2);
        column->addWidget(captionLabel(QStringLiteral("Arrangement"), true, this));
        m_arrangement = captionLabel(chart.arrangement.join(QStringLiteral(", ")), true, this);
        m_arrangement->setWordWrap(true);
        column->addWidget(m_arrangement);
    }
}

ChartMetaRow* ChartMetaBox::row(const QString& label) const
{
    // An exact, case-sensitive match that yields null for an unknown label, including
    // "Arrangement", whose caption is a plain label.
    return findChild<ChartMetaRow*>(label, Qt::FindDirectChildrenOnly);
}
