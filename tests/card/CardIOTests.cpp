// Reading and writing card files: freshness by modification times, moving older cards to the
// preferred place, atomic replacement and the tag reader.
#include "card/CardIO.h"

#include "card/CardLocation.h"
#include "foundation/Files.h"
#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

using namespace TemplateSongBuilder;
using testsupport::fileTime;
using testsupport::setTimeRelative;

namespace {

class CardIOTest : public testsupport::CardTree {
protected:
    QByteArray cardBytes(int64_t version, const char* voice = "")
    {
        SongCard card;
        card.version = version;
        card.voice = QString::fromUtf8(voice);
        return *card.encoded();
    }
};

TEST_F(CardIOTest, CurrentMeansNotOlderThanTheSet)
{
    touch(QStringLiteral("Proj/Ableton Project Info/x"));
    const QString set = touch(QStringLiteral("Proj/Song.als"), "set");
    ASSERT_TRUE(writeCard(cardBytes(9), set));
    const QString card = path(QStringLiteral("Proj/Song.zelkcore.json"));
    ASSERT_EQ(cardURL(set), card);

    // Same time: current. Version gates apply first.
    setTimeRelative(card, set, 0);
    EXPECT_TRUE(readCurrentCard(set, 1));
    EXPECT_FALSE(readCurrentCard(set, 10));
    EXPECT_FALSE(SongCard::isStale(set));

    // The set saved after the card: stale until the card is touched.
    setTimeRelative(set, card, 0.001);
    EXPECT_FALSE(readCurrentCard(set, 1));
    EXPECT_TRUE(readCard(set));
    EXPECT_TRUE(SongCard::isStale(set));
    setTimeRelative(set, set, -3600);
    setTimeRelative(card, set, -3600);
    EXPECT_TRUE(SongCard::isStale(set));
    SongCard::touchFile(set);
    EXPECT_TRUE(readCurrentCard(set, 1));
    EXPECT_FALSE(SongCard::isStale(set));

    // A set that is gone: no current card, and not stale either.
    QFile::remove(set);
    EXPECT_FALSE(readCurrentCard(set, 0));
    EXPECT_FALSE(SongCard::isStale(set));
}

TEST_F(CardIOTest, TouchingWithoutACardCreatesNothing)
{
    const QString set = touch(QStringLiteral("Loose/Song.als"));
    SongCard::touchFile(set);
    EXPECT_FALSE(cardURL(set));
    EXPECT_FALSE(QFileInfo::exists(cards()));
}

TEST_F(CardIOTest, WriteMovesOlderCardsToThePreferredPlace)
{
    const QString set = touch(QStringLiteral("Loose/Song.als"));
    const QString legacy = touch(QStringLiteral("Loose/Song.quarvel.json"), cardBytes(5, "legacy"));
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("legacy"));

    ASSERT_TRUE(writeCard(cardBytes(18, "new"), set));
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_EQ(cardURL(set), cardsFolderCardURL(set));
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("new"));
    EXPECT_EQ(*tressom::readFile(cardsFolderCardURL(set)), cardBytes(18, "new"));

    // A project song with both older names beside it: the first is replaced, the second goes.
    touch(QStringLiteral("Proj/Ableton Project Info/x"));
    const QString projectSet = touch(QStringLiteral("Proj/Song.als"));
    const QString beside = touch(QStringLiteral("Proj/Song.zelkcore.json"), cardBytes(3, "old"));
    const QString projectLegacy = touch(QStringLiteral("Proj/Song.quarvel.json"), cardBytes(2));
    ASSERT_TRUE(writeCard(cardBytes(18, "project"), projectSet));
    EXPECT_FALSE(QFileInfo::exists(projectLegacy));
    EXPECT_EQ(readCard(projectSet)->voice, QStringLiteral("project"));
    EXPECT_EQ(cardURL(projectSet), beside);
}

TEST_F(CardIOTest, WriteMovesACardsFolderCardBesideASetWhoseFolderBecameAProject)
{
    const QString set = touch(QStringLiteral("Song/Song.als"));
    ASSERT_TRUE(writeCard(cardBytes(18, "loose"), set));
    const QString inCards = cardsFolderCardURL(set);
    ASSERT_EQ(cardURL(set), inCards);

    touch(QStringLiteral("Song/Ableton Project Info/x"));
    ASSERT_TRUE(readCard(set));
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("loose"));
    ASSERT_TRUE(writeCard(cardBytes(18, "project"), set));
    EXPECT_EQ(cardURL(set), path(QStringLiteral("Song/Song.zelkcore.json")));
    EXPECT_FALSE(QFileInfo::exists(inCards));
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("project"));

    // Should the folder hold stems later, the old copy cannot come back in front of this card.
    touch(QStringLiteral("Song/MultiTracks/Bass.wav"));
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("project"));
}

