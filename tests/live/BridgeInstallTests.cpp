// Installing the bridge's scripts into a temporary User Library from a temporary resource root,
// and reading the versions they declare.
#include "live/BridgeCopy.h"
#include "live/FakeBridge.h"
#include "support/CardPrinters.h"
#include "live/LiveTestSupport.h"
#include "live/ZelkLiveModel.h"

#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace {

using tressom::UserDefaults;

// A failed open only ends this helper, since ASSERT_TRUE returns from the function it stands in;
// the calling test runs on.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // SetUp leaves the resources read-only and some tests call it again, so an existing file has
    // to become writable before it can be truncated.
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The marker keeps a file that can't be opened apart from an empty one, and shows up in the
// message of a failed comparison.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Every file below a folder with its bytes.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    // Keys are paths relative to the folder, such as "__pycache__/x.pyc". A folder without files
    // leaves no entry, so a test that cares about the folder itself has to ask for it.
    std::map<QString, QByteArray> files;
    const QDir root(folder);
    // Hidden entries are listed too, so a leftover with a leading dot, such as
    // ".zelk_ops.py.installing", counts as a difference.
    for (const QFileInfo& info : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            for (const auto& [name, bytes] : snapshot(info.filePath()))
                files[info.fileName() + "/" + name] = bytes;
        } else {
            files[info.fileName()] = read(info.filePath());
        }
    }
    return files;
}

// Gives each test its own library, resources and defaults below one temporary folder. The failure
// tests call SetUp again to restore the resources; that doesn't empty the installed folder, so
// they remove it themselves.
class BridgeInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        library = tmp.filePath("User Library");
        resources = tmp.filePath("resources");
        // The override is static and outlives the test, so TearDown has to clear it before the
        // temporary folder goes.
        GuidePack::setUserLibraryOverride(library);
        QDir().mkpath(library);
        // Resources are read-only, as files of the application bundle are.
        for (const QString& name : ZelkLiveModel::bridgeFiles()) {
            // The name in the first line makes every file's bytes differ, so a script copied under
            // the wrong name fails the comparison. Version "9" is what a finished install must
            // report.
            write(resources + "/" + name, "# new " + name.toUtf8() + "\nVERSION = \"9\"\n");
            QFile::setPermissions(resources + "/" + name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }

    // By default the model is pointed at a port where nothing answers, so the install tests depend
    // on files alone. The config holds a pointer to the fixture's defaults, which therefore have
    // to outlive the model.
    std::shared_ptr<ZelkLiveModel> model(std::vector<uint16_t> ports = { closedPort() })
    {
        ZelkLiveModel::Config config = quickConfig(std::move(ports));
        config.defaults = &defaults;
        config.bridgeResourceRoot = resources;
        return ZelkLiveModel::create(config);
    }

    QString installed() const { return library + "/Remote Scripts/TressomBridge"; }

    // Declared before the defaults, because their path is taken from it while the members are
    // being built.
    QTemporaryDir tmp;
    UserDefaults defaults { tmp.filePath("defaults.json") };
    QString library;
    QString resources;
};

TEST_F(BridgeInstallTest, FreshInstall)
{
    auto m = model();
    EXPECT_FALSE(m->bridgeInstalled());
    EXPECT_EQ(m->installedOpsVersion(), std::nullopt);
    // Counting starts after the reads above, so the two changes expected below come from
    // installBridge alone.
    ChangeCounter changes(*m);
    m->installBridge();
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(m->installStatus(), "Installed to " + installed() + ". Restart Ableton, then pick TressomBridge as a Control Surface.");
    const auto files = snapshot(installed());
    ASSERT_EQ(files.size(), size_t(ZelkLiveModel::bridgeFiles().size()));
    for (const QString& name : ZelkLiveModel::bridgeFiles()) {
        EXPECT_EQ(files.at(name), read(resources + "/" + name));
        // The resources are read-only, so a copy that merely kept their permissions would fail
        // here.
        EXPECT_TRUE(QFileInfo(installed() + "/" + name).permissions() & QFile::WriteOwner) << name.toStdString();
    }
    EXPECT_TRUE(m->bridgeInstalled());
    EXPECT_EQ(m->installedOpsVersion(), QString("9"));
}

