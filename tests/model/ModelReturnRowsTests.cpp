// Return rows: matching song returns into finals, their outputs, the track rows, restoring a
// saved routing, and the preparing job with its read cache.
#include "ModelTestSupport.h"

#include "card/CardIO.h"
#include "card/SongCard.h"
#include "foundation/Files.h"
#include "support/LiveSetBuilder.h"

#include <atomic>
#include <chrono>

using namespace modeltest;
using ZelkModelEnvironment::SongReturnsRead;
using Direct = ALSMerger::ReturnPlan::Direct;

namespace {

// The label follows the target: Main gets "Main", and every other target gets "Ext. Out 3/4", so a
// test can see a label travel with its output.
ALSMerger::ReturnInfo ret(const QString& name, const QString& output = QStringLiteral("AudioOut/Main"), bool device = false)
{
    ALSMerger::ReturnInfo r;
    r.name = name;
    r.outputTarget = output;
    r.outputLabel = output == QStringLiteral("AudioOut/Main") ? QStringLiteral("Main") : QStringLiteral("Ext. Out 3/4");
    r.hasDevice = device;
    return r;
}

// returnIndex counts within the track's own song and is not checked here, so a test can pass one
// past the song's returns to reach the fallback.
ALSMerger::SongTrack track(const QString& name, int64_t returnIndex = 0)
{
    return { name, returnIndex, 5, QStringLiteral("AudioTrack") };
}

// Marks every return as in use, so the song gives its returns even without a device on them.
SongReturnsRead used(std::vector<ALSMerger::ReturnInfo> returns, std::vector<ALSMerger::SongTrack> tracks = {})
{
    SongReturnsRead r;
    // Sized before the move below; afterwards the size would be read from a moved-from vector.
    r.inUse = std::vector<bool>(returns.size(), true);
    r.returns = std::move(returns);
    r.tracks = std::move(tracks);
    return r;
}

// Keeps the order of the finals, so comparing with this list checks their order as well as their
// names.
QStringList finalNames(const std::vector<ZelkModel::FinalReturn>& finals)
{
    QStringList out;
    for (const auto& f : finals)
        out.append(f.name);
    return out;
}

// Swaps the disk reader for a table keyed by set path and counts the reads, so a test can tell a
// cached answer from a fresh one.
class ReturnRowsTest : public ModelTest {
protected:
    // The table and the counter must exist before model() runs, because model() copies the
    // pointers into the reader.
    void SetUp() override
    {
        ModelTest::SetUp();
        reads = std::make_shared<QHash<QString, SongReturnsRead>>();
        calls = std::make_shared<std::atomic<int>>(0);
    }
    std::unique_ptr<ZelkModel> model()
    {
        ZelkModel::Environment env = environment();
        // The reader captures these copies instead of the fixture, so it shares ownership of the
        // table and the counter.
        auto table = reads;
        auto counter = calls;
        env.readSongReturns = [table, counter](const QString& path) {
            // Counted before the lookup, so a path without an entry counts too; value() then gives
            // a default-constructed read.
            ++*counter;
            return table->value(path);
        };
        return std::make_unique<ZelkModel>(env);
    }
    // Builds the path the same way as set() does; the two must agree or the reader finds no entry.
    // Two calls with one name give two items on the same set.
    SetItem item(const QString& name)
    {
        return SetItem(song(tmp.path() + QLatin1Char('/') + name + QStringLiteral(".als"), name), 0, SongTransition::gap(1), QString(), {},
            false, std::nullopt);
    }
    void set(const QString& name, SongReturnsRead read) { reads->insert(tmp.path() + QLatin1Char('/') + name + QStringLiteral(".als"), read); }
    // Starts the job and waits until it is done, so the rows can be checked right after. A failed
    // ASSERT leaves only this helper, and the test goes on.
    static void prepare(ZelkModel& m)
    {
        m.prepareReturns();
        ASSERT_TRUE(waitForWork(m));
    }

