#pragma once
// The "Track Rules" sheet: what the app remembers about track names between sets, grouped by
// category in the remembered order. Names move between categories by drag and drop, categories
// move as a whole, names are added and removed, each name's remembered colour is picked from
// Live's palette, and the names kept separate and never transposed are reviewed. Every change
// goes to the model at once; the sheet keeps only its view state.
#include "SnapshotTransition.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <optional>

class DragHandle;
class GroupReturnPicker;
class ReturnPlaceMenu;
class ReturnPlaceSection;
class TrackReturnPicker;
class QAbstractButton;
class PagePopover;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TrackDropTarget;
class ZelkModel;

class RememberedDefaultsView : public QDialog {
    Q_OBJECT
public:
    explicit RememberedDefaultsView(ZelkModel& model, QWidget* parent = nullptr);

    // "bass gtr" -> "Bass Gtr": pieces split at spaces, each capitalised, joined with one space.
    static QString displayName(const QString& name);
    // "Uncategorized" for the ungrouped category.
    static QString categoryTitle(const QString& category);

    // The user's categories, then "Ungrouped".
    QStringList listedCategories() const;
    // The remembered names of a category, as written and in remembered order.
    QStringList tracksInCategory(const QString& category) const;

    // ---- Actions
    void toggleCollapsed(const QString& category);
    void openAddField(const QString& category);
    void setNewName(const QString& text);
    // Adds the open field's name; nothing for a blank one, and the field stays open.
    void commitNewTrack();
    void cancelAdding();
    void removeFromList(const QString& name);
    // A drop of text on a name's row; only "trk:" names move.
    void dropOnTrack(const QString& text, const QString& category, const QString& rowName);
    // A drop on a category header: a "trk:" name joins at the end, a "grp:" category moves before it.
    bool dropOnCategory(const QString& text, const QString& category);
    void moveCategoryBefore(const QString& dragged, const QString& target);

    // ---- Colours. The remembered colour is looked up under the name's tag-free form, where
    // the model stores it, so a pick for "Bass [noshift]" shows.
    std::optional<int64_t> rememberedColor(const QString& name) const;
    static std::optional<int64_t> builtInColor(const QString& name);
    int64_t rowColor(const QString& name) const;
    // The other listed names by their colour (remembered, else built-in), in list order; a name
    // with neither is under no colour.
    QHash<int64_t, QStringList> tracksByColor(const QString& name) const;
    bool showsRevert(const QString& name) const;
    void openColorPicker(const QString& name);
    void pickColor(const QString& name, int64_t color);

    // ---- Name lists
    QStringList keptSeparateNames() const;
    QStringList neverTransposedNames() const;
    void clearNeverTransposed();

    // ---- View state
    const QSet<QString>& collapsed() const { return m_collapsed; }
    const std::optional<QString>& addingTo() const { return m_addingTo; }
    const QString& newName() const { return m_newName; }
    const std::optional<QString>& colorPickerFor() const { return m_colorPickerFor; }
    const std::optional<QString>& dropCategory() const { return m_dropCat; }

