/*
 * Checks how the click and section clips of a song are written into a set's CLICK and SECTIONS +CC
 * tracks. Most tests fill a track of a small in-memory set, read the clips back through clipsOf
 * and compare names, spans, loops, colours and notes; the shipped template serves where its
 * palette or file references matter. Times are in beats, and the last argument of the fills is the
 * length at which the final clip ends. Filling a track again replaces its clips, which some tests
 * use to try several inputs on one set.
 */
#include "songbuilder/ClickAndSectionsTracks.h"

#include "document/BuildError.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "songbuilder/ClipReading.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using songbuildtests::ClipView;
using songbuildtests::clipsOf;
using testsupport::LiveSetBuilder;

// Both tracks are empty and have no session clips, so no colours can be picked up from the set and
// the tests see the fallback values.
LoadedSet smallSet()
{
    LiveSetBuilder set;
    set.midi("CLICK");
    set.midi("SECTIONS +CC");
    return LoadedSet(set.document());
}

// A note is a pair of pitch and beat within the clip, so the pitch is compared with the first
// member.
std::vector<std::pair<int64_t, double>> notesOfPitch(const ClipView& clip, int64_t pitch)
{
    std::vector<std::pair<int64_t, double>> out;
    for (const auto& note : clip.notes)
        if (note.first == pitch)
            out.push_back(note);
    return out;
}

std::vector<double> timesOf(const ClipView& clip, int64_t pitch)
{
    std::vector<double> times;
    for (const auto& note : notesOfPitch(clip, pitch))
        times.push_back(note.second);
    return times;
}

TEST(ClickTrackWriterTest, OneLoopingBarPerMeterSegment)
{
    LoadedSet set = smallSet();
    // Without meter points the whole length is one 4/4 segment: a single clip from 0 to 64 that
    // loops its first 4 beats.
    fillClickTrack(set, {}, std::nullopt, {}, 64);
    std::vector<ClipView> clips = clipsOf(set.trackNamed("CLICK"));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].name, "4/4 Acc");
    EXPECT_EQ(clips[0].start, 0);
    EXPECT_EQ(clips[0].end, 64);
    EXPECT_EQ(clips[0].loop, 4);
    EXPECT_EQ(clips[0].id, "1");
    // No session clip to take the colour from.
    EXPECT_EQ(clips[0].color, 13);
    EXPECT_EQ(timesOf(clips[0], 36), std::vector<double>({ 0 }));
    EXPECT_EQ(timesOf(clips[0], 37), std::vector<double>({ 1, 2, 3 }));
    EXPECT_EQ(timesOf(clips[0], 38), std::vector<double>({ 0.5, 1.5, 2.5, 3.5 }));
    // Each sixteenth position of the bar carries one pitch. Of 16 positions, 1 is the accent, 3
    // are quarters and 4 are eighths, which leaves 8 for pitch 39.
    EXPECT_EQ(timesOf(clips[0], 39).size(), 8u);

    // The second fill starts afresh, so two clips are expected and not three. The first ends where
    // the next meter begins, and the last ends at the length, 50.
    fillClickTrack(set, { { 0, 201 }, { 32, 302 } }, std::nullopt, {}, 50);
    clips = clipsOf(set.trackNamed("CLICK"));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "4/4 Acc");
    EXPECT_EQ(clips[0].end, 32);
    EXPECT_EQ(clips[1].name, "6/8 Acc");
    EXPECT_EQ(clips[1].start, 32);
    EXPECT_EQ(clips[1].end, 50);
    // A 6/8 bar lasts 3 beats. Its second main pulse falls at 1.5, and the remaining eighths take
    // pitch 38.
    EXPECT_EQ(clips[1].loop, 3);
    EXPECT_EQ(clips[1].id, "2");
    EXPECT_EQ(timesOf(clips[1], 37), std::vector<double>({ 1.5 }));
    EXPECT_EQ(timesOf(clips[1], 38), std::vector<double>({ 0.5, 1, 2, 2.5 }));
}

