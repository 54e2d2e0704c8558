/*
 * Checks the two writers that bring the SECTIONS lane in line with a plan: one adds clips for
 * inserted count-ins and loops, the other renames existing clips to carry their section's flags.
 * Each test builds a set with a single lane, runs one writer on a hand-made plan and compares the
 * lane's clips. Inserted sections are those with a map index of -1.
 */
#include "render/SectionsLaneWriters.h"

#include "document/ALSDocument.h"
#include "render/ClipWindows.h"
#include "render/CopiedElements.h"
#include "render/RenderLaneReaders.h"
#include "support/LaneWriterFixtures.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

ClipSpec section(double start, double end, const std::string& name, int color = -1)
{
    ClipSpec c = ClipSpec::spanning(start, end, name);
    c.color = color;
    return c;
}

std::unique_ptr<ALSDocument> sectionsSet(const std::vector<ClipSpec>& clips)
{
    LiveSetBuilder b;
    testsupport::TrackSpec& lane = b.midi("SECTIONS +CC");
    for (const ClipSpec& c : clips)
        lane.withClip(c);
    return b.document();
}

// Reads the first ClipTimeable in document order, so it suits only sets whose SECTIONS lane comes
// first, as sectionsSet builds them.
std::vector<XMLElement> laneClips(const ALSDocument& doc)
{
    return clipChildren(doc.root().firstDescendant("ClipTimeable").firstDescendant("Events").childElements());
}

// "start-end Name colour" per clip, in lane order.
std::vector<std::string> sectionsLaneText(const ALSDocument& doc)
{
    // Values stay as the raw text of the set, which tells written clips apart: an inserted clip
    // reads 8.0-12.0, an untouched one 20-24.
    std::vector<std::string> out;
    for (const XMLElement& c : laneClips(doc))
        out.push_back(c.value("CurrentStart").value_or("?") + "-" + c.value("CurrentEnd").value_or("?") + " "
            + c.value("Name").value_or("?") + " " + c.value("Color").value_or("?"));
    return out;
}

using testsupport::placedSection;

TEST(SectionsLaneWriters, InsertedSectionsGetClipsOfTheirOwn)
{
    const std::unique_ptr<ALSDocument> doc
        = sectionsSet({ section(0, 4, "A", 5), section(4, 8, "B", 6), section(20, 24, "C", 7) });
    const std::optional<std::string> sectionTemplate = sectionClipTemplate(doc->root());
    PlacedSection count = placedSection("COUNT-IN", -1, 8, 12);
    count.countBar = TimeSignature { 4, 4 };
    PlacedSection loop = placedSection("Vamp", -1, 64, 72);
    loop.loopCount = 2;
    Plan plan;
    plan.placed = { placedSection("A", 0, 0, 4), placedSection("B", 1, 4, 8), count, placedSection("C", 2, 20, 24), loop };

    addInsertedSectionClips(doc->root(), plan, sectionTemplate);

    // The count-in copies the latest long-enough clip before it and keeps its colour; no clip
    // is 8 beats long, so the loop takes the lane's template, lengthened to 8 and coloured 13.
    EXPECT_EQ(sectionsLaneText(*doc),
        (std::vector<std::string> { "0-4 A 5", "4-8 B 6", "8.0-12.0 COUNT-IN 6", "20-24 C 7", "64.0-72.0 Vamp +LOOP:2 13" }));
    const std::vector<XMLElement> clips = laneClips(*doc);
    EXPECT_EQ(clips[4].attributeValue("Time"), "64.0");
    // The template clip is 4 beats long. Lengthening the copy to 8 changes the clip's end but
    // leaves its loop end at 4, whereas a copy that is cut shorter gets a new loop end, as the
    // next test shows.
    EXPECT_EQ(clips[4].value("Loop/LoopEnd"), "4");
    EXPECT_EQ(clips[2].value("LomId"), "0");
    // New ids continue from the highest one among the clips that were already there, in plan
    // order, so the two copies clash neither with those clips nor with each other.
    const int64_t highest = std::max({ *elementId(clips[0]), *elementId(clips[1]), *elementId(clips[3]) });
    EXPECT_EQ(elementId(clips[2]), highest + 1);
    EXPECT_EQ(elementId(clips[4]), highest + 2);
}

