// The control-lane review of a running order: the union of its songs' lanes, near-duplicate names,
// song groups, and the song card standing in for a set while it is current.
#include "card/ControlReview.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "support/CardTestSupport.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QFileInfo>

using namespace SetlistLanes;
using testsupport::LiveSetBuilder;
using testsupport::setTimeRelative;

namespace {

using Lane = ControlReview::Lane;

// Checks what a review makes of Live sets written to a temporary tree. The fixture builds sets and
// cards on disk; review and songGroups take a list of set paths, and songLanes answers for one
// set, from its card while that is current and from the set otherwise. Top-level control lanes are
// united across songs by name and kind, and grouped ones are listed per song. Answers are
// remembered by file time, so a test that rewrites a file also sets its time explicitly instead of
// trusting the clock.
const char* kOscGuide = "+GUIDE +OSC [/cues/say] [single] [playing]";

// Songs are positions in the reviewed list, counted from 1. The rack and plugin flags default to
// false, so only a lane that hosts one has to name them.
Lane lane(const char* name, const char* kind, int64_t count, std::vector<int64_t> songs, bool topLevel, bool rack = false,
    bool plugin = false)
{
    return Lane { QString::fromUtf8(name), QString::fromUtf8(kind), count, std::move(songs), topLevel, rack, plugin };
}

class ControlReviewTest : public testsupport::CardTree {
protected:
    // Click is here twice as audio, once at the top level and once inside group 20, so one set
    // feeds both the united list and the per-song list. The upper-case CLICK is MIDI and stays a
    // lane of its own.
    QString alpha()
    {
        LiveSetBuilder b;
        b.midi("SONG TITLE");
        b.midi("+GUIDE").withDevice("DrumGroupDevice");
        b.midi("CLICK");
        b.audio("Click");
        b.group("Alpha").id = 20;
        b.audio("Bass", 20);
        b.audio("Click", 20);
        b.returnTrack("A-Reverb");
        return b.write(path(QStringLiteral("Songs/Alpha/Alpha.als")));
    }
    // This set has no group, so its top-level Bass has to be recognized as a song track and kept
    // out of the control lanes.
    QString bravo()
    {
        LiveSetBuilder b;
        b.midi("Song Title");
        b.midi(kOscGuide).withPlugin("AbleSet Cues");
        b.audio("Bass");
        b.midi("Rescue");
        return b.write(path(QStringLiteral("Songs/Bravo/Bravo.als")));
    }
    QString broken() { return touch(QStringLiteral("Songs/Broken/Broken.als"), "not gzip"); }
    // The repeated SONG TITLE shows that twins within one song count once, and the lower-case one
    // adds a third spelling to those of the other songs.
    QString delta()
    {
        LiveSetBuilder b;
        b.midi("song title");
        b.midi("SONG TITLE");
        b.midi("SONG TITLE");
        return b.write(path(QStringLiteral("Songs/Delta/Delta.als")));
    }

