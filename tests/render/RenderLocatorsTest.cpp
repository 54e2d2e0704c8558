/*
 * Checks how the locator list is written anew for a re-cut song, and how loop and skip flags are
 * worked into a section name. The rewriting tests build a set, pair it with a hand-made Plan, let
 * rewriteLocators change the document in place and read the list back. In these sets the SECTIONS
 * clips already stand at their rendered beats, while the locators still stand at source beats;
 * srcBeat in the plan links the two. Each rewritten set that has locators must also pass
 * savedSetFindings, where an empty string means nothing was found.
 */
#include "render/RenderLocators.h"
#include "render/SectionsLaneNames.h"

#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"
#include "support/SavedSetChecks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

// A negative srcBeat stands for a section without a place in the source, and mapIndex follows as
// -1. Any other section gets mapIndex 0 whatever its position, so these sections do not suit code
// that looks them up by index.
PlacedSection locatorSection(const QString& name, double beat, double endBeat, double srcBeat, int64_t loops = 0)
{
    PlacedSection p;
    p.name = name;
    p.mapIndex = srcBeat < 0 ? -1 : 0;
    p.beat = beat;
    p.endBeat = endBeat;
    p.srcBeat = srcBeat;
    p.loopCount = loops;
    return p;
}

// Holds the values as text, just as the set stores them, so "16" and "16.0" would differ. The
// stream operator lets a failed comparison print readable rows.
struct LocatorRow {
    std::string id, time, name, annotation;
    friend bool operator==(const LocatorRow&, const LocatorRow&) = default;
    friend std::ostream& operator<<(std::ostream& o, const LocatorRow& r)
    {
        return o << r.id << " " << r.time << " \"" << r.name << "\" \"" << r.annotation << "\"";
    }
};

// Keeps the order of the list in the document, which matters where two locators share a beat. A
// missing value reads as "?", so it cannot be mistaken for an empty annotation.
std::vector<LocatorRow> locators(const ALSDocument& doc)
{
    std::vector<LocatorRow> rows;
    for (const XMLElement& l : doc.liveSet().element("Locators/Locators").children("Locator"))
        rows.push_back({ l.attributeValue("Id").value_or("?"), l.value("Time").value_or("?"),
            l.value("Name").value_or("?"), l.value("Annotation").value_or("?") });
    return rows;
}

// The loop variable is a handle to the element and not a copy of its content, so setting the
// attribute changes the document. Each locator with exactly this name is annotated, and an unknown
// name changes nothing.
void annotate(const ALSDocument& doc, const std::string& locatorName, const std::string& annotation)
{
    for (XMLElement l : doc.liveSet().element("Locators/Locators").children("Locator"))
        if (l.value("Name") == locatorName)
            l.firstChild("Annotation").setAttribute("Value", annotation);
}

TEST(SectionsLaneNames, FlagsAreComposedAroundTheBaseAndTag)
{
    struct Case {
        QString name;
        int64_t loopCount;
        SectionFlags flags;
        QString expected;
    };
    // A loop count goes between the base name and the tag, so CHORUS {Key: E} with 2 becomes
    // CHORUS +LOOP:2 {Key: E}. A name that already holds its flags comes back unchanged. The skip
    // flag takes the place of ">>> END", and a loop of 4 in the flags still shows when the
    // section's own loop count is 1.
    const std::vector<Case> cases {
        { "CHORUS {Key: E}", 2, {}, "CHORUS +LOOP:2 {Key: E}" },
        { "Verse {x} +LOOP", 0, {}, "Verse {x} +LOOP" },
        { "Bridge +LOOP:3 >>> OUTRO {tag}", 0, { 3, false, QStringLiteral("OUTRO") }, "Bridge +LOOP:3 >>> OUTRO {tag}" },
        { "Solo >>> END", 0, { 0, true, std::nullopt }, "Solo +SKIP" },
        { "Outro", 1, { 4, false, std::nullopt }, "Outro +LOOP:4" },
    };
    for (const Case& c : cases) {
        PlacedSection p = locatorSection(c.name, 0, 16, 0, c.loopCount);
        p.flags = c.flags;
        EXPECT_EQ(ableSetLaneName(p), c.expected) << c.name.toStdString();
    }
}

