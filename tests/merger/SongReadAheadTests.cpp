#include "document/ElementIds.h"
#include "merger/OutputRouting.h"
#include "merger/SongReadAhead.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ALSMerger::SongSpec;
using ALSMerger::driver::PlacementChain;
using ALSMerger::driver::InflatedTexts;
using ALSMerger::driver::SongReadAhead;

// Songs named by their index; the ones in `broken` are not gzip.
std::vector<SongSpec> songs(const QTemporaryDir& dir, int count, const std::vector<int>& broken = {})
{
    std::vector<SongSpec> specs;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.als").arg(i));
        if (std::find(broken.begin(), broken.end(), i) != broken.end())
            testsupport::writeBytes(path, "not a set");
        else
            testsupport::writeGzip(path, "<Ableton><LiveSet Song=\"" + std::to_string(i) + "\"><Tracks/></LiveSet></Ableton>");
        specs.push_back(SongSpec(path, 0, QString(), std::nullopt, SongTransition()));
    }
    return specs;
}

std::string songOf(const ALSDocument& document)
{
    return document.liveSet().attributeValue("Song").value_or("");
}

// Songs of one MIDI track each, its Id 10 i + 7, song 3 not a set.
std::vector<SongSpec> songsOfOneTrack(const QTemporaryDir& dir, int count)
{
    std::vector<SongSpec> specs;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.als").arg(i));
        if (i == 3)
            testsupport::writeBytes(path, "not a set");
        else
            testsupport::writeGzip(path, "<Ableton><LiveSet><Tracks><MidiTrack Id=\"" + std::to_string(10 * i + 7)
                                             + "\"><TrackGroupId Value=\"-1\" /></MidiTrack></Tracks></LiveSet></Ableton>");
        specs.push_back(SongSpec(path, 0, QString(), std::nullopt, SongTransition()));
    }
    return specs;
}

// Takes songs[from]… of songsOfOneTrack, song 5 passed over, placed from Id offset 1000: each
// shifted to its place in the running order, its block held as text when `asText`; song 3
// fails at its turn.
void expectPlacedInOrder(SongReadAhead& ahead, size_t from, size_t count, bool asText)
{
    PlacementChain::Start start;
    start.songOffset = 1000;
    start.baseIsFirstSong = true;
    std::vector<char> passedOver(count);
    passedOver[5] = 1;
    ahead.placement().open(start, from, passedOver);
    int64_t offset = 1000;
    for (size_t i = from; i < count; ++i) {
        if (i == 3) {
            EXPECT_THROW(ahead.take(i), DocumentError);
            continue;
        }
        if (i == 5)
            continue;
        const ALSMerger::driver::ReadSong read = ahead.take(i);
        offset = ALSMerger::roundedSongOffset(offset);
        ASSERT_TRUE(read.shifted.has_value()) << i;
        EXPECT_EQ(read.shifted->idOffset, offset) << i;
        const std::string id = std::to_string(int64_t(10 * i + 7) + offset);
        if (asText) {
            // Its block goes on as text, without its tree.
            ASSERT_TRUE(read.blockText.has_value()) << i;
            EXPECT_NE(read.blockText->find("Id=\"" + id + "\""), std::string::npos) << i;
        } else {
            EXPECT_EQ(read.document->liveSet().element("Tracks/MidiTrack").attributeValue("Id"), id) << i;
        }
        offset += read.span + 1;
    }
}

// Every depth hands each set over in order, the one asked for; a broken set fails at its turn
// only, the sets before and after it still come.
TEST(SongReadAhead, HandsOverEachSetInTurn)
{
    QTemporaryDir dir;
    const std::vector<SongSpec> specs = songs(dir, 6, {3});
    for (const size_t depth : {0u, 1u, 2u, 5u, 9u}) {
        SCOPED_TRACE(depth);
        SongReadAhead ahead(specs, 1, depth);
        for (size_t i = 1; i < specs.size(); ++i) {
            if (i == 3) {
                EXPECT_THROW(ahead.take(i), DocumentError);
                continue;
            }
            EXPECT_EQ(songOf(*ahead.take(i).document), std::to_string(i));
        }
    }
}

