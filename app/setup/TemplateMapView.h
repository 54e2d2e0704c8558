#pragma once
// The Template page of the Set Up window: the user's own template top to bottom as the built set
// will have it, each track with the song tracks landing on it as chips, and a zone for the song
// tracks left out. Chips and rows are dragged onto other tracks, into groups or onto Leave out;
// every move is a choice the model stores and previews again.
#include "TextDropArea.h"
#include "model/ZelkModel.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class TemplateMapView : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        QString row;
        QString source;
        QString name;
        QString kind;
        std::vector<int64_t> songs;
        bool mapped = false;
        bool perSong = false;
        bool refused = false;
        std::optional<QString> wanted;

        QString id() const;
        friend bool operator==(const Chip&, const Chip&) = default;
    };
    // Chips by the row they land on (the empty text for Leave out), each list in first-seen order.
    using ChipsByRow = QHash<QString, std::vector<Chip>>;

    // The key of the Leave out zone among the drop targets.
    static QString leaveOutKey();

    explicit TemplateMapView(ZelkModel& model, QWidget* parent = nullptr);

    // ---- Chips
    static ChipsByRow chipsByRow(const ALSMerger::TemplatePreview& preview);
    std::vector<Chip> rowChips(const QString& rowId) const;
    std::vector<Chip> leftOutChips() const;
    static QString dragPayload(const QString& key, std::optional<int64_t> song);
    static std::pair<QString, std::optional<int64_t>> parsePayload(const QString& text);
    // The payload of a collapsed chip.
    static QString chipPayload(const Chip& chip);
    // The payload a row drags: its chip named like it, else its first; none without chips.
    static std::optional<QString> rowPayload(const ALSMerger::TemplatePreview::Row& row, const std::vector<Chip>& chips);
    static QString chipHelp(const Chip& chip, const std::vector<int64_t>& songs);
    void expandChip(const Chip& chip);
    void collapseChip(const Chip& chip);
    void revertChip(const Chip& chip, const std::vector<int64_t>& songs);
    bool isExpanded(const Chip& chip) const { return m_expanded.contains(chip.id()) && chip.songs.size() >= 2; }

    // ---- Drops; each gives whether the drop was taken.
    // Whether a row takes the payload: a song track of this preview, onto a group or a track of its kind.
    bool rowTakes(const QString& text, const ALSMerger::TemplatePreview::Row& row) const;
    bool dropOnRow(const QStringList& texts, const ALSMerger::TemplatePreview::Row& row, bool isGroup);
    bool dropOnLeaveOut(const QStringList& texts);
    void targeted(const QString& key, bool over);
    // The targets that take a payload dragged from the row `fromRow` (none for Leave out),
    // for the keyboard: Leave out, then every row that takes it, built or not.
    std::vector<TextDropArea::Target> dropChoices(const QString& payload, const QString& fromRow);
    // Whether the row's widgets are made yet (rows are made as they scroll into view).
    bool rowBuilt(const QString& rowId) const;
    const std::optional<QString>& dropTarget() const { return m_dropTarget; }

    // ---- Frame
    void resetAll();
    void dismissNotice();
    QPushButton* resetButton() const { return m_reset; }
    QWidget* noticeBar() const { return m_notice; }
    QWidget* readingView() const { return m_reading; }
    QWidget* list() const { return m_list; }
    QCheckBox* keepLocatorNamesBox() const { return m_keepNames; }

signals:
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One row of the list, kept by row id: a light stand-in until it scrolls into view.
    struct RowWidgets {
        QWidget* outer = nullptr;
        TextDropArea* box = nullptr;
        ALSMerger::TemplatePreview::Row row;
        // What the made row shows; it is made again only when this changes.
        std::vector<Chip> chips;
        QStringList expanded;
    };

    void scheduleRebuild();
    void rebuild();
    void updateHeader();
    // Makes the rows within (or near) the visible part of the list.
    void buildVisibleRows();
    void scheduleVisibleRows();
    void fillRow(RowWidgets& row);
    QStringList expandedOf(const std::vector<Chip>& chips) const;
    void updateLeaveOut();
    QWidget* chipCell(const Chip& chip);
    QWidget* chipView(const Chip& chip, const std::vector<int64_t>& songs, const QString& payload, bool clickSplits);
    QColor accent() const;
    // The source keys of the current preview's placements.
    bool knownSource(const QString& key) const;

    ZelkModel& m_model;
    std::optional<QString> m_dropTarget;
    QSet<QString> m_expanded;
    ChipsByRow m_chips;
    QSet<QString> m_sources;
    bool m_shown = false;
    bool m_rebuildQueued = false;

    QWidget* m_busy = nullptr;
    QPushButton* m_reset = nullptr;
    QCheckBox* m_keepNames = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeText = nullptr;
    QWidget* m_reading = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QHash<QString, RowWidgets> m_rows;
    std::vector<QString> m_rowOrder;
    TextDropArea* m_leaveOut = nullptr;
    std::vector<Chip> m_leaveOutShown;
    QStringList m_leaveOutExpanded;
    bool m_leaveOutMade = false;
    bool m_visibleQueued = false;
    bool m_remakeAll = false;
    QHash<QString, TextDropArea*> m_targets;
};
