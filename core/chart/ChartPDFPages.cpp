// What a printer adds around a chart, taken off its pages before they are read: running headers
// and footers, chord diagrams at a page's top, guitar-voicing tables, and the contents page and
// later songs of a book.
#include "chart/ChartPDFImport.h"

#include "chart/ChartPatterns.h"
#include "chart/ChordsOverLyricsParser.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ChartPDFImport {

namespace {

QString lineTextOf(PageFragments line)
{
    std::stable_sort(line.begin(), line.end(), [](const Frag& a, const Frag& b) { return a.x < b.x; });
    QStringList texts;
    for (const Frag& f : line)
        texts << f.text;
    return texts.join(QLatin1Char(' '));
}

// Blanks collapsed: the plain text and the fragments space a line differently.
QString collapsed(const QString& text)
{
    return text.simplified();
}

// Page numbers change from page to page; the rest of a running header does not.
QString withoutNumbers(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return collapsed(text).replace(digits, QStringLiteral("#"));
}

// Without any blank: the text engine and the fragments may part close marks differently.
QString withoutBlanks(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// Drops the first line of text that reads as line: with numbers as any number when anyNumber,
// else with no blanks at all.
void dropTextLine(QString& text, const QString& line, bool anyNumber)
{
    const QString want = anyNumber ? line : withoutBlanks(line);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if ((anyNumber ? withoutNumbers(lines[i]) : withoutBlanks(lines[i])) == want) {
            lines.removeAt(i);
            text = lines.join(QLatin1Char('\n'));
            return;
        }
    }
}

// The page's fragments that are the line's go, each found by its place (sorted, so a line of
// many fragments costs no more than sorting them).
void dropLine(PageFragments& page, const PageFragments& line)
{
    const auto before = [](const Frag& a, const Frag& b) { return a.y != b.y ? a.y < b.y : a.x != b.x ? a.x < b.x : a.text < b.text; };
    PageFragments sorted = line;
    std::sort(sorted.begin(), sorted.end(), before);
    page.erase(std::remove_if(page.begin(), page.end(),
                   [&](const Frag& f) {
                       if (!std::isfinite(f.x) || !std::isfinite(f.y))
                           return false; // never in a line
                       for (auto it = std::lower_bound(sorted.begin(), sorted.end(), f, before); it != sorted.end() && !before(f, *it); ++it)
                           if (*it == f)
                               return true;
                       return false;
                   }),
        page.end());
}

// The top (or bottom) line of each page from the first on, when they all read the same, their
// numbers aside.
std::optional<std::vector<PageFragments>> sharedEdgeLines(const std::vector<PageFragments>& pages, size_t first, bool top, QString& shared)
{
    std::vector<PageFragments> found;
    for (size_t p = first; p < pages.size(); ++p) {
        const auto lines = groupLines(pages[p], 2);
        if (lines.empty())
            return std::nullopt;
        const PageFragments& edge = top ? lines.front() : lines.back();
        const QString text = withoutNumbers(lineTextOf(edge));
        if (found.empty())
            shared = text;
        else if (text != shared)
            return std::nullopt;
        found.push_back(edge);
    }
    if (shared.isEmpty())
        return std::nullopt;
    return found;
}

// A header that names the song beside something else, set far apart: "Hymns for the Harbor …
// Amazing Grace". The song's name is its first or its last part.
bool namesSongApart(PageFragments line, const QString& title)
{
    if (title.isEmpty() || line.size() < 2)
        return false;
    std::stable_sort(line.begin(), line.end(), [](const Frag& a, const Frag& b) { return a.x < b.x; });
    const auto apart = [&](size_t i) { return line[i].x - (line[i - 1].x + line[i - 1].w) >= 24; };
    size_t first = 0, last = 0;
    for (size_t i = 1; i < line.size(); ++i) {
        if (apart(i)) {
            first = first ? first : i;
            last = i;
        }
    }
    if (!first)
        return false;
    return collapsed(lineTextOf(PageFragments(line.begin(), line.begin() + long(first)))) == title
        || collapsed(lineTextOf(PageFragments(line.begin() + long(last), line.end()))) == title;
}

// A line that repeats at the top (or bottom) of every page, its numbers aside, is the printer's
// running header (or footer), never the chart's. Printers often leave a header off the first
// page: one repeating on every later page is a header too, when there are several of them or
// it names the song (the first page's top line) apart from the rest.
void dropRunningLines(QStringList& texts, std::vector<PageFragments>& pages, bool top)
{
    if (pages.size() < 2)
        return;
    QString shared;
    size_t first = 0;
    auto found = sharedEdgeLines(pages, 0, top, shared);
    if (!found && top) {
        const auto title = groupLines(pages[0], 2);
        const QString named = title.empty() ? QString() : collapsed(lineTextOf(title.front()));
        first = 1;
        found = sharedEdgeLines(pages, first, top, shared);
        if (found && pages.size() < 3 && !namesSongApart(found->front(), named))
            found.reset();
    }
    if (!found)
        return;
    for (size_t p = first; p < pages.size(); ++p) {
        dropLine(pages[p], (*found)[p - first]);
        if (p < size_t(texts.size()))
            dropTextLine(texts[int(p)], shared, true);
    }
}

bool isChordToken(const QString& token)
{
    return ChartParser::matches(ChartParser::chordRegex(), token);
}

// The marks of a chord diagram printed as text: open and muted strings, fret numbers, "3fr".
bool isDiagramMarkRow(const QString& text)
{
    // Marks standing close together print as one word: "xo", "ooo".
    static const QRegularExpression marks(QStringLiteral("^(?:[xXoO0-9]+|\\d{1,2}fr\\.?)(?:\\s+(?:[xXoO0-9]+|\\d{1,2}fr\\.?))*$"));
    return ChartParser::matches(marks, collapsed(text));
}

bool isLoneCharacterRow(const QString& text)
{
    const QStringList tokens = collapsed(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !tokens.isEmpty() && std::all_of(tokens.begin(), tokens.end(), [](const QString& t) { return t.size() == 1; });
}

bool isChordNameRow(const QString& text)
{
    const QStringList tokens = collapsed(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !tokens.isEmpty() && std::all_of(tokens.begin(), tokens.end(), isChordToken);
}

// Chord names set apart at an even pitch, as the names over a row of diagrams stand.
bool isEvenlySpacedNameRow(PageFragments line)
{
    std::stable_sort(line.begin(), line.end(), [](const Frag& a, const Frag& b) { return a.x < b.x; });
    if (line.size() < 2 || !isChordNameRow(lineTextOf(line)))
        return false;
    // Names set over their grids' left edges or centred over them.
    const auto even = [&](double anchor) {
        double low = 1e300, high = -1e300;
        for (size_t i = 1; i < line.size(); ++i) {
            const double pitch = line[i].x + anchor * line[i].w - line[i - 1].x - anchor * line[i - 1].w;
            low = std::min(low, pitch);
            high = std::max(high, pitch);
        }
        return low >= 36 && high - low <= 3;
    };
    return even(0) || even(0.5);
}

// Chord diagrams: a row of chord names with the grids drawn under them, so the next line of text
// stands far lower than a lyric under a chord row would (or there is none), and the rows of marks
// printed with the grids. At a page's top or anywhere a row of evenly set names stands (under a
// recall label, after the last verse). Dropped, with the same lines of the plain text.
void dropChordDiagrams(QString& text, PageFragments& page)
{
    const auto lines = groupLines(page, 2);
    if (lines.size() < 2)
        return;
    std::vector<double> gaps;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        gaps.push_back(lines[i].front().y - lines[i + 1].front().y);
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double usual = sorted[sorted.size() / 2];
    const auto drop = [&](size_t i) {
        dropLine(page, lines[i]);
        dropTextLine(text, collapsed(lineTextOf(lines[i])), false);
    };
    bool atTop = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString line = lineTextOf(lines[i]);
        const bool last = i + 1 == lines.size();
        const bool marksBelow = !last && isDiagramMarkRow(lineTextOf(lines[i + 1]));
        const bool farBelow = last || gaps[i] > 2.5 * usual;
        // Past the top a chord-only line is a diagram row only when set like one, or when the
        // grids under it leave a gap no section break leaves.
        const bool names = isChordNameRow(line)
            && (atTop ? (marksBelow || farBelow)
                      : (isEvenlySpacedNameRow(lines[i]) && (marksBelow || farBelow)) || (!last && gaps[i] > 4 * usual));
        if (!names) {
            atTop = false;
            continue;
        }
        drop(i);
        const double namesY = lines[i].front().y;
        while (i + 1 < lines.size() && isDiagramMarkRow(lineTextOf(lines[i + 1])))
            drop(++i);
        // The finger dots of a grid drawn with a font's glyphs (TeX's circles read as "s"): lone
        // single characters within the grids' depth.
        while (i + 1 < lines.size() && namesY - lines[i + 1].front().y < 5 * usual && isLoneCharacterRow(lineTextOf(lines[i + 1])))
            drop(++i);
    }
}

// A guitar-voicing table: a row of string names ("E A D G B e", after "Chord" perhaps) and rows
// of a chord with one fret digit or x per string. Printed beside a bar grid, a row shares its
// line with the grid: only the table's part of the line goes.
const QRegularExpression& voicingRow()
{
    static const QRegularExpression row(QStringLiteral(
        "^\\s*(?:(?:Chords?:?\\s*)?E\\s*A\\s*D\\s*G\\s*B\\s*[eE]"
        "|[A-G](?:#|b|♯|♭)?[A-Za-z0-9#♯♭+°ø/()-]*\\s+(?:[xX0-9]\\s*){5}[xX0-9])(?=\\s|$)"));
    return row;
}

void dropVoicingTable(QString& text, PageFragments& page)
{
    bool any = false;
    for (const PageFragments& unsorted : groupLines(page, 2)) {
        PageFragments line = unsorted;
        std::stable_sort(line.begin(), line.end(), [](const Frag& a, const Frag& b) { return a.x < b.x; });
        // The most leading fragments that read as one whole row of the table (a row is a few
        // words: a name and six frets, spaced apart letter by letter at the most).
        size_t take = 0;
        for (size_t k = 1; k <= std::min<size_t>(line.size(), 24); ++k) {
            const QString joined = collapsed(lineTextOf(PageFragments(line.begin(), line.begin() + long(k))));
            const auto m = voicingRow().match(joined);
            if (m.hasMatch() && m.capturedLength(0) == joined.size())
                take = k;
        }
        if (take == 0)
            continue;
        any = true;
        dropLine(page, PageFragments(line.begin(), line.begin() + long(take)));
    }
    if (!any)
        return;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line.remove(voicingRow());
    text = lines.join(QLatin1Char('\n'));
}

struct ContentsEntry {
    QString title;
};

// A contents page: two or more lines "Title ..... 3" (dots or a wide gap before a page number),
// or "1. Title".
std::vector<ContentsEntry> contentsEntries(const PageFragments& page)
{
    static const QRegularExpression entry(QStringLiteral("^(?:\\d+[.)]\\s+)?(.+?)\\s*(?:\\.{3,}|…+)\\s*\\d+$"));
    std::vector<ContentsEntry> entries;
    for (const PageFragments& line : groupLines(page, 2)) {
        const auto m = entry.match(collapsed(lineTextOf(line)));
        if (m.hasMatch())
            entries.push_back({m.captured(1).trimmed()});
    }
    return entries;
}

std::optional<QString> topLine(const PageFragments& page)
{
    const auto lines = groupLines(page, 2);
    if (lines.empty())
        return std::nullopt;
    return collapsed(lineTextOf(lines.front()));
}

} // namespace

PrintedPages tidyPrintedPages(QStringList texts, std::vector<PageFragments> pages)
{
    PrintedPages out;
    dropRunningLines(texts, pages, true);
    dropRunningLines(texts, pages, false);
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p < size_t(texts.size())) {
            dropChordDiagrams(texts[int(p)], pages[p]);
            dropVoicingTable(texts[int(p)], pages[p]);
        }
    }

    // A book: the contents page names the songs, each opening a page with its title. The
    // first song's pages are read, the others counted.
    if (pages.size() >= 3) {
        const auto entries = contentsEntries(pages[0]);
        std::vector<size_t> starts;
        for (const ContentsEntry& e : entries) {
            for (size_t p = starts.empty() ? 1 : starts.back() + 1; p < pages.size(); ++p) {
                const auto top = topLine(pages[p]);
                if (top && top->compare(e.title, Qt::CaseInsensitive) == 0) {
                    starts.push_back(p);
                    break;
                }
            }
        }
        if (starts.size() >= 2 && starts.size() == entries.size()) {
            out.songs = int(starts.size());
            out.firstTitle = entries.front().title;
            const size_t end = starts[1];
            pages = std::vector<PageFragments>(pages.begin() + long(starts[0]), pages.begin() + long(end));
            texts = texts.mid(qsizetype(starts[0]), qsizetype(end - starts[0]));
        }
    }
    // Songs printed one after the other, each opening a page with its title block (a title, then
    // a key, tempo or time line among the next two lines).
    if (out.songs == 1 && pages.size() >= 2) {
        static const QRegularExpression meta(QStringLiteral("^(?:Key|Tempo|Time|Capo|BPM)\\b"), QRegularExpression::CaseInsensitiveOption);
        const auto opensSong = [&](const PageFragments& page) {
            const auto lines = groupLines(page, 2);
            for (size_t i = 1; i < std::min<size_t>(lines.size(), 3); ++i)
                if (meta.match(collapsed(lineTextOf(lines[i]))).hasMatch())
                    return true;
            return false;
        };
        std::vector<size_t> starts;
        if (opensSong(pages[0]))
            for (size_t p = 0; p < pages.size(); ++p)
                if (opensSong(pages[p]))
                    starts.push_back(p);
        if (starts.size() >= 2) {
            out.songs = int(starts.size());
            out.firstTitle = topLine(pages[0]).value_or(QString());
            pages.resize(starts[1]);
            texts = texts.mid(0, qsizetype(starts[1]));
        }
    }
    out.texts = std::move(texts);
    out.pages = std::move(pages);
    return out;
}

} // namespace ChartPDFImport
