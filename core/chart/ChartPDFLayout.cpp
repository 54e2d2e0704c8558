// Reading positioned fragments as a chart: song maps of section codes and notes, and Chart Pro
// chord charts whose chords land before the lyric character they stand over.
#include "chart/ChartPDFImport.h"

#include "chart/ChartPatterns.h"
#include "chart/ChartProParser.h"
#include "chart/ChordsOverLyricsParser.h"
#include "chart/TextChartParsers.h"
#include "foundation/Text.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace ChartPDFImport {

namespace {

// The sort is stable, so fragments that start at the same x keep the order they came in. The
// parsers below rely on this left-to-right order: the first fragment is the candidate label and
// the last one gives the line's end.
PageFragments sortedByX(PageFragments line)
{
    std::stable_sort(line.begin(), line.end(), [](const Frag& a, const Frag& b) { return a.x < b.x; });
    return line;
}

// Joins with one blank however wide the printed gap is, so the label and noise tests see ordinary
// text. The caller sorts first; the columns are lost here, and code that needs them works on the
// fragments instead.
QString lineText(const PageFragments& sortedLine)
{
    QStringList texts;
    for (const Frag& f : sortedLine)
        texts << f.text;
    return texts.join(QLatin1Char(' '));
}

QString trim(const QString& text)
{
    return tressom::trimSpacesTabs(text);
}

bool isWholeChord(const QString& text)
{
    return !text.isEmpty() && ChartParser::matches(ChartParser::chordRegex(), text);
}

bool opensWithNumber(const QString& text)
{
    return !text.isEmpty() && text.at(0).isNumber();
}

// A chord with accent or stop marks after it ("G7!", "C>"): it stands in a chord row, and the
// cleaning later names and drops it.
bool isMarkedChord(const QString& t)
{
    // For "G7!" end moves from 3 to 2 and "G7" is tested. A token without a mark fails end <
    // t.size(), and one made only of marks fails end > 0.
    qsizetype end = t.size();
    while (end > 0 && QStringLiteral("!*>^").contains(t.at(end - 1)))
        --end;
    return end < t.size() && end > 0 && isWholeChord(t.left(end));
}

// The test for one token of a chord row: a chord, a suffix printed apart from its root, a marked
// chord, or a run of at least two chords glued together. A split into a single piece does not
// count.
bool isChordLike(const QString& token)
{
    const QString t = trim(token);
    if (isWholeChord(t) || ChartParser::isChordSuffix(token) || isMarkedChord(t))
        return true;
    const auto split = ChartParser::splitGluedChords(token);
    return split && split->size() >= 2;
}

// "| C | Am | F | G |": bars with chords, repeat signs or beat dots between them.
bool isBarRow(const QStringList& tokens)
{
    // The row has to open with a bar, and at least one chord has to stand in it: a row of bars,
    // dots and repeat signs alone returns false, as does one with a foreign word in it.
    if (tokens.isEmpty() || !tokens.first().startsWith(QLatin1Char('|')))
        return false;
    bool chord = false;
    for (const QString& t : tokens) {
        if (t == QLatin1String("|") || t == QLatin1String("||") || t == QLatin1String(".") || t == QLatin1String("%"))
            continue;
        if (!isChordLike(t))
            return false;
        chord = true;
    }
    return chord;
}

// The codes are upper case and carry no number; sectionCodeName strips the digits and raises the
// letters before it looks here.
const QSet<QString>& sectionCodes()
{
    static const QSet<QString> codes{"I", "V", "C", "PC", "B", "RF", "REF", "TG", "T", "E", "O", "INT", "INTER",
        "INST", "VP", "VAMP", "TA", "PRE"};
    return codes;
}

// Visits a page column by column, so a left column is finished before the right one starts and
// lines side by side are not joined. The tolerance decides how far apart in y two fragments of one
// line may stand.
template <typename Visit>
void walkLines(const std::vector<PageFragments>& pages, double tolerance, Visit visit)
{
    for (const PageFragments& page : pages)
        for (const PageFragments& column : splitColumns(page))
            for (const PageFragments& line : groupLines(column, tolerance))
                visit(sortedByX(line));
}

} // namespace

