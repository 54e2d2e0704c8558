#pragma once
// Where a track goes: an arrow and the destination on a faint capsule.
#include <QWidget>

class LiveRoutingChip : public QWidget {
    Q_OBJECT
public:
    explicit LiveRoutingChip(const QString& dest, QWidget* parent = nullptr);
    void setDest(const QString& dest);
    const QString& dest() const { return m_dest; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_dest;
};
