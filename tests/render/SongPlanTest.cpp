/*
 * Checks planning from files: plan reads the section map from the card, and the bars and song end
 * from the set, then gives the same result as buildPlan called with those values. The tests write
 * real sets and cards to a temporary tree, then remove, replace or damage one of them to see
 * whether the plan fails or falls back. A card problem is an error, while an unreadable set is
 * not.
 */
#include "render/SongPlan.h"

#include "card/SongCard.h"
#include "support/CardTestSupport.h"
#include "support/LiveSetBuilder.h"
#include "support/MercySong.h"
#include "support/RenderPlanText.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using ArrangementRenderer::Plan;
using ArrangementRenderer::RenderError;
using TemplateSongBuilder::ArrangedSection;

namespace {

ArrangedSection songSection(int64_t mapIndex)
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    return s;
}

std::optional<RenderError> thrown(const QString& setPath, const std::optional<QString>& cardSource = std::nullopt)
{
    try {
        ArrangementRenderer::plan(setPath, QStringLiteral("Live"), testsupport::mercyArrangementI(), false, cardSource);
    } catch (const RenderError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

// When nothing was thrown this returns unreadable. The tests here expect emptyMap, so a missing
// error cannot pass as the right one.
RenderError::Kind errorOf(const QString& setPath, const std::optional<QString>& cardSource = std::nullopt)
{
    const std::optional<RenderError> error = thrown(setPath, cardSource);
    return error ? error->kind() : RenderError::Kind::unreadable;
}

QString textOf(const QString& setPath)
{
    const std::optional<RenderError> error = thrown(setPath);
    return error ? error->description() : QString();
}

class SongPlan : public testsupport::CardTree {
protected:
    // Replaces whatever card is at the path. The assertion inside needs a function that returns
    // void, and it ends only this helper, not the test that called it.
    void writeCard(const QString& cardPath, int version, bool withMap)
    {
        TemplateSongBuilder::SongCard card;
        card.version = version;
        if (withMap)
            card.songMap = testsupport::mercyMap();
        QFile file(cardPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(card.encoded().value());
    }
};

TEST_F(SongPlan, MercyWithArrangementIGivesRowI)
{
    const testsupport::MercyFolder mercy = testsupport::writeMercy(path(QStringLiteral("songs")));
    const Plan plan = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), testsupport::mercyArrangementI(), false);
    // The values that plan has to find in the files are given here directly: default bars, a song
    // end at 96 and the pads of the song.
    const Plan expected = ArrangementRenderer::buildPlan(testsupport::mercyMap(), QStringLiteral("Live"), testsupport::mercyArrangementI(),
        false, BarMap(), 96, testsupport::mercyPads());
    EXPECT_EQ(plan, expected) << testsupport::planText(plan);
    EXPECT_EQ(plan.sourceEnd, 96);
    EXPECT_EQ(plan.barMap, BarMap::read(mercy.setPath));
    EXPECT_EQ(testsupport::planText(plan).rfind("segs=[(0,48)@0, (30,48)@48 c 90 6/8, (48,inf)@66] ", 0), 0u);
}

TEST_F(SongPlan, ACardThatCannotGiveAMapIsEmptyMap)
{
    const testsupport::MercyFolder mercy = testsupport::writeMercy(path(QStringLiteral("songs")));
    // Only the card older than the section map is blamed for its age.
    const QString noMap = QStringLiteral("the song has no default map");
    QFile::remove(mercy.cardPath);
    EXPECT_EQ(errorOf(mercy.setPath), RenderError::Kind::emptyMap);
    EXPECT_EQ(textOf(mercy.setPath), noMap);
    // This card does hold a map, but version 11 is refused all the same and the message mentions
    // its age. Version 12 without a map fails with the plain message.
    writeCard(mercy.cardPath, 11, true);
    EXPECT_EQ(errorOf(mercy.setPath), RenderError::Kind::emptyMap);
    EXPECT_EQ(textOf(mercy.setPath), noMap + QStringLiteral(" (card older than v12?)"));
    writeCard(mercy.cardPath, 12, false);
    EXPECT_EQ(errorOf(mercy.setPath), RenderError::Kind::emptyMap);
    EXPECT_EQ(textOf(mercy.setPath), noMap);
    testsupport::writeBytes(mercy.cardPath, "not json");
    EXPECT_EQ(errorOf(mercy.setPath), RenderError::Kind::emptyMap);
    EXPECT_EQ(textOf(mercy.setPath), noMap);
}

TEST_F(SongPlan, AnUnreadableSetBesideAGoodCardIsFourFourWithoutEnd)
{
    const testsupport::MercyFolder mercy = testsupport::writeMercy(path(QStringLiteral("songs")));
    testsupport::writeBytes(mercy.setPath, "not a set");
    const Plan plan = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), { songSection(0), songSection(1) }, false);
    EXPECT_EQ(plan.barMap, BarMap());
    // An end of 0 means that none is known. The map ends at 96, yet no mismatch with the song end
    // is reported, unlike for a set whose end is known.
    EXPECT_EQ(plan.sourceEnd, 0);
    EXPECT_TRUE(plan.warnings.isEmpty());
}

TEST_F(SongPlan, TheCardMayComeFromAnotherSet)
{
    // A converted download: the card stays with the download (A), the render reads the work
    // file (B), which has no card.
    const testsupport::MercyFolder a = testsupport::writeMercy(path(QStringLiteral("download")));
    const QString b = path(QStringLiteral("work/Mercy [Live].als"));
    QDir().mkpath(path(QStringLiteral("work")));
    testsupport::LiveSetBuilder().locator(0, "Start").locator(104, "SONG END").write(b);

    EXPECT_EQ(errorOf(b), RenderError::Kind::emptyMap);
    // The last argument is the path of the set that the card belongs to, not of the card itself.
    // The end of 104 shows that the locators still come from B, since A ends at 96, and the Chorus
    // can only come from A's card.
    const Plan plan = ArrangementRenderer::plan(b, QStringLiteral("Live"), { songSection(2), songSection(3) }, false, a.setPath);
    EXPECT_EQ(plan.sourceEnd, 104);
    ASSERT_EQ(plan.placed.size(), 2u);
    EXPECT_EQ(plan.placed[0].name, QStringLiteral("Chorus {2x}"));
}

TEST_F(SongPlan, SongEndIsTheLastSongEndElseTheLatestLocator)
{
    struct Case {
        std::vector<testsupport::LocatorSpec> locators;
        double end;
    };
    // Letter case does not matter, and a SONG END wins over a later locator of another name: 90,
    // not 120. Without one, the latest position counts rather than the last in the list, so 64
    // beats 32. No locators at all give 0, the same as a missing file.
    const Case cases[] = {
        { { { 0, "Start" }, { 90, "song end" }, { 120, "Later" } }, 90 },
        { { { 0, "Start" }, { 90, "SONG END" }, { 100, "Song End" } }, 100 },
        { { { 0, "Start" }, { 64, "Outro" }, { 32, "Verse" } }, 64 },
        { {}, 0 },
    };
    int i = 0;
    for (const Case& c : cases) {
        testsupport::LiveSetBuilder b;
        for (const auto& l : c.locators)
            b.locator(l.time, l.name);
        const QString file = path(QStringLiteral("end%1.als").arg(i++));
        b.write(file);
        EXPECT_EQ(ArrangementRenderer::songEndBeat(file), c.end) << i;
    }
    EXPECT_EQ(ArrangementRenderer::songEndBeat(path(QStringLiteral("missing.als"))), 0);
}

} // namespace
