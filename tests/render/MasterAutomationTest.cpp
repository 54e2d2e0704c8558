/*
 * Checks how the tempo and meter envelopes of the master track are rewritten to follow a plan's
 * segments. Each segment either copies a window of the source song to a new beat or sets a tempo
 * and meter of its own, and rewriteMasterAutomation turns the list into events with steps at the
 * seams. The table tests build a set with known events, rewrite one parameter, and compare the
 * events after the initial one as text, then their Ids. The last test holds the call that rewrites
 * both lanes against two single calls, tempo first and meter second.
 */
#include "render/MasterAutomation.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/SectionSplice.h"
#include "foundation/Numbers.h"
#include "support/LiveSetBuilder.h"
#include "support/SavedSetChecks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace ArrangementRenderer;
using testsupport::LiveSetBuilder;

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Source 32-64 copied to 0 moves an event at source beat 48 to beat 16: its distance from srcStart
// is added to dstStart.
Segment copy(double srcStart, double srcEnd, double dstStart)
{
    return Segment { srcStart, srcEnd, dstStart };
}

// The source window gives such a segment its length: 0-16 placed at 32 holds its override until
// 48. Without a meter argument no meter override is set.
Segment overriding(double srcStart, double srcEnd, double dstStart, std::optional<double> bpm,
    std::optional<TimeSignature> meter = std::nullopt)
{
    Segment s { srcStart, srcEnd, dstStart, true };
    s.tempoOverride = bpm;
    s.meterOverride = meter;
    return s;
}

// The events after the initial one, as (Time, Value) texts.
Events timedEvents(const ALSDocument& doc, const char* parameter)
{
    // The initial event lies far before the song, at a beat below -1000000, and is left out here.
    // A Time that can't be parsed counts as 0, so such an event stays in the list and fails the
    // comparison instead of vanishing from it.
    Events out;
    for (const XMLElement& e : SectionSplice::masterEnvelopeEvents(doc.root(), parameter))
        if (tressom::parseDouble(e.attributeValue("Time").value_or("")).value_or(0) > -1000000)
            out.emplace_back(e.attributeValue("Time").value_or("?"), e.attributeValue("Value").value_or("?"));
    return out;
}

// The new events count up from one above every other Id of the set.
void expectFreshIds(const ALSDocument& doc, const char* parameter)
{
    // The nodes are collected first so that the walk over the whole set can leave them out;
    // otherwise the highest Id found would be that of the new events themselves.
    std::set<pugi::xml_node> fresh;
    std::vector<int64_t> ids;
    for (const XMLElement& e : SectionSplice::masterEnvelopeEvents(doc.root(), parameter))
        if (tressom::parseDouble(e.attributeValue("Time").value_or("")).value_or(0) > -1000000) {
            fresh.insert(e.node());
            // An event without a readable Id gives -1, which can't equal an expected number, since
            // those start at 1 or above.
            ids.push_back(tressom::parseInt64(e.attributeValue("Id").value_or("")).value_or(-1));
        }
    // The initial event isn't among the fresh nodes, so its Id counts towards the highest one.
    int64_t highest = 0;
    doc.root().forEachElement([&](const XMLElement& e) {
        if (!fresh.contains(e.node()))
            if (std::optional<int64_t> id = tressom::parseInt64(e.attributeValue("Id").value_or("")))
                highest = std::max(highest, *id);
    });
    // Ids must rise in the order of the lane without gaps: with 500 as the highest other Id, three
    // events get 501, 502 and 503. A lane without timed events passes.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], highest + 1 + int64_t(i)) << parameter << " event " << i;
}

// Sets the exact text, so that a case can start from "120" or from "120.0".
void setInitialValue(const ALSDocument& doc, const char* parameter, const std::string& value)
{
    for (XMLElement e : SectionSplice::masterEnvelopeEvents(doc.root(), parameter))
        if (tressom::parseDouble(e.attributeValue("Time").value_or("")).value_or(0) < -1000000)
            e.setAttribute("Value", value);
}

