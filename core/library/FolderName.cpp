/*
 * Reads song details out of folder and session names by matching patterns against their text.
 * parseSessionName strips hashtags, then bracketed attributes, and hands what is left to the
 * hyphen form or to parseLooseName. parseSongFolder starts from the folder's own name and, when
 * key, tempo or meter is missing there, parses the names between the folder and its session to
 * fill the gaps. nameScore, working on the output of cleanTitle, decides whether the folder's name
 * can supply a title. The patterns and the word list are function-local statics, built on first
 * use and shared from then on.
 */
#include "library/FolderName.h"

#include "document/Song.h"
#include "foundation/Text.h"
#include "library/LooseName.h"
#include "library/NameText.h"

#include <QSet>

using namespace LibraryText;

namespace LibraryScanner {

namespace {

// The "#" must open a word, so the sharp in "F#m" is not taken for a hashtag. A tag ends at the
// next blank or "#".
const QRegularExpression& hashtagPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("(?:^|\\s)#([\\p{L}\\p{N}_][^\\s#]*)"));
    return re;
}

// Matches innermost groups only, since neither bracket may occur inside: in "[[3:45]]" it finds
// "[3:45]".
const QRegularExpression& bracketGroupPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("\\[[^\\[\\]]*\\]"));
    return re;
}

const QRegularExpression& durationPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("^\\d+[:.]\\d{2}$"));
    return re;
}

const QRegularExpression& extensionWordPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("^\\.[\\w-]+$"));
    return re;
}

// Anchored to the end of the name and takes the hyphens and blanks before the number with it, so
// the text left of the match ends in the last real part. A meter counts only after "bpm".
const QRegularExpression& tempoBlockPattern()
{
    static const QRegularExpression re = pattern(
        QStringLiteral("[-\\s]*\\d+(?:\\.\\d+)?\\s*bpm(?:[-\\s]*\\d+\\s*[/:]\\s*\\d+)?\\s*$"), true);
    return re;
}

const QRegularExpression& tempoValuePattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*bpm"), true);
    return re;
}

const QRegularExpression& meterAfterTempoPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("bpm[-\\s]*(\\d+\\s*[/:]\\s*\\d+)"), true);
    return re;
}

// Anchored at both ends, so "G", "Ebmaj" and "F#m" pass while a word that merely starts with a
// note letter, such as "Grace", does not.
const QRegularExpression& keyPartPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("^[A-Ga-g][#b]?(?:maj|min|m|MAJ|MIN|M)?$"));
    return re;
}

// A blank must follow the number, and at most three digits count: "03 Song" and "3. Song" match,
// "1999 Song" and "7th Song" do not.
const QRegularExpression& leadingNumberPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("^\\s*\\d{1,3}\\s*[-.)]?\\s+"));
    return re;
}

const QRegularExpression& copySuffixPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral("\\s*\\((?:\\d+|copy(?:\\s*\\d+)?)\\)\\s*$"), true);
    return re;
}

// Entries are lower case, so a word has to be lowered before it is looked up.
const QSet<QString>& genericFolderWords()
{
    static const QSet<QString> words {
        "project", "projects", "ableton", "session", "sessions", "untitled", "new", "song", "songs",
        "audio", "backup", "backups", "set", "sets", "setlist", "live", "als", "final", "copy",
        "export", "exports", "bounce", "mix", "master", "masters", "temp", "tmp", "test", "misc",
    };
    return words;
}

bool isTitleTailWord(const QString& lowered)
{
    return lowered == QLatin1String("project") || lowered == QLatin1String("copy");
}

// Joins a surrogate pair into one code point, which the number test in nameScore needs for
// characters outside the basic plane. Empty text gives 0, which is not a number.
char32_t firstScalar(const QString& g)
{
    if (g.isEmpty())
        return 0;
    if (g.at(0).isHighSurrogate() && g.size() > 1)
        return QChar::surrogateToUcs4(g.at(0), g.at(1));
    return g.at(0).unicode();
}