// Source: Intro 0, Verse 16, Chorus 48, SONG END 96; rendered as Intro, Chorus, Verse, Chorus x2.
LiveSetBuilder reorderedSet()
{
    LiveSetBuilder b;
    b.nextPointeeId(100000);
    b.midi("SECTIONS +CC")
        .withClip(ClipSpec::spanning(0, 16, "Intro"))
        .withClip(ClipSpec::spanning(16, 48, "chorus {2x}"))
        .withClip(ClipSpec::spanning(48, 80, "Verse"));
    b.locator(0, "Mercy {Band}").locator(16, "> VERSE").locator(48, "> CHORUS").locator(96, "SONG END");
    return b;
}

Plan reorderedPlan()
{
    // Verse and Chorus trade places, and Chorus from source beat 48 is placed twice. Tail has no
    // length and starts where the song ends, so it gets no row of its own; the row at 112 is SONG
    // END.
    Plan plan;
    plan.placed = { locatorSection("Intro", 0, 16, 0), locatorSection("Chorus", 16, 48, 48), locatorSection("Verse", 48, 80, 16),
        locatorSection("Chorus", 80, 112, 48, 2), locatorSection("Tail", 112, 112, 96) };
    plan.outputEnd = 112;
    plan.sourceEnd = 96;
    return plan;
}

TEST(RenderLocators, AFreshListFollowsThePlan)
{
    QTemporaryDir dir;
    std::unique_ptr<ALSDocument> doc = reorderedSet().document();
    // VERSE gets no note, so its rewritten row has to have an empty annotation.
    annotate(*doc, "Mercy {Band}", "title note");
    annotate(*doc, "> CHORUS", "chorus note");
    annotate(*doc, "SONG END", "end note");

    rewriteLocators(doc->root(), reorderedPlan());

    // Ids are handed out afresh from 0. An annotation follows the source locator of the section,
    // so the chorus note appears at both 16 and 80. The name at 16 takes {2x} from the clip there.
    // Intro has no row, since a clip at 0 names it already.
    const std::vector<LocatorRow> expected {
        { "0", "0", "Mercy {Band}", "title note" },
        { "1", "16", "> CHORUS {2x}", "chorus note" },
        { "2", "48", "> VERSE", "" },
        // No SECTIONS clip at 80: named from the placed section with its loops.
        { "3", "80", "> CHORUS +LOOP:2", "chorus note" },
        { "4", "112", "SONG END", "end note" },
    };
    EXPECT_EQ(locators(*doc), expected);
    EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("out.als")), "");
}

TEST(RenderLocators, TitleComesFromTheOverrideOrTheTitleLocator)
{
    struct Case {
        std::optional<QString> titleOverride;
        std::optional<QString> titleKey;
        std::vector<std::string> sourceNames;
        std::vector<std::string> expectedNames;
    };
    // An override replaces the source title, and the key joins the braces only if it is not blank:
    // " " gives the same title as no key. In the last case "> Intro {x}" has braces, but its mark
    // makes it a section and not a title.
    const std::vector<Case> cases {
        { "Warm up", "G", { "Mercy {Band}", "SONG END" }, { "Warm up {Click loop / Key: G}", "SONG END" } },
        { "Warm up", std::nullopt, { "SONG END" }, { "Warm up {Click loop}", "SONG END" } },
        { "Warm up", " ", { "SONG END" }, { "Warm up {Click loop}", "SONG END" } },
        // Without a braces part no locator is a title.
        { std::nullopt, std::nullopt, { "Mercy", "> Intro {x}", "SONG END" }, { "SONG END" } },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        LiveSetBuilder b;
    b.nextPointeeId(100000);
        b.nextPointeeId(100000);
        b.midi("SECTIONS +CC").withClip(ClipSpec::spanning(0, 16, "Vamp"));
        for (size_t i = 0; i < c.sourceNames.size(); ++i)
            b.locator(double(i) * 8, c.sourceNames[i]);
        std::unique_ptr<ALSDocument> doc = b.document();
        Plan plan;
        // Vamp has no source beat and its clip stands at 0, so it adds no locator and the lists
        // hold just the title and the end.
        plan.placed = { locatorSection("Vamp", 0, 16, -1) };
        plan.outputEnd = 16;
        plan.titleOverride = c.titleOverride;
        plan.titleKey = c.titleKey;

        rewriteLocators(doc->root(), plan);

        std::vector<std::string> names;
        for (const LocatorRow& row : locators(*doc))
            names.push_back(row.name);
        EXPECT_EQ(names, c.expectedNames);
        EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("out.als")), "");
    }
}