    // A card of the given version beside the set (its folder made a Live project), not older
    // than the set.
    QString writeCardBeside(const QString& set, int64_t version, const std::vector<ControlLane>& lanes)
    {
        testsupport::writeBytes(QFileInfo(set).absolutePath() + QStringLiteral("/Ableton Project Info/Project8_1.cfg"), "cfg");
        TemplateSongBuilder::SongCard card;
        card.version = version;
        card.controlLanes = lanes;
        EXPECT_TRUE(TemplateSongBuilder::writeCard(*card.encoded(), set));
        const QString cardPath = TemplateSongBuilder::preferredCardURL(set);
        // If the card were not found in its place, songLanes would quietly read the set and the
        // tests would no longer be about cards.
        EXPECT_EQ(TemplateSongBuilder::cardURL(set), cardPath);
        // A fixed second between the two files keeps the result from depending on how fast they
        // were written.
        setTimeRelative(cardPath, set, 1);
        return cardPath;
    }
};

TEST_F(ControlReviewTest, FourSongs)
{
    const QStringList sets { alpha(), bravo(), broken(), delta() };
    const ControlReview r = review(sets);

    // Lanes stand in the order they are first met, song by song. SONG TITLE counts 2 for songs 1
    // and 4, although Delta holds it twice.
    const std::vector<Lane> unioned {
        lane("SONG TITLE", "MidiTrack", 2, { 1, 4 }, true),
        lane("+GUIDE", "MidiTrack", 1, { 1 }, true, true),
        lane("CLICK", "MidiTrack", 1, { 1 }, true),
        lane("Click", "AudioTrack", 1, { 1 }, true),
        lane("Song Title", "MidiTrack", 1, { 2 }, true),
        lane(kOscGuide, "MidiTrack", 1, { 2 }, true, false, true),
        lane("Rescue", "MidiTrack", 1, { 2 }, true),
        lane("song title", "MidiTrack", 1, { 4 }, true),
    };
    EXPECT_EQ(r.unioned, unioned);
    EXPECT_EQ(r.perSong, (std::vector<Lane> { lane("Click", "AudioTrack", 1, { 1 }, false) }));
    // Only the letter case differs between these three, and all are MIDI. CLICK and Click are not
    // paired, since their kinds differ.
    EXPECT_EQ(r.nearDuplicates, (std::vector<QStringList> { { "SONG TITLE", "Song Title", "song title" } }));
    const QString u = QString(QChar(0x0001));
    // An id is the name, the character U+0001 and the kind, so equal names of different kinds keep
    // different ids.
    EXPECT_EQ(r.typoIDs, (QSet<QString> { "SONG TITLE" + u + "MidiTrack", "Song Title" + u + "MidiTrack", "song title" + u + "MidiTrack" }));
    // Three songs read; the numbers follow the list, so Delta is 4 after the unreadable third.
    EXPECT_EQ(r.songCount, 3);
    EXPECT_EQ(r.unioned[3].id(), "Click" + u + "AudioTrack");
    EXPECT_TRUE(r.unioned[3].isAudio());
    EXPECT_FALSE(r.unioned[2].isAudio());

    // Song groups keep one entry for each path, so the unreadable third set still appears, with
    // its file name and no tracks.
    const std::vector<SongGroup> groups = songGroups(sets);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].songName, "Alpha");
    EXPECT_EQ(groups[0].tracks, (std::vector<Lane> { lane("Bass", "AudioTrack", 1, { 1 }, false), lane("Click", "AudioTrack", 1, { 1 }, false) }));
    // Without a group the tracks come from the top level, less the control lanes: Bass stays, and
    // the title, the guide and Rescue go.
    EXPECT_EQ(groups[1].tracks, (std::vector<Lane> { lane("Bass", "AudioTrack", 1, { 2 }, false) }));
    EXPECT_EQ(groups[2].songIndex, 3);
    EXPECT_EQ(groups[2].songName, "Broken");
    EXPECT_TRUE(groups[2].tracks.empty());
    EXPECT_EQ(groups[3].songIndex, 4);
    // Delta does read, but it holds nothing except title lanes, so its track list is empty too.
    EXPECT_TRUE(groups[3].tracks.empty());
}

TEST_F(ControlReviewTest, CountsAndFolds)
{
    // Two top-level lanes of one identity count once per song; two grouped ones count twice.
    LiveSetBuilder one;
    one.midi("Click");
    one.midi("Click");
    // The kind is part of a lane's identity, so this Click gets its own entry beside the MIDI one.
    one.audio("Click");
    one.group("Drums").id = 30;
    one.midi("Cues", 30);
    one.midi("Cues", 30);
    one.midi("SONG TITLE", 30);
    LiveSetBuilder two;
    two.midi("+GUIDE").withDevice("DrumGroupDevice");
    LiveSetBuilder three;
    three.midi("+GUIDE");
    const ControlReview r = review({ one.write(path("a.als")), two.write(path("b.als")), three.write(path("c.als")) });
    EXPECT_EQ(r.unioned, (std::vector<Lane> {
                             lane("Click", "MidiTrack", 1, { 1 }, true),
                             lane("Click", "AudioTrack", 1, { 1 }, true),
                             lane("+GUIDE", "MidiTrack", 2, { 2, 3 }, true, true),
                         }));
    // Being in a group decides the list: even SONG TITLE goes to the per-song lanes here and is
    // missing from the united ones.
    EXPECT_EQ(r.perSong, (std::vector<Lane> { lane("Cues", "MidiTrack", 2, { 1 }, false), lane("SONG TITLE", "MidiTrack", 1, { 1 }, false) }));
    // A MIDI and an audio Click never fold together; a grouped lane is never compared. A rack
    // seen in one song marks the united lane.
    EXPECT_TRUE(r.nearDuplicates.empty());
    EXPECT_TRUE(r.typoIDs.isEmpty());

    const ControlReview none = review({});
    EXPECT_TRUE(none.unioned.empty() && none.perSong.empty() && none.nearDuplicates.empty());
    EXPECT_EQ(none.songCount, 0);
}

