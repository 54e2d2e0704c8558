// Generated PDFs of each kind of chart through the whole import.
#include "chart/ChartPDFImport.h"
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

// A SongSelect sheet: header, a section label, a chord line over a lyric, the CCLI footer.
std::string songSelectPage(bool chordsAsOneString)
{
    std::string c = pdfText("Amazing Grace", 72, 740, 16) + pdfText("[Key of G]", 72, 722) + pdfText("Verse 1", 72, 690);
    // In Helvetica 12 "Amazing " is 47.4 points wide and "Amazing grace how " 102.7.
    if (chordsAsOneString)
        c += pdfText("G          C                G", 72, 672);
    else
        c += pdfText("G", 72, 672) + pdfText("C", 119.4, 672) + pdfText("G", 174.7, 672);
    c += pdfText("Amazing grace how sweet the sound", 72, 658);
    c += pdfText("CCLI Song # 22025", 72, 40, 8);
    return c;
}

TEST_F(ChartPDFEndToEnd, SongSelectChordColumnsAreLostInThePlainText)
{
    // The trial of what the plain text keeps of SongSelect chord columns: QtPdf writes the gap
    // between two chords as one blank, whether the chord line is one space-padded string or
    // separate runs, so every chord lands on the first word. Keeping the columns would take a
    // text engine that lays text out physically.
    for (bool oneString : {true, false}) {
        SCOPED_TRACE(oneString ? "chord line as one padded string" : "chords as separate runs");
        ChartPdfForge forge;
        forge.addTextPage(songSelectPage(oneString));
        const QString path = write(forge, oneString ? "padded.pdf" : "runs.pdf");
        auto source = QtPdfTextSource::open(path);
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->pageText(0).split(QRegularExpression("[\r\n]+")).contains("G C G"));

        const auto chart = ChartPDFImport::parseFile(path, qtPdfTextOpener());
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->format, ChartFormat::songSelect);
        EXPECT_EQ(chart->title, "Amazing Grace");
        EXPECT_EQ(chart->key, "G");
        EXPECT_EQ(chart->arrangement, QStringList{"Verse 1"});
        EXPECT_EQ(chart->body, "{Verse 1}\n[G][C][G]Amazing grace how sweet the sound");
        EXPECT_TRUE(chart->sectionCues.isEmpty());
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

TEST_F(ChartPDFEndToEnd, ChartWithoutToUnicodeMapsReadsWholeLines)
{
    // Nothing decodes without maps: each line of the plain text is one fragment, so a chord
    // line's chords all stand at the line's start.
    ChartPdfForge forge;
    forge.addTextPage(pdfText("My Song", 50, 760, 16) + pdfText("VERSE 1", 50, 700) + pdfText("G", 50, 686)
            + pdfText("C", 98, 686) + pdfText("Amazing grace", 50, 672) + pdfText("Page 1/1", 50, 30, 8),
        false);
    const auto chart = import(forge, "plain.pdf");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->format, ChartFormat::chartPro);
    EXPECT_EQ(chart->title, "My Song");
    EXPECT_EQ(chart->body, "{Verse 1}\n[G][C]Amazing grace");
    EXPECT_EQ(chart->sectionCues, (QList<ChartSectionCue>{{"Verse 1", ""}}));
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
