/*
 * Checks how output targets are turned into display labels and how routing is rewritten on the
 * tracks of a set. Apart from the pure label checks, each test describes tracks with a
 * LiveSetBuilder, turns them into a document, and then calls the routing functions on its Tracks
 * element. Those functions edit the XML in place, so the assertions look tracks up by name
 * afterwards and compare the target together with both display strings. The later tests move from
 * single-track writers to whole-set passes, where a track's result depends on its name, its sends,
 * its group and what its children do.
 */
#include "document/ALSDocument.h"
#include "merger/OutputRouting.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

// The three strings that have to change together when an output is rewritten. Comparing them as
// one value catches a new target left with old display text.
struct Routing {
    std::string target, upper, lower;
    friend bool operator==(const Routing&, const Routing&) = default;
    // Lets a failed EXPECT_EQ print the readable strings.
    friend std::ostream& operator<<(std::ostream& os, const Routing& r) { return os << r.target << " | " << r.upper << " | " << r.lower; }
};

Routing routingOf(const XMLElement& track)
{
    // Takes the first AudioOutputRouting below the track. A missing value reads as "?", which
    // keeps it distinct from a display string that is present but empty.
    XMLElement r = track.firstDescendant("AudioOutputRouting");
    return { r.value("Target").value_or("?"), r.value("UpperDisplayString").value_or("?"), r.value("LowerDisplayString").value_or("?") };
}


} // namespace

TEST(OutputRouting, Labels)
{
    // External indexes count from zero: stereo pair n covers outputs 2n+1 and 2n+2, so S2 gives
    // 5/6, while mono M3 gives 4. Both main spellings share one label. A target with no usable
    // index, an unknown target or an empty one comes back unchanged.
    const std::vector<std::pair<QString, QString>> cases {
        { "AudioOut/Main", "Main" }, { "AudioOut/Master", "Main" }, { "AudioOut/None", "Sends Only" },
        { "AudioOut/GroupTrack", "Group" }, { "AudioOut/External/S0", "Ext. Out 1/2" },
        { "AudioOut/External/S2", "Ext. Out 5/6" }, { "AudioOut/External/M3", "Ext. Out 4" },
        { "AudioOut/External/Sx", "AudioOut/External/Sx" }, { "AudioOut/External/S", "AudioOut/External/S" },
        { "", "" }, { "AudioOut/Track.4", "AudioOut/Track.4" },
    };
    for (const auto& [target, label] : cases)
        EXPECT_EQ(routingLabel(target), label) << target.toStdString();
    // The same label split over two lines: pair 1 gives 2*1+1 and 2*1+2, hence "3/4" below "Ext.
    // Out". Labels without a channel leave the lower string empty.
    EXPECT_EQ(routingDisplayStrings("AudioOut/External/S1"), std::make_pair(QString("Ext. Out"), QString("3/4")));
    EXPECT_EQ(routingDisplayStrings("AudioOut/Master"), std::make_pair(QString("Main"), QString()));
    EXPECT_EQ(routingDisplayStrings("AudioOut/None"), std::make_pair(QString("Sends Only"), QString()));
}

TEST(OutputRouting, ReadersAndWriters)
{
    LiveSetBuilder b;
    b.audio("A").routedTo("AudioOut/External/S1", "Ext. Out", "3/4");
    // This track is written without an output routing, for the missing-element checks below.
    b.audio("B").writeOutputRouting = false;
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    XMLElement a = trackByName(tracks, "A"), noRouting = trackByName(tracks, "B");
    EXPECT_EQ(outputTarget(a), "AudioOut/External/S1");
    EXPECT_EQ(outputTarget(noRouting), "");

    // Only the target is passed in; the display strings are derived from it.
    setOutputTarget(a, "AudioOut/External/M3");
    EXPECT_EQ(routingOf(a), (Routing { "AudioOut/External/M3", "Ext. Out", "4" }));
    setOutputRouting(a, AudioOutput::main());
    // The lower string must be cleared here, or the "4" from the previous write would remain.
    EXPECT_EQ(routingOf(a), (Routing { "AudioOut/Main", "Main", "" }));
    setOutputRouting(a, AudioOutput::stereo(1));
    EXPECT_EQ(routingOf(a), (Routing { "AudioOut/External/S1", "Ext. Out", "3/4" }));
    routeToSendsOnly(a);
    EXPECT_EQ(routingOf(a), (Routing { "AudioOut/None", "Sends Only", "" }));
    routeToGroupTrack(a);
    EXPECT_EQ(routingOf(a), (Routing { "AudioOut/GroupTrack", "Group", "" }));

    // Comparing the whole document's text proves that the writers neither create a routing on a
    // track that has none nor touch anything else.
    std::string before = doc->xmlText();
    setOutputTarget(noRouting, "AudioOut/Main");
    routeToSendsOnly(noRouting);
    EXPECT_EQ(doc->xmlText(), before);
}

