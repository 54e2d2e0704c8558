// The per-song build: its timing rules, its preparation, the switches of its phases on the
// shipped template, and the first build end to end.
#include "songbuilder/SongBuild.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "document/BuildError.h"
#include "document/Compression.h"
#include "document/LiveVersionRules.h"
#include "document/MasterTrackReaders.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "lanes/LoadedSet.h"
#include "songbuilder/ClipReading.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeInvariants.h"
#include "support/PlaybackModel.h"
#include "support/SmallDisk.h"
#include "support/TestAudio.h"
#include "support/TrackLookups.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include "document/TempoMap.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using songbuildtests::ClipView;
using songbuildtests::clipsOf;
using testsupport::LiveSetBuilder;

// ---- Timing -------------------------------------------------------------------------------------

TEST(SongTimingTest, EndBeatAndTempoMap)
{
    // One row of the table: the inputs of songTiming and the three results expected from it. The
    // song's tempo is 120 in each row and the meter list is empty, so bars are four beats long.
    struct Case {
        const char* what;
        // The song's tempo points, each holding its tempo until the next one. When the list is
        // empty the song's own tempo stands in as a point at beat 0, as the first row shows.
        std::vector<TempoPoint> tempo;
        double audio;
        // The second at which the click falls silent. With no value the click is expected to run
        // to the end beat.
        std::optional<double> clickEnd;
        // The bar line nearest to the end of the audio, which need not be the beat that the last
        // tempo alone would reach.
        double endBeat;
        // The tempo points after the fit. They are compared exactly, so the fitted tempo has to be
        // rounded to a hundredth.
        std::vector<TempoPoint> points;
        // The first beat after the click falls silent. Silence at 49.95 s is beat 99.9 and gives
        // 100, while silence at 20 s is exactly beat 40 and gives 41, so a stop on a beat moves on
        // to the next.
        double clickEndBeat;
    };
    const Case cases[] = {
        { "a tie goes to the earlier bar line", {}, 61, std::nullopt, 120, { { 0, 120 } }, 120 },
        { "no audio", { { 0, 120 } }, 0, std::nullopt, 0, { { 0, 120 } }, 0 },
        { "the click end", { { 0, 120 } }, 61, 49.95, 120, { { 0, 120 } }, 100 },
        { "slow ending", { { 0, 120 }, { 64, 60 } }, 61, std::nullopt, 120, { { 0, 120 }, { 64, 60 }, { 65, 117.86 } }, 120 },
        { "last tempo fitted", { { 0, 120 }, { 64, 100 } }, 61, std::nullopt, 112, { { 0, 120 }, { 64, 99.31 } }, 112 },
        // A click that stops before the slow point: the point made where it stops replaces it.
        { "click stops before the slow point", { { 0, 120 }, { 64, 60 } }, 61, 20, 120, { { 0, 120 }, { 41, 117.04 } }, 41 },
        { "click stops after the slow point", { { 0, 120 }, { 64, 60 } }, 61, 33, 120, { { 0, 120 }, { 64, 60 }, { 66, 120 } }, 66 },
        { "click stops between two points", { { 0, 120 }, { 32, 110 }, { 64, 60 } }, 61, 20, 120,
            { { 0, 120 }, { 32, 110 }, { 40, 118.12 } }, 40 },
        { "the point where the click stops", { { 0, 120 }, { 41, 60 } }, 61, 20, 120, { { 0, 120 }, { 41, 117.04 } }, 41 },
    };
    // The name of the row goes with each expectation, because a failure inside the loop would
    // otherwise not tell which row it came from.
    for (const Case& c : cases) {
        const SongTiming timing = songTiming(120, c.tempo, {}, c.audio, c.clickEnd);
        EXPECT_EQ(timing.endBeat, c.endBeat) << c.what;
        EXPECT_EQ(timing.tempoPoints, c.points) << c.what;
        EXPECT_EQ(timing.clickEndBeat, c.clickEndBeat) << c.what;
    }
}

