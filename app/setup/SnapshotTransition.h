#pragma once
// A short transition over a widget whose rows were just rebuilt: the picture of before leaves
// and the picture of now arrives, each fading and scaling about the centre over the window
// colour. The rebuilt rows lie under it and show alone once it ends. Time runs on one animation
// that callers and tests can step; under reduce motion nothing runs.
#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

class SnapshotTransition : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double leavingScale = 1;  // the old picture shrinks or grows to this
        double arrivingScale = 1; // the new picture starts at this
        QEasingCurve::Type easing = QEasingCurve::InOutCubic;
        int milliseconds = 0;
    };

    // Covers `target` from now on; `before` is its picture taken before the change. None when
    // motion is reduced or the target isn't on screen.
    static SnapshotTransition* start(QWidget* target, const QPixmap& before, const Style& style);

    QVariantAnimation* animation() const { return m_animation; }
    const Style& style() const { return m_style; }
    // Eased, 0 at the start and 1 at the end.
    double progress() const;
    double leavingOpacity() const { return 1 - progress(); }
    double arrivingOpacity() const { return progress(); }
    double leavingScale() const;
    double arrivingScale() const;

signals:
    void progressed(double arrivingOpacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnapshotTransition(QWidget* target, QPixmap before, QPixmap after, const Style& style);

    QPointer<QWidget> m_target;
    QPixmap m_before;
    QPixmap m_after;
    Style m_style;
    QVariantAnimation* m_animation;
};
