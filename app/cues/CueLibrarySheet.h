#pragma once
// The cue library: for one guide family, every cue a song can say and the recording that says
// it. The user listens, adds, replaces and deletes their own recordings, answers which recording
// speaks a cue, makes families and lines another family's words up against this one. Everything
// is written to the sample tree at once and the sheet then reloads from disk; failures are one
// red line. Loads and the family listing run on the pool; only the newest load is shown.
#include "cues/AudioPreviewer.h"
#include "cues/CueLibraryModel.h"
#include "model/ModelEnvironment.h"

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class CuePrompts;
class GuideFamilyMenu;
class PreviewSink;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;

class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SegmentedControl;

class CueLibrarySheet : public QDialog, public CueLibraryModel {
    Q_OBJECT
public:
    using Loader = std::function<Loaded(const QString& family, const QString& root, const QString& compareFamily)>;
    struct Services {
        std::shared_ptr<ZelkModelEnvironment::Panels> panels;
        std::shared_ptr<ZelkModelEnvironment::Workspace> workspace;
        std::shared_ptr<CuePrompts> prompts;
        std::shared_ptr<PreviewSink> sink;
        // Both run on the pool: loadFamily and the User Library's family folders when empty.
        Loader load;
        std::function<QStringList()> listFamilies;
    };
    // The desktop's panels, file manager, dialogs and audio output.
    static Services defaultServices();

    // Reads no files; the families are listed and the first one loaded when the sheet is shown.
    // Without a pack root the data folder's "Guide Samples" is read.
    CueLibrarySheet(const std::optional<QString>& packRoot, const QString& initialFamily, const std::optional<QString>& initialCompare,
        Services services, QWidget* parent = nullptr);
    ~CueLibrarySheet() override;

    // Opens a sheet over the window, on the desktop's services; it deletes itself when closed.
    static CueLibrarySheet* present(QWidget* parent, const std::optional<QString>& packRoot, const QString& initialFamily,
        const std::optional<QString>& initialCompare);

    // ---- state
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    const QStringList& families() const { return m_families; }
    const QString& selectedFamily() const { return m_selectedFamily; }
    const QString& compareFamily() const { return m_compareFamily; }
    void setSelectedFamily(const QString& family);
    void setCompareFamily(const QString& family);
    const Loaded& loaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& cueError() const { return m_cueError; }
    const std::optional<QString>& playing() const { return m_playing; }
    const std::optional<Recording>& cueToDelete() const { return m_cueToDelete; }
    bool showMatched() const { return m_showMatched; }
    AudioPreviewer& previewer() { return m_previewer; }
    std::optional<QString> activeFamily() const;
    // The sample tree read: the pack root, else the data folder's "Guide Samples".
    QString sampleRoot() const;

    // ---- actions
    void reload();
    void setAnswer(const QString& key, const std::optional<QString>& recording);
    void useAllSuggestions();
    void addRecording(const std::optional<QString>& cue);
    void replaceRecording(const QString& url);
    void newFamily();
    void listen(const QString& url);
    void requestDelete(const Recording& recording);
    std::optional<QString> textPrompt(const QString& title, const QString& message, const QString& defaultText);
    std::optional<QString> nameCuePrompt(const QString& defaultName);

    // ---- menus, filled afresh as they open
    void rowMenu(QMenu* menu, const MatchRow& row);
    void recordingChoices(QMenu* menu, const MatchRow& row);
    void recordingChoiceButton(QMenu* menu, const Recording& recording, const MatchRow& row);
    void ownRecordingAction(const MatchRow& row);
    void otherRecordingMenu(QMenu* menu, const Recording& recording);
    void compareRowMenu(QMenu* menu, const MatchRow& row);

    // ---- the views, for the tests and the keyboard
    struct RowView {
        QWidget* row = nullptr;
        QToolButton* listen = nullptr;
        QLabel* cue = nullptr;
        QLabel* second = nullptr;
        QLabel* badge = nullptr;
        QPushButton* playSuggestion = nullptr;
        QPushButton* add = nullptr;
        QToolButton* menu = nullptr;
        // Compare lines: the recording menu's label, "set by you", back, "Use it".
        QToolButton* choice = nullptr;
        QLabel* setByYou = nullptr;
        QToolButton* back = nullptr;
        QPushButton* useIt = nullptr;
        QLabel* warning = nullptr;
    };
    struct GroupView {
        QString title;
        QWidget* header = nullptr;
        QLabel* count = nullptr;
        std::vector<MatchRow> rows;
        std::vector<RowView> views;
    };
    // The Cues tab's row of a cue; nothing when not listed.
    const RowView* cueRowView(const QString& cue) const;
    // The row of an other recording by name.
    const RowView* otherRecordingView(const QString& name) const;
    // Compare lines of a cue (one per group it is shown in).
    std::vector<const RowView*> compareRowViews(const QString& cue) const;
    const std::vector<GroupView>& groups() const { return m_groups; }
    QWidget* otherRecordingsSection() const { return m_otherSection; }

