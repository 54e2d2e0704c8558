// Chart text files as editors save them: UTF-16 with either byte order, UTF-8 with or without a
// mark, Windows-1252 from older Windows editors; and the files that are refused.
#include "chart/ChartImporterLoad.h"
#include "chart/ChartParse.h"
#include "qtpdf/QtPdfTextSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Curly quotes, an accent, a dash and a character beyond 16 bits.
const QString chordPro = QString::fromUtf8("{title: Amazing “Grace” – café 𝄞}\n{start_of_verse}\n"
                                           "[G]Amazing [C]grace, how [G]sweet\n{end_of_verse}\n");

// UTF-16 bytes written out by hand, so the test does not lean on the decoder's own encoder.
QByteArray utf16(const QString& text, bool littleEndian, bool mark = true)
{
    QByteArray out = !mark ? QByteArray() : littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    // Goes by 16-bit units, so the clef beyond 16 bits is written as its two surrogates, D834 and
    // DD1E. Their order stays the same in both byte orders; only the bytes within each unit change
    // places.
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out.append(littleEndian ? low : high);
        out.append(littleEndian ? high : low);
    }
    return out;
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // The name matters to the callers: its extension goes with the file into load, and the error
    // messages quote it.
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

TEST(ChartImporterLoad, TextInEveryEncodingAnEditorSaves)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // The line end \r\n is expected unchanged, as decoding does not normalise it.
    const QString cp1252Text = QString::fromUtf8("{title: Amazing “Grace” – café €}\n[G]Amazing ‘grace’ …\r\n");
    // The last two cases are not valid UTF-8, for example E9 followed by a space, and so must be
    // read as Windows-1252. There 93 and 94 are curly quotes and 80 is the euro sign, which
    // Latin-1 does not have at those places.
    const std::vector<Case> cases {
        { "utf16le.cho", utf16(chordPro, true), chordPro },
        { "utf16be.cho", utf16(chordPro, false), chordPro },
        // Without a mark the NULs of the ASCII characters tell the order.
        { "utf16le-nomark.cho", utf16(chordPro, true, false), chordPro },
        { "utf16be-nomark.cho", utf16(chordPro, false, false), chordPro },
        { "utf8bom.cho", QByteArray("\xEF\xBB\xBF") + chordPro.toUtf8(), chordPro },
        { "utf8.cho", chordPro.toUtf8(), chordPro },
        { "cp1252.cho", QByteArray("{title: Amazing \x93Grace\x94 \x96 caf\xE9 \x80}\n[G]Amazing \x91grace\x92 \x85\r\n"), cp1252Text },
        { "latin1.txt", QByteArray("Caf\xE9 au lait"), QString::fromUtf8("Café au lait") },
    };
    QTemporaryDir dir;
    const auto opener = qtPdfTextOpener();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding is checked by itself first, so a failure shows whether the bytes or the loading
        // went wrong.
        EXPECT_EQ(ChartImporter::decodeText(c.bytes), c.text);
        const auto loaded = ChartImporter::load(write(dir, c.name, c.bytes), opener);
        EXPECT_FALSE(loaded.error);
        ASSERT_TRUE(loaded.chart);
        ParsedChart want = ChartParser::parse(c.text);
        // The loaded chart carries these warnings too, so the chart parsed here needs them before
        // the two are compared.
        ChartParser::addContentWarnings(want);
        EXPECT_EQ(*loaded.chart, want);
    }
    // Reads the file the loop left in the directory. The expected charts above come from the same
    // parser, so this one is also held against text written out by hand.
    const auto cp1252 = ChartImporter::load(dir.filePath("cp1252.cho"), opener);
    ASSERT_TRUE(cp1252.chart);
    EXPECT_TRUE(cp1252.chart->body.contains(QString::fromUtf8("Amazing ‘grace’ …"))) << cp1252.chart->body.toStdString();
}

TEST(ChartImporterLoad, FilesThatAreNotChartText)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;
    };
    QByteArray cutUtf16 = utf16(chordPro, true);
    // Leaves an odd number of bytes, so the last 16-bit unit is only half there.
    cutUtf16.chop(1);
    // Each file breaks one rule. In lone.cho the high surrogate D800 is followed by "B" instead of
    // a low surrogate; the length 8 is given because the bytes contain NULs. The byte 81 has no
    // character in Windows-1252. A NUL character is refused even in well-formed UTF-16. The huge
    // file is plain letters, one byte over the limit, so only its size can refuse it.
    const std::vector<Case> cases {
        { "cut.cho", cutUtf16, "Couldn’t read “cut.cho”." },
        { "lone.cho", QByteArray("\xFF\xFE" "A\0\x00\xD8" "B\0", 8), "Couldn’t read “lone.cho”." },
        { "image.txt", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "Couldn’t read “image.txt”." },
        { "undefined.txt", QByteArray("Verse \x81 one"), "Couldn’t read “undefined.txt”." },
        { "nul.txt", QByteArray("Verse one\0\0 and two", 20), "Couldn’t read “nul.txt”." },
        { "nulchar.cho", utf16(QString("Verse") + QChar(0) + "one", true), "Couldn’t read “nulchar.cho”." },
        { "huge.cho", QByteArray(ChartImporter::maxTextChartBytes + 1, 'a'), "Couldn’t read “huge.cho”: too large (limit 8 MB)." },
    };
    QTemporaryDir dir;
    const auto opener = qtPdfTextOpener();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = ChartImporter::load(write(dir, c.name, c.bytes), opener);
        EXPECT_FALSE(loaded.chart);
        // A refused text file must not be passed on as a PDF either; the error is all that is set.
        EXPECT_FALSE(loaded.pdfPath);
        EXPECT_EQ(loaded.error, c.error);
    }
}

} // namespace
