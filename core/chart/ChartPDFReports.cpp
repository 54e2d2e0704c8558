// Plain-text reports for developers checking how chart PDFs are read: defects of an import,
// chord root kinds, drawn accidentals, runs, fragments and the fonts' ToUnicode maps. Nothing in
// the application calls them.
#include "chart/ChartPDFImport.h"

#include "chart/ChartParse.h"
#include "chart/ChartPatterns.h"
#include "foundation/Text.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <map>

namespace ChartPDFImport {

namespace {

// Returned as the whole report when eachPage gives nothing, so a file that cannot be read differs
// from a page that yields an empty string.
const QString cannotOpen = QStringLiteral("cannot open");

// Calls visit with every page and its number from 1 and gathers what it returns; nothing when
// QPDF cannot open the file. A page that throws adds nothing.
std::optional<QString> eachPage(const QString& path, const std::function<QString(QPDFPageObjectHelper, int)>& visit)
{
    // Declared before pages and outside the try: the page helpers refer to objects this document
    // owns, so it has to live until the last visit is done.
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.toLocal8Bit().constData());
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (...) {
        return std::nullopt;
    }
    QString report;
    for (size_t i = 0; i < pages.size(); ++i) {
        try {
            // The visit's text is complete before it is appended, so a page that throws halfway
            // leaves no partial lines and the loop goes on with the next one.
            report += visit(pages[i], int(i) + 1);
        } catch (...) {
        }
    }
    return report;
}

// The report of one page; "" for a page number outside the document.
QString onePage(const QString& path, int number, const std::function<QString(QPDFPageObjectHelper)>& visit)
{
    // Every page is walked, but visit runs for the wanted one alone. Zero or a negative number
    // matches none. A page that throws also gives "", so an empty report does not tell which of
    // these happened.
    const auto report
        = eachPage(path, [&](QPDFPageObjectHelper page, int n) { return n == number ? visit(page) : QString(); });
    return report ? *report : cannotOpen;
}

// The quotes make blanks at either end of the text visible. The text is joined as a QString, since
// asprintf would need it as UTF-8 bytes.
QString line(const Frag& f)
{
    return QString::asprintf("  y=%.1f x=%.1f w=%.1f  '", f.y, f.x, f.w) + f.text + QStringLiteral("'\n");
}

QString line(const ChartTextScan::Run& r)
{
    return QString::asprintf("  y=%.1f x=%.1f w=%.1f sz=%.1f  '", r.y, r.x, r.w, r.size) + r.text
        + QStringLiteral("'\n");
}

// No scalar a reader could see: only control characters and replacement characters, or nothing.
bool showsNothing(const QString& text)
{
    // Whole scalars are tested, so a surrogate pair counts once. A space (U+0020) is above the
    // limit and counts as showing something; an empty text skips the loop and gives true.
    for (char32_t c : text.toUcs4())
        if (c > 0x1F && c != 0xFFFD)
            return false;
    return true;
}

// One summary line for the font, then a line for each code whose target shows nothing; codes with
// a readable target are only counted.
QString fontLines(const std::string& name, const ChartTextScan::UnicodeMap& map)
{
    QString accidentals;
    for (const char* target : {"#", "♯", "b", "♭"}) {
        const QString text = QString::fromUtf8(target);
        // The whole target has to equal the sign: an entry that maps to "F#" does not count. Each
        // sign is added at most once, however many codes map to it.
        if (std::any_of(map.begin(), map.end(), [&](const auto& entry) { return entry.second == text; }))
            accidentals += text;
    }
    QString out = QStringLiteral("  ") + QString::fromStdString(name) + QStringLiteral("  ")
        + QString::number(map.size()) + QStringLiteral(" entries; accidental-targets=") + accidentals
        + QStringLiteral("; symbol-targets=") + symbolTargets(map).join(QString()) + QLatin1Char('\n');

    // The copy puts the codes in ascending order, whatever order the map itself is walked in.
    const std::map<uint32_t, QString> sorted(map.begin(), map.end());
    for (const auto& [code, text] : sorted) {
        if (!showsNothing(text))
            continue;
        // The invisible text is spelled out as scalars: code 3 mapped to a replacement character
        // prints "CID 0x0003 -> [U+FFFD]", and an empty target prints "[empty]".
        const QStringList codes = ChartParser::scalarCodes(text);
        out += QString::asprintf("      CID 0x%04X -> [", unsigned(code))
            + (codes.isEmpty() ? QStringLiteral("empty") : codes.join(QLatin1Char(','))) + QStringLiteral("]\n");
    }
    return out;
}

QString unmappedLines(const std::vector<ChartTextScan::UnmappedCode>& unmapped)
{
    // What is gathered for one code. first points into the vector passed in, so a Seen must not
    // outlive it.
    struct Seen {
        int count = 0;
        QStringList sizes;
        const ChartTextScan::UnmappedCode* first = nullptr;
    };
    std::map<uint32_t, Seen> byCode;
    for (const auto& hit : unmapped) {
        Seen& seen = byCode[hit.code];
        ++seen.count;
        // Sizes are compared as printed, with one decimal: 11.96 and 12.04 both become "12.0" and
        // are listed once.
        const QString size = QString::asprintf("%.1f", hit.size);
        if (!seen.sizes.contains(size))
            seen.sizes << size;
        if (!seen.first)
            seen.first = &hit;
    }
    // Counts the hits, not the different codes: one code met five times adds 5 here and prints a
    // single line with ×5.
    QString out = QStringLiteral("  UNMAPPED CIDs: ") + QString::number(unmapped.size()) + QLatin1Char('\n');
    // first needs no null check: an entry comes into being only for a hit, which sets it at once.
    for (const auto& [code, seen] : byCode)
        out += QString::asprintf("    CID 0x%04X ×%d  sizes=", unsigned(code), seen.count)
            + seen.sizes.join(QLatin1Char(','))
            + QString::asprintf("  e.g. (x=%.0f y=%.0f)\n", seen.first->x, seen.first->y);
    return out;
}

} // namespace