std::optional<QString> sectionCodeName(const QString& text)
{
    static const QRegularExpression shape = ChartParser::pattern(QStringLiteral("^[A-Za-z]{1,4}\\d*$"));
    const QString t = trim(text);
    if (!ChartParser::matches(shape, t))
        return std::nullopt;
    // The digits are left out of the lookup but not of the name: for "V1" the letters end at 1,
    // "V" is looked up, and the whole "V1" is normalized.
    qsizetype letters = 0;
    while (letters < t.size() && t.at(letters).isLetter())
        ++letters;
    if (!sectionCodes().contains(t.left(letters).toUpper()))
        return std::nullopt;
    return ChartParser::normalizeSectionName(t);
}

std::optional<QList<ChartSectionCue>> parseSongMap(const std::vector<PageFragments>& pages)
{
    // The first pass only counts. One spelled-out heading, or fewer than four lines opening with a
    // code, rules a song map out, so a chord chart with a stray "C" or "B" at a line's start is
    // not taken for one. Both passes use the same tolerance and so see the same lines.
    int headings = 0, codes = 0;
    walkLines(pages, 12, [&](const PageFragments& line) {
        if (ChartParser::chartProSectionLabel(trim(lineText(line))))
            ++headings;
        if (!line.empty() && sectionCodeName(line.front().text))
            ++codes;
    });
    if (headings > 0 || codes < 4)
        return std::nullopt;

    QList<ChartSectionCue> cues;
    walkLines(pages, 12, [&](const PageFragments& line) {
        if (line.empty())
            return;
        const auto name = sectionCodeName(line.front().text);
        if (!name)
            return;
        QStringList note;
        // Only fragments starting more than 8 units right of the code's start are notes. With the
        // code at 50, a fragment at 56 is left out and one at 60 is kept. A code without notes
        // still gives a cue, with an empty note.
        for (size_t i = 1; i < line.size(); ++i)
            if (line[i].x > line.front().x + 8)
                note << line[i].text;
        cues.append({*name, note.join(QLatin1Char(' '))});
    });
    if (cues.isEmpty())
        return std::nullopt;
    return cues;
}

std::vector<PositionedChord> positionedChords(PageFragments line)
{
    QList<ChartParser::PositionedToken> tokens;
    for (const Frag& f : sortedByX(std::move(line))) {
        // With measured positions each piece of a padded chord row stands where it was printed.
        const bool placed = f.charX.size() == size_t(f.text.size());
        // The search for each piece goes on from the end of the one before, so a repeated chord
        // finds its own place: in "G  G" the first is found at 0 and the second, searched from 1,
        // at 3. Searching from the start would put both over the same character.
        qsizetype at = 0;
        for (const QString& piece : f.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            at = f.text.indexOf(piece, at);
            const double pieceX = placed && at >= 0 ? f.charX[size_t(at)] : f.x;
            if (at >= 0)
                at += piece.size();
            const auto split = ChartParser::splitGluedChords(piece);
            if (split && !split->isEmpty()) {
                const double k = double(split->size());
                for (qsizetype i = 0; i < split->size(); ++i)
                    tokens.append({split->at(i), f.x + double(i) * f.w / k});
            } else {
                tokens.append({piece, pieceX});
            }
        }
    }
    std::vector<PositionedChord> chords;
    for (const auto& token : ChartParser::mergePositionedSuffixTokens(tokens))
        chords.push_back({token.text, token.x});
    return chords;
}

