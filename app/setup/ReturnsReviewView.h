#pragma once
// The Returns page of the Set Up window: the set's final returns, which final return each song
// return feeds, where each track goes, the click and guide outputs, no-shift marks and track
// colours. The routing area is two plain columns: on the left the songs (or one focused song's
// tracks, or the merged tracks of one shared group), on the right the final returns. Every row
// publishes its dot under its anchor id for the route lines. Leaving the page remembers the
// routing for these songs.
#include "ReturnsReview.h"
#include "PagePopover.h"
#include "SnapshotTransition.h"
#include "ui/ReturnDotKey.h"
#include "ui/TextStyles.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

class ElidingLabel;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class RoutingCanvas;
class TrackDropTarget;
class QVBoxLayout;
class QVariantAnimation;

// A small filled circle, optionally ringed; clickable when it carries a menu.
class RouteDot : public QAbstractButton {
    Q_OBJECT
public:
    RouteDot(int diameter, QColor fill, bool ringed, QWidget* parent = nullptr);
    QColor fill() const { return m_fill; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    QColor m_fill;
    bool m_ringed;
};

// A track's colour: a rounded square in the palette colour, its border telling whether the
// colour is shared with another instrument (pulsing orange), differs from the default (accent)
// or is the default (faint).
class PulsingBorder;

class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Border { faint, differs, shared };
    ColorSwatch(int64_t color, Border border, QColor accent, QWidget* parent = nullptr);
    int64_t color() const { return m_color; }
    Border border() const { return m_border; }
    bool isPulsing() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t m_color;
    Border m_border;
    QColor m_accent;
    // The shared colour's border pulses by the one pulse the pages share.
    PulsingBorder* m_pulse = nullptr;
};

class ReturnsReviewView : public QWidget {
    Q_OBJECT
public:
    explicit ReturnsReviewView(ZelkModel& model, QWidget* parent = nullptr);
    // Remembers the routing for these songs as the page goes.
    ~ReturnsReviewView() override;

    static QString introText(bool ownTemplateHasGroups, bool collapseToOneGroup);

    ReturnsReview& review() { return m_review; }
    const ReturnDots& dots() const { return m_dots; }

    // View state.
    const QSet<int64_t>& collapsedSongs() const { return m_collapsed; }
    const std::optional<int64_t>& focusedSong() const { return m_focused; }
    const std::optional<QString>& outputMenuFor() const { return m_outputMenuFor; }
    const std::optional<QString>& colorPickerFor() const { return m_colorPickerFor; }
    void toggleSongCollapsed(int64_t songIndex);
    void focusSong(std::optional<int64_t> songIndex);
    void openOutputMenu(const QString& name);
    void openColorPicker(const QString& name);
    // The popover open now (routing menu or colours), none when closed.
    PagePopover* popover() const { return m_popover; }

