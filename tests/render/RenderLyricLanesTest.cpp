/*
 * Checks how lyrics are shared out among sections and how lyric clips are written to a lane. The
 * early tests cover the steps: cutting the song into spans, giving each clip to one section, and
 * placing one clip while clearing the beats under it. The last test runs writeRestOfLyrics, which
 * puts the lyrics still to come into one clip over the last section that plays. Beats are compared
 * with a small tolerance, so positions that differ by rounding count as the same.
 */
#include "render/RenderLyricLanes.h"

#include "document/ALSDocument.h"
#include "support/LaneWriterFixtures.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::placedSection;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

using testsupport::q;

// Writes a block as "heading: line|line". A section without lyrics still shows as "Verse: ", so
// the tests can tell an empty block from a missing one.
std::vector<std::string> texts(const std::vector<TemplateSongBuilder::LyricBlock>& blocks)
{
    std::vector<std::string> out;
    for (const TemplateSongBuilder::LyricBlock& b : blocks)
        out.push_back(b.heading.toStdString() + ": " + b.lines.join(QLatin1Char('|')).toStdString());
    return out;
}

TEST(RenderLyricLanes, SectionSpansRunToTheNextSection)
{
    // The starts come unsorted. Chorus runs to the given end, 90, and not to Song End at 96, which
    // gets no span.
    const std::vector<SectionSpan> spans
        = sectionSpans({ { 16, q("Verse") }, { 96, q("Song End") }, { 0, q("Intro") }, { 48, q("Chorus") } }, 90);
    EXPECT_EQ(spans, (std::vector<SectionSpan> { { q("Intro"), 0, 16 }, { q("Verse"), 16, 48 }, { q("Chorus"), 48, 90 } }));
    EXPECT_TRUE(sectionSpans({}, 90).empty());
}

