// Watching the data folder in a real event loop: which changes reach the owner, batching of
// bursts, and the folder made again after it went away. Waits are on conditions, bounded.
#include "sound/SoundLibraryWatcher.h"

#include "foundation/Files.h"
#include "sound/SampleTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <functional>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_sound";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* instance = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
    (void)instance;
}

// Runs the event loop until the condition holds or two seconds pass; true when it held.
bool waitFor(const std::function<bool()>& condition, int ms = 2000)
{
    app();
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class SoundLibraryWatcherTest : public soundtest::SampleTree {
protected:
    void SetUp() override
    {
        SampleTree::SetUp();
        app();
        QDir().mkpath(data());
    }
    std::unique_ptr<SoundLibraryWatcher> makeWatcher()
    {
        return std::make_unique<SoundLibraryWatcher>(userLibrary(),
            [this](const SoundLibrary& library) { changes.push_back(library); }, [this] { ++trees; });
    }
    static bool quiet(const SoundLibraryWatcher& w) { return w.folderWatcher() && w.folderWatcher()->isQuiet(); }
    // Lets any delivery that is due arrive, then waits for the batch window to close.
    bool settle(const SoundLibraryWatcher& w, int atLeastTrees)
    {
        return waitFor([&] { return trees >= atLeastTrees && quiet(w); });
    }

    std::vector<SoundLibrary> changes;
    int trees = 0;
};

TEST_F(SoundLibraryWatcherTest, NewRecordingInANewFolderCallsTheTreeOnly)
{
    // "Guide Samples" exists from the start: its appearance would change the default pack path.
    QDir().mkpath(guideSamples());
    auto watcher = makeWatcher();
    watcher->start();
    touch(guideSamples(), "Mine/_Imported/Chorus.wav", "x");
    ASSERT_TRUE(settle(*watcher, 1));
    EXPECT_EQ(trees, 1);
    EXPECT_TRUE(changes.empty());
    // The new folder is watched too.
    touch(guideSamples(), "Mine/_Imported/Verse.wav", "y");
    ASSERT_TRUE(settle(*watcher, 2));
    EXPECT_EQ(trees, 2);
}

TEST_F(SoundLibraryWatcherTest, AnotherWriterTheOwnersOwnSaveAndADeletion)
{
    auto watcher = makeWatcher();
    watcher->start();
    SoundLibrary library = watcher->current();
    library.guideVoice = "Elsewhere";
    ASSERT_TRUE(library.save(userLibrary()));
    ASSERT_TRUE(waitFor([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes[0].guideVoice, "Elsewhere");
    EXPECT_EQ(watcher->current(), library);
    ASSERT_TRUE(settle(*watcher, 1));

    // The owner's own save, with current set to it in the same turn.
    const int before = trees;
    library.guideVoice = "Mine";
    ASSERT_TRUE(library.save(userLibrary()));
    watcher->setCurrent(library);
    ASSERT_TRUE(settle(*watcher, before + 1));
    EXPECT_EQ(changes.size(), 1u);

    QFile::remove(data("sound-library.json"));
    ASSERT_TRUE(waitFor([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes[1], SoundLibrary::load(userLibrary()));
    EXPECT_EQ(changes[1].guideVoice, "");
}

TEST_F(SoundLibraryWatcherTest, BurstGivesOneDeliveryAtOnceAndOneGathered)
{
    auto watcher = makeWatcher();
    watcher->start();
    watcher->start(); // twice: still one watch, so each delivery comes once
    // The first write is delivered at once; the rest follow straight away, inside the batch window
    // that delivery opened, however slowly a loaded machine runs the event loop.
    touch(data(), "burst.txt", "0");
    ASSERT_TRUE(waitFor([&] { return trees >= 1; }));
    for (int write = 1; write < 20; ++write)
        touch(data(), "burst.txt", QByteArray::number(write));
    ASSERT_TRUE(settle(*watcher, 2));
    EXPECT_EQ(trees, 2);
}

TEST_F(SoundLibraryWatcherTest, DataFolderMadeAgainIsWatchedAgain)
{
    auto watcher = makeWatcher();
    watcher->start();
    ASSERT_TRUE(QDir(data()).removeRecursively());
    ASSERT_TRUE(settle(*watcher, 1));
    const int before = trees;
    QDir().mkpath(data("Guide Samples"));
    ASSERT_TRUE(settle(*watcher, before + 1));
    const int after = trees;
    touch(data(), "Guide Samples/x.wav");
    EXPECT_TRUE(settle(*watcher, after + 1));
}

TEST(FolderWatcherTest, EmptyPathWatchesNothing)
{
    int calls = 0;
    FolderWatcher watcher(QString(), 0.4, [&] { ++calls; });
    watcher.start();
    EXPECT_FALSE(watcher.isWatching());
    QTemporaryDir dir;
    QFile f(dir.filePath("x"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(waitFor([&] { return calls > 0; }, 200));
    EXPECT_EQ(calls, 0);
}

} // namespace
