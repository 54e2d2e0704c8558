/*
 * Holds the behaviour of a library song: its colour, tags, title texts and key labels, worked out
 * on each call from what the folder name and the song card say. A card colour, even an empty one,
 * overrides the folder name's colour, while card tags only add to the folder name's tags. The
 * title texts build on each other, from titleWithAttributes() through displayName() to setTitle().
 * Equality and hash cover the same fields and have to be changed together.
 */
#include "document/Song.h"

#include "document/LoopNames.h"
#include "document/Tags.h"
#include "foundation/Files.h"
#include "foundation/Text.h"

#include <QHashFunctions>

// m_songKey is made from the member id, not from id_, which has been moved from by then. This
// works because id is declared before m_songKey and so is initialised first.
Song::Song(QUrl id_, QString folderName_, QString title_, std::optional<QString> artist_, std::optional<MusicalKey> key_,
    std::optional<MusicalKey> endKey_, std::optional<double> bpm_, std::optional<TimeSignature> timeSignature_,
    std::optional<int64_t> coLocatedProjectCount_)
    : id(std::move(id_))
    , folderName(std::move(folderName_))
    , title(std::move(title_))
    , artist(std::move(artist_))
    , key(key_)
    , endKey(endKey_)
    , bpm(bpm_)
    , timeSignature(timeSignature_)
    , coLocatedProjectCount(coLocatedProjectCount_)
    , m_songKey(id)
{
}

const QStringList& Song::colorNames()
{
    static const QStringList names { "gray", "red", "orange", "amber", "yellow", "lime", "green", "emerald", "teal",
        "cyan", "sky", "blue", "indigo", "violet", "purple", "fuchsia", "pink", "rose" };
    return names;
}

namespace {

// The attribute without its first and last character (the brackets), trimmed and lower-cased.
QString attributeWord(const QString& attribute)
{
    // Counted in code points, so a character stored as a surrogate pair is dropped whole. "[ Red
    // ]" gives "red"; anything shorter than two characters gives an empty word, which matches no
    // colour.
    QList<uint> codePoints = attribute.toUcs4();
    if (codePoints.size() < 2)
        return QString();
    QString inner = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + 1, codePoints.size() - 2);
    return tressom::trimSpacesTabs(inner).toLower();
}

} // namespace

bool Song::isColorAttribute(const QString& attribute)
{
    return colorNames().contains(attributeWord(attribute));
}

QUrl Song::clickLoopLocation(const QUuid& uuid)
{
    return QUrl(QStringLiteral("tressom://click-loop/") + tressom::uuidText(uuid));
}

std::optional<QString> Song::color() const
{
    if (cardColor) {
        // An empty card colour ends the search here, so a colour in the folder name does not show
        // through.
        if (cardColor->isEmpty())
            return std::nullopt;
        return *cardColor;
    }
    for (const QString& attribute : nameAttributes) {
        QString word = attributeWord(attribute);
        if (colorNames().contains(word))
            return word;
    }
    return std::nullopt;
}

QStringList Song::tags() const
{
    if (cardTags.isEmpty())
        return nameTags;
    return SessionName::mergedTags({ nameTags, cardTags });
}

void Song::setTags(const QStringList& tags)
{
    nameTags = tags;
}

QStringList Song::extraCardTags() const
{
    return SessionName::newTags(cardTags, nameTags);
}

QString Song::titleWithSlashes() const
{
    QString t = title;
    return t.replace(QLatin1Char('_'), QLatin1Char('/'));
}

// With attributes "[red]" and "[Live]", the title "Mercy" gives "Mercy [red] [Live]". A card
// colour "blue" makes it "Mercy [blue] [Live]", and an empty card colour "Mercy [Live]".
QString Song::titleWithAttributes() const
{
    QStringList parts { title };
    if (cardColor) {
        if (!cardColor->isEmpty())
            parts.append(QLatin1Char('[') + *cardColor + QLatin1Char(']'));
        for (const QString& attribute : nameAttributes)
            if (!isColorAttribute(attribute))
                parts.append(attribute);
    } else {
        parts.append(nameAttributes);
    }
    return parts.join(QLatin1Char(' '));
}

