#pragma once
// The right half of the main window: the set's name and count, the running order (or, in Live
// mode, the set open in Live), and the footer with the merge switch, the status line and the
// build row: "Recent", "Project folder", "Review" (which opens the Set Up window) and the
// settings button. The pane appends dropped songs, and asks for a control-lane check when it is
// first shown and whenever the running order's songs change.
#include "document/LiveVersion.h"
#include "document/Draft.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DropIndex;
class FireGlow;
class LiveInspectorContent;
class LiveModeButton;
class ElidingLabel;
class InsertionLine;
class Pulsing;
class QCalendarWidget;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RunningOrderList;
class StatusLine;
class TransitionPreviewPlayer;
class ZelkLiveModel;
class ZelkModel;

// The custom cut-off of the recent sets: a calendar up to today, "Cancel" and "Apply".
class CutoffSheet : public QDialog {
    Q_OBJECT
public:
    CutoffSheet(const QDate& start, const QDate& today, const QColor& accent, QWidget* parent);
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }

private:
    QCalendarWidget* m_calendar;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};

class RunningOrderPane : public QWidget {
    Q_OBJECT
public:
    explicit RunningOrderPane(ZelkModel& model, QWidget* parent = nullptr);
    ~RunningOrderPane() override;

    // How the pane opens a window by its id ("setupReview").
    void setOpenWindow(std::function<void(const QString&)> open) { m_openWindow = std::move(open); }
    // The clock the recent-sets window is measured from.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // ---- Recent sets
    static std::optional<QDateTime> recentsCutoff(const QDateTime& now, const QString& window, double customCutoff);
    static QString recentsWindowLabel(const QString& window, const std::optional<QDateTime>& cutoff);
    static QString recentRowTitle(const Draft& draft);
    static QString abbreviatedDate(const QDateTime& date);
    QString recentsWindowRaw() const;
    double recentsCustomCutoff() const;
    std::optional<QDateTime> recentsCutoff() const;
    QString recentsWindowLabel() const;
    QMenu* recentsMenu() const { return m_recentsMenu; }
    // Fills the "Recent" menu afresh.
    void buildRecentsMenu();
    void setRecentsWindow(const QString& window);
    void openCustomCutoff();
    void applyCutoff();
    void cancelCutoff();
    const QDateTime& customDate() const { return m_customDate; }
    void setCustomDate(const QDateTime& date) { m_customDate = date; }
    CutoffSheet* cutoffSheet() const { return m_cutoffSheet; }

    // ---- Drops onto the pane
    bool dropOnPane(const QStringList& texts);
    void paneDropTargeted(bool inside);
    DropIndex* dropIndex() const { return m_dropIndex; }

    // ---- Parts, for looking at
    QLineEdit* nameField() const { return m_name; }
    QLabel* liveTitle() const { return m_liveTitle; }
    QLabel* liveFlame() const { return m_liveFlame; }
    QLabel* countLabel() const { return m_count; }
    RunningOrderList* list() const { return m_list; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* liveInspector() const { return m_inspector; }
    QWidget* orderArea() const { return m_orderArea; }
    InsertionLine* bottomLine() const { return m_bottomLine; }
    QWidget* mergeToggle() const { return m_merge; }
    StatusLine* statusLabel() const { return m_status; }
    QToolButton* recentButton() const { return m_recent; }
    QCheckBox* projectFolderBox() const { return m_projectFolder; }
    QPushButton* reviewButton() const { return m_review; }
    QWidget* workingIndicator() const { return m_working; }
    QString workingText() const;
    QToolButton* settingsButton() const { return m_settings; }
    QWidget* settingsSheet() const { return m_settingsSheet; }
    TransitionPreviewPlayer* preview() const { return m_preview; }
    QColor reviewTint() const;
    QColor reviewForeground() const;
    bool reviewPulsing() const;
    // The Live accent of a Live version: orange for Live 12, blue for Live 11.
    static QColor liveAccent(LiveVersion version);

    // ---- Live mode
    LiveModeButton* liveModeButton() const { return m_liveButton; }
    FireGlow* fireGlow() const { return m_glow; }
    // Present when the model has a Live model.
    LiveInspectorContent* liveInspectorContent() const { return m_liveInspector; }
    // The running order differs from the set open in Live.
    bool orderDiffers() const { return m_orderDiffers; }

    void openSetUp();

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* buildHeader();
    QWidget* buildOrderArea();
    QWidget* buildEmptyHint();
    QWidget* buildInspector();
    LiveInspectorContent* buildLiveInspector(ZelkLiveModel* live);
    QVBoxLayout* buildFooter();
    QHBoxLayout* buildBuildRow();
    QWidget* buildWorkingIndicator();
    void connectModel();
    void follow();
    void followItems();
    void followReview();
    void followDropIndex();
    QList<QUrl> songURLs() const;

    ZelkModel& m_model;
    std::function<void(const QString&)> m_openWindow;
    std::function<QDateTime()> m_now;
    TransitionPreviewPlayer* m_preview;
    DropIndex* m_dropIndex;
    QDateTime m_customDate;
    bool m_shownOnce = false;
    QList<QUrl> m_songURLs;

    QLineEdit* m_name;
    QLabel* m_liveFlame;
    QLabel* m_liveTitle;
    QLabel* m_count;
    QWidget* m_orderArea;
    QStackedWidget* m_stack;
    RunningOrderList* m_list;
    QWidget* m_empty;
    QWidget* m_inspector;
    QLabel* m_inspectorText;
    InsertionLine* m_bottomLine;
    QWidget* m_merge;
    StatusLine* m_status;
    QToolButton* m_recent;
    QMenu* m_recentsMenu;
    QCheckBox* m_projectFolder;
    QPushButton* m_review;
    Pulsing* m_reviewPulse;
    QWidget* m_working;
    QLabel* m_workingText;
    QToolButton* m_settings;
    QPointer<CutoffSheet> m_cutoffSheet;
    QPointer<QWidget> m_settingsSheet;

    // ---- Live mode
    void followLive();
    LiveModeButton* m_liveButton = nullptr;
    FireGlow* m_glow = nullptr;
    LiveInspectorContent* m_liveInspector = nullptr;
    std::shared_ptr<QHash<QUrl, QStringList>> m_cardLabelCache;
    bool m_orderDiffers = false;
    bool m_liveFollowQueued = false;
};
