/*
 * Reads three text layouts into a ParsedChart: the standard chart, the SongSelect sheet with
 * chords above the lyrics, and the SongSelect file of "name=value" lines. Each parser gathers
 * sections in order and composes the body from them at the end; the arrangement comes from the
 * section names unless a sheet's header listed one. In the sheet layout chord lines wait until the
 * next lyric line absorbs them or until a label, a bar line or the end flushes them. Their columns
 * refer to the raw line, so raw text is kept until the merge.
 */
#include "chart/TextChartParsers.h"

#include <algorithm>

namespace ChartParser {

namespace {

// Missing text and text that is no number both give nothing, so a failed pattern match can be
// passed straight in.
std::optional<double> number(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

const QRegularExpression& timeSignaturePattern()
{
    // Not anchored, so the signature is found anywhere in a line: "72 bpm | 4/4" gives "4/4".
    static const QRegularExpression time = pattern(QStringLiteral("(\\d{1,2}/\\d{1,2})"));
    return time;
}

bool containsDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Takes one character as a string, as characters() returns them. The dot counts as a blank because
// sheets use it for beats and spacing.
bool isBlank(const QString& character)
{
    return character == QLatin1String(".") || character == QLatin1String(" ") || character == QLatin1String("\t");
}

// The word boundary accepts "Verse 2" but not "Verses". The limit of 24 characters and the ban on
// commas keep out longer lyric lines and arrangement lists that start with a section word.
bool isSongSelectLabel(const QString& text)
{
    static const QRegularExpression section = pattern(
        QStringLiteral("^(Intro|Verse|Chorus|Pre[- ]?Chorus|Prechorus|Bridge|Tag|Outro|Ending|Vamp|Interlude|Inter|Turnaround|Refrain|Instrumental|Break|Coda|Reprise|Misc)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return !text.isEmpty() && characterCount(text) <= 24 && !text.contains(QLatin1Char(',')) && matches(section, text);
}

// Dots as spaces, runs of blanks as one space, trimmed.
QString normalizedSongSelectLine(const QString& raw)
{
    // The replacement works on a copy; the raw line keeps its dots, which chord columns and the
    // page number test still need.
    return collapseBlanks(QString(raw).replace(QLatin1Char('.'), QLatin1Char(' ')));
}

} // namespace

// Called for each line above the first section; a value once found is kept. "Song | Writer | Key:
// G | 72 BPM | 4/4" gives key G, tempo 72 and 4/4 by pattern, then title "Song" and artist
// "Writer" by position.
void readStandardHeaderLine(const QString& line, ParsedChart& chart)
{
    static const QRegularExpression key = pattern(QStringLiteral("[Kk]ey:? *([A-G][#b]?(?:maj|min|m)?)"));
    static const QRegularExpression tempo = pattern(QStringLiteral("(\\d{2,3}) *[Bb][Pp][Mm]"));
    if (!chart.key)
        chart.key = firstGroup(key, line);
    if (!chart.bpm)
        chart.bpm = number(firstGroup(tempo, line));
    if (!chart.timeSig)
        chart.timeSig = firstGroup(timeSignaturePattern(), line);

    // A split gives at least one part, even without a bar, so parts[0] below exists.
    QStringList parts = line.split(QLatin1Char('|'));
    for (QString& part : parts)
        part = trimmed(part);
    // The colon test keeps a line such as "Key: G" from becoming the title.
    if (!parts[0].isEmpty() && !parts[0].contains(QLatin1Char(':')) && !chart.title)
        chart.title = parts[0];
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // Parts with a colon or a digit are fields, tempos or meters, not names.
        if (part.isEmpty() || part.contains(QLatin1Char(':')) || containsDigit(part))
            continue;
        if (!chart.artist)
            chart.artist = part;
        // Stops at the first part that could be a name, even if the artist was already known, so a
        // later part is not taken instead.
        break;
    }
}

ParsedChart parseStandard(const QStringList& lines)
{
    ParsedChart chart;
    chart.format = ChartFormat::standard;
    ChartSections sections;
    for (const QString& raw : lines) {
        const QString line = trimmed(raw);
        if (line.isEmpty())
            continue;
        // Dropping the first and last character turns "[Verse 1]" into "Verse 1". Once a section
        // is open, lines go into it and the header is no longer read.
        if (isSectionHeader(line))
            sections.append({ trimmed(line.mid(1, line.size() - 2)), {} });
        else if (sections.isEmpty())
            readStandardHeaderLine(line, chart);
        else
            appendToLastSection(line, sections);
    }
    chart.body = composeBody(sections);
    chart.arrangement = sectionNames(sections);
    return chart;
}

// Gets the lines above the first section label. Until a title is found only title, tempo and meter
// are read; artist, arrangement and key come from the lines after it.
void readSongSelectHeader(const QStringList& lines, ParsedChart& chart)
{
    static const QRegularExpression tempo = pattern(QStringLiteral("(\\d{2,3}) *bpm"));
    static const QRegularExpression bracketed = pattern(QStringLiteral("\\[([^\\]]+)\\]"));
    static const QRegularExpression key = pattern(QStringLiteral("[Kk]ey *(?:of)? *([A-G][#b]?(?:maj|min|m)?)"));
    for (const QString& raw : lines) {
        const QString line = trimmed(raw);
        if (line.isEmpty())
            continue;
        if (!chart.title) {
            // The title is what stands before the first bracket: "Song [72 bpm]" gives "Song" and
            // tempo 72. A line that starts with a bracket leaves no title, and the search goes on.
            const qsizetype bracket = line.indexOf(QLatin1Char('['));
            if (const QString title = trimmed(bracket < 0 ? line : line.left(bracket)); !title.isEmpty())
                chart.title = title;
            // A later tempo on the lines up to the title replaces an earlier one.
            if (const auto bpm = number(firstGroup(tempo, line)))
                chart.bpm = bpm;
            if (!chart.timeSig)
                chart.timeSig = firstGroup(timeSignaturePattern(), line);
            continue;
        }
        if (!chart.artist)
            if (const auto artist = firstGroup(bracketed, line)) {
                const QString lower = artist->toLower();
                // "[Chords]", "[Numbers]", "[72 bpm]" and "[Key of G]" name the sheet, not the artist.
                if (!lower.contains(QStringLiteral("bpm")) && !lower.contains(QStringLiteral("number")) && !lower.contains(QStringLiteral("chord"))
                    && !matches(key, *artist))
                    chart.artist = artist;
            }
        // Only a line of section names is an arrangement; a list of writers is none.
        if (line.count(QLatin1Char(',')) >= 2) {
            QStringList arrangement;
            // One piece that is no section name rejects the whole line.
            bool allSections = true;
            for (const QString& piece : line.split(QLatin1Char(','))) {
                const QString t = trimmed(piece);
                // Empty pieces, as after a closing comma, do not count against the line.
                if (t.isEmpty())
                    continue;
                // Codes and repeat marks are read first: "V1" and "C x2" are section names too.
                const QString name = normalizeSectionName(t);
                if (name.isEmpty() || (!isSongSelectLabel(name) && !labelLineName(name)))
                    allSections = false;
                else
                    arrangement << name;
            }
            // A later line that qualifies replaces an earlier arrangement.
            if (allSections)
                chart.arrangement = arrangement;
        }
        if (!chart.key)
            chart.key = firstGroup(key, line);
    }
}

// Tells whether a sheet line is to be dropped. It needs both forms of the line, because the
// normalized one has lost the dots that mark a chord line of numbers.
bool isSongSelectNoise(const QString& rawLine, const QString& line, const std::optional<QString>& title)
{
    static const QRegularExpression pageNumber = pattern(QStringLiteral("^\\d{1,3}$"));
    static const QRegularExpression pageOf = pattern(QStringLiteral("^Page:? *\\d+ *(?:/|of) *\\d+$"), QRegularExpression::CaseInsensitiveOption);
    if (line.contains(QStringLiteral("CCLI")) || line.startsWith(QChar(0x00A9)) || isCreditLine(line))
        return true;
    // The terms line, running page numbers and the writers line "Ann Lee | Bo Diaz".
    if (line.contains(QStringLiteral("SongSelect")) || line.startsWith(QStringLiteral("For use solely")) || matches(pageOf, line))
        return true;
    // A line that opens with a bar is music, which parseSongSelect keeps. Elsewhere a single empty
    // or chord piece is enough to show that the bars do not separate names.
    if (line.contains(QLatin1Char('|')) && !line.startsWith(QLatin1Char('|'))) {
        bool names = true;
        for (const QString& piece : line.split(QLatin1Char('|')))
            if (trimmed(piece).isEmpty() || isChordLine(trimmed(piece)))
                names = false;
        if (names)
            return true;
    }
    // A number with dots is a Nashville chord line with beat dots, not a page number.
    if (matches(pageNumber, line) && !rawLine.contains(QLatin1Char('.')))
        return true;
    // Three or more commas mark a list, whatever it names. One or two count only when the line
    // also repeats the title.
    const qsizetype commas = line.count(QLatin1Char(','));
    if (commas > 2)
        return true;
    // Every string contains the empty string, so without the isEmpty test an empty title would
    // drop each line with a comma.
    return title && !title->isEmpty() && line.contains(*title) && commas > 0;
}

// Splits a chord line at blanks and dots and notes where each chord starts, counted from 0:
// "G...C" gives G at 0 and C at 4. Lone bars are left out.
QList<ChordColumn> chordColumns(const QString& line)
{
    QList<ChordColumn> columns;
    ChordColumn current;
    bool inToken = false;
    // Closes the current token. Between tokens it does nothing, so a run of blanks adds no empty
    // chords.
    auto finish = [&] {
        if (inToken && current.chord != QLatin1String("|"))
            columns << current;
        inToken = false;
    };
    const QStringList chars = characters(line);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (isBlank(chars[i])) {
            finish();
            continue;
        }
        if (!inToken) {
            current = { i, {} };
            inToken = true;
        }
        current.chord += chars[i];
    }
    // A chord at the very end has no blank after it and would be lost without this call.
    finish();
    return columns;
}

// Writes chords that have no lyric below them as a line of their own: "G . . C" becomes "[G] [C]".
// The list is emptied afterwards, so no chord is written twice.
void flushChordLines(QStringList& waiting, ChartSections& sections)
{
    for (const QString& line : waiting) {
        QStringList chords;
        for (const ChordColumn& column : chordColumns(line))
            chords << QLatin1Char('[') + column.chord + QLatin1Char(']');
        if (const QString written = chords.join(QLatin1Char(' ')); !written.isEmpty())
            appendToLastSection(written, sections);
    }
    waiting.clear();
}

QList<ChordColumn> sortByColumnDescending(const QList<ChordColumn>& columns)
{
    QList<ChordColumn> sorted = columns;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ChordColumn& a, const ChordColumn& b) { return a.column > b.column; });
    return sorted;
}

