/*
 * Recognises chords, section names, credits and writers' names in chart text, and turns sections
 * into a body of "{Name}" headers with their lines. The chord tests are built on one list of
 * roots, so the full chord, the loose suffix and the bass after a slash agree on what a root is.
 * Section names pass through normalizeSectionName, which lets labels, codes and arrangement
 * entries written differently meet under one name. Patterns and word lists are built at first use
 * and then only read; nothing else is kept between calls. sharedPattern ends the program on a
 * pattern that does not compile, while pattern hands it back and search treats it as no match.
 */
#include "chart/ChartPatterns.h"

#include "foundation/Text.h"
#include "library/NameText.h"
#include "sound/CueWords.h"

#include <QHash>
#include <algorithm>
#include <cstdio>

namespace ChartParser {

namespace {

// A shared pattern is a constant: one that does not compile is a fault in the program.
QRegularExpression sharedPattern(const QString& source, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression compiled = pattern(source, options);
    // Without this check a broken pattern would quietly match nothing, because search turns an
    // invalid pattern into an empty match.
    if (!compiled.isValid())
        qFatal("Chart pattern does not compile: %s", qPrintable(compiled.errorString()));
    return compiled;
}

// The group does not capture, so the patterns built from it keep their own group numbers. A letter
// root takes its accidental after it ("F#"); numbers, numerals and syllables take one on either
// side ("b7", "7b"). Case counts: "g" is no root and neither is "vI".
const QString& rootAlternatives()
{
    static const QString roots = QStringLiteral(
        "(?:[A-G][#b♯♭]?|[#b♯♭]?(?:[1-7]|VII|VI|IV|III|II|I|V|vii|vi|iv|iii|ii|i|v|SOL|SO|DO|RE|MI|FA|LA|TI|SI|Sol|So|Do|Re|Mi|Fa|La|Ti|Si)[#b♯♭]?)");
    return roots;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// A suffix or extension number that may be glued onto the chord token before it.
bool gluesOn(const QString& token)
{
    // The number set is needed because isChordSuffix refuses whatever is a chord by itself, and
    // "7" reads as degree 7, "11" as degree 1 followed by the digit 1. Without it "G" and "7"
    // would stay separate.
    return isChordSuffix(token) || chordExtensionNumbers().contains(token);
}

// The key under which arrangedBody finds a section's block.
QString blockKey(const QString& name)
{
    // "V1", "verse 1" and "Verse 1 x2" all become "verse1".
    return normalizeSectionName(name).toLower().remove(QLatin1Char(' '));
}

QString withoutTrailingDigits(const QString& key)
{
    // "verse2" becomes "verse", the key arrangedBody falls back on when no block has the exact
    // number.
    static const QRegularExpression digits = sharedPattern(QStringLiteral("[0-9]+$"));
    return QString(key).remove(digits);
}

} // namespace

QString trimmed(const QString& text)
{
    return tressom::trimSpacesTabs(text);
}

// Callers that cut or measure text work in these units, so a letter and its combining accent stay
// together.
QStringList characters(const QString& text)
{
    return LibraryText::graphemes(text);
}

qsizetype characterCount(const QString& text)
{
    return LibraryText::graphemeCount(text);
}

// The Unicode option makes \b, \s and \d follow Unicode classes, so a word boundary is also right
// beside an accented letter in a Spanish, French or Portuguese section word.
QRegularExpression pattern(const QString& source, QRegularExpression::PatternOptions options)
{
    // Compiled here, where the shared statics are built once, so that threads matching later
    // only read it.
    QRegularExpression compiled(source, options | QRegularExpression::UseUnicodePropertiesOption);
    if (compiled.isValid())
        compiled.optimize();
    return compiled;
}

QRegularExpressionMatch search(const QRegularExpression& pattern, const QString& text)
{
    // Matching with an invalid pattern would print a Qt warning on each call; here it is simply no
    // match.
    if (!pattern.isValid())
        return {};
    return pattern.match(text);
}

bool matches(const QRegularExpression& pattern, const QString& text)
{
    return search(pattern, text).hasMatch();
}

// Anchored at both ends: root, one quality, digits, added or altered notes, bass. "F#m7b5/C" reads
// as F#, m, 7, b5, /C. Words such as "A", "I", "Am" and "So" match too, so a match on one word
// does not prove that a line holds chords.
const QRegularExpression& chordRegex()
{
    static const QRegularExpression chord = sharedPattern(QStringLiteral("^") + rootAlternatives()
        + QStringLiteral("(?:maj|min|sus|add|dim|aug|m|M|Δ|°|\\+|-)?\\d*(?:(?:sus|add)\\d|[#b♯♭]\\d+)*(?:/") + rootAlternatives()
        + QStringLiteral(")?$"));
    return chord;
}

// The chord pattern without its root. Each part is optional, so the empty string matches and
// isChordSuffix has to refuse it first. "-" is accepted after a root but not here, so a lone dash
// between chords is no suffix.
const QRegularExpression& chordSuffixRegex()
{
    static const QRegularExpression suffix = sharedPattern(
        QStringLiteral("^(?:maj|min|sus|add|dim|aug|m|M|Δ|°|\\+)?\\d*(?:(?:sus|add)\\d|[#b♯♭]\\d+)*(?:/") + rootAlternatives()
        + QStringLiteral(")?$"));
    return suffix;
}

// Group 1 is the content up to the first "]". "[]" matches with an empty group; a "[" that is
// never closed does not match.
const QRegularExpression& bracketRegex()
{
    static const QRegularExpression bracket = sharedPattern(QStringLiteral("\\[([^\\]]*)\\]"));
    return bracket;
}

// "6" is left out: after a chord it stays a token of its own, since chordRegex takes it for degree
// 6.
const QSet<QString>& chordExtensionNumbers()
{
    static const QSet<QString> numbers { "7", "9", "11", "13" };
    return numbers;
}

// Gives the content of every bracket, untrimmed and untested: "[Chorus]" yields "Chorus" and "[]"
// yields "". Callers check for chords themselves.
QStringList bracketedChords(const QString& text)
{
    QStringList chords;
    for (const QRegularExpressionMatch& match : bracketRegex().globalMatch(text))
        chords << match.captured(1);
    return chords;
}

bool isChordSuffix(const QString& token)
{
    const QString t = trimmed(token);
    // A full chord is never a suffix, even where both patterns fit: "m7", "sus4" and "/G" pass,
    // "7" does not.
    if (t.isEmpty() || matches(chordRegex(), t))
        return false;
    return matches(chordSuffixRegex(), t);
}

bool isChordLine(const QString& line)
{
    const QStringList pieces = splitOnBlanks(line);
    if (pieces.isEmpty())
        return false;
    // One token that is neither chord nor suffix settles it: "G D/F# m7" is a chord line, "G and
    // D" is not.
    for (const QString& piece : pieces) {
        const QString t = trimmed(piece);
        if (t.isEmpty() || !(matches(chordRegex(), t) || isChordSuffix(t)))
            return false;
    }
    return true;
}

// Cuts a token into the fewest chords that use up all its characters, working from the end.
// "GD/F#" gives "G" and "D/F#". Nothing is returned when the token is already one chord, has no
// complete cut, or is too short or too long.
std::optional<QStringList> splitGluedChords(const QString& token)
{
    const QString t = trimmed(token);
    if (!t.isEmpty() && matches(chordRegex(), t))
        return std::nullopt;
    const QStringList c = characters(token);
    const qsizetype n = c.size();
    // Every piece is tried against the chord pattern, quadratic in the length: no chart glues
    // this many characters of chords, and a broken PDF must not stall the import.
    if (n < 2 || n > 64)
        return std::nullopt;
    // Larger than any real count, since n characters make at most n pieces; it marks a position
    // from which the rest cannot be cut.
    const qsizetype none = n + 2;
    // best[m] is the least number of chords covering the characters from m to the end, and next[m]
    // is where the first of them stops. The empty rest at n needs 0.
    QList<qsizetype> best(n + 1, none);
    QList<qsizetype> next(n + 1, -1);
    best[n] = 0;
    // Right to left, because best[m] is built from best[e] with e greater than m, which must be
    // final by then.
    for (qsizetype m = n - 1; m >= 0; --m) {
        QString piece;
        for (qsizetype e = m + 1; e <= n; ++e)
            piece += c[e - 1];
        // piece is c[m..n-1]; shorten it from the right while e walks down.
        for (qsizetype e = n; e >= m + 1; --e) {
            // Tested before the regular expression, so no match is spent on a piece whose
            // remainder cannot be cut anyway.
            if (best[e] < none) {
                const QString p = trimmed(piece);
                // The comparison is strict and e starts at the far end, so among cuts with equally
                // few chords the one with the longest first piece stays.
                if (!p.isEmpty() && matches(chordRegex(), p) && best[e] + 1 < best[m]) {
                    best[m] = best[e] + 1;
                    next[m] = e;
                }
            }
            // Shortens by the size of the whole character, which can be more than one QChar;
            // dropping one unit could split it and put piece out of step with e.
            piece.chop(c[e - 1].size());
        }
    }
    if (best[0] < 2 || best[0] == none)
        return std::nullopt;
    QStringList pieces;
    // next[i] is always greater than i on a complete cut, so the walk ends. Pieces are taken
    // untrimmed and add up to the token exactly.
    for (qsizetype i = 0; i < n;) {
        const qsizetype e = next[i];
        QString piece;
        for (qsizetype k = i; k < e; ++k)
            piece += c[k];
        pieces << piece;
        i = e;
    }
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces;
}

// Joins "A", "m", "7" into "Am7". The first token has nothing to join and is kept as it is.
// sawLetterSuffix is only ever set to true here, so the caller has to start it at false.
QStringList mergeSuffixTokens(const QStringList& tokens, bool& sawLetterSuffix)
{
    QStringList out;
    for (const QString& token : tokens) {
        if (out.isEmpty() || !gluesOn(token)) {
            out << token;
            continue;
        }
        QString& last = out.last();
        // A suffix the chord already ends with is dropped, not doubled: "Gm7" followed by "7"
        // stays "Gm7".
        if (last.endsWith(token))
            continue;
        // Noted only for a suffix that starts with a letter and lands on a root from A to G: "A"
        // with "m" sets it, "A" with "7" or "1" with "sus" does not.
        if (!token.isEmpty() && isAsciiLetter(token.front()) && !last.isEmpty() && last.front() >= QLatin1Char('A') && last.front() <= QLatin1Char('G'))
            sawLetterSuffix = true;
        last += token;
    }
    return out;
}

// Follows the same rules as mergeSuffixTokens, without the flag. The joined token keeps the
// position of its first part.
QList<PositionedToken> mergePositionedSuffixTokens(const QList<PositionedToken>& tokens)
{
    QList<PositionedToken> out;
    for (const PositionedToken& token : tokens) {
        if (out.isEmpty() || !gluesOn(token.text)) {
            out << token;
            continue;
        }
        if (!out.last().text.endsWith(token.text))
            out.last().text += token.text;
    }
    return out;
}

std::optional<QString> expandSectionAbbreviation(const QString& letters, const QString& digits)
{
    // Codes are at most four letters long, like the {1,4} in normalizeSectionName's pattern; a
    // longer one added here would not be found from there.
    static const QHash<QString, QString> codes {
        { "I", "Intro" }, { "V", "Verse" }, { "C", "Chorus" }, { "PC", "Pre-Chorus" }, { "B", "Bridge" }, { "RF", "Refrain" },
        { "REF", "Refrain" }, { "TG", "Tag" }, { "E", "Ending" }, { "O", "Outro" }, { "INT", "Interlude" }, { "INST", "Instrumental" },
        { "VP", "Vamp" }, { "VAMP", "Vamp" }, { "TA", "Turnaround" },
    };
    const auto name = codes.constFind(letters.toUpper());
    if (name == codes.constEnd())
        return std::nullopt;
    return digits.isEmpty() ? *name : *name + QLatin1Char(' ') + digits;
}

QString titleCaseSectionName(const QString& name)
{
    QStringList words;
    // Hyphens become blanks so that both halves get a capital; after the join only Pre-Chorus and
    // Post-Chorus get theirs back. "PRE-CHORUS 2" goes through "Pre Chorus 2" to "Pre-Chorus 2".
    for (const QString& word : QString(name).replace(QLatin1Char('-'), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool numeric = std::all_of(word.begin(), word.end(), [](QChar c) { return c.isNumber(); });
        if (numeric) {
            words << word;
            continue;
        }
        const QString lower = word.toLower();
        const QStringList chars = characters(lower);
        words << (chars.isEmpty() ? lower : chars.first().toUpper() + lower.mid(chars.first().size()));
    }
    return words.join(QLatin1Char(' '))
        .replace(QStringLiteral("Pre Chorus"), QStringLiteral("Pre-Chorus"))
        .replace(QStringLiteral("Post Chorus"), QStringLiteral("Post-Chorus"));
}

// Tries a section code, then the table of known names, then plain title case. The result is empty
// when nothing but blanks or a repeat mark was given, as with "x2", so callers have to expect
// that.
QString normalizeSectionName(const QString& name)
{
    static const QRegularExpression repeatAfter = sharedPattern(QStringLiteral("\\s*[×xX]\\s*\\d+$"));
    static const QRegularExpression repeatBefore = sharedPattern(QStringLiteral("\\s*\\d+\\s*[×xX]$"));
    static const QRegularExpression code = sharedPattern(QStringLiteral("^([A-Za-z]{1,4})(\\d*)$"));
    static const QRegularExpression number = sharedPattern(QStringLiteral("\\s+(\\d+)$"));

    QString t = trimmed(name);
    // Repeat marks go before the number is read, otherwise "Chorus 2x" could pass for a second
    // chorus. "Verse 2 x3" keeps its 2.
    t.remove(repeatAfter);
    t.remove(repeatBefore);
    t = trimmed(t);
    if (t.isEmpty())
        return {};
    // "V2" becomes "Verse 2" here. A short word that is no code, such as "Tag", also fits the
    // pattern but is not expanded and goes on to the table.
    if (const QRegularExpressionMatch m = code.match(t); m.hasMatch())
        if (auto expanded = expandSectionAbbreviation(m.captured(1), m.captured(2)))
            return *expanded;
    QString numberPart;
    QString base = t;
    // The number is set aside so that the table needs each name once; it is put back behind the
    // name found.
    if (const QRegularExpressionMatch m = number.match(t); m.hasMatch()) {
        numberPart = QLatin1Char(' ') + m.captured(1);
        base = t.left(m.capturedStart());
    }
    // Composed, upper case and with blanks for hyphens, so that an accent stored as a separate
    // mark or a hyphenated spelling still finds its entry.
    const QString key = trimmed(tressom::nfc(base.toUpper()).replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QStringLiteral("  "), QStringLiteral(" ")));
    const auto& aliases = sectionNameTranslations();
    if (const auto canonical = aliases.constFind(key); canonical != aliases.constEnd())
        return titleCaseSectionName(*canonical) + numberPart;
    return titleCaseSectionName(t);
}

// Collects the canonical names, their Spanish, French and Portuguese translations and the extra
// aliases, each word once. A language or word the cue table lacks is passed over.
const QStringList& sectionWords()
{
    static const QStringList words = [] {
        QStringList list;
        auto add = [&list](const QString& word) {
            if (!word.isEmpty() && !list.contains(word))
                list << word;
        };
        for (const QString& name : canonicalSectionNames())
            add(name);
        const auto& table = GuidePack::cueWordTable();
        for (const char* language : { "es", "fr", "pt" }) {
            const auto translations = table.find(QString::fromLatin1(language));
            if (translations == table.end())
                continue;
            for (const QString& name : canonicalSectionNames())
                if (const auto word = translations->second.constFind(name); word != translations->second.constEnd())
                    add(tressom::nfc(word->toUpper()));
        }
        for (const SectionAlias& extra : extraSectionAliases())
            add(extra.alias);
        // Longest first, because an alternation takes the first alternative that fits and a short
        // word must not win over a longer one it begins. Words of equal length keep the order they
        // were added in.
        std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return characterCount(a) > characterCount(b); });
        return list;
    }();
    return words;
}

