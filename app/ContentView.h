#pragma once
// The main window's content: the header bar over the two panes (library left, running order
// right), the busy overlay while a build runs, and the accent of the chosen Live version on
// every control.
#include <QColor>
#include <QWidget>

class AppUpdater;
class HeaderBar;
class QLabel;
class QProgressBar;
class QSplitter;
class RunningOrderPane;
class ZelkModel;

class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget* parent = nullptr);

    void setHeadline(const QString& status);
    QString headline() const;
    QString caption() const;
    QProgressBar* progress() const { return m_progress; }

    static QString captionText();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_card;
    QProgressBar* m_progress;
    QLabel* m_headline;
    QLabel* m_caption;
};

class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(ZelkModel& model, AppUpdater& updater, QWidget* parent = nullptr);

    HeaderBar* header() const { return m_header; }
    QWidget* libraryPane() const { return m_library; }
    RunningOrderPane* runningOrderPane() const { return m_runningOrder; }
    QSplitter* splitter() const { return m_splitter; }
    // Present only while the model is merging.
    BusyOverlay* busyOverlay() const { return m_overlay; }
    // The accent of prominent buttons (the palette's Highlight carries it too).
    QColor accent() const { return m_accent; }

    static constexpr int minimumWidth = 1040;
    static constexpr int minimumHeight = 640;

private:
    void followMerging();
    void followAccent();

    ZelkModel& m_model;
    HeaderBar* m_header;
    QSplitter* m_splitter;
    QWidget* m_library;
    RunningOrderPane* m_runningOrder;
    BusyOverlay* m_overlay = nullptr;
    QColor m_accent;
};