// Moves a chord to the start of a word. In "Amazing grace" column 9 lies inside "grace" and goes
// back to 8, column 7 is the blank and goes forward to 8, and column 20 is past the end and gives
// 13, the length.
qsizetype lyricInsertIndex(const QStringList& lyricCharacters, qsizetype column)
{
    const qsizetype n = lyricCharacters.size();
    if (column < 1)
        return 0;
    if (column >= n)
        return n;
    qsizetype index = column;
    if (isBlank(lyricCharacters[index])) {
        while (index < n && isBlank(lyricCharacters[index]))
            ++index;
        return index;
    }
    while (index > 0 && !isBlank(lyricCharacters[index - 1]))
        --index;
    return index;
}

QString mergeChordsIntoLyric(const QStringList& waiting, const QString& lyric)
{
    // Insert positions are looked up in this unchanged copy, since the columns were counted before
    // any chord was inserted.
    const QStringList original = characters(lyric);
    QList<ChordColumn> columns;
    for (const QString& line : waiting)
        columns << chordColumns(line);
    // From the highest column down each insert is one splice and leaves the lower indexes valid.
    QStringList merged = original;
    // When two columns land on the same word, the left chord is inserted later and so ends up in
    // front, which keeps the reading order. Chords G at 0 and C at 8 over "Amazing grace" give
    // "[G]Amazing [C]grace".
    for (const ChordColumn& column : sortByColumnDescending(columns))
        merged.insert(lyricInsertIndex(original, column.column), QLatin1Char('[') + column.chord + QLatin1Char(']'));
    // Blanks are collapsed only now; doing it earlier would shift the lyric under its chords.
    return collapseBlanks(merged.join(QString()).replace(QLatin1Char('.'), QLatin1Char(' ')));
}