const QString& sectionWordsPattern()
{
    static const QString alternation = [] {
        QStringList alternatives;
        for (const QString& word : sectionWords()) {
            QString piece;
            // A blank or hyphen inside a word becomes optional and interchangeable: an entry
            // "PRE-CHORUS" also finds "PRE CHORUS" and "PRECHORUS". Other characters are escaped,
            // so none acts as pattern syntax.
            for (const QString& c : characters(word))
                piece += (c == QLatin1String(" ") || c == QLatin1String("-")) ? QStringLiteral("[- ]?") : QRegularExpression::escape(c);
            alternatives << piece;
        }
        return QStringLiteral("(?:") + alternatives.join(QLatin1Char('|')) + QLatin1Char(')');
    }();
    return alternation;
}

bool isSectionHeader(const QString& trimmedLine)
{
    // Expects the line already trimmed. The length test refuses "{}", so a header has at least one
    // character between its braces.
    return trimmedLine.startsWith(QLatin1Char('{')) && trimmedLine.endsWith(QLatin1Char('}')) && characterCount(trimmedLine) >= 3;
}

QString composeBody(const ChartSections& sections)
{
    QStringList lines;
    for (const ChartSection& section : sections) {
        // A section without a name is dropped together with its lines; sectionNames skips the same
        // ones, so the names match the headers one to one.
        if (section.name.isEmpty())
            continue;
        lines << QLatin1Char('{') + section.name + QLatin1Char('}');
        lines << section.lines;
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList sectionNames(const ChartSections& sections)
{
    QStringList names;
    for (const ChartSection& section : sections)
        if (!section.name.isEmpty())
            names << section.name;
    return names;
}

void appendToLastSection(const QString& line, ChartSections& sections)
{
    // Lines that come before the first section have no place to go and are dropped.
    if (!sections.isEmpty())
        sections.last().lines << line;
}

// Writes the blocks of the body out in the order of the arrangement, repeating them as needed.
// Blocks the arrangement does not name are left out, and so are lines before the first header.
QString arrangedBody(const QString& body, const QStringList& arrangement)
{
    if (arrangement.isEmpty())
        return body;
    QList<QStringList> blocks;
    QHash<QString, QList<int>> byKey;
    // Blocks by name without number, for entries such as "Verse" when the body has only "Verse 1"
    // and "Verse 2".
    QHash<QString, QList<int>> byBase;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        const QString t = trimmed(line);
        if (isSectionHeader(t)) {
            const QString key = blockKey(t.mid(1, t.size() - 2));
            byKey[key] << int(blocks.size());
            byBase[withoutTrailingDigits(key)] << int(blocks.size());
            blocks.append(QStringList {});
        } else if (!blocks.isEmpty()) {
            blocks.last() << line;
        }
    }
    QHash<QString, int> keyUses;
    QHash<QString, int> baseUses;
    // The next block of a key; the last one again once they are used up.
    auto take = [](const QList<int>& indexes, int& uses) {
        // With two Chorus blocks and three Chorus entries, the uses 0, 1 and 2 give the first, the
        // second and the second again. The list is never empty, as a key is only created with an
        // index.
        const int index = indexes[std::min<qsizetype>(uses, indexes.size() - 1)];
        ++uses;
        return index;
    };
    QStringList out;
    for (const QString& entry : arrangement) {
        // Written before the lookup and in the arrangement's own wording, so an entry without a
        // block still shows as a header with nothing under it.
        out << QLatin1Char('{') + entry + QLatin1Char('}');
        const QString key = blockKey(entry);
        int block = -1;
        // The exact name wins. If the body has only Verse 1 and Verse 2, an entry "Verse 3" falls
        // back on "verse" and takes Verse 1, and a following "Verse 4" takes Verse 2. Exact and
        // fallback uses are counted apart.
        if (const auto found = byKey.constFind(key); found != byKey.constEnd())
            block = take(*found, keyUses[key]);
        else if (const QString base = withoutTrailingDigits(key); byBase.contains(base))
            block = take(byBase[base], baseUses[base]);
        if (block < 0)
            continue;
        for (const QString& line : blocks[block])
            if (!line.isEmpty())
                out << line;
    }
    return out.join(QLatin1Char('\n'));
}

QStringList scalarCodes(const QString& text)
{
    QStringList codes;
    for (char32_t scalar : text.toUcs4())
        codes << QString::asprintf("U+%04X", unsigned(scalar));
    return codes;
}

// No match and an empty group are told apart: the first gives nothing, the second an empty string.
std::optional<QString> firstGroup(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch match = search(pattern, text);
    if (!match.hasMatch())
        return std::nullopt;
    return trimmed(match.captured(1));
}

std::optional<QString> labelLineName(const QString& line)
{
    // Built once: the section words, a few leading words charts put before them, a number, a
    // repeat mark.
    static const QRegularExpression label = pattern(QStringLiteral("^((?:(?:Final|Last|Big|Half|Double|Soft|Extended|Acoustic|First|Second|Third)[ ]+)?")
            + sectionWordsPattern() + QStringLiteral("(?:[ ]+\\d+(?![ ]*[xX×]))?)(?:[ ]*[xX×][ ]*\\d+|[ ]+\\d+[ ]*[xX×])?$"),
        QRegularExpression::CaseInsensitiveOption);
    QString t = trimmed(line);
    // One enclosing pair is taken off before the colon, so "[Verse 1:]" comes down to "Verse 1".
    if (t.size() >= 2 && ((t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) || (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')))))
        t = trimmed(t.mid(1, t.size() - 2));
    if (t.endsWith(QLatin1Char(':')))
        t = trimmed(t.chopped(1));
    // The pattern ignores case, so this test is what keeps a lyric line that is just "bridge" from
    // being read as a label.
    if (t.isEmpty() || !t.at(0).isUpper() || t.size() > 40)
        return std::nullopt;
    // The whole line must fit, so "Chorus of angels" is no label. Group 1 leaves the repeat mark
    // out: "Verse 2 x3" gives "Verse 2", and for "Chorus 2x" the lookahead keeps the 2 out of the
    // name.
    const QRegularExpressionMatch match = search(label, t);
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = normalizeSectionName(match.captured(1));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool isCreditLine(const QString& line)
{
    // Anchored at the start, and common words count only with "by" or a colon: "Music: ..." is a
    // credit, "Music in my heart" is not.
    static const QRegularExpression credit = sharedPattern(QStringLiteral(
        "^(?:©|℗|\\(c\\)\\s*\\d|copyright\\b|for use solely|all rights reserved|used by permission|public domain\\b"
        "|(?:adm|admin|administered)\\.? by\\b"
        "|(?:words\\s*(?:and|&)\\s*music|music\\s*(?:and|&)\\s*words|words|music|lyrics|written|composed|arranged|transcribed"
        "|tabbed|translated)\\s+by\\b"
        "|(?:composers?|lyricists?|lyrics|words|music|words\\s*(?:and|&)\\s*music|writers?|written by|authors?|arrangers?"
        "|arranged by|arrangement|transcribed by|tabbed by|tab by|tuning|album|year|source|difficulty|strumming(?: pattern)?"
        "|publisher|copyright|released|genre)\\s*:)"),
        QRegularExpression::CaseInsensitiveOption);
    // Case counts here, unlike in the pattern above, and the word may stand anywhere in the line.
    static const QRegularExpression ccli = sharedPattern(QStringLiteral("\\bCCLI\\b"));
    const QString t = trimmed(line);
    if (t.isEmpty())
        return false;
    return matches(credit, t) || matches(ccli, t);
}

// True for two or more names of two to five words each, with every word capitalised or a particle
// such as "van". A separator at the end leaves an empty piece and makes it false.
bool isNamesLine(const QString& line)
{
    static const QRegularExpression separators = sharedPattern(QStringLiteral("\\s*(?:/|\\||,|&|\\band\\b)\\s*"));
    static const QSet<QString> particles { "van", "von", "de", "der", "den", "da", "di", "del", "la", "le", "du", "dos", "das", "st." };
    const QStringList pieces = trimmed(line).split(separators);
    if (pieces.size() < 2)
        return false;
    for (const QString& piece : pieces) {
        const QStringList words = piece.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2 || words.size() > 5)
            return false;
        for (const QString& word : words) {
            if (particles.contains(word.toLower()))
                continue;
            // The chord test matters for rows such as "G D / A Em", which otherwise look like two
            // capitalised names of two words.
            if (!word.at(0).isUpper() || std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); })
                || matches(chordRegex(), word))
                return false;
        }
    }
    return true;
}

// Names alone could be a lyric, so the nearest line that is not blank, above or below, has to be a
// credit.
bool isWritersLine(const QStringList& lines, qsizetype index)
{
    if (index < 0 || index >= lines.size() || !isNamesLine(lines[index]))
        return false;
    const auto creditAt = [&](qsizetype i, qsizetype step) {
        // Only the first line with text in that direction is judged. Starting outside the list, as
        // above the first line, gives false.
        for (; i >= 0 && i < lines.size(); i += step)
            if (!trimmed(lines[i]).isEmpty())
                return isCreditLine(lines[i]);
        return false;
    };
    return creditAt(index - 1, -1) || creditAt(index + 1, 1);
}

QString withoutMarkup(const QString& text)
{
    // A letter has to follow "<" or "</", so "a < b" and "<3" are not taken for tags.
    static const QRegularExpression tag = sharedPattern(QStringLiteral("</?[A-Za-z][A-Za-z0-9_]*(?:\\s[^<>]*)?/?>"));
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('&')))
        return text;
    // Tags go before the entities are decoded, so "&lt;b&gt;" ends as the visible text "<b>" and
    // is not removed.
    QString plain = QString(text).remove(tag);
    // "&amp;" is decoded last: done first, "&amp;lt;" would turn into "&lt;" and then into "<",
    // one step too far.
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return plain;
}

QString capoWarning(const QString& fret)
{
    return QStringLiteral("Capo ") + fret + QStringLiteral(": the chords are the shapes played with a capo on fret ") + fret + QStringLiteral(".");
}

} // namespace ChartParser
