// Every song of a built set starts at a title locator the musician can click and ends at SONG
// END; its first section is named after the section it opens with, a COUNT-IN only stands for a
// lead before its first section. StartsBuild from generated songs without a SECTIONS lane, on the
// shipped template and on the first song, for Live 11 and 12, and checked to play as the songs
// do alone.
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "document/SectionClips.h"
#include "document/SetlistRegions.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "setbuild/SetTemplate.h"
#include "setbuild/SetlistBuilder.h"
#include "support/GeneratedSong.h"
#include "support/PlaybackEquivalence.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using TemplateSongBuilder::ArrangedSection;
using testsupport::GeneratedSong;
using testsupport::GeneratedSongOptions;
using Marks = GeneratedSongOptions::Marks;

// Intro 0, Verse 16, Chorus 48, SONG END 80.
const std::vector<std::pair<QString, int>> introVerseChorus { { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 } };

struct SongCase {
    QString name;
    GeneratedSongOptions options;
    std::vector<ArrangedSection> sections;
};

ArrangedSection startSection(int64_t mapIndex)
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    return s;
}

GeneratedSongOptions songOptions(testsupport::Spelling spelling, std::vector<std::pair<QString, int>> sections, Marks marks,
    std::vector<std::pair<double, std::string>> extra = {})
{
    GeneratedSongOptions o;
    o.spelling = spelling;
    // A top-level MIDI track, so that a set built on the first song can hold a section lane.
    o.midiClick = true;
    o.sections = std::move(sections);
    o.marks = marks;
    o.extraLocators = std::move(extra);
    return o;
}

std::string beatText(double beat)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", beat);
    return text;
}

std::vector<std::string> locatorRows(const ALSDocument& set)
{
    std::vector<std::string> rows;
    for (const XMLElement& l : set.liveSet().element("Locators/Locators").children("Locator"))
        rows.push_back(beatText(tressom::parseDouble(l.value("Time").value_or("")).value_or(-1)) + " " + l.value("Name").value_or("?"));
    return rows;
}

std::vector<std::string> sectionClipRows(const ALSDocument& set)
{
    std::vector<std::string> rows;
    const XMLElement track = TemplateSongBuilder::firstTrackWithNamePrefix(set.root(), QStringLiteral("SECTIONS +CC"));
    for (const XMLElement& clip : TemplateSongBuilder::clipChildren(track.arrangerEvents()))
        rows.push_back(beatText(tressom::parseDouble(clip.value("CurrentStart").value_or("")).value_or(-1)) + "-"
            + beatText(tressom::parseDouble(clip.value("CurrentEnd").value_or("")).value_or(-1)) + " " + clip.value("Name").value_or("?"));
    return rows;
}

struct StartsBuild {
    std::unique_ptr<ALSDocument> set;
    playback::Report played;
};

// Builds the songs (gap of one bar each) and loads the result; the playback check runs on it.
StartsBuild build(const QString& folder, const std::vector<SongCase>& songs, bool onTemplate, LiveVersion version, bool keepLocatorNames = false)
{
    std::vector<SetItem> items;
    std::vector<GeneratedSong> generated;
    for (const SongCase& s : songs) {
        generated.push_back(testsupport::writeGeneratedSong(QDir(folder).filePath(QStringLiteral("Songs")), s.name, s.options));
        items.push_back(SetItem(Song(QUrl::fromLocalFile(generated.back().set), s.name, s.name, QStringLiteral("Band")), 0,
            SongTransition::gap(1), QString(), s.sections, false, std::nullopt));
    }
    const std::optional<QString> templatePath = onTemplate ? std::optional<QString>(SetTemplate::bundledTemplateURL(version)) : std::nullopt;
    const QString output = QDir(folder).filePath(QStringLiteral("Show/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const MergeOptions options(QString(), OutputRouting::standard(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
        templatePath, {}, {}, keepLocatorNames, false, true, false);
    const SetlistBuilder::Report report = SetlistBuilder::build(items, output, options, std::nullopt,
        QDir(folder).filePath(QStringLiteral("Work")), version, {}, std::nullopt);
    EXPECT_TRUE(report.arrangementWarnings.isEmpty()) << report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();

    playback::Choices choices;
    QStringList later;
    for (size_t i = 0; i < items.size(); ++i) {
        playback::SongChoice song;
        song.set = generated[i].set;
        song.transition = items[i].transition;
        song.sections = items[i].sections;
        song.map = generated[i].map;
        choices.songs.push_back(song);
        if (i > 0 || templatePath)
            later << generated[i].set;
    }
    if (playback::mergeRoutesOutputs(templatePath.value_or(generated.front().set), later, false, false)) {
        choices.routing = OutputRouting::standard();
        choices.checkStems = true;
    }
    StartsBuild built;
    built.played = playback::checkEquivalence(output, choices);
    built.set = ALSDocument::load(output);
    return built;
}

} // namespace