TEST_F(ControlReviewTest, NumbersFollowTheListPastAnUnreadableSong)
{
    LiveSetBuilder b;
    b.midi("CLICK");
    const ControlReview r = review({ b.write(path("a.als")), touch("b.als", "junk"), b.write(path("c.als")) });
    EXPECT_EQ(r.songCount, 2);
    // The unreadable second file leaves a gap in the numbers: the lane counts 2, for songs 1 and
    // 3.
    EXPECT_EQ(r.unioned, (std::vector<Lane> { lane("CLICK", "MidiTrack", 2, { 1, 3 }, true) }));
}

TEST_F(ControlReviewTest, NearDuplicateGroupsAreSortedByTheirFirstName)
{
    LiveSetBuilder b;
    b.midi("tempo");
    b.midi("Song title");
    b.midi("TEMPO");
    b.midi("+SONG TITLE");
    b.audio("Tempo");
    const ControlReview r = review({ b.write(path("a.als")) });
    // Letter case and a leading plus are ignored when names are compared. Sorting is by character
    // code, both inside a group and between groups: "+" comes before "S" and "TEMPO" before
    // "tempo", although tempo was met first.
    EXPECT_EQ(r.nearDuplicates, (std::vector<QStringList> { { "+SONG TITLE", "Song title" }, { "TEMPO", "tempo" } }));
    // Five lanes give four ids, because the audio Tempo has no partner of its own kind.
    EXPECT_EQ(r.typoIDs.size(), 4);
}

TEST_F(ControlReviewTest, SongGroupsByTheSetsOwnShape)
{
    LiveSetBuilder grouped;
    // Once a set has a group, the group's tracks are the song, so this top-level Bass must not
    // show up in the result.
    grouped.audio("Bass");
    grouped.group("G").id = 40;
    grouped.audio("Click", 40);
    grouped.midi("Keys", 40);
    // A track without a name is left out.
    grouped.audio("", 40);
    LiveSetBuilder flat;
    // At the top level Click is a control lane and is dropped, while the Click inside the group
    // above is listed as a song track.
    flat.audio("Click");
    // No group has the id 99, so the set still counts as one without groups and Bass is listed.
    flat.audio("Bass").inGroup(99);
    flat.midi("Keys");
    // Only the last suffix is cut from the file name, which leaves "Grouped.v2". The third path
    // was never written and still gets its entry.
    const std::vector<SongGroup> groups = songGroups({ grouped.write(path("Grouped.v2.als")), flat.write(path("Flat.als")), path("Missing.als") });
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].songName, "Grouped.v2");
    EXPECT_EQ(groups[0].tracks, (std::vector<Lane> { lane("Click", "AudioTrack", 1, { 1 }, false), lane("Keys", "MidiTrack", 1, { 1 }, false) }));
    EXPECT_EQ(groups[1].tracks, (std::vector<Lane> { lane("Bass", "AudioTrack", 1, { 2 }, false), lane("Keys", "MidiTrack", 1, { 2 }, false) }));
    EXPECT_EQ(groups[2].songIndex, 3);
    EXPECT_EQ(groups[2].songName, "Missing");
    EXPECT_TRUE(groups[2].tracks.empty());
}

TEST_F(ControlReviewTest, ACurrentCardStandsInForItsSet)
{
    const QString set = alpha();
    // The set itself has four top-level control lanes and the card names two, so the size of the
    // answer tells which one was read.
    const std::vector<ControlLane> fromCard { { "+GUIDE", "MidiTrack", true, true, false }, { "CLICK", "MidiTrack", true, false, false } };
    const QString card = writeCardBeside(set, 11, fromCard);
    // The set is garbage now, and older than the card: the card answers.
    testsupport::writeBytes(set, "garbage");
    setTimeRelative(set, card, -10);
    EXPECT_EQ(songLanes(set), fromCard);
    EXPECT_EQ(review({ set }).unioned.size(), 2u);

    // A current card with no lanes gives an empty list, still without the set.
    const QString other = touch("Songs/Empty/Empty.als", "garbage");
    const QString emptyCard = writeCardBeside(other, 11, {});
    setTimeRelative(other, emptyCard, -10);
    // The answer is a present but empty list, which differs from the missing answer an unreadable
    // set gives.
    EXPECT_EQ(songLanes(other), std::vector<ControlLane>());
}

