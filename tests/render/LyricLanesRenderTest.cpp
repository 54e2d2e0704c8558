// The lyric lanes of whole renders of the "Mercy" folder.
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

namespace {

// The card's map puts Chorus at `beat` while the SECTIONS clip stays at 48.
void moveChorusOnCard(const QString& cardPath, double beat)
{
    QFile file(cardPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject card = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray map = card.value(QStringLiteral("songMap")).toArray();
    QJsonObject chorus = map.at(2).toObject();
    chorus.insert(QStringLiteral("beat"), beat);
    map.replace(2, chorus);
    card.insert(QStringLiteral("songMap"), map);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(card).toJson());
}

std::vector<std::string> lyricsOf(const QString& setPath, const char* lane = "Lyrics +LYRICS")
{
    const ALSDocument doc(setPath);
    return testsupport::laneClipTexts(testsupport::trackNamed(doc.root(), lane));
}

TEST(LyricLanesRender, ThePickupOfTheChorusStopsWhereTheCountInBegins)
{
    for (const double chorusOnCard : { 48.0, 47.9999999 }) {
        QTemporaryDir dir;
        const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
        moveChorusOnCard(mercy.cardPath, chorusOnCard);
        const Plan plan
            = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), testsupport::mercyArrangementI(), false);
        ASSERT_EQ(plan.placed[4].srcBeat, chorusOnCard);
        const QString out = dir.filePath("Mercy [Live].als");

        renderFile(mercy.setPath, out, plan);

        const std::vector<std::string> lyrics = lyricsOf(out);
        EXPECT_EQ(std::count(lyrics.begin(), lyrics.end(), "46.0-48.0 [>] Now the chorus"), 1)
            << "Chorus on the card at " << chorusOnCard << ": " << ::testing::PrintToString(lyrics);
        if (chorusOnCard == 48)
            EXPECT_EQ(lyrics, (std::vector<std::string> { "16-24 Walking down the line", "46.0-48.0 [>] Now the chorus",
                "67.0-78.0 Mercy on me" }));
        EXPECT_EQ(testsupport::setFileFindings(out), "");
        EXPECT_EQ(testsupport::mergeInvariantFindings(out), "");
    }
}

} // namespace
