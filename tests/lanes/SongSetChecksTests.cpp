// The checks of a song's folder name and set file against its card: one readable line per
// difference, the first difference of a list only, and no result for a set that cannot be read.
#include "lanes/SongSetChecks.h"

#include "card/CardLocation.h"
#include "card/SongCard.h"
#include "support/CardTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

// Turns records into std::string, which gtest prints as readable text when a comparison fails. The
// overload for card records below does the same, so the tests call one name for both types.
std::vector<std::string> messages(const std::vector<TimingMismatch>& records)
{
    std::vector<std::string> out;
    for (const TimingMismatch& record : records)
        out.push_back(record.message().toStdString());
    return out;
}

std::vector<std::string> messages(const std::vector<CardMismatch>& records)
{
    std::vector<std::string> out;
    for (const CardMismatch& record : records)
        out.push_back(record.message().toStdString());
    return out;
}

// Sets only the fields that the timing check is tested with. A tempo of 0 stands for a card that
// recorded none, as the cases below show.
SongCard timingCard(int64_t version, const char* timeSig, double tempo)
{
    SongCard card;
    card.version = version;
    card.alsTimeSig = QString::fromUtf8(timeSig);
    card.alsTempo = tempo;
    return card;
}

TEST(TimingMismatches, FolderNameAgainstTheCardsTiming)
{
    struct Case {
        int64_t version;
        const char* cardMeter;
        double cardTempo;
        const char* folder;
        std::vector<std::string> expected;
    };
    // A difference is reported only when both sides state a value, so a folder without a meter or
    // a card with tempo 0 gives nothing. The folder's 6/8 is turned into 6:8 before it is compared
    // and shown. Tempos may differ slightly: 120.005 passes for 120, while 118.5 does not. "BPM"
    // is read in either case and with decimals, as in 96.5, and version 17 is already compared.
    const Case cases[] {
        // Cards before version 17 recorded no timing.
        { 16, "3:4", 118.5, "Song | 120 bpm | 6/8", {} },
        { 18, "3:4", 0, "Song | 6/8", { "Time signature: the folder says 6:8, the session plays 3:4" } },
        { 18, "4:4", 0, "Song | 4/4", {} },
        { 18, "", 0, "Song | 6/8", {} },
        { 18, "3:4", 0, "Song", {} },
        { 18, "", 120.005, "Song | 120 bpm", {} },
        { 18, "", 118.5, "Song | 120 bpm", { "Tempo: the folder says 120 BPM, the session plays 118.5 BPM" } },
        { 17, "", 120, "Song | 96.5 BPM", { "Tempo: the folder says 96.5 BPM, the session plays 120 BPM" } },
        { 18, "", 0, "Song | 120 bpm", {} },
        { 18, "", 118.5, "Song | no tempo here", {} },
        // Both differ: the meter first.
        { 18, "4:4", 90, "Song | 120 bpm | 6/8",
            { "Time signature: the folder says 6:8, the session plays 4:4", "Tempo: the folder says 120 BPM, the session plays 90 BPM" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(messages(timingMismatches(timingCard(c.version, c.cardMeter, c.cardTempo), QString::fromUtf8(c.folder))), c.expected)
            << c.folder << " against " << c.cardMeter << " / " << c.cardTempo;
}

TEST(TimingMismatches, RecordsCompareFieldByField)
{
    const std::vector<TimingMismatch> records = timingMismatches(timingCard(18, "3:4", 0), QStringLiteral("Song | 6/8"));
    // Stops the test before records[0] is read from a list that might be empty.
    ASSERT_EQ(records.size(), 1u);
    // The order of the fields is label, folder value, card value. The folder's meter is stored in
    // its converted form, 6:8.
    EXPECT_EQ(records[0], (TimingMismatch { QStringLiteral("Time signature"), QStringLiteral("6:8"), QStringLiteral("3:4") }));
}

TEST(CompareTimedList, ReportsOnlyTheFirstDifference)
{
    using L = TimedList;
    struct Case {
        L card;
        L file;
        std::vector<std::string> expected;
    };
    // Positions count as equal within a small tolerance: 16 and 16.0000005 agree, 16 and 16.5 do
    // not. Names are compared with their case, so INTRO against Intro is a difference, and the
    // later A against B is then left out. When the lengths differ, the message gives the two
    // counts, 2 and 1, instead of an entry.
    const Case cases[] {
        { { { 0, "INTRO" }, { 16, "VERSE" } }, { { 0, "INTRO" }, { 16, "VERSE" } }, {} },
        { { { 0, "INTRO" }, { 16, "VERSE" } }, { { 0, "INTRO" }, { 16.5, "VERSE" } }, { "sections: card says VERSE @16, file has VERSE @16.5" } },
        { { { 16, "VERSE" } }, { { 16.0000005, "VERSE" } }, {} },
        { { { 0, "INTRO" }, { 8, "A" } }, { { 0, "Intro" }, { 9, "B" } }, { "sections: card says INTRO @0, file has Intro @0" } },
        { { { 0, "A" }, { 4, "B" } }, { { 0, "A" } }, { "sections: card says 2, file has 1" } },
        { {}, {}, {} },
    };
    for (const Case& c : cases) {
        // A new list per case, because the function writes into the caller's vector and records of
        // one case must not show up in the next.
        std::vector<CardMismatch> result;
        compareTimedList(QStringLiteral("sections"), c.card, c.file, result);
        EXPECT_EQ(messages(result), c.expected);
    }
}

// A MIDI lane with one arrangement clip per (start, name).
std::string clipLaneXml(const std::string& name, const std::vector<std::pair<double, std::string>>& clips)
{
    // Each clip is four beats long; the comparison with the card uses its start and name. Names
    // are inserted unescaped, so they must not hold characters with a meaning in XML.
    std::string events;
    for (const auto& [start, clipName] : clips)
        events += "<MidiClip Time=\"" + std::to_string(start) + "\"><CurrentStart Value=\"" + std::to_string(start) +
                  "\"/><CurrentEnd Value=\"" + std::to_string(start + 4) + "\"/><Name Value=\"" + clipName + "\"/></MidiClip>";
    return "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"" + name +
           "\"/></Name><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>" + events +
           "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
}

// The smallest set around the given tracks: root, live set and track list. With no tracks it is
// still a readable set, which the last test here relies on.
std::string plainSetXml(const std::string& tracks)
{
    return "<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>";
}

std::vector<CueRec> cueRecs(const std::vector<std::pair<double, const char*>>& list)
{
    std::vector<CueRec> out;
    for (const auto& [beat, name] : list)
        out.push_back({ beat, QString::fromUtf8(name) });
    return out;
}

// Puts a set and its card side by side in a temporary tree. writeSet uses the same path each time,
// so a case replaces the files of the one before it.
class CardMismatches : public testsupport::CardTree {
protected:
    QString writeSet(const std::string& tracks) { return testsupport::writeGzip(path(QStringLiteral("Song/Song.als")), plainSetXml(tracks)); }
    void writeCard(const QString& setPath, const SongCard& card)
    {
        // The encoded card is dereferenced unchecked, so the card passed in has to be one that can
        // be encoded. The location follows from the set path, the same way for writing here and
        // for the check under test.
        testsupport::writeBytes(besideCardURL(setPath), *card.encoded());
    }
};

TEST_F(CardMismatches, CardAgainstSetFile)
{
    const std::vector<std::pair<double, std::string>> sections { { 0, "INTRO" }, { 16, "VERSE" } };
    const std::vector<std::pair<double, std::string>> fourCues { { 0, "INTRO" }, { 8, "VERSE" }, { 16, "CHORUS" }, { 24, "BRIDGE" } };
    std::vector<std::pair<double, std::string>> fourCuesAndBlank = fourCues;
    // A clip whose name is only spaces, at the beat where the card below has its fifth cue, OUTRO.
    // The file must still count four cues, the same as without this clip.
    fourCuesAndBlank.push_back({ 32, "   " });
    const std::vector<std::pair<double, const char*>> fiveCues { { 0, "INTRO" }, { 8, "VERSE" }, { 16, "CHORUS" }, { 24, "BRIDGE" }, { 32, "OUTRO" } };

    struct Case {
        const char* what;
        int64_t version;
        std::vector<std::pair<double, const char*>> cardSections;
        std::vector<std::pair<double, const char*>> cardCues;
        std::vector<const char*> cardLanes;
        std::string tracks;
        std::vector<std::string> expected;
    };
    // Lanes are compared from version 11 on: the same kind of difference is ignored at 10 and
    // reported at 11. A lane counts as present even without clips. The longer name "+GUIDE +OSC
    // ..." counts as +GUIDE, while "+guide" and "+LOOPGUIDE" do not. The last case fixes the order
    // of the messages: sections, cues, then lanes.
    const Case cases[] {
        { "agree", 18, { { 0, "INTRO" }, { 16, "VERSE" } }, {}, { "SECTIONS +CC" }, clipLaneXml("SECTIONS +CC", sections), {} },
        { "section moved", 18, { { 0, "INTRO" }, { 16.5, "VERSE" } }, {}, { "SECTIONS +CC" }, clipLaneXml("SECTIONS +CC", sections),
            { "sections: card says VERSE @16.5, file has VERSE @16" } },
        { "a blank clip is no cue", 18, {}, fiveCues, { "+GUIDE" }, clipLaneXml("+GUIDE", fourCuesAndBlank),
            { "cues: card says 5, file has 4" } },
        { "four cues", 18, {}, fiveCues, { "+GUIDE" }, clipLaneXml("+GUIDE", fourCues), { "cues: card says 5, file has 4" } },
        { "lane only in the card", 18, {}, {}, { "+LOOPGUIDE" }, "", { "lane +LOOPGUIDE: card says present, file has absent" } },
        { "lanes of old cards are not compared", 10, {}, {}, { "+LOOPGUIDE" }, "", {} },
        { "lane only in the file", 11, {}, {}, {}, clipLaneXml("SECTIONS +CC", {}), { "lane SECTIONS +CC: card says absent, file has present" } },
        { "the plug-in lane counts as +GUIDE", 18, {}, {}, { "+GUIDE" }, clipLaneXml("+GUIDE +OSC [/cues/say] [single] [playing]", {}), {} },
        { "prefixes are case-sensitive", 18, {}, {}, { "+GUIDE" }, clipLaneXml("+guide", {}), { "lane +GUIDE: card says present, file has absent" } },
        { "sections, cues, then lanes", 18, { { 0, "INTRO" } }, { { 0, "GO" } }, { "+GUIDE" }, clipLaneXml("+LOOPGUIDE", {}),
            { "sections: card says 1, file has 0", "cues: card says 1, file has 0", "lane +GUIDE: card says present, file has absent",
                "lane +LOOPGUIDE: card says absent, file has present" } },
    };
    for (const Case& c : cases) {
        const QString set = writeSet(c.tracks);
        SongCard card;
        card.version = c.version;
        // Beats and names come from the case as plain values and become the card's own records
        // here, so the table stays free of Qt types.
        card.sections = cueRecs(c.cardSections);
        card.cues = cueRecs(c.cardCues);
        for (const char* lane : c.cardLanes)
            card.controlLanes.push_back({ QString::fromUtf8(lane) });
        writeCard(set, card);
        const std::optional<std::vector<CardMismatch>> result = cardMismatches(set);
        // Ends the test before the result is dereferenced; no value would mean the set could not
        // be read.
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(messages(*result), c.expected) << c.what;
    }
}

TEST_F(CardMismatches, MissingCardAndUnreadableSet)
{
    const QString set = writeSet(clipLaneXml("SECTIONS +CC", {}));
    const std::optional<std::vector<CardMismatch>> noCard = cardMismatches(set);
    ASSERT_TRUE(noCard);
    ASSERT_EQ(noCard->size(), 1u);
    // Without a card there is one record for the card itself. The SECTIONS lane in the file is not
    // reported on top of it.
    EXPECT_EQ(noCard->front(), (CardMismatch { QStringLiteral("card"), QStringLiteral("missing"), QStringLiteral("-") }));
    EXPECT_EQ(noCard->front().message(), QStringLiteral("card: card says missing, file has -"));

    // A card that is no JSON object counts as missing.
    testsupport::writeBytes(besideCardURL(set), "[1, 2]");
    EXPECT_EQ(messages(*cardMismatches(set)), std::vector<std::string> { "card: card says missing, file has -" });

    // A readable card beside a set that is not: no result, unlike an empty list.
    SongCard card;
    card.version = 18;
    writeCard(set, card);
    // Only the set is overwritten, and the valid card stays beside it. The missing value therefore
    // comes from the set, not from the card.
    testsupport::writeBytes(set, "\x1f\x8b not a set");
    EXPECT_FALSE(cardMismatches(set));
    // The same card with a readable set again: it lists no sections, cues or lanes and the set has
    // none. The result holds a value, and the list in it is empty.
    testsupport::writeGzip(set, plainSetXml(""));
    const std::optional<std::vector<CardMismatch>> agree = cardMismatches(set);
    ASSERT_TRUE(agree);
    EXPECT_TRUE(agree->empty());
}

} // namespace
