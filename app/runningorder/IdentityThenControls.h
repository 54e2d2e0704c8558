#pragma once
// A song row's two parts: the identity on the left and the controls flush right when both fit
// on one line, else the controls wrapped under the identity, flush left. Only a layout of
// exactly two items (identity, then controls) lays anything out.
#include "ItemListLayout.h"

#include <QList>
#include <optional>

class IdentityThenControls : public ItemListLayout {
    Q_OBJECT
public:
    IdentityThenControls(double gap, double lineSpacing, QWidget* parent = nullptr);

    double gap() const { return m_gap; }
    double lineSpacing() const { return m_lineSpacing; }

    // The size for a proposed width, or for none (the ideal size).
    QSize sizeThatFits(std::optional<int> width) const;
    // Both parts on one line at that width.
    bool fitsOnOneLine(int width) const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    int identityMinimumWidth() const;
    int identityHeight(int width) const;

    double m_gap;
    double m_lineSpacing;
};
