#pragma once
// The arrangement chip of a song row: the sections symbol and, for a song with arranged
// sections, the arrangement's name on the Live-version colour; otherwise the symbol alone on a
// grey outlined face. Drawn by hand so a row can measure it with and without the name, and
// recolour it cheaply while the Live-version colour fades. Pressed, it shrinks like the
// application's other buttons.
#include "ui/PressButton.h"

#include <QColor>

class ArrangementChip : public PressButton {
    Q_OBJECT
public:
    ArrangementChip(bool arranged, const QString& arrangement, const QColor& accent, QWidget* parent = nullptr);

    bool arranged() const { return m_arranged; }
    // Compact rows leave the name out.
    void setShowsName(bool shows);
    bool showsName() const { return m_showsName; }
    // The name drawn on the chip, empty when there is none.
    QString shownName() const;
    // The name as drawn at the chip's width: whole, or cut at its end with "…" when too narrow.
    QString drawnName() const;
    void setAccent(const QColor& accent);
    QColor fillColor() const;
    QColor contentColor() const;

    QSize sizeHintFor(bool withName) const;
    QSize sizeHint() const override { return sizeHintFor(m_showsName); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QFont chipFont() const;
    QString nameAt(int chipWidth) const;

    bool m_arranged;
    QString m_arrangement;
    QColor m_accent;
    bool m_showsName = true;
};
