#pragma once
// What the parser doubted, one line each; nothing at all without warnings.
#include <QGroupBox>
#include <QStringList>

class QLabel;

class ChartWarningsBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ChartWarningsBox(const QStringList& warnings, QWidget* parent = nullptr);

    // The text label of each warning, in order; equal warnings each have their own.
    QList<QLabel*> warningLabels() const { return m_labels; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QList<QLabel*> m_labels;
};
