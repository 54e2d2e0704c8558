#pragma once
// What the running-order pane shows in Live mode: the status header with undo and re-read, the
// save-prompt switch, the banners (old bridge, order changed), and the set open in Live (its
// songs, group tracks, the items it doesn't hold yet, the add-song row and its returns), "Opening
// Gig.als…" while Live opens a built set, or a placeholder while no set can be read. Rows are made once and refreshed in place; every edit
// goes through the Live model or the pane's callbacks.
#include "document/SetItem.h"
#include "LiveSongRow.h"
#include "live/LiveScene.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ClickLoopCard;
class LiveMemberRow;
class LiveMuteButton;
class LiveRoutingChip;
class LiveSongEditSheet;
class NameField;
class Pulsing;
class QCheckBox;
class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TransitionPreviewPlayer;
class ZelkLiveModel;
class ZelkModel;

class LiveInspectorContent : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<std::optional<double>(const QString&)> bpmForTitle;
        std::function<void(const LiveSongInfo&)> onRemoveSong;
        std::function<void(const SetItem&)> onRemovePending;
        std::function<void(const QString&, int64_t)> onKeyChanged;
        std::function<void(const QString&, const QString&)> onSongRenamed;
        std::function<QWidget*(const LiveSongInfo&)> inlineEditor;
        std::function<void()> onBuild;
        TransitionPreviewPlayer* preview = nullptr;
    };
    // The pane's comparison of the running order with the open set.
    struct Comparison {
        bool dirty = false;
        std::vector<SetItem> pending;
        QSet<QString> removed;
    };

    LiveInspectorContent(ZelkModel& order, ZelkLiveModel& live, Callbacks callbacks, QWidget* parent = nullptr);
    ~LiveInspectorContent() override;

    void setComparison(Comparison comparison);
    // Brings every part up to the models' state; rows whose inputs are unchanged stay as they are.
    void refresh();
    // One refresh once the current event is handled, however many changes come before it.
    void scheduleRefresh();

    QString titleKey(const QString& name) const;
    void toggleSongTracks(const QString& id);
    void toggleGroupTrack(const QString& name);
    void toggleSections(const LiveSongInfo& song);
    void editSong(const LiveSongInfo& song);
    void setSemitones(const LiveSongInfo& song, int64_t semitones);
    void applySongEdit(const LiveSongInfo& song, const QString& name, bool aup);
    void reread();
    void updateBridge();
    void checkBridge();

    // ---- State and parts, for looking at
    const QSet<QString>& expanded() const { return m_expanded; }
    const QSet<QString>& sectionsOpen() const { return m_sectionsOpen; }
    bool bridgeStale() const { return m_bridgeStale; }
    QLabel* statusLabel() const { return m_status; }
    QProgressBar* spinner() const { return m_spinner; }
    QToolButton* undoButton() const { return m_undo; }
    QToolButton* rereadButton() const { return m_reread; }
    QCheckBox* savePromptSwitch() const { return m_savePrompt; }
    QWidget* bridgeBanner() const { return m_bridgeBanner; }
    QPushButton* bridgeBannerButton() const { return m_bridgeBannerButton; }
    QWidget* orderBanner() const { return m_orderBanner; }
    QPushButton* orderBannerButton() const { return m_orderBannerButton; }
    bool orderBannerPulsing() const;
    QWidget* placeholder() const { return m_placeholder; }
    QWidget* openingPage() const { return m_openingPage; }
    QLabel* openingLabel() const { return m_openingText; }
    // What the inspector shows now: the open set's list, the opening page or the placeholder.
    QWidget* currentPage() const;
    QLabel* placeholderFlame() const { return m_flame; }
    QLabel* placeholderInstallText() const { return m_installText; }
    QPushButton* installButton() const { return m_install; }
    QPushButton* updateButton() const { return m_update; }
    QLabel* installStatusLabel() const { return m_installStatus; }
    QPushButton* refreshButton() const { return m_refresh; }
    QScrollArea* list() const { return m_scroll; }
    QLabel* songsHeading() const { return m_songsHeading; }
    // The song rows in list order (click-loop cards aside).
    std::vector<LiveSongRow*> songRows() const;
    LiveSongRow* songRow(const QString& id) const;
    QWidget* songEntry(const QString& id) const;
    QWidget* groupBlocks() const { return m_groupBlocks; }
    QWidget* pendingBlock() const { return m_pendingBlock; }
    QWidget* returnsBlock() const { return m_returnsBlock; }
    QToolButton* addReturnButton() const { return m_addReturn; }
    std::vector<NameField*> returnFields() const;
    std::vector<QToolButton*> returnTrashButtons() const;
    QLabel* infoLine() const { return m_info; }
    LiveSongEditSheet* editSheet() const { return m_sheet; }
    // How many song rows and member rows were touched by the last refresh.
    int lastRefreshTouched() const { return m_touched; }
    // The same summed over every refresh so far (one reading of the set publishes several changes).
    int touchedTotal() const { return m_touchedTotal; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One song of the list: its card (song row or click-loop card) and the junction under it.
    struct Entry {
        QWidget* box = nullptr;
        QVBoxLayout* column = nullptr;
        LiveSongRow* row = nullptr;
        ClickLoopCard* loop = nullptr;
        // What the click-loop card was made for.
        std::optional<LiveSongInfo> loopSong;
        std::optional<SetItem> loopItem;
        int loopNumber = 0;
        bool loopRemovable = false;
        bool loopRenames = false;
        QString loopLock;
        QWidget* junction = nullptr;
        std::optional<std::pair<SetItem, SetItem>> junctionPair;
    };

    struct GroupBlock {
        QWidget* box = nullptr;
        QToolButton* chevron = nullptr;
        QLabel* name = nullptr;
        LiveRoutingChip* chip = nullptr;
        LiveMuteButton* mute = nullptr;
        QWidget* members = nullptr;
        QVBoxLayout* membersColumn = nullptr;
        std::map<int64_t, LiveMemberRow*> rows;
        LiveTrackInfo track;
    };

    struct ReturnRow {
        QWidget* box = nullptr;
        NameField* field = nullptr;
        QToolButton* trash = nullptr;
        LiveReturnInfo info;
    };

    struct SongSlot;
    // Group name -> its member tracks, in the set's order.
    using GroupedTracks = std::map<QString, std::vector<LiveTrackInfo>>;

    // The parts the constructor builds, top to bottom.
    QLayout* buildHeader();
    QLayout* buildSavePromptRow();
    QWidget* buildBridgeBanner();
    QWidget* buildOrderBanner();
    QWidget* buildPlaceholder();
    QLayout* buildInstallStatusRow();
    QWidget* buildOpeningPage();
    QWidget* buildSetList();
    QWidget* buildReturnsBlock();

    void refreshHeader();
    void refreshPlaceholder();
    void refreshSongs(const LiveScene& scene, const GroupedTracks& grouped);
    SongSlot songSlot(const LiveScene& scene, const LiveSongInfo& song, int number) const;
    std::unique_ptr<Entry> takeEntry(const QString& id);
    void refreshClickLoopCard(Entry& entry, const SongSlot& slot);
    void refreshSongRow(Entry& entry, const SongSlot& slot, const GroupedTracks& grouped);
    LiveSongRow::Inputs songRowInputs(const SongSlot& slot, const GroupedTracks& grouped) const;
    LiveSongRow::Callbacks songRowCallbacks();
    void placeEntries(std::map<QString, std::unique_ptr<Entry>> entries, const std::vector<QString>& order);
    void refreshGroupBlocks(const LiveScene& scene, const GroupedTracks& grouped);
    std::unique_ptr<GroupBlock> takeGroupBlock(const LiveTrackInfo& track);
    void showGroupHead(GroupBlock& block, const LiveTrackInfo& track, const std::vector<LiveReturnInfo>& returns, bool open);
    void refreshMemberRows(GroupBlock& block, const std::vector<LiveTrackInfo>& members, const std::vector<LiveReturnInfo>& returns);
    void refreshPending();
    void refreshReturns(const LiveScene& scene);
    void orderTabStops();
    QWidget* junctionFor(Entry& entry, const std::optional<QUuid>& itemId);
    std::optional<QUuid> firstItemIdWithTitle(const QString& key) const;

    ZelkModel& m_order;
    ZelkLiveModel& m_live;
    Callbacks m_callbacks;
    Comparison m_comparison;
    QSet<QString> m_expanded;
    QSet<QString> m_sectionsOpen;
    bool m_bridgeStale = false;
    int m_touched = 0;
    int m_touchedTotal = 0;
    bool m_refreshQueued = false;
    QMap<QString, QString> m_aliases;

    QLabel* m_status;
    QProgressBar* m_spinner;
    QToolButton* m_undo;
    QToolButton* m_reread;
    QCheckBox* m_savePrompt;
    QWidget* m_bridgeBanner;
    QPushButton* m_bridgeBannerButton;
    QWidget* m_orderBanner;
    QPushButton* m_orderBannerButton;
    Pulsing* m_orderPulse;
    QStackedWidget* m_stack;
    QWidget* m_placeholder;
    QWidget* m_openingPage;
    QLabel* m_openingText;
    QLabel* m_flame;
    QLabel* m_installText;
    QPushButton* m_install;
    QPushButton* m_update;
    QLabel* m_installStatus;
    QPushButton* m_refresh;
    QScrollArea* m_scroll;
    QLabel* m_songsHeading;
    QVBoxLayout* m_songsColumn;
    std::map<QString, std::unique_ptr<Entry>> m_entries;
    std::vector<QString> m_entryOrder;
    QWidget* m_groupBlocks;
    QVBoxLayout* m_groupColumn;
    std::map<QString, std::unique_ptr<GroupBlock>> m_groups;
    QWidget* m_pendingBlock;
    QVBoxLayout* m_pendingColumn;
    std::vector<std::pair<QUuid, QString>> m_pendingShown;
    Pulsing* m_pendingPulse = nullptr;
    QWidget* m_returnsBlock;
    QVBoxLayout* m_returnsColumn;
    QToolButton* m_addReturn;
    std::map<int64_t, std::unique_ptr<ReturnRow>> m_returns;
    std::vector<int64_t> m_returnOrder;
    QLabel* m_info;
    LiveSongEditSheet* m_sheet = nullptr;
    std::vector<QPointer<QWidget>> m_tabStops;
    bool m_tabsQueued = false;
    // Parts came or went since the stops were last chained.
    bool m_tabsDirty = true;
};
