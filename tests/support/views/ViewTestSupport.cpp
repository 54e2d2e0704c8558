#include "ViewTestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cmath>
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
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (c == U'\t' || c == U'\n' || c == U'\r') {
            QGuiApplication::clipboard()->setText(one);
            QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
        } else if (c < 0x80) {
            QTest::keyClick(widget, char(c));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, one, Qt::NoModifier);
        }
    }
}

void chooseInPopup(const QString& text, int tries)
{
    QTimer::singleShot(10, [text, tries] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) {
            if (tries > 0)
                chooseInPopup(text, tries - 1);
            return;
        }
        for (QAction* action : popup->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
                return;
            }
        }
        popup->close();
    });
}

} // namespace ViewTests