// Left early (a pass failed), the reads still running end with it.
TEST(SongReadAhead, StopsWithItsMerge)
{
    QTemporaryDir dir;
    const std::vector<SongSpec> specs = songs(dir, 8);
    {
        SongReadAhead ahead(specs, 0, 3);
        EXPECT_EQ(songOf(*ahead.take(0).document), "0");
    }
    // A skipped index is read where it is asked for.
    SongReadAhead ahead(specs, 0, 2);
    EXPECT_EQ(songOf(*ahead.take(4).document), "4");
    EXPECT_EQ(songOf(*ahead.take(5).document), "5");
}

// Placing, each read shifts its song above the songs placed before it, in the running order,
// whatever order the reads end in: a broken set and a song passed over keep the places after
// them as they were. Reads waiting for a place that never comes end with the read-ahead.
TEST(SongReadAhead, ReadsShiftTheirSongsToTheirPlaces)
{
    QTemporaryDir dir;
    const std::vector<SongSpec> specs = songsOfOneTrack(dir, 7);
    // From 0 as on a template, from 1 after a base song.
    for (const size_t from : { 0u, 1u })
        for (const size_t depth : { 0u, 1u, 3u, 9u }) {
            SCOPED_TRACE(testing::Message() << "from " << from << ", depth " << depth);
            SongReadAhead ahead(specs, from, depth, true);
            expectPlacedInOrder(ahead, from, specs.size(), false);
        }
    // Never opened: the reads give up their places when the read-ahead goes.
    {
        SongReadAhead ahead(specs, 1, 4, true);
    }
    SongReadAhead ahead(specs, 1, 0, true);
    EXPECT_FALSE(ahead.take(1).shifted.has_value());
}

// A text the survey inflated goes to its song's read, which parses it for the file: a read
// that comes while the survey inflates waits for it. A read that began first reads its file, and
// the survey then leaves that song to it; a song the survey gave nothing for, or whose survey
// failed, is read from its file; and each text is taken once.
TEST(SongReadAhead, ReadsTakeTheTextsTheSurveyInflated)
{
    QTemporaryDir dir;
    const std::vector<SongSpec> specs = songs(dir, 5);
    const auto text = [](const std::string& song) {
        QTemporaryDir where;
        const QString file = testsupport::writeGzip(where.filePath("given.als"), "<Ableton><LiveSet Song=\"" + song + "\"><Tracks/></LiveSet></Ableton>");
        QFile bytes(file);
        EXPECT_TRUE(bytes.open(QIODevice::ReadOnly));
        std::optional<ALSDocument::InflatedSet> set = ALSDocument::inflateSet(bytes.readAll());
        EXPECT_TRUE(set.has_value());
        return set;
    };
    auto texts = std::make_shared<InflatedTexts>(specs.size());
    // Song 0 is given late, from another thread, while its read waits.
    ASSERT_TRUE(texts->begin(0));
    std::thread survey([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        texts->give(0, text("given 0"));
    });
    ASSERT_TRUE(texts->begin(1));
    texts->give(1, text("given 1"));
    // Song 2: the survey gave nothing (it failed, or the set would not inflate whole).
    ASSERT_TRUE(texts->begin(2));
    texts->give(2, std::nullopt);
    {
        SongReadAhead ahead(specs, 0, 2, false, false, texts);
        EXPECT_EQ(songOf(*ahead.take(0).document), "given 0");
        EXPECT_EQ(songOf(*ahead.take(1).document), "given 1");
        EXPECT_EQ(songOf(*ahead.take(2).document), "2");
        EXPECT_EQ(songOf(*ahead.take(3).document), "3");
        // Song 3's read began before the survey came to it: the survey leaves it.
        EXPECT_FALSE(texts->begin(3));
    }
    survey.join();
    EXPECT_FALSE(texts->take(1).has_value());
    EXPECT_FALSE(texts->begin(1));
    // Out of range: nothing to inflate or take.
    EXPECT_FALSE(texts->begin(specs.size()));
    EXPECT_FALSE(texts->take(specs.size()).has_value());
}

