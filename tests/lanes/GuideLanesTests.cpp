// Reading the guide lanes and the custom MIDI lanes of a set for the song map.
#include "lanes/GuideLanes.h"

#include "document/ALSDocument.h"

#include <gtest/gtest.h>

using namespace TemplateSongBuilder;

namespace {

std::string clip(const char* element, const std::string& start, const std::string& end, const std::string& name, const std::string& inner = {})
{
    std::string c = std::string("<") + element + ">";
    if (!start.empty())
        c += "<CurrentStart Value=\"" + start + "\"/>";
    if (!end.empty())
        c += "<CurrentEnd Value=\"" + end + "\"/>";
    if (name != "<none>")
        c += "<Name Value=\"" + name + "\"/>";
    return c + inner + "</" + element + ">";
}

// Audio tracks hold their clips under Sample, other tracks under ClipTimeable. Empty clips still
// give an Events element, whereas "<no events>" leaves out the whole sequencer; extra follows the
// device chain.
std::string track(const char* kind, const std::string& name, const std::string& clips, const std::string& extra = {})
{
    const std::string container = std::string(kind) == "AudioTrack" ? "Sample" : "ClipTimeable";
    std::string events = clips == "<no events>" ? std::string()
                                                : "<MainSequencer><" + container + "><ArrangerAutomation><Events>" + clips
            + "</Events></ArrangerAutomation></" + container + "></MainSequencer>";
    return std::string("<") + kind + "><Name><EffectiveName Value=\"" + name + "\"/></Name><DeviceChain>" + events + "</DeviceChain>"
        + extra + "</" + kind + ">";
}

std::unique_ptr<ALSDocument> set(const std::string& tracks)
{
    return ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>");
}

TEST(GuideLanes, OneLanePerMarkerThenCustomLanes)
{
    // The tracks are deliberately out of order: a custom lane comes first and +LOOPGUIDE stands
    // before +GUIDE, so the result cannot simply follow the document.
    auto doc = set(track("MidiTrack", "Pads", clip("MidiClip", "8", "12", "Swell"))
        + track("MidiTrack", "+LOOPGUIDE", "")
        + track("MidiTrack", "+GUIDE +OSC [/cues/say] [single] [playing]",
            clip("MidiClip", "8", "7", "VERSE") + clip("MidiClip", "0", "", "INTRO") + clip("MidiClip", "4", "6", "")
                + clip("MidiClip", "", "6", "LOST") + clip("AudioClip", "8", "10", "SAME BEAT"))
        + track("MidiTrack", "+GUIDE 2", clip("MidiClip", "0", "4", "X"))
        + track("AudioTrack", "Strings", clip("AudioClip", "0", "4", "A"))
        + track("MidiTrack", "Lyrics +LYRICS", clip("MidiClip", "0", "4", "line"))
        + track("MidiTrack", "CLICK", clip("MidiClip", "0", "4", "c"))
        + track("MidiTrack", "Big CLICK", clip("MidiClip", "0", "4", "")));
    const std::vector<ArrangementLane> lanes = readGuideLanes(doc->root());
    // Four lanes from eight tracks. "+GUIDE 2" adds nothing, since the first track of a marker is
    // taken, and the audio track, the lyrics track and CLICK give no custom lane.
    ASSERT_EQ(lanes.size(), 4u);
    EXPECT_EQ(lanes[0].name, QStringLiteral("+GUIDE"));
    EXPECT_FALSE(lanes[0].isCustom);
    // Stable by beat; a missing end or an end before the start gives 0.25; unnamed clips and
    // clips without a start are no cues.
    const std::vector<LaneCue> cues { { 0, "INTRO", 0.25 }, { 8, "VERSE", 0.25 }, { 8, "SAME BEAT", 2 } };
    // VERSE runs from 8 to 7 and INTRO has no end, so both get 0.25; SAME BEAT runs from 8 to 10
    // and gets 2. It follows VERSE at the same beat because it does so in the track.
    EXPECT_EQ(lanes[0].cues, cues);
    // A marker lane is listed even without cues; a custom lane without clips is not.
    EXPECT_EQ(lanes[1], (ArrangementLane { "+LOOPGUIDE", {}, false }));
    EXPECT_EQ(lanes[2], (ArrangementLane { "Pads", { { 8, "Swell", 4 } }, true }));
    // Control names are prefixes: "Big CLICK" is a custom lane, and its unnamed clip is kept.
    EXPECT_EQ(lanes[3], (ArrangementLane { "Big CLICK", { { 0, "", 4 } }, true }));
}

TEST(GuideLanes, MissingPartsGiveNoLanes)
{
    // Neither a missing LiveSet nor missing Tracks is an error.
    EXPECT_TRUE(readGuideLanes(ALSDocument::fromXMLText("<Ableton/>")->root()).empty());
    EXPECT_TRUE(readGuideLanes(ALSDocument::fromXMLText("<Ableton><LiveSet/></Ableton>")->root()).empty());
    // A MIDI track without clips or without an events element gives no custom lane.
    auto doc = set(track("MidiTrack", "  Pads  ", "") + track("MidiTrack", "Keys", "<no events>"));
    EXPECT_TRUE(readGuideLanes(doc->root()).empty());
    // A name of blanks only has no word, so it comes back unchanged, not empty.
    EXPECT_EQ(firstNameWord(QStringLiteral("  ")), QStringLiteral("  "));
    EXPECT_EQ(firstNameWord(QStringLiteral("  Pads  x")), QStringLiteral("Pads"));
}

TEST(GuideLanes, CustomClipsCarryNotesAndControllerLanes)
{
    // Three key tracks, of which 65 has no notes. It has to drop out, and the other two stay in
    // document order, 64 before 60, not sorted by pitch.
    const std::string keyTracks = "<Notes><KeyTracks>"
                                  "<KeyTrack><Notes><MidiNoteEvent Time=\"0\"/></Notes><MidiKey Value=\"64\"/></KeyTrack>"
                                  "<KeyTrack><Notes/><MidiKey Value=\"65\"/></KeyTrack>"
                                  "<KeyTrack><Notes><MidiNoteEvent Time=\"1\"/></Notes><MidiKey Value=\"60\"/></KeyTrack>"
                                  "</KeyTracks></Notes>";
    // The first envelope has its points out of time order and out of range. The event at -63072000
    // is dropped, while the one at -5 is moved to 0. Values are rounded and held to 0 to 127: 63.5
    // gives 64, 127.6 gives 127 and -0.4 gives 0.
    const std::string envelopes = "<Envelopes><Envelopes>"
                                  "<ClipEnvelope><EnvelopeTarget><PointeeId Value=\"701\"/></EnvelopeTarget><Automation><Events>"
                                  "<FloatEvent Time=\"-63072000\" Value=\"5\"/>"
                                  "<FloatEvent Time=\"2\" Value=\"127.6\" CurveControl1Y=\"1.0\"/>"
                                  "<FloatEvent Time=\"-5\" Value=\"63.5\"/>"
                                  "<FloatEvent Time=\"1\" Value=\"-0.4\" CurveControl1Y=\"0.3333333333333333\"/>"
                                  "</Events></Automation></ClipEnvelope>"
                                  "<ClipEnvelope><EnvelopeTarget><PointeeId Value=\"999\"/></EnvelopeTarget><Automation><Events/></Automation></ClipEnvelope>"
                                  "<ClipEnvelope><EnvelopeTarget><PointeeId Value=\"700\"/></EnvelopeTarget><Automation><Events/></Automation></ClipEnvelope>"
                                  "</Envelopes></Envelopes>";
    // Envelopes point to a target by Id, and the number after the dot gives the controller, less
    // 2: Id 701 is target 3, so controller 1. A suffix that is no number, or another element name,
    // gives no controller.
    const std::string controllers = "<MidiControllers><ControllerTargets.0 Id=\"700\"/><ControllerTargets.3 Id=\"701\"/>"
                                    "<ControllerTargets.x Id=\"702\"/><Other Id=\"703\"/></MidiControllers>";
    auto doc = set(track("MidiTrack", "Lights", clip("MidiClip", "4", "8", "Show", keyTracks + envelopes), controllers));
    const auto lanes = readCustomLanes(doc->root());
    // Stops the test before the indexing below could read past the end.
    ASSERT_EQ(lanes.size(), 1u);
    ASSERT_EQ(lanes[0].second.size(), 1u);
    const ReadCustomClip& c = lanes[0].second[0];
    EXPECT_EQ(c.notes, (std::vector<int64_t> { 64, 60 }));
    ASSERT_EQ(c.ccLanes.size(), 2u);
    EXPECT_EQ(c.ccLanes[0].controller, 1);
    const std::vector<ReadCCPoint> points { { 0, 64, 0 }, { 1, 0, 0 }, { 2, 127, 3 } };
    // Sorted by time, with the curve as the third number: 1.0 gives 3, while 0.3333 and a missing
    // attribute both give 0.
    EXPECT_EQ(c.ccLanes[0].points, points);
    // The second envelope's target is no controller; the third drives target 0, which is -2.
    EXPECT_EQ(c.ccLanes[1].controller, -2);
    // An envelope without events still gives its lane, with no points.
    EXPECT_TRUE(c.ccLanes[1].points.empty());
}

TEST(GuideLanes, ControllerPointsDropDefaultAndUnreadableEvents)
{
    // Each event has one fault: a time that is not a number, an infinite value, no Value, no Time,
    // and a number with a leading blank. Each alone is enough for the point to be refused.
    auto doc = ALSDocument::fromXMLText("<E><FloatEvent Time=\"nan\" Value=\"3\"/><FloatEvent Time=\"0\" Value=\"inf\"/>"
                                        "<FloatEvent Time=\"0\"/><FloatEvent Value=\"3\"/><FloatEvent Time=\" 1\" Value=\"3\"/></E>");
    for (const XMLElement& e : doc->root().children("FloatEvent"))
        EXPECT_FALSE(readCCPoint(e).has_value());
}

} // namespace
