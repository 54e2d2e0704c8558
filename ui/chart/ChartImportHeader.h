#pragma once
// The chart import's header row: the detected format, the switch that shows the chart's PDF
// beside the editor (PDF charts only) and the chart-format help.
#include "chart/ParsedChart.h"

#include <QFrame>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

// The help in a popup frame under the button; Escape or a click outside closes it.
class ChartFormatPopover : public QFrame {
    Q_OBJECT
public:
    explicit ChartFormatPopover(QWidget* parent = nullptr);

Q_SIGNALS:
    void dismissed();

protected:
    void hideEvent(QHideEvent* event) override;
};

class ChartImportHeader : public QWidget {
    Q_OBJECT
public:
    ChartImportHeader(ChartFormat format, bool hasPDF, bool showOriginal, QWidget* parent = nullptr);

    bool showOriginal() const;
    void setShowOriginal(bool on);
    bool showFormatHelp() const { return m_showFormatHelp; }
    void setShowFormatHelp(bool on);

    QLabel* badge() const { return m_badge; }
    // None for a chart that did not come from a PDF.
    QCheckBox* originalSwitch() const { return m_original; }
    QToolButton* formatButton() const { return m_formatButton; }
    ChartFormatPopover* popover() const { return m_popover; }

Q_SIGNALS:
    void showOriginalChanged(bool on);

private:
    QLabel* m_badge;
    QCheckBox* m_original = nullptr;
    QToolButton* m_formatButton;
    ChartFormatPopover* m_popover = nullptr;
    bool m_showFormatHelp = false;
};
