/*
 * Checks how the lyrics of click loops reach the lyric lanes of a rendered set. The tests first
 * cover the parts: chartLyricLane, which finds a lane by its key or adds one from a template
 * model, and songLyricLanes, which reads another set's lanes as text along an arrangement. The
 * last test joins them through writeClickLoopLyrics, which fills the lanes for the sections placed
 * in a plan. Most sets come from renderedSet, and where a set is saved afterwards its checks must
 * find nothing wrong.
 */
#include "render/ClickLoopLyrics.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/TemplateResources.h"
#include "foundation/Numbers.h"
#include "render/RenderLaneReaders.h"
#include "support/LaneWriterFixtures.h"
#include "support/LiveSetBuilder.h"
#include "support/SavedSetChecks.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using TemplateSongBuilder::ArrangedSection;
using TemplateSongBuilder::LoopLyrics;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

// Given to the fixture as its next free pointee id; the ids of an added lane and of its targets
// must lie above it.
constexpr int64_t kPromised = 50000;

using testsupport::q;

std::vector<std::string> trackNames(const XMLElement& root)
{
    std::vector<std::string> names;
    // Groups and returns are listed too, in document order, and a track without a name shows as
    // "?" so that the positions still count.
    for (const XMLElement& t : root.element("LiveSet/Tracks").childElements())
        names.push_back(t.value("Name/EffectiveName").value_or("?"));
    return names;
}

// A set with three scenes, its returns, every track sending to each, and the lanes given.
std::unique_ptr<ALSDocument> renderedSet(int returns, bool withGroup, const std::vector<std::string>& lanes)
{
    LiveSetBuilder b;
    b.scenes(3).nextPointeeId(kPromised);
    // One entry per return, since a track in the set carries a send for each return track.
    const std::vector<std::string> sends(size_t(returns), testsupport::kSendOff);
    for (const std::string& lane : lanes)
        b.midi(lane).withSends(sends);
    // The group is built while the arguments are evaluated, before audio() runs, so Band comes
    // ahead of its child Gtr in the track list and its id is ready to serve as the parent.
    if (withGroup)
        b.audio("Gtr", b.group("Band").withSends(sends).id).withSends(sends);
    // Added last so that the returns end the track list, named from A: with two returns, A-Return
    // and B-Return.
    for (int r = 0; r < returns; ++r)
        b.returnTrack(std::string(1, char('A' + r)) + "-Return").withSends(sends);
    return b.document();
}

TEST(ClickLoopLyrics, ChartLaneFindsItsLaneByKey)
{
    const std::unique_ptr<ALSDocument> doc = renderedSet(1, true, { "Lyrics +LYRICS", "Chords [alt] +lyrics" });
    const std::vector<std::string> before = trackNames(doc->root());

    // The key " Chords " matches "Chords [alt] +lyrics": outer spaces, the bracketed part and the
    // flag don't count. As a lane is found, the track list must stay as it was.
    const XMLElement lane = chartLyricLane(doc->root(), LoopLyrics::ChartLane(q(" Chords "), LoopLyrics::ChartContent::chords));

    EXPECT_EQ(lane, testsupport::trackNamedIn(doc->root(), "Chords [alt] +lyrics"));
    EXPECT_EQ(trackNames(doc->root()), before);
}

