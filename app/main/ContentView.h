#pragma once
// The main window's content: the header bar over the two panes (library left, running order
// right), the busy overlay while a build runs, and the accent of the chosen Live version on
// every control.
#include <QColor>
#include <QPointer>
#include <QWidget>

class AddSongSheet;
class AppUpdater;
class FocusRing;
class HeaderBar;
class QLabel;
class QProgressBar;
class QPushButton;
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
    // A bar of done of total with the step's message; indeterminate until the first report and
    // whenever the total is unknown (0 or less).
    void setProgress(qint64 done, qint64 total, const QString& message);
    QString message() const;
    QLabel* messageLabel() const { return m_message; }
    // The "Cancel" button shows only while the work can still stop.
    void setCancellable(bool cancellable);
    QPushButton* cancelButton() const { return m_cancel; }

    static QString captionText();

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The keyboard stays on the card: Tab cycles in it, keys and shortcuts end in it, and focus
    // given to anything under it comes back.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void takeFocus(Qt::FocusReason reason);
    QWidget* m_card;
    QProgressBar* m_progress;
    QLabel* m_headline;
    QLabel* m_caption;
    QLabel* m_message;
    QPushButton* m_cancel;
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
    // The add-song sheet, while the model's addingSong is up.
    AddSongSheet* addSongSheet() const;
    // The accent of prominent buttons (the palette's Highlight carries it too).
    QColor accent() const { return m_accent; }

    static constexpr int minimumWidth = 1040;
    static constexpr int minimumHeight = 640;

    // Where the keyboard starts: the library's search field, or the songs folder's Browse
    // button while there is no library.
    QWidget* startingFocus() const;
    // The ring around the focused control.
    FocusRing* focusRing() const { return m_ring; }

protected:
    // Tab and Shift+Tab go in reading order: the header, the library with each row's add
    // button, the running order top to bottom with each row's controls, then the footer.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    void followMerging();
    // Gives the focus back after a build: to the running-order row last acted on, else where
    // the keyboard starts.
    void focusAfterBuild();
    void followAccent();
    void followAddingSong();

    ZelkModel& m_model;
    HeaderBar* m_header;
    QSplitter* m_splitter;
    QWidget* m_library;
    RunningOrderPane* m_runningOrder;
    BusyOverlay* m_overlay = nullptr;
    QPointer<AddSongSheet> m_addSongSheet;
    QColor m_accent;
    FocusRing* m_ring = nullptr;
    bool m_focusedOnce = false;
};
