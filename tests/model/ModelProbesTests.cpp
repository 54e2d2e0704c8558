// Song probes and guide conflicts: the answers before a flush, batching, the two-probe queue,
// the debounced and restartable conflict pass, and the queries of the running-order rows.
#include "ModelTestSupport.h"

#include "support/TestSupport.h"

#include <QSignalSpy>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace modeltest;

namespace {

// Counting wrappers around the probes and the conflict check; each can be held at a gate.
struct Gate {
    // Guards open, which is the only state the waiting threads look at.
    std::mutex lock;
    std::condition_variable changed;
    // Starts open, so a test that does not touch the gates runs straight through them.
    bool open = true;
    void close()
    {
        std::lock_guard guard(lock);
        open = false;
    }
    // The flag changes under the lock and the waiters are woken after it is given back. It must be
    // notify_all: two probes can wait at one gate, and waking a single one would leave the other
    // held.
    void release()
    {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        changed.notify_all();
    }
    // Returns at once while the gate is open. The predicate is checked again after each wake-up,
    // so a spurious one does not let a caller through, and callers arriving after release() pass
    // as well.
    void pass()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return open; });
    }
};

// Shared by the test thread and the threads that run the probes: counters are atomic, the two
// hashes are read under lock.
struct Probes {
    std::atomic<int> detects { 0 };
    std::atomic<int> profiles { 0 };
    std::atomic<int> checks { 0 };
    // Raised in enter() and lowered after the gate and the sleep, so a probe held at the gate
    // still counts as running.
    std::atomic<int> running { 0 };
    std::atomic<int> mostAtOnce { 0 };
    Gate probeGate;
    Gate checkGate;
    // Counts checks before the gate, while checks counts them after it. The difference tells a
    // test that a check is being held.
    std::atomic<int> checksStarted { 0 };
    // Per set path.
    std::mutex lock;
    QHash<QString, GuideClickDetector::Availability> availability;
    QHash<QString, QString> families;

    // Keeps the highest value of running without a lock. A failed exchange reloads seen, so the
    // loop ends when this thread has stored its number or another has stored one at least as high:
    // with now 2 and seen 1 it stores 2, but if someone else stored 2 meanwhile, seen becomes 2
    // and nothing is left to do.
    void enter()
    {
        const int now = ++running;
        int seen = mostAtOnce.load();
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) { }
    }
};

class ProbesTest : public ModelTest {
protected:
    ZelkModel::Environment environment()
    {
        ZelkModel::Environment env = ModelTest::environment();
        // The lambdas hold their own shared pointer instead of the fixture, so counters and gates
        // live as long as any callback that uses them.
        auto p = probes;
        env.core.detectGuideClick = [p](const QString& path) {
            p->enter();
            p->probeGate.pass();
            // Stretches the probe so that overlapping ones really meet in mostAtOnce.
            QThread::msleep(5);
            ++p->detects;
            --p->running;
            std::lock_guard guard(p->lock);
            // A path without an entry reports both flags true, so a test lists just the sets that
            // lack something.
            return p->availability.value(path, GuideClickDetector::Availability { true, true });
        };
        env.core.loadGuideProfile = [p](const QString& path) {
            p->enter();
            p->probeGate.pass();
            QThread::msleep(5);
            ++p->profiles;
            --p->running;
            SongGuideProfile profile;
            std::lock_guard guard(p->lock);
            // A path without an entry gives an empty family.
            profile.family = p->families.value(path);
            return profile;
        };
        // Reports one conflict, titled with the voice, when the profile's family is not the voice.
        // The result depends on both inputs, so a test can tell from it which state a pass worked
        // on.
        env.core.checkGuideConflicts = [p](const SongGuideProfile& profile, const QString& voice, const GuidePack::Pack*) {
            ++p->checksStarted;
            p->checkGate.pass();
            ++p->checks;
            std::vector<GuideConflict> out;
            if (profile.family != voice) {
                GuideConflict c;
                c.title = voice;
                out.push_back(c);
            }
            return out;
        };
        // Both waits are long enough for calls made back to back to fall into one batch, and short
        // enough to end well inside the 2000 ms the tests allow.
        env.delays.probeFlush = std::chrono::milliseconds(300);
        env.delays.guideConflicts = std::chrono::milliseconds(300);
        return env;
    }
    std::unique_ptr<ZelkModel> makeModel() { return std::make_unique<ZelkModel>(environment()); }

