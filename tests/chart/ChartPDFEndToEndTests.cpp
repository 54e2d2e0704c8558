// Generated PDFs of each kind of chart through the whole import.
#include "chart/ChartPDFImport.h"
#include "CountingTextSource.h"
#include "qtpdf/QtPdfTextSource.h"
#include "support/ChartPdfForge.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ChartPDFEndToEnd : public ::testing::Test {
protected:
    QString write(ChartPdfForge& forge, const QString& name)
    {
        const QString path = dir_.filePath(name);
        forge.write(path);
        return path;
    }
    std::optional<ParsedChart> import(ChartPdfForge& forge, const QString& name)
    {
        return ChartPDFImport::parseFile(write(forge, name), qtPdfTextOpener());
    }

    const QTemporaryDir& dir() const { return dir_; }

private:
    QTemporaryDir dir_;
};

// A SongSelect sheet in a proportional font with its widths: header, a section label, a chord row
// over a lyric row, the CCLI footer. The chords stand over "comes" and "harbor".
std::string songSelectPage(bool chordsAsOneString)
{
    const auto width = [](const std::string& text) {
        double w = 0;
        for (char c : text)
            w += helveticaWidth(c) * 12 / 1000.0;
        return w;
    };
    std::string c = pdfTextIn("F2", "Morning Harbor", 72, 740, 16) + pdfTextIn("F2", "[Key of G]", 72, 722)
        + pdfTextIn("F2", "Verse 1", 72, 690);
    const double comes = 72 + width("Morning "), harbor = 72 + width("Morning comes over the ");
    if (chordsAsOneString)
        // Padded with spaces as a word processor writes it: 14 spaces, "Ab", 21 spaces, "Bb".
        c += pdfTextIn("F2", std::string(14, ' ') + "Ab" + std::string(21, ' ') + "Bb", 72, 672);
    else
        c += pdfTextIn("F2", "Ab", comes, 672) + pdfTextIn("F2", "Bb", harbor, 672);
    c += pdfTextIn("F2", "Morning comes over the harbor", 72, 658);
    c += pdfTextIn("F2", "CCLI Song # 22025", 72, 40, 8);
    return c;
}

TEST_F(ChartPDFEndToEnd, SongSelectChordsLandOnTheirSyllables)
{
    for (bool oneString : {true, false}) {
        SCOPED_TRACE(oneString ? "chord line as one padded string" : "chords as separate runs");
        ChartPdfForge forge;
        forge.addPage(songSelectPage(oneString), {{"F2", forge.measuredFont()}});
        const auto chart = import(forge, oneString ? "padded.pdf" : "runs.pdf");
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->format, ChartFormat::songSelect);
        EXPECT_EQ(chart->title, "Morning Harbor");
        EXPECT_EQ(chart->key, "G");
        EXPECT_EQ(chart->arrangement, QStringList{"Verse 1"});
        EXPECT_EQ(chart->body.toStdString(), "{Verse 1}\nMorning [Ab]comes over the [Bb]harbor");
        EXPECT_TRUE(chart->warnings.isEmpty()) << chart->warnings.join('\n').toStdString();
    }
}

