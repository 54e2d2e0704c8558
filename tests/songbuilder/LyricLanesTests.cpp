#include "songbuilder/LyricLanes.h"

#include "document/TrackLookup.h"
#include "songbuilder/ClipReading.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::LiveSetBuilder;

std::vector<LyricClip> place(const QString& chart, const std::vector<Cue>& cues, double songEnd,
    const std::vector<std::optional<double>>& lineBeats = {}, const std::vector<double>& stops = {}, bool strip = false)
{
    return placeLyricLines(LyricsChart::parse(chart), cues, strip, lineBeats, stops, songEnd);
}

std::vector<double> beatsOf(const std::vector<LyricClip>& clips)
{
    std::vector<double> beats;
    for (const LyricClip& clip : clips)
        beats.push_back(clip.beat);
    return beats;
}

QStringList namesOf(const std::vector<LyricClip>& clips)
{
    QStringList names;
    for (const LyricClip& clip : clips)
        names << clip.name;
    return names;
}

TEST(LyricPlacementTest, LinesSpreadOverTheSection)
{
    const auto clips = place("{Verse}\na\nb\nc\nd", { { 16, "Verse" }, { 30, "Chorus" } }, 64);
    EXPECT_EQ(beatsOf(clips), std::vector<double>({ 16, 20, 23, 27 }));
    // Nothing follows: the last line runs to the song end, marked as running past its section.
    EXPECT_EQ(clips.back().len, 37);
    EXPECT_EQ(clips.back().name, "[<]d");
}

TEST(LyricPlacementTest, WhichCuesASectionTakes)
{
    struct Case {
        QString chart;
        std::vector<Cue> cues;
        QStringList names;
        std::vector<double> beats;
    };
    const Case cases[] = {
        // A cue at 0, at the song end and "count off" are never used.
        { "{Intro}\ni", { { 0, "Intro" } }, {}, {} },
        { "{Outro}\no", { { 64, "Outro" } }, {}, {} },
        { "{Count Off}\nc", { { 4, "count off" } }, {}, {} },
        { "{Chorus}\nx", { { 8, "chorus 2" } }, { "x" }, { 8 } },
        { "{Chorus 2}\nx", { { 8, "Chorus" } }, { "x" }, { 8 } },
        { "{Chorus}\nx", { { 8, "Choruses" } }, {}, {} },
        // Two sections of one name take successive cues.
        { "{Chorus}\nx\n{Chorus}\ny", { { 8, "Chorus" }, { 24, "Chorus" } }, { "x", "y" }, { 8, 24 } },
        // A section whose cue lies before the cursor gets nothing.
        { "{Chorus}\nx\n{Verse}\nv", { { 8, "Verse" }, { 24, "Chorus" } }, { "x" }, { 24 } },
    };
    for (const Case& c : cases) {
        const auto clips = place(c.chart, c.cues, 64);
        EXPECT_EQ(namesOf(clips), c.names) << c.chart.toStdString();
        EXPECT_EQ(beatsOf(clips), c.beats) << c.chart.toStdString();
    }
}

TEST(LyricPlacementTest, BreaksStopsAndMarks)
{
    // A blank line and a stop end the clip before them.
    auto clips = place("{Verse}\na\n\nb\nc", { { 8, "Verse" } }, 24, {}, { 21 });
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].beat, 8);
    EXPECT_EQ(clips[0].len, 4);
    EXPECT_EQ(clips[1].beat, 16);
    EXPECT_EQ(clips[2].beat, 20);
    EXPECT_EQ(clips[2].len, 1);

    // An explicit beat before the section start is a pickup; one already marked is not marked twice.
    clips = place("{Verse}\nearly\nlate [>]", { { 8, "Verse" } }, 24, { 6 });
    EXPECT_EQ(namesOf(clips), QStringList({ "[>]early", "late [>]" }));

    // Eight beats past the section's end against four inside it.
    clips = place("{Verse}\na\nb\n{Chorus}\nc", { { 24, "Verse" }, { 32, "Bridge" }, { 40, "Chorus" } }, 64);
    EXPECT_EQ(namesOf(clips), QStringList({ "a", "[<]b", "c" }));
    EXPECT_EQ(clips[1].len, 12);

    // Chords stripped; a line that is only chords shows nothing.
    clips = place("{Verse}\n[G]Amazing [C]grace\n[D]", { { 8, "Verse" } }, 24, {}, {}, true);
    EXPECT_EQ(namesOf(clips), QStringList({ "Amazing grace" }));
}