// Six songs: A with sections and an end but no title, B with no locators at all (40 beats of
// audio), C whose first locator is Verse at 16, D with its own title, E whose name needs
// escaping, and F, A's layout re-cut as Intro, Chorus, Verse.
TEST(SongStarts, EverySongOfABuiltSetStartsAtItsTitle)
{
    for (const LiveVersion version : { LiveVersion::live11, LiveVersion::live12 })
        for (const bool onTemplate : { true, false }) {
            SCOPED_TRACE(std::string(version == LiveVersion::live11 ? "Live 11" : "Live 12") + (onTemplate ? ", shipped template" : ", song 1 as base"));
            QTemporaryDir tmp;
            ASSERT_TRUE(tmp.isValid());
            const testsupport::Spelling spelling = version == LiveVersion::live11 ? testsupport::Spelling::live11 : testsupport::Spelling::live12;
            const std::vector<SongCase> songs {
                { "Song A", songOptions(spelling, introVerseChorus, Marks::sectionsAndEnd), {} },
                { "Song B", songOptions(spelling, { { "Song", 10 } }, Marks::none), {} },
                { "Song C", songOptions(spelling, introVerseChorus, Marks::none, { { 16, "Verse" }, { 48, "Chorus" }, { 80, "SONG END" } }), {} },
                { "Song D", songOptions(spelling, introVerseChorus, Marks::sectionsAndEnd, { { 0, "Song D {Key: C}" } }), {} },
                { "Song E & Co", songOptions(spelling, introVerseChorus, Marks::sectionsAndEnd), {} },
                { "Song F", songOptions(spelling, introVerseChorus, Marks::sectionsAndEnd), { startSection(0), startSection(2), startSection(1) } },
            };
            const StartsBuild built = build(tmp.path(), songs, onTemplate, version);
            ASSERT_TRUE(built.set);
            EXPECT_TRUE(built.played.clean()) << built.played.text();

            // Titles first at their song's start, rewritten by the retitle with the artist; the
            // section locators named after their clips; B ends after its 40 beats.
            EXPECT_EQ(locatorRows(*built.set), (std::vector<std::string> {
                "0 Song A {Band}", "0 > INTRO", "16 > VERSE", "48 > CHORUS", "80 SONG END",
                "84 Song B {Band}", "124 SONG END",
                "128 Song C {Band}", "144 > VERSE", "176 > CHORUS", "208 SONG END",
                "212 Song D {Band / Key: C}", "212 > INTRO", "228 > VERSE", "260 > CHORUS", "292 SONG END",
                "296 Song E & Co {Band}", "296 > INTRO", "312 > VERSE", "344 > CHORUS", "376 SONG END",
                "380 Song F {Band}", "380 > INTRO", "396 > CHORUS", "428 > VERSE", "460 SONG END" }));
            // An intro reads INTRO; only C's lead before its first section is a count-in.
            EXPECT_EQ(sectionClipRows(*built.set), (std::vector<std::string> {
                "0-16 INTRO", "16-48 VERSE", "48-80 CHORUS",
                "128-144 COUNT-IN", "144-176 VERSE", "176-208 CHORUS",
                "212-228 INTRO", "228-260 VERSE", "260-292 CHORUS",
                "296-312 INTRO", "312-344 VERSE", "344-376 CHORUS",
                "380-396 INTRO", "396-428 CHORUS", "428-460 VERSE" }));

            const std::vector<SetlistRegions::Region> regions = SetlistRegions::read(built.set->root());
            std::vector<std::string> spans;
            for (const SetlistRegions::Region& r : regions)
                spans.push_back(r.title.toStdString() + " " + beatText(r.startBeat) + "-" + beatText(r.endBeat));
            EXPECT_EQ(spans, (std::vector<std::string> { "Song A 0-80", "Song B 84-124", "Song C 128-208", "Song D 212-292",
                                 "Song E & Co 296-376", "Song F 380-460" }));
            // Every song has its clips: writing them again writes nothing.
            EXPECT_EQ(TemplateSongBuilder::writeSectionClips(built.set->root()), 0);
        }
}

// With the locators keeping their names, the intro's locator stays "Intro" while its clip reads
// INTRO.
TEST(SongStarts, KeptLocatorNamesStayBesideTheirClips)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::vector<SongCase> songs { { "Song A", songOptions(testsupport::Spelling::live12, introVerseChorus, Marks::sectionsAndEnd), {} } };
    const StartsBuild built = build(tmp.path(), songs, true, LiveVersion::live12, true);
    ASSERT_TRUE(built.set);
    EXPECT_TRUE(built.played.clean()) << built.played.text();
    EXPECT_EQ(locatorRows(*built.set),
        (std::vector<std::string> { "0 Song A {Band}", "0 Intro", "16 Verse", "48 Chorus", "80 SONG END" }));
    EXPECT_EQ(sectionClipRows(*built.set), (std::vector<std::string> { "0-16 INTRO", "16-48 VERSE", "48-80 CHORUS" }));
}