TEST(OutputRouting, ActiveSendsAndGroupingByTarget)
{
    LiveSetBuilder b;
    b.audio("Off").withSends({ kSendOff, kSendOff });
    // A send at level "0" still counts as active; only kSendOff means off. A track with no sends
    // at all has no active one.
    b.audio("Zero").withSends({ kSendOff, "0" });
    b.audio("None");
    b.audio("Ext").routedTo("AudioOut/External/S0");
    b.audio("NoRouting").writeOutputRouting = false;
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    EXPECT_FALSE(hasActiveSend(trackByName(tracks, "Off")));
    EXPECT_TRUE(hasActiveSend(trackByName(tracks, "Zero")));
    EXPECT_FALSE(hasActiveSend(trackByName(tracks, "None")));
    auto grouped = tracksByOutputTarget(tracks.childElements());
    // Off, Zero and None were given no routing, and the builder's default is the main output.
    EXPECT_EQ(grouped["AudioOut/Main"].size(), 3u);
    EXPECT_EQ(grouped["AudioOut/External/S0"].size(), 1u);
    // A track without a routing is grouped under the empty target instead of being dropped.
    EXPECT_EQ(grouped[""].size(), 1u);
}

TEST(OutputRouting, ApplyOutputRoutingWithoutReturnPlan)
{
    LiveSetBuilder b;
    // Band feeds the return, so it stays on Sends Only.
    TrackSpec& band = b.group("Band").withSends({ "1" });
    b.audio("Stem", band.id).routedTo("AudioOut/Main", "Main");
    b.audio("Click L", band.id);
    b.audio("Guide (EN)");
    b.audio("Top stem").routedTo("AudioOut/External/S3", "Ext. Out", "7/8");
    b.midi("Keys", band.id).routedTo("AudioOut/Main", "Main");
    b.returnTrack("Reverb");
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // The three outputs are, in order, for returns, click tracks and guide tracks, as the next
    // three expectations show.
    applyOutputRouting(tracks, OutputRouting { AudioOutput::stereo(1), AudioOutput::mono(0), AudioOutput::mono(1) });
    EXPECT_EQ(routingOf(trackByName(tracks, "Reverb")), (Routing { "AudioOut/External/S1", "Ext. Out", "3/4" }));
    // The click output takes precedence over the group: Click L sits inside Band but does not play
    // into it.
    EXPECT_EQ(routingOf(trackByName(tracks, "Click L")), (Routing { "AudioOut/External/M0", "Ext. Out", "1" }));
    EXPECT_EQ(routingOf(trackByName(tracks, "Guide (EN)")), (Routing { "AudioOut/External/M1", "Ext. Out", "2" }));
    // A grouped audio stem is sent into its group even though it was on the main output.
    EXPECT_EQ(routingOf(trackByName(tracks, "Stem")), (Routing { "AudioOut/GroupTrack", "Group", "" }));
    EXPECT_EQ(routingOf(trackByName(tracks, "Band")), (Routing { "AudioOut/None", "Sends Only", "" }));
    // A stem outside any group keeps the external output it came with.
    EXPECT_EQ(routingOf(trackByName(tracks, "Top stem")), (Routing { "AudioOut/External/S3", "Ext. Out", "7/8" }));
    // The MIDI track is left as it was, although it sits in the same group as Stem.
    EXPECT_EQ(routingOf(trackByName(tracks, "Keys")), (Routing { "AudioOut/Main", "Main", "" }));
}