// The end fitted to the audio on a tempo curve: what the fit changes of the last tempo is a step
// after the song's own points or where the click stops, and every ramp before it stays.
TEST(SongTimingTest, ACurveKeepsItsRampsAndEndsWithTheAudio)
{
    // Two points at one beat make a step, and two at different beats with different tempos make a
    // ramp. This curve ramps from 101 to 81 and from 121 to 66, steps up at beats 40 and 72, and
    // is flat elsewhere.
    const TempoCurve ramped { { 0, 101 }, { 16, 101 }, { 38.5, 81 }, { 40, 81 }, { 40, 121 }, { 48, 121 }, { 66, 66 }, { 72, 66 },
        { 72, 101 } };
    // One row for songTimingOfCurve. Rows whose exact curve is not written out are still held to
    // the points they keep and to the time at which they end.
    struct Case {
        const char* what;
        double bpm;
        TempoCurve curve;
        double audio;
        std::optional<double> clickEnd;
        // The points the result keeps of the curve, then the end and its curve when known.
        size_t kept;
        // A value of 0 means that the end beat is not compared for this row; it must still lie on
        // a bar line.
        double endBeat;
        // With no value, the curve is checked by the points it keeps and by its length in seconds.
        std::optional<TempoCurve> result;
        // The fit makes the last bar end with the audio (one tempo is never fitted).
        bool fitted = true;
    };
    const Case cases[] = {
        { "one tempo", 120, { { 0, 120 } }, 61, std::nullopt, 1, 120, TempoCurve { { 0, 120 } }, false },
        { "a step, its last tempo fitted", 120, { { 0, 120 }, { 64, 120 }, { 64, 100 } }, 61, std::nullopt, 2, 112,
            TempoCurve { { 0, 120 }, { 64, 120 }, { 64, 99.31 } } },
        { "a step to a slow ending", 120, { { 0, 120 }, { 64, 120 }, { 64, 60 } }, 61, std::nullopt, 3, 120,
            TempoCurve { { 0, 120 }, { 64, 120 }, { 64, 60 }, { 65, 60 }, { 65, 117.86 } } },
        { "ramps, then the song's tempo fitted", 101, ramped, tempoCurveSeconds(ramped, 130), std::nullopt, ramped.size() - 1, 128,
            std::nullopt },
        { "a ramp to a slow ending", 120, { { 0, 120 }, { 32, 120 }, { 64, 60 } }, 50, std::nullopt, 3, 0, std::nullopt },
        { "a click that stops inside a ramp", 120, { { 0, 120 }, { 32, 120 }, { 64, 60 } }, 50, 20, 2, 0, std::nullopt },
    };
    // The checks go from exact to general: the kept points, the full curve and end beat where the
    // row gives them, then the length, the bar line and the stepped form of the same tempo.
    for (const Case& c : cases) {
        const SongTiming timing = songTimingOfCurve(c.bpm, c.curve, {}, c.audio, c.clickEnd);
        const TempoCurve& curve = timing.tempoCurve;
        // This must hold before the next comparison, which copies the first kept points and would
        // read past the end of a shorter curve.
        ASSERT_GE(curve.size(), c.kept) << c.what;
        // The kept points must be unchanged, both in beat and in tempo. A fit that shifted a ramp
        // to make the total come out right would fail here even if the end were correct.
        EXPECT_EQ(TempoCurve(curve.begin(), curve.begin() + std::ptrdiff_t(c.kept)), TempoCurve(c.curve.begin(), c.curve.begin() + std::ptrdiff_t(c.kept)))
            << c.what;
        // The exact comparison also catches extra points, which the comparison of the kept points
        // lets through.
        if (c.result)
            EXPECT_EQ(curve, *c.result) << c.what;
        // Compared where the row gives an end beat above 0.
        if (c.endBeat > 0)
            EXPECT_EQ(timing.endBeat, c.endBeat) << c.what;
        // The bars end with the audio (tempos are written to a hundredth).
        if (c.fitted)
            EXPECT_NEAR(tempoCurveSeconds(curve, timing.endBeat), c.audio, 0.05) << c.what;
        // With no meters given a bar has four beats, so an end beat that is not a multiple of 4
        // would cut the last bar short.
        EXPECT_EQ(std::fmod(timing.endBeat, 4), 0) << c.what;
        // What counts in steps counts the same seconds.
        std::vector<TempoMap::Point> steps;
        // The same tempo in its stepped form, where a ramp has to be spread over many short steps
        // to take the same time.
        for (const auto& [beat, bpm] : timing.tempoPoints)
            steps.push_back({ beat, bpm });
        // Each whole beat is compared, not just the end, since errors within a ramp could cancel
        // out by its last beat. The tolerance is a tenth of a millisecond.
        for (double beat = 0; beat <= timing.endBeat; beat += 1)
            EXPECT_NEAR(TempoMap(steps).secondsAtBeat(beat), tempoCurveSeconds(curve, beat), 1e-4) << c.what << " " << beat;
    }
}

// Checks the two helpers behind the timing on their own: rounding a beat to a bar line, and
// turning beats into seconds.
TEST(SongTimingTest, BarLinesAndElapsedSeconds)
{
    // The bar lines expected below show what the two meters mean here: bars of four beats up to
    // beat 16, then bars of three. Adding 0.4 to a line must round back to that line, also at the
    // change of meter.
    const std::vector<MeterPoint> meters { { 0, 201 }, { 16, 200 } };
    for (double line : { 0.0, 4.0, 8.0, 12.0, 16.0, 19.0, 22.0 })
        EXPECT_EQ(nearestBarLine(meters, line + 0.4), line);
    // Beat 17.5 lies halfway between 16 and 19, and a tie goes to the earlier line.
    EXPECT_EQ(nearestBarLine(meters, 17.5), 16);
    // With no meters the bars have four beats, so 122 is halfway between 120 and 124 and gives
    // 120.
    EXPECT_EQ(nearestBarLine({}, 122), 120);

    // Eight beats at 120 bpm take 4 s. An empty list gives 0, and a list that starts at beat 4
    // counts from there: beats 4 to 8 at 60 bpm take 4 s, with nothing added for the beats before.
    EXPECT_EQ(elapsedSeconds({ { 0, 120 } }, 8), 4);
    EXPECT_EQ(elapsedSeconds({}, 8), 0);
    EXPECT_EQ(elapsedSeconds({ { 4, 60 } }, 8), 4);
    // A tempo of 0 counts as 1 bpm: the time stays finite.
    EXPECT_EQ(elapsedSeconds({ { 0, 0 } }, 1), 60);
    // A tempo of 0 in the song must not reach a division, or the end beat would become infinite
    // and no later step could place anything by it.
    EXPECT_TRUE(std::isfinite(songTiming(120, { { 0, 120 }, { 8, 0 } }, {}, 61, std::nullopt).endBeat));
}

// ---- Preparation --------------------------------------------------------------------------------