// Looks only at how the token begins and does not check that it is a chord; defectReport asks only
// after chordRegex has accepted it. "vi7" gives roman, "4/6" number, "G#m" letter.
ChordRootKind chordRootKind(const QString& token)
{
    const QString t = tressom::trimSpacesTabs(token);
    if (t.isEmpty())
        return ChordRootKind::other;
    // The upper-case copy lets "Sol" and "SOL", or "vi" and "VI", pass the same tests, so the case
    // of a numeral plays no part in the kind.
    const QString upper = t.toUpper();
    static const char* const syllables[] = {"DO", "RE", "MI", "FA", "SOL", "SO", "LA", "TI", "SI"};
    // Syllables are tried before letters because "DO", "RE" and "FA" also begin with a letter from
    // A to G and would otherwise count as letter roots.
    for (const char* s : syllables)
        if (upper.startsWith(QLatin1String(s)))
            return ChordRootKind::solfege;
    static const QRegularExpression roman = ChartParser::pattern(QStringLiteral("^(VII|VI|IV|III|II|I|V)"));
    if (ChartParser::matches(roman, upper))
        return ChordRootKind::roman;
    const QChar first = upper.at(0);
    if (first >= QLatin1Char('A') && first <= QLatin1Char('G'))
        return ChordRootKind::letter;
    if (first >= QLatin1Char('1') && first <= QLatin1Char('7'))
        return ChordRootKind::number;
    return ChordRootKind::other;
}

// Judges the finished body, not the PDF: the file goes through parseDocument as in an import, and
// the resulting lines are searched for what should not be there. The answer is one line, or a
// heading with an indented line per defect.
QString defectReport(const QString& path, const PdfTextOpener& open)
{
    const QString name = QFileInfo(path).fileName();
    // An empty opener and one that returns null end the same way, as OPEN-FAIL.
    auto source = open ? open(path) : nullptr;
    if (!source)
        return QStringLiteral("OPEN-FAIL ") + name;
    const ParsedChart chart = parseDocument(path, *source);
    const QString lower = name.toLower();
    // The file name alone decides which notation is expected: "Song-Number.pdf" expects numbers,
    // while "numeral" or "doremi" anywhere in the name cancels that.
    const bool numbersExpected = lower.contains(QStringLiteral("number")) && !lower.contains(QStringLiteral("numeral"))
        && !lower.contains(QStringLiteral("doremi"));
    static const QRegularExpression sectionWord
        = ChartParser::pattern(QStringLiteral("\\b") + ChartParser::sectionWordsPattern() + QStringLiteral("\\b"));

    QStringList defects;
    for (const QString& raw : chart.body.split(QLatin1Char('\n'))) {
        // Section headers such as "{Verse 1}" are where section words belong; without this skip
        // they would be reported as leaks.
        if (raw.startsWith(QLatin1Char('{')))
            continue;
        const QString line = tressom::trimSpacesTabs(raw);
        if (ChartParser::matches(sectionWord, line))
            defects << QStringLiteral("HEADER-LEAK: ") + line;
        for (auto it = ChartParser::bracketRegex().globalMatch(line); it.hasNext();) {
            const QString content = tressom::trimSpacesTabs(it.next().captured(1));
            if (content.isEmpty())
                continue;
            const QString in = QStringLiteral("]  in: ") + line;
            // At most one defect per bracket, with the chord test first: [Hm] is NOT-CHORD, [4] is
            // BARE-NUMBER unless numbers are expected, [G] is LETTER-IN-NUMBERS when they are.
            // Roman and solfege roots are never reported.
            if (!ChartParser::matches(ChartParser::chordRegex(), content))
                defects << QStringLiteral("NOT-CHORD: [") + content + in;
            else if (chordRootKind(content) == ChordRootKind::number && !numbersExpected)
                defects << QStringLiteral("BARE-NUMBER: [") + content + in;
            else if (chordRootKind(content) == ChordRootKind::letter && numbersExpected)
                defects << QStringLiteral("LETTER-IN-NUMBERS: [") + content + in;
        }
    }
    if (defects.isEmpty())
        return QStringLiteral("OK  ") + name;
    // arg fills in the count before the name is joined, so a "%1" inside a file name stays as it
    // is.
    QString report = QStringLiteral("DEFECTS(%1)  ").arg(defects.size()) + name;
    for (const QString& d : defects)
        report += QStringLiteral("\n    ") + d;
    return report;
}

