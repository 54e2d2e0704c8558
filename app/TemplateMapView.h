#pragma once
// The Template page of the Set Up window: the user's own template top to bottom as the built set
// will have it, each track with the song tracks landing on it as chips, and a zone for the song
// tracks left out. Chips and rows are dragged onto other tracks, into groups or onto Leave out;
// every move is a choice the model stores and previews again.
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
class TextDropArea;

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
    bool dropOnRow(const QStringList& texts, const ALSMerger::TemplatePreview::Row& row, bool isGroup);
    bool dropOnLeaveOut(const QStringList& texts);
    void targeted(const QString& key, bool over);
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

private:
    void scheduleRebuild();
    void rebuild();
    void updateHeader();
    QWidget* rowView(const ALSMerger::TemplatePreview::Row& row);
    QWidget* leaveOutZone();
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
    QHash<QString, TextDropArea*> m_targets;
};