void touch(const QString& path)
{
    // Makes the folders above the file first, because opening a file for writing does not create
    // them. An existing file is cut down to the single byte written here. A failed assertion
    // leaves this helper but not the test that called it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// How the path of the set is chosen: a set already in the folder is used again when its name
// matches apart from case, and otherwise the path is made from the song's name.
TEST(SongBuildPreparationTest, SetFileNames)
{
    QTemporaryDir dir;
    touch(dir.filePath("a/song.ALS"));
    // The name on disk is returned with its own capitals, and the file is not renamed.
    EXPECT_EQ(songSetFile(dir.filePath("a"), "Song"), dir.filePath("a/song.ALS"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("a/song.ALS")));
    // Two sets whose names merely begin with the song's name are no match, so the new set gets its
    // own name beside them.
    touch(dir.filePath("b/Song Live.als"));
    touch(dir.filePath("b/Song Old.als"));
    EXPECT_EQ(songSetFile(dir.filePath("b"), "Song"), dir.filePath("b/Song.als"));
    // A folder that does not exist gives the plain path and no error, which is the state before a
    // first build.
    EXPECT_EQ(songSetFile(dir.filePath("missing"), "Song"), dir.filePath("missing/Song.als"));
}

// Which file in a folder counts as the click stem, where its sound ends, and how long the longest
// audio file is. The files are added one after another to the same folder, so each check that
// finds nothing has to come before the file that matches.
TEST(SongBuildPreparationTest, ClickStemAndLongestAudio)
{
    QTemporaryDir dir;
    // Writes a mono file at 8000 frames a second that sounds until loudUntil and is silent from
    // there to its end, so the end of the sound and the end of the file differ.
    auto bursts = [](const QString& path, double seconds, double loudUntil) {
        testsupport::writeFrames(path, 8000, 1, int64_t(seconds * 8000), [=](int64_t frame, int) {
            return double(frame) / 8000 < loudUntil ? testsupport::toneSample(frame, 8000) : 0.0f;
        });
    };
    // Neither this name nor the one beginning with a dot below counts as a click stem, although
    // both files hold the same sound.
    bursts(dir.filePath("a/metronome.wav"), 4, 2);
    EXPECT_EQ(clickStemEnd(dir.filePath("a")), std::nullopt);
    bursts(dir.filePath("a/._click.wav"), 4, 2);
    EXPECT_EQ(clickStemEnd(dir.filePath("a")), std::nullopt);
    // The word may be part of a longer name, and neither its capitals nor those of the extension
    // matter.
    bursts(dir.filePath("a/Click Track.WAV"), 4, 2);
    const std::optional<double> end = clickStemEnd(dir.filePath("a"));
    ASSERT_TRUE(end);
    // Accepts 1.899 to 2.001 s: the end found may lie a little before the true one at 2 s, but
    // hardly after it.
    EXPECT_NEAR(*end, 1.95, 0.051);
    // The length includes the silence, so the answer is 4 s and not the 2 s of sound. A missing
    // folder counts as 0.
    EXPECT_NEAR(longestFolderAudio(dir.filePath("a"), { "wav" }), 4, 1e-9);
    EXPECT_EQ(longestFolderAudio(dir.filePath("none"), { "wav" }), 0);
}

// ---- Builds -------------------------------------------------------------------------------------

class SongBuildTest : public ::testing::Test {
protected:
    // Lays out a downloaded song as buildSong expects to find it: a set with locators, its stems
    // in a MultiTracks folder beside it, and a guide pack with the cues that the tests use.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // This override and the next hold for the whole process, not just for this object, so
        // TearDown has to take both back before another test runs.
        GuidePack::setUserLibraryOverride(m_dir.filePath("User Library"));
        setCardsFolderOverride(m_dir.filePath("Cards"));
        for (const char* cue : { "Chorus.wav", "Verse 1.wav", "Count In.wav" })
            testsupport::writeWav(m_dir.filePath(QStringLiteral("Guide Samples/Stock/English/") + cue), 0.5);

        LiveSetBuilder song;
        song.tempo(120);
        song.locator(8, "Verse 1");
        song.locator(24, "Chorus");
        m_songSet = song.write(m_dir.filePath("Incoming/Grace/Grace.als"));
        const QString stems = m_dir.filePath("Incoming/Grace/MultiTracks/");
        for (const char* stem : { "Bass.wav", "Guide.wav", "Keys.wav" })
            testsupport::writeWav(stems + stem, 61);
        // Bursts of 0.1 s with 0.1 s of silence between them, up to 50 s. The last burst runs from
        // 49.8 to 49.9 s, which is beat 99.8, so the click is expected to end at beat 100. The
        // file itself is as long as the other stems.
        testsupport::writeFrames(stems + "Click.wav", 8000, 1, 61 * 8000, [](int64_t frame, int) {
            return frame < 50 * 8000 && (frame / 800) % 2 == 0 ? testsupport::toneSample(frame, 8000) : 0.0f;
        });
    }
    // Runs after a failed test as well, so the overrides do not reach the next one.
    void TearDown() override
    {
        GuidePack::setUserLibraryOverride(QString());
        setCardsFolderOverride(std::nullopt);
    }

    // A request that builds as it stands; each test changes the fields it is about. It takes the
    // current m_songSet, so a test that swaps the set must do so before calling this or assign the
    // path itself.
    SongBuildRequest request() const
    {
        SongBuildRequest r;
        r.songSetURL = m_songSet;
        r.templateURL = MultiTracksImporter::tracksTemplateURL();
        r.songsRoot = m_dir.filePath("Songs");
        r.meta = { "Grace", "Reed Vale", "E", 120, "4/4" };
        r.guidePackFolder = m_dir.filePath("Guide Samples");
        r.guideVoice = QStringLiteral("Stock/English");
        // Giving entries here turns off the detection from the guide stem, so cues land exactly on
        // beats 8 and 24.
        r.guideEntries = { { "Verse 1", 8, std::nullopt }, { "Chorus", 24, std::nullopt } };
        return r;
    }
    // Works out the folder that buildSong makes for this request. It depends on the title and the
    // other details in meta, so call it after changing them.
    QString songFolder(const SongBuildRequest& r) const
    {
        return r.songsRoot + "/" + LibraryConverter::fileSafeName(r.meta.summaryLine());
    }

    QTemporaryDir m_dir;
    QString m_songSet;
};