    GuideFamilyMenu* familyMenu() const { return m_familyMenu; }
    GuideFamilyMenu* compareMenu() const { return m_compareMenu; }
    SegmentedControl* tabPicker() const { return m_tabPicker; }
    QPushButton* addButton() const { return m_addButton; }
    QToolButton* newFamilyButton() const { return m_newFamilyButton; }
    QPushButton* doneButton() const { return m_doneButton; }
    QLineEdit* searchField() const { return m_searchField; }
    QCheckBox* onlyMissingBox() const { return m_onlyMissingBox; }
    QLabel* errorLine() const { return m_errorLine; }
    QLabel* summaryLine() const { return m_summary; }
    QProgressBar* spinner() const { return m_spinner; }
    QMessageBox* deleteDialog() const { return m_deleteDialog; }
    QLabel* compareStatus() const { return m_compareStatus; }
    QPushButton* useSuggestionsButton() const { return m_useSuggestions; }
    QToolButton* matchedToggle() const { return m_matchedToggle; }
    QWidget* compareContent() const { return m_compareContent; }

signals:
    // A load was applied to the views.
    void loadApplied();
    void familiesListed();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildFrame();
    void openingTask();
    void listFamilies(std::function<void(const QStringList&)> then);
    void applyLoad(const Loaded& loaded);
    void setLoading(bool loading);
    void setCueError(const std::optional<QString>& text);
    void refreshFamilyMenus();
    void refreshTab();
    void refreshSummary();
    void applyFilter();
    void refreshListenButtons();

    // Cues tab
    void buildCuesTab();
    // Rows are made once and filled again by every load.
    QWidget* cueRow(size_t group, size_t index, RowView& view);
    QWidget* cueColumn(RowView& view);
    void updateCueRow(RowView& view, const MatchRow& row);
    QToolButton* listenButton(const std::optional<QString>& url);
    void setListenUrl(QToolButton* button, const std::optional<QString>& url);
    QLabel* sourceBadge(bool mine);
    void styleBadge(QLabel* badge, bool mine);
    QWidget* otherRecordingRow(size_t index, RowView& view);
    void updateOtherRecordingRow(RowView& view, const Recording& recording);
    void fillOtherRecordings();
    QToolButton* menuButton(std::function<void(QMenu*)> fill);

    // Compare tab
    void buildCompareTab();
    QWidget* compareHeader();
    QWidget* unplayedHeader(const std::vector<MatchRow>& suggested);
    QWidget* compareRow(const MatchRow& row);
    void compareRowMenuLabel(QToolButton* button, const MatchRow& row);

    const std::optional<QString> m_packRoot;
    const QString m_initialFamily;
    const std::optional<QString> m_initialCompare;
    Services m_services;
    AudioPreviewer m_previewer;

    std::optional<QString> m_playing;
    Tab m_tab;
    QString m_search;
    bool m_onlyMissing = false;
    bool m_loading = false;
    QStringList m_families;
    QString m_selectedFamily;
    QString m_compareFamily;
    Loaded m_loaded;
    bool m_showMatched = false;
    std::optional<Recording> m_cueToDelete;
    std::optional<QString> m_cueError;

    // The newest load and family listing; older ones landing late are dropped.
    quint64 m_loadGeneration = 0;
    quint64 m_listGeneration = 0;
    bool m_opened = false;

    GuideFamilyMenu* m_familyMenu = nullptr;
    QProgressBar* m_spinner = nullptr;
    QToolButton* m_newFamilyButton = nullptr;
    QPushButton* m_doneButton = nullptr;
    QWidget* m_tabRow = nullptr;
    SegmentedControl* m_tabPicker = nullptr;
    QPushButton* m_addButton = nullptr;
    QWidget* m_searchRow = nullptr;
    QLineEdit* m_searchField = nullptr;
    QCheckBox* m_onlyMissingBox = nullptr;
    QLabel* m_errorLine = nullptr;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_cuesScroll = nullptr;
    QScrollArea* m_compareScroll = nullptr;
    QLabel* m_summary = nullptr;
    QPointer<QMessageBox> m_deleteDialog;

    std::vector<GroupView> m_groups;
    QWidget* m_otherSection = nullptr;
    QVBoxLayout* m_otherRows = nullptr;
    // The comparison is built when its tab is shown.
    bool m_compareDirty = true;
    std::vector<std::pair<Recording, RowView>> m_otherViews;
    std::vector<std::pair<MatchRow, RowView>> m_compareViews;
    std::vector<std::pair<QPointer<QToolButton>, QString>> m_listenButtons;

    GuideFamilyMenu* m_compareMenu = nullptr;
    QLabel* m_compareStatus = nullptr;
    QPushButton* m_useSuggestions = nullptr;
    QToolButton* m_matchedToggle = nullptr;
    QWidget* m_compareContent = nullptr;
};
