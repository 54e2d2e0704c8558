/*
 * Carries a window's frame between the user defaults and the screen. An event filter on the window
 * feeds a single-shot timer, whose timeout stores the frame; hiding stores it without the wait.
 * Restoring applies what is stored and, where the place is kept too, corrects it through onScreen.
 * Both directions branch on the same Keeps value, so a frame is read back in the form it was
 * written.
 */
#include "WindowFrame.h"

#include "foundation/UserDefaults.h"
#include "ui/ResizableSheet.h"

#include <QEvent>
#include <QMargins>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

WindowFrame::WindowFrame(QWidget* window, tressom::UserDefaults& defaults, QString key, Keeps keeps, QSize minimum)
    : QObject(window)
    , m_window(window)
    , m_defaults(defaults)
    , m_key(std::move(key))
    , m_keeps(keeps)
    , m_minimum(minimum)
    , m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMilliseconds);
    connect(m_settle, &QTimer::timeout, this, &WindowFrame::store);
    window->installEventFilter(this);
    restore();
}

QRect WindowFrame::onScreen(const QRect& frame, const QSize& minimum, const QList<QRect>& screens, const QRect& primary)
{
    const QPoint centre = frame.center();
    const auto home = std::find_if(screens.begin(), screens.end(), [&](const QRect& screen) { return screen.contains(centre); });
    const QRect target = home != screens.end() ? *home : primary;
    // The minimum is applied last and so wins: a frame 2000 wide on a 1440 screen becomes 1440
    // wide, but 1600 with a minimum of 1600.
    const QSize size = frame.size().boundedTo(target.size()).expandedTo(minimum);
    // Kept where it was as far as the screen allows; a frame wider than the screen starts at its
    // left edge, so its title and first controls stay in reach.
    const auto inside = [](int at, int length, int start, int room) {
        // On a screen 1440 wide from 0, a frame 800 wide at 900 moves to 640, and one at -50 to 0.
        // The length test also keeps the clamp's lower bound from passing its upper one.
        return length >= room ? start : std::clamp(at, start, start + room - length);
    };
    if (home == screens.end()) {
        // Without the zero floor, a frame larger than the screen would start off its top left.
        const QPoint at(target.x() + std::max(0, (target.width() - size.width()) / 2),
            target.y() + std::max(0, (target.height() - size.height()) / 2));
        return QRect(at, size);
    }
    return QRect(QPoint(inside(frame.x(), size.width(), target.x(), target.width()),
                     inside(frame.y(), size.height(), target.y(), target.height())),
        size);
}

void WindowFrame::restore()
{
    QWidget* window = m_window;
    if (!window)
        return;
    if (m_keeps == Keeps::size) {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const std::optional<QRect> visible = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
        if (const std::optional<QSize> size = ResizableSheet::restoredSize(m_defaults.stringValue(m_key), m_minimum, visible))
            window->resize(*size);
        return;
    }
    const std::optional<QByteArray> geometry = m_defaults.dataValue(m_key);
    // With nothing stored, or data Qt refuses, the window keeps the frame it has.
    if (!geometry || !window->restoreGeometry(*geometry))
        return;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    // The rule holds for the whole frame, title bar included, where the window system has told
    // its size; the window's own geometry is the part inside it.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    // What the title bar and borders take on each side; zero where the two rectangles agree.
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
    // The minimum is for the inside, so it grows by the margins before it is compared with whole
    // frames.
    const QRect placed = onScreen(outer, m_minimum + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()),
        screens, primary->availableGeometry());
    // setGeometry takes the inner part, hence the margins come off again.
    if (placed != outer)
        window->setGeometry(placed.marginsRemoved(margins));
}

void WindowFrame::store()
{
    // A direct call or a hide overtakes the pending timer, which would only store once more.
    m_settle->stop();
    QWidget* window = m_window;
    if (!window)
        return;
    if (m_keeps == Keeps::size) {
        const QString text = ResizableSheet::sizeText(window->size());
        if (m_defaults.stringValue(m_key) != text)
            m_defaults.setString(m_key, text);
        return;
    }
    const QByteArray geometry = window->saveGeometry();
    if (m_defaults.dataValue(m_key) != geometry)
        m_defaults.setData(m_key, geometry);
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        // Starting a running timer begins its wait anew, so a long drag is stored once, after its
        // last event.
        case QEvent::Move:
        case QEvent::Resize:
            // Frames set before the window shows (the restore among them) are not the user's.
            if (m_window->isVisible())
                m_settle->start();
            break;
        case QEvent::Hide:
            store();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
