// Return tracks and sends: the send rebuilds and their level rules, SendsPre, the final
// returns of a plan and taking returns by output target.
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "merger/OutputRouting.h"
#include "merger/Returns.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Levels = std::vector<std::string>;

// Ids come back in document order, and a holder with no Id shows as "?", so a gap fails the
// comparison instead of going unnoticed.
std::vector<std::string> holderIds(const XMLElement& track)
{
    std::vector<std::string> ids;
    for (const XMLElement& h : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
        ids.push_back(h.attributeValue("Id").value_or("?"));
    return ids;
}

// Keeps the document and its only track side by side, so the document lives as long as the track
// element the tests work on. The builder itself is only needed inside the constructor.
struct OneTrack {
    explicit OneTrack(Levels sends)
    {
        LiveSetBuilder b;
        b.audio("T").withSends(std::move(sends));
        doc = b.document();
        track = doc->liveSet().element("Tracks/AudioTrack");
    }
    std::unique_ptr<ALSDocument> doc;
    XMLElement track;
};

} // namespace

// The pairs read from send index to final index, and the third argument is the number of finals.
// Sends 0 and 1 both land on final 1, where 0.8 beats 0.5; send 2 carries its off level to final
// 0; nothing maps to final 2, so it is filled with an off send.
TEST(Sends, RemapTakesTheLoudestPerFinal)
{
    OneTrack t({ "0.5", "0.8", kSendOff });
    int64_t counter = idCounterStart;
    remapSends(t.track, { { 0, 1 }, { 1, 1 }, { 2, 0 } }, 3, counter);
    EXPECT_EQ(sendLevels(t.track), (Levels { kSendOff, "0.8", kSendOff }));
    EXPECT_EQ(holderIds(t.track), (Levels { "0", "1", "2" }));
    // Three sends are written and each takes two fresh target Ids, one for automation and one for
    // modulation, so the counter moves by 3 * 2 = 6.
    EXPECT_EQ(counter, idCounterStart + 6);

    // Equal numbers: the earlier send's text stays.
    OneTrack equal({ "0.80", "0.8" });
    remapSends(equal.track, { { 0, 0 }, { 1, 0 } }, 1, counter);
    EXPECT_EQ(sendLevels(equal.track), (Levels { "0.80" }));
}

// The old level 0.5 plays no part: the sends are rebuilt as four, with index 2 at full level "1"
// and the others off. The track's own output is set to none as well, so its signal leaves only
// through that one send.
TEST(Sends, OneReturnOnly)
{
    OneTrack t({ "0.5" });
    int64_t counter = idCounterStart;
    sendToOneReturn(t.track, 2, 4, counter);
    EXPECT_EQ(sendLevels(t.track), (Levels { kSendOff, kSendOff, "1", kSendOff }));
    EXPECT_EQ(holderIds(t.track), (Levels { "0", "1", "2", "3" }));
    EXPECT_EQ(outputTarget(t.track), "AudioOut/None");
    EXPECT_EQ(counter, idCounterStart + 8);
    // Fresh target Ids for every send.
    std::set<std::string> targets;
    // The set keeps distinct values only. Four holders with two targets each give 8 entries, and
    // an Id used twice would leave fewer.
    for (const XMLElement& h : t.track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder")) {
        targets.insert(h.element("Send/AutomationTarget").attributeValue("Id").value_or(""));
        targets.insert(h.element("Send/ModulationTarget").attributeValue("Id").value_or(""));
    }
    EXPECT_EQ(targets.size(), 8u);
    // An index of -1 matches no return, so both sends are written as off.
    sendToOneReturn(t.track, -1, 2, counter);
    EXPECT_EQ(sendLevels(t.track), (Levels { kSendOff, kSendOff }));
}