// The names in the order of the set, with group and return tracks included, so that tests can
// check order as well as presence.
QStringList namesOfTracks(const ALSDocument& doc)
{
    QStringList names;
    for (const XMLElement& track : doc.liveSet().firstChild("Tracks").childElements())
        names << trackName(track);
    return names;
}

using testsupport::trackCalled;

// The checks a written set must pass whatever was built. Findings that are not fatal are let
// through, and the sets are held to the rules for Live 12.
void expectSoundRoundTrip(const QString& path)
{
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(path, LiveVersion::live12))
        EXPECT_FALSE(v.fatal) << v.rule.toStdString() << ": " << v.detail.toStdString();
    const ALSDocument saved(path);
    EXPECT_EQ(testsupport::liveInvariantFindings(saved), "");
    testsupport::InvariantOptions options;
    // The template puts the stems in a group track, so the merge checks have to allow for it.
    options.groupedTemplate = true;
    EXPECT_EQ(testsupport::mergeInvariantFindings(path, options), "");
    // What was written reads back and writes out byte for byte.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Compared as one truth value, so a failure does not print two whole documents.
    EXPECT_TRUE(tressom::inflateAuto(bytes.constData(), size_t(bytes.size())) == saved.xmlText());
}

// Builds the fixture's song once with the default switches and follows it through the written set,
// then builds it again in the same folder with one switch changed.
TEST_F(SongBuildTest, FirstBuildEndToEnd)
{
    SongBuildRequest r = request();
    const QString setFile = buildSong(r);
    const QString shortName = r.meta.shortName();
    EXPECT_EQ(setFile, songFolder(r) + "/" + shortName + ".als");
    expectSoundRoundTrip(setFile);

    const ALSDocument doc(setFile);
    const QStringList names = namesOfTracks(doc);
    // Keeps just the wanted names but in the order of the set, so a single comparison catches a
    // missing, repeated or misplaced control track.
    QStringList controls;
    for (const QString& name : names)
        if (QStringList { "SONG TITLE", "TEMPO", "TIME SIG", "CLICK", "SECTIONS +CC", "+GUIDE" }.contains(name))
            controls << name;
    EXPECT_EQ(controls, QStringList({ "SONG TITLE", "TEMPO", "TIME SIG", "CLICK", "SECTIONS +CC", "+GUIDE" }));
    EXPECT_FALSE(names.contains("+JUMPGUIDE"));
    EXPECT_FALSE(names.contains("+LOOPGUIDE"));

    // The click runs to the beat after the click stem falls silent at 50 s.
    const std::vector<ClipView> click = clipsOf(trackCalled(doc, "CLICK"));
    ASSERT_FALSE(click.empty());
    EXPECT_EQ(click.back().end, 100);

    // Each section runs to the start of the next, and the last one to the end of the song at beat
    // 120.
    const std::vector<ClipView> sections = clipsOf(trackCalled(doc, "SECTIONS +CC"));
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "VERSE 1");
    EXPECT_EQ(sections[0].start, 8);
    EXPECT_EQ(sections[0].end, 24);
    EXPECT_EQ(sections[1].name, "CHORUS");
    EXPECT_EQ(sections[1].end, 120);

    // Besides the two sections there is a title locator at beat 0 and one at the end beat.
    std::vector<double> locatorBeats;
    QStringList locatorNames;
    for (const LocatorEntry& locator : readLocators(doc.root())) {
        locatorBeats.push_back(locator.beat);
        locatorNames << locator.name;
    }
    EXPECT_EQ(locatorBeats, std::vector<double>({ 0, 8, 24, 120 }));
    // Must hold before the names are read by index below.
    ASSERT_EQ(locatorNames.size(), 4);
    EXPECT_TRUE(locatorNames[0].startsWith("Grace")) << locatorNames[0].toStdString();
    EXPECT_EQ(locatorNames[3], "SONG END");

    std::vector<double> guideBeats;
    for (const ClipView& clip : clipsOf(trackCalled(doc, "+GUIDE")))
        guideBeats.push_back(clip.start);
    EXPECT_NE(std::find(guideBeats.begin(), guideBeats.end(), 8.0), guideBeats.end());
    EXPECT_NE(std::find(guideBeats.begin(), guideBeats.end(), 24.0), guideBeats.end());

    // Tracks belong to the group by carrying its Id in TrackGroupId, not by being nested inside
    // it, so the members are found by comparing that value.
    const XMLElement group = doc.liveSet().firstChild("Tracks").firstChild("GroupTrack");
    EXPECT_EQ(trackName(group), shortName);
    QStringList inGroup;
    const std::string groupId = group.attributeValue("Id").value_or("");
    for (const XMLElement& track : doc.liveSet().firstChild("Tracks").childElements())
        if (track.firstChild("TrackGroupId").attributeValue("Value") == groupId)
            inGroup << trackName(track);
    EXPECT_EQ(inGroup, QStringList({ "Bass", "Keys" }));
    // All four stems are copied, although Click and Guide get no track in the group.
    QStringList copied = QDir(songFolder(r) + "/_MultiTracks").entryList(QDir::Files);
    copied.sort();
    EXPECT_EQ(copied.size(), 4);
    EXPECT_TRUE(QDir(songFolder(r) + "/Ableton Project Info").exists());

    // With AbleSet cue lanes the guide lanes follow the sections lane.
    r.controls.ableSetCues = true;
    const QString second = buildSong(r);
    EXPECT_EQ(second, setFile);
    expectSoundRoundTrip(second);
    const QStringList again = namesOfTracks(ALSDocument(second));
    const qsizetype sectionsAt = again.indexOf("SECTIONS +CC");
    // Both conditions are needed before the index below: a missing name gives -1, and the lane
    // could be the last track.
    ASSERT_GE(sectionsAt, 0);
    ASSERT_GT(again.size(), sectionsAt + 1);
    EXPECT_TRUE(again[sectionsAt + 1].startsWith("+GUIDE")) << again.join(", ").toStdString();
}

