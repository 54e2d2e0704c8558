#pragma once
// The process entry: the start-up steps that must run before the model is made, the updater
// and its one quiet check, the one model, the main window with its menu, and the single
// windows opened by id ("about", "setupReview"). Closing the main window quits.
#include "common/WindowFrame.h"
#include "model/ModelEnvironment.h"

#include <QHash>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

class Alerts;
class AppUpdater;
class ContentView;
class UpdateBackend;
class ZelkModel;

// Creates each single window on first use and raises it afterwards.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;
    explicit WindowManager(QObject* parent = nullptr);
    ~WindowManager() override;

    void declare(const QString& id, Factory make);
    // Nothing for an id not declared.
    QWidget* open(const QString& id);
    QWidget* window(const QString& id) const;

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ContentView* content, std::function<void()> onClose);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_onClose;
};

class TressomApp : public QObject {
    Q_OBJECT
public:
    // What start-up calls, each replaceable by tests.
    struct Services {
        std::function<QString()> userLibrary;
        std::function<void(const QString& userLibrary)> migrateLegacyLayout;
        std::function<void(const QString& userLibrary, bool force)> installGuidePacks;
        std::function<void(const QString& userLibrary, bool force)> installClickPacks;
        std::function<std::unique_ptr<UpdateBackend>()> makeUpdateBackend;
        std::shared_ptr<Alerts> alerts;
        // The model's environment; panels and workspace default to the desktop's.
        ZelkModelEnvironment::Environment environment;
        std::chrono::milliseconds quietCheckDelay { 3000 };
        std::function<void()> quit;
        // Told as the model is made (tests record the order of start-up).
        std::function<void()> modelMade;
    };
    // The real services: the core's pack operations, the feed updater, the desktop's panels.
    static Services defaultServices();

    explicit TressomApp(Services services, QObject* parent = nullptr);
    ~TressomApp() override;

    // Runs the start-up steps, makes the updater, schedules the quiet check, makes the model and
    // shows the main window.
    void start();

    ZelkModel& model() const { return *m_model; }
    AppUpdater& updater() const { return *m_updater; }
    MainWindow* mainWindow() const { return m_mainWindow; }
    ContentView* contentView() const { return m_content; }
    WindowManager& windows() { return m_windows; }
    void openWindow(const QString& id) { m_windows.open(id); }

    static constexpr QSize setUpDefaultSize { 860, 640 };
    // Where the windows' frames are kept in the model's user defaults.
    static QString mainFrameKey() { return QStringLiteral("window.main"); }
    static QString setUpFrameKey() { return QStringLiteral("window.setUp"); }
    WindowFrame* mainFrame() const { return m_mainFrame; }

private:
    void buildMenu();

    Services m_services;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<ZelkModel> m_model;
    QPointer<MainWindow> m_mainWindow;
    QPointer<WindowFrame> m_mainFrame;
    ContentView* m_content = nullptr;
    WindowManager m_windows;
};
