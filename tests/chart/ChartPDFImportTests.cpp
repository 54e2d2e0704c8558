// The PDF chart import entry, chart file loading and the PDF pane's page lookup, with a text
// source double and with PDFs generated for each kind of chart.
#include "chart/ChartImporterLoad.h"
#include "chart/ChartPDFImport.h"
#include "chart/ChartParse.h"
#include "chart/OriginalPDFPaneCoordinator.h"
#include "qtpdf/QtPdfTextSource.h"
#include "support/ChartPdfForge.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Plain text per page, and one line selection per text line; counts how often lines are read,
// which only the positioned reading's fallback does.
class CountingSource : public PdfTextSource {
public:
    // The strings stand in for a whole PDF: one per page, with LF between the lines of a page.
    explicit CountingSource(QStringList pages) : pages_(std::move(pages)) {}
    int pageCount() override { return int(pages_.size()); }
    // Any page number outside the list gives an empty string rather than reading past the end.
    // Split at LF, that still makes one empty line.
    QString pageText(int page) override { return page >= 0 && page < pages_.size() ? pages_[page] : QString(); }
    std::vector<LineSelection> lineSelections(int page) override
    {
        // The count goes up once per call, not per line, so a two-page document whose pages both
        // fall back to lines ends at 2.
        ++lineReads;
        std::vector<LineSelection> lines;
        const QStringList texts = pageText(page).split('\n');
        // Lines run down the page in steps of 20 points from y 700, each starting at x 50 and 6
        // points wide per character. A chord row such as "G C" is therefore one 18-point piece
        // with no place of its own for the C, which is why the SongSelect body below begins
        // "[G][C]".
        for (qsizetype i = 0; i < texts.size(); ++i)
            lines.push_back({texts[i], QRectF(50, 700 - 20.0 * double(i), 6.0 * double(texts[i].size()), 12)});
        return lines;
    }
    int lineReads = 0;

private:
    QStringList pages_;
};

// With no file at this path there are no positions to scan, so the tests that use it depend on
// what the text source returns.
const QString noFile = QStringLiteral("/nonexistent/chart.pdf");

TEST(ChartPDFImport, StandardTextComesBackUnchangedAndSongSelectIsReadWithPositions)
{
    const QString standard = "My Song | Me | Key: G\n{Verse 1}\n[G]Amazing grace";
    CountingSource own({standard});
    // Comparing whole charts covers every field that their equality looks at. The zero line count
    // shows that standard text is settled from the page text alone, before any fallback.
    EXPECT_EQ(ChartPDFImport::parseDocument(noFile, own), ChartParser::parse(standard));
    EXPECT_EQ(own.lineReads, 0);

    // A SongSelect sheet is read with positions; a page only the text engine can read costs its
    // line selections and says so.
    const QString sheet = "Amazing Grace\n[Key of G]\nVerse 1\nG C\nAmazing grace\nCCLI Song # 1";
    CountingSource songSelect({sheet});
    const ParsedChart chart = ChartPDFImport::parseDocument(noFile, songSelect);
    EXPECT_EQ(chart.format, ChartFormat::songSelect);
    EXPECT_EQ(chart.title, "Amazing Grace");
    EXPECT_EQ(chart.key, "G");
    EXPECT_EQ(chart.body, "{Verse 1}\n[G][C]Amazing grace");
    EXPECT_EQ(chart.warnings, QStringList{"Page 1: some text could not be placed; chords may stand over the wrong words."});
    EXPECT_EQ(songSelect.lineReads, 1);

    CountingSource unknown({"Some prose", "on two pages"});
    // Text of no known kind still goes through the line fallback, once for each of its two pages.
    const ParsedChart prose = ChartPDFImport::parseDocument(noFile, unknown);
    EXPECT_EQ(prose.format, ChartFormat::unknown);
    EXPECT_EQ(prose.title, "Some prose");
    EXPECT_EQ(prose.artist, "on two pages"); // pages joined with LF
    EXPECT_EQ(unknown.lineReads, 2);
}

// A heading with a note under it: the Chart Pro text parse skips and reports the note.
const QString chartProText = "My Song\nWriter Name\nKey: G Tempo: 72\nI V1 C V2 C B C\nVERSE 1\nDrums in\nG C\n"
                             "Amazing grace\nPage 1/1";

