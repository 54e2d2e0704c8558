// Lyric charts split into sections and lines, and the lyric lanes of a set read back.
#include "lanes/LyricClips.h"
#include "lanes/LyricsChart.h"

#include "support/LaneSetFixture.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace TemplateSongBuilder;
using LyricsChart::Line;
using LyricsChart::Section;

using readerfixtures::named;
using readerfixtures::setWithTracks;

TEST(LyricsChartTest, SectionsAndLines)
{
    // The header name is trimmed, so "{ Verse 1 }" gives "Verse 1". The blank row stays in the
    // section as an empty Line. "{}" ends Verse 1 without opening a new section, so "lost" belongs
    // to none and is dropped. Chorus is the last row and is kept although it has no lines.
    const QString chart = QString::fromUtf8("{ Verse 1 }\n[G]Hello [C]world\n\nline\n{}\nlost\n{Chorus}");
    const std::vector<Section> expected {
        { "Verse 1", { Line { "[G]Hello [C]world", "Hello world" }, Line {}, Line { "line", "line" } } },
        { "Chorus", {} },
    };
    EXPECT_EQ(LyricsChart::parse(chart), expected);
    // Windows line ends are one break each, not a break and an empty line.
    QString windows = chart;
    windows.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    EXPECT_EQ(LyricsChart::parse(windows), expected);
    // Old Mac line ends and the Unicode separators break lines too.
    QString mac = chart;
    mac.replace(QLatin1String("\n"), QLatin1String("\r"));
    EXPECT_EQ(LyricsChart::parse(mac), expected);
}

TEST(LyricsChartTest, EdgesOfTheText)
{
    struct Case {
        const char* text;
        std::vector<Section> sections;
    };
    // Text before the first named header is dropped, as "before" is. A brace that is not closed
    // makes a lyric line, not a header. The breaks in "x\n\n" give two empty lines after "x",
    // because the end of the text counts as a row too. The first text of a Line keeps its chords
    // and inner spacing and loses only its outer blanks; the second has the chords removed and
    // runs of spaces joined.
    const Case cases[] {
        { "before\n\n{Intro}\nla", { { "Intro", { Line { "la", "la" } } } } },
        { "{A}\n{B}\nx", { { "A", {} }, { "B", { Line { "x", "x" } } } } },
        { "{A}\n{ not closed\nx\n\n", { { "A", { Line { "{ not closed", "{ not closed" }, Line { "x", "x" }, Line {}, Line {} } } } },
        { "  {\tTag\t}  \n\t[Am]  la  [F] la  ", { { "Tag", { Line { "[Am]  la  [F] la", "la la" } } } } },
        { "{}\nonly\n{}", {} },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LyricsChart::parse(QString::fromUtf8(c.text)), c.sections) << c.text;
    // Closed brackets go together with their content, then the spaces left around them shrink to
    // one and the ends are trimmed. "[x" has no closing bracket, so it stays as text.
    EXPECT_EQ(LyricsChart::plainText(QStringLiteral(" [G]Amazing [D/F#]  grace [x")), QStringLiteral("Amazing grace [x"));
}

// A MIDI lyric track with clips (start, end, name).
std::string lyricTrack(const char* name, std::initializer_list<std::tuple<double, double, const char*>> clips)
{
    // Names go into the XML unescaped, so callers must pass text without quotes, ampersands or
    // angle brackets. std::to_string writes a beat such as 16 as "16.000000", so the reader has to
    // parse the values as decimals.
    std::string events;
    int id = 0;
    for (const auto& [start, end, text] : clips)
        events += "<MidiClip Id=\"" + std::to_string(id++) + "\"><CurrentStart Value=\"" + std::to_string(start) + "\" /><CurrentEnd Value=\""
            + std::to_string(end) + "\" /><Name Value=\"" + text + "\" /></MidiClip>";
    return named("MidiTrack", name,
        "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>" + events
            + "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>");
}

