#pragma once
// A song row whose item has arranged sections: the first of three arrangements that fits the
// width. Wide: identity, then the controls flush right (spacing 12, controls 8 apart). Compact:
// the same closer together (spacing 10, controls 6 apart, the chip without its name). Stacked:
// the identity above, the controls below it, flush left, 6 apart. Widths are measured from the
// parts' ideal sizes. Exactly two items, identity then controls; the controls are given to the
// layout with how to measure them either way and how to switch them.
#include "ItemListLayout.h"

#include <QList>
#include <functional>
#include <optional>

class ArrangedRowLayout : public ItemListLayout {
    Q_OBJECT
public:
    enum class Arrangement { wide, compact, stacked };
    struct Controls {
        // The controls' ideal size, compact or not.
        std::function<QSize(bool compact)> idealSize;
        std::function<void(bool compact)> setCompact;
    };
    static constexpr int wideSpacing = 12;
    static constexpr int compactSpacing = 10;
    static constexpr int leastSpace = 4;
    static constexpr int stackedSpacing = 6;
    static constexpr int stackedIdentitySpacing = 10;

    explicit ArrangedRowLayout(Controls controls, QWidget* parent = nullptr);

    // The least width at which the wide or the compact arrangement fits (none for stacked).
    int widthNeeded(Arrangement arrangement) const;
    Arrangement arrangementFor(int width) const;
    // The arrangement of the last placement.
    Arrangement shown() const { return m_shown; }
    QSize sizeThatFits(std::optional<int> width) const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    QSize controlsSize(bool compact) const;
    int identityHeight(int width) const;

    Controls m_controls;
    Arrangement m_shown = Arrangement::wide;
};
