#pragma once
#include <QFrame>
#include <QPointer>

#include <functional>

// A popover: a frame that closes on a click outside or Escape, giving focus back to its anchor.
class PagePopover : public QFrame {
    Q_OBJECT
public:
    explicit PagePopover(QWidget* anchor);
    QWidget* anchor() const { return m_anchor; }
    void showBelowAnchor();
    // Opens a popover below the anchor as the one `held` keeps, filled by `fill`; when it closes
    // while still held, `held` empties and `closed` runs.
    static void openHeld(QWidget* anchor, const QString& objectName, QPointer<PagePopover>& held, QObject* context,
        const std::function<void(PagePopover*)>& fill, std::function<void()> closed);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
};
