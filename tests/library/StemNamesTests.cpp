#include "library/StemNames.h"

#include <gtest/gtest.h>

#include <QHash>
#include <optional>
#include <vector>

using MultiTracksImporter::normalizedStemName;

TEST(StemNames, NormalForm)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "Drums (Live) 2", "drums" }, { "Bass Track", "bass" }, { "Click Group", "click" }, { "Track 01", "" },
        { "AG 1 (Stereo)", "ag" }, { "  Pad   (FX)  TRACK   3  ", "pad" }, { "Gtr2", "gtr2" }, { "(Click)", "" },
        { "Bass 2 (DI)", "bass" }, { "Keys (L) (R)", "keys" }, { "Vox\tFX", "vox fx" }, { "Trackers", "trackers" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizedStemName(in), out) << in.toStdString();
}

using namespace MultiTracksImporter;

TEST(StemColors, MatchedByNormalFormThenWordsThenPrefixes)
{
    const std::vector<ColorEntry> table { { "Lead Vox", 26 }, { "Vox", 12 }, { "Bass", 3 } };
    const std::vector<std::pair<QString, std::optional<int64_t>>> cases {
        { "Lead Vox 2", 26 },   // exact, after the number is dropped
        { "Vox Lead", 26 },     // words: the longer entry is tried first
        { "Vox (Double)", 12 }, // exact
        { "BG Vox", 12 },       // words
        { "Vocals", std::nullopt },
        { "Basses", 3 },        // bass begins basses
        { "Ba", std::nullopt }, // too short for a prefix
        { "Track 1", std::nullopt },
    };
    for (const auto& [stem, color] : cases)
        EXPECT_EQ(matchedStemColor(stem, table), color) << stem.toStdString();

    // Both words must be at least three characters long.
    EXPECT_EQ(matchedStemColor("Acoustic", { { "Ac", 5 } }), std::nullopt);
    EXPECT_EQ(matchedStemColor("Acoustic", { { "Aco", 5 } }), 5);
    EXPECT_EQ(matchedStemColor("Gtr", { { "Guitars", 5 } }), std::nullopt);
    EXPECT_EQ(matchedStemColor("Key", { { "Keys", 5 } }), 5);
    // An entry of two words never matches by prefix.
    EXPECT_EQ(matchedStemColor("Synthesizer", { { "Synth Pad", 5 } }), std::nullopt);
    // An entry that normalises to nothing matches only a stem that does too, and only exactly.
    const std::vector<ColorEntry> empty { { "Track 1", 7 } };
    EXPECT_EQ(matchedStemColor("Group (L)", empty), 7);
    EXPECT_EQ(matchedStemColor("Bass", empty), std::nullopt);
    // The first of two equal names in table order; the longest of the word matches.
    EXPECT_EQ(matchedStemColor("Pad", { { "Pad 1", 1 }, { "Pad 2", 2 } }), 1);
    EXPECT_EQ(matchedStemColor("Big Synth Pad", { { "Pad", 1 }, { "Synth Pad", 2 }, { "Big", 3 } }), 2);
}

TEST(StemColors, PaletteColoursAreRememberedByNormalForm)
{
    QHash<QString, int64_t> memory;
    std::vector<int64_t> colors;
    for (const QString stem : { "Vox 1", "Vox 2", "Bass", "Keys", "Keys (Rhodes)", "Pad" })
        colors.push_back(paletteColor(stem, memory, { 5, 9 }));
    EXPECT_EQ(colors, (std::vector<int64_t> { 5, 5, 9, 5, 5, 9 }));
    EXPECT_EQ(memory.size(), 4);

    QHash<QString, int64_t> none;
    EXPECT_EQ(paletteColor("Vox", none, {}), 0);
    EXPECT_EQ(paletteColor("Bass", none, {}), 0);
}

TEST(StemColors, FreeColorIndicesRunFrom0To69)
{
    std::vector<int64_t> expected;
    for (int64_t i = 2; i <= 68; ++i)
        expected.push_back(i);
    EXPECT_EQ(freeColorIndices({ 0, 1, 69 }), expected);
    EXPECT_EQ(freeColorIndices({ -1, 70, 200 }).size(), 70u);
    EXPECT_EQ(freeColorIndices({}).back(), 69);
}