TEST_F(BridgeInstallTest, ReinstallReplacesScriptsDropsTheCacheKeepsOtherFiles)
{
    for (const QString& name : ZelkLiveModel::bridgeFiles())
        write(installed() + "/" + name, "old");
    write(installed() + "/__pycache__/zelk_ops.cpython-311.pyc", "cache");
    write(installed() + "/notes.txt", "mine");
    auto m = model();
    m->installBridge();
    EXPECT_TRUE(m->installStatus().startsWith("Installed to "));
    const auto files = snapshot(installed());
    // The one extra file is notes.txt: the installer may remove its own scripts' cache but not
    // what it doesn't know.
    EXPECT_EQ(files.size(), size_t(ZelkLiveModel::bridgeFiles().size()) + 1);
    EXPECT_EQ(files.at("notes.txt"), "mine");
    EXPECT_EQ(files.count("__pycache__/zelk_ops.cpython-311.pyc"), 0u);
    // The snapshot can't show an empty folder, so the cache folder's absence is checked on its
    // own.
    EXPECT_FALSE(QFileInfo::exists(installed() + "/__pycache__"));
    for (const QString& name : ZelkLiveModel::bridgeFiles())
        EXPECT_EQ(files.at(name), read(resources + "/" + name));
}

// Bridges before their modules carried three files, the version in zelk_ops.py: such an install
// reads as older, and installing over it brings every module.
TEST_F(BridgeInstallTest, AnInstallWithoutTheModulesIsOlderAndReplacedWhole)
{
    for (const char* name : { "__init__.py", "TressomBridge.py", "zelk_ops.py" })
        write(installed() + "/" + name, "# older\nVERSION = \"8\"\n");
    auto m = model();
    // The older version is still read from zelk_ops.py although the other modules are absent.
    EXPECT_EQ(m->installedOpsVersion(), QString("8"));
    EXPECT_FALSE(BridgeCopy::identical(*m));
    m->installBridge();
    EXPECT_TRUE(m->installStatus().startsWith("Installed to "));
    const auto files = snapshot(installed());
    EXPECT_EQ(files.size(), size_t(ZelkLiveModel::bridgeFiles().size()));
    for (const QString& name : ZelkLiveModel::bridgeFiles())
        EXPECT_EQ(files.at(name), read(resources + "/" + name)) << name.toStdString();
    EXPECT_EQ(m->installedOpsVersion(), QString("9"));
    EXPECT_TRUE(BridgeCopy::identical(*m));
}

// An installed script padded past any script's size tells no version and is no copy of ours:
// neither is read whole.
TEST_F(BridgeInstallTest, AnInstalledScriptLargerThanAnyTellsNoVersion)
{
    auto m = model();
    m->installBridge();
    ASSERT_TRUE(BridgeCopy::identical(*m));
    const QString ops = installed() + "/zelk_ops.py";
    // 2 << 20 is 2097152 bytes of padding. The VERSION line stays intact at the front of the file,
    // so only the size can make the version unreadable.
    write(ops, read(ops) + QByteArray(2 << 20, '#'));
    EXPECT_EQ(m->installedOpsVersion(), std::nullopt);
    EXPECT_FALSE(BridgeCopy::identical(*m));
}