// A re-cut song without a SECTIONS clip at 0 keeps its first section's name in a locator at 0,
// after the title; a clip there names the section itself and the locator stays out.
TEST(RenderLocators, TheFirstSectionKeepsItsNameWithoutAClipAtTheStart)
{
    struct Case {
        const char* what;
        std::vector<std::string> sourceNames; // at 0, 16, 48, 80
        std::vector<ClipSpec> laneClips;
        bool sectionsLane;
        std::vector<std::string> expected; // "time name"
    };
    const std::vector<Case> cases {
        { "no lane, no title", { "Intro", "Verse", "Chorus", "SONG END" }, {}, false,
            { "0 > INTRO", "16 > CHORUS", "48 > VERSE", "80 SONG END" } },
        { "no lane, a title", { "Song A {x}", "Verse", "Chorus", "SONG END" }, {}, false,
            { "0 Song A {x}", "0 > INTRO", "16 > CHORUS", "48 > VERSE", "80 SONG END" } },
        { "a lane without a clip at 0", { "Song A {x}", "Verse", "Chorus", "SONG END" }, { ClipSpec::spanning(16, 48, "Chorus") }, true,
            { "0 Song A {x}", "0 > INTRO", "16 > CHORUS", "48 > VERSE", "80 SONG END" } },
        { "a clip at 0", { "Song A {x}", "Verse", "Chorus", "SONG END" }, { ClipSpec::spanning(0, 16, "Intro"), ClipSpec::spanning(16, 48, "Chorus") }, true,
            { "0 Song A {x}", "16 > CHORUS", "48 > VERSE", "80 SONG END" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        LiveSetBuilder b;
        b.nextPointeeId(100000);
        // Without the lane the track is left out altogether, which is a different case from a lane
        // that has no clip at 0.
        if (c.sectionsLane) {
            testsupport::TrackSpec& lane = b.midi("SECTIONS +CC");
            for (const ClipSpec& clip : c.laneClips)
                lane.withClip(clip);
        }
        // These are source beats: Verse stands at 16 and Chorus at 48. The plan below swaps them,
        // so the expected rows have CHORUS at 16 and VERSE at 48.
        const double times[] = { 0, 16, 48, 80 };
        for (size_t i = 0; i < c.sourceNames.size(); ++i)
            b.locator(times[i], c.sourceNames[i]);
        std::unique_ptr<ALSDocument> doc = b.document();
        Plan plan;
        plan.placed = { locatorSection("Intro", 0, 16, 0), locatorSection("Chorus", 16, 48, 48), locatorSection("Verse", 48, 80, 16) };
        plan.outputEnd = 80;
        plan.sourceEnd = 80;

        rewriteLocators(doc->root(), plan);

        std::vector<std::string> rows;
        // Time and name together show the order of two locators at beat 0, where the title has to
        // come before the section.
        for (const LocatorRow& row : locators(*doc))
            rows.push_back(row.time + " " + row.name);
        EXPECT_EQ(rows, c.expected);
        EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("out.als")), "");
    }
}

TEST(RenderLocators, AListWithoutLocatorsGetsNone)
{
    LiveSetBuilder b;
    b.nextPointeeId(100000);
    b.midi("SECTIONS +CC").withClip(ClipSpec::spanning(0, 16, "Intro"));
    std::unique_ptr<ALSDocument> doc = b.document();
    // The plan brings sections and a title, so an empty result comes from the source having no
    // locators and not from a lack of things to write.
    Plan plan = reorderedPlan();
    plan.titleOverride = QStringLiteral("Warm up");

    rewriteLocators(doc->root(), plan);

    // The empty list element has to stay in the set; just its content is missing.
    EXPECT_TRUE(doc->liveSet().element("Locators/Locators"));
    EXPECT_TRUE(locators(*doc).empty());
}

} // namespace
