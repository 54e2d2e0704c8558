#pragma once
// The Track Lanes page of the Set Up window: how the songs' control lanes and tracks come
// together in the built set. Control lanes are renamed in the song sets, merged for this set and
// ordered; the songs' tracks are merged into one shared group by category, or lifted out of
// their song's group one by one. The page reads the songs each time it is built; what the user
// decides lives in the model.
#include "card/ControlReview.h"
#include "TextDropArea.h"
#include "model/ZelkModel.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SetBaseChooser;
namespace SetupPageParts {
class SongChipStrip;
}

class ControlTracksReviewView : public QWidget {
    Q_OBJECT
public:
    using Lane = SetlistLanes::ControlReview::Lane;

    // The readers behind the page; real ones when a member is empty. They run off the main thread.
    struct Readers {
        std::function<SetlistLanes::ControlReview(const QStringList&)> review;
        std::function<std::vector<SetlistLanes::SongGroup>(const QStringList&)> songGroups;
        std::function<int64_t(const QStringList&, const QString&, const QString&, const QString&)> renameLanes;
    };
    struct Rename {
        QString from;
        QString to;
        QString kind;
        friend bool operator==(const Rename&, const Rename&) = default;
    };

    // One lane of the shared group.
    struct MergedTrackLane {
        QString id;
        QString name;
        QString kind;
        std::vector<int64_t> songIndices;
        QStringList members;
        friend bool operator==(const MergedTrackLane&, const MergedTrackLane&) = default;
    };

    explicit ControlTracksReviewView(ZelkModel& model, Readers readers = {}, QWidget* parent = nullptr);
    ~ControlTracksReviewView() override;

    // ---- Frame, reading and renames
    QStringList songURLs() const;
    void load();
    static std::optional<Rename> pendingRename(const Lane& lane, const QMap<QString, QString>& edits);
    static std::vector<Rename> collectRenames(const SetlistLanes::ControlReview& review, const QMap<QString, QString>& edits);
    static QString renameStatus(int64_t count);
    bool hasPendingRenames() const;
    void applyRenames();
    const std::optional<SetlistLanes::ControlReview>& review() const { return m_review; }
    const std::vector<SetlistLanes::SongGroup>& songGroups() const { return m_songGroups; }
    const QMap<QString, QString>& edits() const { return m_edits; }
    void setEdit(const QString& laneId, const QString& text);
    bool applying() const { return m_applying; }
    const QString& status() const { return m_status; }

    // ---- Control lanes
    static bool isGuideLane(const QString& name);
    static std::vector<Lane> orderedControlLanes(const std::vector<Lane>& unioned, const QStringList& controlOrder);
    // The order stored after moving the rows at `from` (display positions) to `to`.
    static QStringList movedControlOrder(const std::vector<Lane>& ordered, const QList<int>& from, int to);
    void moveControlLanes(const QList<int>& from, int to);
    // A drop of text on the control-lane row shown at `position`; false when refused.
    bool dropOnControlRow(const QString& text, int position);
    static std::vector<Lane> controlMergeCandidates(const Lane& lane, const std::vector<Lane>& unioned,
                                                    const ZelkModel::NameTexts& controlMerge, bool firstOnly = false);
    static QStringList controlMembers(const Lane& lane, const std::vector<Lane>& unioned, const ZelkModel::NameTexts& controlMerge);
    void mergeControlLane(const Lane& lane, const Lane& target);
    void unmergeControlLane(const Lane& lane);
    bool namesExpanded() const { return m_namesExpanded; }
    void setNamesExpanded(bool on);

