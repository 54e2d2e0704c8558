// Colour and tags on the card, keeping the card exactly as current or as stale as it was.
#include "setbuild/SongColorAndTags.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "document/MergeTypes.h"
#include "foundation/Files.h"
#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <chrono>

using namespace TemplateSongBuilder;
using testsupport::fileTime;
using testsupport::setTimeRelative;

namespace {

class ColorAndTagsTest : public testsupport::CardTree {
protected:
    QString set;
    void SetUp() override
    {
        CardTree::SetUp();
        testsupport::LiveSetBuilder builder;
        builder.locator(0, "My Song {Artist}");
        set = builder.write(path(QStringLiteral("Loose/Song.als")));
    }
    QString writeCardWith(const QByteArray& json)
    {
        EXPECT_TRUE(writeCard(json, set));
        return *cardURL(set);
    }
    // Renames by appending the colour to the first locator name, as the title pass would.
    static SongColorServices renamingServices(int64_t* calls)
    {
        SongColorServices s = SongColorServices::standard();
        s.renameSongTitle = [calls](const XMLElement& root, const std::optional<QString>& color) -> int64_t {
            ++*calls;
            XMLElement name = root.element("LiveSet/Locators/Locators/Locator/Name");
            name.setAttribute("Value", std::string("[") + color.value_or(QString()).toStdString() + "] My Song {Artist}");
            return 1;
        };
        return s;
    }
};

TEST_F(ColorAndTagsTest, TagsAreStoredNormalizedAndTheTimeIsKept)
{
    const QString card = writeCardWith(R"({"version":18,"voice":"x"})");
    setTimeRelative(card, set, -30);
    const auto before = fileTime(card);

    ASSERT_TRUE(setCardTags(set, { QStringLiteral("#Rock, slow") }, false));
    auto stored = readCard(set);
    EXPECT_EQ(stored->storedTags, (QStringList { "Rock", "slow" }));
    EXPECT_EQ(stored->storedTagsInTitle, false);
    EXPECT_EQ(stored->voice, QStringLiteral("x"));
    EXPECT_EQ(fileTime(card), before);
    EXPECT_TRUE(SongCard::isStale(set));

    // Another order counts as a change; absent keeps the card's choice.
    ASSERT_TRUE(setCardTags(set, { QStringLiteral("slow"), QStringLiteral("Rock") }, std::nullopt));
    EXPECT_EQ(readCard(set)->storedTags, (QStringList { "slow", "Rock" }));
    EXPECT_EQ(readCard(set)->storedTagsInTitle, false);
    EXPECT_EQ(fileTime(card), before);

    // True removes the key; an empty list removes the tags.
    ASSERT_TRUE(setCardTags(set, {}, true));
    const QByteArray bytes = *tressom::readFile(card);
    EXPECT_FALSE(bytes.contains("tagsInTitle"));
    EXPECT_FALSE(bytes.contains("\"tags\""));
    EXPECT_EQ(fileTime(card), before);
}

TEST_F(ColorAndTagsTest, UnchangedTagsWriteNothingAndNoCardIsNoTags)
{
    EXPECT_FALSE(setCardTags(set, { QStringLiteral("a") }, true));
    EXPECT_FALSE(cardURL(set));

    const QString card = writeCardWith(R"({"version":18})");
    setTimeRelative(card, set, -30);
    const auto before = fileTime(card);
    const QByteArray bytes = *tressom::readFile(card);
    EXPECT_TRUE(setCardTags(set, {}, true));
    EXPECT_TRUE(setCardTags(set, { QStringLiteral("###") }, std::nullopt));
    EXPECT_EQ(*tressom::readFile(card), bytes);
    EXPECT_EQ(fileTime(card), before);

    // An older card beside the set moves to the preferred place and keeps its time.
    QFile::remove(card);
    const QString beside = touch(QStringLiteral("Loose/Song.quarvel.json"), R"({"version":9})");
    setTimeRelative(beside, set, 5);
    const auto legacyTime = fileTime(beside);
    ASSERT_TRUE(setCardTags(set, { QStringLiteral("new") }, std::nullopt));
    EXPECT_FALSE(QFileInfo::exists(beside));
    EXPECT_EQ(fileTime(preferredCardURL(set)), legacyTime);
    EXPECT_EQ(readCard(set)->version, 9);
}

TEST_F(ColorAndTagsTest, ColorOnACurrentCardKeepsItCurrent)
{
    const QString card = writeCardWith(R"({"version":18,"voice":"v"})");
    setTimeRelative(card, set, 10);
    int64_t calls = 0;
    EXPECT_EQ(saveSongColor(set, QStringLiteral("Blue"), renamingServices(&calls)), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(readCard(set)->storedColor, QStringLiteral("Blue"));
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("v"));
    EXPECT_TRUE(readCurrentCard(set, 0));
    // The set was saved with the renamed title.
    ALSDocument saved(set);
    EXPECT_EQ(saved.root().value("LiveSet/Locators/Locators/Locator/Name"), std::string("[Blue] My Song {Artist}"));
}

TEST_F(ColorAndTagsTest, ColorOnAStaleCardKeepsItStale)
{
    const QString card = writeCardWith(R"({"version":18})");
    setTimeRelative(card, set, -10);
    ASSERT_TRUE(SongCard::isStale(set));
    int64_t calls = 0;
    saveSongColor(set, std::nullopt, renamingServices(&calls));
    EXPECT_EQ(readCard(set)->storedColor, QString(""));
    EXPECT_TRUE(tressom::readFile(card)->contains("\"color\":\"\""));
    EXPECT_TRUE(SongCard::isStale(set));
    EXPECT_EQ(fileTime(card), fileTime(set) - std::chrono::seconds(1));
}

TEST_F(ColorAndTagsTest, StandardPassColorsTheTitlesAndLeavesAnUnchangedSet)
{
    // The colour goes into the set's title, the set is saved and a missing card is built.
    EXPECT_EQ(saveSongColor(set, QStringLiteral("Red")), 1);
    ALSDocument saved(set);
    EXPECT_EQ(saved.root().value("LiveSet/Locators/Locators/Locator/Name"), std::string("My Song [Red] {Artist}"));
    auto card = readCurrentCard(set, 18);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->storedColor, QStringLiteral("Red"));

    // The same colour again changes no title: the set is not rewritten.
    const QByteArray setBytes = *tressom::readFile(set);
    EXPECT_EQ(saveSongColor(set, QStringLiteral("Red")), 0);
    EXPECT_EQ(*tressom::readFile(set), setBytes);
}

TEST_F(ColorAndTagsTest, ColorErrors)
{
    const QString broken = touch(QStringLiteral("Broken/Song.als"), "not a set");
    EXPECT_THROW(saveSongColor(broken, QStringLiteral("Red")), DocumentError);
    EXPECT_FALSE(cardURL(broken));

    const QString rootless = testsupport::writeGzip(path(QStringLiteral("Rootless/Song.als")), "<?xml version=\"1.0\"?><!-- none -->");
    try {
        saveSongColor(rootless, QStringLiteral("Red"));
        ADD_FAILURE() << "no error";
    } catch (const ALSMerger::MergeError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("A song file was not a readable Live set."));
    } catch (const DocumentError&) {
        // A parser that refuses a document without a root element reports the load error.
    }

    // The card cannot be written: a file stands where the Cards folder would be.
    touch(QStringLiteral("Cards"), "in the way");
    EXPECT_THROW(saveSongColor(set, QStringLiteral("Red")), CardWriteError);
}

} // namespace