TEST(SectionsLaneWriters, ALongerSourceClipIsCutToTheInsertedSection)
{
    // Nothing starts before the loop: the first long-enough clip is copied and cut to 6 beats.
    const std::unique_ptr<ALSDocument> doc = sectionsSet({ section(16, 48, "Verse", 9), section(48, 64, "Chorus", 10) });
    Plan plan;
    // The plan puts the Verse at 6 to 38, yet its clip stays at 16 to 48: this writer adds clips
    // and does not move existing ones.
    plan.placed = { placedSection("Loop", -1, 0, 6), placedSection("Verse", 0, 6, 38) };

    addInsertedSectionClips(doc->root(), plan, std::nullopt);

    EXPECT_EQ(sectionsLaneText(*doc), (std::vector<std::string> { "0.0-6.0 Loop 13", "16-48 Verse 9", "48-64 Chorus 10" }));
    EXPECT_EQ(laneClips(*doc)[0].value("Loop/LoopEnd"), "6.0");
}

TEST(SectionsLaneWriters, InsertedSectionsWithoutAnythingToCopy)
{
    Plan plan;
    plan.placed = { placedSection("Loop", -1, 0, 8) };
    const std::unique_ptr<ALSDocument> empty = sectionsSet({});
    addInsertedSectionClips(empty->root(), plan, std::nullopt);
    EXPECT_EQ(sectionsLaneText(*empty), std::vector<std::string> {});

    // A template that does not parse as XML must add nothing and must not throw. The document can
    // be used again because the first call left its lane empty.
    addInsertedSectionClips(empty->root(), plan, std::string("<MidiClip"));
    EXPECT_EQ(sectionsLaneText(*empty), std::vector<std::string> {});
}

TEST(SectionsLaneWriters, SectionClipsAreNamedWithTheirFlags)
{
    struct Case {
        const char* label;
        double clipStart;
        std::string expected;
    };
    // A clip belongs to a section when their starts differ by less than about 0.001 beats, on
    // either side. Beyond that it keeps its old name.
    const std::vector<Case> cases {
        { "at the section", 64, "CHORUS +LOOP:2 {Key: E}" },
        { "0.0009 after", 64.0009, "CHORUS +LOOP:2 {Key: E}" },
        { "0.001 after", 64.001, "old" },
        { "0.0009 before", 63.9991, "CHORUS +LOOP:2 {Key: E}" },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ALSDocument> doc = sectionsSet({ section(0, 64, "Verse {x}"), section(c.clipStart, 96, "old") });
        // Flags go between the name and its braces, so a loop count of 2 turns this into "CHORUS
        // +LOOP:2 {Key: E}".
        PlacedSection chorus = placedSection("CHORUS {Key: E}", 1, 64, 96);
        chorus.loopCount = 2;
        Plan plan;
        plan.placed = { placedSection("Verse {x}", 0, 0, 64), chorus };
        renameSectionClips(doc->root(), plan);
        const std::vector<XMLElement> clips = laneClips(*doc);
        // A name without flags stays as it is.
        EXPECT_EQ(clips[0].value("Name"), "Verse {x}") << c.label;
        EXPECT_EQ(clips[1].value("Name"), c.expected) << c.label;
    }
}

TEST(SectionsLaneWriters, OfTwoClipsAtOneStartTheFirstInLaneOrderIsNamed)
{
    // The clip at 16.0005 is listed first and wins, although the other lies exactly on the
    // section's start. One section names one clip, so the second stays as it was.
    const std::unique_ptr<ALSDocument> doc = sectionsSet({ section(16.0005, 32, "second"), section(16, 32, "first") });
    Plan plan;
    PlacedSection skipped = placedSection("Bridge", 1, 16, 32);
    skipped.flags.skip = true;
    plan.placed = { skipped };
    renameSectionClips(doc->root(), plan);
    const std::vector<XMLElement> clips = laneClips(*doc);
    EXPECT_EQ(clips[0].value("Name"), "Bridge +SKIP");
    EXPECT_EQ(clips[1].value("Name"), "first");
}

} // namespace
