/*
 * Turns the lines of a plain-text chart into a ParsedChart. The main loop puts each line through a
 * fixed series of tests, and the first test that accepts a line decides what it is, so the order
 * of the tests is part of the grammar. A chord row is held back until the parser knows whether a
 * lyric follows: it is then merged into that lyric by column, or written as a line of its own.
 * Columns are counted in characters after tabs are expanded, so both rows must keep their leading
 * blanks until the merge. Sections gather the finished lines, and the body and arrangement are
 * composed from them at the end.
 */
#include "chart/ChordsOverLyricsParser.h"

#include "chart/TextChartParsers.h"

#include <algorithm>

namespace ChartParser {

namespace {

// The item patterns are anchored at both ends, so a lyric that only begins with "time" or "key" is
// not taken for metadata.
struct MetadataPatterns {
    QRegularExpression key = pattern(QStringLiteral("^key\\s*[:\\-]?\\s*([A-G][#b♯♭]?(?:maj|min|m)?)$"), QRegularExpression::CaseInsensitiveOption);
    // The number is in group 1 for "Tempo: 120" and in group 2 for "72 bpm"; readers must look at
    // both.
    QRegularExpression tempo = pattern(QStringLiteral("^(?:tempo|bpm)\\s*[:\\-]?\\s*(\\d{2,3})(?:\\s*bpm)?$|^(\\d{2,3})\\s*bpm$"),
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpression time = pattern(QStringLiteral("^(?:time(?: signature)?|meter)\\s*[:\\-]?\\s*(\\d{1,2}/\\d{1,2})$"),
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpression capo = pattern(QStringLiteral("^capo\\s*[:\\-]?\\s*(\\d{1,2})(?:st|nd|rd|th)?(?:\\s+fret)?$"),
        QRegularExpression::CaseInsensitiveOption);
    // Items are parted by a bar or by at least two blanks. "Key: G | Tempo: 72" gives two pieces,
    // while "Key: G Tempo: 72" stays one piece, which no item pattern accepts.
    QRegularExpression pieces = pattern(QStringLiteral("\\s*\\|\\s*|\\s{2,}"));
};

const MetadataPatterns& metadataPatterns()
{
    // Compiled once, on the first call, and shared by later calls.
    static const MetadataPatterns patterns;
    return patterns;
}

// A line made only of key, tempo, time and capo items; they are read into the chart. False (and
// nothing read) for any other line.
bool readMetadataLine(const QString& line, ParsedChart& chart, QStringList& warnings)
{
    const MetadataPatterns& p = metadataPatterns();
    const QStringList pieces = line.split(p.pieces, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return false;
    // Items go into a copy, so that "Key: G | hello" leaves the caller's chart as it was when the
    // second piece fails.
    ParsedChart read = chart;
    QStringList capo;
    for (const QString& raw : pieces) {
        const QString piece = trimmed(raw);
        QRegularExpressionMatch m;
        if ((m = search(p.key, piece)).hasMatch()) {
            // The first value wins. A later key is still recognised, so its line is consumed and
            // does not end up among the lyrics.
            if (!read.key)
                read.key = m.captured(1);
        } else if ((m = search(p.tempo, piece)).hasMatch()) {
            if (!read.bpm)
                read.bpm = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toDouble();
        } else if ((m = search(p.time, piece)).hasMatch()) {
            if (!read.timeSig)
                read.timeSig = m.captured(1);
        } else if ((m = search(p.capo, piece)).hasMatch()) {
            // A capo has no field in the chart; it becomes a warning. Going through an integer
            // makes "02" and "2" the same text, so that a repeated capo is reported once.
            capo << capoWarning(QString::number(m.captured(1).toInt()));
        } else {
            return false;
        }
    }
    // Only reached when each piece was recognised; chart and warnings change together or not at
    // all.
    chart = read;
    for (const QString& warning : capo)
        if (!warnings.contains(warning))
            warnings << warning;
    return true;
}

// Chord tokens of a row with the column of their first character; bar marks are left out.
QList<ChordColumn> rowChords(const QString& row)
{
    QList<ChordColumn> chords;
    // Columns are indexes into this list of characters, the same unit mergeChordRowIntoLyric uses
    // for the lyric.
    const QStringList chars = characters(row);
    for (qsizetype i = 0; i < chars.size();) {
        // Only the plain space separates tokens, so callers expand tabs first.
        if (chars[i] == QLatin1String(" ")) {
            ++i;
            continue;
        }
        // The column is taken before the token is read: "G   C" gives G at 0 and C at 4.
        ChordColumn token { i, {} };
        while (i < chars.size() && chars[i] != QLatin1String(" "))
            token.chord += chars[i++];
        if (token.chord != QLatin1String("|") && token.chord != QLatin1String("||"))
            chords << token;
    }
    return chords;
}

} // namespace

QString expandTabs(const QString& line)
{
    if (!line.contains(QLatin1Char('\t')))
        return line;
    QString out;
    for (const QChar c : line) {
        // A tab always adds at least one blank: after "ab" it adds 6, and at column 8 it adds a
        // full 8.
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

// One token that is neither a chord nor a bar mark refuses the whole line. Empty lines and lines
// of bars alone are refused too, since no chord was seen.
bool isChordRow(const QString& line)
{
    bool sawChord = false;
    for (const QString& raw : splitOnBlanks(line)) {
        const QString token = trimmed(raw);
        if (token == QLatin1String("|") || token == QLatin1String("||"))
            continue;
        if (!matches(chordRegex(), token))
            return false;
        sawChord = true;
    }
    return sawChord;
}

bool isTabStaffLine(const QString& line)
{
    // A string's name and a bar or blank, then the staff: dashes with frets and playing marks.
    static const QRegularExpression name = pattern(QStringLiteral("^[A-Ga-g][#b]?(?:\\s*[|:]|\\s+)"));
    static const QRegularExpression staff = pattern(QStringLiteral("^[-0-9|:hpbrxsv/\\\\~().*<>^= ]+$"));
    QString t = trimmed(line);
    // The string's name has to go first: the "e" of "e|--0--2--|" is not among the staff
    // characters and would fail the last test.
    if (const auto m = search(name, t); m.hasMatch())
        t = t.mid(m.capturedLength());
    // Dashes must number at least three and make up half of the non-blank characters. "--0--2--|"
    // has 6 of 9, and 12 >= 9 passes.
    const qsizetype dashes = t.count(QLatin1Char('-'));
    const qsizetype filled = std::count_if(t.begin(), t.end(), [](QChar c) { return !c.isSpace(); });
    return dashes >= 3 && dashes * 2 >= filled && matches(staff, t);
}

// Walks the tokens as repeated items of chord, optional "=" or ":", then frets, and refuses the
// line at the first break in that pattern. An ordinary chord row such as "G C D" fails at once,
// because no frets follow the G; that lets the parser run this test before isChordRow.
bool isChordFingeringLine(const QString& line)
{
    static const QRegularExpression frets = pattern(QStringLiteral("^\\(?[0-9xXoO]{4,7}\\)?$"));
    static const QRegularExpression fret = pattern(QStringLiteral("^[0-9xXoO]{1,2}$"));
    // Separators get blanks around them so that "Am:x02210" splits into "Am", ":" and "x02210".
    const QStringList tokens = splitOnBlanks(QString(line).replace(QLatin1Char('='), QStringLiteral(" = ")).replace(QLatin1Char(':'), QStringLiteral(" : ")));
    qsizetype i = 0, items = 0;
    while (i < tokens.size()) {
        // Letter chords only: a row of Nashville numbers reads like a row of frets.
        const QChar root = tokens[i].at(0);
        if (root < QLatin1Char('A') || root > QLatin1Char('G') || !matches(chordRegex(), tokens[i]))
            return false;
        ++i;
        if (i < tokens.size() && (tokens[i] == QLatin1String("=") || tokens[i] == QLatin1String(":")))
            ++i;
        if (i < tokens.size() && matches(frets, tokens[i])) {
            ++i;
        } else {
            // One fret to a string, blank-separated: "x 3 2 0 1 0".
            qsizetype strings = 0;
            // Stops after seven strings; an eighth fret would then have to be a chord root, and
            // the line is refused.
            while (i < tokens.size() && matches(fret, tokens[i]) && strings < 7) {
                ++strings;
                ++i;
            }
            if (strings < 4)
                return false;
        }
        ++items;
    }
    return items > 0;
}

// Columns are dropped here, only the order of the chords is kept.
QString chordOnlyLine(const QString& chordRow)
{
    QStringList chords;
    for (const ChordColumn& c : rowChords(expandTabs(chordRow)))
        chords << QLatin1Char('[') + c.chord + QLatin1Char(']');
    return chords.join(QLatin1Char(' '));
}

// With G at column 2 and C at column 8 over "Harbor", n is 6: C goes to the tail, G is inserted at
// 2, and the result is "Ha[G]rbor [C]". An empty lyric has n = 0, so all its chords go to the
// tail.
QString mergeChordRowIntoLyric(const QString& chordRow, const QString& lyric)
{
    QStringList merged = characters(expandTabs(lyric));
    // Trailing blanks would otherwise count as lyric, and a chord above them would not be seen as
    // past the end.
    while (!merged.isEmpty() && merged.last().trimmed().isEmpty())
        merged.removeLast();
    // Fixed before the inserts, which make merged longer; both loops must compare with the same
    // end.
    const qsizetype n = merged.size();
    QList<ChordColumn> chords = rowChords(expandTabs(chordRow));
    QString tail;
    // Past the end first (left to right), then the rest from the highest column down, so each
    // insert leaves the columns still to come valid.
    for (const ChordColumn& c : chords)
        if (c.column >= n)
            tail += QStringLiteral(" [") + c.chord + QLatin1Char(']');
    std::stable_sort(chords.begin(), chords.end(), [](const ChordColumn& a, const ChordColumn& b) { return a.column > b.column; });
    for (const ChordColumn& c : chords)
        if (c.column < n)
            merged.insert(c.column, QLatin1Char('[') + c.chord + QLatin1Char(']'));
    // Blanks are collapsed only now, since doing it earlier would shift the columns.
    return collapseBlanks(merged.join(QString()) + tail);
}

ParsedChart parseChordsOverLyrics(const QStringList& lines)
{
    static const QRegularExpression titleField = pattern(QStringLiteral("^(?:title|song)\\s*:\\s*(.+)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression artistField = pattern(QStringLiteral("^(?:artist|band|singer|performed by)\\s*:\\s*(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    ParsedChart chart;
    chart.format = ChartFormat::chordsOverLyrics;
    ChartSections sections;
    QStringList warnings;
    std::optional<QString> pending; // a chord row waiting for its lyric
    // Counts the unlabelled lines taken as title and artist. A labelled title does not raise it,
    // so the artist guess below needs a title that was guessed as well.
    int headerLines = 0;
    // Set by the first heading, chord row or lyric; from then on no line is guessed to be title or
    // artist.
    bool sawContent = false;
    qsizetype skipped = 0;
    QStringList skippedKinds;
    // Counts each dropped line but lists each kind once, for the single warning at the end.
    const auto skip = [&](const QString& kind) {
        ++skipped;
        if (!skippedKinds.contains(kind))
            skippedKinds << kind;
    };

    // appendToLastSection needs a section to append to. Text before the first heading opens one:
    // "Intro" for chords alone, "Verse" for a lyric.
    const auto ensureSection = [&](bool chordsOnly) {
        if (sections.isEmpty())
            sections.append({ chordsOnly ? QStringLiteral("Intro") : QStringLiteral("Verse"), {} });
    };
    // Writes out a chord row that got no lyric. Must run before anything that ends the row's place
    // in the song, such as a new section.
    const auto flush = [&] {
        if (!pending)
            return;
        if (const QString line = chordOnlyLine(*pending); !line.isEmpty()) {
            ensureSection(true);
            appendToLastSection(line, sections);
        }
        pending.reset();
    };
    // A page's running number is the printer's, not the song's.
    static const QRegularExpression pageNumber = pattern(
        QStringLiteral("^(?:Page|Página|Pág\\.?|Seite)\\s*:?\\s*\\d+\\s*(?:/|of)\\s*\\d+$"), QRegularExpression::CaseInsensitiveOption);
    // The next line ends the header's paragraph: anything but a lyric, or the end.
    const auto closesHeader = [&](qsizetype i) {
        if (i + 1 >= lines.size())
            return true;
        const QString next = trimmed(lines[i + 1]);
        // Scratch objects take what the test reads, so looking ahead changes nothing in the chart.
        ParsedChart scratch;
        QStringList scratchWarnings;
        return next.isEmpty() || labelLineName(next) || isChordRow(next) || isCreditLine(next) || isTabStaffLine(next)
            || isChordFingeringLine(next) || matches(pageNumber, next) || matches(titleField, next) || matches(artistField, next)
            || readMetadataLine(next, scratch, scratchWarnings);
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The tests use the trimmed line, but raw keeps the leading blanks that give chords and
        // lyric their columns.
        const QString& raw = lines[i];
        const QString line = trimmed(raw);
        // A blank line parts a chord row from the text after it, so the row is not merged across
        // the gap.
        if (line.isEmpty()) {
            flush();
            continue;
        }
        if (isTabStaffLine(line)) {
            // Chords over a staff belong to the riff: they stay, as a line of chords.
            flush();
            skip(QStringLiteral("tab staves"));
            continue;
        }
        // Not flushed here: a chord row above a fingering, page number, credit or metadata line
        // still waits for the next lyric.
        if (isChordFingeringLine(line)) {
            skip(QStringLiteral("chord fingerings"));
            continue;
        }
        // Dropped without being counted, so page numbers do not show up in the warning.
        if (matches(pageNumber, line))
            continue;
        if (isCreditLine(line) || isWritersLine(lines, i)) {
            skip(QStringLiteral("credits"));
            continue;
        }
        if (const auto title = firstGroup(titleField, line)) {
            if (!chart.title)
                chart.title = *title;
            continue;
        }
        if (const auto artist = firstGroup(artistField, line)) {
            if (!chart.artist)
                chart.artist = *artist;
            continue;
        }
        if (const auto name = labelLineName(line)) {
            // Before the new section is appended, so that waiting chords stay in the section they
            // were printed in.
            flush();
            sections.append({ *name, {} });
            sawContent = true;
            continue;
        }
        if (isChordRow(line)) {
            // Of two chord rows in succession, the first becomes a chord-only line and the second
            // waits.
            flush();
            pending = raw;
            sawContent = true;
            continue;
        }
        // Accepted anywhere in the text, not just in the header.
        if (readMetadataLine(line, chart, warnings))
            continue;
        // The first line that no test above claimed is the title, unless a labelled one was given
        // or the song has begun.
        if (!sawContent && headerLines == 0 && !chart.title) {
            chart.title = line;
            ++headerLines;
            continue;
        }
        // A second line of the header names the artist: a short line that ends its paragraph,
        // not a sentence.
        static const QRegularExpression sentenceEnd = pattern(QStringLiteral("[.!?;,]$"));
        if (!sawContent && headerLines == 1 && !chart.artist && characterCount(line) <= 60 && !matches(sentenceEnd, line) && closesHeader(i)) {
            chart.artist = line;
            ++headerLines;
            continue;
        }
        ensureSection(false);
        // The merge needs raw for its columns; without chords the trimmed line will do.
        appendToLastSection(pending ? mergeChordRowIntoLyric(*pending, raw) : collapseBlanks(line), sections);
        pending.reset();
        sawContent = true;
    }
    // A chord row on the last lines has no later line to release it.
    flush();

    chart.body = composeBody(sections);
    chart.arrangement = sectionNames(sections);
    chart.warnings = warnings;
    // The short wording is used only when tab staves were the sole kind dropped.
    if (skippedKinds == QStringList { QStringLiteral("tab staves") })
        chart.warnings << QStringLiteral("Skipped %1 tab line(s).").arg(skipped);
    else if (skipped > 0)
        chart.warnings << QStringLiteral("Skipped %1 line(s) that are not lyrics (%2).").arg(skipped).arg(skippedKinds.join(QStringLiteral(", ")));
    return chart;
}

} // namespace ChartParser
