/*
 * Builds small Live sets and checks what the lane readers take out of them: guide callouts, lyric
 * pickups, clip templates and section maps. guideCallouts and lyricPickups also take the clips
 * they return off their lanes, so their tests keep the result first and then list the names left
 * in the same document. Both key their results by the start beat of the section a clip leads into,
 * with the lead counted back from that beat. mapFromSectionsLane works on a saved set instead, so
 * its tests write a file first and pass the path.
 */
#include "render/RenderLaneReaders.h"

#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"
#include "support/MercySong.h"
#include "support/RenderedTracks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::ClipSpec;
using testsupport::KeyTrackSpec;
using testsupport::LiveSetBuilder;

namespace {

// Takes an end beat where ClipSpec::at takes a length, so named(62.5, 63, ...) passes 0.5. Each
// key track gets its own key counting up from 36: keyTracks = 2 gives 36 and 37, and the default 0
// leaves the clip without any.
ClipSpec named(double start, double end, const std::string& name, int keyTracks = 0)
{
    ClipSpec c = ClipSpec::at(start, end - start);
    c.name = name;
    for (int k = 0; k < keyTracks; ++k)
        c.keyTracks.push_back(KeyTrackSpec { 36 + k, { { 0, 1, 100 } } });
    return c;
}

// Sections Intro 0, ">Chorus {x}" 32, Verse 64, in 4/4.
LiveSetBuilder withSections()
{
    LiveSetBuilder b;
    // The clips lie end to end, so 32 and 64 are the boundaries that the guide and lyric tests
    // count back from. Moving one changes the expected leads there.
    b.midi("SECTIONS +CC")
        .withClip(named(0, 32, "Intro"))
        .withClip(named(32, 64, ">Chorus {x}"))
        .withClip(named(64, 96, "Verse"));
    return b;
}

// Gives the names in the order the clips stand on the lane. A clip without a Name shows as "?", so
// it fails a comparison instead of dropping out of the list.
std::vector<std::string> laneNames(const XMLElement& track)
{
    std::vector<std::string> names;
    for (const XMLElement& clip : clipChildren(track.arrangerEvents().childElements()))
        names.push_back(clip.value("Name").value_or("?"));
    return names;
}

using testsupport::trackNamed;

TEST(RenderLaneReaders, GuideCalloutsLeaveTheirLane)
{
    LiveSetBuilder b = withSections();
    // The reach is four beats before a section start: 29 is 3 beats before 32 and 60 is 4 beats
    // before 64, so both are taken.
    b.midi("+GUIDE")
        .withClip(named(27, 28, "VERSE", 1)) // 5 beats before 32: too early
        .withClip(named(29, 30, "VERSE", 1))
        .withClip(named(31, 32, "Chorus", 1))
        .withClip(named(32, 33, "CHORUS", 1)) // the section's own cue
        .withClip(named(60, 61, "ONE", 1))
        .withClip(named(62, 63, "COUNT-IN", 1))
        .withClip(named(62.5, 63, "Count In", 1))
        .withClip(named(63, 64, "COUNTIN 4/4", 1));
    std::unique_ptr<ALSDocument> doc = b.document();

    const std::map<double, std::vector<Callout>> callouts = guideCallouts(doc->root(), Plan());
    // The size is asserted because map::at throws on a missing key and the indexing further down
    // needs both entries.
    ASSERT_EQ(callouts.size(), 2u);
    const std::vector<Callout>& chorus = callouts.at(32);
    ASSERT_EQ(chorus.size(), 2u);
    EXPECT_EQ(chorus[0].originalName, QStringLiteral("VERSE"));
    EXPECT_EQ(chorus[0].lead, 3);
    EXPECT_EQ(chorus[0].length, 1);
    EXPECT_FALSE(chorus[0].isSectionName);
    // The callout carries its clip as XML text, since the clip itself is no longer on the lane.
    EXPECT_NE(chorus[0].xml.find("<MidiClip"), std::string::npos);
    // Chorus matches ">Chorus {x}" despite the mark and the tag. VERSE names a section too, but
    // not the one at 32, so its flag is false.
    EXPECT_EQ(chorus[1].originalName, QStringLiteral("Chorus"));
    EXPECT_TRUE(chorus[1].isSectionName);
    EXPECT_FALSE(chorus[1].isCount);
    // ONE is the single callout for Verse. The three spellings of count-in also start within four
    // beats of 64, yet they are not callouts and stay on the lane.
    const std::vector<Callout>& verse = callouts.at(64);
    ASSERT_EQ(verse.size(), 1u);
    EXPECT_TRUE(verse[0].isCount);
    EXPECT_EQ(verse[0].lead, 4);

    EXPECT_EQ(laneNames(trackNamed(*doc, "+GUIDE")),
        (std::vector<std::string> { "VERSE", "CHORUS", "COUNT-IN", "Count In", "COUNTIN 4/4" }));
}

TEST(RenderLaneReaders, CueKeysIgnoreMarksTagsAndLoops)
{
    // Marks, braces, the loop flag and letter case all drop out, so a guide clip and a decorated
    // section name meet on one key.
    EXPECT_EQ(sectionCueKey(QStringLiteral(">> Chorus 2 {x} +LOOP")), sectionCueKey(QStringLiteral("CHORUS 2")));
    EXPECT_EQ(sectionCueKey(QStringLiteral("Verse +LOOP:2")), QStringLiteral("VERSE"));
    // A name made of nothing but a mark and a tag has no key. Qt compares a null and an empty
    // QString as equal, so either passes.
    EXPECT_EQ(sectionCueKey(QStringLiteral(">{x}")), QString());
}

TEST(RenderLaneReaders, LyricPickupsRunIntoTheirSection)
{
    LiveSetBuilder b = withSections();
    // The larger share of a clip decides. 30 to 33 has 2 beats before 32 and 1 after, so it stays;
    // 63 to 67 has 1 before 64 and 3 after, so it is a pickup. 63.5 to 66 would qualify as well,
    // but a lane gives one pickup per section and the earlier clip has taken the place.
    b.midi("Lyrics +LYRICS")
        .withClip(named(30, 33, "mostly before"))
        .withClip(named(63, 67, "first across"))
        .withClip(named(63.5, 66, "second across"));
    // The marks overrule the shares: [>] sends 30 to 33 into the section at 32, and [<] holds 62
    // to 70 back although 6 of its 8 beats lie past 64.
    b.midi("Backing +LYRICS").withClip(named(30, 33, "[>] into it")).withClip(named(62, 70, "[<] held back"));
    // The track tag is matched by case, so +lyrics in small letters makes no lyric lane and the
    // count stays at two.
    b.midi("not lyrics +lyrics").withClip(named(31, 40, "never read"));
    std::unique_ptr<ALSDocument> doc = b.document();

    ASSERT_EQ(lyricLanes(doc->root()).size(), 2u);
    // One map per lyric lane, in track order: index 0 is Lyrics, index 1 is Backing.
    const std::vector<std::map<double, LyricPickup>> pickups = lyricPickups(doc->root());
    ASSERT_EQ(pickups.size(), 2u);
    ASSERT_EQ(pickups[0].size(), 1u);
    // The lead is 64 - 63 = 1, while the length covers the whole clip, 67 - 63 = 4, and not just
    // the part after the boundary.
    EXPECT_EQ(pickups[0].at(64).lead, 1);
    EXPECT_EQ(pickups[0].at(64).length, 4);
    EXPECT_NE(pickups[0].at(64).xml.find("first across"), std::string::npos);
    ASSERT_EQ(pickups[1].size(), 1u);
    EXPECT_EQ(pickups[1].at(32).lead, 2);

    EXPECT_EQ(laneNames(trackNamed(*doc, "Lyrics +LYRICS")), (std::vector<std::string> { "mostly before", "second across" }));
    EXPECT_EQ(laneNames(trackNamed(*doc, "Backing +LYRICS")), (std::vector<std::string> { "[<] held back" }));
}

TEST(RenderLaneReaders, PickupMarks)
{
    EXPECT_EQ(pickupMark(QStringLiteral("go [>] now")), QStringLiteral(">"));
    EXPECT_EQ(pickupMark(QStringLiteral("[<] stay")), QStringLiteral("<"));
    // With both marks in one text the first one counts.
    EXPECT_EQ(pickupMark(QStringLiteral("[<] then [>]")), QStringLiteral("<"));
    // The mark has to be written without spaces inside the brackets; otherwise the text counts as
    // unmarked.
    EXPECT_EQ(pickupMark(QStringLiteral("[ > ] spaced")), std::nullopt);
    EXPECT_EQ(pickupMark(QStringLiteral("plain")), std::nullopt);
}

TEST(RenderLaneReaders, TemplatesAndLyricClips)
{
    LiveSetBuilder b = withSections();
    // The clip with a single key track stands second, so taking the first clip on the lane would
    // fail here.
    b.midi("+GUIDE").withClip(named(0, 1, "two pads", 2)).withClip(named(4, 5, "one pad", 1));
    b.midi("Lyrics +LYRICS").withClip(named(8, 12, "late")).withClip(named(0, 4, "early"));
    std::unique_ptr<ALSDocument> doc = b.document();

    const std::optional<std::string> guide = guideClipTemplate(doc->root());
    ASSERT_TRUE(guide);
    EXPECT_NE(guide->find("one pad"), std::string::npos);
    const std::optional<std::string> section = sectionClipTemplate(doc->root());
    ASSERT_TRUE(section);
    // The quotes in the search text pin the whole attribute value, so a longer name that contains
    // Intro would not match.
    EXPECT_NE(section->find("\"Intro\""), std::string::npos);
    EXPECT_EQ(sectionClips(doc->root()).size(), 3u);

    // One list per lyric lane, each sorted by start beat: the clip at 8 was added before the one
    // at 0.
    const auto clips = lyricClips(doc->root());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], (std::vector<ClipStartEndName> { { 0, 4, QStringLiteral("early") }, { 8, 12, QStringLiteral("late") } }));

    LiveSetBuilder plain;
    // No clip here has exactly one key track, so the first clip serves as the template even though
    // it has none.
    plain.midi("+GUIDE").withClip(named(0, 1, "none")).withClip(named(4, 5, "two", 2));
    // The document is a temporary that dies at the end of this statement. The template is a
    // std::string of its own, so it can be used afterwards.
    const std::optional<std::string> first = guideClipTemplate(plain.document()->root());
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("\"none\""), std::string::npos);
    EXPECT_EQ(guideClipTemplate(LiveSetBuilder().document()->root()), std::nullopt);
}