// A read that began before the survey came to its song tells the survey the return targets it
// found in its set's text, as a read of the whole set gives them, before anything of the set-up
// is waited for; one whose set fails to read before its text is parsed tells none, and the
// survey then reads that set for itself. The survey waits for what the read tells.
TEST(SongReadAhead, AReadThatBeganFirstTellsTheSurveyItsReturns)
{
    QTemporaryDir dir;
    const QString path = testsupport::writeGzip(dir.filePath("song.als"), testsupport::readFixture("merger/live12-song.xml"));
    std::vector<QString> expected;
    const std::unique_ptr<ALSDocument> song = ALSDocument::loadLiveSet(path);
    for (const XMLElement& r : song->liveSet().firstChild("Tracks").children("ReturnTrack"))
        expected.push_back(ALSMerger::surveyedOutputTarget(r));
    ASSERT_FALSE(expected.empty());
    const QString broken = testsupport::writeBytes(dir.filePath("broken.als"), "not a set");
    std::vector<SongSpec> specs;
    for (const QString& song : { path, broken })
        specs.push_back(SongSpec(song, 0, QString(), std::nullopt, SongTransition()));

    auto texts = std::make_shared<InflatedTexts>(specs.size());
    std::optional<std::vector<QString>> toldFirst;
    std::thread survey([&] {
        // Asked before its read began, the survey hears nothing: it asks again.
        for (int tries = 0; tries < 2000 && !toldFirst; ++tries) {
            toldFirst = texts->told(0);
            if (!toldFirst)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    {
        SongReadAhead ahead(specs, 0, 2, true, true, texts);
        PlacementChain::Start start;
        start.songOffset = 1000;
        // The set-up opens the places only once the survey has what the reads told.
        survey.join();
        ASSERT_TRUE(toldFirst.has_value());
        EXPECT_EQ(*toldFirst, expected);
        EXPECT_FALSE(texts->told(1).has_value());
        ahead.placement().open(start, 0, std::vector<char>(specs.size()));
        EXPECT_TRUE(ahead.take(0).shifted.has_value());
        EXPECT_THROW(ahead.take(1), DocumentError);
    }
    // A song no read began: nothing told, and no wait.
    EXPECT_FALSE(InflatedTexts(1).told(0).has_value());
}

// The set-up learns which sets the reads loaded whole, before it opens any place: it waits for a
// read that has begun, and hears no for a set whose read failed or never began.
TEST(SongReadAhead, TheSetUpLearnsWhichSetsTheReadsLoaded)
{
    InflatedTexts bare(3);
    bare.readBegins(0);
    std::thread read([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bare.readLoaded(0);
    });
    EXPECT_TRUE(bare.loadedByRead(0));
    read.join();
    bare.readBegins(1);
    bare.readEnds(1);
    bare.readLoaded(1);
    EXPECT_FALSE(bare.loadedByRead(1));
    EXPECT_FALSE(bare.loadedByRead(2));
    EXPECT_FALSE(bare.loadedByRead(3));

    QTemporaryDir dir;
    const QString path = testsupport::writeGzip(dir.filePath("song.als"), testsupport::readFixture("merger/live12-song.xml"));
    const QString broken = testsupport::writeBytes(dir.filePath("broken.als"), "not a set");
    std::vector<SongSpec> specs;
    for (const QString& song : { path, broken, path })
        specs.push_back(SongSpec(song, 0, QString(), std::nullopt, SongTransition()));
    auto texts = std::make_shared<InflatedTexts>(specs.size());
    {
        // Two reads ahead: the third song's has not begun.
        SongReadAhead ahead(specs, 0, 2, true, true, texts);
        bool loaded = false;
        for (int tries = 0; tries < 2000 && !loaded; ++tries)
            if (!(loaded = texts->loadedByRead(0)))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(loaded);
        EXPECT_FALSE(texts->loadedByRead(1));
        EXPECT_FALSE(texts->loadedByRead(2));
        ahead.placement().open(PlacementChain::Start(), 0, std::vector<char>(specs.size()));
        EXPECT_TRUE(ahead.take(0).shifted.has_value());
        EXPECT_THROW(ahead.take(1), DocumentError);
        EXPECT_TRUE(ahead.take(2).document);
    }
}

// Once placed, a reader trims and colours a song kept at its pitch as its pass would: clips that
// start past the song's end go, and its tracks and their clips take the colours handed out in
// the running order, a name met in an earlier song keeping its colour. A transposed song is left
// to its pass, and so are the colours of the songs after it: handed out on a reader, they would
// come before the transposed song's, or not, as the threads ran.
TEST(SongReadAhead, AReaderTrimsAndColoursASongKeptAtItsPitch)
{
    QTemporaryDir dir;
    const auto song = [&](int n, const std::vector<std::string>& names) {
        testsupport::LiveSetBuilder b;
        const int64_t band = b.group("Band").id;
        for (const std::string& name : names)
            b.audio(name, band).withClip(testsupport::ClipSpec::at(0, 4)).withClip(testsupport::ClipSpec::at(20, 4));
        b.locator(0, "Start").locator(16, "SONG END");
        return SongSpec(b.write(dir.filePath(QStringLiteral("%1.als").arg(n))), 0, QString(), std::nullopt, SongTransition::gap(1));
    };
    std::vector<SongSpec> specs { song(0, { "Pad", "Lead" }), song(1, { "Organ", "Pad" }), song(2, { "Pad" }), song(3, { "Bells" }) };
    specs[2].semitones = 2;
    ALSMerger::ColorMemory memory;
    PlacementChain::Start start;
    start.colors = &memory;
    SongReadAhead ahead(specs, 0, 4, true, true);
    ahead.placement().open(start, 0, std::vector<char>(specs.size()));
    // Each track's colour and its clips' colours, and how many clips it kept.
    struct Painted {
        std::string color;
        std::vector<std::string> clipColors;
    };
    std::map<std::string, std::vector<Painted>> byName;
    for (size_t i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(i);
        const ALSMerger::driver::ReadSong read = ahead.take(i);
        ASSERT_TRUE(read.shifted && read.tracks);
        const bool atPitch = i != 2;
        const bool colored = i < 2;
        EXPECT_EQ(read.clipsDropped, atPitch);
        EXPECT_EQ(read.colored, colored);
        for (const XMLElement& track : read.tracks->groupBlock) {
            if (track.is("GroupTrack"))
                continue;
            Painted painted { track.value("Color").value_or(""), {} };
            for (const XMLElement& clip : track.descendants("AudioClip"))
                painted.clipColors.push_back(clip.value("Color").value_or(""));
            EXPECT_EQ(painted.clipColors.size(), atPitch ? 1u : 2u);
            if (colored)
                byName[track.value("Name/EffectiveName").value_or("")].push_back(painted);
            else
                // As written: no colour of the track's own.
                EXPECT_FALSE(track.firstChild("Color"));
        }
    }
    ASSERT_EQ(byName["Pad"].size(), 2u);
    EXPECT_EQ(byName["Pad"][0].color, byName["Pad"][1].color);
    EXPECT_NE(byName["Lead"][0].color, byName["Organ"][0].color);
    for (const auto& [name, tracks] : byName)
        for (const Painted& track : tracks) {
            EXPECT_NE(track.color, "") << name;
            for (const std::string& clip : track.clipColors)
                EXPECT_EQ(clip, track.color) << name;
        }
}

// The set-up waits for the survey, so a read that waits for its place surveys the songs the
// survey has not begun, until none is left, before it waits.
TEST(SongReadAhead, AReadWaitingForItsPlaceSurveysMeanwhile)
{
    QTemporaryDir dir;
    const QString path = testsupport::writeGzip(dir.filePath("song.als"), testsupport::readFixture("merger/live12-song.xml"));
    const std::vector<SongSpec> specs { SongSpec(path, 0, QString(), std::nullopt, SongTransition()) };
    auto texts = std::make_shared<InflatedTexts>(specs.size());
    std::atomic<int> asked { 0 };
    texts->offerSurvey([&] { return ++asked <= 3; });
    {
        SongReadAhead ahead(specs, 0, 1, true, true, texts);
        for (int tries = 0; tries < 2000 && asked < 4; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Three songs surveyed, then none left: the read waits for its place.
        EXPECT_EQ(asked, 4);
        ahead.placement().open(PlacementChain::Start(), 0, std::vector<char>(specs.size()));
        EXPECT_TRUE(ahead.take(0).shifted.has_value());
    }
    EXPECT_EQ(asked, 4);
    texts->offerSurvey(nullptr);
    EXPECT_FALSE(texts->surveyOne());
}

// Reads parse in turn: with a width of two, the third song's read parses only once the first's
// is placed or ended (the second's alone lets none through); a song passed over holds nothing
// back. The set-up, waiting to hear whether a held-back read loads its set, lets it through at
// once; and once the places are given up, no read waits.
TEST(SongReadAhead, ReadsParseInTurn)
{
    InflatedTexts texts(6);
    texts.limitParses(2);
    const auto parses = [&](size_t index) { return std::async(std::launch::async, [&texts, index] { texts.awaitParse(index); }); };
    const auto waiting = [](const std::future<void>& parse) { return parse.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout; };
    parses(0).get();
    parses(1).get();
    std::future<void> third = parses(2);
    EXPECT_TRUE(waiting(third));
    texts.releaseParses(1);
    EXPECT_TRUE(waiting(third));
    texts.releaseParses(0);
    third.get();
    parses(3).get();
    std::future<void> fifth = parses(4);
    EXPECT_TRUE(waiting(fifth));
    texts.readBegins(2);
    texts.readEnds(2);
    fifth.get();

    // Song 4 passed over: song 5 waits for song 3 alone.
    std::future<void> sixth = parses(5);
    texts.releaseParses(4);
    EXPECT_TRUE(waiting(sixth));
    texts.releaseParses(3);
    sixth.get();

    InflatedTexts held(4);
    held.limitParses(1);
    held.readBegins(2);
    std::future<void> read = std::async(std::launch::async, [&] {
        held.awaitParse(2);
        held.readLoaded(2);
    });
    EXPECT_TRUE(waiting(read));
    EXPECT_TRUE(held.loadedByRead(2));
    read.get();
    std::future<void> last = std::async(std::launch::async, [&] { held.awaitParse(3); });
    EXPECT_TRUE(waiting(last));
    held.openParses();
    last.get();
}

// Parses held to a length of text, in the running order: a song parses once the texts parsing
// and its own fit the bound, the first song not placed whatever its length, and never before a
// song ahead of it has begun its parse, though it would fit.
TEST(SongReadAhead, ReadsParseWithinTheirLengthOfText)
{
    InflatedTexts texts(5);
    texts.limitParses(4, 100);
    const auto parses = [&](size_t index, size_t bytes) {
        return std::async(std::launch::async, [&texts, index, bytes] { texts.awaitParse(index, bytes); });
    };
    const auto waiting = [](const std::future<void>& parse) { return parse.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout; };
    // Longer than the bound, and first.
    parses(0, 150).get();
    std::future<void> second = parses(1, 60);
    std::future<void> third = parses(2, 10);
    EXPECT_TRUE(waiting(second));
    EXPECT_TRUE(waiting(third));
    texts.releaseParses(0);
    second.get();
    third.get();
    std::future<void> fourth = parses(3, 40);
    EXPECT_TRUE(waiting(fourth));
    // Song 2 placed: 60 + 40 fit.
    texts.releaseParses(2);
    fourth.get();
    texts.releaseParses(1);
    texts.releaseParses(3);
    parses(4, 100).get();
}

// A read-ahead whose bound on the text parsed at once is shorter than any song still reads every
// song, each placed in the running order, past a song that fails to read and one passed over.
TEST(SongReadAhead, ABoundShorterThanASongStillReadsEverySongInOrder)
{
    QTemporaryDir dir;
    const std::vector<SongSpec> specs = songsOfOneTrack(dir, 7);
    SongReadAhead ahead(specs, 0, 4, true, true, std::make_shared<InflatedTexts>(specs.size()), 1);
    expectPlacedInOrder(ahead, 0, specs.size(), true);
}

} // namespace