    static SongGuideProfile profileOf(const QString& family)
    {
        SongGuideProfile p;
        p.family = family;
        return p;
    }

    // Made anew with the fixture for each test, so the counts start at zero.
    std::shared_ptr<Probes> probes = std::make_shared<Probes>();
};

// No file is written at this path; the wrapped probes use it just as a lookup key.
Song songAt(const QString& name)
{
    return song("/songs/" + name + "/" + name + ".als", name);
}

// The text under which the model files a song's probe results.
QString keyOf(const Song& s)
{
    return ZelkModel::urlText(s.id);
}

} // namespace

TEST_F(ProbesTest, BeforeTheFlushASongCountsAsHavingEverything)
{
    auto model = makeModel();
    const Song alpha = songAt("Alpha");
    probes->availability.insert(alpha.id.path(), { false, false });
    // Closed before the song is added, so no result can arrive while the answers before the flush
    // are read.
    probes->probeGate.close();
    model->addSong(alpha);
    const SetItem item = model->items().front();
    EXPECT_TRUE(model->midiAvailability(item));
    EXPECT_TRUE(model->midiClickAvailability(item));
    EXPECT_FALSE(model->forcedAudioClick(item));
    EXPECT_TRUE(model->itemGuideConflicts(item).empty());
    probes->probeGate.release();

    // Once flushed, a set without lanes forces the audio click under a MIDI default.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->midiAvail().contains(keyOf(alpha)); }, 2000));
    EXPECT_FALSE(model->midiAvailability(item));
    EXPECT_TRUE(model->forcedAudioClick(item));
    model->setClickDefault(ZelkModel::Source::audio);
    // With audio as the default there is nothing to force, although the set still has no lanes.
    EXPECT_FALSE(model->forcedAudioClick(item));
}

TEST_F(ProbesTest, FiveSongsPublishOnceAndRunOnePass)
{
    auto model = makeModel();
    QSignalSpy midi(model.get(), &ZelkModel::midiAvailChanged);
    QSignalSpy profiles(model.get(), &ZelkModel::guideProfilesChanged);
    QSignalSpy conflicts(model.get(), &ZelkModel::guideConflictsChanged);
    std::vector<Song> five;
    for (const char* name : { "A", "B", "C", "D", "E" })
        five.push_back(songAt(name));
    model->addSongs(five);
    // The conflict pass comes after the flush that publishes the profiles, so waiting for its
    // signal covers the other two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return conflicts.count() == 1; }, 2000));
    EXPECT_EQ(midi.count(), 1);
    EXPECT_EQ(profiles.count(), 1);
    EXPECT_EQ(model->guideProfiles().size(), 5);
    // One check per profiled song.
    EXPECT_EQ(probes->checks, 5);
    // Two at a time on the probe queue.
    EXPECT_LE(probes->mostAtOnce, 2);
    // Five songs with two probes each.
    EXPECT_EQ(probes->detects + probes->profiles, 10);

    // Known songs are not probed again.
    model->addSong(five.front());
    // A probe takes about 5 ms, so a repeated one would show in the counts by now.
    QTest::qWait(20);
    EXPECT_EQ(probes->detects + probes->profiles, 10);
    EXPECT_EQ(model->probesUnderWay(), 0);

    // A flush with MIDI results only runs no pass.
    model->receiveMIDIAvailability("file:///other.als", { true, false });
    ASSERT_TRUE(QTest::qWaitFor([&] { return midi.count() == 2; }, 2000));
    // Longer than the 300 ms wait before a conflict pass, so a pass started by this flush would
    // have been counted.
    QTest::qWait(400);
    EXPECT_EQ(probes->checks, 5);
    EXPECT_EQ(conflicts.count(), 1);
}

