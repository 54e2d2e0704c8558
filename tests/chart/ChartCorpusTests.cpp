// Charts written by hand in every format the import offers, each beside the chart a musician
// reads in it (written from the source, not from the import): every field must come out so.
#include "chart/ChartImporterLoad.h"
#include "chart/ChartPDFImport.h"
#include "CountingTextSource.h"
#include "qtpdf/QtPdfTextSource.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace {

QString corpusDir()
{
    return testsupport::fixturePath(QStringLiteral("chart/corpus"));
}

struct Expected {
    QString source;
    ParsedChart chart;
};

std::optional<QString> optionalText(const QString& value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// "field: value" lines, then "body:" and the body's lines to the end of the file.
Expected readExpected(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    Expected e;
    e.chart.format = ChartFormat::unknown;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line == QLatin1String("body:")) {
            QStringList body = lines.mid(i + 1);
            while (!body.isEmpty() && body.last().isEmpty())
                body.removeLast();
            e.chart.body = body.join(QLatin1Char('\n'));
            break;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString field = line.left(colon);
        const QString value = line.mid(colon + 1).trimmed();
        if (field == QLatin1String("source"))
            e.source = value;
        else if (field == QLatin1String("format"))
            e.chart.format = chartFormatFromRawValue(value).value_or(ChartFormat::unknown);
        else if (field == QLatin1String("title"))
            e.chart.title = optionalText(value);
        else if (field == QLatin1String("artist"))
            e.chart.artist = optionalText(value);
        else if (field == QLatin1String("key"))
            e.chart.key = optionalText(value);
        else if (field == QLatin1String("bpm"))
            e.chart.bpm = value.isEmpty() ? std::nullopt : std::optional<double>(value.toDouble());
        else if (field == QLatin1String("time"))
            e.chart.timeSig = optionalText(value);
        else if (field == QLatin1String("arrangement"))
            e.chart.arrangement = value.isEmpty() ? QStringList() : value.split(QStringLiteral(" | "));
        else if (field == QLatin1String("warning"))
            e.chart.warnings << value;
        else if (field == QLatin1String("cue")) {
            // "Name = note", or "Name =" for a section without note.
            const qsizetype equals = value.indexOf(QStringLiteral(" ="));
            e.chart.sectionCues.append({ value.left(equals).trimmed(), value.mid(equals + 2).trimmed() });
        }
    }
    return e;
}

std::vector<std::string> expectedFiles()
{
    std::vector<std::string> names;
    for (const QString& name : QDir(corpusDir()).entryList({ QStringLiteral("*.expected") }, QDir::Files, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

// Where two bodies part: "line 4: got «…», want «…»".
std::string firstDifference(const QString& got, const QString& want)
{
    const QStringList a = got.split(QLatin1Char('\n')), b = want.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("(none)");
        const QString y = i < b.size() ? b[i] : QStringLiteral("(none)");
        if (x != y)
            return QStringLiteral("first differing line %1: got «%2», want «%3»").arg(i + 1).arg(x, y).toStdString();
    }
    return {};
}

class ChartCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ChartCorpus, ImportsAsWrittenByHand)
{
    const Expected expected = readExpected(QDir(corpusDir()).filePath(QString::fromStdString(GetParam())));
    ASSERT_FALSE(expected.source.isEmpty());
    const QString path = QDir(corpusDir()).filePath(expected.source);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    const ChartImporter::Loaded loaded = ChartImporter::load(path, qtPdfTextOpener());
    ASSERT_TRUE(loaded.chart) << loaded.error.value_or(QString()).toStdString();
    const ParsedChart& chart = *loaded.chart;
    const ParsedChart& want = expected.chart;
    EXPECT_EQ(chartFormatRawValue(chart.format), chartFormatRawValue(want.format));
    EXPECT_EQ(chart.title, want.title);
    EXPECT_EQ(chart.artist, want.artist);
    EXPECT_EQ(chart.key, want.key);
    EXPECT_EQ(chart.bpm, want.bpm);
    EXPECT_EQ(chart.timeSig, want.timeSig);
    EXPECT_EQ(chart.arrangement, want.arrangement);
    EXPECT_EQ(chart.body.toStdString(), want.body.toStdString()) << firstDifference(chart.body, want.body);
    EXPECT_EQ(chart.warnings, want.warnings);
    EXPECT_EQ(chart.sectionCues, want.sectionCues);
}

std::string testName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param.substr(0, info.param.size() - std::string(".expected").size());
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, ChartCorpus, ::testing::ValuesIn(expectedFiles()), testName);

TEST(ChartCorpusFiles, EveryChartHasItsExpectedChart)
{
    // A chart added without its expected chart would never be checked.
    QSet<QString> sources;
    for (const std::string& name : expectedFiles())
        sources.insert(readExpected(QDir(corpusDir()).filePath(QString::fromStdString(name))).source);
    for (const QString& name : QDir(corpusDir()).entryList(QDir::Files))
        if (!name.endsWith(QLatin1String(".expected")))
            EXPECT_TRUE(sources.contains(name)) << name.toStdString();
}