QStringList pathComponents(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString lastComponent(const QString& path)
{
    const QStringList parts = pathComponents(path);
    return parts.isEmpty() ? QString() : parts.last();
}

QString withoutExtension(const QString& fileName)
{
    // A dot at position 0 does not start an extension, so ".als" stays whole; "a.b.als" loses only
    // its last part and gives "a.b".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return fileName;
    return fileName.left(dot);
}

// The parent folder of a path (no trailing slash).
QString parentPath(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    // With trailing slashes gone, "/a/b/" gives "/a", "/a" gives "/", and a bare "a" has no parent
    // and gives empty text.
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}

} // namespace

const QStringList& colorNames()
{
    return Song::colorNames();
}

Extracted extractHashtags(const QString& name)
{
    if (!name.contains(QLatin1Char('#')))
        return { name, {} };
    QStringList tags;
    QString rest;
    qsizetype last = 0;
    const QRegularExpression& re = hashtagPattern();
    if (!re.isValid())
        return { name, {} };
    auto it = re.globalMatch(name);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        tags << m.captured(1);
        rest += name.mid(last, m.capturedStart() - last);
        // The blank stands in for the removed tag so the words on either side do not run together;
        // collapseBlanks then tidies any surplus.
        rest += QLatin1Char(' ');
        last = m.capturedEnd();
    }
    if (tags.isEmpty())
        return { name, {} };
    rest += name.mid(last);
    rest = collapseBlanks(rest);
    // A name made of nothing but hashtags keeps its full text as the rest, so there is still
    // something to use as a title, and the tags are reported as well.
    if (rest.isEmpty())
        return { name, tags };
    return { rest, tags };
}

bool isAttributeWord(const QString& inner)
{
    // Lowering and trimming come first because the comparisons below are with lower-case words and
    // the patterns are anchored: " 3:45 " counts as a duration.
    const QString word = lower(trimBlanks(inner));
    if (word.isEmpty())
        return false;
    if (colorNames().contains(word) || word == QLatin1String("nosong"))
        return true;
    return matches(durationPattern(), word) || matches(extensionWordPattern(), word);
}

Extracted extractAttributes(const QString& name)
{
    if (!name.contains(QLatin1Char('[')))
        return { name, {} };
    const QRegularExpression& re = bracketGroupPattern();
    if (!re.isValid())
        return { name, {} };
    QStringList attributes;
    QString rest;
    qsizetype last = 0;
    auto it = re.globalMatch(name);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString whole = m.captured(0);
        // An unrecognised group is skipped without moving `last`, so its text is carried into the
        // rest by the next copy from `name`.
        if (!isAttributeWord(whole.mid(1, whole.size() - 2)))
            continue;
        attributes << whole;
        rest += name.mid(last, m.capturedStart() - last);
        rest += QLatin1Char(' ');
        last = m.capturedEnd();
    }
    if (attributes.isEmpty())
        return { name, {} };
    rest += name.mid(last);
    rest = collapseBlanks(rest);
    // Unlike hashtags, attributes that make up the whole name are not reported: the name stays as
    // it is, with an empty list.
    if (rest.isEmpty())
        return { name, {} };
    return { rest, attributes };
}

ParsedName parseSessionName(const QString& name)
{
    // Both extractions must come before the parsing, because the tempo block is only recognised at
    // the end of the text. "Morning Light - 72bpm [3:45] #live" is reduced to "Morning Light -
    // 72bpm", with tag "live" and attribute "[3:45]".
    const Extracted hashtags = extractHashtags(name);
    const Extracted attributes = extractAttributes(hashtags.rest);
    ParsedName out;
    if (attributes.rest.contains(QLatin1Char('|')))
        out = parseLooseName(attributes.rest);
    else if (auto folder = parseFolderName(attributes.rest))
        out = *folder;
    else
        out = parseLooseName(attributes.rest);
    // Set last, since the assignments to `out` above replace the whole value.
    out.tags = hashtags.items;
    out.attributes = attributes.items;
    return out;
}