TEST(Sends, PadFitAndByTarget)
{
    OneTrack pad({ "1", "0.5" });
    int64_t counter = idCounterStart;
    // Padding repeats the level of the last send, here 0.5, rather than adding off sends as
    // fitSendsToCount does. A count below the present one cuts from the end, as the next call
    // shows.
    padSends(pad.track, 4, counter);
    EXPECT_EQ(sendLevels(pad.track), (Levels { "1", "0.5", "0.5", "0.5" }));
    padSends(pad.track, 1, counter);
    EXPECT_EQ(sendLevels(pad.track), (Levels { "1" }));

    // Two song returns on Main, one on S2: each song return goes to one built return of its
    // output, of its name when the names are known, else the first of that output not taken.
    const std::vector<QString> songTargets { "AudioOut/Main", "AudioOut/External/S2", "AudioOut/Main" };
    const std::vector<QString> builtTargets { "AudioOut/Main", "AudioOut/External/S1", "AudioOut/External/S2" };
    OneTrack target({ "0.3", "0.7", "0.9" });
    // Send 0 takes the only built Main and send 1 goes to S2 at index 2. Send 2 also wants Main,
    // finds none free and is dropped: its 0.9 does not replace 0.3, unlike in remapSends, where
    // the loudest wins. S1 has no song return, so it is off.
    remapSendsByTarget(target.track, songTargets, builtTargets, counter);
    EXPECT_EQ(sendLevels(target.track), (Levels { "0.3", kSendOff, "0.7" }));
    OneTrack named({ "0.3", "0.7", "0.9" });
    // The name "Room" ties song return 2 to built return 0, and that match comes before the plain
    // order by output. So 0.9 takes Main and the earlier Reverb send, at 0.3, is left without a
    // place. The list of built names may be shorter than the list of built targets.
    remapSendsByTarget(named.track, songTargets, builtTargets, counter, { "Reverb", "Echo", "Room" }, { "Room" });
    EXPECT_EQ(sendLevels(named.track), (Levels { "0.9", kSendOff, "0.7" }));
    OneTrack two({ "0.3", "0.7", "0.9" });
    // With two built returns on Main, both Main sends find a place in order. The S2 send has no
    // built return with its output, so 0.7 is lost.
    remapSendsByTarget(two.track, songTargets, { "AudioOut/Main", "AudioOut/Main" }, counter);
    EXPECT_EQ(sendLevels(two.track), (Levels { "0.3", "0.9" }));

    LiveSetBuilder b;
    b.audio("A").withSends({ "0.2" });
    b.audio("B").withSends({ "1", "1", "1" });
    b.audio("C");
    std::unique_ptr<ALSDocument> doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // One count is applied to all three tracks: A is filled up with an off send, B loses its third
    // send, and C, which has no sends at all, stays without them.
    fitSendsToCount(tracks, 2, counter);
    std::vector<XMLElement> t = tracks.childElements();
    EXPECT_EQ(sendLevels(t[0]), (Levels { "0.2", kSendOff }));
    EXPECT_EQ(sendLevels(t[1]), (Levels { "1", "1" }));
    EXPECT_TRUE(sendLevels(t[2]).empty());
    EXPECT_EQ(holderIds(t[0]), (Levels { "0", "1" }));
}

TEST(Sends, RebuildForTheReturnsThatExist)
{
    LiveSetBuilder b;
    b.audio("A").withSends({ "0.25" });
    b.audio("B").withSends({ "1", "1", "1" });
    b.audio("C");
    b.returnTrack("R1");
    b.returnTrack("R2");
    std::unique_ptr<ALSDocument> doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // The number of sends comes from the return tracks found among the tracks, two here. Tracks
    // without sends get them too, the returns included, which fitSendsToCount would not do. The
    // result is the next free Id after the ones handed out.
    const int64_t next = rebuildReturnSends(tracks, IdRanges::rebuiltSends);
    std::vector<XMLElement> t = tracks.childElements();
    // New sends copy the first send found, with its level; two target Ids per new send.
    EXPECT_EQ(sendLevels(t[0]), (Levels { "0.25", "0.25" }));
    EXPECT_EQ(sendLevels(t[1]), (Levels { "1", "1" }));
    // Index 3 is R1, the first return after the audio tracks A, B and C.
    EXPECT_EQ(sendLevels(t[3]), (Levels { "0.25", "0.25" }));
    EXPECT_EQ(holderIds(t[3]), (Levels { "0", "1" }));
    // One new send on A, two on C and on each return.
    EXPECT_EQ(next, IdRanges::rebuiltSends + 2 + 4 + 4 + 4);
}

