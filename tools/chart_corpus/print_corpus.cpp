// Prints corpus charts to PDF as two different kinds of printer do, for the chart import's
// corpus tests. Run by hand (make.sh); the PDFs are committed, CI never runs this.
//   qt <source.txt> <out.pdf>    Qt's PDF writer, DejaVu Sans Mono 11 pt, line by line as a
//                                text editor prints it (one positioned glyph at a time, Type0
//                                fonts with ToUnicode maps)
//   qpdf <source.txt> <out.pdf>  written with QPDF: lyrics in a proportional TrueType font with
//                                WinAnsiEncoding and /Widths, headings in a font whose codes
//                                are remapped by /Differences, no ToUnicode map at all; each
//                                chord stands over the character its column names
//   draw <list.draw> <out.pdf>   Qt's PDF writer drawing a corpus drawing list (layouts.py):
//                                Liberation Sans and Mono, metric twins of the standard fonts
//                                the list was laid out with, whole strings at their places
#define POINTERHOLDER_TRANSITION 4
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QRawFont>
#include <QRegularExpression>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <map>
#include <string>

namespace {

// An unreadable file and an empty one both come back as an empty list, which main turns into exit
// status 1.
QStringList readLines(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A final newline leaves an empty string at the end of the split. Such trailing entries go,
    // while blank lines between text stay, because printQpdf turns them into vertical space.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int printQt(const QStringList& lines, const char* out)
{
    QPdfWriter writer(QString::fromLocal8Bit(out));
    // At 72 dots per inch one painter unit is one PDF point, so the coordinates below and the
    // pixel size of 11 are points on a 612 by 792 page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Declared after the writer, the painter is destroyed first, which ends painting while the
    // writer still exists.
    QPainter p(&writer);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(11);
    p.setFont(font);
    double y = 60;
    for (const QString& line : lines) {
        // y is a baseline measured down from the top edge. Lines stand at 60, 74 and so on to 732,
        // which makes 49 a page; the next would fall at 746 and so starts a new page at 60.
        if (y > 740) {
            writer.newPage();
            y = 60;
        }
        p.drawText(QPointF(54, y), line);
        y += 14;
    }
    return 0;
}

// Each space-separated token has to match in full, so "Am F/C G7" passes while "Am I" fails on its
// second token. A blank line is not a chord row.
bool isChordRow(const QString& line)
{
    static const QRegularExpression chord(QStringLiteral("^[A-G][#b]?(?:m|maj|sus|dim|aug|add)?\\d*(?:/[A-G][#b]?)?$"));
    const QStringList tokens = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return false;
    for (const QString& t : tokens)
        if (!chord.match(t).hasMatch())
            return false;
    return true;
}

// The pattern must cover the whole trimmed line, so "Verse 2:" is a heading and "Chorus of angels"
// is not. It admits letters, digits, spaces and a colon, and glyphName in printQpdf relies on
// that.
bool isHeading(const QString& line)
{
    static const QRegularExpression heading(QStringLiteral("^(?:Intro|Verse|Chorus|Pre chorus|Final chorus|Bridge)(?: \\d+)?:?$"),
        QRegularExpression::CaseInsensitiveOption);
    return heading.match(line.trimmed()).hasMatch();
}

// printQpdf opens the raw font at 1000 pixels per em, so an advance is already in thousandths of
// the font size, the unit of a PDF /Widths array and of the sums in xOf.
struct Font {
    QRawFont raw;
    double width(QChar c) const
    {
        const auto glyphs = raw.glyphIndexesForString(QString(c));
        const auto advances = raw.advancesForGlyphIndexes(glyphs);
        return advances.isEmpty() ? 0 : advances[0].x();
    }
};

std::string literal(const QByteArray& bytes)
{
    std::string s = "(";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126) {
            // Octal: a raw CR in a string would read back as a line feed.
            char octal[5];
            // Three digits with leading zeros keep a following digit from being read as part of
            // the code. With the backslash and the terminating null they fill the five bytes
            // exactly.
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            s += octal;
            continue;
        }
        // Unescaped, a parenthesis could end the string early and a backslash would start an
        // escape.
        if (c == '(' || c == ')' || c == '\\')
            s += '\\';
        s += c;
    }
    return s + ")";
}

