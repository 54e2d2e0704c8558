#include "document/ALSDocument.h"
#include "foundation/Numbers.h"
#include "merger/TempoClock.h"
#include "merger/WarpMarkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>

using namespace ALSMerger;

namespace {

using Points = std::vector<std::pair<double, double>>;
using Marker = std::tuple<std::string, std::string, std::string>; // Id, SecTime, BeatTime

std::vector<Marker> markers(const XMLElement& clip)
{
    std::vector<Marker> out;
    for (const XMLElement& m : clip.firstChild("WarpMarkers").children("WarpMarker"))
        out.emplace_back(m.attributeValue("Id").value_or("-"), m.attributeValue("SecTime").value_or("-"), m.attributeValue("BeatTime").value_or("-"));
    return out;
}

// An audio clip as Live writes one, with the parts these operations touch.
std::string clipXml(bool warped, const std::string& start, const std::string& end, const std::string& loopStart,
                    const std::string& markerXml, bool scroller = true)
{
    return "<AudioClip Id=\"7\" Time=\"" + start + "\"><CurrentStart Value=\"" + start + "\"/><CurrentEnd Value=\"" + end
        + "\"/><Loop><LoopStart Value=\"" + loopStart + "\"/><LoopEnd Value=\"30\"/><StartRelative Value=\"0\"/>"
        + "<LoopOn Value=\"false\"/><OutMarker Value=\"30\"/><HiddenLoopStart Value=\"" + loopStart
        + "\"/><HiddenLoopEnd Value=\"30\"/></Loop>" + (scroller ? "<ScrollerTimePreserver><LeftTime Value=\"0\"/><RightTime Value=\"30\"/></ScrollerTimePreserver>" : "")
        + "<IsWarped Value=\"" + (warped ? "true" : "false") + "\"/>" + markerXml + "</AudioClip>";
}

const std::string threeMarkers = R"(<WarpMarkers><WarpMarker Id="0" SecTime="0" BeatTime="0"/><WarpMarker Id="1" SecTime="2" BeatTime="4"/><WarpMarker Id="2" SecTime="4" BeatTime="8"/></WarpMarkers>)";

std::string loopValue(const XMLElement& clip, const char* name)
{
    return clip.firstChild("Loop").firstChild(name).attributeValue("Value").value_or("-");
}

// The conversion walked point by point, straight from its definition, as the reference the
// sorted clock must match to the last bit.
double walkedSeconds(const Points& points, double x)
{
    Points kept;
    for (const auto& p : points)
        if (p.first >= 0)
            kept.push_back(p);
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (kept.empty())
        return x * 0.5;
    if (kept.front().first > 0)
        kept.insert(kept.begin(), { 0, kept.front().second });
    double total = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const double a = kept[i].first;
        const double b = i + 1 < kept.size() ? kept[i + 1].first : std::numeric_limits<double>::max();
        if (x <= a)
            break;
        const double c = std::min(x, b);
        if (c > a && kept[i].second > 0)
            total += (c - a) * 60 / kept[i].second;
        if (x <= b)
            break;
    }
    return total;
}

} // namespace

