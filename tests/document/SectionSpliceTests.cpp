/*
 * Builds small Live sets, some with LiveSetBuilder and some from literal XML, and compares what
 * the SectionSplice lookups find in them. The lookups start at the root: trackElements gives the
 * lanes, and one lane is then handed to arrangementClips. The two master lookups take the root and
 * a parameter name, one giving event elements and the other their times as numbers. Wherever the
 * set lacks the part asked for, the expected result is an empty list.
 */
#include "document/ALSDocument.h"
#include "document/SectionSplice.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

std::vector<std::string> names(const std::vector<XMLElement>& elements)
{
    std::vector<std::string> out;
    for (const XMLElement& e : elements)
        out.push_back(e.name());
    return out;
}

// Keeps the raw attribute text, so nothing is lost to number parsing. An element without a Time
// gives "?" instead of being dropped, which keeps the list as long as its input and makes a
// wrongly returned element show up.
std::vector<std::string> times(const std::vector<XMLElement>& events)
{
    std::vector<std::string> out;
    for (const XMLElement& e : events)
        out.push_back(e.attributeValue("Time").value_or("?"));
    return out;
}

} // namespace

TEST(SectionSplice, TrackElementsAreTheLanesOfTheTrackList)
{
    LiveSetBuilder b;
    b.midi("Click");
    TrackSpec& g = b.group("Band");
    b.audio("Bass", g.id);
    // This track and the return below are here to be left out: neither is in the expected list,
    // while the grouped Bass is.
    b.track("PreHearTrack", std::string("Cue"));
    b.returnTrack("A-Reverb");
    auto doc = b.document();
    EXPECT_EQ(names(SectionSplice::trackElements(doc->root())), (std::vector<std::string> { "MidiTrack", "GroupTrack", "AudioTrack" }));
    EXPECT_TRUE(SectionSplice::trackElements(LiveSetBuilder().withoutTracks().document()->root()).empty());
    EXPECT_TRUE(SectionSplice::trackElements(LiveSetBuilder().withoutLiveSet().document()->root()).empty());
}

TEST(SectionSplice, ArrangementClipsTakeTheAudioPathFirst)
{
    // A track holding both containers reads the Sample one; only "…Clip" children count.
    auto doc = ALSDocument::fromXMLText(R"(<Ableton><LiveSet><Tracks>
        <AudioTrack Id="1"><DeviceChain><MainSequencer>
          <ClipTimeable><ArrangerAutomation><Events><MidiClip Id="9" Time="0" /></Events></ArrangerAutomation></ClipTimeable>
          <Sample><ArrangerAutomation><Events><AudioClip Id="1" Time="4" /><WarpMarker /><AudioClip Id="2" Time="0" /></Events></ArrangerAutomation></Sample>
        </MainSequencer></DeviceChain></AudioTrack>
        <MidiTrack Id="2"><DeviceChain><MainSequencer>
          <ClipTimeable><ArrangerAutomation><Events><MidiClip Id="3" Time="8" /></Events></ArrangerAutomation></ClipTimeable>
        </MainSequencer></DeviceChain></MidiTrack>
        <GroupTrack Id="3" />
      </Tracks></LiveSet></Ableton>)");
    const std::vector<XMLElement> tracks = SectionSplice::trackElements(doc->root());
    // Stops the test here on a wrong count, because the lines below index the list.
    ASSERT_EQ(tracks.size(), 3u);
    // "4" before "0" shows that clips keep their stored order. A returned WarpMarker would add a
    // "?" between them.
    EXPECT_EQ(times(SectionSplice::arrangementClips(tracks[0])), (std::vector<std::string> { "4", "0" }));
    // Without a Sample container the clips under ClipTimeable are read.
    EXPECT_EQ(times(SectionSplice::arrangementClips(tracks[1])), (std::vector<std::string> { "8" }));
    EXPECT_TRUE(SectionSplice::arrangementClips(tracks[2]).empty());
}

TEST(SectionSplice, MasterEnvelopeEventsFollowTheParameterTarget)
{
    LiveSetBuilder b(Spelling::live11);
    // The tempo events are added out of time order, 32 before 16, so a lookup that sorted them
    // would fail.
    b.tempo(100).tempoEvent(32, 90).tempoEvent(16, 110).meterEvent(8, 302);
    auto doc = b.document();
    // The builder puts an initial event at -63072000 before the added ones, and this lookup still
    // returns it.
    EXPECT_EQ(times(SectionSplice::masterEnvelopeEvents(doc->root(), "Tempo")),
              (std::vector<std::string> { "-63072000", "32", "16" }));
    // The initial event is dropped; the order stays the stored one.
    EXPECT_EQ(SectionSplice::masterEventTimes(doc->root(), "Tempo"), (std::vector<double> { 32, 16 }));
    EXPECT_EQ(SectionSplice::masterEventTimes(doc->root(), "TimeSignature"), (std::vector<double> { 8 }));
    EXPECT_TRUE(SectionSplice::masterEventTimes(doc->root(), "Volume").empty());
    EXPECT_TRUE(SectionSplice::masterEventTimes(LiveSetBuilder().withoutTempoLane().document()->root(), "Tempo").empty());
}

TEST(SectionSplice, MasterEventTimesSkipUnreadableTimesAndPreferTheMasterTrack)
{
    // A MasterTrack comes before a MainTrack; an envelope of another target is passed over.
    auto doc = ALSDocument::fromXMLText(R"(<Ableton><LiveSet>
        <MainTrack><Mixer><Tempo><AutomationTarget Id="8" /></Tempo></Mixer>
          <Envelopes><AutomationEnvelope><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget>
            <Automation><Events><FloatEvent Time="99" /></Events></Automation></AutomationEnvelope></Envelopes></MainTrack>
        <MasterTrack><Mixer><Tempo><Manual Value="120" /><AutomationTarget Id="7" /></Tempo></Mixer>
          <Envelopes>
            <AutomationEnvelope><EnvelopeTarget><PointeeId Value="5" /></EnvelopeTarget>
              <Automation><Events><FloatEvent Time="1" /></Events></Automation></AutomationEnvelope>
            <AutomationEnvelope><EnvelopeTarget><PointeeId Value="7" /></EnvelopeTarget>
              <Automation><Events><FloatEvent Time="-1000000" /><FloatEvent Time="-999999" /><FloatEvent Time="nan" />
                <FloatEvent Time=" 4" /><FloatEvent /><Other Time="3" /><FloatEvent Time="12.5" /></Events></Automation></AutomationEnvelope>
          </Envelopes></MasterTrack>
      </LiveSet></Ableton>)");
    // Target 7 selects the second envelope. There -1000000 is dropped as an initial event but
    // -999999 stays; "nan", " 4" with its leading space and the missing Time are unreadable, and
    // Other is not a FloatEvent. A result with 99 would come from MainTrack, one with 1 from the
    // envelope of target 5.
    EXPECT_EQ(SectionSplice::masterEventTimes(doc->root(), "Tempo"), (std::vector<double> { -999999, 12.5 }));
}