TEST_F(ChartPDFEndToEnd, ChartProChartWithDrawnFlatsInTwoColumns)
{
    ChartPdfForge forge;
    std::string c = pdfText("My Song", 50, 760, 16) + pdfText("Writer Name", 50, 742)
        + pdfText("Key: G Tempo: 72 Time: 4/4", 50, 724);
    // Left column: a verse whose first chord is B with a flat drawn after it.
    c += pdfText("VERSE 1", 50, 700) + pdfText("B", 50, 686) + pdfFlatPath(57, 686, 0.8) + pdfText("F", 98, 686)
        + pdfText("Amazing grace how sweet", 50, 672);
    // Right column: the chorus, E flat and B flat drawn the same way.
    c += pdfText("CHORUS", 330, 700) + pdfText("Build with energy", 330, 686) + pdfText("E", 330, 672)
        + pdfFlatPath(337, 672, 0.8) + pdfText("B", 390, 672) + pdfFlatPath(397, 672, 0.8)
        + pdfText("How sweet the sound", 330, 658);
    c += pdfText("Page 1/2", 50, 30, 8);
    forge.addTextPage(c);
    // The second page inherits its resources and carries on in one column.
    forge.addPage(pdfText("BRIDGE", 50, 700) + pdfText("G", 50, 686) + pdfText("Way up high", 50, 672)
            + pdfText("Page 2/2", 50, 30, 8),
        {{"F1", forge.helvetica(true)}}, 612, 792, true);

    const auto chart = import(forge, "chartpro.pdf");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->format, ChartFormat::chartPro);
    EXPECT_EQ(chart->title, "My Song");
    EXPECT_EQ(chart->artist, "Writer Name");
    EXPECT_EQ(chart->key, "G");
    EXPECT_EQ(chart->bpm, 72);
    EXPECT_EQ(chart->timeSig, "4/4");
    EXPECT_EQ(chart->body.toStdString(),
        "{Verse 1}\n[Bb]Amazing [F]grace how sweet\n{Chorus}\n[Eb]How sweet [Bb]the sound\n{Bridge}\n[G]Way up high");
    const QList<ChartSectionCue> cues = {{"Verse 1", ""}, {"Chorus", "Build with energy"}, {"Bridge", ""}};
    EXPECT_EQ(chart->sectionCues, cues);
    EXPECT_TRUE(chart->warnings.filter("Skipped").isEmpty());
    EXPECT_TRUE(chart->warnings.filter("Check chord").isEmpty());
}

TEST_F(ChartPDFEndToEnd, SongMap)
{
    ChartPdfForge forge;
    std::string c = pdfText("My Song", 50, 760, 16) + pdfText("Key: G Tempo: 72", 50, 742);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"I", "Piano line"}, {"V1", "Drums in"}, {"PC", "Build with energy"}, {"C", "Full groove"}, {"B2", "Half groove"}};
    double y = 700;
    for (const auto& [code, note] : rows) {
        c += pdfText(code, 50, y) + pdfText(note, 100, y);
        y -= 24;
    }
    forge.addTextPage(c + pdfText("Page 1/1", 50, 30, 8));
    const auto chart = import(forge, "map.pdf");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->format, ChartFormat::songMap);
    EXPECT_EQ(chart->title, "My Song");
    EXPECT_EQ(chart->bpm, 72);
    EXPECT_EQ(chart->body, "");
    const QList<ChartSectionCue> cues = {{"Intro", "Piano line"}, {"Verse 1", "Drums in"},
        {"Pre-Chorus", "Build with energy"}, {"Chorus", "Full groove"}, {"Bridge 2", "Half groove"}};
    EXPECT_EQ(chart->sectionCues, cues);
}

TEST_F(ChartPDFEndToEnd, FontsWithoutToUnicodeMapsAreReadByTheScanner)
{
    // WinAnsi with real widths, and a /Differences encoding that moves G and é to other codes:
    // both are read with positions; no line of either costs a line selection.
    ChartPdfForge forge;
    const std::string content = pdfText("My Song", 50, 760, 16) + pdfText("VERSE 1", 50, 700) + pdfText("G", 50, 686)
        + pdfTextIn("F3", "A", 98, 686) + pdfText("Amazing grace", 50, 672) + pdfTextIn("F3", "Caf", 50, 658)
        + pdfTextIn("F3", "B", 69.3, 658) + pdfText("Page: 1/1", 50, 30, 8);
    forge.addPage(content, {{"F1", forge.measuredFont()}, {"F3", forge.measuredFont("65 /G /uni00E9")}});
    int reads = 0;
    const PdfTextOpener counting = charttest::countingOpener(reads);
    const auto chart = ChartPDFImport::parseFile(write(forge, "winansi.pdf"), counting);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->format, ChartFormat::chartPro);
    EXPECT_EQ(chart->body.toStdString(), "{Verse 1}\n[G]Amazing [G]grace\nCafé");
    EXPECT_EQ(reads, 0);
}