    // ---- Shared group
    static std::vector<MergedTrackLane> mergedTrackLanes(const ZelkModel& model);
    static QStringList laneNames(const std::vector<MergedTrackLane>& lanes);
    static std::vector<MergedTrackLane> mergeCandidates(const MergedTrackLane& lane, const std::vector<MergedTrackLane>& lanes,
                                                        bool firstOnly = false);
    static QStringList sharedGroupCategories(const ZelkModel& model, const std::vector<MergedTrackLane>& lanes);
    void mergeTrackLane(const MergedTrackLane& lane, const MergedTrackLane& into);
    void unmergeTrackLane(const MergedTrackLane& lane);
    // A drop of text on a category (header or end strip); false when the text was refused.
    bool dropOnCategory(const QString& text, const QString& category);
    // A drop of text on a lane; false when refused.
    bool dropOnLane(const QString& text, const QString& laneName);
    // The targets on this page that take the payload (a lane row, a category or a lane of the
    // shared group), for the keyboard; each runs the same handler as a drop there.
    std::vector<TextDropArea::Target> dropChoices(const QString& payload);
    // Adds the typed category and closes the field.
    void addTypedCategory(const QString& typed);
    void openMergeWith(const QString& laneId);
    void closeMergeWith();
    const std::optional<QString>& mergeWithFor() const { return m_mergeWithFor; }
    QWidget* mergeWithPopover() const { return m_popover; }
    void toggleMembersShown(const QString& laneId);

    // ---- Song entries
    static QStringList songCategories(const ZelkModel& model, const std::vector<Lane>& tracks);
    QString songEntryTitle(int64_t songIndex, const QString& songName) const;
    void toggleSongEntry(int64_t songIndex);
    void setTrackPromoted(const QString& key, bool on);

    // Parts tests look at.
    QWidget* readingView() const { return m_reading; }
    QPushButton* applyButton() const { return m_apply; }
    QCheckBox* tagsCheckBox() const { return m_tags; }
    SetBaseChooser* setBaseChooser() const { return m_chooser; }
    QWidget* content() const { return m_content; }

    // The longest dropped text taken.
    static constexpr qsizetype maxDropText = 4096;

signals:
    // The page was brought up to date after a reading or a change of the model.
    void refreshed();
    void loaded();
    void renamesApplied();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The parts of the list a change concerns; each is updated in place, its widgets kept by
    // lane, category and song.
    enum Part : unsigned { controlPart = 1, sharedPart = 2, songsPart = 4, allParts = 7 };
    struct ControlRow {
        TextDropArea* row = nullptr;
        QWidget* mergeBox = nullptr;
        // What the merge controls show; they are made again only when it changes.
        QString mergeState;
    };
    struct CategoryWidgets {
        TextDropArea* header = nullptr;
        QLabel* count = nullptr;
        TextDropArea* end = nullptr;
    };
    struct LaneWidgets {
        TextDropArea* zone = nullptr;
        QWidget* block = nullptr;
        QToolButton* chevron = nullptr;
        QLabel* name = nullptr;
        QToolButton* noShift = nullptr;
        QPushButton* unmerge = nullptr;
        QToolButton* mergeWith = nullptr;
        SetupPageParts::SongChipStrip* chips = nullptr;
        QWidget* membersBox = nullptr;
        QStringList membersShown;
        MergedTrackLane lane;
    };
    struct SongEntryWidgets {
        QWidget* entry = nullptr;
        QLabel* chevron = nullptr;
        QLabel* title = nullptr;
        QLabel* count = nullptr;
        QWidget* body = nullptr;
        // The categories the open body was made with.
        std::vector<QString> bodyCategories;
    };