// The page carries a title but no key, tempo or arrangement, so a test that expects those must
// supply them through its text source. Codes stand at x 50 and notes at x 100, on rows 24 points
// apart from y 700 down to 604. The path is handed back so the call can be used in place.
QString writeSongMapPdf(const QString& path)
{
    ChartPdfForge forge;
    std::string content = pdfText("My Song", 50, 760);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"I", "Piano line"}, {"V1", "Drums in"}, {"PC", "Build with energy"}, {"C", "Full groove"}, {"B2", "Half groove"}};
    double y = 700;
    for (const auto& [code, note] : rows) {
        content += pdfText(code, 50, y) + pdfText(note, 100, y);
        y -= 24;
    }
    content += pdfText("Page 1/1", 50, 30);
    forge.addTextPage(content);
    forge.write(path);
    return path;
}

TEST(ChartPDFImport, ASongMapKeepsTheHeaderFieldsAndClearsTheBody)
{
    QTemporaryDir dir;
    const QString path = writeSongMapPdf(dir.filePath("map.pdf"));
    CountingSource source({chartProText});
    const ParsedChart text = ChartParser::parse(chartProText);
    // This guards the last warning check below: unless the text parse really reports a skipped
    // note, finding no such warning in the import would prove nothing.
    ASSERT_TRUE(text.warnings.join("|").contains("Skipped"));

    // The file and the source disagree on purpose: the text holds a verse with chords, the file a
    // map of sections. The format and cues must follow the file's layout, while title, artist,
    // key, tempo and arrangement come from the text.
    const ParsedChart chart = ChartPDFImport::parseDocument(path, source);
    EXPECT_EQ(chart.format, ChartFormat::songMap);
    EXPECT_EQ(chart.body, "");
    EXPECT_EQ(chart.sectionCues.size(), 5);
    // Index 1 is the second row, V1. QList::value gives a default cue when the index is out of
    // range, so a short list fails here without ending the run.
    EXPECT_EQ(chart.sectionCues.value(1), (ChartSectionCue{"Verse 1", "Drums in"}));
    EXPECT_EQ(chart.title, text.title);
    EXPECT_EQ(chart.artist, text.artist);
    EXPECT_EQ(chart.key, "G");
    EXPECT_EQ(chart.bpm, 72);
    EXPECT_EQ(chart.arrangement, text.arrangement);
    // "I V1 C V2 C B C" makes seven entries, so the repeated C is kept each time.
    EXPECT_EQ(chart.arrangement.size(), 7);
    EXPECT_TRUE(chart.warnings.filter("Skipped").isEmpty());
    EXPECT_EQ(source.lineReads, 0); // the PDF itself gave positions
}

TEST(ChartPDFImport, AnEmptyLayoutKeepsTheTextBodyButNotItsCues)
{
    CountingSource source({chartProText});
    source.lineReads = 0;
    // No file behind the text and lines that hold no heading: the layout body is empty.
    class NoLines : public CountingSource {
    public:
        using CountingSource::CountingSource;
        // Returning nothing leaves the layout reading without a single fragment, even though the
        // page text is full.
        std::vector<LineSelection> lineSelections(int) override { return {}; }
    } empty({chartProText});
    const ParsedChart text = ChartParser::parse(chartProText);
    const ParsedChart chart = ChartPDFImport::parseDocument(noFile, empty);
    EXPECT_EQ(chart.format, ChartFormat::chartPro);
    EXPECT_EQ(chart.body, text.body);
    // Without this, two empty bodies would satisfy the comparison above.
    EXPECT_FALSE(chart.body.isEmpty());
    EXPECT_TRUE(chart.sectionCues.isEmpty());
    EXPECT_TRUE(chart.warnings.filter("Skipped").isEmpty());
}