TEST(OutputRouting, RouteDirectTracksOpensTheGroupChain)
{
    // The nesting is A > B > Pad, with Silent, Sending, Muted and Click inside C, and Loose
    // outside any group.
    LiveSetBuilder b;
    TrackSpec& a = b.group("A");
    a.withSends({ "1", "1" });
    TrackSpec& bGroup = b.group("B", a.id);
    bGroup.withSends({ "1", "1" });
    b.audio("Pad", bGroup.id).withSends({ kSendOff, kSendOff });
    TrackSpec& c = b.group("C");
    c.routedTo("AudioOut/Main", "Main").withSends({ "1", kSendOff });
    b.audio("Silent", c.id).withSends({ kSendOff, kSendOff });
    b.audio("Sending", c.id).withSends({ kSendOff, "1" }).routedTo("AudioOut/None", "Sends Only");
    b.audio("Muted", c.id).withSends({ kSendOff, kSendOff });
    b.audio("Loose").withSends({ kSendOff, kSendOff });
    b.audio("Click", c.id);
    b.returnTrack("R1", "AudioOut/External/S2");
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // Muted is listed twice with different values to pin down which entry counts.
    std::vector<std::pair<XMLElement, ReturnPlan::Direct>> direct {
        { trackByName(tracks, "Pad"), ReturnPlan::Direct::songGroup },
        { trackByName(tracks, "Muted"), ReturnPlan::Direct::nothing },
        { trackByName(tracks, "Muted"), ReturnPlan::Direct::songGroup },
        { trackByName(tracks, "Loose"), ReturnPlan::Direct::songGroup },
        { trackByName(tracks, "Click"), ReturnPlan::Direct::nothing },
    };
    routeDirectTracks(tracks, AudioOutput::mono(2), AudioOutput::mono(3), direct);
    EXPECT_EQ(routingOf(trackByName(tracks, "Pad")), (Routing { "AudioOut/GroupTrack", "Group", "" }));
    // Pad needs an audible path, so each group above it is opened: B plays into A, and A, having
    // no parent, plays to the main output. Both have their sends switched off, so the signal does
    // not also reach the returns.
    EXPECT_EQ(routingOf(trackByName(tracks, "B")), (Routing { "AudioOut/GroupTrack", "Group", "" }));
    EXPECT_EQ(sendLevels(trackByName(tracks, "B")), (std::vector<std::string> { kSendOff, kSendOff }));
    EXPECT_EQ(routingOf(trackByName(tracks, "A")), (Routing { "AudioOut/Main", "Main", "" }));
    EXPECT_EQ(sendLevels(trackByName(tracks, "A")), (std::vector<std::string> { kSendOff, kSendOff }));
    // Groups without a songGroup track stay on Sends Only with their sends.
    EXPECT_EQ(routingOf(trackByName(tracks, "C")), (Routing { "AudioOut/None", "Sends Only", "" }));
    // C began on the main output and is moved to Sends Only; its send levels are not touched.
    EXPECT_EQ(sendLevels(trackByName(tracks, "C")), (std::vector<std::string> { "1", kSendOff }));
    // The first entry of a track wins.
    EXPECT_EQ(routingOf(trackByName(tracks, "Muted")), (Routing { "AudioOut/None", "Sends Only", "" }));
    // With no group to play into, a songGroup track goes straight to the main output.
    EXPECT_EQ(routingOf(trackByName(tracks, "Loose")), (Routing { "AudioOut/Main", "Main", "" }));
    // Silent and Sending have no direct entry, so their sends decide: with none active a track
    // plays into its group, with one active it stays on Sends Only.
    EXPECT_EQ(routingOf(trackByName(tracks, "Silent")), (Routing { "AudioOut/GroupTrack", "Group", "" }));
    EXPECT_EQ(routingOf(trackByName(tracks, "Sending")), (Routing { "AudioOut/None", "Sends Only", "" }));
    // A click track gets the click output whatever its direct entry says.
    EXPECT_EQ(routingOf(trackByName(tracks, "Click")), (Routing { "AudioOut/External/M2", "Ext. Out", "3" }));
    // The empty display strings show that the return was not rewritten; deriving them from S2
    // would have given "Ext. Out" and "5/6".
    EXPECT_EQ(routingOf(trackByName(tracks, "R1")), (Routing { "AudioOut/External/S2", "", "" }));
}