TEST(Sends, SendsPre)
{
    // The Ids 7, 7 and 9 are neither unique nor consecutive, so the test can tell renumbering from
    // keeping them.
    auto doc = ALSDocument::fromXMLText(R"(<LiveSet><SendsPre><SendPreBool Id="7" Value="true" /><SendPreBool Id="7" Value="false" /><SendPreBool Id="9" Value="true" /></SendsPre></LiveSet>)");
    padSendsPre(doc->root(), 5);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const XMLElement& e : doc->root().element("SendsPre").children("SendPreBool"))
        entries.emplace_back(e.attributeValue("Id").value_or("?"), e.attributeValue("Value").value_or("?"));
    // Ids are written anew from 0 by position, the three present values keep their order, and the
    // two added entries are "false".
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>> { { "0", "true" }, { "1", "false" }, { "2", "true" }, { "3", "false" }, { "4", "false" } }));
    padSendsPre(doc->root(), 2);
    EXPECT_EQ(doc->root().element("SendsPre").children("SendPreBool").size(), 2u);

    // With no SendsPre element to start from, it is created along with its entries.
    auto none = ALSDocument::fromXMLText("<LiveSet />");
    padSendsPre(none->root(), 1);
    EXPECT_EQ(none->root().element("SendsPre/SendPreBool").attributeValue("Value"), "false");
}

TEST(Returns, FinalReturnsFromTheTemplate)
{
    LiveSetBuilder b;
    b.audio("A").withSends({ kSendOff, kSendOff });
    b.returnTrack("Old 1").withSends({ kSendOff, kSendOff }).withColor(9);
    b.returnTrack("Old 2").withSends({ kSendOff, kSendOff });
    std::unique_ptr<ALSDocument> doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // Copied before the build, because buildFinalReturns replaces the returns in the tracks while
    // the same template is used again for the later calls. It is taken from Old 1, so it carries
    // color 9.
    XMLElement returnTemplate = doc->copyIn(tracks.firstChild("ReturnTrack"));
    const int64_t templateId = std::stoll(returnTemplate.attributeValue("Id").value());
    int64_t counter = idCounterStart;
    // Each entry gives name, output target and color. A color of -1 leaves the template's own,
    // which is why Delay ends up with 9.
    buildFinalReturns(tracks, { { "Reverb", "AudioOut/Main", 5 }, { "Delay", "AudioOut/External/S1", -1 } }, returnTemplate, counter);
    const std::vector<XMLElement> returns = tracks.children("ReturnTrack");
    ASSERT_EQ(returns.size(), 2u);
    EXPECT_EQ(returns[0].value("Name/EffectiveName"), "Reverb");
    EXPECT_EQ(returns[0].value("Color"), "5");
    EXPECT_EQ(returns[0].element("DeviceChain/AudioOutputRouting").value("UpperDisplayString"), "Main");
    EXPECT_EQ(returns[1].value("Name/EffectiveName"), "Delay");
    EXPECT_EQ(returns[1].value("Color"), "9");
    XMLElement routing = returns[1].element("DeviceChain/AudioOutputRouting");
    EXPECT_EQ(routing.value("Target"), "AudioOut/External/S1");
    EXPECT_EQ(routing.value("UpperDisplayString"), "Ext. Out");
    EXPECT_EQ(routing.value("LowerDisplayString"), "3/4");
    EXPECT_EQ(sendLevels(returns[0]), (Levels { kSendOff, kSendOff }));
    // A final's Id is the template's Id plus the base of the final range plus its index times
    // perIndex. The step keeps the Ids of neighbouring finals apart as long as the template's Ids
    // stay below perIndex.
    EXPECT_EQ(returns[0].attributeValue("Id"), std::to_string(templateId + IdRanges::finalReturns));
    EXPECT_EQ(returns[1].attributeValue("Id"), std::to_string(templateId + IdRanges::finalReturns + IdRanges::perIndex));

    // An empty plan still clears the returns that were there.
    buildFinalReturns(tracks, {}, returnTemplate, counter);
    EXPECT_TRUE(tracks.children("ReturnTrack").empty());

    // A template whose Ids reach the step between finals would share Ids with the next one:
    // the merge stops instead of writing them.
    returnTemplate.setAttribute("Id", std::to_string(IdRanges::perIndex));
    tracks.append(doc->copyIn(returnTemplate));
    // The template Id now equals perIndex, the first value that no longer fits. The tracks hold
    // one return before the call and one after it, so the failed build leaves the count as it was.
    EXPECT_THROW(buildFinalReturns(tracks, { { "Reverb", "AudioOut/Main", 5 } }, returnTemplate, counter), IdRangeError);
    EXPECT_EQ(tracks.children("ReturnTrack").size(), 1u);
}

