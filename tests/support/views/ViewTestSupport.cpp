/*
 * Lets tests act on widgets as a user would and look at the result. Key presses go out at once,
 * while choices in a popup are only scheduled: a timer looks for the menu from the event loop. So
 * a test asks for the choice before it opens the menu, whose own loop may block until an item is
 * clicked.
 */
#include "ViewTestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <functional>
#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace ViewTests {

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(TRESSOM_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

bool sameColor(const QColor& a, const QColor& b)
{
    // Both become RGB first, so a colour given as HSV compares by the same channels.
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return std::abs(x.red() - y.red()) <= 1 && std::abs(x.green() - y.green()) <= 1
        && std::abs(x.blue() - y.blue()) <= 1 && std::abs(x.alpha() - y.alpha()) <= 1;
}

QColor rgb(double r, double g, double b, double alpha)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

void typeText(QWidget* widget, const QString& text)
{
    // UCS-4 keeps a character outside the basic plane as one key press, not two surrogate halves.
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (c == U'\t' || c == U'\n' || c == U'\r') {
            // Replaces what the clipboard held, and does not restore it.
            QGuiApplication::clipboard()->setText(one);
            QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
        } else if (c < 0x80) {
            QTest::keyClick(widget, char(c));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, one, Qt::NoModifier);
        }
    }
}

namespace {

// Clicks the first item of the next popup that `matches`, once the popup is up; else closes it.
void chooseMatching(std::function<bool(const QAction*)> matches, bool* found, int tries)
{
    // Looks every 10 ms, so 200 tries wait about two seconds. The captures are copies because the
    // caller has returned by then; what `found` points to must still be alive.
    QTimer::singleShot(10, [matches, found, tries] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) {
            if (tries > 0)
                chooseMatching(matches, found, tries - 1);
            // Giving up leaves `found` untouched, so the caller sets it to false beforehand.
            return;
        }
        for (QAction* action : popup->actions()) {
            if (matches(action)) {
                if (found)
                    *found = true;
                QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
                return;
            }
        }
        // Without this a menu lacking the item would stay open and hold up the test.
        popup->close();
    });
}

} // namespace

void chooseInPopup(const QString& text, int tries)
{
    chooseMatching([text](const QAction* action) { return action->text() == text; }, nullptr, tries);
}

void chooseShownInPopup(const QString& shown, bool* found, int tries)
{
    // Items with a submenu are passed over, as a click there opens the submenu and chooses
    // nothing.
    chooseMatching([shown](const QAction* action) { return !action->menu() && drawnText(action->text()) == shown; }, found, tries);
}

QString drawnText(const QString& text)
{
    QString out;
    // "Save && &Quit" gives "Save & Quit": each "&" is skipped and the character after it kept. A
    // "&" at the very end is dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text[i] == QLatin1Char('&'))
            continue;
        out += text[i];
    }
    return out;
}

} // namespace ViewTests