TEST_F(ProbesTest, TheSameSongTwiceBeforeTheFlushIsProbedTwiceAndTheLaterResultWins)
{
    auto model = makeModel();
    const Song alpha = songAt("Alpha");
    model->addSong(alpha);
    model->addSong(alpha);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->guideProfiles().contains(keyOf(alpha)); }, 2000));
    EXPECT_EQ(probes->detects, 2);
    EXPECT_EQ(probes->profiles, 2);

    // Both results wait in the same batch under one key, so the second replaces the first before
    // anything is published.
    model->receiveGuideProfile("file:///x.als", profileOf("First"));
    model->receiveGuideProfile("file:///x.als", profileOf("Second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->guideProfiles().contains("file:///x.als"); }, 2000));
    EXPECT_EQ(model->guideProfiles().value("file:///x.als").family, "Second");
}

TEST_F(ProbesTest, ConflictPassesDebounceRestartAndPublishOnlyChanges)
{
    auto model = makeModel();
    QSignalSpy conflicts(model.get(), &ZelkModel::guideConflictsChanged);

    // No profiles: emptied at once, no pass.
    model->setGuideConflicts({ { "file:///gone.als", { GuideConflict {} } } });
    // With nothing to check the old conflicts are cleared within this call, which is why the next
    // two lines need no waiting.
    model->recomputeGuideConflicts();
    EXPECT_TRUE(model->guideConflicts().isEmpty());
    EXPECT_FALSE(model->conflictsPassUnderWay());
    // Forgets the signals of the setup, so the counts below start from zero.
    conflicts.clear();

    // Two requests within the wait: one check, one publication, from the later state.
    model->setGuideProfiles({ { "file:///a.als", profileOf("Stock/English") } });
    model->recomputeGuideConflicts();
    // Well inside the 300 ms wait, so the change of voice falls into the same wait as the first
    // request.
    QTest::qWait(40);
    model->setGuideVoice("Stock/English");
    ASSERT_TRUE(QTest::qWaitFor([&] { return conflicts.count() == 1; }, 2000));
    EXPECT_EQ(probes->checks, 1);
    // A song without problems has an entry, empty.
    ASSERT_TRUE(model->guideConflicts().contains("file:///a.als"));
    EXPECT_TRUE(model->guideConflicts().value("file:///a.als").empty());

    // The same result again publishes nothing.
    model->recomputeGuideConflicts();
    // The counter rises before the pass has finished, so the end of the pass is awaited too; a
    // publication would have come by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes->checks == 2 && !model->conflictsPassUnderWay(); }, 2000));
    EXPECT_EQ(conflicts.count(), 1);

    // A batch during a check restarts the pass; the held check's result is dropped.
    probes->checkGate.close();
    // The voice no longer matches a.als, so this pass would find a conflict if its result were
    // used.
    model->setGuideVoice("Stock/French");
    // Two checks are done and this is the third. checks would stay at 2 here, because the check is
    // held at the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes->checksStarted == 3; }, 2000));
    model->receiveGuideProfile("file:///b.als", profileOf("Stock/French"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->guideProfiles().size() == 2; }, 2000));
    probes->checkGate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return conflicts.count() == 2; }, 2000));
    // Leaves time for the dropped result to appear as an extra publication.
    QTest::qWait(50);
    EXPECT_EQ(conflicts.count(), 2);
    EXPECT_EQ(model->guideConflicts().size(), 2);
    // Stock/English differs from the voice Stock/French and gives one conflict; b.als matches it
    // and gives none.
    EXPECT_EQ(model->guideConflicts().value("file:///a.als").size(), 1u);
    EXPECT_TRUE(model->guideConflicts().value("file:///b.als").empty());
}

TEST_F(ProbesTest, AReleasedModelDropsTheProbesNotYetStarted)
{
    auto model = makeModel();
    probes->probeGate.close();
    std::vector<Song> five;
    for (const char* name : { "A", "B", "C", "D", "E" })
        five.push_back(songAt(name));
    model->addSongs(five);
    // Both places on the queue are taken and held; the other eight of the ten probes wait behind
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes->running == 2; }, 2000));
    // reset() occupies the test thread, so the gate has to be opened from another one; a
    // destructor waiting for the held probes would otherwise not return. The delay lets the
    // release begin while they are still held.
    std::thread opener([this] {
        QThread::msleep(50);
        probes->probeGate.release();
    });
    model.reset();
    // Joined before the test ends, because the thread uses the fixture through this.
    opener.join();
    // The two running probes ended; the eight waiting ones never started.
    EXPECT_EQ(probes->detects + probes->profiles, 2);
}