// Goes over the lines twice: first to collect the characters used in headings, from which the
// heading font's encoding is built, then to place the text. Returns 1 before writing anything when
// either font fails to load.
int printQpdf(const QStringList& lines, const char* out)
{
    Font lyric { QRawFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 1000) };
    Font bold { QRawFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"), 1000) };
    if (!lyric.raw.isValid() || !bold.raw.isValid())
        return 1;
    // Headings: codes 1, 2, ... for the characters in order of first use, named by /Differences.
    std::map<QChar, int> codes;
    QString order;
    for (const QString& line : lines)
        if (isHeading(line))
            for (QChar c : line.trimmed())
                if (!codes.count(c)) {
                    // The right side is evaluated before codes[c] inserts its entry (C++17), so
                    // the first character gets 0 + 1 = 1. "Verse 1:" gives V 1, e 2, r 3, s 4,
                    // space 5, the digit 6 and the colon 7; the second e adds nothing. The
                    // character at index i of order thus has code i + 1.
                    codes[c] = int(codes.size()) + 1;
                    order += c;
                }
    // In PDF a plain letter is its own glyph name, while digits, space and colon have spelled-out
    // names.
    const auto glyphName = [](QChar c) -> std::string {
        if (c == QLatin1Char(' '))
            return "space";
        if (c == QLatin1Char(':'))
            return "colon";
        if (c.isDigit())
        {
            static const char* const digits[] = { "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine" };
            return digits[c.digitValue()];
        }
        return std::string(1, char(c.unicode()));
    };
    // The leading 1 is the code of the first name after it, and later names count up from there,
    // in step with codes. The widths are gathered in the same loop so that they line up with
    // /FirstChar 1.
    std::string differences = "1";
    std::string boldWidths;
    for (QChar c : order) {
        differences += " /" + glyphName(c);
        boldWidths += std::to_string(int(bold.width(c) + 0.5)) + " ";
    }
    std::string lyricWidths;
    // These 95 widths have to agree with /FirstChar 32 and /LastChar 126 in the font below.
    for (int c = 32; c < 127; ++c)
        lyricWidths += std::to_string(int(lyric.width(QChar(c)) + 0.5)) + " ";

    QPDF pdf;
    pdf.emptyPDF();
    auto f1 = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans "
        "/Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [" + lyricWidths + "] >>"));
    auto f2 = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /DejaVuSans-Bold "
        "/Encoding << /Type /Encoding /Differences [" + differences + "] >> /FirstChar 1 /LastChar "
        + std::to_string(order.size()) + " /Widths [" + boldWidths + "] >>"));
    std::string content;
    const double size = 12;
    // PDF page coordinates rise from the bottom edge, so y starts near the top and falls, the
    // reverse of printQt.
    double y = 740;
    // Tm sets an absolute position, so a string's place does not depend on the text shown before
    // it. The bytes must already be in the form literal() returns.
    auto text = [&](const char* font, const std::string& bytes, double x, double at) {
        content += "BT /" + std::string(font) + " " + std::to_string(size) + " Tf 1 0 0 1 " + std::to_string(x) + " "
            + std::to_string(at) + " Tm " + bytes + " Tj ET\n";
    };
    // Sums the widths of the characters before the column, then adds one space width for each
    // column past the lyric's end. With a space of 300 units, column 10 over an empty lyric gives
    // 54 + 10 * 300 * 12 / 1000 = 90.
    auto xOf = [&](const QString& lyricLine, int column) {
        double x = 54;
        for (int i = 0; i < column && i < lyricLine.size(); ++i)
            x += lyric.width(lyricLine[i]) * size / 1000;
        if (column > lyricLine.size())
            x += (column - lyricLine.size()) * lyric.width(QLatin1Char(' ')) * size / 1000;
        return x;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().isEmpty()) {
            y -= 8;
            continue;
        }
        if (isHeading(line)) {
            QByteArray bytes;
            // The first pass trimmed headings the same way, so these characters already have
            // codes.
            for (QChar c : line.trimmed())
                bytes += char(codes[c]);
            text("F2", literal(bytes), 54, y);
        } else if (isChordRow(line)) {
            // Each chord over the character at its column in the lyric below.
            const QString below = i + 1 < lines.size() && !isChordRow(lines[i + 1]) && !isHeading(lines[i + 1]) ? lines[i + 1] : QString();
            static const QRegularExpression token(QStringLiteral("\\S+"));
            // With no lyric below, xOf spaces the chords by blanks alone. Columns count from the
            // untrimmed start of the row, which fits because lyrics are also drawn untrimmed from
            // x = 54.
            for (auto it = token.globalMatch(line); it.hasNext();) {
                const auto m = it.next();
                text("F1", literal(m.captured(0).toLatin1()), xOf(below, int(m.capturedStart(0))), y);
            }
        } else {
            text("F1", literal(line.toLatin1()), 54, y);
        }
        y -= 14;
    }
    auto resources = QPDFObjectHandle::parse("<< >>");
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", f1);
    fonts.replaceKey("/F2", f2);
    resources.replaceKey("/Font", fonts);
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
    page.replaceKey("/Contents", pdf.newStream(content));
    page.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter w(pdf, out);
    // A fixed file identifier keeps repeated runs on the same source from differing in /ID.
    w.setStaticID(true);
    w.write();
    return 0;
}