QString placeChordsOverLyric(PageFragments line, std::vector<PositionedChord> pending, bool atColumn)
{
    struct Ch {
        QString ch;
        double x;
        bool isSpace;
    };
    // The lyric is flattened to single characters with their x. Each chord then picks one
    // character, its bracket goes into the slot before that character, and slots and characters
    // are written out in turn. Nothing is inserted into the text while chords are still being
    // placed, so the indexes stay valid.
    std::vector<Ch> chars;
    line = sortedByX(std::move(line));
    for (size_t i = 0; i < line.size(); ++i) {
        const Frag& f = line[i];
        // Fragments that touch are one word: no blank goes between them.
        const bool touches = i > 0 && !f.afterBlank && !f.charX.empty() && !line[i - 1].charX.empty()
            && f.x - (line[i - 1].x + line[i - 1].w) <= 0.5;
        // With measured positions the blank starts where the fragment before it ends.
        const bool measuredPair = i > 0 && !f.charX.empty() && !line[i - 1].charX.empty();
        // The position of this blank counts only in column mode, where a chord may land on it; the
        // nearest-character search passes over blanks.
        if (i > 0 && !touches)
            chars.push_back({QStringLiteral(" "), measuredPair ? line[i - 1].x + line[i - 1].w : f.x - 0.1, true});
        const QStringList cs = ChartParser::characters(f.text);
        const double n = double(cs.size());
        const bool placed = f.charX.size() == size_t(f.text.size());
        // charX has an entry for each UTF-16 unit, while cs holds whole characters. A character of
        // two units moves unit on by two; indexing by j would shift every position after it.
        // Without measured positions the width is shared out: 5 characters over 50 units from x
        // 100 stand at 100, 110, 120, 130 and 140.
        qsizetype unit = 0;
        for (qsizetype j = 0; j < cs.size(); ++j) {
            const double x = placed ? f.charX[size_t(unit)] : f.x + double(j) * f.w / n;
            chars.push_back({cs[j], x, cs[j].trimmed().isEmpty()});
            unit += cs[j].size();
        }
    }
    // Chords that pick the same character are appended to one slot, so they have to come in from
    // left to right to be written in the order they are played.
    std::stable_sort(pending.begin(), pending.end(),
        [](const PositionedChord& a, const PositionedChord& b) { return a.x < b.x; });
    // With no character to stand over, the chords become a line of their own. Past this point
    // chars is not empty, which the use of line.back() and gaps[target] below depends on.
    if (chars.empty()) {
        QStringList out;
        for (const auto& chord : pending)
            out << QLatin1Char('[') + chord.text + QLatin1Char(']');
        return out.join(QLatin1Char(' '));
    }
    std::vector<QString> gaps(chars.size() + 1);
    // A single fragment without measured positions switches the whole line to the
    // nearest-character search, as evenly spread positions are too rough to tell a blank from the
    // letter beside it.
    atColumn = atColumn && std::all_of(line.begin(), line.end(), [](const Frag& f) { return !f.charX.empty(); });
    const double lineEnd = line.back().x + line.back().w;
    QString tail;
    for (const auto& chord : pending) {
        if (atColumn) {
            // With the line ending at 200, a chord at 199.6 follows the lyric as " [C]", while one
            // at 199 is still placed inside it.
            if (chord.x >= lineEnd - 0.5) {
                tail += QStringLiteral(" [") + chord.text + QLatin1Char(']');
                continue;
            }
            // The character the chord starts over, blanks included; a chord a little short of a
            // letter (a padded chord row) still starts on it.
            size_t target = 0;
            // The last character starting no more than 1.5 units right of the chord wins. With
            // characters at 100, 106 and 112, a chord at 105 lands on the second, since 106 is
            // within 106.5. A chord left of the whole line keeps target 0.
            for (size_t i = 0; i < chars.size(); ++i)
                if (chars[i].x <= chord.x + 1.5)
                    target = i;
            gaps[target] += QLatin1Char('[') + chord.text + QLatin1Char(']');
            continue;
        }
        // Without column mode the chord goes to the nearest character that is not blank. The
        // strict comparison gives a tie to the left one, and a line of blanks only leaves the
        // target at 0.
        size_t target = 0;
        bool found = false;
        double best = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (chars[i].isSpace)
                continue;
            const double distance = std::abs(chars[i].x - chord.x);
            if (!found || distance < best) {
                found = true;
                best = distance;
                target = i;
            }
        }
        QString& slot = gaps[target];
        slot += QLatin1Char('[') + chord.text + QLatin1Char(']');
        // A chord well left of its character stands over the gap before the word.
        if (chars[target].x - chord.x > 8)
            slot += QLatin1Char(' ');
    }
    QString out;
    for (size_t i = 0; i < chars.size(); ++i)
        out += gaps[i] + chars[i].ch;
    out += gaps.back() + tail;
    return out;
}