TEST(LyricPlacementTest, QuarterBeatMinimumGivesWayToTheNextClip)
{
    struct Case {
        std::vector<std::optional<double>> lineBeats;
        std::vector<double> stops;
        double songEnd;
        std::vector<double> lengths;
    };
    const Case cases[] = {
        // The next entry is a stop: the quarter beat stands.
        { { 10 }, { 10.1 }, 64, { 0.25 } },
        // Near the song end the clip ends there.
        { { 63.9 }, {}, 64, { 0.1 } },
        // The next entry is a clip: no overlap.
        { { 10, 10.1 }, {}, 64, { 0.1, 53.9 } },
    };
    for (const Case& c : cases) {
        const auto clips = place("{Verse}\na\nb", { { 8, "Verse" } }, c.songEnd, c.lineBeats, c.stops);
        std::vector<double> lengths;
        for (const LyricClip& clip : clips)
            if (clip.name == "a" || c.lineBeats.size() > 1)
                lengths.push_back(clip.len);
        ASSERT_EQ(lengths.size(), c.lengths.size());
        for (size_t i = 0; i < lengths.size(); ++i)
            EXPECT_NEAR(lengths[i], c.lengths[i], 1e-9);
    }
}

TEST(LyricLanesTest, LanesInFrontOfTheSongGroup)
{
    LiveSetBuilder builder;
    builder.midi("SECTIONS +CC");
    builder.midi("Lyrics +LYRICS");
    builder.midi("Numbers +LYRICS");
    builder.group("Song").id = 40;
    builder.audio("Bass", 40);
    LoadedSet set(builder.document());
    fillLyricLanes(set, { { "Words +LYRICS", "{Verse}\nHello & \"you\"", false, {}, {} }, { "  ", "{Verse}\nx", false, {}, {} },
                            { "Count +LYRICS", "{Verse}\n1 2 3 4\n5 6 7 8", false, {}, {} } },
        { { 8, "Verse" } }, 24);
    QStringList names;
    for (const XMLElement& track : set.doc().liveSet().firstChild("Tracks").childElements())
        names << trackName(track);
    EXPECT_EQ(names, QStringList({ "SECTIONS +CC", "Words +LYRICS", "Count +LYRICS", "Song", "Bass" }));
    const XMLElement words = set.doc().liveSet().firstChild("Tracks").childElements()[1];
    const auto wordClips = songbuildtests::clipsOf(words);
    ASSERT_EQ(wordClips.size(), 1u);
    EXPECT_EQ(wordClips[0].name, "Hello & \"you\"");
    EXPECT_EQ(wordClips[0].id, "1");
    const auto countClips = songbuildtests::clipsOf(set.doc().liveSet().firstChild("Tracks").childElements()[2]);
    ASSERT_EQ(countClips.size(), 2u);
    EXPECT_EQ(countClips[0].id, "1");
    EXPECT_EQ(countClips[1].id, "2");
}

TEST(LyricLanesTest, TemplateLanesGoEvenWithoutTextTracks)
{
    LiveSetBuilder builder;
    builder.midi("Lyrics +LYRICS");
    builder.group("Song");
    LoadedSet set(builder.document());
    fillLyricLanes(set, {}, {}, 16);
    EXPECT_FALSE(set.doc().liveSet().firstChild("Tracks").firstChild("MidiTrack"));
}

TEST(LyricLanesTest, ShiftedTextTrack)
{
    const TextTrack track { "L", "body", true, { std::nullopt, 4 }, { 10 } };
    const TextTrack shifted = track.shifted(8);
    EXPECT_EQ(shifted.lineBeats, (std::vector<std::optional<double>> { std::nullopt, 12 }));
    EXPECT_EQ(shifted.stops, std::vector<double>({ 18 }));
    EXPECT_EQ(shifted.body, track.body);
}

} // namespace
