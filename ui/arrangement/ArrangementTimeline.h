#pragma once
// A song's arrangement as a horizontally scrolling strip of section cards, one per arranged
// section in play order, each as wide as the bars it plays. It keeps no state of its own and
// never changes the arrangement: every click goes back to the host with a section position,
// and the host hands in new values. Cards that stay equal are not redrawn.
#include "card/ArrangementDraft.h"
#include "ui/arrangement/SectionCard.h"

#include <QColor>
#include <QScrollArea>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class InsertDot;
class QHBoxLayout;
class QToolButton;
class SeamMarker;

class ArrangementTimeline : public QScrollArea {
    Q_OBJECT
public:
    struct PendingTrim {
        int64_t index = 0;
        int64_t head = 0;
        int64_t tail = 0;
    };

    struct Values {
        std::shared_ptr<const ArrangementDraft> draft;
        std::shared_ptr<const std::vector<float>> peaks;
        double duration = 0;
        TempoMap tempo = TempoMap::constant(120);
        double zoom = 1.0;
        std::optional<int64_t> addingAt;
        std::optional<PendingTrim> pendingTrim;
        QColor accent;
        bool loopsEnabled = true;
        std::optional<int64_t> visibleCount;
        std::map<int64_t, QColor> liveTints;
        std::map<int64_t, bool> splices;
    };

    struct Callbacks {
        std::function<void(int64_t)> onAdd;
        std::function<void(int64_t)> onRemove;
        std::function<void(int64_t)> onLoop;
        // Absent: the card shows the one-click loop button.
        std::function<void(int64_t, int64_t)> onSetLoop;
        std::function<void(int64_t)> onLoopCustom;
        // Absent: no seam markers.
        std::function<void(int64_t)> onSeam;
        std::function<void(int64_t)> onPlay;
        // Fills the card's menu button (made once per card).
        std::function<void(int64_t, QToolButton*)> menu;
    };

    explicit ArrangementTimeline(QWidget* parent = nullptr);
    void setCallbacks(Callbacks callbacks);
    void setValues(const Values& values);
    const Values& values() const { return m_values; }

    // The positions drawn: all, or those below the visible count.
    static std::vector<int64_t> visiblePositions(const Values& values);
    // What the card of a position shows.
    static SectionCard::Values cardValues(const Values& values, int64_t position);

    InsertDot* leadingDot() const { return m_leadingDot; }
    const std::vector<SectionCard*>& cards() const { return m_cards; }
    // The seam marker on the card of a position, or none.
    SeamMarker* seamMarker(int64_t position) const;

private:
    void reposition();

    Values m_values;
    Callbacks m_callbacks;
    QWidget* m_row;
    InsertDot* m_leadingDot;
    std::vector<SectionCard*> m_cards;
    std::vector<SeamMarker*> m_markers;
};