// A change of value at one beat is written as two events with the same time, first the value held
// until then and then the new one. A single event would make the tempo ramp towards it.
TEST(MasterAutomation, TempoFollowsThePlanWithOverridesAsSteps)
{
    struct Case {
        const char* what;
        std::string initial;
        std::vector<std::pair<double, double>> tempoEvents;
        std::vector<Segment> segments;
        Events expected;
    };
    // Copied events keep the song's text ("110"), while overrides and calculated values are
    // printed with a decimal ("90.0", "108.0"). An override of 120 therefore writes nothing over
    // "120.0" but a step over "120". For the window starting at 20, the ramp from 110 at 16 to 130
    // at 32 has covered a quarter of its way, giving 115, and the event at 32 lands on 12. At the
    // seam on 16 the first event is the 110 held before it and the second is the next window's own
    // 100.
    const std::vector<Case> cases {
        { "override restates the initial text", "120", {}, { overriding(0, 16, 32, 90) },
            { { "32.0", "120" }, { "32.0", "90.0" } } },
        { "values compare as text: equal", "120.0", {}, { overriding(0, 16, 32, 120) }, {} },
        { "values compare as text: differing", "120", {}, { overriding(0, 16, 32, 120) },
            { { "32.0", "120" }, { "32.0", "120.0" } } },
        { "a second equal override writes nothing", "120", {}, { overriding(0, 16, 32, 90), overriding(0, 16, 40, 90) },
            { { "32.0", "120" }, { "32.0", "90.0" } } },
        // 100 ramps to 110 over 0-40: 108 at 32.
        { "copy after an override steps back at its start", "120", { { 0, 100 }, { 40, 110 } },
            { copy(0, 32, 0), overriding(0, 16, 32, 90), copy(32, 64, 48) },
            { { "0.0", "100" }, { "32.0", "108.0" }, { "32.0", "90.0" }, { "48.0", "90.0" }, { "48.0", "108.0" },
                { "56.0", "110" } } },
        { "a window starting between events takes the ramp's value there", "120",
            { { 0, 100 }, { 16, 110 }, { 32, 130 } }, { copy(20, 40, 0) }, { { "0.0", "115.0" }, { "12.0", "130" } } },
        { "an event at srcEnd is copied by the last window only", "120", { { 0, 100 }, { 16, 110 } },
            { copy(0, 16, 0), copy(0, 16, 16) },
            { { "0.0", "100" }, { "16.0", "110" }, { "16.0", "100" }, { "32.0", "110" } } },
        { "a seam steps from the value held before it", "120", { { 0, 100 }, { 8, 110 } },
            { copy(0, 16, 0), copy(0, 16, 16) },
            { { "0.0", "100" }, { "8.0", "110" }, { "16.0", "110" }, { "16.0", "100" }, { "24.0", "110" } } },
        { "no segments keeps only the initial event", "120", { { 0, 100 }, { 8, 110 } }, {}, {} },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        LiveSetBuilder b;
        // Puts the set's next pointee Id far above the Ids in use, before new events are numbered
        // and the saved set is checked.
        b.nextPointeeId(100000);
        for (const auto& [time, bpm] : c.tempoEvents)
            b.tempoEvent(time, bpm);
        std::unique_ptr<ALSDocument> doc = b.document();
        // Must come before the rewrite, which compares values with this text.
        setInitialValue(*doc, "Tempo", c.initial);
        Plan plan;
        plan.segments = c.segments;

        rewriteMasterAutomation(doc->root(), plan, "Tempo");

        EXPECT_EQ(timedEvents(*doc, "Tempo"), c.expected) << c.what;
        expectFreshIds(*doc, "Tempo");
        // Rewriting one parameter must leave the other envelope without new events.
        EXPECT_EQ(timedEvents(*doc, "TimeSignature"), Events {}) << c.what;
        // An empty text means that the check of the saved set found nothing to report.
        EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("out.als")), "") << c.what;
    }
}