    // The page's parts, top to bottom, and the model's changes it follows.
    QWidget* makeHeader();
    QWidget* makeBuildSettings();
    void makeReadingState();
    void makeLanesList();
    void makeApplyBar();
    void followModel();
    void schedule(unsigned parts);
    void refresh(unsigned parts);
    // Drops every kept widget: the next refresh makes them anew (another accent colours them all).
    void resetContent();
    void updateControlSection();
    ControlRow makeControlRow(const Lane& lane);
    void updateControlRow(ControlRow& row, const Lane& lane, int position, const std::vector<Lane>& unioned);
    void updateSharedSection();
    // The shared group's list in its order, and what of it is kept.
    struct SharedOrder {
        QList<QWidget*> order;
        QSet<QString> keptLanes;
        QSet<QString> keptCategories;
    };
    void makeSharedSection();
    void showSharedGroupState(bool on);
    SharedOrder orderSharedLanes(const std::vector<MergedTrackLane>& lanes);
    void dropStaleSharedWidgets(const SharedOrder& placed);
    void refreshAddCategory();
    CategoryWidgets makeCategory(const QString& category);
    LaneWidgets makeLane(const MergedTrackLane& lane);
    void updateLane(LaneWidgets& widgets, const MergedTrackLane& lane, const std::vector<MergedTrackLane>& all);
    void clearSharedLanes();
    QWidget* addCategoryControl();
    void updateSongsSection();
    SongEntryWidgets makeSongEntry(const SetlistLanes::SongGroup& group);
    void updateSongEntry(SongEntryWidgets& entry, const SetlistLanes::SongGroup& group);
    QWidget* songEntryBody(const SetlistLanes::SongGroup& group, const std::vector<QString>& categories);
    void showMergeWith(QWidget* anchor, const MergedTrackLane& lane, const std::vector<MergedTrackLane>& all);
    void runRenames(std::vector<Rename> renames, QStringList urls);
    void updateApplyBar();
    void updateNoShiftButtons();
    QColor accent() const;

    ZelkModel& m_model;
    Readers m_readers;
    std::optional<SetlistLanes::ControlReview> m_review;
    std::vector<SetlistLanes::SongGroup> m_songGroups;
    QMap<QString, QString> m_edits;
    bool m_applying = false;
    QString m_status;
    QSet<int64_t> m_expanded;
    QSet<QString> m_expandedMerge;
    std::optional<QString> m_mergeWithFor;
    QString m_newCat;
    bool m_addingCat = false;
    bool m_namesExpanded = true;
    // The renames are written; the page is reading them back.
    bool m_renamesWritten = false;
    unsigned m_dirty = 0;
    // Song entries of the running order, counted once per refresh.
    int64_t m_songEntries = 0;
    // The page's own change under way: it updates the widgets concerned itself.
    bool m_selfChange = false;

    QWidget* m_reading = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_applyBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_apply = nullptr;
    QCheckBox* m_tags = nullptr;
    SetBaseChooser* m_chooser = nullptr;
    QPointer<QWidget> m_popover;

    // Control lanes.
    QWidget* m_controlSection = nullptr;
    QLabel* m_controlChevron = nullptr;
    QLabel* m_controlTitle = nullptr;
    QLabel* m_laneCount = nullptr;
    QWidget* m_controlRowsBox = nullptr;
    QVBoxLayout* m_controlRowsLayout = nullptr;
    QLabel* m_noControlLanes = nullptr;
    QLabel* m_controlFooter = nullptr;
    QHash<QString, ControlRow> m_controlRows;

    // The shared group: one flat list of category headers, lanes and end strips.
    QWidget* m_sharedSection = nullptr;
    QLabel* m_sharedHeader = nullptr;
    QCheckBox* m_mergeSame = nullptr;
    QLabel* m_noSongTracks = nullptr;
    QWidget* m_sharedList = nullptr;
    QVBoxLayout* m_sharedListLayout = nullptr;
    QWidget* m_addCategory = nullptr;
    bool m_addCategoryOpen = false;
    QLabel* m_sharedExplain = nullptr;
    QHash<QString, CategoryWidgets> m_categories;
    QHash<QString, LaneWidgets> m_lanes;

    // Tracks by song.
    QWidget* m_songsSection = nullptr;
    QVBoxLayout* m_songsLayout = nullptr;
    QHash<int64_t, SongEntryWidgets> m_songEntryWidgets;
};
