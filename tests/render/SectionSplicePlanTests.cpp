// The dry run of deleting or repeating one section of a built set.
#include "render/SectionSplicePlan.h"

#include "support/LiveSetBuilder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using SectionSplice::ClipCut;
using SectionSplice::Operation;
using SplicePlan = SectionSplice::Plan;

// Which locators the set gets. Without songEnd the song has no closing locator and so forms no
// region; secondSong adds another song that starts at 128, right where the first ends.
struct SetShape {
    bool songEnd = true;
    bool secondSong = false;
};

QString writeSet(const QString& path, SetShape shape)
{
    testsupport::LiveSetBuilder b;
    b.locator(0, "Song {x}");
    if (shape.songEnd)
        b.locator(128, "SONG END");
    if (shape.secondSong)
        b.locator(128, "Second {y}").locator(160, "SONG END");
    b.tempo(120).tempoEvent(32, 100).meter(201).meterEvent(96, 201);
    auto& lane = b.midi("SECTIONS +CC");
    // Bridge, Tag and Solo start off the bar line on purpose, by half a beat either way and by
    // 0.03. Each clip ends where the next begins, and the Outro ends at 128 whether or not a SONG
    // END locator is there.
    const std::pair<double, const char*> sections[] = { { 0, "Intro" }, { 16, "Verse" }, { 32, "Chorus" }, { 64.5, "Bridge" },
        { 71.5, "Tag" }, { 80.03, "Solo" }, { 96, "Outro" } };
    for (size_t i = 0; i < std::size(sections); ++i) {
        const double end = i + 1 < std::size(sections) ? sections[i + 1].first : 128;
        testsupport::ClipSpec clip = testsupport::ClipSpec::at(sections[i].first, end - sections[i].first);
        clip.name = sections[i].second;
        lane.withClip(clip);
    }
    auto& band = b.audio("Band");
    // For a cut at 16 and 32 these cover a clip across both edges, one that fills the range
    // exactly, one that starts at its end and one that ends at its start.
    for (auto [start, end] : { std::pair { 10.0, 50.0 }, { 16.0, 32.0 }, { 32.0, 40.0 }, { 4.0, 16.0 } }) {
        testsupport::ClipSpec clip = testsupport::ClipSpec::at(start, end - start);
        clip.name = "Take";
        band.withClip(clip);
    }
    // Unwarped and on a track without a name, so the plan has to report the track as "?" and the
    // clip as not warped.
    testsupport::ClipSpec across = testsupport::ClipSpec::at(20, 20);
    across.name = "Pad";
    across.warped = false;
    b.track("MidiTrack", std::nullopt).withClip(across);
    return b.write(path);
}