TEST(ClickTrackWriterTest, SegmentsThatEndTheClickOrHaveNoLength)
{
    struct Case {
        std::vector<MeterPoint> points;
        double length;
        std::vector<QString> names;
    };
    // A meter point at or past the length gets no clip, and the clip before it stops at the
    // length. Of two points on the same beat, the first would last 0 beats and is skipped, so the
    // second counts. With the only point at 8 and a length of 8, nothing is written, not even a
    // 4/4 clip for the beats before it.
    const Case cases[] = {
        { { { 0, 201 }, { 64, 302 } }, 64, { "4/4 Acc" } },
        { { { 0, 201 }, { 70, 302 } }, 64, { "4/4 Acc" } },
        { { { 0, 302 }, { 0, 201 } }, 16, { "4/4 Acc" } },
        { { { 8, 201 } }, 8, {} },
    };
    for (const Case& c : cases) {
        LoadedSet set = smallSet();
        fillClickTrack(set, c.points, std::nullopt, {}, c.length);
        std::vector<QString> names;
        for (const ClipView& clip : clipsOf(set.trackNamed("CLICK")))
            names.push_back(clip.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST(ClickTrackWriterTest, LeftOutKindsAndOutput)
{
    LoadedSet set = smallSet();
    // Kinds are left out by name. Without eighths and sixteenths, one bar keeps the accent at 0
    // and the quarters at 1, 2 and 3.
    fillClickTrack(set, {}, AudioOutput::mono(3), { "EIGHTH", "SIXTEENTH" }, 8);
    const XMLElement click = set.trackNamed("CLICK");
    std::vector<ClipView> clips = clipsOf(click);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].notes, (std::vector<std::pair<int64_t, double>> { { 36, 0 }, { 37, 1 }, { 37, 2 }, { 37, 3 } }));
    EXPECT_EQ(tressom::qs(click.element("DeviceChain/AudioOutputRouting/Target").attributeOrNull("Value")),
        "AudioOut/External/M2");

    // Leaving out every kind still writes the clip, with an empty KeyTracks element and the next
    // note id at 1.
    fillClickTrack(set, {}, std::nullopt, { "ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH" }, 8);
    const XMLElement clip = arrangementClipContainer(click).firstChild("MidiClip");
    EXPECT_TRUE(clip.element("Notes/KeyTracks"));
    EXPECT_TRUE(clip.element("Notes/KeyTracks").childElements().empty());
    EXPECT_EQ(tressom::qs(clip.element("Notes/NoteIdGenerator/NextId").attributeOrNull("Value")), "1");
}

TEST(ClickTrackWriterTest, MissingTrackOrContainer)
{
    // A missing CLICK track is an error that names the track; the fill does not add one.
    LiveSetBuilder bare;
    bare.midi("SECTIONS +CC");
    LoadedSet set(bare.document());
    try {
        fillClickTrack(set, {}, std::nullopt, {}, 8);
        FAIL();
    } catch (const BuildError& error) {
        EXPECT_EQ(error.description(), QString::fromUtf8("Template track \u201cCLICK\u201d not found."));
    }
}

// The song build's order: tempo and meter in one walk, then click clips relinked on their own,
// writes on the shipped template what the three fills write, each relinking the whole set.
TEST(ClickTrackWriterTest, ClipsRelinkedAloneAfterTheTempoWalkMatchTheFullFills)
{
    const std::vector<MeterPoint> meters { { 0, 201 }, { 32, 302 } };
    // The reference result: three separate fills on a fresh copy of the template.
    LoadedSet full(MultiTracksImporter::tracksTemplateURL());
    full.fillTempoTrack({ { 0, 120 }, { 16, 90 } }, true, 64, 120);
    full.fillTimeSigTrack(meters, true, 64);
    fillClickTrack(full, meters, std::nullopt, { QStringLiteral("SIXTEENTH") }, 64);

    LoadedSet walked(MultiTracksImporter::tracksTemplateURL());
    walked.fillTempoAndTimeSigTracks({ { 0, 120 }, { 16, 90 } }, true, 120, meters, true, 64);
    // writeClickClips returns the element that holds the new clips and leaves their file
    // references to the caller. The next step relinks just those; without it the text could not be
    // relied on to match the full fill.
    const XMLElement clips = writeClickClips(walked, meters, std::nullopt, { QStringLiteral("SIXTEENTH") }, 64);
    clips.forEachDescendant("FileRef", [](const XMLElement& fileRef) { relinkTemplateFileRef(fileRef); });
    // Comparing the whole XML text also covers ids and element order, not just the clips.
    EXPECT_EQ(walked.doc().xmlText(), full.doc().xmlText());
}

TEST(SectionsTrackWriterTest, KeptSectionsAndTheirNames)
{
    LoadedSet set = smallSet();
    // The blank name at 8 and the section at 200, past the length of 120, are dropped. Verse 1
    // therefore runs from 8 to 120 and loops 112 beats. Its text is found by the section's beat,
    // trimmed and added in braces.
    fillSectionsTrack(set, { { 0, "Count In" }, { 8, "Verse 1" }, { 8, "   " }, { 200, "Outro" } }, { { 8, " x " } }, {},
        std::nullopt, {}, 120);
    const std::vector<ClipView> clips = clipsOf(set.trackNamed("SECTIONS +CC"));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "COUNT-IN");
    EXPECT_EQ(clips[0].start, 0);
    EXPECT_EQ(clips[0].end, 8);
    EXPECT_EQ(clips[1].name, "VERSE 1 {x}");
    EXPECT_EQ(clips[1].start, 8);
    EXPECT_EQ(clips[1].end, 120);
    EXPECT_EQ(clips[1].loop, 112);
    EXPECT_EQ(clips[1].color, 12);
    EXPECT_EQ(clips[1].id, "2");
}

