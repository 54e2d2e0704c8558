// Removing and renaming tracks, routing returns, fitting returns and sends to a song's return
// list, and the guide lanes after the sections lane.
#include "songbuilder/ReturnsAndSends.h"

#include "document/TrackLookup.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::LiveSetBuilder;

// Builds small in-memory Live sets, runs edits of tracks, returns or sends on them and compares
// the outcome as short texts. The helpers read the set anew at each call, so a check made after an
// edit sees the tracks as they then stand. The tests of mapSends share a fixture whose sends all
// start at 0.5, a level that differs from both off and 1, so 0.5 afterwards marks a send that was
// left alone. The tests of track edits build their own sets, with names chosen to almost match.
const std::string off = kSendOff;

std::vector<XMLElement> setTracks(LoadedSet& set)
{
    // Returns are children of Tracks as well, so they are listed here along with the groups, audio
    // and MIDI tracks.
    return set.doc().liveSet().firstChild("Tracks").childElements();
}

using testsupport::trackCalled;

QStringList names(LoadedSet& set)
{
    QStringList out;
    for (const XMLElement& track : setTracks(set))
        out << trackName(track);
    return out;
}

std::string routing(const XMLElement& track)
{
    const XMLElement r = track.element("DeviceChain/AudioOutputRouting");
    // Gives target|upper|lower, with ? for a missing value. A text that ends in a bar therefore
    // means that the lower string is there but empty.
    return r.element("Target").attributeValue("Value").value_or("?") + "|" + r.element("UpperDisplayString").attributeValue("Value").value_or("?")
        + "|" + r.element("LowerDisplayString").attributeValue("Value").value_or("?");
}