TEST(LyricLaneGapsTest, WhereTheLanesFallSilent)
{
    // The sections lane ends at beat 32. That is the end the lyric lanes are measured against
    // below: a lane that stops earlier has a gap where its last clip ends.
    const std::string sections = lyricTrack("SECTIONS +CC", { { 0, 16, "A" }, { 16, 32, "B" } });
    struct Case {
        const char* label;
        std::string tracks;
        std::vector<LyricLaneGaps> gaps;
    };
    // Clips that touch count as one span: 0-8 and 8-16 leave only the gap at 16, since 16 is
    // before 32. The second case lists its clips out of order and still gives 8 and 16, so spans
    // are sorted first. A lane that reaches 32 has no gap, but without a sections lane its own
    // end, 64, is reported. Lane names come back trimmed, and "+lyrics" in small letters is no
    // lyric lane.
    const Case cases[] {
        { "touching clips", sections + lyricTrack("Vox +LYRICS", { { 0, 8, "a" }, { 8, 16, "b" } }), { { "Vox +LYRICS", { 16 } } } },
        { "a gap between", sections + lyricTrack("Vox +LYRICS", { { 12, 16, "b" }, { 0, 8, "a" } }), { { "Vox +LYRICS", { 8, 16 } } } },
        { "lane runs to the end", sections + lyricTrack("Vox +LYRICS", { { 0, 32, "a" } }), { { "Vox +LYRICS", {} } } },
        { "no sections lane", lyricTrack("Vox +LYRICS", { { 0, 64, "a" } }), { { "Vox +LYRICS", { 64 } } } },
        // Unnamed clips still speak for the lane's spans; lanes without clips are listed too.
        { "every lyric lane", sections + lyricTrack(" +LYRICS Harmony ", { { 0, 32, "" } }) + named("MidiTrack", "Empty +LYRICS")
              + lyricTrack("quiet +lyrics", { { 0, 4, "x" } }),
            { { "+LYRICS Harmony", {} }, { "Empty +LYRICS", {} } } },
    };
    for (const Case& c : cases) {
        auto doc = setWithTracks(c.tracks);
        EXPECT_EQ(lyricLaneGaps(doc->root()), c.gaps) << c.label;
    }
    // A root without a live set below it gives an empty list, not an error.
    EXPECT_TRUE(lyricLaneGaps(readerfixtures::parse("<Ableton />")->root()).empty());

    // Damaged clips: X ends before it starts, the first clip of Y has no usable start, and the
    // second has a start but an end that is not a number.
    auto spans = setWithTracks(lyricTrack("X", { { 4, 2, "backwards" } }) + named("MidiTrack", "Y",
        "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events><MidiClip><CurrentStart Value=\"nan\" /></MidiClip>"
        "<MidiClip><CurrentStart Value=\"3\" /><CurrentEnd Value=\"x\" /></MidiClip></Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>"));
    const std::vector<XMLElement> tracks = spans->liveSet().firstChild("Tracks").childElements();
    // A backwards span is returned as it stands, neither swapped nor dropped, so callers cannot
    // count on start <= end.
    EXPECT_EQ(laneClipSpans(tracks[0]), (std::vector<std::pair<double, double>> { { 4, 2 } }));
    // The clip that starts at "nan" is skipped. The unreadable end "x" falls back to the start,
    // which leaves the zero-length span 3 to 3.
    EXPECT_EQ(laneClipSpans(tracks[1]), (std::vector<std::pair<double, double>> { { 3, 3 } }));
    EXPECT_EQ(sectionsLaneEnd(tracks[1]), 3.0);
    // An empty element has no lane end at all, which differs from an end at beat 0.
    EXPECT_EQ(sectionsLaneEnd(XMLElement()), std::nullopt);
}

TEST(LyricLaneGapsTest, TheLaneSet)
{
    QTemporaryDir dir;
    const QString set = lanefixture::write(dir.path());
    // The lane's first clip starts at 0 and falls silent at 8, the second starts at 12 and ends at
    // 16. Hence the gaps 8 and 16 here and the clip starts 0 and 12 below. The gaps must be the
    // same from the document in memory and from the written file.
    const std::vector<LyricLaneGaps> gaps { { "Vox +LYRICS", { 8, 16 } } };
    EXPECT_EQ(lyricLaneGaps(lanefixture::load()->root()), gaps);
    EXPECT_EQ(readLyricLaneGaps(set), gaps);
    EXPECT_EQ(readLyricClips(set), (std::vector<LyricLaneClips> { { "Vox +LYRICS", { { 0, "Amazing grace" }, { 12, "How sweet the sound" } } } }));

    const QString plain = testsupport::writeBytes(dir.filePath("plain.als"), "<Ableton />");
    // Neither a file without a set in it nor a path without a file may throw: an exception would
    // fail the test, and both readers answer with an empty list.
    for (const QString& path : { plain, dir.filePath("missing.als") }) {
        EXPECT_TRUE(readLyricLaneGaps(path).empty());
        EXPECT_TRUE(readLyricClips(path).empty());
    }
}

} // namespace
