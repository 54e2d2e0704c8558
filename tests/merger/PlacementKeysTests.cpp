/*
 * Pins down how a track's place in a set becomes a text key, how such keys are taken apart and
 * looked up in a plan, and how a set file is tested for groups. Most sets come from
 * LiveSetBuilder; XML literals stand in where a test needs an odd shape, such as groups that
 * contain each other. Key parts are joined by keySeparator, and an empty part keeps its separator,
 * so the expected strings spell out each one. The tests share no state and can run in any order.
 */
#include "document/ALSDocument.h"
#include "merger/PlacementKeys.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {
// Taken from the library, so the expected keys follow if the separator changes.
const QChar S = keySeparator;
}

TEST(PlacementKeys, GroupPathsAndTrackKeys)
{
    LiveSetBuilder b;
    TrackSpec& band = b.group("Band");
    TrackSpec& low = b.group("Low", band.id);
    b.audio("Bass", low.id);
    b.audio("Click");
    b.track("AudioTrack", std::nullopt, 999); // unnamed, group missing from the index
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    GroupIndex groups = groupsById(tracks);
    // Children come in the order they were built: 0 Band, 1 Low, 2 Bass, 3 Click, 4 the unnamed
    // track.
    std::vector<XMLElement> children = tracks.childElements();
    // The path runs from the outermost group inwards and includes the group asked for.
    EXPECT_EQ(groupPath(std::to_string(low.id), groups), (QStringList { "Band", "Low" }));
    EXPECT_EQ(trackPathKey(children[2], groups), QString("Band/Low") + S + "Bass" + S + "AudioTrack");
    // A group's own key holds only its parents in the path: Low sits under "Band", not "Band/Low".
    EXPECT_EQ(trackPathKey(children[1], groups), QString("Band") + S + "Low" + S + "GroupTrack");
    EXPECT_EQ(trackPathKey(children[3], groups), QString(S) + "Click" + S + "AudioTrack");
    // An unknown group and a missing name each give an empty part, so two separators stand before
    // the kind.
    EXPECT_EQ(trackPathKey(children[4], groups), QString(S) + S + "AudioTrack");
}

TEST(PlacementKeys, GroupPathStopsAtCycles)
{
    auto doc = ALSDocument::fromXMLText(R"(<Tracks>
        <GroupTrack Id="1"><Name><EffectiveName Value="A"/></Name><TrackGroupId Value="2"/></GroupTrack>
        <GroupTrack Id="2"><Name><EffectiveName Value="B"/></Name><TrackGroupId Value="1"/></GroupTrack></Tracks>)");
    // The two groups name each other as parent, so the walk up has no natural end; it stops at 64
    // names instead of looping.
    EXPECT_EQ(groupPath("1", groupsById(doc->root())).size(), 64);
}

TEST(PlacementKeys, TrackGroupIdReadAndWrite)
{
    auto doc = ALSDocument::fromXMLText(R"(<R><T/><U><TrackGroupId/></U><V><TrackGroupId Value="4"/></V></R>)");
    std::vector<XMLElement> e = doc->root().childElements();
    // A missing TrackGroupId element and one without a Value both read as "-1".
    EXPECT_EQ(trackGroupId(e[0]), "-1");
    EXPECT_EQ(trackGroupId(e[1]), "-1");
    EXPECT_EQ(trackGroupId(e[2]), "4");
    // e[0] has no TrackGroupId yet, so the setter must create it; e[2] has its value replaced.
    setTrackGroupId(e[0], "7");
    setTrackGroupId(e[2], "8");
    EXPECT_EQ(trackGroupId(e[0]), "7");
    EXPECT_EQ(trackGroupId(e[2]), "8");
}

TEST(PlacementKeys, KeyTexts)
{
    QString key = QString("Band") + S + "Keys" + S + "AudioTrack";
    // The source is the part before the last and the name is the last part, however many parts
    // come first. A key without a separator is returned whole by both.
    EXPECT_EQ(placementKeySource(key), "Keys");
    EXPECT_EQ(placementKeyName(key), "AudioTrack");
    EXPECT_EQ(placementKeySource("plain"), "plain");
    EXPECT_EQ(placementKeyName("plain"), "plain");
    EXPECT_EQ(placementKeyName(""), "");
    EXPECT_EQ(placementKeySource(QString("a") + S + "b"), "a");
    // The number takes the place of the group path, so the source and name stay in the same
    // positions.
    EXPECT_EQ(placementKey(2, "Keys", "AudioTrack"), QString("2") + S + "Keys" + S + "AudioTrack");

    auto doc = ALSDocument::fromXMLText("<MidiTrack/>");
    EXPECT_EQ(trackKeyWithKind("CLICK", doc->root(), false), "CLICK");
    EXPECT_EQ(trackKeyWithKind("CLICK", doc->root(), true), QString("CLICK") + S + "MidiTrack");
}