TEST(TempoConversions, SecondsAtBeatCases)
{
    struct Case {
        const char* what;
        Points points;
        double beat;
        double seconds;
    };
    const Case cases[] = {
        { "only Live's initial event: 120 bpm", { { -63072000, 90 } }, 8, 4 },
        { "no points: 120 bpm", {}, 8, 4 },
        { "the first tempo reaches back to beat 0", { { 4, 60 } }, 2, 2 },
        { "a negative beat", { { 4, 60 } }, -1, 0 },
        { "a change at 40", { { 0, 120 }, { 40, 60 } }, 42, 22 },
        { "points in any order", { { 40, 60 }, { 0, 120 } }, 42, 22 },
        { "a stopped tempo adds nothing", { { 0, 120 }, { 4, 0 }, { 8, -10 }, { 12, 120 } }, 14, 3 },
        { "equal beats: the later point rules after them", { { 0, 120 }, { 4, 60 }, { 4, 240 } }, 8, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(secondsAtBeat(c.points, c.beat), c.seconds);
        EXPECT_EQ(TempoClock(c.points).secondsAtBeat(c.beat), c.seconds);
    }
}

TEST(TempoConversions, BeatAtSecondsInvertsTheConversion)
{
    const Points points { { -63072000, 100 }, { 0, 97.5 }, { 17.25, 141 }, { 64, 60 }, { 64, 72 }, { 300, 0 }, { 301, 180 } };
    const TempoClock clock(points);
    EXPECT_EQ(beatAtSeconds(points, 0), 0);
    EXPECT_EQ(beatAtSeconds(points, -3), 0);
    EXPECT_EQ(clock.beatAtSeconds(std::nan("")), 0);
    for (double beat : { 0.001, 1.0, 17.25, 33.3, 64.0, 100.5, 299.0, 302.0, 5000.0, 1e6 }) {
        SCOPED_TRACE(beat);
        EXPECT_NEAR(clock.beatAtSeconds(clock.secondsAtBeat(beat)), beat, 1e-9);
        EXPECT_EQ(clock.beatAtSeconds(clock.secondsAtBeat(beat)), beatAtSeconds(points, secondsAtBeat(points, beat)));
    }
    // A stopped tempo: its seconds are first reached where it stops.
    EXPECT_NEAR(clock.beatAtSeconds(clock.secondsAtBeat(301)), 300, 1e-9);
    // Past the first 2^30 beats the search stops at its bound.
    EXPECT_NEAR(clock.beatAtSeconds(1e12), 1073741824, 1e-6);
}

// One sorted clock per pass must give the very numbers the point-by-point walk gives, over lists
// with points before 0, equal beats, stopped tempos and any order.
TEST(TempoConversions, ClockMatchesThePointByPointWalk)
{
    std::mt19937 random(15);
    std::uniform_int_distribution<int> count(0, 7);
    std::uniform_real_distribution<double> beat(-8, 200);
    std::uniform_real_distribution<double> bpm(40, 220);
    for (int round = 0; round < 300; ++round) {
        Points points;
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            const int kind = int(random() % 6);
            const double b = kind == 0 ? -63072000.0 : kind == 1 && !points.empty() ? points.back().first : std::floor(beat(random) * 4) / 4;
            const double t = kind == 2 ? 0.0 : kind == 3 ? -20.0 : bpm(random);
            points.emplace_back(b, t);
        }
        const TempoClock clock(points);
        for (double x : { -1.0, 0.0, 0.5, 3.0, 16.0, 63.75, 100.0, 199.9, 250.0, 1e5 }) {
            ASSERT_EQ(clock.secondsAtBeat(x), walkedSeconds(points, x)) << "round " << round << " at " << x;
        }
    }
}

TEST(WarpMarkers, InterpolatePairs)
{
    EXPECT_EQ(interpolatePairs({}, 3), 0);
    EXPECT_EQ(interpolatePairs({ { 5, 7 } }, -100), 7);
    const std::vector<std::pair<double, double>> line { { 0, 0 }, { 2, 4 } };
    EXPECT_EQ(interpolatePairs(line, 1), 2);
    EXPECT_EQ(interpolatePairs(line, 3), 6);
    EXPECT_EQ(interpolatePairs(line, -1), -2);
    // A vertical last segment extends as its first pair.
    EXPECT_EQ(interpolatePairs({ { 0, 0 }, { 2, 4 }, { 2, 9 } }, 5), 4);
}

