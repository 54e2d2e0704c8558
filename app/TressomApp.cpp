/*
 * Starts the application and owns its long-lived parts. TressomApp::start() installs the packs,
 * then makes the updater, the model and the main window in that order, since each later part uses
 * earlier ones. WindowManager makes the secondary windows on first request and reuses them. What
 * touches the outside, such as dialogs, the Live link and quitting, comes in through Services, so
 * a caller can replace it.
 */
#include "TressomApp.h"

#include "common/AppUpdater.h"
#include "common/Brand.h"
#include "common/WindowFrame.h"
#include "main/ContentView.h"
#include "common/DesktopServices.h"
#include "main/RunningOrderPane.h"
#include "setup/SetupReviewView.h"
#include "document/UserLibrary.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkLiveLink.h"
#include "model/ZelkModel.h"
#include "sound/ShippedPacks.h"
#include "ui/BrandMark.h"
#include "ui/VersionAccent.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#ifndef TRESSOM_UPDATE_FEED_URL
// A build can define this itself. The value goes into QStringLiteral, so it has to be a string
// literal with its quotes.
#define TRESSOM_UPDATE_FEED_URL ""
#endif

WindowManager::WindowManager(QObject* parent)
    : QObject(parent)
{
}

WindowManager::~WindowManager()
{
    // A window destroyed earlier has left a null QPointer here, and deleting null does nothing.
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        delete window.data();
}

void WindowManager::declare(const QString& id, Factory make) { m_factories.insert(id, std::move(make)); }