// A slow ending after the click stops: the point made where it stops replaces the slow one, so
// the TEMPO clips never overlap, the master tempo never goes back in time, and the bars end with
// the audio.
TEST_F(SongBuildTest, ASlowEndingAfterTheClickKeepsTheTempoMapInOrder)
{
    // Replaces the fixture's song with one that drops to 60 bpm at beat 64.
    LiveSetBuilder song;
    song.tempo(120);
    // A step: two events at one beat (one event alone would ramp to it from the start).
    song.tempoEvent(64, 120);
    song.tempoEvent(64, 60);
    song.locator(8, "Verse 1");
    song.locator(24, "Chorus");
    m_songSet = song.write(m_dir.filePath("Incoming/Slow/Slow.als"));
    const QString stems = m_dir.filePath("Incoming/Slow/MultiTracks/");
    for (const char* stem : { "Bass.wav", "Guide.wav" })
        testsupport::writeWav(stems + stem, 61);
    // The last burst ends at 19.9 s, beat 39.8, well before the slow point at beat 64.
    testsupport::writeFrames(stems + "Click.wav", 8000, 1, 61 * 8000, [](int64_t frame, int) {
        return frame < 20 * 8000 && (frame / 800) % 2 == 0 ? testsupport::toneSample(frame, 8000) : 0.0f;
    });
    SongBuildRequest r = request();
    r.songSetURL = m_songSet;
    const QString setFile = buildSong(r);
    // Overlapping clips and automation that goes back in time are among the fatal findings.
    expectSoundRoundTrip(setFile);

    const ALSDocument doc(setFile);
    // The events are read back from the saved file. Equal times are allowed, since a step is
    // written as two events at one beat.
    const std::vector<TempoEvent> events = readTempoEvents(doc.root());
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i].time, events[i - 1].time) << "event " << i;
    const TempoMap map = TempoMap::fromEvents(events);
    // The fit makes beat 120, the end of the last bar, fall where the 61 s of audio end.
    EXPECT_NEAR(map.secondsAtBeat(120), 61, 0.01);
    const std::vector<ClipView> tempo = clipsOf(trackCalled(doc, "TEMPO"));
    ASSERT_FALSE(tempo.empty());
    // Clips may touch but not overlap, and the last one must reach the end of the song.
    for (size_t i = 1; i < tempo.size(); ++i)
        EXPECT_GE(tempo[i].start, tempo[i - 1].end) << "clip " << i;
    EXPECT_EQ(tempo.back().end, 120);
}

// Where the built set plays each beat against the song's own set, both as the playback model
// hears them: one line per beat off by more than a millisecond, up to the end.
std::vector<std::string> beatsOffTheSong(const QString& built, const QString& own, double endBeat)
{
    std::string error;
    // A set that cannot be read comes back as a one-line result, so a caller that expects an empty
    // list fails with the reason shown.
    const std::optional<playback::PlaybackModel> b = playback::PlaybackModel::fromFile(built, &error);
    const std::optional<playback::PlaybackModel> o = playback::PlaybackModel::fromFile(own, &error);
    if (!b || !o)
        return { error };
    std::vector<std::string> off;
    for (double beat = 0; beat <= endBeat; beat += 1) {
        const double got = b->tempo().secondsAt(beat);
        const double want = o->tempo().secondsAt(beat);
        if (std::abs(got - want) > 1e-3)
            off.push_back("beat " + std::to_string(int(beat)) + " at " + std::to_string(got) + " s, its own set plays it at "
                + std::to_string(want) + " s");
    }
    return off;
}