// Only runs of two or more blanks become one space; a single tab inside the text stays.
QString collapseBlanks(const QString& text)
{
    static const QRegularExpression blanks = pattern(QStringLiteral("[ \\t]{2,}"));
    QString collapsed = text;
    if (blanks.isValid())
        collapsed.replace(blanks, QStringLiteral(" "));
    return trimmed(collapsed);
}

ParsedChart parseSongSelect(const QStringList& lines)
{
    ParsedChart chart;
    chart.format = ChartFormat::songSelect;
    // Without any label this stays at the end: every line is then read as header and the body gets
    // no sections.
    qsizetype first = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (isSongSelectLabel(trimmed(QString(lines[i]).replace(QLatin1Char('.'), QLatin1Char(' '))))) {
            first = i;
            break;
        }
    readSongSelectHeader(lines.mid(0, first), chart);

    ChartSections sections;
    QStringList waiting;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        // The normalized form decides what kind of line it is; chord lines and lyrics are passed
        // on raw, with their columns intact.
        const QString line = normalizedSongSelectLine(raw);
        // The writers line stands by the copyright and CCLI lines, whatever separates the names.
        if (line.isEmpty() || isSongSelectNoise(raw, line, chart.title) || isWritersLine(lines, i))
            continue;
        if (isSongSelectLabel(line)) {
            // Has to come before the new section is appended, or the waiting chords would land in
            // the wrong one.
            flushChordLines(waiting, sections);
            QString name = normalizeSectionName(line);
            // "Misc 1" is a label the "(BRIDGE)" line after it names.
            if (line.startsWith(QStringLiteral("Misc"), Qt::CaseInsensitive)) {
                qsizetype next = i + 1;
                while (next < lines.size() && trimmed(lines[next]).isEmpty())
                    ++next;
                static const QRegularExpression named = pattern(QStringLiteral("^\\(([^()]+)\\)$"));
                if (next < lines.size())
                    if (const auto inner = firstGroup(named, trimmed(lines[next]))) {
                        if (const QString n = normalizeSectionName(*inner); !n.isEmpty())
                            name = n;
                        // Skips the line in parentheses, which would otherwise be read again as a
                        // lyric, even if it gave no usable name.
                        i = next;
                    }
            }
            sections.append({ name, {} });
            continue;
        }
        // The first label line may itself have been dropped as noise, so there may be no section
        // to add to yet.
        if (sections.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('|'))) {
            // Earlier chords are written first, so they stay above the bar line.
            flushChordLines(waiting, sections);
            appendToLastSection(line, sections);
        } else if (isChordLine(line)) {
            waiting << raw;
        } else {
            appendToLastSection(mergeChordsIntoLyric(waiting, raw), sections);
            waiting.clear();
        }
    }
    // Chords after the last lyric line have nothing left to merge into.
    flushChordLines(waiting, sections);

    chart.body = composeBody(sections);
    if (chart.arrangement.isEmpty())
        chart.arrangement = sectionNames(sections);
    return chart;
}

