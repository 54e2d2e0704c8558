/*
 * Matches section names to cue names and cue clips, and builds the keys by which differently
 * spelled names compare equal. The lookups try the closest spelling first and loosen step by step,
 * stopping at the first hit, so the order of the steps decides which cue is taken. Two keys serve
 * different ends: sectionKey drops trailing numbers, so that numbered repeats of a section share
 * one key, while padKey keeps a trailing number that stands apart.
 */
#include "document/SectionNames.h"

#include "document/CueNameSets.h"
#include "document/SectionKinds.h"
#include "foundation/Text.h"

#include <QRegularExpression>
#include <QStringList>

namespace TemplateSongBuilder {

namespace {

QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// The known names without their spaces, for the spelling that runs words together.
const QSet<QString>& spacelessKnownNames()
{
    // Built on first use and kept for the rest of the process; C++ makes this safe when several
    // threads arrive at once.
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const QString& name : knownCueNames())
            out.insert(withoutSpaces(name));
        return out;
    }();
    return names;
}

struct Spelling {
    const char* from;
    const char* to;
};

// Applied in order, each to every occurrence, after upper-casing.
constexpr Spelling kChorusSpellings[] { { "PRE CHORUS", "PRE-CHORUS" }, { "PRECHORUS", "PRE-CHORUS" },
    { "POST CHORUS", "POST-CHORUS" }, { "POSTCHORUS", "POST-CHORUS" } };

// An upper-cased section name on the left may be played by the cue named on the right.
constexpr Spelling kCueSpellings[] { { "ACAPELA", "ACAPELLA" }, { "EXHORTATION", "EXHORTAION" },
    { "KEY CHANGE UP", "KC UP" }, { "KEY CHANGE DOWN", "KC DOWN" }, { "WORSHIP FREELY", "WORSHIP FREE" } };

