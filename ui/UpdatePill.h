#pragma once
// The version capsule of the header: "v" + version, quiet grey while no update is known, orange
// with a slow pulse once one is. A click runs the owner's action.
#include "PressButton.h"

class RenderPulse;

class UpdatePill : public PressButton {
    Q_OBJECT
public:
    UpdatePill(const QString& version, const QString& idleHelp, QWidget* parent = nullptr);

    void setVersion(const QString& version);
    void setUpdateAvailable(bool available);
    bool updateAvailable() const { return m_available; }

    QColor textColor() const;
    QColor fillColor() const;
    QColor outlineColor() const;
    // The pulse over the capsule, or none while no update is known.
    RenderPulse* pulse() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();

    QString m_idleHelp;
    bool m_available = false;
    RenderPulse* m_pulse;
};