    // Shared with the reader and not locked, so tests fill it before they prepare.
    std::shared_ptr<QHash<QString, SongReturnsRead>> reads;
    std::shared_ptr<std::atomic<int>> calls;
};

} // namespace

// A song gives all its returns or none: one device or one return in use is enough to keep the idle
// ones beside it.
TEST(ReturnRows, WhichSongsGiveReturns)
{
    SongReturnsRead idle = used({ ret("A-Reverb"), ret("B-Delay") });
    idle.inUse = { false, false };
    // Copied from idle, so both in-use flags stay false and the device on Delay alone makes the
    // song count.
    SongReturnsRead device = idle;
    device.returns[1].hasDevice = true;
    SongReturnsRead oneUsed = idle;
    // One flag for two returns: Delay has no flag of its own and still comes along, since Reverb
    // is in use.
    oneUsed.inUse = { true };
    SongReturnsRead multiTracks = used({ ret("A-Reverb") });
    // used() marked the return as in use, so this case shows that the MultiTracks flag wins over
    // use.
    multiTracks.multiTracks = true;
    const struct {
        const char* what;
        SongReturnsRead read;
        QStringList names;
    } cases[] = {
        { "no device and no sends", idle, {} },
        { "a device", device, { "Reverb", "Delay" } },
        { "one in use, one idle and a short in-use list", oneUsed, { "Reverb", "Delay" } },
        { "a MultiTracks download", multiTracks, {} },
    };
    // The names are expected without their letter prefix: "A-Reverb" comes out as "Reverb".
    for (const auto& c : cases) {
        QStringList names;
        for (const auto& r : ZelkModel::logicalReturns(c.read))
            names.append(r.name);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

// Returns meet in one final when their names agree without the letter prefix, letter case and
// spaces: "A-Reverb", "A-reverb" and "A-Re verb" all become Reverb, spelled as in the first song.
TEST(ReturnRows, MatchingAndOutputs)
{
    const std::vector<ZelkModel::ReturnSong> songs {
        { "One", used({ ret("A-Reverb"), ret("B-Delay") }) },
        { "Two", used({ ret("A-reverb", "AudioOut/Main", true), ret("B-Delay", "AudioOut/External/S1"), ret("C-Chorus") }) },
        { "Three", used({ ret("A-Re verb") }) },
    };
    const ZelkModel::ReturnRows rows = ZelkModel::makeReturnRows(songs);
    EXPECT_EQ(finalNames(rows.finals), (QStringList { "Reverb", "Delay", "Chorus" }));
    // Delay keeps the external pair a song sends it to; the others take free pairs from 1/2 up.
    EXPECT_EQ(rows.finals[0].output, AudioOutput::stereo(0).routingTarget());
    // Song One sends Delay to Main and song Two sends it to S1; the external target wins although
    // it comes later.
    EXPECT_EQ(rows.finals[1].output, QStringLiteral("AudioOut/External/S1"));
    EXPECT_EQ(rows.finals[1].outputLabel, QStringLiteral("Ext. Out 3/4"));
    // Reverb took index 0 and Delay holds the pair at index 1, so Chorus, the last final, gets
    // index 2.
    EXPECT_EQ(rows.finals[2].output, AudioOutput::stereo(2).routingTarget());
    // A device on a later song return marks the final.
    EXPECT_TRUE(rows.finals[0].hasDevice);
    // The rows lie flat in song order, 2 + 3 + 1: rows 0 and 1 are One's, 2 to 4 are Two's and 5
    // is Three's. Row 3 is therefore Two's Delay.
    ASSERT_EQ(rows.returns.size(), 6u);
    EXPECT_EQ(rows.returns[5].songIndex, 2);
    EXPECT_EQ(rows.returns[5].finalID, rows.finals[0].id);
    EXPECT_EQ(rows.returns[3].finalID, rows.finals[1].id);
    EXPECT_EQ(rows.returns[3].songTitle, QStringLiteral("Two"));
}

// The outer list of tracks runs parallel to the songs. Pad's index 1 exists in song One and is
// kept; Keys' 7 lies past its two returns and falls back to 0. Bass belongs to the song without
// returns and gets no row.
TEST(ReturnRows, TrackRowsDefaultToTheFirstReturnOfTheirSong)
{
    const ZelkModel::ReturnRows rows = ZelkModel::makeReturnRows({ { "One", used({ ret("A-Reverb"), ret("B-Delay") }) }, { "Two", used({}) } });
    const auto tracks = ZelkModel::makeTrackRows({ { track("Pad", 1), track("Keys", 7) }, { track("Bass") } }, rows.returns);
    ASSERT_EQ(tracks.size(), 2u) << "a song without returns has no track rows";
    EXPECT_EQ(tracks[0].defaultReturnLocal, 1);
    EXPECT_EQ(tracks[1].defaultReturnLocal, 0);
    EXPECT_EQ(tracks[1].returnLocal, 0);
}

// A track plays dry unless it rode an effect alone: by default it rides the dry return its send
// is on, else its song's first dry return, else its song group; never an effect return. The
// default asks nothing of the merge, which takes the same road; a choice away from it does.
TEST(ReturnRows, ADryTrackNeverDefaultsToAnEffectReturn)
{
    // Effects has devices on both returns, so it offers no dry road. Bus has an effect at 0 and a
    // dry return at 1.
    const std::vector<ZelkModel::ReturnSong> songs {
        { "Effects", used({ ret("A-Reverb", "AudioOut/Main", true), ret("B-Delay", "AudioOut/Main", true) }) },
        { "Bus", used({ ret("A-Reverb", "AudioOut/Main", true), ret("B-Stems") }) },
    };
    const ZelkModel::ReturnRows rows = ZelkModel::makeReturnRows(songs);
    std::vector<ZelkModel::SongTrackRow> tracks
        = ZelkModel::makeTrackRows({ { track("Gtr", 0), track("Keys", 1) }, { track("Pad", 0), track("Bass", 1) } }, rows.returns);
    ASSERT_EQ(tracks.size(), 4u);
    struct Want {
        const char* track;
        std::optional<Direct> direct;
        int64_t local;
    };
    // Gtr and Keys send to effects in a song without a dry return, so both go to the song group.
    // Pad's send is on Bus's Reverb and moves to the dry return 1; Bass is on 1 already.
    const Want wants[] = { { "Gtr", Direct::songGroup, 0 }, { "Keys", Direct::songGroup, 0 }, { "Pad", std::nullopt, 1 }, { "Bass", std::nullopt, 1 } };
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(wants[i].track);
        EXPECT_EQ(tracks[i].trackName, QString::fromLatin1(wants[i].track));
        EXPECT_EQ(tracks[i].defaultDirect, wants[i].direct);
        EXPECT_EQ(tracks[i].direct, wants[i].direct);
        // With a direct road set, the row's return is not checked, so the zeros given for Gtr and
        // Keys play no part.
        if (!wants[i].direct)
            EXPECT_EQ(tracks[i].returnLocal, wants[i].local);
        EXPECT_TRUE(tracks[i].isDefaultRouting());
    }
    // Rows still at their defaults must leave both track maps empty; an entry here would turn a
    // default into an explicit choice.
    const ALSMerger::ReturnPlan plan = ZelkModel::buildReturnPlan(rows.finals, rows.returns, tracks);
    EXPECT_TRUE(plan.trackDirect.isEmpty());
    EXPECT_TRUE(plan.trackOverrides.isEmpty());

    // Riding the song's Reverb instead of its group is a choice the plan carries, as is Nothing.
    tracks[0].direct.reset();
    // Local index 0 is the song's Reverb. Together with the cleared direct road this differs from
    // the default, which was the song group.
    tracks[0].returnLocal = 0;
    tracks[1].direct = Direct::nothing;
    EXPECT_FALSE(tracks[0].isDefaultRouting());
    const ALSMerger::ReturnPlan chosen = ZelkModel::buildReturnPlan(rows.finals, rows.returns, tracks);
    // Override 0 is a real value here, so the fallback of -1 is needed to tell a missing entry
    // from Reverb's index.
    EXPECT_EQ(chosen.trackOverrides.value(0).value(QStringLiteral("Gtr"), -1), 0);
    // Compares the song's whole map, so it also proves that Gtr, now on a return, has no direct
    // entry left.
    EXPECT_EQ(chosen.trackDirect.value(0), (QMap<QString, Direct> { { QStringLiteral("Keys"), Direct::nothing } }));
}

// Saved rows name a song, a return in that song and a final by position. Return 0 points at final
// 1, Echo; return 1 points at 5, past the two finals, and lands on Hall. The saved name "A-Hall"
// loses its prefix on the way back.
TEST(ReturnRows, RestoringASavedPlan)
{
    const ZelkModel::ReturnRows made = ZelkModel::makeReturnRows({ { "One", used({ ret("A-Reverb"), ret("B-Delay") }) } });
    const ZelkModel::ReturnRows restored = ZelkModel::restorePlanReturns({ { "A-Hall", "AudioOut/Main", "Main", false }, { "Echo", "AudioOut/Main", "Main", false } },
        { { 0, 0, 1 }, { 0, 1, 5 } }, made.returns);
    EXPECT_EQ(finalNames(restored.finals), (QStringList { "Hall", "Echo" }));
    EXPECT_EQ(restored.returns[0].finalID, restored.finals[1].id);
    EXPECT_EQ(restored.returns[1].finalID, restored.finals[0].id) << "past the last final goes to the first";
    // With no saved finals there is nothing to point at, so the returns come back exactly as they
    // were made.
    const ZelkModel::ReturnRows empty = ZelkModel::restorePlanReturns({}, { { 0, 0, 0 } }, made.returns);
    EXPECT_TRUE(empty.finals.empty());
    EXPECT_EQ(empty.returns, made.returns);

    auto tracks = ZelkModel::makeTrackRows({ { track("Pad"), track("Keys"), track("Bass"), track("Lead") } }, made.returns);
    // Set beforehand so that restoring Keys has something to clear: its saved entry holds a
    // redirect and no direct road.
    tracks[1].direct = Direct::nothing;
    using T = ZelkModel::SavedReturnPlan::T;
    // After the song and track name come the song's own return, the index of a redirect's final,
    // the no-shift choice and the direct road. Lead has no entry on purpose.
    const auto back = ZelkModel::restorePlanTracks(std::vector<T> { { 0, "Pad", 1, std::nullopt, std::nullopt, std::nullopt },
                                                       { 0, "Keys", std::nullopt, 0, std::nullopt, std::nullopt },
                                                       { 0, "Bass", std::nullopt, 9, std::nullopt, Direct::songGroup } },
        tracks, restored.finals);
    EXPECT_EQ(back[0].returnLocal, 1);
    EXPECT_EQ(back[1].redirectFinalID, restored.finals[0].id);
    EXPECT_EQ(back[1].direct, std::nullopt);
    // Index 9 is past the two finals. Unlike a return row, a track does not fall to the first
    // final: the redirect is dropped and the saved direct road stays.
    EXPECT_EQ(back[2].redirectFinalID, std::nullopt);
    EXPECT_EQ(back[2].direct, Direct::songGroup);
    // A track the plan does not mention keeps its default routing.
    EXPECT_TRUE(back[3].isDefaultRouting());
}

// Follows one model through several prepares; the read count carries over from step to step, so
// the steps depend on their order.
TEST_F(ReturnRowsTest, PreparingReadsEachSetOnceAndRestoresTheSavedRouting)
{
    set("One", used({ ret("A-Reverb") }, { track("Bass [NoShift]"), track("Horn Stabs") }));
    set("Two", used({ ret("A-Reverb"), ret("B-Delay") }, { track("Bass") }));
    auto m = model();
    prepare(*m);
    EXPECT_EQ(m->preparingReturns(), false);
    EXPECT_TRUE(m->songReturnRows().empty()) << "an empty running order leaves the rows";

    // Three items on two sets: two reads are enough, yet the rows are made per item, 1 + 2 + 1
    // returns and 2 + 1 + 2 tracks.
    m->setItems({ item("One"), item("Two"), item("One") });
    prepare(*m);
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(finalNames(m->finalReturns()), (QStringList { "Reverb", "Delay" }));
    EXPECT_EQ(m->songReturnRows().size(), 4u);
    ASSERT_EQ(m->songTrackRows().size(), 5u);
    // songIndex is the place in the running order, so the second "One" has rows of its own under
    // index 2 while sharing the Reverb final with the first.
    EXPECT_EQ(m->songReturnRows()[3].songIndex, 2);
    EXPECT_EQ(m->songReturnRows()[3].finalID, m->songReturnRows()[0].finalID);
    // Row 0 is "Bass [NoShift]", whose tag sets the flag; row 2 is the plain "Bass" of song Two.
    EXPECT_TRUE(m->songTrackRows()[0].noShift);
    EXPECT_FALSE(m->songTrackRows()[2].noShift);
    EXPECT_TRUE(m->trackOrder().contains(QStringLiteral("Horn Stabs")));
    // Each item adds its file name and the outputs of its returns in order, and a repeated song is
    // written again. This text is the key for remembered routings.
    EXPECT_EQ(m->currentReturnSignature(), QStringLiteral("One.als|AudioOut/Main;Two.als|AudioOut/Main,AudioOut/Main;One.als|AudioOut/Main"));

    // Nothing changed: nothing is read again and the rows stay.
    const auto before = m->songTrackRows();
    prepare(*m);
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(m->songTrackRows(), before);

    // The routing is remembered, the order changes and comes back.
    auto rows = m->songTrackRows();
    // Row 1 is Horn Stabs in the first "One".
    rows[1].direct = Direct::nothing;
    m->setSongTrackRows(rows);
    // The key is the name without its tag, yet it decides for the track called "Bass [NoShift]".
    m->setNoShiftByName({ { QStringLiteral("Bass"), false } });
    // Stores the routing under the current signature, so it has to run before the running order
    // changes.
    m->rememberReturnPlan();
    SetItem loop = item("Loop");
    // An item with a click loop gives no returns and its set is not read, as the unchanged count
    // at the end shows.
    loop.clickLoop = loopSection();
    m->setItems({ loop });
    prepare(*m);
    EXPECT_TRUE(m->finalReturns().empty() && m->songReturnRows().empty() && m->songTrackRows().empty()) << "loops only";
    // These items are built anew; the routing is found again because the same sets in the same
    // order give the same signature.
    m->setItems({ item("One"), item("Two"), item("One") });
    prepare(*m);
    ASSERT_EQ(m->songTrackRows().size(), 5u);
    EXPECT_EQ(m->songTrackRows()[1].direct, Direct::nothing);
    EXPECT_FALSE(m->songTrackRows()[0].noShift) << "a false decision for Bass wins over the name";
    // The reads of One and Two outlived the running order that held only a loop.
    EXPECT_EQ(*calls, 2);
}

TEST_F(ReturnRowsTest, APrepareIsIgnoredWhileOneRuns)
{
    set("One", used({ ret("A-Reverb") }, { track("Pad") }));
    auto m = model();
    m->setItems({ item("One") });
    // Raises the busy flag by hand, as if a job were running; prepareReturns must then leave
    // without a read and without touching the rows.
    m->setPreparingReturns(true);
    m->prepareReturns();
    EXPECT_TRUE(waitForWork(*m));
    EXPECT_EQ(*calls, 0);
    EXPECT_TRUE(m->finalReturns().empty());
}

// The reader prefers a song's card to its set: a card rewritten while the set stays untouched is
// read again at the next prepare, and so is the set once the card is gone; files left alone are
// still read once.
TEST_F(ReturnRowsTest, ACardChangeIsReadAgainWithoutARestart)
{
    // The set's only return is Hall, while the cards name Reverb and Delay, so the final names
    // show which of the two was read.
    const auto writeSet = [](const QString& path) {
        testsupport::LiveSetBuilder set;
        set.returnTrack("A-Hall").withDevice("Reverb");
        set.write(path);
        // Older than any card written after it.
        tressom::setModificationTime(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60));
    };
    // Marks each return on the card as used and writes the card beside the set, which itself is
    // not touched.
    const auto writeCard = [](const QString& setPath, const QStringList& returns) {
        TemplateSongBuilder::SongCard card;
        card.version = TemplateSongBuilder::SongCard::currentVersion;
        for (const QString& name : returns)
            card.returns.emplace_back(name, QStringLiteral("Main"), QStringList(), QStringLiteral("AudioOut/Main"), true);
        card.returnsUsed = std::vector<bool>(size_t(returns.size()), true);
        ASSERT_TRUE(TemplateSongBuilder::writeCard(*card.encoded(), setPath).written());
    };
    // The same paths that item() builds from "One" and "Two".
    const QString one = tmp.path() + QStringLiteral("/One.als");
    const QString two = tmp.path() + QStringLiteral("/Two.als");
    writeSet(one);
    writeSet(two);
    writeCard(one, { QStringLiteral("Reverb") });
    writeCard(two, { QStringLiteral("Reverb") });

    // Uses the real disk reader with a counter around it in place of the fixture's table, since
    // the test is about files that change.
    ZelkModel::Environment env = environment();
    auto counter = calls;
    env.readSongReturns = [counter](const QString& path) {
        ++*counter;
        return ZelkModel::readSongReturnsFromDisk(path);
    };
    ZelkModel m(env);
    m.setItems({ item("One"), item("Two") });
    prepare(m);
    // Both cards name Reverb, which gives one final; Hall would mean that the sets had been read.
    EXPECT_EQ(finalNames(m.finalReturns()), QStringList { "Reverb" });
    EXPECT_EQ(*calls, 2);
    prepare(m);
    EXPECT_EQ(*calls, 2) << "unchanged files are read once";

    // Taken before the card is rewritten, to prove afterwards that the card alone caused the new
    // read.
    const std::optional<std::filesystem::file_time_type> setTime = tressom::modificationTime(one);
    writeCard(one, { QStringLiteral("Reverb"), QStringLiteral("Delay") });
    prepare(m);
    EXPECT_EQ(finalNames(m.finalReturns()), (QStringList { "Reverb", "Delay" }));
    EXPECT_EQ(*calls, 3) << "only the song whose card changed";
    EXPECT_EQ(tressom::modificationTime(one), setTime);

    // A card of the same size rewritten later is read again too.
    const std::optional<QString> card = TemplateSongBuilder::cardURL(one);
    ASSERT_TRUE(card);
    // Only the time changes, not the content. Five seconds ahead keeps it apart from the time seen
    // at the last read, even where file times are coarse.
    tressom::setModificationTime(*card, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    prepare(m);
    EXPECT_EQ(*calls, 4);

    // Without its card the song's returns come from its set.
    ASSERT_TRUE(QFile::remove(*card));
    prepare(m);
    EXPECT_EQ(*calls, 5);
    // One now gives Hall from its set and comes first; Two still gives Reverb from its earlier
    // read, so the count rose by just one.
    EXPECT_EQ(finalNames(m.finalReturns()), (QStringList { "Hall", "Reverb" }));
}
