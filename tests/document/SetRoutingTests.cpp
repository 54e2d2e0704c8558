/*
 * Carries output routings and send levels from an old set into a newly built one and checks the
 * outcome as text. In each case read takes the routing from the old set, apply writes it into the
 * built set and returns how many tracks and returns it changed, and routingLines renders the
 * result. A second apply with the same input has to return 0. The last test covers load, which
 * starts from a file and gives no value when there is nothing usable in it.
 */
#include "document/ALSDocument.h"
#include "document/SetRouting.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

namespace {

using testsupport::LiveSetBuilder;

// "name>target[upper|lower]:send,send" per track and return, in document order.
QStringList routingLines(const XMLElement& root)
{
    QStringList lines;
    for (const XMLElement& track : SetRouting::trackElements(root)) {
        const XMLElement output = track.element("DeviceChain/AudioOutputRouting");
        QStringList sends;
        // A track without a Sends element leaves the list empty, so its line ends at the colon.
        if (const XMLElement holders = track.element("DeviceChain/Mixer/Sends")) {
            for (const XMLElement& holder : holders.childElements())
                sends.append(QString::fromStdString(holder.element("Send/Manual").attributeValue("Value").value_or("")));
        }
        // A missing element or attribute reads as empty text, so the lines don't tell an absent
        // display string from an empty one.
        const auto value = [&](const char* name) {
            return QString::fromStdString(output.firstChild(name).attributeValue("Value").value_or(""));
        };
        // For example, Bass on AudioOut/Main with upper text "Main", no lower text and one send of
        // 0.5 gives "Bass>AudioOut/Main[Main|]:0.5".
        lines.append(QString::fromStdString(track.value("Name/EffectiveName").value_or("")) + QLatin1Char('>')
            + value("Target") + QLatin1Char('[') + value("UpperDisplayString") + QLatin1Char('|')
            + value("LowerDisplayString") + QStringLiteral("]:") + sends.join(QLatin1Char(',')));
    }
    return lines;
}

// One old set and one built set, given as functions that fill a fresh builder, with the arguments
// and results of apply.
struct RoutingCase {
    const char* name;
    std::function<void(LiveSetBuilder&)> old;
    std::function<void(LiveSetBuilder&)> built;
    // Lower-case names of tracks that keep the routing they were built with.
    QSet<QString> keepNames;
    // Tracks and returns that apply has to report as changed; one that already matches is not
    // counted.
    int64_t count;
    // The lines of the built set's tracks after apply (returns included).
    QStringList expected;
};

const std::string ext = "AudioOut/External/S2";

TEST(SetRoutingApply, CarriesRoutingWhereTheSameTrackIsFoundAgain)
{
    const std::vector<RoutingCase> cases{
        {"keys in one group keep their order; a third keeps its own",
            [](LiveSetBuilder& b) {
                // The two tracks share name and group but differ in target, so the result shows
                // that the first pairs with the first and the second with the second.
                auto& g = b.group("Song A");
                b.audio("Keys", g.id).routedTo(ext, "3/4", "");
                b.audio("Keys", g.id).routedTo("AudioOut/External/S1", "2/3", "");
            },
            [](LiveSetBuilder& b) {
                auto& g = b.group("Song A");
                b.audio("Keys", g.id);
                b.audio("Keys", g.id);
                b.audio("Keys", g.id);
            },
            {}, 2,
            {"Song A>AudioOut/None[Sends Only|]:", "Keys>AudioOut/External/S2[3/4|]:", "Keys>AudioOut/External/S1[2/3|]:",
                "Keys>AudioOut/GroupTrack[Group|]:"}},
        {"keys in different groups are carried separately",
            [](LiveSetBuilder& b) {
                auto& a = b.group("Song A");
                b.audio("Keys", a.id).routedTo(ext, "3/4", "");
                auto& c = b.group("Song B");
                b.audio("Keys", c.id).routedTo("AudioOut/None", "None", "");
            },
            [](LiveSetBuilder& b) {
                // The groups stand in the opposite order to the old set, so pairing the Keys
                // tracks by position alone would swap their routings.
                auto& c = b.group("Song B");
                b.audio("Keys", c.id);
                auto& a = b.group("Song A");
                b.audio("Keys", a.id);
            },
            {}, 2,
            {"Song B>AudioOut/None[Sends Only|]:", "Keys>AudioOut/None[None|]:", "Song A>AudioOut/None[Sends Only|]:",
                "Keys>AudioOut/External/S2[3/4|]:"}},
        {"a track that moved into a group keeps the new routing",
            [](LiveSetBuilder& b) { b.audio("Keys").routedTo(ext, "3/4", ""); },
            [](LiveSetBuilder& b) {
                // The group's name is empty on purpose: a track in a nameless group must not be
                // taken for a top-level one.
                auto& g = b.group("");
                b.audio("Keys", g.id);
            },
            {}, 0, {">AudioOut/None[Sends Only|]:", "Keys>AudioOut/GroupTrack[Group|]:"}},
        {"keepNames hold grouped tracks but not group tracks",
            [](LiveSetBuilder& b) {
                // Group and member have the same name and the same old target, so only the kind of
                // track decides which one takes it.
                auto& g = b.group("Keys").routedTo(ext, "3/4", "");
                b.audio("Keys", g.id).routedTo(ext, "3/4", "");
            },
            [](LiveSetBuilder& b) {
                auto& g = b.group("Keys");
                b.audio("Keys", g.id);
            },
            {QStringLiteral("keys")}, 1, {"Keys>AudioOut/External/S2[3/4|]:", "Keys>AudioOut/GroupTrack[Group|]:"}},
        {"a track-input target is not written, its sends are",
            [](LiveSetBuilder& b) {
                // The built send of 1 becomes 0.5 while the target stays Main, and the changed
                // send alone makes the track count.
                b.audio("Bass").routedTo("AudioIn/Track.12/TrackOut", "Keys", "").withSends({"0.5"});
                b.returnTrack("A-Reverb");
            },
            [](LiveSetBuilder& b) {
                b.audio("Bass").withSends({"1"});
                b.returnTrack("A-Reverb");
            },
            {}, 1, {"Bass>AudioOut/Main[Main|]:0.5", "A-Reverb>AudioOut/Main[|]:"}},
        {"sends follow return names; same target, other send counts once",
            [](LiveSetBuilder& b) {
                // The old levels are 0.1 for A-Reverb and 0.2 for B-Delay. The built set has
                // B-Delay first, so the sends become 0.2 and 0.1; the third has no return to go by
                // and keeps its 1. Two changed levels still count as one track.
                b.audio("Bass").withSends({"0.1", "0.2"});
                b.returnTrack("A-Reverb");
                b.returnTrack("B-Delay");
            },
            [](LiveSetBuilder& b) {
                b.audio("Bass").withSends({"1", "1", "1"});
                b.returnTrack("B-Delay");
                b.returnTrack("A-Reverb");
            },
            {}, 1, {"Bass>AudioOut/Main[Main|]:0.2,0.1,1", "B-Delay>AudioOut/Main[|]:", "A-Reverb>AudioOut/Main[|]:"}},
        {"returns by lower-cased name, the later wins, every match gets it",
            [](LiveSetBuilder& b) {
                // Both names become "verb" in lower case, so S3 replaces the first target, and
                // both built returns receive it.
                b.returnTrack("Verb", ext);
                b.returnTrack("VERB", "AudioOut/External/S3");
            },
            [](LiveSetBuilder& b) {
                b.returnTrack("verb");
                b.returnTrack("Verb");
            },
            {}, 2, {"verb>AudioOut/External/S3[|]:", "Verb>AudioOut/External/S3[|]:"}},
        {"a carried Master is written as Main; a track on Main is unchanged",
            [](LiveSetBuilder& b) {
                // Bass moves from the external output to Main and counts. Keys is already on Main,
                // which has to compare equal to the old Master, so the total is 1.
                b.audio("Bass").routedTo("AudioOut/Master", "Master", "");
                b.audio("Keys").routedTo("AudioOut/Master", "Master", "");
            },
            [](LiveSetBuilder& b) {
                b.audio("Bass").routedTo(ext, "3/4", "");
                b.audio("Keys");
            },
            {}, 1, {"Bass>AudioOut/Main[Main|]:", "Keys>AudioOut/Main[Main|]:"}},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSetBuilder old;
        c.old(old);
        // The old document lives only for this statement, while the routing is used after it.
        const auto routing = SetRouting::read(old.document()->root());
        ASSERT_TRUE(routing.has_value());
        LiveSetBuilder built;
        c.built(built);
        const auto document = built.document();
        // This changes the document in place, so it has to run before the lines are rendered
        // below.
        EXPECT_EQ(SetRouting::apply(document->root(), c.keepNames, routing->tracks, routing->returns), c.count);
        EXPECT_EQ(routingLines(document->root()).join(QLatin1Char('\n')).toStdString(), c.expected.join(QLatin1Char('\n')).toStdString());
        // Applied again nothing differs.
        EXPECT_EQ(SetRouting::apply(document->root(), c.keepNames, routing->tracks, routing->returns), 0);
    }
}

TEST(SetRoutingLoad, UnreadableOrTracklessSetGivesNoRouting)
{
    QTemporaryDir dir;
    EXPECT_FALSE(SetRouting::load(dir.filePath(QStringLiteral("missing.als"))));
    EXPECT_FALSE(SetRouting::load(testsupport::writeBytes(dir.filePath(QStringLiteral("bad.als")), "junk")));
    // This file is a readable set, yet without a track list it gives no value rather than an empty
    // routing.
    EXPECT_FALSE(SetRouting::load(LiveSetBuilder().withoutTracks().write(dir.filePath(QStringLiteral("t.als")))));
}

} // namespace