// Shows the window for an id, making it on first use or after it was destroyed. One that was
// merely closed comes back as the same object with its state. Gives null for an undeclared id.
QWidget* WindowManager::open(const QString& id)
{
    // This lookup inserts an empty entry for a new id, which is why the undeclared case removes it
    // again. The reference points into the hash, so a factory must not open another window while
    // it runs.
    QPointer<QWidget>& window = m_windows[id];
    if (!window) {
        const auto factory = m_factories.constFind(id);
        if (factory == m_factories.cend()) {
            m_windows.remove(id);
            return nullptr;
        }
        window = (*factory)();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* WindowManager::window(const QString& id) const { return m_windows.value(id); }

MainWindow::MainWindow(ContentView* content, std::function<void()> onClose)
    : m_onClose(std::move(onClose))
{
    setCentralWidget(content);
    setWindowTitle(QStringLiteral("Tressom"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The process ends with its main window, whatever else is open.
    if (m_onClose)
        m_onClose();
}

TressomApp::Services TressomApp::defaultServices()
{
    Services services;
    services.userLibrary = [] { return GuidePack::userLibraryURL(); };
    services.migrateLegacyLayout = [](const QString& library) { GuidePack::migrateLegacyLayout(library); };
    services.installGuidePacks = [](const QString& library, bool force) { GuidePack::installBundledGuidePacks(library, force); };
    services.installClickPacks = [](const QString& library, bool force) { GuidePack::installBundledClickPacks(library, force); };
    services.makeUpdateBackend = [] { return std::make_unique<FeedUpdateBackend>(QStringLiteral(TRESSOM_UPDATE_FEED_URL)); };
    services.alerts = std::make_shared<MessageBoxAlerts>();
    services.environment.panels = std::make_shared<FileDialogPanels>();
    services.environment.workspace = std::make_shared<DesktopWorkspace>();
    services.environment.live = std::make_shared<ZelkLiveLink>(ZelkLiveModel::create());
    services.quit = [] { QCoreApplication::quit(); };
    return services;
}

TressomApp::TressomApp(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Filling in a missing handler here lets the menu call quit without checking it.
    if (!m_services.quit)
        m_services.quit = [] { QCoreApplication::quit(); };
}

TressomApp::~TressomApp()
{
    // Quitting ends the process without closing the window: its frame is kept here.
    if (m_mainFrame)
        m_mainFrame->store();
    // The window goes before the members do, because its content view holds references to the
    // model and the updater. If start() never ran, this deletes null.
    delete m_mainWindow.data();
}

void TressomApp::start()
{
    // The packs go in before the model's first sound-library load sees the User Library.
    m_services.migrateLegacyLayout(m_services.userLibrary());
    m_services.installGuidePacks(m_services.userLibrary(), false);
    m_services.installClickPacks(m_services.userLibrary(), false);

    m_updater = std::make_unique<AppUpdater>(m_services.makeUpdateBackend(), m_services.alerts);
    // The updater is the timer's context object, so destroying it before the delay is over cancels
    // the check.
    QTimer::singleShot(m_services.quietCheckDelay, m_updater.get(), [this] { m_updater->checkInBackground(); });

    // The hook runs just before the model is constructed, so it can't use the model yet.
    if (m_services.modelMade)
        m_services.modelMade();
    m_model = std::make_unique<ZelkModel>(m_services.environment);
    // Views that reach for the shared model find this one, with the application's panels.
    ZelkModel::setShared(m_model.get());

    m_content = new ContentView(*m_model, *m_updater);
    m_mainWindow = new MainWindow(m_content, m_services.quit);
    // Other panel implementations fail this cast and simply get no parent window.
    if (auto* panels = dynamic_cast<FileDialogPanels*>(m_services.environment.panels.get()))
        panels->setParentWindow(m_mainWindow);

    m_windows.declare(QStringLiteral("about"), [] {
        auto* about = new AppAboutView(Brand::lead(), Brand::tail(), VersionAccent::live12Accent(),
            QStringLiteral("Finished songs \u2192 one Ableton set"),
            QStringLiteral("Zelkes your finished song projects into\none gapless set for Live 11 or 12."));
        about->setWindowTitle(QStringLiteral("About Tressom"));
        // Without this, an open About window would count among those that keep Qt running after
        // the last window closes.
        about->setAttribute(Qt::WA_QuitOnClose, false);
        return about;
    });
    m_windows.declare(QStringLiteral("setupReview"), [this] {
        auto* setUp = new SetupReviewView(*m_model, m_services.environment.panels);
        new WindowFrame(setUp, m_model->defaults(), setUpFrameKey(), WindowFrame::Keeps::size, setUp->minimumSize());
        return setUp;
    });
    m_content->runningOrderPane()->setOpenWindow([this](const QString& id) { m_windows.open(id); });

    // The menu has to exist before its height is measured below, since an empty bar gives a
    // different size hint. It also connects to m_updater, made earlier.
    buildMenu();
    // The least size is the window's: a menu bar drawn inside the window takes its height from
    // the content instead of making the window taller than its least.
    QMenuBar* menuBar = m_mainWindow->menuBar();
    // If an in-window bar is 22 pixels high, the content's minimum drops by 22 and the window
    // total stays at minimumHeight. A native bar takes nothing from the window, so nothing is
    // subtracted.
    m_content->setMinimumHeight(
        ContentView::minimumHeight - (menuBar->isNativeMenuBar() ? 0 : menuBar->sizeHint().height()));
    m_mainWindow->resize(ContentView::minimumWidth, ContentView::minimumHeight);
    m_mainFrame = new WindowFrame(m_mainWindow, m_model->defaults(), mainFrameKey(), WindowFrame::Keeps::placeAndSize,
        QSize(ContentView::minimumWidth, ContentView::minimumHeight));
    m_mainWindow->show();
}

void TressomApp::buildMenu()
{
    QMenu* menu = m_mainWindow->menuBar()->addMenu(QStringLiteral("Tressom"));
    QAction* about = menu->addAction(QStringLiteral("About Tressom"));
    connect(about, &QAction::triggered, this, [this] { m_windows.open(QStringLiteral("about")); });
    QAction* check = menu->addAction(QStringLiteral("Check for Updates\u2026"));
    connect(check, &QAction::triggered, m_updater.get(), &AppUpdater::checkNow);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Tressom"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, [this] { m_services.quit(); });
}