int printDrawing(const QStringList& lines, const char* out)
{
    QPdfWriter writer(QString::fromLocal8Bit(out));
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Tressom corpus"));
    QPainter p(&writer);
    p.setPen(QPen(Qt::black, 0.6));
    for (const QString& line : lines) {
        // Empty parts are kept, so the list has at least one element and f[0] exists even for a
        // blank line. Lines that fit none of the forms below draw nothing.
        const QStringList f = line.split(QLatin1Char(' '));
        if (f[0] == QLatin1String("T") && f.size() >= 6) {
            QFont font(f[1] == QLatin1String("mono") ? QStringLiteral("Liberation Mono") : QStringLiteral("Liberation Sans"));
            font.setBold(f[1] == QLatin1String("bold"));
            font.setItalic(f[1] == QLatin1String("italic"));
            font.setPixelSize(qRound(f[2].toDouble()));
            font.setKerning(false);
            font.setHintingPreference(QFont::PreferNoHinting);
            p.setFont(font);
            // The text is everything from the sixth field on, with its spaces: "T sans 12 54 60
            // Hello big world" draws "Hello big world" at (54, 60).
            p.drawText(QPointF(f[3].toDouble(), f[4].toDouble()), line.section(QLatin1Char(' '), 5));
        } else if (f[0] == QLatin1String("L") && f.size() == 5) {
            p.drawLine(QPointF(f[1].toDouble(), f[2].toDouble()), QPointF(f[3].toDouble(), f[4].toDouble()));
        } else if (f[0] == QLatin1String("C") && f.size() == 4) {
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(f[1].toDouble(), f[2].toDouble()), f[3].toDouble(), f[3].toDouble());
            p.setBrush(Qt::NoBrush);
        } else if (f[0] == QLatin1String("P")) {
            writer.newPage();
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the argument check because Qt removes the options it recognises from argc and
    // argv. The fonts need the application object too.
    QGuiApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QStringList lines = readLines(argv[2]);
    if (lines.isEmpty())
        return 1;
    const std::string mode = argv[1];
    if (mode == "draw")
        return printDrawing(lines, argv[3]);
    // An unknown mode returns 2, but is noticed after the source has been read, so a missing file
    // gives 1 first.
    return mode == "qt" ? printQt(lines, argv[3]) : mode == "qpdf" ? printQpdf(lines, argv[3]) : 2;
}
