#pragma once
// Keeps a window's frame across launches in the user defaults: the main window its place and
// size (`QWidget::saveGeometry` data), the Set Up window its size ("{w, h}"). The frame is stored
// once a move or resize has settled, when the window hides, and when asked to; it is restored
// at once when attached, inside the screen under its remembered centre (`onScreen`).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QTimer;
class QWidget;

namespace tressom {
class UserDefaults;
}

class WindowFrame : public QObject {
    Q_OBJECT
public:
    enum class Keeps { placeAndSize, size };

    // Lives as a child of the window and restores what is stored under the key now. The
    // defaults outlive the window.
    WindowFrame(QWidget* window, tressom::UserDefaults& defaults, QString key, Keeps keeps, QSize minimum);

    // Quiet time after the last move or resize before the frame is stored.
    static constexpr int settleMilliseconds = 300;

    void restore();
    void store();
    const QString& key() const { return m_key; }

    // Where a remembered frame reopens, given the screens' available geometries: inside the
    // screen under the frame's centre, moved in and, when larger, shrunk to it (never below the
    // minimum: a screen smaller than that gets the frame at its top left). A frame whose centre
    // is on no screen is centred on the primary one. Window managers differ in placing a
    // restored window; this one rule is what the application asks of them.
    static QRect onScreen(const QRect& frame, const QSize& minimum, const QList<QRect>& screens, const QRect& primary);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    tressom::UserDefaults& m_defaults;
    QString m_key;
    Keeps m_keeps;
    QSize m_minimum;
    QTimer* m_settle;
};