TEST_F(CardIOTest, FailedWriteLeavesTheOldCardInPlace)
{
    const QString set = touch(QStringLiteral("Loose/Song.als"));
    const QString beside = touch(QStringLiteral("Loose/Song.zelkcore.json"), cardBytes(4, "kept"));
    // The Cards folder cannot be created: a file stands in its way.
    touch(QStringLiteral("Cards"), "not a folder");
    EXPECT_FALSE(writeCard(cardBytes(18), set));
    EXPECT_EQ(cardURL(set), beside);
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("kept"));
}

// A card that cannot be written says which file and why, and the old card stays.
TEST_F(CardIOTest, AFailedWriteNamesTheCardAndTheReason)
{
    const QString card = path(QStringLiteral("Proj/Song.zelkcore.json"));
    QString set;
    const testsupport::ReadOnlyFolder readOnly(path(QStringLiteral("Proj")), [&] {
        touch(QStringLiteral("Proj/Ableton Project Info/x"));
        set = touch(QStringLiteral("Proj/Song.als"), "set");
        ASSERT_TRUE(writeCard(cardBytes(18, "kept"), set));
    });
    if (!readOnly.ready())
        GTEST_SKIP() << "no read-only folder can be made here";
    const CardWriteReport report = writeCard(cardBytes(18, "lost"), set);
    EXPECT_FALSE(report);
    EXPECT_EQ(report.error, QString::fromUtf8("\u201C") + card + QString::fromUtf8("\u201D: ") + readOnly.reason());
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("kept"));
}

TEST_F(CardIOTest, AFullDiskNamesTheCardAndTheReason)
{
    const QString set = touch(QStringLiteral("Loose/Song.als"));
    ASSERT_TRUE(writeCard(cardBytes(18, "kept"), set));
    const QString card = *cardURL(set);
    CardWriteReport report;
    {
        testsupport::WriteFaultScope full(tressom::WriteFault { tressom::WriteFault::Stage::write, ENOSPC, 10, 1 });
        report = writeCard(cardBytes(18, "lost"), set);
    }
    EXPECT_FALSE(report.written());
    EXPECT_EQ(report.error, QString::fromUtf8("\u201C") + card + QString::fromUtf8("\u201D: No space left on device"));
    EXPECT_EQ(readCard(set)->voice, QStringLiteral("kept"));
    EXPECT_TRUE(writeCard(cardBytes(18, "new"), set).error.isEmpty());
}

TEST_F(CardIOTest, WritesReplaceTheFileInsteadOfRewritingIt)
{
    // A reader that opened the card before a write keeps seeing the whole old card: the new
    // bytes go to a new file that is renamed over the old one.
    const QString set = touch(QStringLiteral("Loose/Song.als"));
    ASSERT_TRUE(writeCard(cardBytes(18, "first"), set));
    const QString card = *cardURL(set);
    const QString link = path(QStringLiteral("reader-view.json"));
    ASSERT_EQ(::link(card.toUtf8().constData(), link.toUtf8().constData()), 0);
    ASSERT_TRUE(writeCard(cardBytes(18, "second"), set));
    EXPECT_EQ(*tressom::readFile(link), cardBytes(18, "first"));
    EXPECT_EQ(*tressom::readFile(card), cardBytes(18, "second"));
    // No temporary files are left behind.
    EXPECT_EQ(QDir(cards()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(CardIOTest, TagFileReaderNormalizesAndFallsBack)
{
    const QString card = touch(QStringLiteral("c.json"), R"({"tags":["#Rock Slow","rock"],"tagsInTitle":false,"color":"Blue"})");
    const CardTags tags = readTagsFile(card);
    EXPECT_EQ(tags.tags, (QStringList { "Rock", "Slow" }));
    EXPECT_FALSE(tags.tagsInTitle);
    EXPECT_EQ(tags.color, QStringLiteral("Blue"));

    EXPECT_EQ(readTagsFile(touch(QStringLiteral("d.json"), R"({"version":18})")), CardTags {});
    EXPECT_EQ(readTagsFile(touch(QStringLiteral("e.json"), R"({"tags":"rock","color":"Red"})")), CardTags {});
    EXPECT_EQ(readTagsFile(path(QStringLiteral("missing.json"))), CardTags {});
}

TEST_F(CardIOTest, UndecodableCardCountsAsMissing)
{
    const QString set = touch(QStringLiteral("Loose/Song.als"));
    touch(QStringLiteral("Loose/Song.zelkcore.json"), "{\"version\":18,");
    EXPECT_FALSE(readCard(set));
    EXPECT_FALSE(readCurrentCard(set, 0));
}

} // namespace