TEST(ClickLoopLyrics, ANewChartLaneFitsTheSet)
{
    struct Case {
        int returns;
        bool withGroup;
        std::vector<std::string> layout;
    };
    // The new lane goes right after the existing lyric lane, ahead of the group if there is one
    // and of the returns in any case.
    const std::vector<Case> cases {
        { 2, true, { "Lyrics +LYRICS", "Chords +LYRICS", "Band", "Gtr", "A-Return", "B-Return" } },
        { 1, true, { "Lyrics +LYRICS", "Chords +LYRICS", "Band", "Gtr", "A-Return" } },
        { 0, true, { "Lyrics +LYRICS", "Chords +LYRICS", "Band", "Gtr" } },
        // Returns end the track list: a lane after them would break the set.
        { 3, false, { "Lyrics +LYRICS", "Chords +LYRICS", "A-Return", "B-Return", "C-Return" } },
    };
    // Shared by all the cases, so a lane made for one set must not carry over into the next.
    LyricLaneModel model;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.returns) + " returns" + (c.withGroup ? "" : ", no group");
        const std::unique_ptr<ALSDocument> doc = renderedSet(c.returns, c.withGroup, { "Lyrics +LYRICS" });
        const LoopLyrics::ChartLane chords(q("Chords"), LoopLyrics::ChartContent::chords);

        const XMLElement lane = chartLyricLane(doc->root(), chords, model);

        ASSERT_TRUE(lane) << what;
        EXPECT_EQ(trackNames(doc->root()), c.layout) << what;
        EXPECT_EQ(lane.value("Name/UserName"), "Chords +LYRICS") << what;
        // -1 means no group: the lane stands at the top level even where the set has a group next
        // to it.
        EXPECT_EQ(lane.value("TrackGroupId"), "-1") << what;
        EXPECT_EQ(lane.firstDescendant("AudioOutputRouting").value("Target"), "AudioOut/Main") << what;
        EXPECT_TRUE(lane.descendants("MidiClip").empty() && lane.descendants("AudioClip").empty()) << what;
        // One slot for each of the set's three scenes.
        EXPECT_EQ(lane.element("DeviceChain/MainSequencer/ClipSlotList").children("ClipSlot").size(), 3u) << what;
        // The sends must match the set's returns in number, from none to three, and their ids run
        // from 0. The level is checked from the second send on.
        const std::vector<XMLElement> holders = lane.element("DeviceChain/Mixer/Sends").children("TrackSendHolder");
        ASSERT_EQ(holders.size(), size_t(c.returns)) << what;
        for (size_t i = 0; i < holders.size(); ++i) {
            EXPECT_EQ(holders[i].attributeValue("Id"), std::to_string(i)) << what;
            if (i > 0)
                EXPECT_EQ(holders[i].value("Send/Manual"), testsupport::kSendOff) << what << ": an added send is off";
        }
        EXPECT_EQ(doc->liveSet().firstChild("SendsPre").children("SendPreBool").size(), size_t(c.returns)) << what;
        // A missing or unreadable id counts as 0, which fails the comparison as well.
        EXPECT_GT(tressom::parseInt64(lane.attributeValue("Id").value_or("")).value_or(0), kPromised) << what;
        // Targets inside the lane need fresh ids too, or they would clash with ids the set has
        // already given out.
        lane.forEachElement([&](const XMLElement& e) {
            if (e.is("AutomationTarget") || e.is("ModulationTarget"))
                EXPECT_GT(tressom::parseInt64(e.attributeValue("Id").value_or("")).value_or(0), kPromised) << what;
        });

        // The lane just added must answer to its own key, or each further call would add another
        // one.
        EXPECT_EQ(chartLyricLane(doc->root(), chords, model), lane) << what << ": a second chart lane of the key finds it";
        QTemporaryDir dir;
        EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("set.als")), "") << what;
    }
}

TEST(ClickLoopLyrics, ALaneNamedInLowerCaseIsFoundAgain)
{
    const std::unique_ptr<ALSDocument> doc = renderedSet(1, true, {});
    const LoopLyrics::ChartLane keys(q("Keys +lyrics"), LoopLyrics::ChartContent::chords);

    const XMLElement lane = chartLyricLane(doc->root(), keys);

    ASSERT_TRUE(lane);
    // The key already has the flag in lower case, so the name is kept as given and no second
    // +LYRICS is appended.
    EXPECT_EQ(lane.value("Name/EffectiveName"), "Keys +lyrics");
    EXPECT_EQ(chartLyricLane(doc->root(), keys), lane);
    EXPECT_EQ(trackNames(doc->root()), (std::vector<std::string> { "Keys +lyrics", "Band", "Gtr", "A-Return" }));
}

TEST(ClickLoopLyrics, TheTracksTemplateIsReadOncePerRender)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("TracksTemplate.als");
    // A copy, so that the test can delete the file without touching the real template.
    ASSERT_TRUE(QFile::copy(MultiTracksImporter::tracksTemplateURL(), copy));
    LyricLaneModel model(copy);
    const std::unique_ptr<ALSDocument> doc = renderedSet(1, true, {});

    EXPECT_TRUE(chartLyricLane(doc->root(), LoopLyrics::ChartLane(q("Chords"), LoopLyrics::ChartContent::chords), model));
    // With the file gone, the next lane can only come from what the model kept from its first
    // read.
    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_TRUE(chartLyricLane(doc->root(), LoopLyrics::ChartLane(q("Bass"), LoopLyrics::ChartContent::chords), model));

    LiveSetBuilder withoutModel;
    withoutModel.midi("Lyrics");
    const QString bare = withoutModel.write(dir.filePath("Bare.als"));
    // Neither path gives a usable model: the first file doesn't exist, and the track in the second
    // has no +LYRICS flag. The call then returns an empty element and adds nothing, so no Horns
    // lane shows up in the list below.
    for (const QString& path : { dir.filePath("missing.als"), bare }) {
        LyricLaneModel unusable(path);
        EXPECT_FALSE(chartLyricLane(doc->root(), LoopLyrics::ChartLane(q("Horns"), LoopLyrics::ChartContent::chords), unusable))
            << path.toStdString();
    }
    EXPECT_EQ(trackNames(doc->root()),
        (std::vector<std::string> { "Chords +LYRICS", "Bass +LYRICS", "Band", "Gtr", "A-Return" }));
}

