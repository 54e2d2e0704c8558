/*
 * Keeps a sheet resizable and carries its size from one opening to the next. An event filter on
 * the sheet drives everything: Show lifts the size limits and queues the restore, a resize by the
 * user restarts a single-shot timer, and the timer's end or a Hide writes the size. On the way
 * back in, restoredSize() decides whether the stored text still gives a usable size; if not, the
 * sheet keeps the size it has.
 */
#include "ResizableSheet.h"

#include "foundation/UserDefaults.h"

#include <QEvent>
#include <QLayout>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

ResizableSheet* ResizableSheet::attach(QWidget* sheet, const QString& autosave, const QSize& minSize)
{
    if (!sheet)
        return nullptr;
    if (auto* existing = sheet->findChild<ResizableSheet*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ResizableSheet(sheet, autosave, minSize);
}

ResizableSheet::ResizableSheet(QWidget* sheet, const QString& autosave, const QSize& minSize)
    : QObject(sheet)
    , m_sheet(sheet)
    , m_autosave(autosave)
    , m_minSize(minSize)
    , m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMilliseconds);
    connect(m_settle, &QTimer::timeout, this, &ResizableSheet::store);
    sheet->installEventFilter(this);
    // A sheet that is already showing has had its Show event, so the preparation is done here
    // instead.
    if (sheet->isVisible())
        prepare();
}

QString ResizableSheet::defaultsKey(const QString& autosave) { return QStringLiteral("resizableSheet.") + autosave; }

QSize ResizableSheet::parseSize(const QString& text)
{
    // Accepts "{640, 480}" and also signs, fractions and exponents, as in "{6.4e2,480}"; anything
    // before or after the braces except white space fails the match.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\{\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*,\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*\}\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {0, 0};
    const double width = match.captured(1).toDouble();
    const double height = match.captured(2).toDouble();
    // Beyond any screen; the cut to the screen brings it back, without overflowing an int.
    constexpr double limit = 1e7;
    auto whole = [&](double value) { return int(std::lround(std::clamp(value, -limit, limit))); };
    // Checked before whole() is called, since rounding a non-finite number to an integer has no
    // defined result.
    if (!std::isfinite(width) || !std::isfinite(height))
        return {0, 0};
    return {whole(width), whole(height)};
}

QString ResizableSheet::sizeText(const QSize& size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

std::optional<QSize> ResizableSheet::restoredSize(
    const std::optional<QString>& stored, const QSize& minSize, const std::optional<QRect>& screenFrame)
{
    if (!stored)
        return std::nullopt;
    // With a minimum of 600 x 400, a stored 900 x 2000 on a 1440 x 800 screen gives 900 x 800. On
    // a screen 500 wide the cut width falls below 600 and nothing is restored. Text that does not
    // parse arrives as 0 x 0 and is dropped by the check for positive sizes.
    QSize size = parseSize(*stored);
    if (screenFrame)
        size = size.boundedTo(screenFrame->size());
    // A zero or negative size is never a window size, whatever the minimum.
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    if (size.width() < minSize.width() || size.height() < minSize.height())
        return std::nullopt;
    return size;
}

void ResizableSheet::prepare()
{
    QWidget* sheet = m_sheet;
    if (!sheet)
        return;
    // A fixed-size layout holds the sheet at its size hint, which would defeat both dragging and
    // the restore.
    if (QLayout* layout = sheet->layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize)
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    sheet->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    sheet->setMinimumSize(m_minSize);

    // The parent window's screen comes first and the sheet's own is the fallback; with neither,
    // the stored size is used uncut.
    QScreen* screen = nullptr;
    if (QWidget* parent = sheet->parentWidget())
        screen = parent->window()->screen();
    if (!screen)
        screen = sheet->screen();
    std::optional<QRect> frame;
    if (screen)
        frame = screen->availableGeometry();
    const auto size = restoredSize(tressom::UserDefaults::standard().stringValue(defaultsKey(m_autosave)), m_minSize, frame);
    if (!size)
        return;
    // After the show has run its course, as the window settles; a sheet gone by then is left.
    QTimer::singleShot(0, sheet, [sheet = QPointer<QWidget>(sheet), size = *size] {
        if (sheet)
            sheet->resize(size);
    });
}

void ResizableSheet::store()
{
    if (!m_sheet)
        return;
    tressom::UserDefaults::standard().setString(defaultsKey(m_autosave), sizeText(m_sheet->size()));
}

bool ResizableSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sheet) {
        switch (event->type()) {
        case QEvent::Show:
            prepare();
            break;
        case QEvent::Hide:
            // A drag that ended just before the close still counts.
            if (m_settle->isActive()) {
                // An active timer means a user's resize has not been written yet; stopping it
                // avoids a second write after this one.
                m_settle->stop();
                store();
            }
            break;
        // Each step of a drag restarts the wait: resizes at 0, 100 and 200 ms lead to one write at
        // about 500 ms.
        case QEvent::Resize:
            // The window system's resizes are the user's drags; ours arrive as plain events.
            if (event->spontaneous() && m_sheet->isVisible())
                m_settle->start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
