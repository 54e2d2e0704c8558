// Lyric-lane text from charts, section markers and lane keys.
#include "document/LyricLanes.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using Content = LoopLyrics::ChartContent;

const QString chart = QStringLiteral("{Verse 1}\n[G]Amazing [D]grace\nHow [C]sweet\n\n{Chorus}\n[G]My chains\n");

TEST(LyricLaneTest, ChartAsLyricsChordsOrBoth)
{
    EXPECT_EQ(lyricLaneText(chart, Content::lyrics), "**VERSE 1**\\Amazing grace\\How sweet\\\\**CHORUS**\\My chains");
    EXPECT_EQ(lyricLaneText(chart, Content::chords), "**VERSE 1**\\G D\\C\\\\**CHORUS**\\G");
    EXPECT_EQ(lyricLaneText(chart, Content::both), "**VERSE 1**\\[G]Amazing [D]grace\\How [C]sweet\\\\**CHORUS**\\[G]My chains");
}

TEST(LyricLaneTest, BlocksAndHeadings)
{
    // Text before the first heading has no marker; headings in a row keep the last; a heading
    // at the end is dropped with its empty block; line breaks of every kind split lines.
    EXPECT_EQ(lyricLaneText(QStringLiteral("Before\r\n{Intro}\n{Verse}\u2028Line one\r{Chorus}"), Content::lyrics),
        "Before\\\\**VERSE**\\Line one");
    // A chords line without brackets adds nothing; a block whose lines all vanish is dropped.
    EXPECT_EQ(lyricLaneText(QStringLiteral("{Verse}\nno chords here\n{Chorus}\n[Am] la [F]"), Content::chords), "**CHORUS**\\Am F");
    // Chord captures are kept as written, spaces included.
    EXPECT_EQ(lyricLaneText(QStringLiteral("[ G ]x"), Content::chords), " G ");
    // A backslash inside a line is written as it is.
    EXPECT_EQ(lyricLaneText(QStringLiteral("a\\b"), Content::both), "a\\b");
    EXPECT_EQ(lyricLaneText(QString(), Content::both), "");
}

TEST(LyricLaneTest, SectionMarkers)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases {
        { "Chorus +LOOP", "**CHORUS**" }, { "> Bridge {x}", "**BRIDGE**" }, { "Pre Chorus 2", "**PRE-CHORUS 2**" },
        { "{}", std::nullopt }, { "", std::nullopt }, { "Verse >>> Chorus", "**VERSE**" }, { "*Tag*", "**TAG**" },
        { "  >  kc up ", "**KEY CHANGE UP**" },
    };
    for (const auto& [heading, marker] : cases)
        EXPECT_EQ(lyricLineSection(heading), marker) << heading.toStdString();
}

TEST(LyricLaneTest, Encoding)
{
    EXPECT_EQ(encodeLyricLane({}), "");
    EXPECT_EQ(encodeLyricLane({ { "Verse", {} }, { "", {} } }), "");
    EXPECT_EQ(encodeLyricLane({ { "", { "a", "b" } }, { "Chorus", { "c" } } }), "a\\b\\\\**CHORUS**\\c");
}

TEST(LyricLaneTest, LaneKeys)
{
    EXPECT_EQ(lyricLaneKey("Lyrics [Main] +lyrics"), "lyrics");
    EXPECT_EQ(lyricLaneKey("Numbers +LYRICS"), "numbers");
    EXPECT_EQ(lyricLaneKey("  Chords +Lyrics [x] "), "chords");
}

} // namespace
