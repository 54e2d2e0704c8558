// Building a song's card from its set: what each key receives, what is carried over from the
// card the song already has, the guide family and cue confirmations through stand-in services,
// and the fallback for a set that cannot be read.
#include "setbuild/CardBuild.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/LaneSetFixture.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <new>

using namespace TemplateSongBuilder;

namespace {

struct DetectorCall {
    QString recording;
    std::vector<std::pair<double, double>> tempoPoints;
    std::vector<std::pair<double, QString>> clips;
    std::vector<CueSample> cueList;
    QString family;
    double window = 0;
    double threshold = 0;
    bool hadPack = false;
};

class CardBuildTest : public testsupport::CardTree {
protected:
    QString set;
    void SetUp() override
    {
        CardTree::SetUp();
        set = testsupport::writeGzip(path(QStringLiteral("Loose/Song.als")), testsupport::readFixture(QStringLiteral("card/song.xml")));
    }

    // Services with a pack, a guide recording and a detector that answers `scores`.
    CardBuildServices stubServices(std::vector<float> scores, std::vector<DetectorCall>* calls, bool recording = true)
    {
        CardBuildServices s = CardBuildServices::standard();
        guideSamples();
        s.guidePack = [this](const QString& folder) {
            packFolder = folder;
            return GuidePack::init(folder);
        };
        s.guideAudioURL = [recording](const QString&) -> std::optional<QString> {
            if (!recording)
                return std::nullopt;
            return QStringLiteral("/songs/Guide.wav");
        };
        s.detectCues = [scores, calls](const QString& rec, const std::vector<std::pair<double, double>>& tempo,
                           const std::vector<std::pair<double, QString>>& clips, const std::vector<CueSample>& cues,
                           const GuidePack::Pack* p, const QString& family, double window, double threshold) {
            calls->push_back(DetectorCall { rec, tempo, clips, cues, family, window, threshold, p != nullptr });
            return scores;
        };
        return s;
    }

    // Two stock families of empty recordings: English speaks CHORUS and VERSE, Spanish CORO.
    void guideSamples()
    {
        for (const char* file : { "Stock/English/MAIN/CHORUS.wav", "Stock/English/MAIN/VERSE.wav", "Stock/Spanish/MAIN/CORO.wav" })
            touch(QStringLiteral("User Library/ZelkCore/Guide Samples/") + QLatin1String(file));
    }

