#pragma once
#include <QLabel>

// One line of plain text cut at its end to the width it is given; it asks for no more than its
// maximum width and gives way down to a few letters when the row is tight.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    // Where the text is cut: at its end (Qt::ElideRight) unless set otherwise.
    void setElideMode(Qt::TextElideMode mode);
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_elide = Qt::ElideRight;
};
