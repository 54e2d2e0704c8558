/*
 * Checks four ArrangementRenderer functions that read or build section and loop names: the repeat
 * count of a +LOOP flag, the name of a click loop, a section name after a rename, and the brace
 * text that describes a click loop. Each test walks a table of inputs and expected results and
 * prints the input or the expected text on a mismatch, so the failing row can be found.
 */
#include "document/LoopNames.h"

#include <gtest/gtest.h>

// The flag must be in upper case; 0 means there is none. It counts as 1 when no usable number
// follows the colon at once. A run of digits ends at the first non-numeric character, so 12x gives
// 12.
TEST(RendererLoopCount, ReadsTheLoopFlag)
{
    const struct {
        QString name;
        int64_t count;
    } cases[] = {
        { "CHORUS", 0 },
        { "CHORUS +loop:3", 0 },
        { "CHORUS +LOOP", 1 },
        { "CHORUS +LOOP {x}", 1 },
        { "CHORUS +LOOPS:4", 1 },
        { "CHORUS +LOOP:", 1 },
        { "CHORUS +LOOP:0", 1 },
        { "CHORUS +LOOP:1", 1 },
        { "CHORUS +LOOP:2", 2 },
        { "CHORUS +LOOP:12x", 12 },
        { "CHORUS +LOOP: 3", 1 },
        { "CHORUS +LOOP:007", 7 },
        { "CHORUS +LOOP:4 +LOOP:9", 4 },
        { "CHORUS +LOOP:99999999999999999999", 1 },
        // Numeric characters of other scripts belong to the run but do not read as a number.
        { QStringLiteral("CHORUS +LOOP:\u0663"), 1 },
        { QStringLiteral("CHORUS +LOOP:3\u00bd"), 1 },
        { QStringLiteral("CHORUS +LOOP:3\U0001D7D8"), 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArrangementRenderer::loopCount(c.name), c.count) << c.name.toStdString();
}

// A name that has nothing left once the marks and outer blanks are gone becomes LOOP.
TEST(RendererLoopName, StripsMarksAndFallsBack)
{
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        { "Vamp", "Vamp" },
        { " {Intro+}\t", "Intro" },
        { ">>> Walk in", "Walk in" },
        { "{+>}", "LOOP" },
        { "", "LOOP" },
        { " \t ", "LOOP" },
        { "A+B", "AB" },
    };
    for (const auto& c : cases) {
        TemplateSongBuilder::ArrangedSection loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(1);
        loop.clickLoopName = QString::fromUtf8(c.name);
        EXPECT_EQ(ArrangementRenderer::loopName(loop), QString::fromUtf8(c.expected)) << c.name;
    }
}

// Only the text before the first brace is replaced. The tags return after one space, so
// VERSE{a}{b} renamed to V gives V {a}{b}.
TEST(RendererBaseName, RenameKeepsTheTagPart)
{
    const struct {
        const char* name;
        const char* rename;
        const char* expected;
    } cases[] = {
        { "VERSE 1", "", "VERSE 1" },
        { "VERSE 1", " \t", "VERSE 1" },
        { "VERSE 1", " Verse A ", "Verse A" },
        { "VERSE 1 {Song} ", " Verse A", "Verse A {Song}" },
        { "VERSE{a}{b}", "V", "V {a}{b}" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArrangementRenderer::baseName(QString::fromUtf8(c.name), QString::fromUtf8(c.rename)),
            QString::fromUtf8(c.expected))
            << c.name << " / " << c.rename;
}

// A blank key and a tempo of 0 are left out like absent ones. Tempo is rounded to two decimals at
// most.
TEST(RendererClickLoopBraces, NamesWhatIsKnown)
{
    struct Case {
        QString key;
        std::optional<double> tempo;
        std::optional<TimeSignature> meter;
        const char* expected;
    };
    const Case cases[] = {
        { {}, 120.0, std::nullopt, "{Click loop / Tempo: 120 BPM}" },
        { {}, 120.5, std::nullopt, "{Click loop / Tempo: 120.5 BPM}" },
        { {}, 128.125, std::nullopt, "{Click loop / Tempo: 128.13 BPM}" },
        { QStringLiteral("  "), 0.0, std::nullopt, "{Click loop}" },
        { {}, std::nullopt, std::nullopt, "{Click loop}" },
        { QStringLiteral(" E "), 120.0, TimeSignature { 6, 8 }, "{Click loop / Key: E / Tempo: 120 BPM / Time: 6/8}" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArrangementRenderer::clickLoopBraces(c.key, c.tempo, c.meter), QString::fromUtf8(c.expected)) << c.expected;
}