// A downloaded song with the ramps of a real one (101 to 81 over 22.5 beats, 121 to 66 over 18):
// the built set plays every beat when the song's own set plays it, and each stem's clip ends with
// its audio. The same set with the ramps written as steps, as the reader reads them, plays beat
// 70 about four seconds early.
TEST_F(SongBuildTest, TempoRampsPlayEveryBeatWhenTheSongsOwnSetDoes)
{
    // The start tempo equals the first event's tempo, so beats 0 to 16 are flat and the first ramp
    // begins at beat 16. The pairs at beats 40 and 72 are steps.
    LiveSetBuilder song;
    song.tempo(101);
    for (const auto& [beat, bpm] : std::vector<std::pair<double, double>> {
             { 16, 101 }, { 38.5, 81 }, { 40, 81 }, { 40, 121 }, { 48, 121 }, { 66, 66 }, { 72, 66 }, { 72, 101 } })
        song.tempoEvent(beat, bpm);
    song.locator(16, "Verse 1");
    song.locator(48, "Chorus");
    m_songSet = song.write(m_dir.filePath("Incoming/Ramps/Ramps.als"));
    std::string error;
    const std::optional<playback::PlaybackModel> own = playback::PlaybackModel::fromFile(m_songSet, &error);
    ASSERT_TRUE(own) << error;
    // The audio ends on bar 33.
    const double seconds = own->tempo().secondsAt(128);
    const QString stems = m_dir.filePath("Incoming/Ramps/MultiTracks/");
    for (const char* stem : { "Bass.wav", "Keys.wav" })
        testsupport::writeWav(stems + stem, seconds);
    SongBuildRequest r = request();
    r.songSetURL = m_songSet;
    // The tempo given here is the one the song returns to after its last ramp.
    r.meta = { "Ramps", "Reed Vale", "E", 101, "4/4" };
    const QString setFile = buildSong(r);
    expectSoundRoundTrip(setFile);

    EXPECT_EQ(beatsOffTheSong(setFile, m_songSet, 128), std::vector<std::string> {});
    const std::optional<playback::PlaybackModel> built = playback::PlaybackModel::fromFile(setFile, &error);
    ASSERT_TRUE(built) << error;
    // Counted so that the loop cannot pass by finding no stem clips at all. Segments without a
    // file have a negative index, and the folder name keeps guide samples out of the count.
    int stemClips = 0;
    for (const playback::Segment& segment : built->segments())
        if (segment.file >= 0 && built->files()[size_t(segment.file)].path.find("_MultiTracks") != std::string::npos) {
            ++stemClips;
            EXPECT_NEAR(segment.endBeat, own->tempo().beatAt(seconds), 0.01) << built->files()[size_t(segment.file)].path;
        }
    EXPECT_EQ(stemClips, 2);

    // Broken back by hand: the song's tempo as the reader's steps.
    LoadedSet broken(setFile);
    std::vector<TempoPoint> steps;
    for (const TempoEvent& event : readTempoEvents(ALSDocument(m_songSet).root()))
        steps.push_back({ event.time, event.bpm });
    broken.writeTempoAutomation(steps, 128, 101);
    const QString stepped = m_dir.filePath("Stepped.als");
    broken.doc().save(stepped);
    const std::vector<std::string> off = beatsOffTheSong(stepped, m_songSet, 128);
    ASSERT_GE(off.size(), 70u);
    EXPECT_NE(std::find_if(off.begin(), off.end(), [](const std::string& line) { return line.starts_with("beat 70 at "); }), off.end());
    // Positive when the stepped set reaches beat 70 before the song's own set does.
    const double early = own->tempo().secondsAt(70) - playback::PlaybackModel::fromFile(stepped, &error)->tempo().secondsAt(70);
    EXPECT_GT(early, 3.5);
    EXPECT_LT(early, 5);
}