const QRegularExpression& trailingNumber()
{
    static const QRegularExpression re(QStringLiteral("\\s+\\d+$"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

// Trims but does not change the case; the callers here pass upper-cased text.
std::optional<QString> sectionCueWord(const QString& name)
{
    const auto it = digitCueWords().constFind(tressom::trimSpacesTabs(name));
    if (it == digitCueWords().constEnd())
        return std::nullopt;
    return *it;
}

bool isKnownCueName(const QString& name)
{
    const QString upper = tressom::trimSpacesTabs(name).toUpper();
    if (upper.isEmpty())
        return false;
    const QSet<QString>& known = knownCueNames();
    // The second test also accepts synonyms and uneven spacing before a trailing number.
    if (known.contains(upper) || known.contains(normalizedCueName(upper)))
        return true;
    if (const std::optional<QString> word = sectionCueWord(upper); word && known.contains(*word))
        return true;
    // Last and loosest test: "KEYCHANGE UP" passes if "KEY CHANGE UP" is a known name.
    return spacelessKnownNames().contains(withoutSpaces(upper));
}

std::optional<QString> normalizedSectionName(const QString& name, const QSet<QString>& allowed)
{
    QString upper = name.toUpper();
    for (const Spelling& row : kChorusSpellings)
        upper.replace(QLatin1String(row.from), QLatin1String(row.to));
    // The numbered form is preferred: "Pre Chorus 2" gives "PRE-CHORUS 2" if that is allowed, and
    // otherwise falls to the kind PRE-CHORUS below.
    if (const QString cue = normalizedCueName(upper); allowed.contains(cue))
        return cue;
    if (const QString kind = canonicalSectionKind(name); allowed.contains(kind))
        return kind;
    return std::nullopt;
}

std::optional<std::pair<QString, XMLElement>> cueClipForName(const QString& name, const CueClipMap& clips,
    const QSet<QString>& allowed)
{
    if (clips.empty())
        return std::nullopt;
    const QString upper = name.toUpper();
    if (auto it = clips.find(upper); it != clips.end())
        return *it;
    const QString spaceless = withoutSpaces(upper);
    // The clips' own names are upper-cased for the comparison only; the entry is returned under
    // the name it has.
    for (const auto& entry : clips)
        if (withoutSpaces(entry.first.toUpper()) == spaceless)
            return entry;
    for (const Spelling& row : kCueSpellings) {
        // The whole name must equal the left side, so a numbered "KEY CHANGE UP 2" is not
        // respelled here.
        if (upper != QLatin1String(row.from))
            continue;
        if (auto it = clips.find(QString::fromLatin1(row.to)); it != clips.end())
            return *it;
    }
    if (const std::optional<QString> word = sectionCueWord(upper))
        if (auto it = clips.find(*word); it != clips.end())
            return *it;
    // `allowed` limits this last step only; a clip found by an earlier step is returned whether or
    // not its name is in the set.
    if (const std::optional<QString> section = normalizedSectionName(name, allowed))
        if (auto it = clips.find(*section); it != clips.end())
            return *it;
    return std::nullopt;
}

// Takes numbers off the end one at a time, so "VERSE12" and "VERSE" share the key "VERSE". A name
// made only of numbers ends up with an empty key.
QString sectionKey(const QString& name)
{
    QString key = GuideSpeechCues::alphanumerics(name.toUpper());
    while (!key.isEmpty()) {
        const qsizetype n = key.size();
        const bool pair = n >= 2 && key.at(n - 1).isLowSurrogate() && key.at(n - 2).isHighSurrogate();
        const char32_t last = pair ? QChar::surrogateToUcs4(key.at(n - 2), key.at(n - 1)) : key.at(n - 1).unicode();
        if (!QChar::isNumber(last))
            break;
        // A number outside the basic plane takes two UTF-16 units; both must go, or half a
        // character would stay in the key.
        key.chop(pair ? 2 : 1);
    }
    return key;
}

// `placed` is asked for the exact name but `coveredKeys` for its key, so a cue covering VERSE also
// covers "VERSE2".
bool sectionWantsCue(const QString& name, const QSet<QString>& placed, const QSet<QString>& coveredKeys)
{
    if (placed.contains(name) || name.startsWith(QLatin1String("COUNTIN")))
        return false;
    return !coveredKeys.contains(sectionKey(name));
}

bool isSpeechCandidate(const QString& name, const QSet<QString>& countWords, const QSet<QString>& sectionKeys)
{
    if (countWords.contains(name) || name.startsWith(QLatin1String("COUNTIN")))
        return false;
    return !sectionKeys.contains(sectionKey(name));
}

// Compares as many words as the shorter name has, ignoring case: "Verse 1" matches "VERSE 1
// Acoustic" but not "Verse 2". A name without words matches nothing.
bool leadingWordsMatch(const QString& a, const QString& b)
{
    const QStringList wordsA = a.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList wordsB = b.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype n = std::min(wordsA.size(), wordsB.size());
    if (n == 0)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (wordsA[i] != wordsB[i])
            return false;
    return true;
}

// Drops spaces and hyphens from the name but keeps the number apart: "Pre Chorus 2" and
// "pre-chorus  2" both give "PRECHORUS 2".
QString padKey(const QString& name)
{
    const QString spelled = cueNameSynonym(tressom::trimSpacesTabs(name).toUpper());
    QString base = spelled;
    QString suffix;
    if (const QRegularExpressionMatch m = trailingNumber().match(spelled); m.hasMatch()) {
        suffix = QLatin1Char(' ') + m.captured(0).trimmed();
        base = spelled.left(m.capturedStart(0));
    }
    base.remove(QLatin1Char(' '));
    base.remove(QLatin1Char('-'));
    return base + suffix;
}

// `wanted` must hold padKey forms. The name is taken out when found, so a second one with the same
// key gets false.
bool takeWantedName(const QString& name, QSet<QString>& wanted)
{
    return wanted.remove(padKey(name));
}

} // namespace TemplateSongBuilder
