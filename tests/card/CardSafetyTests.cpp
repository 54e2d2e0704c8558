// Cards the user made are never lost to a card write: numbers JSON cannot hold cost one value,
// not the card, and a card that does not read at all is kept aside before a new one is written.
#include "setbuild/CardBuild.h"
#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/NamedArrangements.h"
#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace TemplateSongBuilder;

namespace {

// A card of the current version whose numbers are markers the cases replace in the text.
QByteArray markedCard()
{
    SongCard card;
    card.version = SongCard::currentVersion;
    card.voice = QStringLiteral("Alto NaN Infinity 1e400");
    card.alsTempo = 111.5;
    card.tempoMap = { TempoRec { 0, 222.5 }, TempoRec { 16, 90 } };
    card.songMap.push_back(MapSection { QStringLiteral("Intro"), 0, 16, 1, 4, 3 });
    card.storedTags = QStringList { QStringLiteral("live") };
    return *card.encoded();
}

struct NumberCase {
    const char* name;
    const char* text;
    // What alsTempo reads as when the text stands in its place.
    double scalar;
    // Whether tempoMap survives with the text in one of its records.
    bool listSurvives;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class CardNumbers : public ::testing::TestWithParam<NumberCase> {};

// A number out of JSON's reach is one unreadable value: its key falls back (a list of records
// fails whole, as any bad element makes it), every other key reads as written.
TEST_P(CardNumbers, CostOneValueNotTheCard)
{
    const NumberCase& c = GetParam();
    const QByteArray text = markedCard();
    ASSERT_TRUE(text.contains("\"alsTempo\":111.5")) << text.toStdString();
    ASSERT_TRUE(text.contains("222.5")) << text.toStdString();

    QByteArray inScalar = text;
    inScalar.replace("\"alsTempo\":111.5", QByteArray("\"alsTempo\":") + c.text);
    const std::optional<SongCard> scalar = decodeCard(inScalar);
    ASSERT_TRUE(scalar) << inScalar.toStdString();
    EXPECT_EQ(scalar->alsTempo, c.scalar);
    EXPECT_EQ(scalar->voice, QStringLiteral("Alto NaN Infinity 1e400"));
    EXPECT_EQ(scalar->tempoMap.size(), 2u);
    EXPECT_EQ(scalar->songMap.size(), 1u);
    EXPECT_EQ(scalar->storedTags, QStringList { QStringLiteral("live") });

    QByteArray inList = text;
    inList.replace("222.5", c.text);
    const std::optional<SongCard> list = decodeCard(inList);
    ASSERT_TRUE(list) << inList.toStdString();
    EXPECT_EQ(list->alsTempo, 111.5);
    EXPECT_EQ(list->tempoMap.size(), c.listSurvives ? 2u : 0u);
    EXPECT_EQ(list->songMap.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Card, CardNumbers,
    ::testing::Values(NumberCase { "notANumber", "NaN", 0, false }, NumberCase { "infinity", "Infinity", 0, false },
        NumberCase { "negativeInfinity", "-Infinity", 0, false }, NumberCase { "overflow", "1e400", 0, false },
        NumberCase { "negativeOverflow", "-1e400", 0, false }, NumberCase { "overflowWithFraction", "-17.5E+999", 0, false },
        NumberCase { "underflowReadsAsZero", "1e-400", 0, true }),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(CardNumbersTest, TextThatIsNoJsonStillDoesNotDecode)
{
    EXPECT_FALSE(decodeCard("{\"version\": 18, \"voice\": "));
    EXPECT_FALSE(decodeCard("{\"version\": 18, \"voice\": Alto}"));
    EXPECT_FALSE(decodeCard("[NaN]"));
    EXPECT_FALSE(decodeCard(""));
}

struct UnreadableCase {
    const char* name;
    // Where the unreadable card lies: "preferred" (the Cards folder) or "legacy" (beside the
    // set under the older name).
    const char* where;
    QByteArray bytes;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableCards : public testsupport::CardTree, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    QString set;
    void SetUp() override
    {
        CardTree::SetUp();
        set = testsupport::writeGzip(path(QStringLiteral("Loose/Song.als")), testsupport::readFixture(QStringLiteral("card/song.xml")));
    }
};

// The card build never writes over a card that does not read: it moves it aside beside itself,
// writes the new card and says so in its report.
TEST_P(UnreadableCards, AreKeptAsideByTheCardBuild)
{
    const UnreadableCase& c = GetParam();
    const QString unreadable = QByteArray(c.where) == "legacy" ? legacyCardURL(set) : preferredCardURL(set);
    QDir().mkpath(QFileInfo(unreadable).path());
    testsupport::writeBytes(unreadable, c.bytes);
    ASSERT_FALSE(readCard(set));

    CardBuildReport report;
    const SongCard built = buildCard(set, CardBuildOptions {}, CardBuildServices::standard(), &report);
    EXPECT_TRUE(report.written) << report.error.toStdString();
    ASSERT_EQ(report.keptAside.size(), 1);
    const QString aside = report.keptAside.first();
    EXPECT_EQ(QFileInfo(aside).path(), QFileInfo(unreadable).path());
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QFileInfo(unreadable).completeBaseName() + QStringLiteral(".unreadable-")))
        << aside.toStdString();
    EXPECT_TRUE(aside.endsWith(QStringLiteral(".json")));
    EXPECT_EQ(testsupport::fileBytes(aside), c.bytes);
    ASSERT_EQ(report.lines().size(), 1);
    EXPECT_TRUE(report.lines().first().contains(QFileInfo(aside).fileName())) << report.lines().first().toStdString();

    // The new card is in place and reads; nothing else was removed.
    const std::optional<SongCard> card = readCard(set);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->version, built.version);
    EXPECT_EQ(cardURL(set), preferredCardURL(set));
}

INSTANTIATE_TEST_SUITE_P(Card, UnreadableCards,
    ::testing::Values(UnreadableCase { "truncatedInTheCardsFolder", "preferred", "{\"version\":18,\"voice\":\"Al" },
        UnreadableCase { "emptyInTheCardsFolder", "preferred", QByteArray() },
        UnreadableCase { "notAnObject", "preferred", "[1,2,3]" },
        UnreadableCase { "legacyBesideTheSet", "legacy", "\x1F\x8B garbage" },
        // A card's text padded past any card's size: never read whole, so it does not read.
        UnreadableCase { "largerThanAnyCard", "preferred", QByteArray("{\"version\":18}") + QByteArray(SongCard::maximumFileBytes, ' ') }),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

class CardOutOfRange : public testsupport::CardTree {};

// A card with one number out of range keeps the user's choices through a rebuild and is
// replaced, not set aside: it did read.
TEST_F(CardOutOfRange, KeepsItsChoicesThroughTheCardBuild)
{
    const QString set = testsupport::writeGzip(path(QStringLiteral("Loose/Song.als")), testsupport::readFixture(QStringLiteral("card/song.xml")));
    SongCard card;
    card.version = SongCard::currentVersion;
    card.voice = QStringLiteral("Alto");
    card.alsTempo = 111.5;
    card.storedColor = QStringLiteral("red");
    card.songMap.push_back(MapSection { QStringLiteral("Intro"), 0, 16, 1, 4, 3 });
    NamedArrangement kept;
    kept.name = QStringLiteral("Short");
    card.arrangements = { kept };
    QByteArray text = *card.encoded();
    text.replace("\"alsTempo\":111.5", "\"alsTempo\":-1e400");
    QDir().mkpath(QFileInfo(preferredCardURL(set)).path());
    testsupport::writeBytes(preferredCardURL(set), text);
    // The tags reader reads such a card too.
    EXPECT_EQ(readTagsFile(preferredCardURL(set)).color, QStringLiteral("red"));

    CardBuildReport report;
    const SongCard built = buildCard(set, CardBuildOptions {}, CardBuildServices::standard(), &report);
    EXPECT_TRUE(report.written);
    EXPECT_TRUE(report.keptAside.isEmpty());
    EXPECT_TRUE(report.lines().isEmpty());
    EXPECT_EQ(built.voice, QStringLiteral("Alto"));
    EXPECT_EQ(built.storedColor, QStringLiteral("red"));
    ASSERT_EQ(built.arrangements.size(), 1u);
    EXPECT_EQ(built.arrangements[0].name, QStringLiteral("Short"));
    EXPECT_EQ(QDir(QFileInfo(preferredCardURL(set)).path()).entryList({ QStringLiteral("*.unreadable-*") }), QStringList());
}

} // namespace