TEST(PlacementKeys, MappedTrackKey)
{
    auto doc = ALSDocument::fromXMLText(R"(<R><AudioTrack><Name><EffectiveName Value="Keys"/></Name></AudioTrack><AudioTrack/></R>)");
    XMLElement keys = doc->root().childElements()[0], unnamed = doc->root().childElements()[1];
    // Plan keys hold name and kind without a group path, unlike the three-part keys of
    // trackPathKey.
    QMap<QString, int64_t> plan { { QString("Keys") + S + "AudioTrack", 2 } };
    QMap<QString, int64_t> empty;
    EXPECT_EQ(mappedTrackKey(keys, &plan), QString("Keys") + S + "AudioTrack");
    EXPECT_EQ(mappedTrackKey(unnamed, &plan), std::nullopt);
    EXPECT_EQ(mappedTrackKey(keys, &empty), std::nullopt);
    // A null plan is allowed and gives the same answer as an empty one.
    EXPECT_EQ(mappedTrackKey(keys, static_cast<QMap<QString, int64_t>*>(nullptr)), std::nullopt);
    // The kind is part of the match: a plan entry for a MIDI track "Keys" does not apply to the
    // audio track "Keys".
    QMap<QString, int64_t> other { { QString("Keys") + S + "MidiTrack", 2 } };
    EXPECT_EQ(mappedTrackKey(keys, &other), std::nullopt);
}

TEST(PlacementKeys, ArrangerClipsAreCopies)
{
    LiveSetBuilder b;
    b.audio("A").withClip(ClipSpec::at(0, 4)).withClip(ClipSpec::at(4, 4));
    b.midi("M").withClip(ClipSpec::at(8, 2));
    b.group("G");
    auto song = b.document();
    ALSDocument base;
    std::vector<XMLElement> tracks = song->liveSet().firstChild("Tracks").childElements();
    // The copies are made in `base` and stay detached there until a caller places them in its
    // tree.
    std::vector<XMLElement> audio = arrangerClips(base, tracks[0]);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_TRUE(audio[0].is("AudioClip"));
    EXPECT_EQ(audio[1].attributeValue("Time"), "4");
    EXPECT_TRUE(base.isDetached(audio[0]));
    EXPECT_EQ(arrangerClips(base, tracks[1]).size(), 1u);
    EXPECT_TRUE(arrangerClips(base, tracks[2]).empty());
    // The song's own clips stay.
    EXPECT_EQ(arrangerEventsOf(tracks[0]).childElements().size(), 2u);
}

TEST(PlacementKeys, SongHasGroupsAndGroupedTemplate)
{
    QTemporaryDir tmp;
    LiveSetBuilder grouped;
    TrackSpec& band = grouped.group("Band");
    grouped.audio("Keys", band.id);
    grouped.audio("CLICK");
    QString groupedPath = grouped.write(tmp.filePath("grouped.als"));
    LiveSetBuilder plain;
    plain.audio("Keys");
    QString plainPath = plain.write(tmp.filePath("plain.als"));
    EXPECT_TRUE(songHasGroups(groupedPath));
    EXPECT_TRUE(isGroupedTemplate(groupedPath));
    EXPECT_FALSE(songHasGroups(plainPath));
    EXPECT_FALSE(isGroupedTemplate(std::nullopt));

    // A GroupTrack only inside a track's device chain does not count.
    std::string nested = "<Ableton><LiveSet><Tracks><AudioTrack><DeviceChain><GroupTrack/></DeviceChain></AudioTrack></Tracks></LiveSet></Ableton>";
    EXPECT_FALSE(songHasGroups(writeGzip(tmp.filePath("nested.als"), nested)));
    // Broken inputs answer false.
    EXPECT_FALSE(songHasGroups(tmp.filePath("missing.als")));
    // Each of these three files fails one step later than the last: no XML at all, no LiveSet,
    // then no Tracks.
    EXPECT_FALSE(songHasGroups(writeGzip(tmp.filePath("notxml.als"), "this is not XML")));
    EXPECT_FALSE(songHasGroups(writeGzip(tmp.filePath("noliveset.als"), LiveSetBuilder().withoutLiveSet().xml())));
    EXPECT_FALSE(songHasGroups(writeGzip(tmp.filePath("notracks.als"), LiveSetBuilder().withoutTracks().xml())));
    // A set saved as plain XML reads, and so does a zlib-wrapped one.
    EXPECT_TRUE(songHasGroups(writeBytes(tmp.filePath("plain.xml"), QByteArray::fromStdString(grouped.xml()))));
    // The file ends in .als like the gzipped sets, so its name does not tell the two kinds of
    // compression apart.
    EXPECT_TRUE(songHasGroups(writeBytes(tmp.filePath("zlib.als"), zlibCompress(grouped.xml()))));
}