TEST_F(ProbesTest, RunningOrderGuideFamilies)
{
    const Song a = songAt("A");
    const Song b = songAt("B");
    const Song c = songAt("C");
    struct Row {
        const char* name;
        std::vector<Song> songs;
        bool loop;
        QHash<QString, QString> families;
        QStringList expected;
    };
    const std::vector<Row> rows {
        { "loops only", {}, true, {}, {} },
        { "not yet profiled", { a, b }, false, {}, {} },
        { "one family twice", { a, b }, true, { { keyOf(a), "Stock/English" }, { keyOf(b), "Stock/English" } }, { "Stock/English" } },
        { "sorted, empty left out", { a, b, c }, false, { { keyOf(a), "Zulu" }, { keyOf(b), "" }, { keyOf(c), "Alpha" } }, { "Alpha", "Zulu" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = makeModel();
        // Holds the model's own probes, so their results cannot replace the profiles set by hand
        // below.
        probes->probeGate.close();
        std::vector<SetItem> items;
        for (const Song& s : row.songs)
            items.emplace_back(s, 0, SongTransition::gap(1), QString(), std::vector<TemplateSongBuilder::ArrangedSection> {}, false, std::nullopt);
        if (row.loop)
            items.push_back(SetItem::makeClickLoop(loopSection(), QUuid::createUuid()));
        model->setItems(items);
        ZelkModel::KeyProfiles profiles;
        for (auto it = row.families.cbegin(); it != row.families.cend(); ++it)
            profiles.insert(it.key(), profileOf(it.value()));
        model->setGuideProfiles(profiles);
        EXPECT_EQ(model->runningOrderGuideFamilies(), row.expected);
        // Opened before the model goes out of scope at the end of the round, so its destruction
        // does not meet held probes.
        probes->probeGate.release();
    }
}

TEST_F(ModelTest, RealProbesReadTheSongsSets)
{
    // Without wrappers the probes read the sets themselves.
    const QString lanes = tmp.path() + "/Songs/Lanes/Lanes.als";
    // A set is gzip-compressed XML. This one holds no more than two MIDI tracks, whose names are
    // what the probes have to go by.
    testsupport::writeGzip(lanes, "<?xml version=\"1.0\"?><Ableton><LiveSet><Tracks>"
                                  "<MidiTrack><Name><EffectiveName Value=\"+GUIDE\"/></Name><TrackGroupId Value=\"-1\"/></MidiTrack>"
                                  "<MidiTrack><Name><EffectiveName Value=\"CLICK\"/></Name><TrackGroupId Value=\"-1\"/></MidiTrack>"
                                  "</Tracks></LiveSet></Ableton>");
    const QString broken = tmp.path() + "/Songs/Broken/Broken.als";
    writeFile(broken, "not a set");
    auto model = makeModel();
    model->addSongs({ song(lanes, "Lanes"), song(broken, "Broken") });
    // The broken set is counted here too: a failed read still delivers a result for both probes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->midiAvail().size() == 2 && model->guideProfiles().size() == 2; }, 2000));
    const SetItem withLanes = model->items()[0];
    const SetItem unreadable = model->items()[1];
    EXPECT_TRUE(model->midiAvailability(withLanes));
    EXPECT_TRUE(model->midiClickAvailability(withLanes));
    EXPECT_FALSE(model->forcedAudioClick(withLanes));
    // Unlike a song not yet probed, which counts as having everything, a set that cannot be read
    // counts as having no lanes once its result is in.
    EXPECT_FALSE(model->midiAvailability(unreadable));
    EXPECT_TRUE(model->forcedAudioClick(unreadable));
    EXPECT_EQ(model->guideProfiles().value(ZelkModel::urlText(unreadable.song.id)).kind, TemplateSongBuilder::GuideLaneKind::none);
    // Every profiled song gets its entry from the conflict pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->guideConflicts().size() == 2; }, 2000));
}
