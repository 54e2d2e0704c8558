/*
 * Checks how clips are cut, shifted, sliced, faded and sorted when parts of an arrangement are
 * moved to a new place. The tests build clips as short XML texts, run one operation on the parsed
 * element and read the values back, so no set file is involved. Cuts on warped clips are compared
 * with the merger's own warp functions, so the two must stay in step. The later tests cover where
 * slices end, the fades at a seam, clip order, and the readers that find the looping clip a click
 * loop can copy.
 */
#include "render/ClipWindows.h"

#include "document/ALSDocument.h"
#include "merger/TempoClock.h"
#include "merger/WarpMarkers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace ArrangementRenderer;

namespace {

// Writes a number without needless zeros: 8 starts as 8.000000, loses its zeros and then the bare
// point, while 32.01 keeps its decimals. Anything finer than six decimals is lost.
std::string n(double v)
{
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// A clip with its span, loop region and whatever else `extra` holds.
std::string clipText(const char* kind, double start, double end, double loopStart, double loopEnd, bool loopOn,
    const std::string& extra = {})
{
    // OutMarker and the hidden loop bounds start out equal to the visible loop bounds, so a cut
    // that moves one of them and forgets its partner shows up in the comparison.
    return std::string("<") + kind + " Id=\"3\" Time=\"" + n(start) + "\"><CurrentStart Value=\"" + n(start)
        + "\" /><CurrentEnd Value=\"" + n(end) + "\" /><Loop><LoopStart Value=\"" + n(loopStart) + "\" /><LoopEnd Value=\""
        + n(loopEnd) + "\" /><LoopOn Value=\"" + (loopOn ? "true" : "false") + "\" /><OutMarker Value=\"" + n(loopEnd)
        + "\" /><HiddenLoopStart Value=\"" + n(loopStart) + "\" /><HiddenLoopEnd Value=\"" + n(loopEnd)
        + "\" /></Loop><Name Value=\"c\" />" + extra + "</" + kind + ">";
}

// Holds the document for as long as its element is in use. The element is simply the root, also
// where the text has an event list and not a clip at the top.
struct Doc {
    std::unique_ptr<ALSDocument> doc;
    XMLElement clip() const { return doc->root(); }
};

Doc parse(const std::string& text)
{
    return Doc { ALSDocument::fromXMLText(text) };
}

// The values a cut may touch, by name ("Time" is the attribute).
std::map<std::string, std::string> values(const XMLElement& clip)
{
    // A missing value becomes a dash, so one that is added or removed by a cut also counts as a
    // change.
    std::map<std::string, std::string> v;
    v["Time"] = clip.attributeValue("Time").value_or("-");
    for (const char* name : { "CurrentStart", "CurrentEnd" })
        v[name] = clip.value(name).value_or("-");
    for (const char* name : { "LoopStart", "LoopEnd", "OutMarker", "HiddenLoopStart", "HiddenLoopEnd" })
        v[name] = clip.value(std::string("Loop/") + name).value_or("-");
    return v;
}

// At this tempo a beat lasts half a second, which the fade test below relies on.
const TempoMap tempo120 = TempoMap::constant(120);

TEST(ClipWindowCuts, ChangeOnlyWhatTheCutNeeds)
{
    struct Case {
        const char* label;
        std::string clip;
        std::function<void(XMLElement)> cut;
        std::map<std::string, std::string> changed;
    };
    const Case cases[] = {
        { "looping bar over 8 bars cut to bars 3-5", clipText("MidiClip", 0, 32, 0, 4, true),
            [](XMLElement c) {
                // Beat 8 is exactly two passes into the 4-beat loop, so the clip still starts at
                // the top of its loop and the loop region stays as it was.
                trimClipStart(c, tempo120, 8);
                trimClipEnd(c, tempo120, 16);
            },
            { { "Time", "8.0" }, { "CurrentStart", "8.0" }, { "CurrentEnd", "16.0" } } },
        { "cut 2 beats later at its start", clipText("MidiClip", 0, 16, 0, 16, false),
            [](XMLElement c) { trimClipStart(c, tempo120, 2); },
            { { "Time", "2.0" }, { "CurrentStart", "2.0" }, { "LoopStart", "2.0" }, { "HiddenLoopStart", "2.0" } } },
        { "cut 2 beats earlier at its end", clipText("MidiClip", 0, 16, 0, 16, false),
            [](XMLElement c) { trimClipEnd(c, tempo120, 14); },
            { { "CurrentEnd", "14.0" }, { "LoopEnd", "14.0" }, { "OutMarker", "14.0" }, { "HiddenLoopEnd", "14.0" } } },
        { "a loop shorter than the cut keeps its end", clipText("MidiClip", 0, 16, 0, 4, false),
            [](XMLElement c) { trimClipEnd(c, tempo120, 12); }, { { "CurrentEnd", "12.0" } } },
        { "a start cut keeps a short loop's end", clipText("MidiClip", 0, 16, 0, 4, false),
            [](XMLElement c) { trimClipStart(c, tempo120, 2); },
            { { "Time", "2.0" }, { "CurrentStart", "2.0" }, { "LoopStart", "2.0" }, { "HiddenLoopStart", "2.0" } } },
        { "a tiny shift is none", clipText("MidiClip", 0, 16, 0, 16, false),
            [](XMLElement c) { shiftClip(c, 0.0000005); }, {} },
        { "a shift moves the span only", clipText("MidiClip", 0, 16, 0, 16, false),
            [](XMLElement c) { shiftClip(c, 4.5); },
            { { "Time", "4.5" }, { "CurrentStart", "4.5" }, { "CurrentEnd", "20.5" } } },
        { "unreadable values are skipped", "<MidiClip Time=\"x\"><CurrentStart Value=\"x\" /><CurrentEnd Value=\"16\" /></MidiClip>",
            [](XMLElement c) {
                // This clip has no loop values and its start is no number, so there is nothing for
                // the loop edits to change. The one readable value, CurrentEnd, is what the final
                // trim sets to 10.
                shiftClip(c, 2);
                capLoopEnd(c, 4);
                trimClipEnd(c, tempo120, 10);
            },
            { { "CurrentEnd", "10.0" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Doc d = parse(c.clip);
        // The expected values are read before the cut and then overlaid with the listed changes.
        // Whatever a case does not list must therefore stay the same down to its text; even
        // rewriting 16 as 16.0 would fail.
        std::map<std::string, std::string> expected = values(d.clip());
        for (const auto& [name, value] : c.changed)
            expected[name] = value;
        c.cut(d.clip());
        EXPECT_EQ(values(d.clip()), expected);
    }
}

TEST(ClipWindowCuts, WarpedClipsGoThroughTheMergersWarpEdits)
{
    const std::string text = clipText("AudioClip", 0, 32, 0, 32, false,
        "<IsWarped Value=\"true\" /><WarpMarkers><WarpMarker Id=\"0\" SecTime=\"0\" BeatTime=\"0\" />"
        "<WarpMarker Id=\"1\" SecTime=\"8\" BeatTime=\"16\" /><WarpMarker Id=\"2\" SecTime=\"16\" BeatTime=\"32\" />"
        "</WarpMarkers>");
    // Both clocks get the same tempo change at beat 16, since the cut takes one type and the
    // merger the other. The end cut at beat 20 lies beyond that change, at 8 s plus 4 beats of 90
    // BPM, while the start cut at beat 6 lies before it.
    const TempoMap tempo({ { 0, 120 }, { 16, 90 } });
    const ALSMerger::TempoClock clock({ { 0, 120 }, { 16, 90 } });

    Doc cut = parse(text);
    Doc byMerger = parse(text);
    trimClipEnd(cut.clip(), tempo, 20);
    ALSMerger::shiftWarpMarkers(byMerger.clip(), "20.0", clock, 20);
    EXPECT_EQ(cut.doc->xmlText(), byMerger.doc->xmlText());
    // Without this check the comparison above would also pass if neither side had changed
    // anything.
    EXPECT_NE(cut.doc->xmlText(), parse(text).doc->xmlText());

    cut = parse(text);
    byMerger = parse(text);
    trimClipStart(cut.clip(), tempo, 6);
    ALSMerger::retimeWarpMarkers(byMerger.clip(), "6.0", clock, 6);
    EXPECT_EQ(cut.doc->xmlText(), byMerger.doc->xmlText());
    EXPECT_EQ(cut.clip().value("CurrentStart"), "6.0");
}

// A clip counts as looping only if its loop is switched on and its span is longer than the loop
// region: 8 beats over a 4-beat loop do, 4 beats over the same loop do not. A missing loop end
// makes it not looping.
TEST(ClipWindowCuts, LoopingMeansLongerThanOnePass)
{
    EXPECT_FALSE(isLoopingClip(parse(clipText("MidiClip", 0, 4, 0, 4, true)).clip()));
    EXPECT_TRUE(isLoopingClip(parse(clipText("MidiClip", 0, 8, 0, 4, true)).clip()));
    EXPECT_FALSE(isLoopingClip(parse(clipText("MidiClip", 0, 8, 0, 4, false)).clip()));
    EXPECT_FALSE(isLoopingClip(parse("<MidiClip><CurrentStart Value=\"0\" /><CurrentEnd Value=\"8\" /><Loop>"
                                     "<LoopOn Value=\"true\" /><LoopStart Value=\"0\" /></Loop></MidiClip>")
                                   .clip()));
}

// A slice ends with its window, whatever its clip held after it: a gap after it, a click-loop
// window or the clip's own later end never let the cut part play on.
TEST(ClipWindowSlices, EndWithTheirWindow)
{
    struct Case {
        const char* label;
        double clipEnd;
        bool controlLane;
    };
    const Case cases[] = {
        { "audio track before a click-loop window", 36, false },
        { "the click lane", 36, true },
        { "a clip that ends just past its window", 32.01, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The first window is 24 to 32, but its clip runs on to 36 or 32.01, and the next window
        // starts only at 40. The free beats in between are where the cut part could play on, and
        // even the overhang of 0.01 must not get through.
        const std::vector<Slice> slices { { 0, 24, 32, 0, c.clipEnd, 0 }, { 1, 40, 48, 40, 48, 0 } };
        const std::vector<OutputRange> ranges = sliceOutputRanges(slices, c.controlLane, { 60, 34 });
        EXPECT_EQ(sliceOutputEnds(ranges, 100), (std::vector<double> { 32, 48 }));
    }
    // Never past the output's end.
    const auto ranges = sliceOutputRanges({ { 0, 0, 20, 0, 20, 4 } }, true, {});
    EXPECT_EQ(sliceOutputEnds(ranges, 16), std::vector<double> { 16 });
}

TEST(ClipWindowFades, SeamFadesInSecondsOrBeats)
{
    const std::string fades = "<Fades><FadeInLength Value=\"0\" /><FadeOutLength Value=\"0\" />"
                              "<ClipFadesAreInitialized Value=\"false\" /><CrossfadeInState Value=\"1\" />"
                              "<IsDefaultFadeIn Value=\"true\" /><IsDefaultFadeOut Value=\"true\" /></Fades>";
    struct Case {
        const char* label;
        const char* warped;
        double outputStart;
        double outputEnd;
        const char* fadeOut;
        const char* fadeIn;
    };
    // The seam runs from beat 64 to 80 with fades of one beat. A clip that ends at 64 fades out
    // and one that starts at 80 fades in; ending at 63.99 is not close enough. Unwarped clips
    // store the length in seconds, so one beat becomes 0.5, while warped clips store it in beats.
    const Case cases[] = {
        { "unwarped at 120 BPM", "false", 56, 64, "0.5", "0" },
        { "warped", "true", 56, 64, "1.0", "0" },
        { "ending short of the seam", "false", 56, 63.99, "0", "0" },
        { "starting at the seam's end", "false", 80, 84, "0", "0.5" },
        { "warped start", "true", 80, 84, "0", "1.0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Doc d = parse(clipText("AudioClip", 0, 8, 0, 8, false, std::string("<IsWarped Value=\"") + c.warped + "\" />" + fades));
        PlacedClip placed;
        placed.clip = d.clip();
        // The seam is matched against these output positions; the clip's own span stays 0 to 8 in
        // each case.
        placed.outputStart = c.outputStart;
        placed.outputEnd = c.outputEnd;
        applySeamFades({ placed }, tempo120, 64, 80, 1, 1);
        EXPECT_EQ(d.clip().value("Fades/FadeOutLength"), c.fadeOut);
        EXPECT_EQ(d.clip().value("Fades/FadeInLength"), c.fadeIn);
        const bool faded = std::string(c.fadeOut) != "0" || std::string(c.fadeIn) != "0";
        EXPECT_EQ(d.clip().value("Fades/ClipFadesAreInitialized"), faded ? "true" : "false");
        // A fade-in must also clear the crossfade state, which the text above sets to 1.
        if (std::string(c.fadeIn) != "0")
            EXPECT_EQ(d.clip().value("Fades/CrossfadeInState"), "0");
    }
}

TEST(ClipWindowOrder, SortsClipsAfterTheOtherChildren)
{
    // The clip without a start sorts with the one at beat 0 and stays behind it, as in the source,
    // ahead of the clip at 8. The element that is no clip moves to the front.
    Doc d = parse("<Events><AudioClip Id=\"1\"><CurrentStart Value=\"8\" /></AudioClip><Other />"
                  "<MidiClip Id=\"2\"><CurrentStart Value=\"0\" /></MidiClip><AudioClip Id=\"3\" /></Events>");
    sortClipsByStart(d.doc->root());
    std::vector<std::string> order;
    for (const XMLElement& e : d.doc->root().childElements())
        order.push_back(std::string(e.name()) + (elementId(e) ? std::to_string(*elementId(e)) : ""));
    EXPECT_EQ(order, (std::vector<std::string> { "Other", "MidiClip2", "AudioClip3", "AudioClip1" }));
}

TEST(ClipWindowReaders, SpansIdsNamesAndTheClipAClickLoopCopies)
{
    // Ids may be negative, but text that is no whole number gives nothing.
    EXPECT_EQ(elementId(parse("<A Id=\"-12\" />").clip()), -12);
    EXPECT_EQ(elementId(parse("<A Id=\"1.5\" />").clip()), std::nullopt);
    EXPECT_EQ(elementId(parse("<A />").clip()), std::nullopt);

    EXPECT_EQ(clipStartEndName(parse(clipText("MidiClip", 2, 6, 0, 4, false)).clip()), (ClipStartEndName { 2, 6, "c" }));
    EXPECT_EQ(clipStartEndName(parse("<Events><CurrentStart Value=\"0\" /><CurrentEnd Value=\"1\" /><Name Value=\"\" /></Events>").clip()),
        std::nullopt);
    EXPECT_EQ(clipStartEndName(parse("<MidiClip><CurrentStart Value=\"0\" /><CurrentEnd Value=\"1\" /></MidiClip>").clip()),
        std::nullopt);

    // A click lane: a looping clip 0-16, a plain one 16-24, a looping one 32-40.
    Doc lane = parse("<Events>" + clipText("MidiClip", 0, 16, 0, 4, true) + "<Other />"
        + clipText("MidiClip", 16, 24, 0, 8, false) + clipText("MidiClip", 32, 40, 0, 4, true) + "</Events>");
    const std::vector<XMLElement> clips = clipChildren(lane.doc->root().childElements());
    ASSERT_EQ(clips.size(), 3u);
    // The gap touches the clip that ends at 24 and the one that starts at 32, and touching is not
    // overlapping. Looking back from beat 24, the nearest clip does not loop, so the search goes
    // on to index 0.
    PlacedSection gap;
    gap.beat = 24;
    gap.endBeat = 32;
    EXPECT_FALSE(clipOverlaps(clips, gap));
    EXPECT_EQ(lastLoopingClipBefore(clips, gap), 0u);
    PlacedSection covered;
    covered.beat = 20;
    covered.endBeat = 28;
    EXPECT_TRUE(clipOverlaps(clips, covered));
    // No clip lies before beat 0, and the looping clip that starts there does not count as
    // earlier.
    PlacedSection first;
    first.beat = 0;
    first.endBeat = 0;
    EXPECT_EQ(lastLoopingClipBefore(clips, first), std::nullopt);
    EXPECT_EQ(firstLoopingClip(clips), clips[0]);
    EXPECT_EQ(firstLoopingClip({ clips[1] }), std::nullopt);
}

} // namespace
