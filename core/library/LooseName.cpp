/*
 * Reads title, artist, tempo, meter and keys out of a free-form song name and brings key texts
 * into one spelling such as "F#min". parseLooseName cuts the name at "|", takes title and artist
 * from the first part and searches the others for the rest. isKeyList asks isKeyWord about the
 * hyphen-joined pieces, and normalizedKey then writes the result. normalizedKey does not judge
 * whether a text is a key ("Good" would give "Gmaj"), so a caller tests the text first or passes
 * what a key pattern matched.
 */
#include "library/LooseName.h"

#include "document/MusicalKey.h"
#include "library/NameText.h"

using namespace LibraryText;

namespace LibraryScanner {

namespace {

// When the name has a bar, a bare hyphen separates as well: "Way Home-Harbor Lane | G" still gives
// title and artist.
const QRegularExpression& separatorWithBar()
{
    static const QRegularExpression re = pattern(QStringLiteral("\\s*-\\s*"));
    return re;
}

// Without a bar the hyphen needs blanks on both sides, so a hyphenated word such as "Re-Entry"
// stays whole in the title.
const QRegularExpression& separatorWithoutBar()
{
    static const QRegularExpression re = pattern(QStringLiteral("\\s+-\\s+"));
    return re;
}

const QRegularExpression& tempoPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*b+p+m+"), true);
    return re;
}

const QRegularExpression& meterPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("(\\d+\\s*[/:]\\s*\\d+)"), true);
    return re;
}

const QRegularExpression& keyWordAnywhere()
{
    // The word must stand between blanks, bars or the ends of the name: "Amin" matches, "Amina"
    // does not.
    static const QRegularExpression re = pattern(QStringLiteral("(?:^|[\\s|])([A-Ga-g][#b]?(?:maj|min))(?:$|[\\s|])"), true);
    return re;
}

QString withPlainAccidentals(QString text)
{
    text.replace(QChar(0x266F), QLatin1Char('#'));
    text.replace(QChar(0x266D), QLatin1Char('b'));
    return text;
}

// The root letter "A" to "G" of a text's first character, upper-cased; empty when it is none.
QString rootLetter(const QString& text)
{
    const QString first = firstGrapheme(text).toUpper();
    // The size test turns away a letter that carries a combining mark, since that character has
    // more than one code unit.
    if (first.size() == 1 && first.at(0) >= QLatin1Char('A') && first.at(0) <= QLatin1Char('G'))
        return first;
    return QString();
}

// The letter characters of a text, in order.
QString letterCharacters(const QString& text)
{
    QString out;
    for (const QString& g : graphemes(text)) {
        // A letter outside the basic plane is stored as two surrogates, which must be joined
        // before isLetter can judge it.
        const char32_t first = g.at(0).isHighSurrogate() && g.size() > 1 ? QChar::surrogateToUcs4(g.at(0), g.at(1)) : g.at(0).unicode();
        if (QChar::isLetter(first))
            out += g;
    }
    return out;
}

QString meterText(QString matched)
{
    matched.replace(QLatin1Char(':'), QLatin1Char('/'));
    QString out;
    for (QChar c : matched)
        if (!c.isSpace())
            out += c;
    return out;
}

} // namespace

ParsedName parseLooseName(const QString& name)
{
    const bool hasBar = name.contains(QLatin1Char('|'));
    QStringList parts = name.split(QLatin1Char('|'));
    for (QString& part : parts)
        part = trimBlanks(part);
    const QString head = parts.first();

    ParsedName out;
    // The first separator decides, so "A - B - C" gives title "A" and artist "B - C".
    const QRegularExpressionMatch sep = firstMatch(hasBar ? separatorWithBar() : separatorWithoutBar(), head);
    if (sep.hasMatch()) {
        out.title = trimBlanks(head.left(sep.capturedStart()));
        out.artist = trimBlanks(head.mid(sep.capturedEnd()));
    } else {
        out.title = head;
    }

    // Empty when the name has no bar, which leaves tempo and meter unset.
    const QString rest = parts.mid(1).join(QLatin1Char(' '));
    const QRegularExpressionMatch tempo = firstMatch(tempoPattern(), rest);
    if (tempo.hasMatch())
        out.bpm = tempo.captured(1);
    const QRegularExpressionMatch meter = firstMatch(meterPattern(), rest);
    if (meter.hasMatch())
        out.timesig = meterText(meter.captured(1));

    for (qsizetype i = 1; i < parts.size(); ++i) {
        // In "Way Home - Harbor Lane | 68 bpm | Bb" the part "68 bpm" fails here and "Bb" becomes
        // the key "Bbmaj".
        if (!isKeyList(parts.at(i)))
            continue;
        QStringList pieces;
        for (const QString& piece : parts.at(i).split(QLatin1Char('-'), Qt::SkipEmptyParts))
            pieces << trimBlanks(piece);
        out.key = normalizedKey(pieces.first());
        // "G - A" gives key "Gmaj" and end key "Amaj"; with three pieces the middle one is
        // dropped.
        if (pieces.size() >= 2)
            out.endKey = normalizedKey(pieces.last());
        break;
    }

    if (out.key.isEmpty()) {
        const QRegularExpressionMatch word = firstMatch(keyWordAnywhere(), name);
        if (word.hasMatch())
            out.key = normalizedKey(word.captured(1));
    }
    return out;
}