// "Other": Intro 0, Verse 16, Chorus 32 to 64, with lyric lanes Lyrics, Harmony, Third and an
// empty one.
QString writeOtherSong(const QString& path)
{
    const auto span = ClipSpec::spanning;
    LiveSetBuilder b;
    // The two locators bound the song, which puts Intro, Verse and Chorus at map indexes 0, 1 and
    // 2.
    b.locator(0, "Other {Band}").locator(64, "SONG END");
    b.midi("SECTIONS +CC").withClip(span(0, 16, "Intro")).withClip(span(16, 32, "Verse")).withClip(span(32, 64, "Chorus"));
    b.midi("Lyrics +LYRICS")
        .withClip(span(0, 8, "Hello"))
        .withClip(span(16, 24, "Verse words"))
        .withClip(span(32, 40, "Chorus words"));
    // Harmony and Third have words in the Chorus alone, so the tests can tell a section without
    // words from one that was not asked for.
    b.midi("Harmony +LYRICS").withClip(span(32, 40, "Ooh"));
    b.midi("Third +LYRICS").withClip(span(32, 40, "La"));
    b.midi("Empty +LYRICS");
    return b.write(path);
}

ArrangedSection mapSection(int64_t index)
{
    ArrangedSection s;
    s.mapIndex = index;
    return s;
}