TEST(Returns, TakeReturnForTarget)
{
    LiveSetBuilder b;
    b.returnTrack("A");
    b.returnTrack("B", "AudioOut/External/S1");
    b.returnTrack("C");
    std::unique_ptr<ALSDocument> doc = b.document();
    // Groups the tracks by output once; A and C fall under Main in track order and B under S1. The
    // counters then remember per target how far the taking has come, so the groups themselves
    // never change.
    const std::map<QString, std::vector<XMLElement>> byTarget = tracksByOutputTarget(doc->liveSet().firstChild("Tracks").childElements());
    std::map<QString, int64_t> counters;
    const QString main = QStringLiteral("AudioOut/Main");
    EXPECT_EQ(takeReturnForTarget(main, counters, byTarget).value("Name/EffectiveName"), "A");
    EXPECT_EQ(takeReturnForTarget(main, counters, byTarget).value("Name/EffectiveName"), "C");
    EXPECT_FALSE(takeReturnForTarget(main, counters, byTarget));
    EXPECT_FALSE(takeReturnForTarget(QStringLiteral("AudioOut/External/S9"), counters, byTarget));
    // Two returns were taken and the third request found nothing, yet it counted too. The counter
    // therefore holds the number of requests, not of returns handed out.
    EXPECT_EQ(counters[main], 3);
}

// Automation of a send follows the send that carries it on, and goes with a send that is removed.
TEST(Sends, SendAutomationFollowsItsSend)
{
    // Builds a track whose only envelope belongs to its second send. The envelope starts with
    // pointee 0 and is then pointed at that send's real AutomationTarget Id. The document goes to
    // the caller through the reference, and every call replaces the previous one, so be done with
    // one track before making the next.
    auto trackWithSendAutomation = [](std::unique_ptr<ALSDocument>& doc) {
        LiveSetBuilder b;
        b.audio("T").withSends({ "0.5", "0.8" }).withEnvelope({ 0, { { 0, 0.5 }, { 4, 0.9 } }, false });
        doc = b.document();
        XMLElement track = doc->liveSet().element("Tracks/AudioTrack");
        const std::vector<XMLElement> holders = track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder");
        track.element("AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId")
            .setAttribute("Value", holders[1].element("Send/AutomationTarget").attributeValue("Id").value());
        return track;
    };
    auto pointee = [](const XMLElement& track) {
        return track.element("AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId").attributeValue("Value");
    };
    int64_t counter = idCounterStart;
    std::unique_ptr<ALSDocument> doc;

    XMLElement remapped = trackWithSendAutomation(doc);
    // Send 1 moves to final 0, and the envelope must name the target Id of the send now standing
    // there, whatever Id that is.
    remapSends(remapped, { { 1, 0 } }, 2, counter);
    EXPECT_EQ(pointee(remapped), remapped.element("DeviceChain/Mixer/Sends/TrackSendHolder/Send/AutomationTarget").attributeValue("Id"));

    XMLElement cut = trackWithSendAutomation(doc);
    // Cutting to one send removes the second, which the envelope belongs to, so the envelope goes
    // too.
    padSends(cut, 1, counter);
    EXPECT_FALSE(cut.element("AutomationEnvelopes/Envelopes/AutomationEnvelope"));

    XMLElement one = trackWithSendAutomation(doc);
    // Here the sends are built anew and carry none of the old ones on, so the automation is
    // removed even though two sends exist afterwards.
    sendToOneReturn(one, 0, 2, counter);
    EXPECT_FALSE(one.element("AutomationEnvelopes/Envelopes/AutomationEnvelope"));
}