// Both marks are required, in any order and on any line; "Words=" alone is not enough.
bool isSongSelectUsr(const QStringList& lines)
{
    bool file = false, words = false;
    for (const QString& line : lines) {
        const QString t = trimmed(line);
        file = file || t == QLatin1String("[File]") || t.startsWith(QStringLiteral("Type=SongSelect"));
        words = words || t.startsWith(QStringLiteral("Words="));
    }
    return file && words;
}

ParsedChart parseSongSelectUsr(const QStringList& lines)
{
    ParsedChart chart;
    chart.format = ChartFormat::songSelect;
    QHash<QString, QString> values;
    // The first line with a given name wins. The cut is at the first "=", so a value may hold more
    // of them; lines without one, or starting with it, are ignored.
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !values.contains(trimmed(line.left(eq))))
            values.insert(trimmed(line.left(eq)), line.mid(eq + 1));
    }
    const auto value = [&](const char* name) -> std::optional<QString> {
        const QString v = trimmed(values.value(QString::fromLatin1(name)));
        return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
    };
    chart.title = value("Title");
    chart.artist = value("Author");
    // The separators "/t" and "/n" are literally a slash and a letter, not control characters:
    // "G/tA" gives "G".
    if (const auto keys = value("Keys"))
        chart.key = trimmed(keys->split(QStringLiteral("/t")).constFirst());
    // Fields and Words run in parallel: the label at index i belongs to the text at index i.
    const QStringList fields = values.value(QStringLiteral("Fields")).split(QStringLiteral("/t"));
    const QStringList words = values.value(QStringLiteral("Words")).split(QStringLiteral("/t"));
    ChartSections sections;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString field = i < fields.size() ? trimmed(fields[i]) : QString();
        QString name = normalizeSectionName(field);
        // A missing or unusable label is replaced by the position, so the third text becomes
        // "Verse 3".
        if (name.isEmpty())
            name = QStringLiteral("Verse ") + QString::number(i + 1);
        ChartSection section { name, {} };
        for (const QString& line : words[i].split(QStringLiteral("/n")))
            if (const QString t = collapseBlanks(line); !t.isEmpty())
                section.lines << t;
        // A labelled section stays even without text. One with neither is dropped, as happens when
        // "Words" is empty.
        if (!section.lines.isEmpty() || !field.isEmpty())
            sections << section;
    }
    chart.body = composeBody(sections);
    chart.arrangement = sectionNames(sections);
    return chart;
}

} // namespace ChartParser