// One build per row, each with a small change to the request and a check of the saved set.
TEST_F(SongBuildTest, PhaseSwitches)
{
    // The change is applied to a fresh request, and the check also receives it, for expectations
    // that depend on its values.
    struct Case {
        const char* what;
        std::function<void(SongBuildRequest&)> change;
        std::function<void(const ALSDocument&, const SongBuildRequest&)> check;
    };
    const Case cases[] = {
        { "only the title",
            [](SongBuildRequest& r) {
                // The title switch is left at its default. The added lane shows that custom lanes
                // do not depend on the control tracks.
                ControlTracks off;
                off.tempo = off.timeSig = off.click = off.sections = off.guide = off.jumpGuide = off.osc = false;
                r.controls = off;
                r.customLanes = { { "Lights", { { 4, "go", { 60 }, std::nullopt } } } };
            },
            [](const ALSDocument& doc, const SongBuildRequest& r) {
                const QStringList names = namesOfTracks(doc);
                for (const char* gone : { "TEMPO", "TIME SIG", "CLICK", "SECTIONS +CC", "+GUIDE", "OSC Commands +OSC" })
                    EXPECT_FALSE(names.contains(gone)) << gone;
                EXPECT_TRUE(names.contains("SONG TITLE"));
                EXPECT_TRUE(names.contains("Lights"));
                EXPECT_EQ(trackName(doc.liveSet().firstChild("Tracks").firstChild("GroupTrack")), r.meta.shortName());
                // The master tempo has to be written even when the TEMPO lane is switched off.
                EXPECT_EQ(readTempoEvents(doc.root()).front().bpm, 120);
            } },
        { "guide off",
            [](SongBuildRequest& r) {
                // Loop guides depend on the guide switch: asking for them with the guide off must
                // give neither kind of lane.
                r.controls.guide = false;
                r.controls.loopGuide = true;
            },
            [](const ALSDocument& doc, const SongBuildRequest&) {
                for (const QString& name : namesOfTracks(doc)) {
                    EXPECT_FALSE(name.startsWith("+GUIDE")) << name.toStdString();
                    EXPECT_FALSE(name.startsWith("+LOOPGUIDE")) << name.toStdString();
                }
            } },
        { "guide rename skipped with AbleSet cues",
            [](SongBuildRequest& r) {
                r.controls.ableSetCues = true;
                // The second rename shows that just the one for the guide lane is dropped, not the
                // whole list.
                r.laneRenames = { { "+GUIDE", "Cues" }, { "TEMPO", "Tempo Lane" } };
            },
            [](const ALSDocument& doc, const SongBuildRequest&) {
                const QStringList names = namesOfTracks(doc);
                EXPECT_FALSE(names.contains("Cues"));
                EXPECT_TRUE(names.contains("Tempo Lane"));
            } },
        { "click pad mutes",
            [](SongBuildRequest& r) { r.clickPadMutes = { { "accent", true }, { "quarter", false } }; },
            [](const ALSDocument& doc, const SongBuildRequest&) {
                const std::vector<ClipView> clips = clipsOf(trackCalled(doc, "CLICK"));
                ASSERT_FALSE(clips.empty());
                for (const ClipView& clip : clips) {
                    // True mutes a pad: accent is note 36 and has to be gone, while quarter, given
                    // as false, is note 37 and has to stay in each clip.
                    EXPECT_TRUE(std::none_of(clip.notes.begin(), clip.notes.end(), [](auto& n) { return n.first == 36; }));
                    EXPECT_TRUE(std::any_of(clip.notes.begin(), clip.notes.end(), [](auto& n) { return n.first == 37; }));
                }
                trackCalled(doc, "CLICK").forEachDescendant("DrumBranch", [](const XMLElement& pad) {
                    // Muting works by leaving out notes, so the pads' own speakers stay on. Pads
                    // without this setting give null and are passed over.
                    const char* speaker = pad.element("MixerDevice/Speaker/Manual").attributeOrNull("Value");
                    if (speaker)
                        EXPECT_STREQ(speaker, "true");
                });
            } },
        { "blank OSC text",
            [](SongBuildRequest& r) { r.oscCommands = QStringLiteral("  \n\t "); },
            [](const ALSDocument& doc, const SongBuildRequest&) {
                const XMLElement osc = trackCalled(doc, "OSC Commands +OSC");
                // Text made of blanks leaves the track in place but puts no clip on it.
                ASSERT_TRUE(osc);
                EXPECT_TRUE(clipsOf(osc).empty());
            } },
        { "OSC command",
            [](SongBuildRequest& r) {
                r.oscCommands = QStringLiteral(" /lights 1 ");
                r.oscBeat = 4;
            },
            [](const ALSDocument& doc, const SongBuildRequest&) {
                const std::vector<ClipView> clips = clipsOf(trackCalled(doc, "OSC Commands +OSC"));
                ASSERT_EQ(clips.size(), 1u);
                // The text is trimmed, and the clip starts at the beat from the request.
                EXPECT_EQ(clips[0].name, "/lights 1");
                EXPECT_EQ(clips[0].start, 4);
            } },
        { "a group output leaves the TRACKS returns alone",
            [](SongBuildRequest& r) { r.tracksOutput = AudioOutput::group(); },
            [](const ALSDocument& doc, const SongBuildRequest&) {
                const ALSDocument original(MultiTracksImporter::tracksTemplateURL());
                for (const XMLElement& ret : doc.liveSet().firstChild("Tracks").children("ReturnTrack"))
                    if (trackName(ret).contains("TRACKS")) {
                        // The expected value comes from the template itself, so the check holds
                        // whatever routing the template gives its returns.
                        const XMLElement before = trackCalled(original, trackName(ret));
                        EXPECT_STREQ(ret.element("DeviceChain/AudioOutputRouting/Target").attributeOrNull("Value"),
                            before.element("DeviceChain/AudioOutputRouting/Target").attributeOrNull("Value"));
                    }
            } },
        { "TRACKS returns routed",
            [](SongBuildRequest& r) { r.tracksOutput = AudioOutput::mono(5); },
            [](const ALSDocument& doc, const SongBuildRequest&) {
                int routed = 0;
                for (const XMLElement& ret : doc.liveSet().firstChild("Tracks").children("ReturnTrack"))
                    if (trackName(ret).contains("TRACKS")) {
                        // The request counts outputs from 1 and the written target counts from 0,
                        // so output 5 becomes M4.
                        EXPECT_STREQ(ret.element("DeviceChain/AudioOutputRouting/Target").attributeOrNull("Value"), "AudioOut/External/M4");
                        ++routed;
                    }
                EXPECT_GT(routed, 0);
            } },
    };
    // The rows share one temporary folder and one song name, so from the second row on, each build
    // runs over the set left by the row before. No row may rely on an empty folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongBuildRequest r = request();
        c.change(r);
        const QString setFile = buildSong(r);
        c.check(ALSDocument(setFile), r);
    }
}

// The same song built twice: first with cues at given beats, then with the cues left to the
// detection.
TEST_F(SongBuildTest, GuideEntriesGivenOrDetected)
{
    auto guideStarts = [](const ALSDocument& doc) {
        std::vector<double> starts;
        for (const ClipView& clip : clipsOf(trackCalled(doc, "+GUIDE")))
            starts.push_back(clip.start);
        return starts;
    };
    auto has = [](const std::vector<double>& starts, double beat) { return std::find(starts.begin(), starts.end(), beat) != starts.end(); };

    // Given entries: the guide recording is not listened to, so no section is announced a bar early.
    SongBuildRequest r = request();
    std::vector<double> starts = guideStarts(ALSDocument(buildSong(r)));
    EXPECT_TRUE(has(starts, 8));
    EXPECT_TRUE(has(starts, 24));
    // Beat 20 is a bar before the section at 24. A clip there would mean that the detection had
    // run in spite of the given entries.
    EXPECT_FALSE(has(starts, 20));

    // None given: the detection places each section's cue a bar before it; extra entries follow.
    r.guideEntries.clear();
    r.extraGuideEntries = { { "Count In", 2, std::nullopt } };
    starts = guideStarts(ALSDocument(buildSong(r)));
    EXPECT_TRUE(has(starts, 4));
    EXPECT_TRUE(has(starts, 20));
    EXPECT_TRUE(has(starts, 2));
}