bool isMinorWord(const QString& letters)
{
    if (letters.startsWith(QLatin1String("min")) || letters == QLatin1String("mi"))
        return true;
    if (letters.isEmpty())
        return false;
    // One or more "m" alone also mean minor, as in "Am"; "maj" fails at its "a", and an empty text
    // has already counted as not minor.
    for (QChar c : letters)
        if (c != QLatin1Char('m'))
            return false;
    return true;
}

QString normalizedKey(const QString& text)
{
    const QString t = withPlainAccidentals(trimBlanks(text));
    if (t.isEmpty())
        return text;
    const QString root = rootLetter(t);
    if (root.isEmpty())
        return text;
    // For "B flat" the rest is "flat", which sets the accidental to "b" and leaves no letters, so
    // the result is "Bbmaj".
    QString r = trimBlanks(dropFirstGraphemes(t, 1));
    const QString rl = lower(r);
    QString accidental;
    if (r.startsWith(QLatin1Char('#'))) {
        accidental = QStringLiteral("#");
        r = r.mid(1);
    } else if (rl.startsWith(QLatin1String("sharp"))) {
        accidental = QStringLiteral("#");
        r = dropFirstGraphemes(r, 5);
    } else if (rl.startsWith(QLatin1String("flat"))) {
        accidental = QStringLiteral("b");
        r = dropFirstGraphemes(r, 4);
    } else if (r.startsWith(QLatin1Char('b'))) {
        accidental = QStringLiteral("b");
        r = r.mid(1);
    }
    // Digits, blanks and punctuation are left out, so "Dm7" is judged by "m" alone.
    const QString letters = lower(letterCharacters(r));
    return root + accidental + (isMinorWord(letters) ? QStringLiteral("min") : QStringLiteral("maj"));
}

bool isKeyWord(const QString& input)
{
    const QString text = withPlainAccidentals(input);
    // Leading blanks are not trimmed here: " G" has no root letter, so pieces must come in
    // trimmed.
    if (text.isEmpty() || rootLetter(text).isEmpty())
        return false;
    QString r = lower(trimBlanks(dropFirstGraphemes(text, 1)));
    for (const QLatin1String word : { QLatin1String("#"), QLatin1String("sharp"), QLatin1String("flat"), QLatin1String("b") }) {
        if (r.startsWith(word)) {
            r = r.mid(word.size());
            break;
        }
    }
    // Other letters left over rule the text out: "Bridge" leaves "ridge" and is no key, while "G7"
    // leaves nothing and is one.
    const QString letters = letterCharacters(r);
    return letters.isEmpty() || letters.startsWith(QLatin1String("maj")) || isMinorWord(letters);
}

bool isKeyList(const QString& text)
{
    if (trimBlanks(text).isEmpty())
        return false;
    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char('-'), Qt::SkipEmptyParts))
        pieces << trimBlanks(piece);
    if (pieces.isEmpty())
        return false;
    for (const QString& piece : pieces)
        if (!isKeyWord(piece))
            return false;
    return true;
}

std::optional<QString> keyText(const QString& text)
{
    const ParsedName loose = parseLooseName(text);
    if (!loose.key.isEmpty())
        return loose.key;
    QString joined = text;
    joined.replace(QLatin1Char('|'), QLatin1Char('-'));
    // Reached for texts such as a lone "Bb", which has no bar and no "maj" or "min"; the first
    // part that is a key word and parses wins.
    for (const QString& raw : joined.split(QLatin1Char('-'))) {
        const QString part = trimBlanks(raw);
        if (!isKeyList(part))
            continue;
        const QString k = normalizedKey(part);
        if (MusicalKey::parse(k))
            return k;
    }
    return std::nullopt;
}

} // namespace LibraryScanner