    QString packFolder;
};

TEST_F(CardBuildTest, TheLaneReadersOfTheLaneSet)
{
    const QString laneSet = lanefixture::write(path(QStringLiteral("Lanes")));
    const SongCard card = buildCard(laneSet);
    EXPECT_EQ(card.alsTimeSig, QStringLiteral("3:4"));
    EXPECT_EQ(card.alsTempo, 120);
    EXPECT_EQ(card.alsTempoChanges, 1);
    EXPECT_EQ(card.click, QStringLiteral("drumRack"));
    EXPECT_EQ(card.clickPads,
        (std::map<QString, QString> { { "ACCENT", "Accent" }, { "QUARTER", "Click Hi" }, { "EIGHTH", "Click-Hi" }, { "SIXTEENTH", "Click Lo" } }));
    EXPECT_EQ(card.missingMedia, 10);
    ASSERT_EQ(card.lyricLanes.size(), 1u);
    EXPECT_EQ(card.lyricLanes[0].lines, (QStringList { "Amazing grace", "How sweet the sound" }));
}

TEST_F(CardBuildTest, ReadsEveryPartOfTheSetIntoTheCard)
{
    const QByteArray setBefore = *tressom::readFile(set);
    const SongCard card = buildCard(set);

    EXPECT_EQ(card.version, 18);
    EXPECT_EQ(card.guide, QStringLiteral("drumRack"));
    EXPECT_EQ(card.click, QStringLiteral("drumRack"));
    EXPECT_EQ(card.clickFamily, QStringLiteral("Woodblock"));
    EXPECT_EQ(card.liveMajor, 12);
    // Keys.wav (relative), the click sample and the tempo file are missing.
    EXPECT_EQ(card.missingMedia, 3);

    // Sections from the section clips, names untrimmed; the locators are not sections.
    EXPECT_EQ(card.sections, (std::vector<CueRec> { { 0, "Intro" }, { 16, "Verse 1 {x}" }, { 48, "Chorus" } }));
    // The map: 4/4 until beat 64, then 3/4; the last section ends at "SONG END" (96).
    const std::vector<MapSection> map {
        { "Intro", 0, 16, 1, 4, 3 },
        { "Verse 1 {x}", 16, 48, 5, 8, 9 },
        { "Chorus", 48, 96, 13, 14, 14 },
    };
    EXPECT_EQ(card.songMap, map);

    // Guide cues: blank names are no cues, names stay untrimmed.
    EXPECT_EQ(card.cues, (std::vector<CueRec> { { 15.9, "chorus " }, { 16.1, "CHORUS" }, { 44, "VERSE" } }));
    EXPECT_EQ(card.guidePads, (QStringList { "KICK", "VERSE" }));
    EXPECT_TRUE(card.clickPads.at(QStringLiteral("ACCENT")).startsWith(QStringLiteral("New Click - Woodblock - Accent")));

    // Tracks cut at " [noshift]"; returns list the tracks sending to them.
    EXPECT_EQ(card.tracks, (std::vector<TrackRec> { TrackRec("Keys", 5, "AudioTrack", 1, "Keys [noshift] left"), TrackRec("Bass", 7, "AudioTrack", 0, "Bass") }));
    EXPECT_EQ(card.returns, (std::vector<ReturnRec> { ReturnRec("Reverb", "Main", { "Bass" }, "AudioOut/Main", true), ReturnRec("Delay", "Ext. Out 3/4", { "Keys" }, "AudioOut/External/S1", false) }));
    EXPECT_EQ(card.returnsUsed, (std::vector<bool> { true, true }));

    EXPECT_EQ(card.lyricLanes, (std::vector<LaneRec> { { "Lyrics +LYRICS", { "Hello world", "Second line" } } }));
    ASSERT_EQ(card.mapLanes.size(), 1u);
    EXPECT_EQ(card.mapLanes[0].name, QStringLiteral("+GUIDE"));
    EXPECT_FALSE(card.mapLanes[0].isCustom);
    EXPECT_EQ(card.mapLanes[0].clips.size(), 4u);
    EXPECT_EQ(card.mapMeter, (std::vector<MeterRec> { { 0, "4/4" }, { 64, "3/4" } }));
    EXPECT_EQ(card.meterMap, (std::vector<MeterPointRec> { { 0, 201 }, { 64, 200 } }));
    EXPECT_EQ(card.tempoMap, (std::vector<TempoRec> { { 0, 120 }, { 32, 140 } }));
    EXPECT_EQ(card.alsTimeSig, QStringLiteral("4:4"));
    EXPECT_EQ(card.alsTempo, 120);
    EXPECT_EQ(card.alsTempoChanges, 1);

    QStringList laneNames;
    for (const auto& lane : card.controlLanes)
        laneNames.append(lane.name);
    EXPECT_EQ(laneNames, (QStringList { "SECTIONS +CC", "+GUIDE", "CLICK", "Lyrics +LYRICS", "TEMPO" }));
    EXPECT_FALSE(card.isMultiTracks);

    // The "> Verse" locator does not yet carry its clip's name; the set file stays as it was.
    EXPECT_TRUE(card.locatorsNeedNaming);
    EXPECT_EQ(*tressom::readFile(set), setBefore);

    // Without a pack the guide family is the voice and nothing is confirmed.
    EXPECT_EQ(card.guideFamily, QString());
    EXPECT_TRUE(card.cueConfirmations.empty());
    EXPECT_TRUE(card.cueConfirmations.empty());
    EXPECT_FALSE(card.storedTags || card.storedTagsInTitle || card.storedColor);

    // Written to the Cards folder, and it reads back as built.
    EXPECT_EQ(cardURL(set), cardsFolderCardURL(set));
    EXPECT_EQ(readCard(set), card);
}

TEST_F(CardBuildTest, CarriesTheUsersChoicesOverFromTheExistingCard)
{
    SongCard old;
    old.version = 12;
    old.voice = QStringLiteral("Anna");
    old.loopGuide = false;
    old.jumpGuide = false;
    old.source = QStringLiteral("template");
    old.sourceSig = QStringLiteral("map-only");
    old.updated = QStringLiteral("2024-01-01T00:00:00Z");
    old.arrangements = { NamedArrangement { QStringLiteral("Short"), { ArrangedSection() }, QStringLiteral("x"), true } };
    old.storedTags = QStringList { QStringLiteral("live") };
    old.storedTagsInTitle = false;
    old.storedColor = QStringLiteral("Red");
    old.guide = QStringLiteral("stale value");
    ASSERT_TRUE(writeCard(*old.encoded(), set));

    struct Case {
        const char* label;
        CardBuildOptions options;
        std::function<void(const SongCard&)> check;
    };
    CardBuildOptions given;
    given.voice = QStringLiteral("Ben");
    given.loopGuide = true;
    given.updated = QStringLiteral("today");
    given.source = QStringLiteral("builder");
    given.tags = QStringList { QStringLiteral("#slow, #Slow acoustic") };
    given.tagsInTitle = true;
    CardBuildOptions noTags;
    noTags.tags = QStringList { QStringLiteral("###") };
    const std::vector<Case> cases {
        { "nothing given", {}, [&](const SongCard& c) {
             EXPECT_EQ(c.voice, QStringLiteral("Anna"));
             EXPECT_FALSE(c.loopGuide);
             EXPECT_FALSE(c.jumpGuide);
             EXPECT_EQ(c.source, QStringLiteral("template"));
             EXPECT_EQ(c.sourceSig, QStringLiteral("map-only"));
             EXPECT_EQ(c.updated, QString());
             EXPECT_EQ(c.arrangements, old.arrangements);
             EXPECT_EQ(c.storedTags, QStringList { QStringLiteral("live") });
             EXPECT_EQ(c.storedTagsInTitle, false);
             EXPECT_EQ(c.storedColor, QStringLiteral("Red"));
             EXPECT_EQ(c.guide, QStringLiteral("drumRack"));
             EXPECT_EQ(c.version, 18);
         } },
        { "choices given", given, [&](const SongCard& c) {
             EXPECT_EQ(c.voice, QStringLiteral("Ben"));
             EXPECT_TRUE(c.loopGuide);
             EXPECT_FALSE(c.jumpGuide);
             EXPECT_EQ(c.updated, QStringLiteral("today"));
             EXPECT_EQ(c.source, QStringLiteral("builder"));
             EXPECT_EQ(c.sourceSig, QStringLiteral("map-only"));
             EXPECT_EQ(c.storedTags, (QStringList { "slow", "acoustic" }));
             EXPECT_FALSE(c.storedTagsInTitle);
             EXPECT_EQ(c.storedColor, QStringLiteral("Red"));
         } },
        { "tags that normalize to nothing", noTags, [&](const SongCard& c) { EXPECT_FALSE(c.storedTags); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(writeCard(*old.encoded(), set));
        const SongCard built = buildCard(set, c.options);
        c.check(built);
        EXPECT_EQ(readCard(set), built);
    }
}

TEST_F(CardBuildTest, ACardLeftInTheCardsFolderIsCarriedOverOnceTheFolderBecameAProject)
{
    SongCard old;
    old.version = 18;
    old.arrangements = { NamedArrangement { QStringLiteral("Short"), { ArrangedSection() }, QStringLiteral("x"), false } };
    old.storedColor = QStringLiteral("Red");
    ASSERT_TRUE(writeCard(*old.encoded(), set));
    const QString inCards = cardsFolderCardURL(set);
    ASSERT_EQ(cardURL(set), inCards);

    // Live saved the set and made its folder a project: the card now belongs beside the set.
    touch(QStringLiteral("Loose/Ableton Project Info/x"));
    const SongCard card = buildCard(set);
    EXPECT_EQ(card.arrangements, old.arrangements);
    EXPECT_EQ(card.storedColor, QStringLiteral("Red"));
    EXPECT_EQ(cardURL(set), path(QStringLiteral("Loose/Song.zelkcore.json")));
    EXPECT_FALSE(QFileInfo::exists(inCards));
    EXPECT_EQ(readCard(set), card);
}

TEST_F(CardBuildTest, GuideFamilyAndCueConfirmationsComeFromThePackAndDetector)
{
    std::vector<DetectorCall> calls;
    CardBuildOptions options;
    options.voice = QStringLiteral("Stock/Spanish");
    // Scores per guide clip: "chorus " at 15.9, "CHORUS" at 16.1, "   " at 32, "VERSE" at 44.
    const SongCard card = buildCard(set, options, stubServices({ 0.75f, 0.9f, 0.0f, 0.0f }, &calls));

    EXPECT_EQ(packFolder, userLibrary() + QStringLiteral("/ZelkCore/Guide Samples"));
    // The English family covers CHORUS and VERSE; the preferred Spanish one covers nothing.
    EXPECT_EQ(card.guideFamily, QStringLiteral("Stock/English"));
    ASSERT_EQ(calls.size(), 1u);
    const DetectorCall& call = calls[0];
    EXPECT_EQ(call.recording, QStringLiteral("/songs/Guide.wav"));
    EXPECT_EQ(call.family, QStringLiteral("Stock/English"));
    EXPECT_EQ(call.window, 4.0);
    EXPECT_EQ(call.threshold, 0.8);
    EXPECT_TRUE(call.hadPack);
    EXPECT_EQ(call.cueList.size(), 2u);
    // Every guide clip, the blank one included, in clip order.
    ASSERT_EQ(call.clips.size(), 4u);
    EXPECT_EQ(call.clips[2].second, QStringLiteral("   "));
    EXPECT_EQ(call.tempoPoints, (std::vector<std::pair<double, double>> { { 0, 120 }, { 32, 140 } }));

    // 15.9 and 16.1 share one key and keep the larger score; zero scores confirm nothing.
    ASSERT_EQ(card.cueConfirmations.size(), 1u);
    EXPECT_EQ(card.cueConfirmations.at(QStringLiteral("16.0|CHORUS")), 0.9f);
    EXPECT_EQ(readCard(set)->cueConfirmations, card.cueConfirmations);
}

TEST_F(CardBuildTest, StandardServicesChooseTheFamilyFromTheUserLibrary)
{
    guideSamples();
    CardBuildOptions options;
    options.voice = QStringLiteral("Stock/Spanish");
    const SongCard card = buildCard(set, options);
    // The same choice the family scan makes on the real pack: the Spanish voice covers nothing.
    EXPECT_EQ(card.guideFamily, QStringLiteral("Stock/English"));
    EXPECT_EQ(readCard(set)->guideFamily, QStringLiteral("Stock/English"));
}

TEST_F(CardBuildTest, NoRecordingOrShortScoreListsConfirmLessOrNothing)
{
    std::vector<DetectorCall> calls;
    SongCard card = buildCard(set, {}, stubServices({ 1.0f }, &calls, false));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(card.cueConfirmations.empty());
    // The family choice still runs: with no preferred family the best one wins.
    EXPECT_EQ(card.guideFamily, QStringLiteral("Stock/English"));

    // Fewer scores than clips: only the scored clips count.
    card = buildCard(set, {}, stubServices({ 0.5f }, &calls));
    ASSERT_EQ(card.cueConfirmations.size(), 1u);
    EXPECT_EQ(card.cueConfirmations.at(QStringLiteral("16.0|CHORUS")), 0.5f);
}

TEST_F(CardBuildTest, UnreadableSetKeepsTheExistingCardAndWritesNothing)
{
    const QString broken = touch(QStringLiteral("Broken/Song.als"), "not gzip");
    // Without a card: the empty fallback, and no card file appears.
    const SongCard fallback = buildCard(broken);
    EXPECT_EQ(fallback, SongCard {});
    EXPECT_EQ(fallback.version, 0);
    EXPECT_FALSE(cardURL(broken));

    // With a card: returned as decoded, file untouched.
    const QString beside = touch(QStringLiteral("Broken/Song.zelkcore.json"), R"({"version":17,"voice":"kept","extra":true})");
    testsupport::setTimeRelative(beside, broken, -50);
    const auto before = testsupport::fileTime(beside);
    CardBuildOptions options;
    options.voice = QStringLiteral("ignored");
    const SongCard kept = buildCard(broken, options);
    EXPECT_EQ(kept.version, 17);
    EXPECT_EQ(kept.voice, QStringLiteral("kept"));
    EXPECT_EQ(*tressom::readFile(beside), QByteArray(R"({"version":17,"voice":"kept","extra":true})"));
    EXPECT_EQ(testsupport::fileTime(beside), before);
    EXPECT_FALSE(QFileInfo::exists(cards()));

    // A set without a root element counts as unreadable too.
    const QString empty = testsupport::writeGzip(path(QStringLiteral("Empty/Song.als")), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(buildCard(empty), SongCard {});
    EXPECT_FALSE(cardURL(empty));
}

// Running out of memory is no unreadable set: the build throws the document's error instead of
// handing back an empty card, and writes nothing.
TEST_F(CardBuildTest, RunningOutOfMemoryIsTheDocumentsErrorAndWritesNoCard)
{
    const std::string expected = "not enough memory to open " + set.toStdString();
    auto failure = [&](const CardBuildServices& services) -> std::string {
        try {
            buildCard(set, {}, services);
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.kind, DocumentError::Kind::memory);
            return e.what();
        }
        return "built";
    };

    {
        testsupport::LoadAllocationFailure failing; // in the loader
        EXPECT_EQ(failure(CardBuildServices::standard()), expected);
        EXPECT_GT(testsupport::LoadAllocationFailure::requested(), 0u);
    }
    CardBuildServices starved = CardBuildServices::standard(); // in a reader after the load
    starved.controlLanes = [](const XMLElement&) -> std::optional<std::vector<SetlistLanes::ControlLane>> { throw std::bad_alloc(); };
    EXPECT_EQ(failure(starved), expected);
    EXPECT_FALSE(cardURL(set));

    // The song's own card is neither returned as the result nor touched.
    const QString beside = touch(QStringLiteral("Loose/Song.zelkcore.json"), R"({"version":17,"voice":"kept"})");
    {
        testsupport::LoadAllocationFailure failing;
        EXPECT_EQ(failure(CardBuildServices::standard()), expected);
    }
    EXPECT_EQ(*tressom::readFile(beside), QByteArray(R"({"version":17,"voice":"kept"})"));

    EXPECT_EQ(buildCard(set).version, 18);
}

TEST_F(CardBuildTest, ACardThatCannotBeEncodedIsReturnedButNotWritten)
{
    // A tempo event whose value reads as not-a-number: the card cannot be encoded, so the card
    // already on disk (with the user's arrangements) stays exactly as it was.
    testsupport::LiveSetBuilder builder;
    builder.tempoEvent(16, std::nan(""));
    const QString song = builder.write(path(QStringLiteral("Nan/Song.als")));
    const QByteArray stored = R"({"version":18,"arrangements":[{"name":"Short","sections":[],"updated":"","viaAbleSet":false}]})";
    ASSERT_TRUE(writeCard(stored, song));
    const QString file = *cardURL(song);
    testsupport::setTimeRelative(file, song, -50);
    const auto before = testsupport::fileTime(file);

    const SongCard card = buildCard(song);
    EXPECT_EQ(card.version, 18);
    ASSERT_EQ(card.arrangements.size(), 1u);
    EXPECT_FALSE(card.encoded());
    EXPECT_EQ(*tressom::readFile(file), stored);
    EXPECT_EQ(testsupport::fileTime(file), before);
}

TEST_F(CardBuildTest, SectionsFromLocatorsAndTheSongEnd)
{
    struct Case {
        const char* label;
        std::vector<std::pair<double, std::string>> locators;
        std::vector<CueRec> sections;
        std::vector<double> endBeats;
        // The end of the one clip on "Keys"; 0 for none.
        double clipsTo = 0;
    };
    const std::vector<Case> cases {
        { "braced names dropped, marks stripped, blank last locator ends the song",
            { { 0, "My Song {x2}" }, { 0, ">Intro {loop}" }, { 16, "> Bridge" }, { 32, "Outro" }, { 48, "  " } },
            { { 0, "Intro {loop}" }, { 16, "Bridge" }, { 32, "Outro" } }, { 16, 32, 48 } },
        { "a named last locator is no song end", { { 0, "Intro" }, { 16, "Verse" } }, { { 0, "Intro" }, { 16, "Verse" } }, { 16, 16 } },
        { "the later of two song ends counts; song end in any case is no section",
            { { 0, "Intro" }, { 16, "song end" }, { 40, "SONG END" }, { 8, "Verse" } },
            { { 0, "Intro" }, { 8, "Verse" } }, { 8, 40 } },
        // Without a song end the last section ends where the merge ends the song: where its
        // music ends, or at its last locator when that comes later.
        { "one locator, clips to 40", { { 0, "Intro" } }, { { 0, "Intro" } }, { 40 }, 40 },
        { "two locators, clips past the last", { { 0, "Intro" }, { 16, "Verse" } }, { { 0, "Intro" }, { 16, "Verse" } }, { 16, 64 }, 64 },
        { "one locator after the clips", { { 48, "Tag" } }, { { 48, "Tag" } }, { 48 }, 40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::LiveSetBuilder builder;
        testsupport::TrackSpec& keys = builder.midi("Keys");
        if (c.clipsTo > 0)
            keys.withClip(testsupport::ClipSpec::at(0, c.clipsTo));
        for (const auto& [time, name] : c.locators)
            builder.locator(time, name);
        const QString song = builder.write(path(QStringLiteral("Locators/Song.als")));
        const SongCard card = buildCard(song);
        EXPECT_EQ(card.sections, c.sections);
        ASSERT_EQ(card.songMap.size(), c.endBeats.size());
        for (size_t i = 0; i < c.endBeats.size(); ++i)
            EXPECT_EQ(card.songMap[i].endBeat, c.endBeats[i]) << i;
        EXPECT_EQ(card.songMap.back().barCount, c.endBeats.back() > card.songMap.back().beat ? int64_t((c.endBeats.back() - card.songMap.back().beat) / 4) : 0);
    }
}

// With section clips and no song end the last section runs to the end of the song's clips
// (the section clips' own included), as the merge ends the song.
TEST_F(CardBuildTest, SectionClipsWithoutSongEndEndWhereTheMergeEndsTheSong)
{
    testsupport::LiveSetBuilder builder;
    testsupport::ClipSpec intro = testsupport::ClipSpec::at(0, 16);
    intro.name = "Intro";
    testsupport::ClipSpec verse = testsupport::ClipSpec::at(16, 16);
    verse.name = "Verse";
    builder.midi("SECTIONS +CC").withClip(intro).withClip(verse);
    builder.locator(0, "Locator");
    const SongCard card = buildCard(builder.write(path(QStringLiteral("Clips/Song.als"))));
    ASSERT_EQ(card.songMap.size(), 2u);
    EXPECT_EQ(card.songMap[1].endBeat, 32);
    EXPECT_EQ(card.songMap[1].barCount, 4);
    EXPECT_EQ(card.songMap[0].barCount, 4);
}

} // namespace

namespace {

class RealSetCardTest : public testsupport::CardTree {
};

// Sets saved by Live itself: every one builds a complete card without touching the set.
TEST_F(RealSetCardTest, BuildsCardsForSetsSavedByLive)
{
    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets";
    int built = 0;
    for (const QString& version : { QStringLiteral("live10"), QStringLiteral("live11"), QStringLiteral("live12") }) {
        const QDir dir(folder + QLatin1Char('/') + version);
        for (const QString& name : dir.entryList({ QStringLiteral("*.als") }, QDir::Files, QDir::Name)) {
            SCOPED_TRACE(name.toStdString());
            // A copy, so the card lands in the temporary Cards folder.
            const QString copy = path(version + QLatin1Char('/') + name);
            testsupport::writeBytes(copy, *tressom::readFile(dir.filePath(name)));
            const SongCard card = buildCard(copy);
            EXPECT_EQ(card.version, 18);
            EXPECT_EQ(card.liveMajor, version.mid(4).toInt());
            EXPECT_FALSE(card.tempoMap.empty());
            EXPECT_FALSE(card.meterMap.empty());
            EXPECT_GT(card.alsTempo, 0);
            EXPECT_EQ(readCard(copy), card);
            ++built;
        }
    }
    EXPECT_EQ(built, 10);
}

} // namespace