// The expected values fit 99 times the denominator's power of two plus the numerator less one: 7/8
// gives 3 * 99 + 6 = 303, 4/1 gives 0 + 3 = 3 and 4/4 gives 2 * 99 + 3 = 201.
TEST(MasterAutomation, MeterOverridesWriteLiveEncodedValues)
{
    struct Case {
        TimeSignature meter;
        Events expected;
    };
    const std::vector<Case> cases {
        { { 7, 8 }, { { "32.0", "201" }, { "32.0", "303" } } },
        { { 4, 1 }, { { "32.0", "201" }, { "32.0", "3" } } },
        { { 4, 4 }, {} },
    };
    // The default set is in 4/4, so 201 is the value held before the step at 32, and an override
    // to 4/4 changes nothing and writes no event.
    for (const Case& c : cases) {
        std::unique_ptr<ALSDocument> doc = LiveSetBuilder().document();
        Plan plan;
        plan.segments = { copy(0, 32, 0), overriding(0, 16, 32, 90, c.meter) };
        rewriteMasterAutomation(doc->root(), plan, "TimeSignature");
        EXPECT_EQ(timedEvents(*doc, "TimeSignature"), c.expected) << c.meter.description().toStdString();
        expectFreshIds(*doc, "TimeSignature");
    }
}