// Writes the waiting chords as one line, "[G] [C]", in the order they were collected. They are
// cleared afterwards, so the callers can flush at every boundary without writing a chord twice;
// with none waiting no line is added.
void flushPendingChords(std::vector<PositionedChord>& pending, QStringList& bodyLines)
{
    if (pending.empty())
        return;
    QStringList out;
    for (const auto& chord : pending)
        out << QLatin1Char('[') + chord.text + QLatin1Char(']');
    bodyLines << out.join(QLatin1Char(' '));
    pending.clear();
}

// Works page by page in three steps whose order matters: noise is removed, the first page loses
// its title block, and only then are columns split, so that a footer or title running across the
// page has no say in where the columns lie. The chord rows found are held in pending until a lyric
// line takes them or a boundary flushes them.
Layout parseChartProLayout(const std::vector<PageFragments>& pages)
{
    QStringList bodyLines;
    QList<ChartSectionCue> cues;
    for (size_t p = 0; p < pages.size(); ++p) {
        // Footers, page numbers and credits go first.
        PageFragments working;
        for (const PageFragments& line : groupLines(pages[p], 6)) {
            const PageFragments sorted = sortedByX(line);
            if (ChartParser::isChartProNoise(lineText(sorted)))
                continue;
            working.insert(working.end(), sorted.begin(), sorted.end());
        }
        // The title block of the first page, above its topmost heading, is not chart.
        if (p == 0) {
            // y grows upwards, so the topmost heading has the largest y; all columns are searched
            // for it. With the heading at 700, a title at 740 goes, while a fragment of the
            // heading's own line at 700.8 stays thanks to the extra unit. A page without a heading
            // is kept whole.
            std::optional<double> top;
            for (const PageFragments& column : splitColumns(working))
                for (const PageFragments& line : groupLines(column, 6))
                    if (ChartParser::chartProSectionLabel(trim(lineText(sortedByX(line)))))
                        for (const Frag& f : line)
                            top = top ? std::max(*top, f.y) : f.y;
            if (top) {
                PageFragments kept;
                for (const Frag& f : working)
                    if (f.y <= *top + 1)
                        kept.push_back(f);
                working = std::move(kept);
            }
        }
        for (const PageFragments& column : splitColumns(working)) {
            const auto lines = groupLines(column, 6);
            // These start afresh in each column: chords left at the foot of one column are flushed
            // there and do not land on the first lyric of the next.
            std::vector<PositionedChord> pending;
            bool chordPending = false, afterHeading = false;
            for (const PageFragments& unsorted : lines) {
                const PageFragments line = sortedByX(unsorted);
                const QString text = lineText(line);
                const QString trimmedText = trim(text);
                if (const auto name = ChartParser::chartProSectionLabel(trimmedText)) {
                    // The flush comes before the heading is written, so chords still waiting stay
                    // in the section they were printed in.
                    flushPendingChords(pending, bodyLines);
                    bodyLines << QLatin1Char('{') + *name + QLatin1Char('}');
                    cues.append({*name, QString()});
                    afterHeading = true;
                    chordPending = false;
                    continue;
                }
                // Asked again because the first check read lines across the whole page: noise
                // standing beside text of the other column shows itself only once the columns are
                // split.
                if (ChartParser::isChartProNoise(text))
                    continue;
                QStringList tokens;
                for (const Frag& f : line)
                    tokens << ChartParser::splitOnBlanks(f.text);
                // A row of a bar grid stays whole, bars and all, as the chord line it is.
                if (isBarRow(tokens)) {
                    flushPendingChords(pending, bodyLines);
                    bodyLines << tokens.join(QLatin1Char(' '));
                    chordPending = false;
                    afterHeading = false;
                    continue;
                }
                // std::all_of is true for an empty list, so a line without tokens has to be ruled
                // out first.
                const bool chordLine = !tokens.isEmpty() && std::all_of(tokens.begin(), tokens.end(), isChordLike);
                if (chordLine) {
                    // Two chord rows in a row: the first has no lyric under it and is written as a
                    // line of its own, or its chords would be mixed by x with those of the second.
                    if (chordPending)
                        flushPendingChords(pending, bodyLines);
                    for (auto& chord : positionedChords(line))
                        pending.push_back(std::move(chord));
                    chordPending = true;
                    afterHeading = false;
                    continue;
                }
                // afterHeading stays set here, so lines under a heading are collected as its note
                // until a chord or bar row ends the run: "Softly" and then "Drums in" give
                // "Softly; Drums in". Waiting chords are left alone and go to the next lyric line.
                // A note before the first heading has no cue to join and is left out.
                if (ChartParser::isPerformanceNote(text) || afterHeading) {
                    if (!cues.isEmpty()) {
                        QString& note = cues.last().note;
                        note = note.isEmpty() ? trimmedText : note + QStringLiteral("; ") + trimmedText;
                    }
                    continue;
                }
                bodyLines << placeChordsOverLyric(line, std::move(pending));
                // A moved-from vector holds an unspecified content; clearing it makes sure the
                // next line starts without chords.
                pending.clear();
                chordPending = false;
                afterHeading = false;
            }
            flushPendingChords(pending, bodyLines);
        }
    }
    return {bodyLines.join(QLatin1Char('\n')), cues};
}