// "Id=level" per send.
std::vector<std::string> sends(const XMLElement& track)
{
    std::vector<std::string> out;
    for (const XMLElement& holder : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
        out.push_back(holder.attributeValue("Id").value_or("?") + "=" + holder.element("Send/Manual").attributeValue("Value").value_or("?"));
    return out;
}

// A song group with Bass, Keys [noshift], Pads and a MIDI lane, an ungrouped "Loose" track and
// `returns` returns; every track sends 0.5 to each.
std::unique_ptr<LoadedSet> fixture(int returns)
{
    LiveSetBuilder set;
    set.nextPointeeId(100000);
    // One level per return, so the sends fit the number of returns from the start; with 0 returns
    // the list is empty.
    const std::vector<std::string> half(size_t(returns), "0.5");
    set.midi("CLICK").withSends(half);
    auto& group = set.group("Song").withSends(half);
    set.audio("Bass", group.id).withSends(half).routedTo("AudioOut/GroupTrack", "Group");
    set.audio("Keys [noshift]", group.id).withSends(half).routedTo("AudioOut/GroupTrack", "Group");
    set.audio("Pads", group.id).withSends(half).routedTo("AudioOut/GroupTrack", "Group");
    set.audio("Loose").withSends(half);
    for (int i = 0; i < returns; ++i)
        set.returnTrack("R" + std::to_string(i)).withSends(half);
    return std::make_unique<LoadedSet>(set.document());
}

// A SendMap refers to a return by its position in this list: A is 0 and C is 2. The output of C,
// mono(3), has the target M2 but is displayed as 3.
const ReturnList kThree { { "A", AudioOutput::mono(1) }, { "B", AudioOutput::mono(2) }, { "C", AudioOutput::mono(3) } };

TEST(MapSendsTest, ReturnsTrimmedToTheList)
{
    auto set = fixture(4);
    const ReturnList two(kThree.begin(), kThree.begin() + 2);
    // The result counts the tracks that the map placed, here only Bass. Of the four returns, the
    // first two take over the names and outputs of the list and the others go.
    EXPECT_EQ(mapSends(*set, two, { { "Bass", 1 } }), 1);

    EXPECT_EQ(names(*set), QStringList({ "CLICK", "Song", "Bass", "Keys [noshift]", "Pads", "Loose", "A", "B" }));
    for (const XMLElement& track : setTracks(*set))
        EXPECT_EQ(sends(track).size(), 2u) << trackName(track).toStdString();
    EXPECT_EQ(sends(trackCalled(*set, "A")), (std::vector<std::string> { "0=" + off, "1=" + off }));
    EXPECT_EQ(routing(trackCalled(*set, "B")), "AudioOut/External/M1|Ext. Out|2");
    // Bass reaches B through its send alone: send 1 is at 1, the other is off, and the track has
    // no output of its own.
    EXPECT_EQ(sends(trackCalled(*set, "Bass")), (std::vector<std::string> { "0=" + off, "1=1" }));
    EXPECT_EQ(routing(trackCalled(*set, "Bass")), "AudioOut/None|Sends Only|");
    EXPECT_EQ(sends(trackCalled(*set, "Song")), (std::vector<std::string> { "0=" + off, "1=" + off }));

    std::vector<std::string> sendsPre;
    // The set keeps one of these switches per return outside the tracks, so this list has to
    // shrink with the returns.
    for (const XMLElement& pre : set->doc().liveSet().element("SendsPre").children("SendPreBool"))
        sendsPre.push_back(pre.attributeValue("Id").value_or("?"));
    EXPECT_EQ(sendsPre, (std::vector<std::string> { "0", "1" }));
    EXPECT_EQ(testsupport::liveInvariantFindings(set->doc()), "");
}

TEST(MapSendsTest, ALongerListRoutesStraightToTheOutput)
{
    auto set = fixture(2);
    // Two returns meet a list of three, so C gets no return track. Bass is mapped to C and goes
    // straight to C's output, its sends untouched. The key Keys finds Keys [noshift], as the tag
    // does not count. Pads has an index past the list and is not in the result of 2.
    const SendMap map { { "Bass", 2 }, { "Keys", 1 }, { "Pads", 7 } };
    EXPECT_EQ(mapSends(*set, kThree, map), 2);

    EXPECT_EQ(names(*set), QStringList({ "CLICK", "Song", "Bass", "Keys [noshift]", "Pads", "Loose", "A", "B" }));
    EXPECT_EQ(routing(trackCalled(*set, "Bass")), "AudioOut/External/M2|Ext. Out|3");
    EXPECT_EQ(sends(trackCalled(*set, "Bass")), (std::vector<std::string> { "0=0.5", "1=0.5" }));
    EXPECT_EQ(routing(trackCalled(*set, "Keys [noshift]")), "AudioOut/None|Sends Only|");
    EXPECT_EQ(sends(trackCalled(*set, "Keys [noshift]")), (std::vector<std::string> { "0=0.0003162277571", "1=1" }));
    // An index that names no return of the list leaves the track alone.
    EXPECT_EQ(routing(trackCalled(*set, "Pads")), "AudioOut/GroupTrack|Group|");
    EXPECT_EQ(sends(trackCalled(*set, "Pads")), (std::vector<std::string> { "0=0.5", "1=0.5" }));
    // Not in the map: every send off.
    EXPECT_EQ(sends(trackCalled(*set, "Loose")), (std::vector<std::string> { "0=" + off, "1=" + off }));
    EXPECT_EQ(sends(trackCalled(*set, "CLICK")), (std::vector<std::string> { "0=" + off, "1=" + off }));
    EXPECT_EQ(testsupport::liveInvariantFindings(set->doc()), "");
}

TEST(MapSendsTest, OneReturnIsReachedThroughTheGroup)
{
    auto set = fixture(1);
    // With a single return the mapped tracks stay routed to the group with their sends off, and
    // the group sends at 1 for them. Both still count as placed.
    EXPECT_EQ(mapSends(*set, { { "TRACKS", AudioOutput::main() } }, { { "Bass", 0 }, { "Keys", 0 } }), 2);
    EXPECT_EQ(sends(trackCalled(*set, "Song")), (std::vector<std::string> { "0=1" }));
    EXPECT_EQ(routing(trackCalled(*set, "Keys [noshift]")), "AudioOut/GroupTrack|Group|");
    EXPECT_EQ(sends(trackCalled(*set, "Keys [noshift]")), (std::vector<std::string> { "0=" + off }));
    EXPECT_EQ(routing(trackCalled(*set, "TRACKS")), "AudioOut/Main|Main|");
}

TEST(MapSendsTest, NothingToFit)
{
    auto set = fixture(0);
    EXPECT_EQ(mapSends(*set, kThree, { { "Bass", 0 } }), 0);
    auto other = fixture(2);
    // An empty list is no order to trim every return: nothing is placed, and Bass keeps both sends
    // although the map names it.
    EXPECT_EQ(mapSends(*other, {}, { { "Bass", 0 } }), 0);
    EXPECT_EQ(sends(trackCalled(*other, "Bass")), (std::vector<std::string> { "0=0.5", "1=0.5" }));
}

TEST(TrackEditsTest, RemoveAndRename)
{
    LiveSetBuilder set;
    set.midi("SONG TITLE 2");
    set.midi("Keys");
    set.audio("Bass [NoShift] 2");
    set.audio("Bass");
    set.group("Bass");
    set.returnTrack("SONG TITLE");
    LoadedSet builder(set.document());

    // SONG TITLE 2 goes because its name begins with the prefix, while the return called SONG
    // TITLE stays.
    removeTracksWithNamePrefixes(builder, { "SONG TITLE" });
    EXPECT_EQ(names(builder), QStringList({ "Keys", "Bass [NoShift] 2", "Bass", "Bass", "SONG TITLE" }));

    renameTracksWithNamePrefix(builder, "Keys", " \t ");
    EXPECT_EQ(names(builder).front(), "Keys");
    // The prefix only finds the track; the whole name is then replaced by the trimmed new one, so
    // Keys becomes Piano and not Pianoys. A blank new name, as above, changes nothing.
    renameTracksWithNamePrefix(builder, "Ke", "  Piano ");
    EXPECT_EQ(names(builder).front(), "Piano");

    // Map keys are trimmed and compared without the tag and the number after it, so Bass [NoShift]
    // 2 becomes Low Bass [noshift], its number dropped. The group called Bass keeps its name, and
    // the empty key matches nothing.
    renameSongTracks(builder, { { " Bass ", "Low Bass" }, { "Piano", "Piano" }, { "", "X" } });
    EXPECT_EQ(names(builder), QStringList({ "Piano", "Low Bass [noshift]", "Low Bass", "Bass", "SONG TITLE" }));
}

TEST(TrackEditsTest, RouteReturns)
{
    LiveSetBuilder set;
    set.returnTrack("TRACKS +G:TRACKS", "AudioOut/External/S0");
    set.returnTrack("Reverb", "AudioOut/External/S0");
    LoadedSet builder(set.document());
    // A group output leaves the return as it was. The name does match, whatever its case, as the
    // mono output in the next call shows.
    routeReturnTracks(builder, "tracks", AudioOutput::group());
    EXPECT_EQ(routing(setTracks(builder)[0]).substr(0, 20), "AudioOut/External/S0");
    routeReturnTracks(builder, "tracks", AudioOutput::mono(4));
    EXPECT_EQ(routing(setTracks(builder)[0]), "AudioOut/External/M3|Ext. Out|4");
    EXPECT_EQ(routing(setTracks(builder)[1]).substr(0, 20), "AudioOut/External/S0");
}

TEST(TrackEditsTest, GuideLanesFollowTheSectionsLane)
{
    LiveSetBuilder set;
    set.midi("+JUMPGUIDE");
    set.midi("CLICK");
    set.midi("+GUIDEX");
    set.midi("+GUIDE Voice");
    set.midi("SECTIONS +CC");
    set.midi("Tail");
    LoadedSet builder(set.document());
    // +GUIDE must stand as a whole word, so +GUIDEX stays put. +GUIDE Voice lands ahead of
    // +JUMPGUIDE although it came later in the set.
    moveGuideTracksAfterSections(builder);
    EXPECT_EQ(names(builder), QStringList({ "CLICK", "+GUIDEX", "SECTIONS +CC", "+GUIDE Voice", "+JUMPGUIDE", "Tail" }));

    LiveSetBuilder noSections;
    noSections.midi("+GUIDE");
    noSections.midi("CLICK");
    LoadedSet unchanged(noSections.document());
    moveGuideTracksAfterSections(unchanged);
    EXPECT_EQ(names(unchanged), QStringList({ "+GUIDE", "CLICK" }));
}

TEST(TrackEditsTest, OscTrackAndGroup)
{
    LiveSetBuilder both;
    both.midi("OSC Commands +OSC");
    both.group("Song");
    LoadedSet withBoth(both.document());
    EXPECT_TRUE(hasOSCTrackAndGroup(withBoth));

    LiveSetBuilder noGroup;
    noGroup.midi("OSC Commands +OSC");
    LoadedSet withoutGroup(noGroup.document());
    EXPECT_FALSE(hasOSCTrackAndGroup(withoutGroup));

    LiveSetBuilder empty;
    empty.withoutTracks();
    LoadedSet withoutTracks(empty.document());
    EXPECT_FALSE(hasOSCTrackAndGroup(withoutTracks));
}

} // namespace
