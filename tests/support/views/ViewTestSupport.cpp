#include "ViewTestSupport.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cmath>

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

} // namespace ViewTests
