/*
 * Tests how tracks are put into a listed order. Items whose name is on the list trade places among
 * the slots they already fill, and the rest stay where they are. TrackOrder::apply is checked on
 * plain strings, which act as their own names, and TrackOrder::sortTracks on the tracks of a built
 * set, whose names are compared in a normal form.
 */
#include "merger/TrackOrder.h"
#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QStringList order(const std::vector<QString>& items, const QStringList& names)
{
    QStringList out;
    for (const QString& s : TrackOrder::apply(items, [](const QString& s) { return s; }, names))
        out << s;
    return out;
}

} // namespace

TEST(TrackOrder, NamedItemsTradePlacesOnly)
{
    // Slots 0, 2 and 4 hold listed names and are refilled as Drums, Keys, Bass; Click and Guide
    // keep slots 1 and 3.
    EXPECT_EQ(order({ "Bass", "Click", "Keys", "Guide", "Drums" }, { "Drums", "Keys", "Bass" }),
              (QStringList { "Drums", "Click", "Keys", "Guide", "Bass" }));
    EXPECT_EQ(order({ "B", "A" }, {}), (QStringList { "B", "A" }));
    EXPECT_EQ(order({ "B", "A" }, { "X" }), (QStringList { "B", "A" }));
    EXPECT_EQ(order({ "B", "A" }, { "A", "B", "A" }), (QStringList { "A", "B" }));
    // Slots 1, 3 and 4 are refilled: A takes the first, then both copies of B follow.
    EXPECT_EQ(order({ "x", "B", "y", "A", "B" }, { "A", "B" }), (QStringList { "x", "A", "y", "B", "B" }));
    // Case counts: keys is not Keys, so Bass is the only listed item and has nothing to trade
    // with.
    EXPECT_EQ(order({ "keys", "Bass" }, { "Keys", "Bass" }), (QStringList { "keys", "Bass" }));
    EXPECT_EQ(order({ "p", "A", "q" }, { "A" }), (QStringList { "p", "A", "q" }));
    // Canonically equivalent spellings match: composed é against e + combining acute.
    EXPECT_EQ(order({ "Zed", QString::fromUtf8("Caf\u00e9") }, { QString::fromUtf8("Cafe\u0301"), "Zed" }),
              (QStringList { QString::fromUtf8("Caf\u00e9"), "Zed" }));
}

TEST(TrackOrder, SortTracksUsesTheNormalForm)
{
    LiveSetBuilder b;
    b.audio("Pad");
    b.audio(" Keys [NoShift] ");
    b.audio("Bass [no shift]");
    b.track("AudioTrack", std::nullopt);
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    std::vector<XMLElement> sorted = TrackOrder::sortTracks(tracks, { "Bass", "Keys", "Pad" });
    EXPECT_EQ(sorted, (std::vector<XMLElement> { tracks[2], tracks[1], tracks[0], tracks[3] }));
    // The list itself is not normalised.
    EXPECT_EQ(TrackOrder::sortTracks(tracks, { "Bass [no shift]", "Pad" }), tracks);
}

TEST(TrackOrder, SortTracksEdges)
{
    LiveSetBuilder b;
    b.audio("Keys");
    b.track("AudioTrack", std::nullopt);
    b.audio("Bass");
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    tracks[0].element("Name/EffectiveName").setAttribute("Value", "Keys\n");
    // Line breaks are not trimmed, so "Keys\n" is not Keys; an empty listed name names the
    // track without a name.
    EXPECT_EQ(TrackOrder::sortTracks(tracks, { "Bass", "Keys" }), tracks);
    // The nameless track and Bass trade slots 1 and 2; the first track's name is not listed, so it
    // keeps slot 0.
    EXPECT_EQ(TrackOrder::sortTracks(tracks, { "Bass", "" }), (std::vector<XMLElement> { tracks[0], tracks[2], tracks[1] }));
}
