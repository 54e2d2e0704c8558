// The stock cue table: one row per cue the stock voice speaks, shared by the tracks template's
// pads and palettes, the guide pack's samples and the cue fingerprints.
#include "sound/StockCueTable.h"

#include <gtest/gtest.h>

#include <set>

TEST(StockCueTable, NamesEverySampleOfTheStockVoiceOnce)
{
    std::set<std::string> names;
    std::set<QString> files;
    const auto add = [&](std::string_view name, std::string_view spoken) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(names.insert(std::string(name)).second);
        EXPECT_FALSE(spoken.empty());
        const QString file = StockCueTable::sampleBaseName(name);
        // A " - " would read as a voice prefix, a "/" as a folder.
        EXPECT_FALSE(file.contains(QLatin1Char('/')) || file.contains(QStringLiteral(" - ")));
        EXPECT_TRUE(files.insert(file.toUpper()).second);
    };
    for (const StockCueTable::Cue& cue : StockCueTable::guideCues())
        add(cue.name, cue.spoken);
    for (const StockCueTable::CountIn& countIn : StockCueTable::countIns())
        add(countIn.name, countIn.spoken);

    // The known cue names with the misspelling left out and the eighth count word added.
    EXPECT_EQ(names.size(), 82u);
    EXPECT_TRUE(names.count("EIGHT") && names.count("EXHORTATION") && !names.count("EXHORTAION"));
    EXPECT_TRUE(files.count(QStringLiteral("COUNTIN 4-4")) && files.count(QStringLiteral("COUNTIN 6-8")));
    EXPECT_EQ(StockCueTable::guideSampleRelativePath("COUNTIN 6/8"), "ZelkCore/Guide Samples/Stock/English/MAIN/COUNTIN 6-8.wav");
}

TEST(StockCueTable, PadNotesRiseInTableOrderWithTheCountWordsTogether)
{
    int previous = StockCueTable::firstGuideNote - 1;
    for (const StockCueTable::Cue& cue : StockCueTable::guideCues()) {
        EXPECT_EQ(cue.note, previous + 1) << cue.name;
        previous = cue.note;
    }
    EXPECT_LE(previous, 127);
    // The count-in clips speak the count words in order, one pad after another.
    const int one = *StockCueTable::guideNote("ONE");
    int offset = 0;
    for (const char* word : { "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT" })
        EXPECT_EQ(StockCueTable::guideNote(word), one + offset++) << word;
    EXPECT_EQ(StockCueTable::guideNote("COUNTIN 4/4"), std::nullopt);
}
