// Arrangements kept on the card under a name, the card's merger rows, and two derived values.
#include "card/NamedArrangements.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace TemplateSongBuilder;

namespace {

// Checks arrangements stored by name on a set's card, then the rows and small values derived from
// card data. Each fixture test starts with a set that has no card and writes one with the version
// and map it needs. Saving, listing and deleting take the set's path and work on the card file, so
// results are read back from disk. Saving needs a card that is new enough, a song map and a name
// that is not blank; deleting asks only that the name be there.
class NamedArrangementsTest : public testsupport::CardTree {
protected:
    QString set;
    void SetUp() override
    {
        CardTree::SetUp();
        set = touch(QStringLiteral("Loose/Song.als"));
    }
    // A failed ASSERT leaves only this helper, not the test that called it. Without a map the card
    // still reads, but saving to it is refused.
    void writeCardWith(int64_t version, bool withMap, std::vector<NamedArrangement> arrangements = {})
    {
        SongCard card;
        card.version = version;
        if (withMap)
            card.songMap.push_back(MapSection { QStringLiteral("Intro"), 0, 16, 1, 4, 3 });
        card.arrangements = std::move(arrangements);
        // The voice is a marker: finding it again after saves and deletes shows that the rest of
        // the card was carried over.
        card.voice = QStringLiteral("kept");
        ASSERT_TRUE(writeCard(*card.encoded(), set));
    }
    // The first index tells apart arrangements that share a name, since the tests read it back as
    // mapIndex.
    static NamedArrangement arrangement(const QString& name, int64_t firstIndex, bool viaAbleSet = false)
    {
        NamedArrangement a;
        a.name = name;
        a.sections = { ArrangedSection(firstIndex, 0, 0, false, 0, QString(), true, 0.125, 1.0) };
        // Saving has to replace this text with its own time, so it is chosen not to look like one.
        a.updated = QStringLiteral("caller's text");
        a.viaAbleSet = viaAbleSet;
        return a;
    }
};

TEST_F(NamedArrangementsTest, SaveReplacesFirstOfTheNameAndDeleteRemovesAll)
{
    // Short is there twice, with indexes 0 and 2, to show which of the two a save replaces.
    writeCardWith(18, true, { arrangement(QStringLiteral("Short"), 0), arrangement(QStringLiteral("Long"), 1), arrangement(QStringLiteral("Short"), 2) });

    ASSERT_TRUE(saveNamedArrangement(set, arrangement(QStringLiteral("Short"), 5, true)));
    auto list = namedArrangements(set);
    ASSERT_EQ(list.size(), 3u);
    // The new arrangement takes the place of the first Short and the list keeps its length; the
    // second Short still has index 2 below.
    EXPECT_EQ(list[0].sections[0].mapIndex, 5);
    EXPECT_TRUE(list[0].viaAbleSet);
    // The stamp is UTC, written to the whole second with a closing Z.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    EXPECT_TRUE(iso.match(list[0].updated).hasMatch()) << list[0].updated.toStdString();
    EXPECT_EQ(list[2].sections[0].mapIndex, 2);

    // Blanks count: " Short " is another name and is appended.
    ASSERT_TRUE(saveNamedArrangement(set, arrangement(QStringLiteral(" Short "), 7)));
    list = namedArrangements(set);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].name, QStringLiteral(" Short "));

    ASSERT_TRUE(deleteNamedArrangement(set, QStringLiteral("Short")));
    list = namedArrangements(set);
    // Four entries become two: both Shorts go, and the name with blanks around it stays.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, QStringLiteral("Long"));
    EXPECT_EQ(list[1].name, QStringLiteral(" Short "));
    // Everything else on the card stays.
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("kept"));
    EXPECT_EQ(readCard(set)->version, 18);
}

TEST_F(NamedArrangementsTest, CanonicallyEquivalentNamesAreTheSameName)
{
    // The same word is spelled in two ways: here é is the one character U+00E9, below it is an e
    // followed by the combining accent U+0301. A comparison of code units would append a second
    // entry.
    writeCardWith(18, true, { arrangement(QString::fromUtf8("Caf\xC3\xA9"), 0) });
    ASSERT_TRUE(saveNamedArrangement(set, arrangement(QString::fromUtf8("Cafe\xCC\x81"), 4)));
    auto list = namedArrangements(set);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sections[0].mapIndex, 4);
}