// Two passes: the first counts the brackets to learn whether the chart is written in numbers, the
// second drops those that are no chords. Lines starting with "{" are headings and take part in
// neither. Text outside the brackets is kept as it is.
QString cleanChordBrackets(const QString& body)
{
    const QStringList lines = body.split(QLatin1Char('\n'));
    const QRegularExpression& bracket = ChartParser::bracketRegex();
    int total = 0, digitLed = 0;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('{')))
            continue;
        for (auto it = bracket.globalMatch(line); it.hasNext();) {
            const QString content = trim(it.next().captured(1));
            ++total;
            if (opensWithNumber(content))
                ++digitLed;
        }
    }
    // Both limits have to hold: 6 number chords among 15 brackets make 0.4 and pass, 6 among 16
    // make 0.375 and do not, and 5 among 5 are too few.
    const bool numberChart = digitLed >= 6 && double(digitLed) / double(std::max(total, 1)) >= 0.4;

    QStringList kept;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('{'))) {
            kept << line;
            continue;
        }
        QString rebuilt;
        qsizetype from = 0;
        for (auto it = bracket.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            rebuilt += line.mid(from, m.capturedStart(0) - from);
            const QString content = trim(m.captured(1));
            if (isWholeChord(content) && (numberChart || !opensWithNumber(content)))
                rebuilt += m.captured(0);
            from = m.capturedEnd(0);
        }
        rebuilt += line.mid(from);
        // A line that held nothing but dropped brackets disappears with them, while a line that
        // was blank to begin with stays as a spacer.
        if (!trim(rebuilt).isEmpty() || trim(line).isEmpty())
            kept << rebuilt;
    }
    return kept.join(QLatin1Char('\n'));
}

// Has to read the body before cleanChordBrackets does, which takes away the very tokens named
// here. Tokens are remembered by their text over the whole body, so each is reported with the
// first line it stands in.
QStringList chordWarnings(const QString& body)
{
    QStringList warnings;
    QSet<QString> reported;
    const QRegularExpression& bracket = ChartParser::bracketRegex();
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('{')))
            continue;
        for (auto it = bracket.globalMatch(line); it.hasNext();) {
            const QString c = trim(it.next().captured(1));
            if (c.isEmpty() || reported.contains(c))
                continue;
            const QStringList cs = ChartParser::characters(c);
            bool suspiciousOne = false;
            // A last "1" right after a chord is reported even where the chord pattern accepts the
            // token. For "E1" the stem "E" is a chord, so it is named; in "C11" a digit stands
            // before the last "1" and in "G/1" a slash does, so neither counts as suspicious.
            if (cs.size() >= 2 && cs.last() == QLatin1String("1")) {
                const QString before = cs[cs.size() - 2];
                const QString stem = trim(cs.mid(0, cs.size() - 1).join(QString()));
                suspiciousOne = !before.at(0).isNumber() && before != QLatin1String("/") && isWholeChord(stem);
            }
            if (isWholeChord(c) && !suspiciousOne)
                continue;
            reported.insert(c);
            const QStringList lineChars = ChartParser::characters(trim(line));
            // Up to 44 characters of the line are quoted; from 45 on the cut is marked with an
            // ellipsis. Counting characters rather than UTF-16 units keeps the cut from splitting
            // one.
            QString shown = lineChars.mid(0, 44).join(QString());
            if (lineChars.size() >= 45)
                shown += QStringLiteral("…");
            warnings << QStringLiteral("Check chord [") + c + QStringLiteral("]: “") + shown + QStringLiteral("”");
        }
    }
    return warnings;
}