// Card tags are left out on purpose of the loop: only folder-name tags appear, so the text can
// differ from what tags() returns.
QString Song::displayName() const
{
    QStringList parts { titleWithAttributes() };
    for (const QString& tag : nameTags)
        parts.append(QLatin1Char('#') + tag);
    return parts.join(QLatin1Char(' '));
}

// Both switches must be on: the caller's setting for the set and the song's own tagsInTitle.
QString Song::setTitle(bool tagsInTitles) const
{
    return tagsInTitles && tagsInTitle ? displayName() : titleWithAttributes();
}

// An end key equal to the start key is no change, so such a song gets a label with one key.
bool Song::hasKeyChange() const
{
    return key && endKey && *key != *endKey;
}

std::optional<QString> Song::keyLabel() const
{
    return transposedKeyLabel(0);
}

// Both keys move by the same number of semitones: "Amin→Cmaj" raised by 2 becomes "Bmin→Dmaj".
std::optional<QString> Song::transposedKeyLabel(int64_t semitones) const
{
    if (!key)
        return std::nullopt;
    QString label = key->transposed(semitones).description();
    if (hasKeyChange())
        label += QChar(0x2192) + endKey->transposed(semitones).description();
    return label;
}

// Numbers below 1 in the meter, or a tempo not above 0, leave that field absent instead of storing
// an unusable value. The UUID in the location keeps two loops of the same name apart.
Song Song::makeClickLoop(const TemplateSongBuilder::ArrangedSection& loop, const QUuid& uuid)
{
    std::optional<TimeSignature> meter;
    if (loop.clickLoopNumerator >= 1 && loop.clickLoopDenominator >= 1)
        meter = TimeSignature { loop.clickLoopNumerator, loop.clickLoopDenominator };
    std::optional<double> bpm;
    if (loop.clickLoopBPM > 0)
        bpm = loop.clickLoopBPM;
    return Song(clickLoopLocation(uuid), QString(), ArrangementRenderer::loopName(loop), std::nullopt,
        MusicalKey::parse(loop.clickLoopKey), std::nullopt, bpm, meter, std::nullopt);
}

// Compares content as well as location, so two readings of one song differ once its card or folder
// name does. A field added to Song belongs here and, if it is to be hashed, in qHash() too.
bool operator==(const Song& a, const Song& b)
{
    return a.songKey() == b.songKey() && a.folderName == b.folderName && a.title == b.title && a.artist == b.artist
        && a.key == b.key && a.endKey == b.endKey && a.bpm == b.bpm && a.timeSignature == b.timeSignature
        && a.coLocatedProjectCount == b.coLocatedProjectCount && a.cardColor == b.cardColor
        && a.nameTags == b.nameTags && a.nameAttributes == b.nameAttributes && a.cardTags == b.cardTags
        && a.tagsInTitle == b.tagsInTitle;
}

namespace {

// The leading 0 or 1 separates an absent key from a present one.
size_t hashKey(const std::optional<MusicalKey>& key, size_t seed)
{
    if (!key)
        return qHashMulti(seed, 0);
    return qHashMulti(seed, 1, key->pitchClass, MusicalKey::modeRawValue(key->mode));
}

template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}

} // namespace

// Each step takes the previous hash as its seed, so the same value in key and in endKey adds to
// the result differently.
size_t qHash(const Song& s, size_t seed)
{
    size_t h = qHashMulti(seed, s.songKey(), s.folderName, s.title);
    h = hashOptional(s.artist, h);
    h = hashKey(s.key, h);
    h = hashKey(s.endKey, h);
    // 0.0 and -0.0 compare equal, so they must hash alike.
    h = s.bpm ? qHashMulti(h, 1, *s.bpm == 0 ? 0.0 : *s.bpm) : qHashMulti(h, 0);
    h = s.timeSignature
        ? qHashMulti(h, 1, qint64(s.timeSignature->numerator), qint64(s.timeSignature->denominator))
        : qHashMulti(h, 0);
    h = s.coLocatedProjectCount ? qHashMulti(h, 1, qint64(*s.coLocatedProjectCount)) : qHashMulti(h, 0);
    h = hashOptional(s.cardColor, h);
    return qHashMulti(h, s.nameTags, s.nameAttributes, s.cardTags, s.tagsInTitle);
}