// Works inwards from both ends: the tempo block is cut off the right, the first non-empty part
// becomes the title, the last key-shaped part the key, and what remains between them the artist.
// "Morning Light - Harbor Lane - G - 72bpm 4/4" leaves the prefix "Morning Light - Harbor Lane -
// G", hence title "Morning Light", key "G" and artist "Harbor Lane".
std::optional<ParsedName> parseFolderName(const QString& name)
{
    if (name.contains(QLatin1Char('|')))
        return std::nullopt;
    const QRegularExpressionMatch block = firstMatch(tempoBlockPattern(), name);
    if (!block.hasMatch())
        return std::nullopt;
    const QString blockText = block.captured(0);

    ParsedName out;
    const QRegularExpressionMatch tempo = firstMatch(tempoValuePattern(), blockText);
    if (tempo.hasMatch())
        out.bpm = tempo.captured(1);
    const QRegularExpressionMatch meter = firstMatch(meterAfterTempoPattern(), blockText);
    if (meter.hasMatch()) {
        QString m;
        // Blanks are dropped and ":" becomes "/", so "4 : 4" and "4/4" give the same meter.
        for (QChar c : meter.captured(1))
            if (!c.isSpace())
                m += c == QLatin1Char(':') ? QLatin1Char('/') : c;
        out.timesig = m;
    }

    const QString prefix = name.left(block.capturedStart());
    QStringList parts = prefix.split(QLatin1Char('-'));
    for (QString& part : parts)
        part = trimBlanks(part);

    for (const QString& part : parts) {
        if (!part.isEmpty()) {
            out.title = part;
            break;
        }
    }
    const bool allEmpty = out.title.isEmpty();
    if (allEmpty)
        out.title = trimBlanks(prefix);

    // Searched from the right, so with several key-shaped parts the one nearest the tempo wins.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QString& part = parts.at(i);
        if (!part.isEmpty() && matches(keyPartPattern(), part)) {
            out.key = normalizedKey(part);
            break;
        }
    }

    // The artist is cut from the prefix itself rather than rejoined from the parts, so hyphens
    // inside it keep their original spacing.
    QString rest;
    if (prefix.startsWith(out.title))
        rest = prefix.mid(out.title.size());
    else if (tressom::canonicalHasPrefix(prefix, out.title))
        rest = dropFirstGraphemes(prefix, graphemeCount(out.title));
    else
        rest = prefix;
    qsizetype front = 0;
    while (front < rest.size() && (rest.at(front) == QLatin1Char('-') || rest.at(front) == QLatin1Char(' ')))
        ++front;
    rest = rest.mid(front);
    // The key is removed only where it is the last part; with no hyphen left, a rest that is
    // itself the key means there is no artist.
    if (!out.key.isEmpty()) {
        const qsizetype dash = rest.lastIndexOf(QLatin1Char('-'));
        if (dash >= 0) {
            if (matches(keyPartPattern(), trimBlanks(rest.mid(dash + 1))))
                rest = rest.left(dash);
        } else if (matches(keyPartPattern(), trimBlanks(rest))) {
            rest.clear();
        }
    }
    out.artist = trimBlanks(rest);
    return out;
}

bool isSongFolderName(const QString& name)
{
    return name.contains(QLatin1Char('|')) || parseFolderName(name).has_value();
}

QString cleanTitle(const QString& title)
{
    QString s = trimBlanks(title);
    const QRegularExpressionMatch number = firstMatch(leadingNumberPattern(), s);
    if (number.hasMatch()) {
        const QString after = trimBlanks(s.mid(number.capturedEnd()));
        // A title that is only a number and its separator keeps its text instead of becoming
        // empty.
        if (!after.isEmpty())
            s = after;
    }
    // Copy marks can be stacked, so the loop runs until a pass removes nothing. "Song Project copy
    // (2)" loses "(2)" and "copy" in the first pass and "Project" in the second. A tail word goes
    // only while another word remains, so a title of just "Project" survives.
    for (;;) {
        bool removedSuffix = false;
        const QRegularExpressionMatch copy = firstMatch(copySuffixPattern(), s);
        if (copy.hasMatch()) {
            s = trimBlanks(s.left(copy.capturedStart()));
            removedSuffix = true;
        }
        QStringList words = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2 && isTitleTailWord(lower(words.last()))) {
            words.removeLast();
            s = trimBlanks(words.join(QLatin1Char(' ')));
            continue;
        }
        if (!removedSuffix)
            break;
    }
    // If stripping consumed everything, as with "(2)", the trimmed input is returned instead.
    if (!s.isEmpty())
        return s;
    return trimBlanks(title);
}

