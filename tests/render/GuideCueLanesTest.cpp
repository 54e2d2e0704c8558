/*
 * Builds a set in memory with one guide lane and an optional rack of named pads, runs one lane
 * writer over it with a hand-made Plan, and compares the whole lane as text. Because the whole
 * lane is compared, a cue that is lost, doubled, out of order or wrongly changed fails the test.
 * Cues written at a new beat print with a decimal, as in 4.0-5.0, while clips already in the lane
 * keep their own text, as in 28-29. The number after a name is the key the clip plays, which the
 * rack stores as 128 minus that key.
 */
#include "render/GuideCueLanes.h"

#include "document/ALSDocument.h"
#include "foundation/Numbers.h"
#include "render/ClipWindows.h"
#include "support/LaneWriterFixtures.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::ClipSpec;
using testsupport::KeyTrackSpec;
using testsupport::LiveSetBuilder;

namespace {

using Pads = std::vector<std::pair<std::string, std::string>>;

// A little under 1e-6 (2^-21), exact in binary so the written texts are fixed.
constexpr double justUnder = 1.0 / (1 << 21);

// A guide clip playing one pad per key given.
ClipSpec cue(double start, double end, const std::string& name, std::vector<int> keys = { 60 })
{
    // The number of keys matters beyond the sound: a clip with exactly one KeyTrack can serve as
    // the template for count words, one with two cannot.
    ClipSpec c = ClipSpec::spanning(start, end, name);
    for (int key : keys)
        c.keyTracks.push_back(KeyTrackSpec { key, { { 0, 0.25, 100 } } });
    return c;
}

// A set holding only a +GUIDE lane with those clips and a rack with those pads (name, ReceivingNote).
std::unique_ptr<ALSDocument> guideSet(const std::vector<ClipSpec>& clips, const Pads& pads = {})
{
    LiveSetBuilder b;
    testsupport::TrackSpec& guide = b.midi("+GUIDE").withDevice("DrumGroupDevice");
    for (const ClipSpec& c : clips)
        guide.withClip(c);
    std::unique_ptr<ALSDocument> doc = b.document();
    // The pads are added to the finished document, under a Branches element that is written even
    // when the pad list is empty.
    XMLElement branches = doc->root().firstDescendant("DrumGroupDevice").addChild("Branches");
    for (const auto& [name, note] : pads) {
        XMLElement branch = branches.addChild("DrumBranch");
        branch.addChild("Name").addChild("EffectiveName").setAttribute("Value", name);
        branch.addChild("BranchInfo").addChild("ReceivingNote").setAttribute("Value", note);
    }
    return doc;
}

// Pads for the cue names given, ReceivingNote 128 - note.
Pads padsFor(const std::vector<std::pair<std::string, int>>& notes)
{
    // Key 38 is stored as ReceivingNote 90, and reading the rack turns 90 back into 38.
    Pads pads;
    for (const auto& [name, note] : notes)
        pads.emplace_back(name, std::to_string(128 - note));
    return pads;
}

// "start-end NAME key…" per clip of the guide lane, in lane order.
std::vector<std::string> guideLaneText(const ALSDocument& doc)
{
    // A missing value prints as "?", so a damaged clip shows up as a readable difference in the
    // comparison.
    std::vector<std::string> out;
    for (const XMLElement& c : clipChildren(guideLane(doc.root()).childElements())) {
        std::string text = c.value("CurrentStart").value_or("?") + "-" + c.value("CurrentEnd").value_or("?") + " "
            + c.value("Name").value_or("?");
        for (const XMLElement& key : c.descendants("MidiKey"))
            text += " " + key.attributeValue("Value").value_or("?");
        out.push_back(text);
    }
    return out;
}

std::string clipXml(const std::string& name, int key, double length = 1)
{
    // Beat 3, Id 77 and LomId 9 are leftovers of the place the clip was copied from; a writer that
    // forgets to replace them is caught by the checks on beats, Id and LomId. Only the end depends
    // on the length: 2 gives a CurrentEnd of 5.
    const std::string end = tressom::formatNumber(3 + length);
    return "<MidiClip Id=\"77\" Time=\"3\"><LomId Value=\"9\"/><CurrentStart Value=\"3\"/><CurrentEnd Value=\"" + end
        + "\"/><Name Value=\"" + name + "\"/><Notes><KeyTracks><KeyTrack Id=\"0\"><Notes/><MidiKey Value=\""
        + std::to_string(key) + "\"/></KeyTrack></KeyTracks></Notes></MidiClip>";
}

Callout callout(const std::string& name, double lead, bool sectionName, bool count, int key = 60)
{
    // The lead counts back from the beat the callout belongs to: a lead of 4 before a section at
    // 60 starts the cue at 56.
    return Callout { clipXml(name, key), lead, 1, QString::fromStdString(name), sectionName, count };
}

using testsupport::placedSection;

PlacedSection countIn(double beat, double end, TimeSignature meter)
{
    // Index -1 is used here for parts that are not sections of the song's own map. The meter in
    // countBar sets the spacing of the count words, half a beat in 6/8 and one beat in 4/4.
    PlacedSection p = placedSection("COUNT-IN", -1, beat, end);
    p.countBar = meter;
    return p;
}

TEST(GuideCueLanes, PadMapFromTheRackBranches)
{
    // Names are matched without their {…} tags and outer spaces and in upper case, so "Chorus {2}"
    // and "CHORUS" are the same pad. Its note 92 gives key 36, and "+90" is read as 90 and gives
    // 38. "{only tag}" has nothing left once the tag is gone.
    const std::unique_ptr<ALSDocument> doc = guideSet({},
        { { "Chorus {2}", "92" }, { " verse ", "+90" }, { "CHORUS", "10" }, { "Bridge", "x" }, { "{only tag}", "80" },
            { "Outro", "" } });
    const QHash<QString, int64_t> pads = drumPadNotes(doc->root().firstDescendant("MidiTrack"));
    // The first branch of a name wins; unreadable notes and empty names give no pad.
    EXPECT_EQ(pads, (QHash<QString, int64_t> { { QStringLiteral("CHORUS"), 36 }, { QStringLiteral("VERSE"), 38 } }));
}

TEST(GuideCueLanes, CountsAndTheFirstSectionsCalloutsLeadIntoTheCountIn)
{
    // The song opens with a click loop: its count-in is the anchor of both the loop and Intro.
    const std::unique_ptr<ALSDocument> doc = guideSet({ cue(28, 29, "INTRO") });
    Plan plan;
    // Intro starts at 28, but its callouts count back from the count-in at 8: INTRO with lead 4
    // lands at 4, ONE at 6 and TWO at 7. Verse has no count-in before it, so VERSE and BRIDGE
    // count back from 60 and land at 56 and 57.
    plan.placed = { countIn(8, 12, { 4, 4 }), placedSection("Vamp", -1, 12, 28), placedSection("Intro", 0, 28, 60, 16),
        placedSection("Verse", 1, 60, 92, 48) };
    // The keys are source beats, matching the 16 of Intro and the 48 of Verse. The counts listed
    // under Verse move to the count-in at 8 as well: FIVE would start at -1, FOUR starts 2^-21
    // below 0, and ONE falls on the 6 that Intro's ONE already holds.
    const std::map<double, std::vector<Callout>> callouts {
        { 16, { callout("INTRO", 4, true, false), callout("ONE", 2, false, true), callout("TWO", 1, false, true) } },
        { 48,
            { callout("FIVE", 9, false, true), callout("FOUR", 8 + justUnder, false, true), callout("VERSE", 4, true, false),
                callout("BRIDGE", 3, false, false), callout("ONE", 2, false, true) } },
    };

    placeGuideCallouts(doc->root(), plan, callouts);

    // Counts of any section are spoken once, before the first real section; FIVE would start
    // below beat 0, FOUR just above -1e-6 stays; a count at a lead already spoken is not repeated.
    EXPECT_EQ(guideLaneText(*doc),
        (std::vector<std::string> { "-4.76837158203125e-07-0.9999995231628418 FOUR 60", "4.0-5.0 INTRO 60", "6.0-7.0 ONE 60",
            "7.0-8.0 TWO 60", "28-29 INTRO 60", "56.0-57.0 VERSE 60", "57.0-58.0 BRIDGE 60" }));
    // Index 2 is the new ONE and index 4 the lane's own INTRO at 28. ONE takes the very next Id
    // although FOUR and INTRO stand before it, so Ids need not rise in lane order.
    const std::vector<XMLElement> clips = clipChildren(guideLane(doc->root()).childElements());
    // Fresh clips: Ids above the lane's own, LomIds cleared, Time at the start.
    EXPECT_EQ(clips[2].attributeValue("Id"), std::to_string(tressom::parseInt64(clips[4].attributeValue("Id").value()).value() + 1));
    EXPECT_EQ(clips[2].value("LomId"), "0");
    EXPECT_EQ(clips[2].attributeValue("Time"), "6.0");
}

TEST(GuideCueLanes, ARenamedSectionsCalloutSaysItsNewName)
{
    struct Case {
        const char* label;
        Pads pads;
        std::string expected;
    };
    // With a pad for the new name, both name and key change. When the rack has named pads but none
    // for it, the name changes and the clip still plays 38. When no pad has a name, the callout
    // stays as it was.
    const std::vector<Case> cases {
        { "pad of the new name", padsFor({ { "CHORUS", 38 }, { "REFRAIN", 50 } }), "36.0-37.0 REFRAIN 50" },
        { "no pad of the new name", padsFor({ { "CHORUS", 38 } }), "36.0-37.0 REFRAIN 38" },
        { "no named pads", {}, "36.0-37.0 CHORUS 38" },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ALSDocument> doc = guideSet({}, c.pads);
        Plan plan;
        // Both sections come from source beat 80 and so share one callout, which is written before
        // each of them. "Refrain {Key: E}" has the cue key REFRAIN and differs from the callout;
        // "Chorus {2x}" still has the key CHORUS.
        plan.placed = { placedSection("Refrain {Key: E}", 2, 40, 72, 80), placedSection("Chorus {2x}", 2, 72, 104, 80) };
        placeGuideCallouts(doc->root(), plan, { { 80, { callout("CHORUS", 4, true, false, 38) } } });
        // A section keeping its cue key keeps its callout as it was.
        EXPECT_EQ(guideLaneText(*doc), (std::vector<std::string> { c.expected, "68.0-69.0 CHORUS 38" })) << c.label;
    }
}

TEST(GuideCueLanes, CalloutsFollowTheNearestSectionStart)
{
    struct Case {
        double srcBeat;
        std::vector<std::string> expected;
    };
    // The keys are SECTIONS clip starts; a card's beat may drift from them by less than 0.001.
    const std::vector<Case> cases {
        { 48, { "96.0-97.0 B 60" } },
        { 47.9999999, { "96.0-97.0 B 60" } },
        { 48.0006, { "96.0-97.0 B 60" } },
        { 48.0009, { "96.0-97.0 C 60" } },
        { 47.95, {} },
        { 64.0009, { "96.0-97.0 D 60" } },
        { 64.001, {} },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ALSDocument> doc = guideSet({});
        Plan plan;
        // No key lies near beat 0, so Intro adds no cue and every expected text comes from Chorus,
        // at 100 - 4 = 96.
        plan.placed = { placedSection("Intro", 0, 0, 100, 0), placedSection("Chorus", 1, 100, 132, c.srcBeat) };
        placeGuideCallouts(doc->root(), plan,
            { { 47.9, { callout("A", 4, false, false) } }, { 48, { callout("B", 4, false, false) } },
                { 48.0015, { callout("C", 4, false, false) } }, { 64, { callout("D", 4, false, false) } } });
        EXPECT_EQ(guideLaneText(*doc), c.expected) << c.srcBeat;
    }
}

TEST(GuideCueLanes, TheCueBeforeASkippedSectionAnnouncesTheOneThatPlays)
{
    struct Case {
        const char* label;
        Pads pads;
        std::string retargeted;
    };
    // The outcomes differ from those of a renamed section. If the rack has named pads but none for
    // Outro, the cue stays wholly unchanged, so its name and its sound keep agreeing. If no pad
    // has a name, only the clip's name changes and key 38 stays.
    const std::vector<Case> cases {
        { "pad of the announced section", padsFor({ { "CHORUS", 38 }, { "OUTRO", 39 } }), "12-13 Outro 39" },
        { "no pad for it: the plan has warned", padsFor({ { "CHORUS", 38 } }), "12-13 CHORUS 38" },
        { "no named pads", {}, "12-13 Outro 38" },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ALSDocument> doc = guideSet(
            { cue(8, 9, "CHORUS", { 38 }), cue(12, 13, "CHORUS", { 38 }), cue(13, 14, "CLAP", { 40 }), cue(15, 16, "OUTRO", { 39 }) },
            c.pads);
        Plan plan;
        // The bar before the skipped Chorus runs from 12 to 16. The CHORUS at 8 is too early to
        // change, CLAP is no section name, and the OUTRO at 15 already names the section that
        // plays.
        plan.placed = { placedSection("Verse", 0, 0, 16, 0), placedSection("Chorus", 1, 16, 32, 16), placedSection("Outro", 2, 32, 48, 32) };
        // Verse carries the name to announce, since the cue to change sounds while Verse is still
        // playing.
        plan.placed[0].announce = QStringLiteral("Outro");
        plan.placed[1].flags.skip = true;

        retargetAnnouncements(doc->root(), plan);

        // Only section names in the bar before the skipped section change.
        EXPECT_EQ(guideLaneText(*doc),
            (std::vector<std::string> { "8-9 CHORUS 38", c.retargeted, "13-14 CLAP 40", "15-16 OUTRO 39" }))
            << c.label;
    }
}

TEST(GuideCueLanes, CountBarsOverAClickLoopsCountIn)
{
    struct Case {
        const char* label;
        PlacedSection section;
        double templateLength;
        Pads pads;
        std::vector<std::string> expected;
    };
    // Of two 4/4 bars the first is counted in halves, ONE at 64 and TWO at 66, and the last on
    // every beat; a single bar gets the full count. A word is as long as the template but no
    // longer than one step, so a template of 1 beat is cut to 0.5 in 6/8, and a template of 0.1 is
    // raised to 0.25. A word without a pad leaves its beat silent: FOUR stays at 3 when THREE is
    // missing.
    const std::vector<Case> cases {
        { "4/4, two bars", countIn(64, 72, { 4, 4 }), 1, {},
            { "64.0-65.0 ONE", "66.0-67.0 TWO", "68.0-69.0 ONE", "69.0-70.0 TWO", "70.0-71.0 THREE", "71.0-72.0 FOUR" } },
        { "a shorter template", countIn(0, 4, { 4, 4 }), 0.5,
            {}, { "0.0-0.5 ONE", "1.0-1.5 TWO", "2.0-2.5 THREE", "3.0-3.5 FOUR" } },
        { "never under a quarter beat", countIn(0, 2, { 2, 4 }), 0.1, {}, { "0.0-0.25 ONE", "1.0-1.25 TWO" } },
        { "6/8", countIn(0, 3, { 6, 8 }), 1, {},
            { "0.0-0.5 ONE", "0.5-1.0 TWO", "1.0-1.5 THREE", "1.5-2.0 FOUR", "2.0-2.5 FIVE", "2.5-3.0 SIX" } },
        { "9/8 stops at SEVEN", countIn(0, 4.5, { 9, 8 }), 1, {},
            { "0.0-0.5 ONE", "0.5-1.0 TWO", "1.0-1.5 THREE", "1.5-2.0 FOUR", "2.0-2.5 FIVE", "2.5-3.0 SIX", "3.0-3.5 SEVEN" } },
        { "words the rack lacks", countIn(0, 4, { 4, 4 }), 1, padsFor({ { "ONE", 40 }, { "TWO", 41 }, { "FOUR", 43 } }),
            { "0.0-1.0 ONE 40", "1.0-2.0 TWO 41", "3.0-4.0 FOUR 43" } },
    };
    for (const Case& c : cases) {
        // The first clip with one KeyTrack is the template, a two-pad clip before it is not.
        const std::unique_ptr<ALSDocument> doc
            = guideSet({ cue(200, 201, "BOTH", { 61, 62 }), cue(300, 300 + c.templateLength, "KEY", { 60 }) }, c.pads);
        Plan plan;
        plan.placed = { placedSection("Intro", 0, 0, 16, 0), c.section };
        // With no template passed in, the writer has to find one in the lane. Intro has no count
        // bar and gets no words.
        writeCountBarCues(doc->root(), plan, std::nullopt);
        std::vector<std::string> expected = c.expected;
        // Without named pads every word plays the template's key, 60. The case with pads lists its
        // own keys.
        if (c.pads.empty())
            for (std::string& e : expected)
                e += " 60";
        // The clips that were in the lane stay, and they come last because each count word ends by
        // beat 72.
        expected.push_back("200-201 BOTH 61 62");
        expected.push_back("300-" + tressom::formatNumber(300 + c.templateLength) + " KEY 60");
        EXPECT_EQ(guideLaneText(*doc), expected) << c.label;
    }
}

TEST(GuideCueLanes, CountBarsFromTheTemplateReadBeforeTheRewrite)
{
    Plan plan;
    plan.placed = { countIn(0, 2, { 2, 4 }) };
    // Nothing can be copied here: the lane is empty and no template is passed, so the writer adds
    // no words and does not fail.
    const std::unique_ptr<ALSDocument> empty = guideSet({});
    writeCountBarCues(empty->root(), plan, std::nullopt);
    EXPECT_EQ(guideLaneText(*empty), std::vector<std::string> {});

    // The lane is still empty, so these words come from the clip passed in. It is 2 beats long and
    // is cut to the one-beat step of 2/4, while its key 45 is kept.
    writeCountBarCues(empty->root(), plan, clipXml("KEY", 45, 2));
    EXPECT_EQ(guideLaneText(*empty), (std::vector<std::string> { "0.0-1.0 ONE 45", "1.0-2.0 TWO 45" }));
}

TEST(GuideCueLanes, CountInWordsBeforeACountedInSection)
{
    struct Case {
        const char* label;
        TimeSignature meter;
        double beat;
        std::vector<std::string> expected;
    };
    const Pads all = padsFor({ { "ONE", 40 }, { "TWO", 41 }, { "THREE", 42 }, { "FOUR", 43 }, { "FIVE", 44 }, { "SIX", 45 },
        { "SEVEN", 46 }, { "EIGHT", 47 } });
    // The words fill the bar before the section, but ONE is never written: in 3/4 before beat 12
    // the bar starts at 9, and TWO follows at 10. A 1/4 bar gets the same single TWO as 2/4. EIGHT
    // has a pad, yet 9/8 still ends with SEVEN. Before beat 1.5 in 4/4, TWO and THREE would start
    // at -1.5 and -0.5, so only FOUR at 0.5 is left.
    const std::vector<Case> cases {
        { "3/4", { 3, 4 }, 12, { "10.0-11.0 TWO 41", "11.0-12.0 THREE 42" } },
        { "2/4", { 2, 4 }, 12, { "11.0-12.0 TWO 41" } },
        { "1/4", { 1, 4 }, 12, { "11.0-12.0 TWO 41" } },
        { "9/8 stops at SEVEN", { 9, 8 }, 12,
            { "8.0-8.5 TWO 41", "8.5-9.0 THREE 42", "9.0-9.5 FOUR 43", "9.5-10.0 FIVE 44", "10.0-10.5 SIX 45",
                "10.5-11.0 SEVEN 46" } },
        { "words before beat 0 are dropped", { 4, 4 }, 1.5, { "0.5-1.5 FOUR 43" } },
        { "a word just above -1e-6 stays", { 4, 4 }, 1 - justUnder, { "-4.76837158203125e-07-0.9999995231628418 FOUR 43" } },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ALSDocument> doc = guideSet({ cue(200, 201, "KEY", { 60 }) }, all);
        Plan plan;
        // These words take their meter from the bar map, unlike the count bars above, which take
        // it from the section's countBar.
        plan.barMap = BarMap({ { 0, c.meter } });
        plan.placed = { placedSection("Intro", 0, 0, c.beat, 0), placedSection("Verse", 1, c.beat, c.beat + 32, 16) };
        // Only sections with this flag get words before them, and the meter alone does not ask for
        // any.
        plan.placed[1].countIn = true;
        writeCountInWords(doc->root(), plan);
        std::vector<std::string> expected = c.expected;
        expected.push_back("200-201 KEY 60");
        EXPECT_EQ(guideLaneText(*doc), expected) << c.label;
    }
}

TEST(GuideCueLanes, CountInWordsNeedAOnePadTemplateAndTheirPads)
{
    Plan plan;
    // The bar map is left at its default, which counts as 4/4 here: before beat 8 the words would
    // fall on 5, 6 and 7.
    plan.placed = { placedSection("Verse", 0, 8, 40, 16) };
    plan.placed[0].countIn = true;

    // The pads are all there, so the two-key clip is the only reason that nothing is written.
    const std::unique_ptr<ALSDocument> twoPads
        = guideSet({ cue(0, 1, "BOTH", { 61, 62 }) }, padsFor({ { "TWO", 41 }, { "THREE", 42 }, { "FOUR", 43 } }));
    writeCountInWords(twoPads->root(), plan);
    EXPECT_EQ(guideLaneText(*twoPads), (std::vector<std::string> { "0-1 BOTH 61 62" }));

    // Now the template fits but the rack names no pads. Count bars would fall back to the
    // template's key here; these words are left out instead.
    const std::unique_ptr<ALSDocument> noPads = guideSet({ cue(0, 1, "KEY") });
    writeCountInWords(noPads->root(), plan);
    EXPECT_EQ(guideLaneText(*noPads), (std::vector<std::string> { "0-1 KEY 60" }));

    // The missing THREE leaves beat 6 silent, and FOUR does not move up to fill it.
    const std::unique_ptr<ALSDocument> noThree = guideSet({ cue(0, 1, "KEY") }, padsFor({ { "TWO", 41 }, { "FOUR", 43 } }));
    writeCountInWords(noThree->root(), plan);
    EXPECT_EQ(guideLaneText(*noThree), (std::vector<std::string> { "0-1 KEY 60", "5.0-6.0 TWO 41", "7.0-8.0 FOUR 43" }));
}

} // namespace