namespace {

bool isChordRowLine(const PageFragments& line)
{
    QStringList tokens;
    for (const Frag& f : line)
        tokens << ChartParser::splitOnBlanks(f.text);
    // Bars are taken off before the test, so "| G | C |" counts as a chord row and a row of bars
    // alone does not.
    tokens.removeIf([](const QString& t) { return t == QLatin1String("|") || t == QLatin1String("||"); });
    return !tokens.isEmpty() && std::all_of(tokens.begin(), tokens.end(), isChordLike);
}

// Footers and credits of SongSelect and Chart Pro sheets, running page numbers.
bool isSheetNoise(const QString& text, const ParsedChart& chart)
{
    // Matches "3", "Page: 1/2" and "2 of 4", but only as the whole line, so a lyric with a number
    // in it stays.
    static const QRegularExpression pageNumber = ChartParser::pattern(QStringLiteral("^(?:Page:? *)?\\d+(?: *(?:/|of) *\\d+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return ChartParser::isSongSelectNoise(text, text, chart.title) || ChartParser::isChartProNoise(text)
        || ChartParser::matches(pageNumber, text);
}

// A line of the title block: the title, the artist, a key, tempo, time or capo line, an
// arrangement line or a list of writers.
bool isTitleBlockLine(const QString& text, const ParsedChart& chart)
{
    static const QRegularExpression meta = ChartParser::pattern(
        QStringLiteral("^\\[?(?:key|tempo|time|capo|bpm)\\b|\\bbpm\\b|^\\[key of"), QRegularExpression::CaseInsensitiveOption);
    // Two commas are enough for a list of writers, and a lyric such as "Holy, holy, holy" has them
    // too. That is why the caller asks only while the title block is still open.
    return (chart.title && text == *chart.title) || (chart.artist && text == *chart.artist) || ChartParser::matches(meta, text)
        || text.count(QLatin1Char(',')) >= 2;
}

struct MarginLabel {
    QString name;
    size_t fragments = 0; // the label's, at the line's start
};

// The section name of a label standing apart at a line's start, left of its lyric: the gap
// after it is at least three of its own characters wide. A printer may set each of its words
// apart ("Verse", "1"): words closer than that are one label.
std::optional<MarginLabel> marginLabel(const PageFragments& sortedLine)
{
    const auto charWidth = [](const Frag& f) { return f.w / double(std::max<qsizetype>(f.text.size(), 1)); };
    const auto end = [&](const Frag& f) { return f.charX.empty() ? f.x + f.w : f.charX.back() + charWidth(f); };
    QString text;
    // Say "Verse" is 30 wide from x 50, "1" is 6 wide at 84 and the lyric starts at 120. The gap
    // of 4 after "Verse" is under 3 × 6, so the words are joined; the gap of 30 after "1" is not,
    // and "Verse 1" is tested with a count of 2. The first wide gap decides. The loop stops short
    // of the last fragment, so a label always leaves some lyric behind it.
    for (size_t count = 1; count < sortedLine.size() && count <= 3; ++count) {
        const Frag& last = sortedLine[count - 1];
        text += (count > 1 ? QStringLiteral(" ") : QString()) + trim(last.text);
        if (sortedLine[count].x - end(last) < 3 * charWidth(last))
            continue;
        if (trim(text).isEmpty())
            return std::nullopt;
        std::optional<QString> name = ChartParser::labelLineName(trim(text));
        if (!name)
            name = ChartParser::chartProSectionLabel(trim(text));
        if (!name)
            return std::nullopt;
        return MarginLabel{*name, count};
    }
    return std::nullopt;
}

// A bold label printed at the start of a section's first lyric line ("Chorus: Swing low"): its
// section name, with the label's characters taken off the line.
std::optional<QString> takeInlineLabel(PageFragments& sortedLine)
{
    if (sortedLine.empty())
        return std::nullopt;
    // The label may be spread over several fragments, so it is looked for in the joined line. The
    // blanks added here have to match those counted in the loop below, or the cut would be off by
    // one for each fragment.
    QString joined;
    for (const Frag& f : sortedLine)
        joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + f.text;
    const qsizetype colon = joined.indexOf(QLatin1Char(':'));
    // The colon has to stand at index 1 to 40 with a blank after it, so "10:30" is no label. A
    // bare "Chorus:" is turned down as well and left to the caller's test for heading lines. The
    // line is not changed unless a label is found.
    if (colon <= 0 || colon > 40 || colon + 1 >= joined.size() || !joined.at(colon + 1).isSpace())
        return std::nullopt;
    const auto name = ChartParser::labelLineName(joined.left(colon + 1));
    if (!name || trim(joined.mid(colon + 1)).isEmpty())
        return std::nullopt;
    // Characters to drop: the label, its colon and the blanks after it.
    qsizetype drop = colon + 1;
    while (drop < joined.size() && joined.at(drop).isSpace())
        ++drop;
    PageFragments kept;
    qsizetype at = 0;
    for (const Frag& f : sortedLine) {
        if (at > 0)
            ++at; // the blank joined between fragments
        const qsizetype start = at;
        at += f.text.size();
        // For "Chorus: Swing low" drop is 8. Printed as two fragments, the first ends at 7 and
        // goes, and the second starts at 8 and stays whole. Printed as one, it is cut at 8.
        if (at <= drop)
            continue;
        if (start >= drop) {
            kept.push_back(f);
            continue;
        }
        const qsizetype cut = drop - start;
        Frag rest = f;
        rest.text = f.text.mid(cut);
        const double n = double(std::max<qsizetype>(f.text.size(), 1));
        // The remaining text keeps its printed place, so chords above it still meet the same
        // characters. Without measured positions, 17 characters over 170 units from x 100, cut at
        // 8, leave a fragment at 180 that is 90 wide; the right edge stays at 270.
        const double x = f.charX.size() == size_t(f.text.size()) ? f.charX[size_t(cut)] : f.x + f.w * double(cut) / n;
        if (!rest.charX.empty())
            rest.charX.erase(rest.charX.begin(), rest.charX.begin() + cut);
        rest.w = f.x + f.w - x;
        rest.x = x;
        rest.afterBlank = true;
        kept.push_back(std::move(rest));
    }
    sortedLine = std::move(kept);
    return name;
}

// One bracket with a whole chord in it is enough; a heading such as "[Chorus]" does not make a
// line a bracket line.
bool hasBracketChord(const QString& text)
{
    for (auto it = ChartParser::bracketRegex().globalMatch(text); it.hasNext();)
        if (isWholeChord(trim(it.next().captured(1))))
            return true;
    return false;
}

} // namespace

// Only counts and changes nothing; parseDocument uses the counts to decide whether the pages are
// read as a chord sheet. A line with bracketed chords is counted as such and is not tested as a
// chord row too.
SheetEvidence chordSheetEvidence(const std::vector<PageFragments>& pages)
{
    SheetEvidence evidence;
    for (const PageFragments& page : pages) {
        for (const PageFragments& column : splitColumns(page)) {
            const auto lines = groupLines(column, 6);
            for (size_t i = 0; i < lines.size(); ++i) {
                const PageFragments line = sortedByX(lines[i]);
                const QString text = trim(lineText(line));
                if (hasBracketChord(text)) {
                    ++evidence.bracketLines;
                    continue;
                }
                if (!isChordRowLine(line) || i + 1 >= lines.size())
                    continue;
                const PageFragments below = sortedByX(lines[i + 1]);
                const QString next = trim(lineText(below));
                // The line below has to be a lyric: a chord row over another chord row, over a
                // heading or at the foot of a column is no evidence, as a chart without chords
                // over words can show those too.
                if (!next.isEmpty() && !isChordRowLine(below) && !ChartParser::labelLineName(next)
                    && !ChartParser::chartProSectionLabel(next))
                    ++evidence.chordRowsOverLyrics;
            }
        }
    }
    return evidence;
}

ChordLayout parseChordRowLayout(const std::vector<PageFragments>& pages, const ParsedChart& chart)
{
    static const QRegularExpression misc = ChartParser::pattern(QStringLiteral("^Misc\\s*\\d*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression parenthesised = ChartParser::pattern(QStringLiteral("^\\(([^()]+)\\)$"));
    // The sections and the started flag live across columns and pages, so a section goes on over a
    // page break and the title block ends just once. The waiting chords belong to one column.
    ChartParser::ChartSections sections;
    bool started = false; // a heading or a chord row was seen: the title block is over
    for (const PageFragments& page : pages) {
        for (const PageFragments& column : splitColumns(page)) {
            const auto lines = groupLines(column, 6);
            std::vector<PositionedChord> pending;
            // Chords without a lyric go to the section that is last at that moment, so a flush has
            // to come before a new section is appended. With no section yet they open an "Intro".
            const auto flush = [&] {
                QStringList written;
                flushPendingChords(pending, written);
                if (written.isEmpty())
                    return;
                if (sections.isEmpty())
                    sections.append({QStringLiteral("Intro"), {}});
                ChartParser::appendToLastSection(written.first(), sections);
            };
            for (size_t i = 0; i < lines.size(); ++i) {
                PageFragments line = sortedByX(lines[i]);
                QString text = trim(lineText(line));
                if (text.isEmpty() || isSheetNoise(text, chart))
                    continue;
                // A label in the left margin names the section its line opens; the chords
                // above stay with the line's lyric.
                if (const auto margin = marginLabel(line)) {
                    sections.append({margin->name, {}});
                    started = true;
                    // marginLabel reports a label only when a fragment follows it, so the line
                    // keeps at least its lyric after this.
                    line.erase(line.begin(), line.begin() + long(margin->fragments));
                    text = trim(lineText(line));
                }
                // A bold label at the start of the line's lyric names its section the same way.
                if (const auto inlineLabel = takeInlineLabel(line)) {
                    sections.append({*inlineLabel, {}});
                    started = true;
                    text = trim(lineText(line));
                }
                std::optional<QString> name = ChartParser::labelLineName(text);
                if (!name && ChartParser::matches(misc, text)) {
                    name = ChartParser::normalizeSectionName(text);
                    // "Misc 1" is named by the "(BRIDGE)" line under it.
                    if (i + 1 < lines.size())
                        if (const auto inner = ChartParser::firstGroup(parenthesised, trim(lineText(sortedByX(lines[i + 1]))))) {
                            name = ChartParser::normalizeSectionName(*inner);
                            // The line in brackets has given its name and is skipped; otherwise it
                            // would be read again as a lyric. Without such a line the section
                            // keeps its "Misc" name.
                            ++i;
                        }
                }
                if (!name)
                    name = ChartParser::chartProSectionLabel(text);
                if (name) {
                    flush();
                    sections.append({*name, {}});
                    started = true;
                    continue;
                }
                if (isChordRowLine(line)) {
                    flush();
                    // Bars come back from positionedChords as tokens of their own and would be
                    // printed as "[|]" if they were kept.
                    for (auto& chord : positionedChords(line))
                        if (chord.text != QLatin1String("|") && chord.text != QLatin1String("||"))
                            pending.push_back(std::move(chord));
                    started = true;
                    continue;
                }
                // A skipped tab staff line does not touch the waiting chords, which go on to the
                // next lyric line. Any other line that gets past this point ends the title block,
                // so later lines with commas or a tempo are kept as lyrics.
                if ((!started && isTitleBlockLine(text, chart)) || ChartParser::isTabStaffLine(text))
                    continue;
                started = true;
                if (sections.isEmpty())
                    sections.append({QStringLiteral("Verse"), {}});
                // Blanks are collapsed only after the chords are in place, because the placing
                // needs the characters as they were printed.
                ChartParser::appendToLastSection(ChartParser::collapseBlanks(placeChordsOverLyric(line, std::move(pending), true)), sections);
                pending.clear();
            }
            // Chords at the foot of a column are written here, before pending goes out of scope
            // and they are lost.
            flush();
        }
    }
    return {ChartParser::composeBody(sections), ChartParser::sectionNames(sections)};
}

} // namespace ChartPDFImport
