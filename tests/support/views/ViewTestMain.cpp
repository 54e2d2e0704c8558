// Entry of the view tests. Before anything runs, HOME and the config folders point into a
// temporary folder and the user defaults live there; Qt's standard paths are in test mode and
// the kit's reduce-motion switch is on, so no test waits for an animation.
//
// Arguments: "-class Name" runs that registered class alone; the rest go to QtTest.
#include "ViewTestMain.h"

#include "foundation/UserDefaults.h"
#include "ui/Motion.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>

namespace ViewTests {
std::vector<Registration>& registry()
{
    static std::vector<Registration> all;
    return all;
}
} // namespace ViewTests

int main(int argc, char** argv)
{
    static QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    const QByteArray home = sandbox.path().toUtf8();
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/.runtime").constData(), 1);
    tressom::UserDefaults::setStandardPath(sandbox.path() + QStringLiteral("/.config/tressom/user-defaults.json"));
    QStandardPaths::setTestModeEnabled(true);

    std::vector<char*> qtestArgs { argv[0] };
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-class") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            qtestArgs.push_back(argv[i]);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tressom"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));
    Motion::setReduceMotion(true);

    int failures = 0;
    bool ran = false;
    for (const auto& registration : ViewTests::registry()) {
        if (only && std::strcmp(only, registration.name) != 0)
            continue;
        ran = true;
        auto test = registration.make();
        failures += QTest::qExec(test.get(), int(qtestArgs.size()), qtestArgs.data());
    }
    if (only && !ran)
        return 3;
    return failures == 0 ? 0 : 1;
}