TEST(RenderLaneReaders, MapFromTheSectionsLane)
{
    QTemporaryDir tmp;
    LiveSetBuilder b;
    b.locator(80, "SONG END");
    // Verse is added before Intro, yet the map must come out in beat order.
    b.midi("SECTIONS +CC")
        .withClip(named(16, 48, "Verse"))
        .withClip(named(0, 16, "Intro"))
        .withClip(named(48, 56, "Chorus"));
    const QString path = tmp.filePath(QStringLiteral("song.als"));
    b.write(path);

    const SectionsLaneMap read = mapFromSectionsLane(path);
    EXPECT_EQ(read.endBeat, 80);
    ASSERT_EQ(read.map.size(), 3u);
    const auto expect = [&](size_t i, const char* name, double beat, double end, int64_t bar, int64_t bars) {
        EXPECT_EQ(read.map[i].name, QString::fromUtf8(name));
        EXPECT_EQ(read.map[i].beat, beat);
        EXPECT_EQ(read.map[i].endBeat, end);
        EXPECT_EQ(read.map[i].bar, bar);
        EXPECT_EQ(read.map[i].barCount, bars);
        EXPECT_EQ(read.map[i].color, -1);
    };
    // Bars count from 1 in 4/4: beat 16 is bar 16 / 4 + 1 = 5, and beats 16 to 48 make 32 / 4 = 8
    // bars.
    expect(0, "Intro", 0, 16, 1, 4);
    expect(1, "Verse", 16, 48, 5, 8);
    // The clip ends at 56, but the last section runs on to SONG END at 80, which gives 32 beats or
    // 8 bars.
    expect(2, "Chorus", 48, 80, 13, 8);

    // A path with no file gives an empty map and default values rather than an exception.
    const SectionsLaneMap missing = mapFromSectionsLane(tmp.filePath(QStringLiteral("missing.als")));
    EXPECT_TRUE(missing.map.empty());
    EXPECT_EQ(missing.barMap, BarMap());
    EXPECT_EQ(missing.endBeat, 0);
}