// Zero means the name cannot serve as a title: empty, only numbers and separators ("12-05"), or
// one generic word after cleaning ("Backup Project" cleans to "Backup"). Otherwise it starts at 1
// and adds 2 for an artist and 1 each for key, tempo and meter.
int nameScore(const QString& name)
{
    const QString c = trimBlanks(cleanTitle(name));
    if (c.isEmpty())
        return 0;
    bool onlyNumbers = true;
    for (const QString& g : graphemes(c)) {
        const char32_t first = firstScalar(g);
        if (!(QChar::isNumber(first) || g == QLatin1String(".") || g == QLatin1String("-") || g == QLatin1String(" "))) {
            onlyNumbers = false;
            break;
        }
    }
    if (onlyNumbers)
        return 0;
    if (c.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() == 1 && genericFolderWords().contains(lower(c)))
        return 0;
    // The uncleaned name is parsed here, while the checks above used the cleaned one.
    const ParsedName p = parseSessionName(name);
    int score = 1;
    if (!p.artist.isEmpty())
        score += 2;
    if (!p.key.isEmpty())
        score += 1;
    if (!p.bpm.isEmpty())
        score += 1;
    if (!p.timesig.isEmpty())
        score += 1;
    return score;
}

QStringList nameCandidates(const QString& folder, const QString& session)
{
    // Only the number of components is compared, so the session must lie under the folder. For
    // "/Songs/Grace" and "/Songs/Grace/Takes/One.als" the result is "Takes", "One".
    const QStringList sessionFolder = pathComponents(parentPath(session));
    const QStringList songFolder = pathComponents(folder);
    QStringList out;
    if (sessionFolder.size() > songFolder.size())
        out = sessionFolder.mid(songFolder.size());
    out << withoutExtension(lastComponent(session));
    return out;
}

ParsedName parseSongFolder(const QString& folder, const QString& session)
{
    const QString folderName = lastComponent(folder);
    ParsedName p = parseSessionName(folderName);
    // With key, tempo and meter all present the inner names are not consulted, and the title is
    // returned as parsed, without cleanTitle.
    if (!p.key.isEmpty() && !p.bpm.isEmpty() && !p.timesig.isEmpty())
        return p;

    const QStringList inner = nameCandidates(folder, session);
    // Runs parallel to `inner`, so an index found by scoring names also selects the reading.
    std::vector<ParsedName> readings;
    readings.reserve(size_t(inner.size()));
    for (const QString& name : inner)
        readings.push_back(parseSessionName(name));

    if (nameScore(folderName) == 0) {
        int bestScore = 0;
        qsizetype best = -1;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            const int score = nameScore(inner.at(i));
            // The strict comparison lets the outermost name win a tie and leaves `best` at -1 when
            // nothing scores above 0. For folder "Untitled" holding "live/Morning Light -
            // 72bpm.als" the scores are 0 and 2, so the title comes from the session.
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (best >= 0) {
            const ParsedName& winner = readings.at(size_t(best));
            p.title = winner.title;
            if (p.artist.isEmpty())
                p.artist = winner.artist;
            if (p.attributes.isEmpty())
                p.attributes = winner.attributes;
        }
    }

    p.title = cleanTitle(p.title);

    // Gaps are filled field by field from the outermost name inwards, so key and tempo may come
    // from different names. The end key is taken only along with a key, never on its own.
    for (const ParsedName& q : readings) {
        if (p.key.isEmpty()) {
            p.key = q.key;
            if (p.endKey.isEmpty())
                p.endKey = q.endKey;
        }
        if (p.bpm.isEmpty())
            p.bpm = q.bpm;
        if (p.timesig.isEmpty())
            p.timesig = q.timesig;
        if (!p.key.isEmpty() && !p.bpm.isEmpty() && !p.timesig.isEmpty())
            break;
    }
    return p;
}

} // namespace LibraryScanner