TEST(WarpMarkers, ReadingSkipsUnreadableMarkersAndNumbers)
{
    auto doc = ALSDocument::fromXMLText(clipXml(true, "0", "16", "0", R"(<WarpMarkers>
        <WarpMarker Id="0" SecTime="4" BeatTime="8"/><WarpMarker Id="1" SecTime="nan" BeatTime="2"/>
        <WarpMarker Id="2" SecTime="0" BeatTime="0"/><WarpMarker Id="3" SecTime="1" BeatTime="inf"/>
        <WarpMarker Id="4" SecTime="1e999" BeatTime="3"/><WarpMarker Id="5" SecTime=" 4" BeatTime="4"/>
        <WarpMarker Id="x" SecTime="2" BeatTime="4"/></WarpMarkers>)"));
    const XMLElement clip = doc->root();
    EXPECT_EQ(readWarpMarkers(clip), (MarkerPairs { { 0, 0 }, { 2, 4 }, { 4, 8 } }));
    EXPECT_EQ(nextWarpMarkerId(clip.firstChild("WarpMarkers")), 6);
    auto none = ALSDocument::fromXMLText(R"(<WarpMarkers><WarpMarker Id="a"/></WarpMarkers>)");
    EXPECT_EQ(nextWarpMarkerId(none->root()), 1);
}

// Moved to start at beat 4 under 120 bpm, an unwarped clip from beat 0 with its loop at 1 s
// plays from second 3; the markers tie the old start and the new one.
TEST(WarpMarkers, UnwarpedClipGivenALaterStart)
{
    auto doc = ALSDocument::fromXMLText(clipXml(false, "0", "16", "1.0", "<WarpMarkers/>"));
    XMLElement clip = doc->root();
    retimeWarpMarkers(clip, "4.0", TempoClock({ { 0, 120 } }), 4);
    EXPECT_EQ(markers(clip), (std::vector<Marker> { { "1", "1.0", "-4.0" }, { "2", "3.0", "0" } }));
    EXPECT_EQ(loopValue(clip, "LoopStart"), "3.0");
    EXPECT_EQ(clip.value("ScrollerTimePreserver/LeftTime"), "3.0");
    EXPECT_EQ(clip.value("CurrentStart"), "4.0");
    EXPECT_EQ(clip.attributeValue("Time"), "4.0");
    // The loop end of an unwarped clip stays in seconds of the sample.
    EXPECT_EQ(loopValue(clip, "LoopEnd"), "30");
}

TEST(WarpMarkers, UnwarpedClipGivenAStartNoLaterThanItsOwn)
{
    auto doc = ALSDocument::fromXMLText(clipXml(false, "8", "16", "1.0", "<WarpMarkers/>", false));
    XMLElement clip = doc->root();
    retimeWarpMarkers(clip, "6.0", TempoClock({ { 0, 120 } }), 6);
    // Beat 6 lies a second before the clip's start: sample second 0, and half a second per beat.
    EXPECT_EQ(markers(clip), (std::vector<Marker> { { "1", "0.0", "0" }, { "2", "0.5", "1" } }));
    EXPECT_EQ(loopValue(clip, "LoopStart"), "0.0");
    EXPECT_FALSE(clip.firstChild("ScrollerTimePreserver"));
}

// A new start on an existing marker must not add a second marker at beat 0: the markers of a
// warped clip ascend strictly. Off a marker, the new start gets one.
TEST(WarpMarkers, WarpedClipGivenALaterStart)
{
    struct Case {
        double start;
        std::vector<Marker> markers;
    };
    const Case cases[] = {
        { 4, { { "0", "0", "-4.0" }, { "1", "2", "0.0" }, { "2", "4", "4.0" } } },
        { 2, { { "0", "0", "-2.0" }, { "3", "1.0", "0" }, { "1", "2", "2.0" }, { "2", "4", "6.0" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        auto doc = ALSDocument::fromXMLText(clipXml(true, "0", "16", "0", threeMarkers));
        XMLElement clip = doc->root();
        retimeWarpMarkers(clip, "x", TempoClock({ { 0, 120 } }), c.start);
        EXPECT_EQ(markers(clip), c.markers);
        const std::string length = c.start == 2 ? "14.0" : "12.0";
        for (const char* name : { "LoopEnd", "HiddenLoopEnd", "OutMarker" })
            EXPECT_EQ(loopValue(clip, name), length) << name;
        EXPECT_EQ(loopValue(clip, "LoopStart"), "0");
        EXPECT_EQ(loopValue(clip, "HiddenLoopStart"), "0");
        EXPECT_EQ(clip.value("ScrollerTimePreserver/LeftTime"), "0");
        EXPECT_EQ(clip.value("CurrentStart"), "x");
        EXPECT_EQ(clip.attributeValue("Time"), "x");
    }
    // Less than 1e-6 beats past a marker counts as on it.
    auto doc = ALSDocument::fromXMLText(clipXml(true, "0", "16", "0", threeMarkers));
    retimeWarpMarkers(doc->root(), "4.0000004", TempoClock({ { 0, 120 } }), 4.0000004);
    EXPECT_EQ(markers(doc->root()).size(), 3u);
}

TEST(WarpMarkers, ClipWithoutWarpMarkers)
{
    auto doc = ALSDocument::fromXMLText(clipXml(true, "0", "16", "0", ""));
    XMLElement clip = doc->root();
    const std::string before = doc->xmlText();
    retimeWarpMarkers(clip, "4.0", TempoClock({ { 0, 120 } }), 4);
    EXPECT_EQ(doc->xmlText(), before);
    shiftWarpMarkers(clip, "12.0", TempoClock({ { 0, 120 } }), 12);
    EXPECT_EQ(clip.value("CurrentEnd"), "12.0");
    EXPECT_EQ(loopValue(clip, "LoopEnd"), "30");
}

TEST(WarpMarkers, WarpedClipGivenAnEarlierEnd)
{
    const TempoClock tempo({ { 0, 120 } });
    {
        auto doc = ALSDocument::fromXMLText(clipXml(true, "0", "16", "0", threeMarkers));
        XMLElement clip = doc->root();
        shiftWarpMarkers(clip, "6.0", tempo, 6);
        EXPECT_EQ(markers(clip), (std::vector<Marker> { { "0", "0", "0" }, { "1", "2", "4" }, { "3", "3.0", "6.0" }, { "2", "4", "8" } }));
        EXPECT_EQ(clip.value("CurrentEnd"), "6.0");
    }
    {
        // Within 1e-6 of an existing marker: no new one.
        auto doc = ALSDocument::fromXMLText(clipXml(true, "0", "16", "0", threeMarkers));
        XMLElement clip = doc->root();
        shiftWarpMarkers(clip, "8.0000005", tempo, 8.0000005);
        EXPECT_EQ(markers(clip).size(), 3u);
        EXPECT_EQ(clip.value("CurrentEnd"), "8.0000005");
    }
    {
        // An unwarped clip with an empty tempo list is timed by its markers, as a warped one.
        auto doc = ALSDocument::fromXMLText(clipXml(false, "0", "16", "0", threeMarkers));
        XMLElement clip = doc->root();
        shiftWarpMarkers(clip, "6.0", TempoClock({}), 6);
        EXPECT_EQ(markers(clip).size(), 4u);
        EXPECT_EQ(std::get<1>(markers(clip)[2]), "3.0");
    }
}

TEST(WarpMarkers, UnwarpedClipGivenAnEarlierEnd)
{
    // From beat 8 with its loop at 1 s: beat 12 plays sample second 3.
    auto doc = ALSDocument::fromXMLText(clipXml(false, "8", "40", "1", R"(<WarpMarkers><WarpMarker Id="4" SecTime="1" BeatTime="0"/></WarpMarkers>)"));
    XMLElement clip = doc->root();
    XMLElement loop = clip.firstChild("Loop");
    loop.firstChild("LoopEnd").setAttribute("Value", "3.000000001");
    loop.firstChild("OutMarker").setAttribute("Value", "2.5");
    shiftWarpMarkers(clip, "12.0", TempoClock({ { 0, 120 } }), 12);
    EXPECT_EQ(markers(clip), (std::vector<Marker> { { "1", "1.0", "0" }, { "2", "3.0", "4.0" } }));
    EXPECT_EQ(loopValue(clip, "LoopEnd"), "3.000000001");
    EXPECT_EQ(loopValue(clip, "OutMarker"), "2.5");
    EXPECT_EQ(loopValue(clip, "HiddenLoopEnd"), "3.0");
    EXPECT_EQ(clip.value("CurrentEnd"), "12.0");
}

// Unreadable texts take the defaults, and every number the operations write reads back finite:
// a tempo whose seconds overflow leaves the clip as it was.
TEST(WarpMarkers, UnreadableNumbersNeverReachTheClip)
{
    auto finite = [](const std::optional<std::string>& text) {
        return text && tressom::parseFiniteDouble(text->c_str()).has_value();
    };
    for (const char* bad : { "nan", "inf", "1e999", " 4", "" }) {
        SCOPED_TRACE(bad);
        for (bool warped : { false, true }) {
            auto doc = ALSDocument::fromXMLText(clipXml(warped, bad, bad, bad, threeMarkers));
            XMLElement clip = doc->root();
            const std::string before = doc->xmlText();
            retimeWarpMarkers(clip, "4.0", TempoClock({ { 0, 120 }, { 2, 1e-310 } }), 4);
            if (!warped)
                EXPECT_EQ(doc->xmlText(), before);
            retimeWarpMarkers(clip, "2.0", TempoClock({ { 0, 120 } }), 2);
            shiftWarpMarkers(clip, "8.0", TempoClock({ { 0, 120 } }), 8);
            for (const XMLElement& m : clip.firstChild("WarpMarkers").children("WarpMarker")) {
                EXPECT_TRUE(finite(m.attributeValue("SecTime")));
                EXPECT_TRUE(finite(m.attributeValue("BeatTime")));
            }
            EXPECT_TRUE(finite(clip.value("Loop/LoopStart")));
            EXPECT_TRUE(finite(clip.value("ScrollerTimePreserver/LeftTime")));
            EXPECT_EQ(clip.value("CurrentStart"), "2.0");
            EXPECT_EQ(clip.value("CurrentEnd"), "8.0");
        }
    }
}

// A clip that loops 30 units over 64 beats moves by its span only, warped or not: its markers
// and loop stay, so the loop repeats to the new edge. Over exactly one pass it is cut as usual.
TEST(WarpMarkers, LoopingClipMovesItsSpanOnly)
{
    auto looping = [](bool warped, const std::string& end) {
        std::string xml = clipXml(warped, "0", end, "0", threeMarkers);
        const std::string off = "<LoopOn Value=\"false\"/>";
        xml.replace(xml.find(off), off.size(), "<LoopOn Value=\"true\"/>");
        return xml;
    };
    for (bool warped : { true, false }) {
        SCOPED_TRACE(warped ? "warped" : "unwarped");
        auto doc = ALSDocument::fromXMLText(looping(warped, "64"));
        XMLElement clip = doc->root();
        EXPECT_TRUE(isLoopingClip(clip));
        shiftWarpMarkers(clip, "40.0", TempoClock({ { 0, 120 } }), 40);
        retimeWarpMarkers(clip, "8.0", TempoClock({ { 0, 120 } }), 8);
        std::string expected = looping(warped, "40.0");
        for (const std::string from : { "Time=\"0\"", "<CurrentStart Value=\"0\"/>" }) {
            std::string to = from;
            to.replace(to.find('0'), 1, "8.0");
            expected.replace(expected.find(from), from.size(), to);
        }
        EXPECT_EQ(doc->xmlText(), ALSDocument::fromXMLText(expected)->xmlText());
    }

    auto onePass = ALSDocument::fromXMLText(looping(true, "30"));
    EXPECT_FALSE(isLoopingClip(onePass->root()));
    retimeWarpMarkers(onePass->root(), "8.0", TempoClock({ { 0, 120 } }), 8);
    EXPECT_EQ(loopValue(onePass->root(), "LoopEnd"), "22.0");
}