// Each case breaks one thing, installs, and expects the exact status along with a folder whose
// files are the same as before the attempt.
TEST_F(BridgeInstallTest, FailuresKeepTheOldInstallWhole)
{
    struct Case {
        const char* name;
        // Gets the resource folder first and the installed folder second; a case touches just the
        // one it needs.
        std::function<void(const QString& resources, const QString& installed)> breakIt;
        QString status;
    };
    const std::vector<Case> cases {
        { "a missing resource", [](const QString& res, const QString&) { QFile::remove(res + "/zelk_ops.py"); },
            "Couldn't install: zelk_ops.py is missing from the app bundle" },
        { "a folder where the last script goes", [](const QString&, const QString& inst) {
             // A folder takes the script's place, so the new copy can't be put there.
             QFile::remove(inst + "/zelk_ops.py");
             QDir().mkpath(inst + "/zelk_ops.py/inner");
         },
            "Couldn't install: Is a directory" },
        { "the last copy fails after two are staged", [](const QString&, const QString& inst) {
             // The name the installer stages its copy under is taken by a folder, and the folder
             // inside keeps it from being empty, so a plain rmdir couldn't clear it either.
             QDir().mkpath(inst + "/.zelk_ops.py.installing/blocked");
         },
            "Couldn't install: File exists" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings back the resource that the first case removes.
        SetUp();
        QDir(installed()).removeRecursively();
        for (const QString& name : ZelkLiveModel::bridgeFiles())
            write(installed() + "/" + name, "old " + name.toUtf8());
        // The cache belongs to the old install, so a failed attempt has to leave it as well.
        write(installed() + "/__pycache__/x.pyc", "cache");
        QFile::setPermissions(resources + "/zelk_ops.py", QFile::ReadOwner | QFile::WriteOwner);
        c.breakIt(resources, installed());
        // Taken after the breakage, so the comparison covers what installBridge did and not what
        // the case did.
        const auto before = snapshot(installed());
        auto m = model();
        m->installBridge();
        EXPECT_EQ(m->installStatus(), c.status);
        EXPECT_EQ(snapshot(installed()), before);
    }
}

TEST_F(BridgeInstallTest, AFailingRenameBringsTheOldFilesBack)
{
    // Over an old install each file is set aside, then its new copy renamed in, so the first six
    // renames are aside 1, place 1, aside 2, place 2, aside 3, place 3.
    for (int failing = 1; failing <= 6; ++failing) {
        SCOPED_TRACE(failing);
        SetUp();
        QDir(installed()).removeRecursively();
        for (const QString& name : ZelkLiveModel::bridgeFiles())
            write(installed() + "/" + name, "old " + name.toUtf8());
        write(installed() + "/__pycache__/x.pyc", "cache");
        // Holds the old scripts and the cache file; the same set has to be there after the
        // failure.
        const auto before = snapshot(installed());
        int renames = 0;
        ZelkLiveModel::Config config = quickConfig({ closedPort() });
        config.defaults = &defaults;
        config.bridgeResourceRoot = resources;
        // Only the chosen call fails and later ones go through, so renames made to undo the
        // install can succeed. The hook returns 0 or an errno value, and it captures locals by
        // reference, so the model must not use it after this turn of the loop.
        config.renameFile = [&](const QString& from, const QString& to) {
            if (++renames == failing)
                return EACCES;
            return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
        };
        auto m = ZelkLiveModel::create(config);
        m->installBridge();
        EXPECT_EQ(m->installStatus(), "Couldn't install: Permission denied");
        EXPECT_EQ(snapshot(installed()), before);
    }
    // Without a failure the set-aside files go too.
    SetUp();
    // The last failed round left the old scripts and x.pyc in place, so this installs over them. A
    // count equal to the script list means that the cache, the staged copies and the set-aside
    // files are all gone.
    auto m = model();
    m->installBridge();
    EXPECT_EQ(snapshot(installed()).size(), size_t(ZelkLiveModel::bridgeFiles().size()));
}

TEST_F(BridgeInstallTest, FileInTheWayOfRemoteScripts)
{
    write(library + "/Remote Scripts", "not a folder");
    auto m = model();
    m->installBridge();
    EXPECT_TRUE(m->installStatus().startsWith("Couldn't install: "));
    // The system's wording is left open; there just has to be some reason after the prefix.
    EXPECT_GT(m->installStatus().size(), QString("Couldn't install: ").size());
    EXPECT_EQ(read(library + "/Remote Scripts"), "not a folder");
}

TEST_F(BridgeInstallTest, ResourceFoundInTheBridgeSubFolder)
{
    QFile::setPermissions(resources + "/zelk_ops.py", QFile::ReadOwner | QFile::WriteOwner);
    write(resources + "/TressomBridge/zelk_ops.py", "VERSION = \"10\"\n");
    // With the copy at the root gone, the lookup has to go on to the sub-folder, while __init__.py
    // is still found at the root.
    QFile::remove(resources + "/zelk_ops.py");
    auto m = model();
    EXPECT_EQ(m->bridgeResourceFile("zelk_ops.py"), resources + "/TressomBridge/zelk_ops.py");
    EXPECT_EQ(m->bridgeResourceFile("__init__.py"), resources + "/__init__.py");
    EXPECT_EQ(m->bridgeResourceFile("missing.py"), std::nullopt);
    m->installBridge();
    // Version "10" exists only in the sub-folder, so reading it back shows that installing uses
    // the same lookup.
    EXPECT_EQ(m->installedOpsVersion(), QString("10"));
}

TEST_F(BridgeInstallTest, ScriptVersions)
{
    // The assignment has to start its line, with a quoted value that isn't empty; spaces around
    // the equals sign are optional and the first match wins. Bytes that aren't valid UTF-8 spoil
    // the whole file, even when a later line is well formed.
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases {
        { "VERSION = \"9\"\n", QString("9") },
        { "# bridge\nVERSION=\"9\"\n", QString("9") },
        { "    VERSION = \"9\"\n", std::nullopt },
        { "VERSION = \"\"\n", std::nullopt },
        { "VERSION = \"8\"\nVERSION = \"9\"\n", QString("8") },
        { "\xff\xfe VERSION = \"9\"\nVERSION = \"9\"", std::nullopt },
        { "VERSION = 9\n", std::nullopt },
    };
    for (const auto& [text, version] : cases) {
        const QString path = tmp.filePath("script.py");
        write(path, text);
        EXPECT_EQ(ZelkLiveModel::scriptVersion(path), version) << text.toStdString();
    }
    EXPECT_EQ(ZelkLiveModel::scriptVersion(tmp.filePath("missing.py")), std::nullopt);
    EXPECT_EQ(ZelkLiveModel::scriptVersion(std::nullopt), std::nullopt);
}

TEST_F(BridgeInstallTest, BridgeIsCurrentFollowsTheAnsweringBridge)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    auto m = model({ bridge.port() });
    // No scene has been read yet, so there is no answering version to judge by.
    EXPECT_FALSE(m->bridgeIsCurrent());
    // The resources carry "9". "2.0" has to pass as current although 2 is below 9, so comparing
    // the numbers alone would not satisfy this table.
    for (const auto& [version, current] : std::vector<std::pair<QString, bool>> { { "8", false }, { "9", true }, { "2.0", true } }) {
        QJsonObject scene = FakeBridge::fixture("sunday").value("scene").toObject();
        scene.insert("version", version);
        bridge.setScene(scene);
        m->readScene();
        // The reply arrives through the event loop, so the test keeps it running until the model
        // is idle. Giving up after 2000 ms ends the test before it can judge an older answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, 2000));
        EXPECT_EQ(m->bridgeIsCurrent(), current) << version.toStdString();
    }
}

// Uses no fixture, so neither the resource root nor the library is redirected and the model's own
// defaults show.
TEST(BridgeResourceTest, DefaultRootIsTheResourceSystem)
{
    ensureCoreApplication();
    auto m = ZelkLiveModel::create();
    EXPECT_EQ(m->config().bridgeResourceRoot, ":/");
    // This program compiles the bridge's resource list in, under its folder.
    EXPECT_EQ(m->bridgeResourceFile("zelk_ops.py"), QStringLiteral(":/TressomBridge/zelk_ops.py"));
    EXPECT_EQ(m->bridgeResourceFile("missing.py"), std::nullopt);
}

} // namespace
