#pragma once
// A song row's detail line under its title: the key line, then the forced-audio note and the
// conflict indicator. All on one line when that line's ideal width fits the width given; else
// the note and the indicator drop to a second line under the key line, flush left. Items: the
// key line, then (when the row has a note or conflicts) the stack of the note and indicator.
// With the key line alone there is nothing to move: it is always one line.
#include "ItemListLayout.h"

#include <QList>

class RunningRowDetailLine : public ItemListLayout {
    Q_OBJECT
public:
    static constexpr int spacing = 5;
    static constexpr int lineSpacing = 4;

    explicit RunningRowDetailLine(QWidget* parent = nullptr);

    // The ideal width of the one-line form.
    int oneLineWidth() const;
    bool fitsOnOneLine(int width) const;
    // The form of the last placement.
    bool showsOneLine() const { return m_oneLine; }

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return m_items.size() == 2; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    int oneLineHeight() const;

    bool m_oneLine = true;
};
