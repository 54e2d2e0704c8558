#pragma once
// What the chart says about the song: title, artist, key, tempo, time and its arrangement.
#include "chart/ParsedChart.h"

#include <QGroupBox>
#include <QWidget>

#include <optional>

class QLabel;

// One "label value" line; an absent or empty value shows an em dash.
class ChartMetaRow : public QWidget {
    Q_OBJECT
public:
    ChartMetaRow(const QString& label, const std::optional<QString>& value, QWidget* parent = nullptr);
    QLabel* labelLabel() const { return m_label; }
    QLabel* valueLabel() const { return m_value; }
    static QString shown(const std::optional<QString>& value);

private:
    QLabel* m_label;
    QLabel* m_value;
};

class ChartMetaBox : public QGroupBox {
    Q_OBJECT
public:
    ChartMetaBox(const ParsedChart& chart, const std::optional<QString>& title, QWidget* parent = nullptr);

    // "72 bpm" for 72.9; nothing without a tempo or for one with no whole-number value.
    static std::optional<QString> tempoText(std::optional<double> bpm);

    ChartMetaRow* row(const QString& label) const;
    // None without an arrangement.
    QLabel* arrangementLabel() const { return m_arrangement; }
    QWidget* arrangementDivider() const { return m_divider; }

private:
    QLabel* m_arrangement = nullptr;
    QWidget* m_divider = nullptr;
};
