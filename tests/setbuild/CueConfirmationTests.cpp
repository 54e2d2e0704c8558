// A song's card confirms the guide cues its guide recording really speaks, with the standard
// services: the installed stock voice, the real cue analysis.
#include "setbuild/CardBuild.h"

#include "audio/AudioFile.h"
#include "sound/ShippedPacks.h"
#include "sound/StockCueTable.h"
#include "support/CardTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <random>

namespace {

using namespace TemplateSongBuilder;

class CueConfirmationTest : public testsupport::CardTree { };

TEST_F(CueConfirmationTest, SpokenCuesAreConfirmedAndUnspokenOnesAreNot)
{
    ASSERT_EQ(GuidePack::installBundledGuidePacks(userLibrary()), QStringList { "Stock" });
    // The set's guide lane: "chorus " at 15.9, "CHORUS" at 16.1 and "VERSE" at 44, at 120 bpm.
    const QString set = testsupport::writeGzip(path("Song/Song.als"), testsupport::readFixture("card/song.xml"));

    // The guide speaks CHORUS at 8 s (beat 16) and nothing near beat 44, over low noise.
    const std::unique_ptr<AudioFile> chorus = AudioFile::open(QDir(userLibrary()).filePath(StockCueTable::guideSampleRelativePath("CHORUS")));
    ASSERT_TRUE(chorus);
    const std::vector<float> word = *chorus->readFloat(0, chorus->format().frames);
    std::vector<float> guide(44100 * 30);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    for (float& x : guide)
        x = noise(random);
    for (size_t i = 0; i < word.size(); ++i)
        guide[44100 * 8 + i] += word[i];
    mkdir("Song/_MultiTracks");
    ASSERT_TRUE(AudioFile::write(path("Song/_MultiTracks/Guide.wav"), AudioFile::wav16(44100, 1), guide));

    const SongCard card = buildCard(set);
    EXPECT_EQ(card.guideFamily, QStringLiteral("Stock/English"));
    ASSERT_EQ(card.cueConfirmations.size(), 1u);
    EXPECT_GE(card.cueConfirmations.at(QStringLiteral("16.0|CHORUS")), 0.8f);
    EXPECT_FALSE(card.cueConfirmations.contains(QStringLiteral("44.0|VERSE")));
}

} // namespace