TEST(SectionsTrackWriterTest, ColoursFromTableOrPalette)
{
    LoadedSet set(MultiTracksImporter::tracksTemplateURL());
    const std::map<QString, int64_t> palette = clipSlotColors(set.trackNamed("SECTIONS +CC"));
    // The palette must hold these names or the at() calls below would throw. CORO must be absent,
    // or its colour would not show that it borrows the one of CHORUS.
    ASSERT_TRUE(palette.count("CHORUS"));
    ASSERT_TRUE(palette.count("VERSE"));
    ASSERT_FALSE(palette.count("CORO"));
    // The colour table goes by beat too: 5 is used as given, while 70 and -1 are passed over in
    // favour of the palette. CORO has no table entry at all.
    fillSectionsTrack(set, { { 0, "Verse" }, { 8, "Chorus" }, { 16, "CORO" }, { 24, "Verse 2" } },
        { { 24.0000001, "late" } }, { { 0, 70 }, { 8, -1 }, { 24, 5 } }, std::nullopt, {}, 32);
    const std::vector<ClipView> clips = clipsOf(set.trackNamed("SECTIONS +CC"));
    ASSERT_EQ(clips.size(), 4u);
    EXPECT_EQ(clips[0].color, palette.at("VERSE"));
    EXPECT_EQ(clips[1].color, palette.at("CHORUS"));
    EXPECT_EQ(clips[2].name, "CORO");
    EXPECT_EQ(clips[2].color, palette.at("CHORUS"));
    EXPECT_EQ(clips[3].color, 5);
    // A text stored under a slightly different beat is not this section's.
    EXPECT_EQ(clips[3].name, "VERSE 2");
}

TEST(SectionsTrackWriterTest, KeysAndBaseNames)
{
    // A number is cut off only when a space parts it from the name, so "Verse12" stays whole.
    EXPECT_EQ(baseSectionName(" Verse 12"), "Verse");
    EXPECT_EQ(baseSectionName("Verse12"), "Verse12");
    // The key drops the number, maps "Coro" to CHORUS and comes in capitals. A name it cannot
    // place gives an empty key.
    EXPECT_EQ(sectionColorKey("Coro 2", std::nullopt, {}), "CHORUS");
    EXPECT_EQ(sectionColorKey("Bridge", std::nullopt, {}), "BRIDGE");
    EXPECT_EQ(sectionColorKey("Zzz", std::nullopt, {}), "");
    const Cue cue { 4, "Chorus" };
    // With no value for the second argument, the cue comes back unchanged, beat and name alike.
    EXPECT_EQ(cueSampleName(cue, std::nullopt, "Stock/English"), cue);
}

} // namespace
