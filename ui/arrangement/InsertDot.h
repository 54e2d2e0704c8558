#pragma once
// The round "+" button before the first card and at the right edge of every card; armed while
// the add-section sheet for its place is open.
#include <QAbstractButton>
#include <QColor>

class InsertDot : public QAbstractButton {
    Q_OBJECT
public:
    explicit InsertDot(QWidget* parent = nullptr);
    void setArmed(bool armed, const QColor& accent);
    bool armed() const { return m_armed; }
    // The disc's colour: the accent when armed, else a faint label colour.
    QColor discColor() const;
    QSize sizeHint() const override { return { 20, 20 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_armed = false;
    QColor m_accent;
};