// Every corpus PDF is read by the scanner: no page costs the text engine's line selections.
TEST(ChartCorpusFiles, NoPrintedChartNeedsTheTextEnginesLines)
{
    int files = 0;
    for (const QString& name : QDir(corpusDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        ++files;
        int reads = 0;
        const PdfTextOpener counting = charttest::countingOpener(reads);
        const ChartImporter::Loaded loaded = ChartImporter::load(QDir(corpusDir()).filePath(name), counting);
        ASSERT_TRUE(loaded.chart);
        EXPECT_EQ(reads, 0);
    }
    EXPECT_GT(files, 5);
}

struct PlacedWord {
    QString text;
    double x = 0;
    double top = 0, bottom = 0; // from the page's top, as pdftotext gives them
    std::vector<double> charX;  // the scanner's: where each character starts
};

// Every word of every page as pdftotext places it: "<word xMin=… yMin=… xMax=… yMax=…>text</word>".
std::vector<std::vector<PlacedWord>> pdftotextWords(const QString& pdftotext, const QString& path)
{
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<std::vector<PlacedWord>> pages;
    for (const QString& page : html.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        pages.emplace_back();
        for (auto it = word.globalMatch(page); it.hasNext();) {
            const auto m = it.next();
            QString text = m.captured(4);
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"));
            pages.back().push_back({text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
        }
    }
    return pages;
}

// The words of the import's positioned fragments: each run of non-blank characters at the x its
// first character starts at, the baseline measured from the page's top.
std::vector<std::vector<PlacedWord>> scannedWords(const QString& path)
{
    std::vector<std::vector<PlacedWord>> pages;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.toLocal8Bit().constData());
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const double height = page.getMediaBox().getArrayItem(3).getNumericValue();
        pages.emplace_back();
        for (const Frag& f : ChartPDFImport::positionedFragments(page)) {
            for (qsizetype i = 0; i < f.text.size();) {
                if (f.text.at(i).isSpace()) {
                    ++i;
                    continue;
                }
                qsizetype end = i;
                while (end < f.text.size() && !f.text.at(end).isSpace())
                    ++end;
                PlacedWord word{f.text.mid(i, end - i), 0, height - f.y, height - f.y, {}};
                for (qsizetype k = i; k < end; ++k)
                    word.charX.push_back(f.charX.empty() ? f.x + f.w * double(k) / double(f.text.size()) : f.charX[size_t(k)]);
                word.x = word.charX.front();
                pages.back().push_back(std::move(word));
                i = end;
            }
        }
    }
    return pages;
}

// The scanner places the words where a renderer draws them: on every corpus PDF each word that
// pdftotext finds is read on its line, its first character within half a point of its x.
TEST(ChartCorpusFiles, WordsStandWherePdftotextPlacesThem)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: word positions are not compared";
    int files = 0;
    for (const QString& name : QDir(corpusDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        ++files;
        const QString path = QDir(corpusDir()).filePath(name);
        const auto oracle = pdftotextWords(pdftotext, path);
        const auto scanned = scannedWords(path);
        ASSERT_EQ(oracle.size(), scanned.size());
        int compared = 0;
        for (size_t p = 0; p < oracle.size(); ++p) {
            for (const PlacedWord& want : oracle[p]) {
                // Close glyphs may be one word to one reader and two to the other: the oracle's
                // word may start a scanned word, be started by one, or stand inside one, and the
                // scanned characters must start where it does.
                std::optional<double> best;
                const auto consider = [&](double x) {
                    if (!best || std::abs(x - want.x) < std::abs(*best - want.x))
                        best = x;
                };
                for (const PlacedWord& got : scanned[p]) {
                    if (got.top < want.top - 1 || got.top > want.bottom + 1)
                        continue;
                    if (want.text.startsWith(got.text))
                        consider(got.x);
                    for (qsizetype k = got.text.indexOf(want.text); k >= 0; k = got.text.indexOf(want.text, k + 1))
                        consider(got.charX[size_t(k)]);
                }
                EXPECT_TRUE(best) << "page " << p + 1 << ": no word " << want.text.toStdString() << " at y " << want.top;
                if (!best)
                    continue;
                ++compared;
                EXPECT_NEAR(*best, want.x, 0.5) << "page " << p + 1 << ": " << want.text.toStdString();
            }
        }
        // A page printed as an image (a scan) has no word for either reader.
        const bool oracleHasWords = std::any_of(oracle.begin(), oracle.end(), [](const auto& page) { return !page.empty(); });
        if (oracleHasWords)
            EXPECT_GT(compared, 0);
        else
            EXPECT_TRUE(std::all_of(scanned.begin(), scanned.end(), [](const auto& page) { return page.empty(); }));
    }
    EXPECT_GT(files, 0);
}

} // namespace