QString accidentalMarksReport(const QString& path)
{
    const auto report = eachPage(path, [](QPDFPageObjectHelper page, int number) {
        const auto marks = ChartAccidentalGlyphs::find(page);
        // Only sharps are counted; the flats are the remainder, so every mark that is not a sharp
        // is reported as ♭.
        const auto sharps = std::count_if(
            marks.begin(), marks.end(), [](const auto& m) { return m.kind == ChartAccidentalGlyphs::Kind::sharp; });
        QString out = QStringLiteral("PAGE %1: %2 marks  (♯ %3, ♭ %4)\n")
                          .arg(number)
                          .arg(marks.size())
                          .arg(sharps)
                          .arg(qsizetype(marks.size()) - sharps);
        for (const auto& m : marks)
            out += QStringLiteral("   ") + QLatin1Char(m.kind == ChartAccidentalGlyphs::Kind::sharp ? '#' : 'b')
                + QString::asprintf("  x=%.1f y=%.1f h=%.1f\n", m.x, m.y, m.size);
        return out;
    });
    return report ? *report : cannotOpen;
}

QString fragmentsReport(const QString& path, int page)
{
    return onePage(path, page, [](QPDFPageObjectHelper p) {
        PageFragments frags = positionedFragments(p);
        // Larger y comes first, then smaller x. y is compared exactly: 700.00 and 699.98 both
        // print as 700.0 but are separate rows here, so x can start over within what looks like
        // one row.
        std::stable_sort(frags.begin(), frags.end(),
            [](const Frag& a, const Frag& b) { return a.y != b.y ? a.y > b.y : a.x < b.x; });
        QString out;
        for (const Frag& f : frags)
            out += line(f);
        return out;
    });
}

QString runsReport(const QString& path, int page)
{
    return onePage(path, page, [](QPDFPageObjectHelper p) {
        QString out;
        // Runs are listed in the order the scan gives them, unsorted, unlike the fragments above.
        for (const auto& run : ChartTextScan::scan(p).runs)
            out += line(run);
        return out;
    });
}

QString fontMapReport(const QString& path)
{
    const auto report = eachPage(path, [](QPDFPageObjectHelper page, int number) {
        QString out = QStringLiteral("==== PAGE %1 ====\n").arg(number);
        const auto maps = ChartTextScan::toUnicodeMaps(page);
        // Ordered by font name, so that reports of the same file can be compared line by line.
        const std::map<std::string, ChartTextScan::UnicodeMap> byName(maps.begin(), maps.end());
        for (const auto& [name, map] : byName)
            out += fontLines(name, map);
        return out + unmappedLines(ChartTextScan::scan(page, true).unmapped);
    });
    return report ? *report : cannotOpen;
}

QStringList symbolTargets(const ChartTextScan::UnicodeMap& map)
{
    QStringList targets;
    for (const auto& [code, text] : map) {
        if (ChartTextScan::characterCount(text) != 1)
            continue;
        // The first scalar decides for the whole character, so a letter followed by a combining
        // mark still counts as a letter and is left out.
        const char32_t first = text.toUcs4().value(0);
        if (!QChar::isLetterOrNumber(first) && !targets.contains(text))
            targets << text;
    }
    // Targets of "♭", "A", "#" and "♭" give "#", "♭"; sorting makes the result independent of the
    // map's order.
    targets.sort();
    return targets;
}

} // namespace ChartPDFImport
