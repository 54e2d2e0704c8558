/*
 * Turns the lines of a chart into header fields, a body of named sections and an arrangement.
 * parseChartPro reads the header from all lines first, then walks them once, and the order of its
 * tests matters because one line can pass several. Noise is dropped, a heading opens a section,
 * and before the first heading only a roadmap is looked for. Chords wait in a list until a lyric
 * line takes them in front of its text, or until a heading or the end writes them out on a line of
 * their own.
 */
#include "chart/ChartProParser.h"

#include "chart/ChordsOverLyricsParser.h"
#include "foundation/Text.h"

#include <algorithm>

namespace ChartParser {

namespace {

const QString& vendorDomain()
{
    static const QString domain = QString::fromLatin1(chartVendorDomain);
    return domain;
}

const QString& vendorSpanishDomain()
{
    static const QString domain = QString::fromLatin1(chartVendorSpanishDomain);
    return domain;
}

struct NoisePatterns {
    QRegularExpression page = pattern(QStringLiteral("\\b(?:Page|Página|Pagina|Pág\\.?|Seite|Pagina)\\s*:?\\s*\\d+\\s*/\\s*\\d+"));
    // Anchored at the start of the line, unlike the other three patterns, so a lyric with such a
    // word and colon further in is not dropped by it.
    QRegularExpression credits = pattern(QStringLiteral("^(?:Writers|As recorded by|Compositores|Compositor|Autores|Escrito por)\\s*:"));
    QRegularExpression recordedBy = pattern(
        QStringLiteral("(?:Según lo registrado por|Como (?:lo )?grabó|Como grabado por|Tel qu'enregistré par|Como gravado por)\\s*:"));
    QRegularExpression keyTempo = pattern(QStringLiteral("(?:Key|Tono|Tonalidad|Clave|Tonalité|Tom)\\s*:\\s*.+Tempo\\s*:"));
};

const NoisePatterns& noisePatterns()
{
    static const NoisePatterns patterns;
    return patterns;
}

const QRegularExpression& headingPattern()
{
    // In "CHORUS 2x" the lookahead refuses the 2 because an x follows, so the captured name is
    // "CHORUS" and the count goes to the second group. In "VERSE 2" the number stays part of the
    // name.
    static const QRegularExpression heading = pattern(QStringLiteral("^(?:[A-Za-z]{1,3} +)?(?:[A-Za-z]{1,2}\\d? *)?(") + sectionWordsPattern()
        + QStringLiteral("( +\\d+(?! *[xX×]))?)") + QStringLiteral("( +\\d+ *[xX×]| +[xX×] *\\d+)?.*$"));
    return heading;
}

void readHeaderFields(const QStringList& lines, ParsedChart& chart)
{
    // The longer endings stand before the bare m, so "Amin" is not cut to "Am".
    static const QRegularExpression key = pattern(QStringLiteral("(?:Key|Tono|Tonalidad|Clave|Tonalité|Tom): *([A-G][#b]?(?:maj|min|m)?)"));
    static const QRegularExpression tempo = pattern(QStringLiteral("(?:Tempo|Tiempo): *(\\d{2,3})"));
    static const QRegularExpression time = pattern(QStringLiteral("(?:Time|Compás|Compas|Mesure|Compasso): *(\\d{1,2}/\\d{1,2})"));
    const QString text = lines.join(QLatin1Char('\n'));
    chart.key = firstGroup(key, text);
    if (const auto bpm = firstGroup(tempo, text)) {
        bool ok = false;
        const double value = bpm->toDouble(&ok);
        if (ok)
            chart.bpm = value;
    }
    chart.timeSig = firstGroup(time, text);
    // The first two lines left are title and artist, by position alone.
    QStringList kept;
    for (const QString& line : lines) {
        const QString t = trimmed(line);
        // A tab staff names no song and no artist.
        if (!t.isEmpty() && !isTabStaffLine(t))
            kept << t;
        if (kept.size() == 2)
            break;
    }
    if (!kept.isEmpty())
        chart.title = kept[0];
    if (kept.size() > 1)
        chart.artist = kept[1];
}

QString skippedNotesWarning(const QStringList& notes)
{
    // The count covers all notes but only six are named: eight notes read "Skipped 8", six names
    // and an ellipsis.
    QString warning = QStringLiteral("Skipped ") + QString::number(notes.size()) + QStringLiteral(" performance note(s): ")
        + notes.mid(0, 6).join(QStringLiteral(", "));
    if (notes.size() > 6)
        warning += QStringLiteral("…");
    return warning;
}

} // namespace

bool isChartProNoise(const QString& line)
{
    if (line.contains(QStringLiteral("mtID:")) || line.contains(vendorDomain()) || line.contains(vendorSpanishDomain()))
        return true;
    const NoisePatterns& noise = noisePatterns();
    return matches(noise.page, line) || matches(noise.credits, line) || matches(noise.recordedBy, line) || matches(noise.keyTempo, line);
}

std::optional<QString> chartProSectionLabel(const QString& line)
{
    // Composed, as the section words are: a PDF may give "É" as "E" and a combining accent.
    const QString composed = tressom::nfc(trimmed(line));
    const QRegularExpressionMatch match = search(headingPattern(), composed);
    if (!match.hasMatch())
        // A line holding only a printed label ("Verse 1", "Pre chorus") is a heading too.
        return labelLineName(composed);
    return normalizeSectionName(match.captured(1));
}

std::optional<QStringList> chartProRoadmap(const QString& line)
{
    static const QRegularExpression code = pattern(QStringLiteral("^[A-Za-z]{1,3}\\d?$"));
    const QStringList pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() <= 2)
        return std::nullopt;
    // Every piece a known section code: a chord line ("A C D E F") is no roadmap.
    static const QRegularExpression split = pattern(QStringLiteral("^([A-Za-z]{1,3})(\\d?)$"));
    // One unknown piece rejects the whole line; "V1" is looked up as code V with digits 1.
    for (const QString& piece : pieces) {
        if (!matches(code, piece))
            return std::nullopt;
        const auto m = search(split, piece);
        if (!m.hasMatch() || !expandSectionAbbreviation(m.captured(1), m.captured(2)))
            return std::nullopt;
    }
    QStringList names;
    for (const QString& piece : pieces)
        if (const QString name = normalizeSectionName(piece); !name.isEmpty())
            names << name;
    // Normalizing may leave a piece without a name, so the minimum of three is tested again on the
    // names.
    if (names.size() <= 2)
        return std::nullopt;
    return names;
}