TEST(SectionSplicePlanTest, WhichSectionAndWhatItSays)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString one = writeSet(tmp.filePath("One.als"), {});
    const QString loose = writeSet(tmp.filePath("Loose.als"), { false, false });
    const QString two = writeSet(tmp.filePath("Two.als"), { true, true });

    struct Case {
        QString path;
        double beat;
        Operation operation;
        std::optional<const char*> section;
        const char* title = "";
        double start = 0, end = 0, shift = 0;
        int64_t startBar = 0, barCount = 0;
        QStringList warnings = {};
    };
    // A beat just short of a boundary, 15.9999995, already picks the next section, while 31.99
    // does not. Offsets are signed from the nearest bar line: 64.5 is 0.5 after 64 and 71.5 is
    // -0.5 before 72, while 0.03 passes without a warning. The bar count is the difference between
    // the bars that hold the two edges, so the Bridge counts 18 - 17 = 1 bar although it is 7
    // beats long.
    const Case cases[] = {
        { one, -1, Operation::duplicate, std::nullopt },
        { one, 15.9999995, Operation::duplicate, "Verse", "Song", 16, 32, 16, 5, 4 },
        { one, 31.99, Operation::del, "Verse", "Song", 16, 32, -16, 5, 4 },
        // The last section ends at its song's end: eight bars.
        { one, 100, Operation::duplicate, "Outro", "Song", 96, 128, 32, 25, 8 },
        { one, 100, Operation::del, "Outro", "Song", 96, 128, -32, 25, 8 },
        { one, 65, Operation::duplicate, "Bridge", "Song", 64.5, 71.5, 7, 17, 1,
            { "section starts 0.5000 beats off the bar line", "section ends -0.5000 beats off the bar line" } },
        { one, 72, Operation::duplicate, "Tag", "Song", 71.5, 80.03, 8.53, 18, 3, { "section starts -0.5000 beats off the bar line" } },
        { one, 90, Operation::duplicate, "Solo", "Song", 80.03, 96, 15.97, 21, 4 },
        // Outside any region the last section has no end.
        { loose, 100, Operation::duplicate, std::nullopt },
        { loose, 20, Operation::duplicate, "Verse", "", 16, 32, 16, 5, 4, { "section is not inside any song region" } },
        { two, 100, Operation::duplicate, "Outro", "Song", 96, 128, 32, 25, 8, { "section runs to this song's end; later songs shift with it" } },
    };
    for (const Case& c : cases) {
        const std::optional<SplicePlan> plan = SectionSplice::plan(c.path, c.operation, c.beat);
        // An empty section in the table means that no plan is expected, so both sides must agree
        // before the plan is read.
        ASSERT_EQ(plan.has_value(), c.section.has_value()) << c.beat;
        if (!plan)
            continue;
        EXPECT_EQ(plan->sectionName, QString::fromUtf8(*c.section)) << c.beat;
        EXPECT_EQ(plan->songTitle, QString::fromUtf8(c.title)) << c.beat;
        EXPECT_DOUBLE_EQ(plan->startBeat, c.start) << c.beat;
        EXPECT_DOUBLE_EQ(plan->endBeat, c.end) << c.beat;
        // The shift is the section's length, negative for a delete. Lengths such as 80.03 - 71.5
        // carry rounding, hence the tolerance.
        EXPECT_NEAR(plan->shiftBeats, c.shift, 1e-9) << c.beat;
        EXPECT_EQ(plan->startBar, c.startBar) << c.beat;
        EXPECT_EQ(plan->barCount, c.barCount) << c.beat;
        EXPECT_EQ(plan->warnings, c.warnings) << c.beat;
        EXPECT_EQ(plan->operation, c.operation);
    }
    EXPECT_FALSE(SectionSplice::plan(tmp.filePath("Missing.als"), Operation::duplicate, 20));
}

TEST(SectionSplicePlanTest, CutsAndWhatMoves)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::optional<SplicePlan> plan = SectionSplice::plan(writeSet(tmp.filePath("One.als"), {}), Operation::del, 20);
    ASSERT_TRUE(plan);
    // A clip is listed once for each edge it crosses, so the take from 10 to 50 appears at 16 and
    // at 32. Clips that merely touch an edge are not cut.
    EXPECT_EQ(plan->cuts, (std::vector<ClipCut> {
                              { "Band", "Take", 10, 50, 16, true },
                              { "Band", "Take", 10, 50, 32, true },
                              { "?", "Pad", 20, 40, 32, false },
                          }));
    // Chorus to Outro on the section lane and the Band clip from 32; Verse and Band 16-32 inside.
    EXPECT_EQ(plan->clipsShifted, 6);
    // The Pad starts inside the Verse but ends at 40, so it is counted neither here nor among the
    // shifted clips; it appears only as a cut.
    EXPECT_EQ(plan->clipsInRange, 2);
    EXPECT_EQ(plan->locatorsShifted, 1);
    // The tempo change on the section's end moves; the initial events never do.
    EXPECT_EQ(plan->tempoPointsShifted, 1);
    EXPECT_EQ(plan->meterPointsShifted, 1);
    EXPECT_FALSE(plan->isEmpty());
    EXPECT_EQ(SectionSplice::rawValue(Operation::del), "delete");
    EXPECT_EQ(SectionSplice::operationFromRawValue("duplicate"), Operation::duplicate);
}

} // namespace