TEST(ChartPDFImport, LoadingChartFiles)
{
    QTemporaryDir dir;
    const auto opener = qtPdfTextOpener();
    // The QFile closes when the lambda returns, so the bytes are on disk before the path is
    // loaded. EXPECT is needed here because ASSERT returns void and cannot be used in a function
    // that returns a value.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };

    // The upper-case extension must still be taken as a PDF.
    const QString upper = writeSongMapPdf(dir.filePath("X.PDF"));
    const auto pdf = ChartImporter::load(upper, opener);
    ASSERT_TRUE(pdf.chart);
    EXPECT_EQ(pdf.chart->format, ChartFormat::songMap);
    EXPECT_EQ(pdf.pdfPath, upper);
    EXPECT_FALSE(pdf.error);

    // A name with no extension is read as text, and the result then carries no PDF path.
    const auto text = ChartImporter::load(write("chart", "{Verse 1}\n[G]Amazing grace\n"), opener);
    ASSERT_TRUE(text.chart);
    EXPECT_EQ(text.chart->format, ChartFormat::standard);
    EXPECT_FALSE(text.pdfPath);

    struct Failing {
        QString name;
        QByteArray bytes;
        QString error;
    };
    QFile mapFile(upper);
    mapFile.open(QIODevice::ReadOnly);
    const QByteArray whole = mapFile.readAll();
    ChartPdfForge locked;
    locked.addTextPage(pdfText("Secret", 72, 700));
    locked.write(dir.filePath("locked.pdf"), "password");
    QFile lockedFile(dir.filePath("locked.pdf"));
    lockedFile.open(QIODevice::ReadOnly);
    // Each row fails for its own reason. In x.txt, E9 followed by a space is not valid UTF-8, and
    // 81 has no character in Windows-1252. The cut PDF loses its end, where the trailer stands.
    // The big file is plain letters, one byte over the limit, so its size alone refuses it.
    const std::vector<Failing> failing = {
        {"x.txt", "Caf\xE9 au lait\x81", "Couldn’t read “x.txt”."},
        {"x.pdf", "not a pdf at all", "Couldn’t open “x.pdf” as a PDF."},
        {"cut.pdf", whole.left(whole.size() / 3), "Couldn’t open “cut.pdf” as a PDF."},
        {"enc.pdf", lockedFile.readAll(), "Couldn’t open “enc.pdf” as a PDF."},
        {"big.txt", QByteArray(ChartImporter::maxTextChartBytes + 1, 'a'), "Couldn’t read “big.txt”: too large (limit 8 MB)."},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.name.toStdString());
        const auto loaded = ChartImporter::load(write(f.name, f.bytes), opener);
        EXPECT_FALSE(loaded.chart);
        EXPECT_FALSE(loaded.pdfPath);
        EXPECT_EQ(loaded.error, f.error);
    }
    // A missing file gives the same message as one whose bytes cannot be decoded.
    const auto missing = ChartImporter::load(dir.filePath("gone.txt"), opener);
    EXPECT_EQ(missing.error, "Couldn’t read “gone.txt”.");
}

TEST(ChartPDFImport, PageLookupOfThePdfPane)
{
    QTemporaryDir dir;
    ChartPdfForge forge;
    forge.addTextPage(pdfText("Amazing grace how sweet", 72, 700) + pdfText("the sound", 72, 680));
    forge.addTextPage(pdfText("AMAZING GRACE once more", 72, 700));
    const QString path = dir.filePath("two.pdf");
    forge.write(path);
    auto source = QtPdfTextSource::open(path);
    ASSERT_TRUE(source);

    // One pane serves all the calls below and remembers its last request, so their order matters.
    OriginalPDFPaneCoordinator pane;
    // Four words, then three, then two: "Amazing grace" has two matches; the second is on page 2.
    EXPECT_EQ(pane.update(source.get(), QString("  Amazing grace that saved  "), 1), 1);
    // The remembered request is the occurrence and the trimmed text, joined by a bar.
    EXPECT_EQ(pane.last, "1|Amazing grace that saved");
    // The same request again gives no page, although the text still matches.
    EXPECT_EQ(pane.update(source.get(), QString("  Amazing grace that saved  "), 1), std::nullopt);
    // The new occurrence makes this a new request despite the same words. Occurrences count from
    // 0, so 2 lies past the two matches; the last one is taken, on page index 1, with no wrap back
    // to the first.
    EXPECT_EQ(pane.update(source.get(), QString("Amazing grace that saved"), 2), 1);
    // The only match is taken whatever the occurrence.
    EXPECT_EQ(pane.update(source.get(), QString("how sweet it is"), 1), 0);
    // Across a line break of the page text.
    EXPECT_EQ(pane.update(source.get(), QString("sweet the sound"), 0), 0);
    EXPECT_EQ(pane.update(source.get(), QString("nowhere at all"), 0), std::nullopt);
    EXPECT_EQ(pane.update(source.get(), QString("   "), 0), std::nullopt);
    EXPECT_EQ(pane.update(source.get(), std::nullopt, 0), std::nullopt);
    // A negative occurrence is accepted too, and the one match on the second page is returned.
    EXPECT_EQ(pane.update(source.get(), QString("once more"), -3), 1);
    // A null source gives no page instead of being read.
    EXPECT_EQ(pane.update(nullptr, QString("Amazing"), 0), std::nullopt);
}

} // namespace