    // Parts, for the window and its tests.
    QLabel* intro() const { return m_intro; }
    QPushButton* trackRulesButton() const { return m_trackRules; }
    QComboBox* clickPicker() const { return m_clickPicker; }
    QComboBox* guidePicker() const { return m_guidePicker; }
    QWidget* preparingState() const { return m_preparing; }
    QWidget* routingArea() const { return m_routing; }
    QScrollArea* leftColumnScroll() const { return m_leftScroll; }
    RoutingCanvas* routingCanvas() const { return m_canvas; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* emptyStateText() const { return m_emptyText; }
    QLabel* summary() const { return m_summary; }
    QWidget* trackRulesSheet() const { return m_trackRulesSheet; }
    // Rows of the routing area now drawn, by what they stand for.
    QToolButton* songHeader(int64_t songIndex) const { return m_songHeaders.value(songIndex); }
    QToolButton* routeTracksButton(int64_t songIndex) const { return m_routeButtons.value(songIndex); }
    QToolButton* songReturnMenu(const QUuid& rowID) const { return m_songReturnMenus.value(rowID); }
    QToolButton* routeChip(const QUuid& rowID) const { return m_chips.value(rowID); }
    QAbstractButton* rowNoShift(const QUuid& rowID) const { return m_rowNoShift.value(rowID); }
    QAbstractButton* mergedNoShift(const QString& name) const { return m_mergedNoShift.value(name); }
    RouteDot* outputDot(const QString& name) const { return m_outputDots.value(name); }
    ColorSwatch* swatch(const QString& key) const { return m_swatches.value(key); }
    QLineEdit* finalNameField(const QUuid& finalID) const { return m_finalNames.value(finalID); }
    QComboBox* finalOutputPicker(const QUuid& finalID) const { return m_finalOutputs.value(finalID); }
    QToolButton* finalRemoveButton(const QUuid& finalID) const { return m_finalRemoves.value(finalID); }
    QLabel* finalLetter(const QUuid& finalID) const { return m_finalLetters.value(finalID); }
    QWidget* finalWarning(const QUuid& finalID) const { return m_finalWarnings.value(finalID); }
    QToolButton* backButton() const { return m_back; }
    // The focused song's first return and its other returns, by song return row id.
    QWidget* returnPill(const QUuid& rowID) const { return m_pills.value(rowID); }
    QWidget* returnCapsule(const QUuid& rowID) const { return m_capsules.value(rowID); }
    QToolButton* addReturnButton() const { return m_addReturn; }

    // Builds the routing area from the model now rather than on the next turn of the loop.
    void refreshNow();

    // ---- Motion. The left column's change (focus, collapse, a drop, a new category) runs as a
    // picture transition over it; a final return coming into or out of use slides and fades.
    SnapshotTransition* leftColumnTransition() const { return m_transition; }
    QVariantAnimation* finalReturnMotion(const QUuid& finalID) const { return m_finalMotions.value(finalID); }
    // The top padding of a category row's drop mark, as it eases in and out.
    QVariantAnimation* dropMarkMotion(const QString& name) const;

    // ---- Track categories of the shared group. The header and the two drops take a names
    // provider and hover fields of their caller, so the Track Lanes page can use them too.
    using NamesProvider = std::function<QStringList()>;
    // Categories shown: the user's, then "Ungrouped" while a track is ungrouped.
    QStringList categories() const;
    // The tag-free names of the merged rows, in order.
    QStringList visibleTrackNames() const;
    // Its menu's "Move Before…" moves the category exactly as a drop on the other's header does.
    static QWidget* categoryHeader(const QString& category, int64_t count, ZelkModel& model, const NamesProvider& names);
    // A track payload joins the target's category just before it; a category payload is ignored.
    static void applyDropOnTrack(ZelkModel& model, const QString& text, const QString& target, const NamesProvider& names);
    // A category payload moves before the category; any other text is a track joining its end.
    static void applyDropOnCategory(ZelkModel& model, const QString& text, const QString& category, const NamesProvider& names);
    // A hover flag: on stores the value; off clears the field only while it still holds it.
    static void setHover(std::optional<QString>& field, const QString& value, bool on);
    const std::optional<QString>& dropTrackTarget() const { return m_dropTrackTarget; }
    const std::optional<QString>& dropCategory() const { return m_dropCategory; }
    const std::optional<QString>& dropCategoryEnd() const { return m_dropCategoryEnd; }
    // Drop targets drawn now.
    TrackDropTarget* categoryHeaderTarget(const QString& category) const { return m_categoryHeaders.value(category); }
    TrackDropTarget* categoryEndStrip(const QString& category) const { return m_categoryEnds.value(category); }
    TrackDropTarget* categoryTrackTarget(const QString& name) const { return m_categoryRows.value(name); }
    QLabel* tracksCountLabel() const { return m_tracksCount; }
    QToolButton* addCategoryButton() const { return m_addCategory; }
    QLineEdit* newCategoryField() const { return m_newCategoryField; }
    QPushButton* newCategoryAddButton() const { return m_newCategoryAdd; }
    void startNewCategory();
    void commitNewCategory();
    void cancelNewCategory();

    // ---- Apply Return Rules: the active place you play replaces these returns.
    QToolButton* applyRulesControl() const { return m_applyRules; }
    QString applyRulesTitle() const;
    // Opens the Track Rules sheet when no place is saved.
    void applyActivePlace();

private:
    // Takes the left column's picture now; the next rebuild in this turn of the loop runs the
    // transition from it.
    // The page's parts, top to bottom, and the model's changes it follows.
    QHBoxLayout* makeHeader();
    QHBoxLayout* makeOutputRow();
    void fillPreparingState();
    void fillRoutingArea();
    void fillEmptyState();
    QHBoxLayout* makeSummaryRow();
    void followModel();
    void prepareTransition(const SnapshotTransition::Style& style);
    void dropPendingTransitionLater();
    void scheduleRefresh();
    void refreshFrame();
    void rebuildRouting();
    void clearRows();
    QWidget* songBlock(const ReturnsReview::SongEntry& entry);
    QHBoxLayout* songHeaderRow(const ReturnsReview::SongEntry& entry, const QColor& color, bool collapsed);
    QHBoxLayout* routeTracksRow(int64_t song, int tracks);
    QWidget* songReturnRow(const ReturnsReview::SongReturnRow& row, const QColor& songColor);
    QWidget* focusedSongList(int64_t songIndex);
    QWidget* trackRow(const ReturnsReview::SongTrackRow& row, const QHash<int64_t, QSet<QString>>& usage);
    QWidget* mergedTrackRow(const ReturnsReview::SongTrackRow& row, const QHash<int64_t, QSet<QString>>& usage);
    QWidget* finalReturnRow(const ReturnsReview::FinalReturn& final, int position);
    QFrame* finalCard(const ReturnsReview::FinalReturn& final, const QColor& color);
    QLabel* finalLetterLabel(const QUuid& id, const QColor& color);
    QLineEdit* finalNameEdit(const ReturnsReview::FinalReturn& final);
    QComboBox* finalOutputCombo(const ReturnsReview::FinalReturn& final);
    QToolButton* finalRemoveControl(const QUuid& id);
    void startFinalMotion(const QUuid& id, QWidget* holder, QHBoxLayout* layout, bool inUse);
    ColorSwatch* makeSwatch(const QString& name, const QHash<int64_t, QSet<QString>>& usage);
    QAbstractButton* noShiftButton(bool on, bool enabled, const QString& tooltip);
    void fillTrackMenu(class QMenu* menu, const QUuid& rowID);
    void fillOutputPopover(PagePopover* popover, const QString& name);
    void fillColorPopover(PagePopover* popover, const QString& name);
    void outlineColorCells(const QList<QToolButton*>& cells, int64_t current) const;
    void closePopover();
    void registerDot(const QString& key, QWidget* dot);
    void openTrackRules();
    void refreshApplyRules();
    QString focusedSongTitle(int64_t songIndex) const;
    QWidget* focusedSongBody(int64_t songIndex, const QHash<int64_t, QSet<QString>>& usage);
    QWidget* firstReturnPill(const ReturnsReview::SongReturnRow& row, const QString& title);
    QWidget* songReturnCapsule(const ReturnsReview::SongReturnRow& row);
    QWidget* addReturnControl();
    QWidget* mergedTrackPanel(const QHash<int64_t, QSet<QString>>& usage);
    QWidget* categorySection(const QString& category, const std::vector<ReturnsReview::SongTrackRow>& rows,
                             const QHash<int64_t, QSet<QString>>& usage);
    QWidget* newCategoryControl();
    QColor accent() const;
    QColor secondary() const;
    // Small drawings the rows share.
    static ElidingLabel* buttonLabel(QToolButton* button, const QString& nameObject, const QString& text, TextStyle style, int spacing,
                                     std::initializer_list<QWidget*> trailing);
    static QIcon symbol(const QString& name, const QColor& color, int size = 12);
    static QIcon songHeaderLead(const QString& chevron, const QColor& chevronColor, const QColor& songColor);
    static QIcon dotIcon(const QColor& color, int size = 8);
    static QString rgba(const QColor& color, double alpha);

    ZelkModel& m_model;
    ReturnsReview m_review;
    bool m_refreshQueued = false;
    bool m_typing = false;
    QSet<int64_t> m_collapsed;
    std::optional<int64_t> m_focused;
    std::optional<QString> m_outputMenuFor;
    std::optional<QString> m_colorPickerFor;
    QPointer<PagePopover> m_popover;
    ReturnDots m_dots;

    QLabel* m_intro;
    QPushButton* m_trackRules;
    QToolButton* m_applyRules = nullptr;
    QHash<QUuid, QWidget*> m_pills;
    QHash<QUuid, QWidget*> m_capsules;
    QToolButton* m_addReturn = nullptr;
    std::optional<QString> m_dropTrackTarget;
    std::optional<QString> m_dropCategory;
    std::optional<QString> m_dropCategoryEnd;
    bool m_addingCategory = false;
    QString m_newCategory;
    QHash<QString, TrackDropTarget*> m_categoryHeaders;
    QHash<QString, TrackDropTarget*> m_categoryEnds;
    QHash<QString, TrackDropTarget*> m_categoryRows;
    QLabel* m_tracksCount = nullptr;
    // Guarded: a redraw without the merged panel drops them without passing through its maker.
    QPointer<QToolButton> m_addCategory;
    QPointer<QLineEdit> m_newCategoryField;
    QPointer<QPushButton> m_newCategoryAdd;
    QPointer<QWidget> m_trackRulesSheet;
    QComboBox* m_clickPicker;
    QComboBox* m_guidePicker;
    QWidget* m_preparing;
    QWidget* m_routing;
    QWidget* m_empty;
    QLabel* m_emptyText = nullptr;
    QLabel* m_summary;
    QScrollArea* m_leftScroll = nullptr;
    QScrollArea* m_rightScroll = nullptr;
    RoutingCanvas* m_canvas = nullptr;
    QVBoxLayout* m_leftColumn;
    QVBoxLayout* m_rightColumn;
    QToolButton* m_back = nullptr;
    struct PendingTransition {
        QPixmap before;
        SnapshotTransition::Style style;
    };
    std::optional<PendingTransition> m_pendingTransition;
    QPointer<SnapshotTransition> m_transition;
    QHash<QUuid, bool> m_finalInUse;
    QHash<QUuid, QPointer<QVariantAnimation>> m_finalMotions;

    QHash<int64_t, QToolButton*> m_songHeaders;
    QHash<int64_t, QToolButton*> m_routeButtons;
    QHash<QUuid, QToolButton*> m_songReturnMenus;
    QHash<QUuid, QToolButton*> m_chips;
    QHash<QUuid, QAbstractButton*> m_rowNoShift;
    QHash<QString, QAbstractButton*> m_mergedNoShift;
    QHash<QString, RouteDot*> m_outputDots;
    QHash<QString, ColorSwatch*> m_swatches;
    QHash<QUuid, QLineEdit*> m_finalNames;
    QHash<QUuid, QComboBox*> m_finalOutputs;
    QHash<QUuid, QToolButton*> m_finalRemoves;
    QHash<QUuid, QLabel*> m_finalLetters;
    QHash<QUuid, QWidget*> m_finalWarnings;
};