TEST_F(NamedArrangementsTest, RefusalsWriteNothing)
{
    // No card at all.
    EXPECT_TRUE(namedArrangements(set).empty());
    EXPECT_FALSE(saveNamedArrangement(set, arrangement(QStringLiteral("A"), 0)));
    EXPECT_FALSE(deleteNamedArrangement(set, QStringLiteral("A")));
    // A refused save must not leave a new card behind.
    EXPECT_FALSE(cardURL(set));

    // Version 11: nothing listed or saved, but deleting still works.
    writeCardWith(11, true, { arrangement(QStringLiteral("Old"), 0) });
    EXPECT_TRUE(namedArrangements(set).empty());
    const auto before = testsupport::fileTime(*cardURL(set));
    EXPECT_FALSE(saveNamedArrangement(set, arrangement(QStringLiteral("New"), 0)));
    EXPECT_EQ(testsupport::fileTime(*cardURL(set)), before);
    EXPECT_TRUE(deleteNamedArrangement(set, QStringLiteral("Old")));
    // The card is read directly, because namedArrangements gives an empty list for version 11
    // whether or not the delete worked.
    EXPECT_TRUE(readCard(set)->arrangements.empty());

    // An empty map, or a name of blanks only.
    writeCardWith(18, false);
    EXPECT_FALSE(saveNamedArrangement(set, arrangement(QStringLiteral("A"), 0)));
    writeCardWith(18, true);
    EXPECT_FALSE(saveNamedArrangement(set, arrangement(QStringLiteral(" \t "), 0)));

    // Deleting a name that is not there leaves the file untouched, time included.
    testsupport::setTimeRelative(*cardURL(set), set, -100);
    const auto untouched = testsupport::fileTime(*cardURL(set));
    EXPECT_FALSE(deleteNamedArrangement(set, QStringLiteral("Missing")));
    EXPECT_EQ(testsupport::fileTime(*cardURL(set)), untouched);
}

TEST(CardRows, ReturnAndTrackRows)
{
    SongCard card;
    card.returns = { ReturnRec(QStringLiteral("Reverb"), QStringLiteral("Main"), { QStringLiteral("Keys") }, QStringLiteral("AudioOut/Main"), true) };
    card.tracks = { TrackRec(QStringLiteral("Keys"), 5, QStringLiteral("AudioTrack"), 1, QStringLiteral("Keys [noshift] left")),
        TrackRec(QStringLiteral("Bass"), -1, QStringLiteral("MidiTrack"), 0, QString()) };
    const auto returns = card.returnRows();
    ASSERT_EQ(returns.size(), 1u);
    // The row puts the output target ahead of the output, the reverse of the record's order, and
    // leaves the stems out.
    EXPECT_EQ(returns[0], (ALSMerger::ReturnInfo { QStringLiteral("Reverb"), QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), true }));
    const auto tracks = card.trackRows();
    ASSERT_EQ(tracks.size(), 2u);
    // The raw name is preferred when there is one. Bass has none, so its plain name is used in the
    // next row.
    EXPECT_EQ(tracks[0], (ALSMerger::SongTrack { QStringLiteral("Keys [noshift] left"), 1, 5, QStringLiteral("AudioTrack") }));
    EXPECT_EQ(tracks[1], (ALSMerger::SongTrack { QStringLiteral("Bass"), 0, -1, QStringLiteral("MidiTrack") }));
}

TEST(CardRows, ChartLaneTrackNameAndClickLoopMeter)
{
    using Lane = LoopLyrics::ChartLane;
    // The name is trimmed first, and the marker is added unless it is already there in any letter
    // case. An empty name therefore keeps the blank in front of the marker.
    const std::vector<std::pair<QString, QString>> names {
        { QStringLiteral(" Vocals +lyrics "), QStringLiteral("Vocals +lyrics") },
        { QStringLiteral("Chords "), QStringLiteral("Chords +LYRICS") },
        { QString(), QStringLiteral(" +LYRICS") },
    };
    for (const auto& [name, expected] : names)
        EXPECT_EQ(trackName(Lane(name, LoopLyrics::ChartContent::lyrics)), expected) << name.toStdString();

    ArrangedSection loop = ArrangedSection::makeClickLoop(4);
    // A click loop has a meter only when both halves are set: a new loop has none, a numerator of
    // 6 alone gives none, and 6 with 8 gives the pair.
    EXPECT_FALSE(clickLoopMeter(loop));
    loop.clickLoopNumerator = 6;
    EXPECT_FALSE(clickLoopMeter(loop));
    loop.clickLoopDenominator = 8;
    EXPECT_EQ(clickLoopMeter(loop), std::make_pair(int64_t(6), int64_t(8)));
}

} // namespace