// A lender without SECTIONS clips that reach past its start still gives a map: its locators as
// the song card reads them, else one section over the whole song; a song of no length gives
// none, and neither does a set that cannot be read.
TEST(RenderLaneReaders, LenderMapWithoutASectionsLane)
{
    QTemporaryDir tmp;
    struct Case {
        const char* name;
        std::function<void(LiveSetBuilder&)> build;
        // "name beat-end bars", one per map section.
        std::vector<std::string> map;
    };
    const std::vector<Case> cases {
        { "locators and SONG END, a title in braces left out",
            [](LiveSetBuilder& b) {
                // The title shares beat 0 with Intro and makes no section. SONG END at 80 wins
                // over the bass clip, which runs on to 84.
                b.locator(0, "Song A {Key: C}").locator(0, "Intro").locator(16, "Verse").locator(48, "> Chorus").locator(80, "SONG END");
                b.audio("Bass").withClip(ClipSpec::at(0, 84));
            },
            { "Intro 0-16 4", "Verse 16-48 8", "Chorus 48-80 8" } },
        { "a blank last locator ends the song",
            [](LiveSetBuilder& b) {
                // The blank locator closes Verse at 32 and adds no section, although the audio
                // goes on to 48.
                b.locator(0, "Intro").locator(16, "Verse").locator(32, " ");
                b.audio("Bass").withClip(ClipSpec::at(0, 48));
            },
            { "Intro 0-16 4", "Verse 16-32 4" } },
        { "one locator ends where the merge ends the song",
            [](LiveSetBuilder& b) {
                // Nothing marks the end, so the end of the last clip at 40 sets it: 40 / 4 = 10
                // bars.
                b.locator(0, "Intro");
                b.audio("Bass").withClip(ClipSpec::at(0, 40));
            },
            { "Intro 0-40 10" } },
        { "no locators: the whole song",
            [](LiveSetBuilder& b) { b.audio("Bass").withClip(ClipSpec::at(0, 40)); }, { "song 0-40 10" } },
        { "only SONG END: the whole song up to it",
            [](LiveSetBuilder& b) {
                b.locator(64, "SONG END");
                b.audio("Bass").withClip(ClipSpec::at(0, 70));
            },
            { "song 0-64 16" } },
        { "a SECTIONS clip at the start and no end: the whole song",
            [](LiveSetBuilder& b) {
                // The lane exists, but its one clip starts at beat 0 and does not reach past the
                // start, so the map falls back to one section over the whole song.
                b.midi("SECTIONS +CC").withClip(ClipSpec::spanning(0, 4, "Intro"));
                b.audio("Bass").withClip(ClipSpec::at(0, 40));
            },
            { "song 0-40 10" } },
        { "a locator at the start of a song of no length", [](LiveSetBuilder& b) { b.locator(0, "Intro"); }, {} },
        { "nothing at all", [](LiveSetBuilder&) {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSetBuilder b;
        c.build(b);
        // Each case saves to the same path, so a set has to be read before the next case writes
        // its own.
        const QString path = b.write(tmp.filePath(QStringLiteral("song.als")));
        const SectionsLaneMap read = mapFromSectionsLane(path);
        // An empty map does not mean a failed read: the cases that expect no sections still have
        // to be readable, unlike the missing file after the loop.
        EXPECT_TRUE(read.readable);
        std::vector<std::string> map;
        for (const TemplateSongBuilder::MapSection& m : read.map) {
            std::ostringstream line;
            // Whole beats stream without decimals, so 16.0 prints as 16 and matches the expected
            // rows.
            line << m.name.toStdString() << ' ' << m.beat << '-' << m.endBeat << ' ' << m.barCount;
            map.push_back(line.str());
        }
        EXPECT_EQ(map, c.map);
    }
    EXPECT_FALSE(mapFromSectionsLane(tmp.filePath(QStringLiteral("missing.als"))).readable);
}

TEST(RenderLaneReaders, MercyGuideAndLyrics)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Mercy.als"));
    testsupport::writeMercySet(path);
    ALSDocument doc(path);
    const auto callouts = guideCallouts(doc.root(), Plan());
    EXPECT_EQ(callouts.size(), 3u);
    // Each section is led in by its own name 4 beats ahead. The count is asserted first because
    // at() throws for a missing section.
    for (double section : { 16.0, 48.0, 80.0 }) {
        ASSERT_EQ(callouts.count(section), 1u) << section;
        EXPECT_EQ(callouts.at(section).front().lead, 4);
        EXPECT_TRUE(callouts.at(section).front().isSectionName);
    }
    const auto pickups = lyricPickups(doc.root());
    ASSERT_EQ(pickups.size(), 1u);
    ASSERT_EQ(pickups[0].count(48), 1u);
    EXPECT_EQ(pickups[0].at(48).lead, 2);
}

} // namespace
