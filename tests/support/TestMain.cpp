// Test entry: before anything runs, HOME and the config folders point into a temporary folder
// and the user defaults live there, so no test can write under the real home folder. Every
// test program runs under an application object, so queued work and timers can be waited on.
#include <gtest/gtest.h>

#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>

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
    tressom::UserDefaults::setStandardPath(sandbox.path() + QStringLiteral("/.config/tressom/user-defaults.json"));
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