TEST(RenderLyricLanes, LyricsGoToTheSectionTheyBelongTo)
{
    const std::vector<SectionSpan> spans { { q("Verse"), 0, 8 }, { q("Chorus"), 8, 16 } };
    struct Case {
        const char* what;
        ClipStartEndName clip;
        std::vector<std::string> expected;
    };
    // The boundary is at 8. From 7.5 to 8.5 each side has 0.5, so the earlier section gets the
    // clip; from 7.6 to 8.5 it is 0.4 against 0.5, so the later one does. A marker overrules this
    // and is cut from the text, which is also trimmed. A clip that starts at 16, past the last
    // span, is dropped.
    const std::vector<Case> cases {
        { "inside", { 1, 7, q(" Walking ") }, { "Verse: Walking", "Chorus: " } },
        { "a tie goes to the earlier section", { 7.5, 8.5, q("Tie") }, { "Verse: Tie", "Chorus: " } },
        { "more after the boundary goes to the later section", { 7.6, 8.5, q("Late") }, { "Verse: ", "Chorus: Late" } },
        { "[>] sends it on whatever the overlap", { 7, 8.1, q("[>] Now") }, { "Verse: ", "Chorus: Now" } },
        { "[<] keeps it back whatever the overlap", { 7.9, 12, q("Hold [<]") }, { "Verse: Hold", "Chorus: " } },
        { "the first marker counts", { 7.9, 12, q("[<] Hold [>]") }, { "Verse: Hold", "Chorus: " } },
        { "a marker alone adds no line", { 7, 8.1, q("[>]") }, { "Verse: ", "Chorus: " } },
        { "a clip ending just after the span is still inside", { 1, 8.0000005, q("Edge") }, { "Verse: Edge", "Chorus: " } },
        { "past the last span", { 16, 20, q("After") }, { "Verse: ", "Chorus: " } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(lyricsBySection({ c.clip }, spans)), c.expected) << c.what;

    // Clips that just touch the boundary do not cross it: 4 to 8 stays in Verse and 8 to 12
    // belongs to Chorus. Lines of one section keep the order of the lane.
    const std::vector<ClipStartEndName> lane { { 0, 4, q("One") }, { 4, 8, q("Two") }, { 8, 12, q("Three") } };
    EXPECT_EQ(texts(lyricsBySection(lane, spans)), (std::vector<std::string> { "Verse: One|Two", "Chorus: Three" }));
}

TEST(RenderLyricLanes, PlaceLaneClipClearsItsSpan)
{
    LiveSetBuilder b;
    // The new clip takes 16 to 32. A clip that runs in from before is cut at 16, while one that
    // starts inside is removed whole, even if it ends at 40. A start at 31.9999995 counts as 32
    // and is left alone.
    b.midi("Lyrics +LYRICS")
        .withClip(ClipSpec::spanning(12, 20, "Runs in"))
        .withClip(ClipSpec::spanning(16, 20, "At start"))
        .withClip(ClipSpec::spanning(31.5, 40, "Late inside"))
        .withClip(ClipSpec::spanning(31.9999995, 36, "Just after"))
        .withClip(ClipSpec::spanning(32, 36, "After"));
    const std::unique_ptr<ALSDocument> doc = b.document();
    const XMLElement lane = testsupport::trackNamedIn(doc->root(), "Lyrics +LYRICS");
    // The highest clip id has to be read before placing, because the new clip is expected to take
    // the next one.
    std::optional<int64_t> highest;
    for (const XMLElement& clip : clipChildren(lane.arrangerEvents().childElements()))
        highest = std::max(highest.value_or(0), elementId(clip).value_or(0));

    placeLaneClip(lane, q("**CHORUS**\\Mercy & me"), 16, 32);

    EXPECT_EQ(testsupport::laneClipTexts(lane), (std::vector<std::string> { "12-16 Runs in", "16-32 **CHORUS**\\Mercy & me",
        "31.9999995-36 Just after", "32-36 After" }));
    // Index 1 holds because the new clip is put in by time, after the one cut to 12 to 16, and not
    // added at the end.
    const XMLElement added = clipChildren(lane.arrangerEvents().childElements())[1];
    EXPECT_EQ(added.attributeValue("Time"), "16");
    EXPECT_EQ(elementId(added), *highest + 1);
    // Loop positions count from the start of the clip and not of the song: 0 at the front and 32 -
    // 16 = 16 at the back.
    for (const char* start : { "Loop/LoopStart", "Loop/StartRelative", "Loop/HiddenLoopStart" })
        EXPECT_EQ(added.value(start), "0") << start;
    for (const char* end : { "Loop/LoopEnd", "Loop/OutMarker", "Loop/HiddenLoopEnd" })
        EXPECT_EQ(added.value(end), "16") << end;
}

TEST(RenderLyricLanes, PlaceLaneClipOnAnEmptyLane)
{
    LiveSetBuilder b;
    b.midi("Lyrics +LYRICS");
    const std::unique_ptr<ALSDocument> doc = b.document();
    const XMLElement lane = testsupport::trackNamedIn(doc->root(), "Lyrics +LYRICS");
    // The search goes through the whole track, so there is no MIDI clip anywhere on it to copy
    // from and the new one has to be made from the blank.
    ASSERT_TRUE(lane.descendants("MidiClip").empty());

    // Control characters in chart text would make the saved set unreadable.
    placeLaneClip(lane, q("Line\x01 one"), 8, 12.5);

    const std::vector<XMLElement> clips = clipChildren(lane.arrangerEvents().childElements());
    ASSERT_EQ(clips.size(), 1u);
    // The control character is dropped and the space after it stays. That space also ends the \x01
    // escape, which would otherwise take in further hex digits.
    EXPECT_EQ(testsupport::laneClipTexts(lane), (std::vector<std::string> { "8-12.5 Line one" }));
    EXPECT_EQ(clips[0].attributeValue("Id"), "0");
    EXPECT_EQ(clips[0].value("Color"), "0");
    // The loop end is the clip's length, 12.5 - 8 = 4.5.
    EXPECT_EQ(clips[0].value("Loop/LoopEnd"), "4.5");
    EXPECT_EQ(clips[0].value("TimeSignature/TimeSignatures/RemoteableTimeSignature/Numerator"), "4");

    // The pugixml document owns the nodes of the blank clip, so it has to outlive the element.
    pugi::xml_document holder;
    const std::optional<XMLElement> blank = blankMidiClip(holder);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->value("CurrentEnd"), "4");
    EXPECT_EQ(blank->value("Name"), "");
    EXPECT_EQ(blank->value("Notes/NoteIdGenerator/NextId"), "1");
}

// Intro 0, Verse 16, Chorus 48, Outro 80 to 96, one lyric line each on one lane.
struct RestOfLyricsSong {
    std::vector<std::pair<double, QString>> sections { { 0, q("Intro") }, { 16, q("Verse") }, { 48, q("Chorus {2x}") },
        { 80, q("Outro") }, { 96, q("SONG END") } };
    // The outer list has one entry per lyric lane, so this song fits a set with exactly one such
    // lane.
    std::vector<std::vector<ClipStartEndName>> lyrics { { { 0, 8, q("Intro line") }, { 16, 24, q("Verse line") },
        { 48, 56, q("Chorus line") }, { 80, 88, q("Outro line") } } };
};