TEST_F(ControlReviewTest, CardsThatCannotStandIn)
{
    struct Case {
        const char* label;
        int64_t version;
        std::vector<ControlLane> lanes;
        // Seconds of the set after the card.
        double setAfterCard;
    };
    // The rack flag is unset here, not false. A guide lane that leaves it open makes the card
    // unfit, though its version and time are good.
    const ControlLane guideWithoutRack { "+GUIDE Drums", "MidiTrack", true, std::nullopt, std::nullopt };
    const ControlLane plain { "CARD ONLY", "MidiTrack", true, false, false };
    // Each row spoils one thing only. In the first two the set is 5 seconds older than its card,
    // so time cannot be the reason the card is passed over.
    const std::vector<Case> cases {
        { "a guide lane without hostsRack", 11, { guideWithoutRack }, -5 },
        { "version 10", 10, { plain }, -5 },
        { "older than the set", 11, { plain }, 5 },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        LiveSetBuilder b;
        // No card in the table names CLICK, so finding it proves the set was read.
        b.midi("CLICK");
        // Both %1 marks take the index, as in Songs/C0/C0.als, so every case has its own folder
        // and card.
        const QString set = b.write(path(QStringLiteral("Songs/C%1/C%1.als").arg(i)));
        const QString card = writeCardBeside(set, c.version, c.lanes);
        // This replaces the one-second gap made by writeCardBeside, so it has to come after that
        // call.
        setTimeRelative(set, card, c.setAfterCard);
        EXPECT_EQ(songLanes(set), (std::vector<ControlLane> { { "CLICK", "MidiTrack", true, false, false } })) << c.label;
    }

    // A card that does not decode falls back to the set, and an unreadable set gives nothing.
    LiveSetBuilder b;
    b.midi("CLICK");
    const QString set = b.write(path("Songs/Bad/Bad.als"));
    const QString card = writeCardBeside(set, 11, { plain });
    testsupport::writeBytes(card, "{ not json");
    setTimeRelative(card, set, 5);
    EXPECT_EQ(songLanes(set), (std::vector<ControlLane> { { "CLICK", "MidiTrack", true, false, false } }));
    testsupport::writeBytes(set, "garbage");
    // The set moves from 5 to 7 seconds before the card, and this new time keeps the answer
    // remembered above from being used again.
    setTimeRelative(set, card, -7);
    EXPECT_FALSE(songLanes(set));
}

TEST_F(ControlReviewTest, TheTableHoldsUntilAFileTimeChanges)
{
    LiveSetBuilder first;
    first.midi("CLICK");
    const QString set = first.write(path("Songs/S/S.als"));
    const auto time = tressom::modificationTime(set);
    ASSERT_TRUE(time);
    // This first call fills the table, which the rest of the test relies on.
    ASSERT_EQ(songLanes(set)->size(), 1u);

    // Rewritten behind the table's back at the same time: the table answers.
    LiveSetBuilder second;
    second.midi("CLICK");
    second.midi("TEMPO");
    second.write(set);
    // With the old time put back, the file looks unchanged, so the answer stays at one lane
    // although the set now holds two.
    ASSERT_TRUE(tressom::setModificationTime(set, *time));
    EXPECT_EQ(songLanes(set)->size(), 1u);
    // A new time, set explicitly, makes the next call read again.
    ASSERT_TRUE(tressom::setModificationTime(set, *time + std::chrono::seconds(3)));
    EXPECT_EQ(songLanes(set)->size(), 2u);
}

TEST_F(ControlReviewTest, FailuresAreNeverRemembered)
{
    const QString set = touch("Songs/F/F.als", "junk");
    const auto time = tressom::modificationTime(set);
    EXPECT_FALSE(songLanes(set));
    EXPECT_FALSE(controlLanesOfFile(set));
    LiveSetBuilder b;
    b.midi("CLICK");
    b.write(set);
    // The time is the one at which the read failed. A remembered failure would answer again here,
    // so finding the lane shows that only successes are kept.
    ASSERT_TRUE(tressom::setModificationTime(set, *time));
    EXPECT_EQ(songLanes(set)->size(), 1u);

    // No LiveSet, no Tracks, no root: nothing.
    LiveSetBuilder noTracks;
    noTracks.withoutTracks();
    EXPECT_FALSE(songLanes(noTracks.write(path("NoTracks.als"))));
    // The file unpacks well but holds just an XML comment, so there is no root element to start
    // from.
    EXPECT_FALSE(songLanes(testsupport::writeGzip(path("Rootless.als"), "<!-- nothing -->")));
}

} // namespace