TEST(ClickLoopLyrics, AnotherSongsLyricsAlongItsArrangement)
{
    QTemporaryDir dir;
    const QString other = writeOtherSong(dir.filePath("Other.als"));
    // In the resulting text one backslash separates lines and two separate sections; each is
    // doubled here by C++ escaping. Section names become upper-case headings between asterisks.
    const std::string everything = "**INTRO**\\Hello\\\\**VERSE**\\Verse words\\\\**CHORUS**\\Chorus words";
    struct Case {
        const char* what;
        std::vector<ArrangedSection> sections;
        std::vector<LaneText> expected;
    };
    // A section where a lane has no words gets no heading: Chorus, Verse, Chorus yields two Chorus
    // blocks for Harmony and no Verse. Index 7 is past the three sections and adds nothing, and
    // the lane without clips has no entry at all.
    const std::vector<Case> cases {
        { "listed sections in order, twice when listed twice; click loops and unknown sections left out",
            { mapSection(2), mapSection(1), ArrangedSection::makeClickLoop(2), mapSection(2), mapSection(7) },
            { { q("Lyrics +LYRICS"), q("**CHORUS**\\Chorus words\\\\**VERSE**\\Verse words\\\\**CHORUS**\\Chorus words") },
                { q("Harmony +LYRICS"), q("**CHORUS**\\Ooh\\\\**CHORUS**\\Ooh") },
                { q("Third +LYRICS"), q("**CHORUS**\\La\\\\**CHORUS**\\La") } } },
        { "click loops alone give the map order", { ArrangedSection::makeClickLoop(2) },
            { { q("Lyrics +LYRICS"), QString::fromStdString(everything) }, { q("Harmony +LYRICS"), q("**CHORUS**\\Ooh") },
                { q("Third +LYRICS"), q("**CHORUS**\\La") } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(songLyricLanes(other, c.sections), c.expected) << c.what;

    QFile junk(dir.filePath("Junk.als"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a set");
    // Closing flushes the buffered bytes to disk before the file is read by its path.
    junk.close();
    // A missing file, a file that isn't a set and an empty path all give an empty result, not an
    // error.
    for (const QString& path : { dir.filePath("Missing.als"), junk.fileName(), QString() })
        EXPECT_TRUE(songLyricLanes(path, {}).empty()) << path.toStdString();
}

PlacedSection clickLoop(double beat, double endBeat, std::optional<LoopLyrics> lyrics)
{
    PlacedSection p;
    p.name = q("Vamp");
    p.beat = beat;
    p.endBeat = endBeat;
    if (lyrics)
        p.loopLyrics = *lyrics;
    return p;
}

TEST(ClickLoopLyrics, ClickLoopsShowTheirLyrics)
{
    QTemporaryDir dir;
    LoopLyrics song;
    song.song = writeOtherSong(dir.filePath("Other.als"));
    song.sections = { mapSection(2) };
    // The braces hold the section heading and the square brackets a chord within the line, so this
    // chart yields "G" as chords and "Mercy on me" as lyrics.
    const QString chart = q("{Chorus}\nMercy [G]on me\n");
    const LoopLyrics plainChart(chart, q("Mercy"), LoopLyrics::ChartContent::chords, {}, std::nullopt);
    // Each lane's own content decides what it shows, not the "both" given for the chart as a
    // whole: Lyrics gets the words and Chords gets the chord.
    const LoopLyrics chartLanes(chart, q("Mercy"), LoopLyrics::ChartContent::both,
        { LoopLyrics::ChartLane(q("Lyrics"), LoopLyrics::ChartContent::lyrics),
            LoopLyrics::ChartLane(q(" "), LoopLyrics::ChartContent::both),
            LoopLyrics::ChartLane(q("Chords"), LoopLyrics::ChartContent::chords) },
        std::nullopt);
    struct Case {
        const char* what;
        std::vector<std::string> lanes;
        LoopLyrics lyrics;
        std::map<std::string, std::vector<std::string>> expected;
    };
    // The other song's lanes come in the order Lyrics, Harmony, Third. The first case lists its
    // lanes the other way round to show that names win over position. In the second no name
    // matches, so the first two are taken in order and Third has nowhere to go.
    const std::vector<Case> cases {
        { "another song's lanes by exact name", { "Harmony +LYRICS", "Lyrics +LYRICS" }, song,
            { { "Harmony +LYRICS", { "6-18 **CHORUS**\\Ooh" } }, { "Lyrics +LYRICS", { "6-18 **CHORUS**\\Chorus words" } } } },
        { "else by position, and dropped past the last lane", { "Other +LYRICS", "Spare +LYRICS" }, song,
            { { "Other +LYRICS", { "6-18 **CHORUS**\\Chorus words" } }, { "Spare +LYRICS", { "6-18 **CHORUS**\\Ooh" } } } },
        { "a chart without lanes on every lane", { "Lyrics +LYRICS", "Other +LYRICS" }, plainChart,
            { { "Lyrics +LYRICS", { "6-18 **CHORUS**\\G" } }, { "Other +LYRICS", { "6-18 **CHORUS**\\G" } } } },
        { "a chart's lanes, made when missing; a blank one skipped", { "Lyrics +LYRICS", "Other +LYRICS" }, chartLanes,
            { { "Lyrics +LYRICS", { "6-18 **CHORUS**\\Mercy on me" } }, { "Other +LYRICS", {} },
                { "Chords +LYRICS", { "6-18 **CHORUS**\\G" } } } },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ALSDocument> doc = renderedSet(1, true, c.lanes);
        // The count-in and the verse carry the same lyrics as the loop between them, yet no clip
        // is expected for either. A count bar or a map index marks a section as something other
        // than a plain click loop, so just beats 6 to 18 are filled.
        PlacedSection countIn = clickLoop(0, 6, c.lyrics);
        countIn.name = q("COUNT-IN");
        countIn.countBar = TimeSignature { 6, 8 };
        PlacedSection verse = clickLoop(18, 34, c.lyrics);
        verse.mapIndex = 0;
        Plan plan;
        plan.placed = { countIn, clickLoop(6, 18, c.lyrics), verse };

        writeClickLoopLyrics(doc->root(), plan);

        // Keyed by lane name, so lane order doesn't matter here. A lane without clips still gets
        // an entry with an empty list, which is how "Other +LYRICS" is shown to be untouched in
        // the last case.
        std::map<std::string, std::vector<std::string>> found;
        for (const XMLElement& lane : lyricLanes(doc->root()))
            found[lane.value("Name/EffectiveName").value_or("?")] = testsupport::laneClipTexts(lane);
        EXPECT_EQ(found, c.expected) << c.what;
        EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("set.als")), "") << c.what;
    }
}

} // namespace