bool isPerformanceNote(const QString& line)
{
    static const QSet<QString> phrases { "piano line", "synth bass in", "drums in", "softly", "tom groove", "breakdown", "full groove",
        "all in", "build with energy", "cymbals", "half groove" };
    // The endings and substrings reach further than the list: any line ending in " in" or holding
    // "groove" counts as a note.
    const QString lower = line.toLower();
    return phrases.contains(lower) || lower.endsWith(QStringLiteral(" in")) || lower.startsWith(QStringLiteral("build"))
        || lower.contains(QStringLiteral(": 2nd half")) || lower.contains(QStringLiteral("groove"));
}

ChordTokens chordTokens(const QStringList& tokens)
{
    ChordTokens result;
    result.tokens = mergeSuffixTokens(tokens, result.sawLetterSuffix);
    return result;
}

void flushChartProChords(QStringList& waiting, ChartSections& sections)
{
    if (waiting.isEmpty())
        return;
    QStringList bracketed;
    for (const QString& chord : waiting)
        bracketed << QLatin1Char('[') + chord + QLatin1Char(']');
    appendToLastSection(bracketed.join(QLatin1Char(' ')), sections);
    waiting.clear();
}

ParsedChart parseChartPro(const QStringList& lines)
{
    ParsedChart chart;
    chart.format = ChartFormat::chartPro;
    readHeaderFields(lines, chart);

    ChartSections sections;
    QStringList waiting;
    QStringList roadmap;
    QStringList skipped;
    bool sawLetterSuffix = false;
    // False from each heading until its first chord line; other text met meanwhile is set aside as
    // a note.
    bool afterContent = false;
    for (const QString& raw : lines) {
        const QString line = trimmed(raw);
        if (line.isEmpty() || isChartProNoise(line))
            continue;
        if (const auto name = chartProSectionLabel(line)) {
            // Chords left from the section before must be written before the new one is appended,
            // or they would land under the wrong heading.
            flushChartProChords(waiting, sections);
            sections.append({ *name, {} });
            afterContent = false;
            continue;
        }
        if (sections.isEmpty()) {
            // Only the first roadmap line counts; other text up here was already seen by
            // readHeaderFields.
            if (roadmap.isEmpty())
                if (const auto found = chartProRoadmap(line))
                    roadmap = *found;
            continue;
        }
        // Blanks of either kind separate chords, as in the chord-line test.
        const QStringList tokens = splitOnBlanks(line);
        // A line of suffixes only completes the last waiting chord: "G" followed by a line "sus4"
        // becomes "Gsus4". This stands before the chord-line test, which accepts such a line too.
        if (!tokens.isEmpty() && !waiting.isEmpty()
            && std::all_of(tokens.begin(), tokens.end(), [](const QString& token) { return isChordSuffix(token); })) {
            waiting.last() += tokens.join(QString());
            afterContent = true;
            continue;
        }
        if (isChordLine(line)) {
            const ChordTokens merged = chordTokens(tokens);
            waiting << merged.tokens;
            sawLetterSuffix = sawLetterSuffix || merged.sawLetterSuffix;
            afterContent = true;
            continue;
        }
        if (!afterContent || isPerformanceNote(line)) {
            skipped << line;
            continue;
        }
        // Chords go in front of the lyric without their columns: G and D over "Amazing grace" give
        // "[G][D]Amazing grace".
        if (!waiting.isEmpty()) {
            QString written;
            for (const QString& chord : waiting)
                written += QLatin1Char('[') + chord + QLatin1Char(']');
            appendToLastSection(written + line, sections);
            waiting.clear();
        } else {
            appendToLastSection(line, sections);
        }
        afterContent = true;
    }
    // Chords after the last lyric line would be lost from the body without this.
    flushChartProChords(waiting, sections);

    chart.body = composeBody(sections);
    // A roadmap wins because it can name a section more than once; without one the sections stand
    // in the order of their headings.
    chart.arrangement = roadmap.isEmpty() ? sectionNames(sections) : roadmap;
    if (!skipped.isEmpty())
        chart.warnings << skippedNotesWarning(skipped);
    if (sawLetterSuffix)
        chart.warnings << QStringLiteral("Letter chords from Chart Pro can drop sharps/flats: verify accidentals (the Numbers PDF avoids this).");
    return chart;
}

} // namespace ChartParser
