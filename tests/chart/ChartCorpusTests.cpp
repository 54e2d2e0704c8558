// Charts written by hand in every format the import offers, each beside the chart a musician
// reads in it (written from the source, not from the import): every field must come out so.
#include "chart/ChartImporterLoad.h"
#include "qtpdf/QtPdfTextSource.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        else if (field == QLatin1String("cue"))
            e.chart.sectionCues.append({ value.section(QStringLiteral(" = "), 0, 0), value.section(QStringLiteral(" = "), 1) });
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
    EXPECT_EQ(chart.body.toStdString(), want.body.toStdString());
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

} // namespace