// Works on a copy, so the same section can be used in several cases. The defaults turn on both the
// loop and the lyrics flag; passing 0 or false takes one of them away.
PlacedSection looped(PlacedSection p, int64_t loopCount = 2, bool restOfLyrics = true)
{
    p.loopCount = loopCount;
    p.restOfLyrics = restOfLyrics;
    return p;
}

PlacedSection skipped(PlacedSection p)
{
    p.flags.skip = true;
    return p;
}

TEST(RenderLyricLanes, RestOfLyricsOnlyOverALoopedLastSection)
{
    const RestOfLyricsSong song;
    // This section carries the lyrics flag too, so it is the count bar that keeps it from getting
    // a clip. The 3 beats from 32 to 35 are one bar of 3/4.
    PlacedSection countIn = placedSection("COUNT-IN", -1, 32, 35, -1);
    countIn.countBar = TimeSignature { 3, 4 };
    countIn.restOfLyrics = true;
    // The click loop has no source section, count bar or loop count, yet the flag alone is enough
    // for it to get the lyrics.
    PlacedSection clickLoop = placedSection("Vamp", -1, 32, 44, -1);
    clickLoop.restOfLyrics = true;
    const PlacedSection intro = placedSection("Intro", 0, 0, 16, 0);
    struct Case {
        const char* what;
        std::vector<PlacedSection> placed;
        std::vector<std::string> expected;
    };
    // Headings are in capitals without their tag, so Chorus {2x} becomes CHORUS. In the text one
    // backslash parts a heading from its lines and two part one section from the next.
    const std::string rest = "**CHORUS**\\Chorus line\\\\**OUTRO**\\Outro line";
    // What has played is matched by source beat to the thousandth: a Chorus placed from 48.0004
    // counts as the one at 48 and is left out. A skipped section has not played, so Outro is still
    // listed. A looped last section shows itself first, but if nothing else is to come, as with
    // Outro, no clip is written.
    const std::vector<Case> cases {
        { "a looped verse shows itself and what follows", { intro, looped(placedSection("Verse", 1, 16, 48, 16)) },
            { "16-48 **VERSE**\\Verse line\\\\" + rest } },
        { "a skipped section after the loop does not count",
            { intro, looped(placedSection("Verse", 1, 16, 48, 16)), skipped(placedSection("Outro", 3, 48, 64, 80)) },
            { "16-48 **VERSE**\\Verse line\\\\" + rest } },
        { "a click loop shows what follows the last section", { intro, placedSection("Verse", 1, 16, 32, 16), clickLoop },
            { "32-44 " + rest } },
        { "a section at the same thousandth of a beat has played",
            { intro, placedSection("Chorus", 2, 16, 48, 48.0004), looped(placedSection("Verse", 1, 48, 80, 16)) },
            { "48-80 **VERSE**\\Verse line\\\\**OUTRO**\\Outro line" } },
        { "not looped", { intro, looped(placedSection("Verse", 1, 16, 48, 16), 0) }, {} },
        { "without the flag", { intro, looped(placedSection("Verse", 1, 16, 48, 16), 2, false) }, {} },
        { "a count-in last", { intro, placedSection("Verse", 1, 16, 32, 16), countIn }, {} },
        { "nothing still to come", { intro, placedSection("Verse", 1, 16, 48, 16), placedSection("Chorus", 2, 48, 80, 48),
            looped(placedSection("Outro", 3, 80, 96, 80)) }, {} },
    };
    for (const Case& c : cases) {
        // The clip is written into the document, so each case needs a set of its own.
        LiveSetBuilder b;
        b.midi("Lyrics +LYRICS");
        const std::unique_ptr<ALSDocument> doc = b.document();
        Plan plan;
        plan.placed = c.placed;
        plan.sourceEnd = 96;

        writeRestOfLyrics(doc->root(), plan, song.lyrics, song.sections);

        EXPECT_EQ(testsupport::laneClipTexts(testsupport::trackNamedIn(doc->root(), "Lyrics +LYRICS")), c.expected) << c.what;
    }

    // The lyrics are matched to the lanes by position. With two lanes and one list the counts
    // differ, so nothing is written, not even on the lane that has lyrics.
    LiveSetBuilder two;
    two.midi("Lyrics +LYRICS");
    two.midi("Harmony +LYRICS");
    const std::unique_ptr<ALSDocument> doc = two.document();
    Plan plan;
    plan.placed = { intro, looped(placedSection("Verse", 1, 16, 48, 16)) };
    writeRestOfLyrics(doc->root(), plan, song.lyrics, song.sections);
    EXPECT_TRUE(testsupport::laneClipTexts(testsupport::trackNamedIn(doc->root(), "Lyrics +LYRICS")).empty())
        << "two lanes, lyrics of one";
}

} // namespace