    // ---- Parts, for tests
    QPushButton* doneButton() const { return m_done; }
    TrackDropTarget* categoryHeader(const QString& category) const { return m_headers.value(category); }
    // One button over the chevron, the title and the count, each in its own style.
    QAbstractButton* collapseButton(const QString& category) const { return m_collapseButtons.value(category); }
    QLabel* categoryTitleLabel(const QString& category) const;
    QLabel* categoryCountLabel(const QString& category) const;
    // The transition a collapse or a track drop runs over the categories; none once it ends.
    SnapshotTransition* transition() const { return m_transition; }
    DragHandle* categoryHandle(const QString& category) const { return m_categoryHandles.value(category); }
    QLabel* emptyText(const QString& category) const { return m_emptyTexts.value(category); }
    QToolButton* addTrackButton(const QString& category) const { return m_addButtons.value(category); }
    QLineEdit* addField() const { return m_addField; }
    QPushButton* addConfirmButton() const { return m_addConfirm; }
    TrackDropTarget* trackRow(const QString& name) const { return m_rows.value(name); }
    DragHandle* trackHandle(const QString& name) const { return m_trackHandles.value(name); }
    QAbstractButton* swatch(const QString& name) const { return m_swatches.value(name); }
    QToolButton* revertButton(const QString& name) const { return m_reverts.value(name); }
    PagePopover* popover() const { return m_popover; }
    QToolButton* keptSeparateGroup() const { return m_keptToggle; }
    QToolButton* neverTransposedGroup() const { return m_neverToggle; }
    QPushButton* clearNeverTransposedButton() const { return m_clearNever; }
    // The trash buttons of the two lists, by name.
    QToolButton* keptSeparateTrash(const QString& name) const { return m_keptTrash.value(name); }
    QToolButton* neverTransposedTrash(const QString& name) const { return m_neverTrash.value(name); }
    QWidget* content() const { return m_content; }
    ReturnPlaceMenu* placeMenu() const { return m_placeMenu; }
    ReturnPlaceSection* placeSection() const { return m_placeSection; }
    GroupReturnPicker* groupPicker(const QString& category) const { return m_groupPickers.value(category); }
    TrackReturnPicker* trackPicker(const QString& name) const { return m_trackPickers.value(name); }

    // Builds the rows from the model now rather than on the next turn of the loop.
    void refreshNow();

private:
    // Takes the categories' picture; the next rebuild runs the transition from it.
    void prepareTransition(const SnapshotTransition::Style& style);
    void dropPendingTransitionLater();
    void scheduleRefresh();
    void rebuild();
    QWidget* categorySection(const QString& category);
    QWidget* trackRowWidget(const QString& category, const QString& name);
    QWidget* addTrackRow(const QString& category);
    QWidget* nameLists();
    void fillColorPopover(PagePopover* popover, const QString& name);
    void setDropCategory(const QString& category, bool over);
    void persistTrackOrder(const QStringList& order);

    ZelkModel& m_model;
    bool m_refreshQueued = false;
    QScrollArea* m_scroll = nullptr;
    std::optional<std::pair<QPixmap, SnapshotTransition::Style>> m_pendingTransition;
    QPointer<SnapshotTransition> m_transition;
    QSet<QString> m_collapsed;
    std::optional<QString> m_addingTo;
    QString m_newName;
    std::optional<QString> m_colorPickerFor;
    std::optional<QString> m_dropCat;
    bool m_keptOpen = false;
    bool m_neverOpen = false;

    QPushButton* m_done;
    QWidget* m_content;
    QVBoxLayout* m_sections;
    QPointer<PagePopover> m_popover;

    QHash<QString, TrackDropTarget*> m_headers;
    QHash<QString, QAbstractButton*> m_collapseButtons;
    QHash<QString, DragHandle*> m_categoryHandles;
    QHash<QString, QLabel*> m_emptyTexts;
    QHash<QString, QToolButton*> m_addButtons;
    QLineEdit* m_addField = nullptr;
    QPushButton* m_addConfirm = nullptr;
    ReturnPlaceMenu* m_placeMenu = nullptr;
    ReturnPlaceSection* m_placeSection = nullptr;
    QHash<QString, GroupReturnPicker*> m_groupPickers;
    QHash<QString, TrackReturnPicker*> m_trackPickers;
    QHash<QString, TrackDropTarget*> m_rows;
    QHash<QString, DragHandle*> m_trackHandles;
    QHash<QString, QAbstractButton*> m_swatches;
    QHash<QString, QToolButton*> m_reverts;
    QToolButton* m_keptToggle = nullptr;
    QToolButton* m_neverToggle = nullptr;
    QPushButton* m_clearNever = nullptr;
    QHash<QString, QToolButton*> m_keptTrash;
    QHash<QString, QToolButton*> m_neverTrash;
};
