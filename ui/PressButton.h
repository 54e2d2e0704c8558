#pragma once
// The application's own buttons (chips, the add-song button, swatches): the content drawn by
// the subclass, shrunk slightly about its centre while pressed unless motion is reduced.
#include <QAbstractButton>

class QVariantAnimation;

class PressButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PressButton(QWidget* parent = nullptr);

    // The scale the content is painted at now (1.0 at rest).
    double contentScale() const { return m_scale; }
    // The scale the content settles at for the current pressed state.
    double targetScale() const;

protected:
    // Draws the button's content in its own (unscaled) rectangle.
    virtual void paintContent(QPainter& painter, const QRectF& rect);
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    double m_scale = 1.0;
    QVariantAnimation* m_animation;
};
