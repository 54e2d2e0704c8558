// Tressom's window: the application object, its name, version and icon, then the entry.
#include "TressomApp.h"
#include "ui/BrandMark.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QIcon>

// The application object comes first because the icon's pixmap cannot be made without it.
// TressomApp is declared after it and so is destroyed before it, once the event loop in exec has
// returned.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tressom"));
    QApplication::setApplicationVersion(QStringLiteral(TRESSOM_VERSION));
    application.setProperty(AppAboutView::buildNumberProperty, QStringLiteral(TRESSOM_BUILD_NUMBER));
    QApplication::setWindowIcon(QIcon(AssetImage::pixmap(QStringLiteral("AppMarkColorLight"), QSize(256, 256))));

    TressomApp app(TressomApp::defaultServices());
    app.start();
    return application.exec();
}
