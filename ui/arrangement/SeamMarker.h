#pragma once
// The round button on the seam between two cards: filled in the accent when the seam
// crossfades, hollow for a hard edit; a click opens the seam sheet.
#include <QAbstractButton>
#include <QColor>

class SeamMarker : public QAbstractButton {
    Q_OBJECT
public:
    explicit SeamMarker(QWidget* parent = nullptr);
    void set(bool on, const QColor& accent);
    bool isOn() const { return m_on; }
    static QString helpText(bool on);
    QSize sizeHint() const override { return { 18, 18 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
    QColor m_accent;
};
