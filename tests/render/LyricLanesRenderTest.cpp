// The lyric lanes of whole renders of the "Mercy" folder.
#include "render/ClickLoopRender.h"
#include "render/RenderDriver.h"
#include "render/SongPlan.h"

#include "document/ALSDocument.h"
#include "support/LaneWriterFixtures.h"
#include "support/MercySong.h"
#include "support/MergeInvariants.h"
#include "support/SavedSetChecks.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using TemplateSongBuilder::LoopLyrics;

namespace {

// The card's map puts Chorus at `beat` while the SECTIONS clip stays at 48.
void moveChorusOnCard(const QString& cardPath, double beat)
{
    QFile file(cardPath);
    // A failed ASSERT leaves only this helper, not the test that called it. The caller therefore
    // checks the planned beat itself before it renders.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject card = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray map = card.value(QStringLiteral("songMap")).toArray();
    // Qt's JSON values are copies, so the changed chorus has to be put back into the array and the
    // array back into the card, or the new beat would be lost.
    QJsonObject chorus = map.at(2).toObject();
    chorus.insert(QStringLiteral("beat"), beat);
    map.replace(2, chorus);
    card.insert(QStringLiteral("songMap"), map);
    // The file was closed after reading so it can be opened again for writing; Truncate keeps the
    // end of a longer old text from staying behind the new one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(card).toJson());
}

std::vector<std::string> lyricsOf(const QString& setPath, const char* lane = "Lyrics +LYRICS")
{
    // The set is loaded again from disk, so the checks see what was saved and not what the
    // renderer held in memory.
    const ALSDocument doc(setPath);
    return testsupport::laneClipTexts(testsupport::trackNamedIn(doc.root(), lane));
}

TEST(LyricLanesRender, ThePickupOfTheChorusStopsWhereTheCountInBegins)
{
    // The second beat is off by a ten-millionth, as a card's stored beat may be. The pickup must
    // still appear once and end at 48.0; a test for exact equality between card and set would miss
    // the chorus.
    for (const double chorusOnCard : { 48.0, 47.9999999 }) {
        QTemporaryDir dir;
        const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
        moveChorusOnCard(mercy.cardPath, chorusOnCard);
        const Plan plan
            = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), testsupport::mercyArrangementI(), false);
        // Makes sure the card's beat reached the plan unrounded; otherwise the second round would
        // only repeat the first.
        ASSERT_EQ(plan.placed[4].srcBeat, chorusOnCard);
        const QString out = dir.filePath("Mercy [Live].als");

        renderFile(mercy.setPath, out, plan);

        const std::vector<std::string> lyrics = lyricsOf(out);
        EXPECT_EQ(std::count(lyrics.begin(), lyrics.end(), "46.0-48.0 [>] Now the chorus"), 1)
            << "Chorus on the card at " << chorusOnCard << ": " << ::testing::PrintToString(lyrics);
        // The whole lane is pinned only for the exact beat. For the drifted one the test asks just
        // for the pickup and a sound file.
        if (chorusOnCard == 48)
            EXPECT_EQ(lyrics, (std::vector<std::string> { "16-24 Walking down the line", "46.0-48.0 [>] Now the chorus",
                "67.0-78.0 Mercy on me" }));
        EXPECT_EQ(testsupport::setFileFindings(out), "");
        EXPECT_EQ(testsupport::mergeInvariantFindings(out), "");
    }
}

TemplateSongBuilder::ArrangedSection vamp(const LoopLyrics& lyrics)
{
    TemplateSongBuilder::ArrangedSection loop = testsupport::mercyArrangementI()[2];
    loop.clickLoopLyrics = lyrics;
    return loop;
}

TEST(LyricLanesRender, ClickLoopsShowChartsAndOtherSongs)
{
    QTemporaryDir dir;
    const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
    QDir().mkpath(dir.filePath("Other"));
    LoopLyrics other;
    // The other song is a second copy of the same folder, so the words expected from it are those
    // of Mercy's own verse and chorus.
    other.song = testsupport::writeMercy(dir.filePath("Other")).setPath;
    other.sections = { testsupport::mercyArrangementI()[1], testsupport::mercyArrangementI()[3] };
    // One chart feeds two lanes, and each lane's content type decides what is kept of the line
    // "Mercy [A]on me": the words without the chord, or the A alone.
    const LoopLyrics chart(QStringLiteral("{Chorus}\nMercy [A]on me\n"), QStringLiteral("Mercy"),
        LoopLyrics::ChartContent::lyrics,
        { LoopLyrics::ChartLane(QStringLiteral("Lyrics"), LoopLyrics::ChartContent::lyrics),
            LoopLyrics::ChartLane(QStringLiteral("Chords"), LoopLyrics::ChartContent::chords) },
        std::nullopt);
    struct Case {
        const char* what;
        LoopLyrics lyrics;
        std::vector<std::string> lyricsLane;
        std::vector<std::string> chordsLane;
    };
    // Each loop gets a single clip from 6 to 18 that holds the whole text. A backslash separates
    // its lines, two separate its sections, and each section starts with its name in capitals. The
    // other song brings no chords, so that lane has no clips.
    const std::vector<Case> cases {
        { "a chart with a lane the set lacks", chart, { "6-18 **CHORUS**\\Mercy on me" }, { "6-18 **CHORUS**\\A" } },
        { "another song", other,
            { "6-18 **VERSE**\\Walking down the line\\\\**CHORUS**\\Now the chorus\\Mercy on me" }, {} },
    };
    for (const Case& c : cases) {
        // The index comes from the address of c inside the vector, which works only while c is a
        // reference. It gives every case its own output file.
        const QString out = dir.filePath(QStringLiteral("Vamp %1.als").arg(&c - cases.data()));

        renderClickLoop(mercy.setPath, out, vamp(c.lyrics), QStringLiteral("Vamp"));

        EXPECT_EQ(lyricsOf(out), c.lyricsLane) << c.what;
        EXPECT_EQ(lyricsOf(out, "Chords +LYRICS"), c.chordsLane) << c.what;
        EXPECT_EQ(testsupport::setFileFindings(out), "") << c.what;
        EXPECT_EQ(testsupport::mergeInvariantFindings(out), "") << c.what;
    }
}

TEST(LyricLanesRender, ChartLyricsOverTheVampOfArrangementI)
{
    QTemporaryDir dir;
    const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
    std::vector<TemplateSongBuilder::ArrangedSection> sections = testsupport::mercyArrangementI();
    // The chart asks for both kinds of content, but its only lane asks for chords, and the lane
    // decides: the result is D without the words.
    sections[2].clickLoopLyrics = LoopLyrics(QStringLiteral("{Bridge}\nHold [D]on\n"), QStringLiteral("Vamp"),
        LoopLyrics::ChartContent::both, { LoopLyrics::ChartLane(QStringLiteral("Chords"), LoopLyrics::ChartContent::chords) },
        std::nullopt);
    const Plan plan = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), sections, false);
    const QString out = dir.filePath("Mercy [Live].als");

    renderFile(mercy.setPath, out, plan);

    // The clip is 12 beats long, like the 6-18 of the loop rendered alone, and lies 48 beats later
    // because the vamp now sits inside the song.
    EXPECT_EQ(lyricsOf(out, "Chords +LYRICS"), (std::vector<std::string> { "54-66 **BRIDGE**\\D" }));
    EXPECT_EQ(testsupport::setFileFindings(out), "");
    EXPECT_EQ(testsupport::mergeInvariantFindings(out), "");
}

} // namespace