// A colour tag in the title must not show in the title locator when the song already has a card.
TEST_F(SongBuildTest, TitleColourFromTheCard)
{
    SongBuildRequest r = request();
    r.meta.title = QStringLiteral("Grace [red]");
    // The card belongs to the path of the set, so that path has to be worked out before the build,
    // from the title already changed.
    const QString setFile = songFolder(r) + "/" + r.meta.shortName() + ".als";
    SongCard card;
    card.storedColor = QString();
    // The folder must exist before the card is written for a set that has not been built yet.
    QDir().mkpath(songFolder(r));
    ASSERT_TRUE(writeCard(QJsonDocument(card.toJson()).toJson(), setFile));
    EXPECT_EQ(buildSong(r), setFile);
    const ALSDocument doc(setFile);
    const QString title = readLocators(doc.root()).front().name;
    EXPECT_FALSE(title.contains("[red]")) << title.toStdString();
}

// A folder that already has a project subfolder, for a song whose title cannot be used as a file
// name unchanged.
TEST_F(SongBuildTest, ProjectSubfolderAndSlashInTheTitle)
{
    SongBuildRequest r = request();
    r.meta.title = QStringLiteral(" AC/DC Song ");
    const QString folder = songFolder(r);
    // The slash would otherwise split the name into two folders.
    EXPECT_TRUE(folder.contains("AC_DC Song"));
    const QString shortName = LibraryConverter::fileSafeName(r.meta.shortName());
    // A set inside a folder named after the song with Project at the end makes the build use that
    // subfolder instead of the song folder.
    touch(folder + "/" + shortName + " Project/Old.als");
    touch(folder + "/_MultiTracks/Kept.wav");
    // The song's cover is copied beside the project, never over one already there.
    touch(QFileInfo(m_songSet).path() + "/Album.jpg");
    QFile own(folder + "/Album.jpg");
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("own cover");
    // Closed so that the content is on disk before the build looks at the folder.
    own.close();
    const QString setFile = buildSong(r);
    QFile kept(folder + "/Album.jpg");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("own cover"));
    EXPECT_EQ(setFile, folder + "/" + shortName + " Project/" + shortName + ".als");
    // The stem that was in the song folder has to be found beside the set afterwards, or a set
    // that refers to its stems there would not find it.
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + shortName + " Project/_MultiTracks/Kept.wav"));
}

// Failures at several stages of the build, each with what may and may not be left on disk.
TEST_F(SongBuildTest, FailuresWriteNoSet)
{
    // A template without SECTIONS +CC.
    const QString brokenTemplate = m_dir.filePath("Broken.als");
    {
        LoadedSet broken(MultiTracksImporter::tracksTemplateURL());
        XMLElement tracks = broken.doc().liveSet().firstChild("Tracks");
        for (const XMLElement& track : tracks.childElements())
            if (trackName(track) == "SECTIONS +CC")
                tracks.node().remove_child(track.node());
        broken.doc().save(brokenTemplate);
    }
    SongBuildRequest r = request();
    r.templateURL = brokenTemplate;
    try {
        buildSong(r);
        // Reached when nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "built without SECTIONS +CC";
    } catch (const BuildError& error) {
        // The whole message is compared, because it must name the track that is missing.
        EXPECT_EQ(error.description(), QString::fromUtf8("Template track \u201cSECTIONS +CC\u201d not found."));
    }
    EXPECT_FALSE(QFileInfo::exists(songFolder(r) + "/" + r.meta.shortName() + ".als"));
    // The merge did not run: no stem was copied.
    EXPECT_TRUE(QDir(songFolder(r) + "/_MultiTracks").entryList(QDir::Files).isEmpty());

    // The project folder cannot be made: the file system's error.
    touch(m_dir.filePath("Blocked"));
    r.songsRoot = m_dir.filePath("Blocked");
    EXPECT_THROW(buildSong(r), std::filesystem::filesystem_error);
    r = request();
    r.templateURL = brokenTemplate;

    // A template that cannot be read: its error, and the project folder stays.
    r.templateURL = m_dir.filePath("missing.als");
    EXPECT_ANY_THROW(buildSong(r));
    EXPECT_TRUE(QDir(songFolder(r)).exists());

    // A name that cleans to nothing is refused before any folder is made.
    r = request();
    // Blanks in the title and no artist leave nothing to name the folder with. The songs folder is
    // a new one, so its absence afterwards shows that the refusal came first.
    r.meta.title = QStringLiteral(" \t ");
    r.meta.artist.clear();
    r.songsRoot = m_dir.filePath("Nameless");
    EXPECT_THROW(buildSong(r), std::invalid_argument);
    EXPECT_FALSE(QDir(r.songsRoot).exists());

    // An unreadable song set: 4/4 at the song's tempo, no locators.
    r = request();
    QFile::remove(m_songSet);
    touch(m_songSet);
    r.songsRoot = m_dir.filePath("Unreadable");
    EXPECT_ANY_THROW(buildSong(r));
}

// A save that runs out of space must leave the previous set byte for byte as it was. The test
// needs a small mounted disk and is skipped where one cannot be made.
TEST_F(SongBuildTest, FailedSaveKeepsTheOldSet)
{
    testsupport::SmallDisk disk(m_dir.filePath("Small"), "8m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    SongBuildRequest r = request();
    // Both builds use this folder, so the second one writes to the path of the first.
    r.songsRoot = m_dir.filePath("Small");
    const QString setFile = buildSong(r);
    QFile first(setFile);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();

    // Fill the disk, then build again with another title clip.
    QFile filler(m_dir.filePath("Small/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // Ends at the first write that does not take the whole block, which is when the disk is full.
    while (filler.write(block) == block.size()) { }
    filler.close();
    // Changes what the set contains, so a save that did go through could not pass for the old file
    // in the comparison below.
    r.oscCommands = QStringLiteral("/changed");
    EXPECT_ANY_THROW(buildSong(r));
    QFile after(setFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == before);
}

} // namespace