TEST_F(ChartPDFEndToEnd, AChordTheCleaningDropsIsNamedFirst)
{
    // "G7!" (a stop mark on the chord) stands in the chord row over "Harbor": it leaves the body,
    // and the warning shows the line as it was read, with the chord still in place. The same on
    // a Chart Pro sheet and on a sheet of chord rows over lyric rows.
    const std::string song = pdfText("G7!", 50, 686) + pdfText("C", 90.01, 686) + pdfText("Harbor lights shine", 50, 672)
        + pdfText("F", 50, 658) + pdfText("G", 99.4, 658) + pdfText("Over the water", 50, 644) + pdfText("D", 50, 630)
        + pdfText("Home again", 50, 616);
    for (const bool chartPro : {true, false}) {
        SCOPED_TRACE(chartPro ? "Chart Pro" : "chords over lyrics");
        ChartPdfForge forge;
        forge.addPage(pdfText("My Song", 50, 760, 16) + pdfText(chartPro ? "VERSE 1" : "Verse 1", 50, 700) + song
                + (chartPro ? pdfText("Page: 1/1", 50, 30, 8) : std::string()),
            {{"F1", forge.measuredFont()}});
        const auto chart = import(forge, "check.pdf");
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->format, chartPro ? ChartFormat::chartPro : ChartFormat::chordsOverLyrics);
        EXPECT_EQ(chart->body.toStdString(), "{Verse 1}\nHarbor [C]lights shine\n[F]Over the [G]water\n[D]Home again");
        EXPECT_EQ(chart->warnings, QStringList{"Check chord [G7!]: “[G7!]Harbor [C]lights shine”"});
    }
}

TEST_F(ChartPDFEndToEnd, APageTheScannerCannotReadIsReadByLinesAndSaysSo)
{
    ChartPdfForge forge;
    forge.addTextPage(pdfText("My Song", 50, 760, 16) + pdfText("VERSE 1", 50, 700) + pdfText("G", 50, 686)
        + pdfText("Amazing grace", 50, 672) + pdfText("Page: 1/2", 50, 30, 8));
    forge.addFormPage(pdfText("CHORUS", 50, 700) + pdfText("G", 50, 686) + pdfText("C", 98, 686) + pdfText("How sweet", 50, 672)
        + pdfText("Page: 2/2", 50, 30, 8));
    const auto chart = import(forge, "half.pdf");
    ASSERT_TRUE(chart);
    // The second page's chord line is one fragment: both chords stand at its start.
    EXPECT_EQ(chart->body.toStdString(), "{Verse 1}\n[G]Amazing grace\n{Chorus}\n[G][C]How sweet");
    EXPECT_EQ(chart->warnings, QStringList{"Page 2: some text could not be placed; chords may stand over the wrong words."});
}

TEST_F(ChartPDFEndToEnd, DefectReport)
{
    auto chart = [](ChartPdfForge& forge) {
        forge.addTextPage(pdfText("VERSE 1", 50, 700) + pdfText("G", 50, 686) + pdfText("Amazing grace", 50, 672)
            + pdfText("Page 1/1", 50, 30, 8));
    };
    ChartPdfForge letters;
    chart(letters);
    const QString ok = write(letters, "letters.pdf");
    EXPECT_EQ(ChartPDFImport::defectReport(ok, qtPdfTextOpener()), "OK  letters.pdf");
    // Numbers are expected from the file's name: a letter chord is then a defect.
    ChartPdfForge numbers;
    chart(numbers);
    const QString numbered = write(numbers, "Song Numbers.pdf");
    EXPECT_EQ(ChartPDFImport::defectReport(numbered, qtPdfTextOpener()),
        "DEFECTS(1)  Song Numbers.pdf\n    LETTER-IN-NUMBERS: [G]  in: [G]Amazing grace");
    EXPECT_EQ(ChartPDFImport::defectReport(dir().filePath("gone.pdf"), qtPdfTextOpener()), "OPEN-FAIL gone.pdf");
}

TEST_F(ChartPDFEndToEnd, BadFilesGiveNoChart)
{
    ChartPdfForge locked;
    locked.addTextPage(pdfText("VERSE 1", 50, 700));
    const QString encrypted = dir().filePath("locked.pdf");
    locked.write(encrypted, "password");
    EXPECT_FALSE(ChartPDFImport::parseFile(encrypted, qtPdfTextOpener()));
    EXPECT_FALSE(ChartPDFImport::parseFile(dir().filePath("missing.pdf"), qtPdfTextOpener()));
}

} // namespace