// A copy window whose source starts before the song's first timed event plays the song's
// initial value: where the window before left another one in force, it steps back at the seam
// instead of ramping from it or keeping it. Windows whose value already holds, and a plan that
// plays the song as it is, write nothing new.
TEST(MasterAutomation, CopyWindowsBeforeTheFirstEventRestateTheInitialValue)
{
    struct Case {
        const char* what;
        const char* parameter;
        // Holds BPM for the tempo and the encoded meter for the time signature, which is cast to
        // int when the set is built.
        double initial;
        std::vector<std::pair<double, double>> events;
        std::vector<Segment> segments;
        Events expected;
    };
    // A 100 BPM 4/4 song: Intro 0-16, Verse 16-48, Bridge 48-80 at 140 in 3/4, Outro 80-96.
    const std::vector<std::pair<double, double>> bridgeTempo { { 48, 100 }, { 48, 140 }, { 80, 140 }, { 80, 100 } };
    // Pairs at one beat again, so that the bridge begins and ends with a step: 200 stands for 3/4
    // and 201 for 4/4.
    const std::vector<std::pair<double, double>> bridgeMeter { { 48, 201 }, { 48, 200 }, { 80, 200 }, { 80, 201 } };
    // Intro, Verse, Bridge, Verse.
    const std::vector<Segment> repeat { copy(0, 16, 0), copy(16, 48, 16), copy(48, 80, 48), copy(16, 48, 80) };
    // In the repeat the second verse plays source 16-48 at 80-112. No event precedes beat 48 in
    // the song, so its value is the initial 100, and the bridge's 140 must be stepped down at 80.
    // The pair at source 48 lies on the end of the last window and is copied to 112. In the swap
    // the window from 16 brings the step at source 20 to beat 4; the window from 0 then steps from
    // 140 back to 100 at 16, and the event at source 8 lands on 24.
    const std::vector<Case> cases {
        { "a verse repeated after a faster bridge", "Tempo", 100, bridgeTempo, repeat,
            { { "48.0", "100" }, { "48.0", "140" }, { "80.0", "140" }, { "80.0", "100" }, { "112.0", "100" },
                { "112.0", "140" } } },
        { "a verse repeated after a 3/4 bridge", "TimeSignature", 201, bridgeMeter, repeat,
            { { "48.0", "201" }, { "48.0", "200" }, { "80.0", "200" }, { "80.0", "201" }, { "112.0", "201" },
                { "112.0", "200" } } },
        { "a swap", "Tempo", 100, { { 8, 100 }, { 20, 100 }, { 20, 140 } }, { copy(16, 32, 0), copy(0, 16, 16) },
            { { "0.0", "100" }, { "4.0", "100" }, { "4.0", "140" }, { "16.0", "140" }, { "16.0", "100" },
                { "24.0", "100" } } },
        { "the initial value already holds", "Tempo", 100, bridgeTempo,
            { copy(0, 16, 0), copy(0, 16, 16), copy(16, 40, 32) }, {} },
        { "the song as it is", "Tempo", 100, bridgeTempo, { copy(0, 96, 0) },
            { { "48.0", "100" }, { "48.0", "140" }, { "80.0", "140" }, { "80.0", "100" } } },
        { "the song as it is, meter", "TimeSignature", 201, bridgeMeter, { copy(0, 96, 0) },
            { { "48.0", "201" }, { "48.0", "200" }, { "80.0", "200" }, { "80.0", "201" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Chooses which envelope of the builder gets the values, since one table serves both
        // parameters.
        const bool tempo = std::string(c.parameter) == "Tempo";
        LiveSetBuilder b;
        b.nextPointeeId(100000);
        tempo ? b.tempo(c.initial) : b.meter(int(c.initial));
        for (const auto& [time, value] : c.events)
            tempo ? b.tempoEvent(time, value) : b.meterEvent(time, int(value));
        std::unique_ptr<ALSDocument> doc = b.document();
        Plan plan;
        plan.segments = c.segments;

        rewriteMasterAutomation(doc->root(), plan, c.parameter);

        EXPECT_EQ(timedEvents(*doc, c.parameter), c.expected);
        expectFreshIds(*doc, c.parameter);
    }
}

// Tempo ramps linearly between events at different beats. A copy window plays the ramp's value
// at its source start and is cut at the ramp's value at its source end, so the tempo inside every
// window is the song's; the window after steps from there to its own. The meter only steps.
TEST(MasterAutomation, CopyWindowsCutTempoRampsAtTheirValues)
{
    struct Case {
        const char* what;
        const char* parameter;
        std::vector<Segment> segments;
        Events expected;
    };
    // A 110 BPM song ramping to 130 over 16-48: 115 at 24, 120 at 32, 125 at 40.
    const std::vector<Case> cases {
        { "a window starting inside the ramp", "Tempo", { copy(32, 64, 0) }, { { "0.0", "120.0" }, { "16.0", "130" } } },
        { "a window after the ramp steps back to its own tempo", "Tempo", { copy(16, 48, 0), copy(0, 16, 32) },
            { { "0.0", "110" }, { "32.0", "130" }, { "32.0", "110" }, { "48.0", "110" } } },
        { "a window ending inside the ramp", "Tempo", { copy(0, 32, 0), copy(48, 64, 32) },
            { { "16.0", "110" }, { "32.0", "120.0" }, { "32.0", "130" } } },
        { "a window inside the ramp at both ends", "Tempo", { copy(24, 40, 0), copy(0, 16, 16) },
            { { "0.0", "115.0" }, { "16.0", "125.0" }, { "16.0", "110" }, { "32.0", "110" } } },
        { "a swap across the ramp", "Tempo", { copy(32, 64, 0), copy(0, 32, 32) },
            { { "0.0", "120.0" }, { "16.0", "130" }, { "32.0", "130" }, { "32.0", "110" }, { "48.0", "110" },
                { "64.0", "120.0" } } },
        { "a window continuing the one before adds only the cut", "Tempo", { copy(0, 32, 0), copy(32, 64, 32) },
            { { "16.0", "110" }, { "32.0", "120.0" }, { "48.0", "130" } } },
        { "the song as it is", "Tempo", { copy(0, std::numeric_limits<double>::infinity(), 0) },
            { { "16.0", "110" }, { "48.0", "130" } } },
        // 4/4 from 16, 3/4 from 48.
        { "meter values only step", "TimeSignature", { copy(32, 64, 0), copy(0, 32, 32) },
            { { "0.0", "201" }, { "16.0", "200" }, { "32.0", "200" }, { "32.0", "201" }, { "48.0", "201" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSetBuilder b;
        b.nextPointeeId(100000);
        // The event at 16 repeats the initial tempo and so marks where the ramp begins.
        b.tempo(110).tempoEvent(16, 110).tempoEvent(48, 130);
        // Changes on the same beats as the tempo, so the same windows show a ramp in one lane and
        // a step in the other.
        b.meter(201).meterEvent(16, 201).meterEvent(48, 200);
        std::unique_ptr<ALSDocument> doc = b.document();
        Plan plan;
        plan.segments = c.segments;

        rewriteMasterAutomation(doc->root(), plan, c.parameter);

        EXPECT_EQ(timedEvents(*doc, c.parameter), c.expected);
        expectFreshIds(*doc, c.parameter);
    }
}

// Without timed events the initial value holds everywhere in the song, so each window starts with
// the value already in force, in whatever order they are played.
TEST(MasterAutomation, AnInitialOnlyEnvelopeStaysUnderAReorderingPlan)
{
    std::unique_ptr<ALSDocument> doc = LiveSetBuilder().document();
    const std::string before = doc->xmlText();
    Plan plan;
    plan.segments = { copy(32, 64, 0), copy(0, 32, 32) };
    rewriteMasterAutomation(doc->root(), plan, "Tempo");
    rewriteMasterAutomation(doc->root(), plan, "TimeSignature");
    // Comparing the full text also catches changes elsewhere, such as Ids or number formats.
    EXPECT_EQ(doc->xmlText(), before);
}

// The render's form of both lanes searches the Ids outside the master track once; it must number
// the new events as the two calls do, also when a removed event held the highest Id of the set
// and when the meter's Ids follow the tempo's.
TEST(MasterAutomation, BothLanesAtOnceNumberTheirEventsAsTwoCallsDo)
{
    // The segments of a plan join without gaps: in the first one the loop of 12 beats starts at
    // 32, so the next window starts at 44.
    const std::vector<std::pair<const char*, std::vector<Segment>>> plans {
        { "re-ordered with a click loop", { copy(32, 64, 0), overriding(0, 12, 32, 90, TimeSignature { 6, 8 }), copy(0, 32, 44) } },
        { "re-ordered", { copy(16, 64, 0), copy(0, 16, 48) } },
        { "a click loop alone", { overriding(0, 12, 0, 90, TimeSignature { 6, 8 }) } },
    };
    for (const auto& [what, segments] : plans) {
        SCOPED_TRACE(what);
        LiveSetBuilder b;
        // Gives the set a track with a clip, and so elements outside the master track.
        b.midi("Keys").withClip(testsupport::ClipSpec::at(0, 64));
        b.tempoEvent(8, 100).tempoEvent(40, 140).meterEvent(40, 302);
        std::unique_ptr<ALSDocument> separate = b.document();
        // The old tempo events hold the highest Ids of the set.
        int64_t raised = 90000;
        // The initial event is renumbered as well, to 90000, and the timed ones follow from 90001.
        for (XMLElement e : SectionSplice::masterEnvelopeEvents(separate->root(), "Tempo"))
            e.setAttribute("Id", std::to_string(raised++));
        // Parsed from the text after the renumbering, so both documents start out identical and
        // any difference comes from the calls.
        std::unique_ptr<ALSDocument> together = ALSDocument::fromXMLText(separate->xmlText());
        // Has to be taken before the rewrites, while the old events still count.
        const int64_t highestBefore = ALSMerger::highestId(separate->root());
        Plan plan;
        plan.segments = segments;

        rewriteMasterAutomation(separate->root(), plan, "Tempo");
        rewriteMasterAutomation(separate->root(), plan, "TimeSignature");
        rewriteMasterAutomation(together->root(), plan);

        EXPECT_EQ(together->xmlText(), separate->xmlText());
        // The meter lane, written last, counts on from everything else, the tempo's new events too.
        expectFreshIds(*together, "TimeSignature");
        // The old events held the highest Ids: the new ones reuse them.
        const std::vector<XMLElement> tempo = SectionSplice::masterEnvelopeEvents(together->root(), "Tempo");
        // Index 0 is the initial event, which the rewrite keeps, so index 1 is the first new one
        // and has to exist before it is read.
        ASSERT_GT(tempo.size(), 1u);
        // The old timed events end at 90002. Once they are removed, the initial event's 90000 is
        // the highest Id left, and numbering resumes at 90001.
        EXPECT_LE(tressom::parseInt64(tempo[1].attributeValue("Id").value_or("")).value_or(0), highestBefore);
    }
}

} // namespace