// A group on Sends Only that reaches no return silences every track that plays into it.
TEST(OutputRouting, SilentGroupsAreOpened)
{
    const Routing sendsOnly { "AudioOut/None", "Sends Only", "" };
    const Routing group { "AudioOut/GroupTrack", "Group", "" };
    const Routing stems { "AudioOut/External/S1", "Ext. Out", "3/4" };
    // The routings and outerSends are the state expected after the first openSilentGroups call.
    struct Case {
        const char* what;
        std::string returnName;
        bool viaStemsReturn;
        Routing outer, inner, feeding;
        std::vector<std::string> outerSends;
    };
    // The stems return is used only if it is wanted and a return with a matching name exists. Then
    // Outer stays on Sends Only and its send is raised to "1"; otherwise Outer goes to the given
    // output with its send still off.
    const std::vector<Case> cases {
        { "to the output", "Reverb", true, stems, group, sendsOnly, { kSendOff } },
        { "to the stems return", "TRACKS +G:TRACKS", true, sendsOnly, group, sendsOnly, { "1" } },
        { "stems return not wanted", "TRACKS", false, stems, group, sendsOnly, { kSendOff } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSetBuilder b;
        // Outer holds Inner, which holds a stem: both silent until opened.
        TrackSpec& outer = b.group("Outer").withSends({ kSendOff });
        TrackSpec& inner = b.group("Inner", outer.id).withSends({ kSendOff });
        b.audio("Drum", inner.id).routedTo("AudioOut/GroupTrack", "Group").withSends({ kSendOff });
        // Reaches its return: left alone.
        TrackSpec& feeding = b.group("Feeding").withSends({ "0.5" });
        b.audio("Bass", feeding.id).routedTo("AudioOut/GroupTrack", "Group").withSends({ kSendOff });
        // Nothing plays into it: left alone.
        TrackSpec& empty = b.group("Empty").withSends({ kSendOff });
        b.audio("Muted", empty.id).routedTo("AudioOut/None", "Sends Only").withSends({ kSendOff });
        b.returnTrack(c.returnName);
        auto doc = b.document();
        XMLElement tracks = doc->liveSet().firstChild("Tracks");
        // Puts all four groups on Sends Only, so that only their sends and children tell them
        // apart.
        for (const char* name : { "Outer", "Inner", "Feeding", "Empty" })
            routeToSendsOnly(trackByName(tracks, name));
        // A send switched off reaches nothing, whatever its level.
        XMLElement feedingGroup = trackByName(tracks, "Feeding");
        // Still switched on at this point; the handle is kept so the send can be switched off
        // before the second call.
        XMLElement disabled = feedingGroup.element("DeviceChain/Mixer/Sends/TrackSendHolder").firstChild("EnabledByUser");
        ASSERT_TRUE(disabled);

        openSilentGroups(tracks, AudioOutput::stereo(1), c.viaStemsReturn);
        EXPECT_EQ(routingOf(trackByName(tracks, "Outer")), c.outer);
        EXPECT_EQ(sendLevels(trackByName(tracks, "Outer")), c.outerSends);
        // Inner needs no output or send of its own, because it reaches the outside through Outer.
        EXPECT_EQ(routingOf(trackByName(tracks, "Inner")), c.inner);
        EXPECT_EQ(sendLevels(trackByName(tracks, "Inner")), (std::vector<std::string> { kSendOff }));
        EXPECT_EQ(routingOf(feedingGroup), c.feeding);
        // Its only child is on Sends Only and so does not play into it, which leaves nothing to
        // open.
        EXPECT_EQ(routingOf(trackByName(tracks, "Empty")), sendsOnly);

        // With its send disabled, Feeding reaches no return despite the 0.5 level, so the second
        // call opens it to the output. The stored level is kept.
        disabled.setAttribute("Value", "false");
        openSilentGroups(tracks, AudioOutput::stereo(1), false);
        EXPECT_EQ(routingOf(feedingGroup), stems);
        EXPECT_EQ(sendLevels(feedingGroup), (std::vector<std::string> { "0.5" }));
    }
}
