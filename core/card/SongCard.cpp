/*
 * Turns a song card into a JSON object and back, and computes a signature for a song folder's
 * audio files. Reading goes from bytes through fromJsonBytes to fromJson, which gives each key its
 * own fallback, so one bad value costs only its own field. toJson has to write the keys that
 * fromJson reads: a field added on one side only is lost at the next save. The tag setters keep
 * the optional fields in the same form that fromJson produces, so that comparing two cards with ==
 * stays meaningful.
 */
#include "card/SongCard.h"

#include "foundation/Json.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace tressom;

namespace TemplateSongBuilder {

namespace {

using tressom::json::member;

// A whole list or nothing: one element that fails empties the field.
template <class T>
std::vector<T> listOr(const QJsonObject& o, const char* key)
{
    // A missing key and an unreadable list both end as an empty vector, so callers cannot tell the
    // two apart.
    return json::listOf<T>(member(o, key), &T::fromJson).value_or(std::vector<T>());
}

template <class T>
QJsonArray arrayOf(const std::vector<T>& items)
{
    QJsonArray out;
    for (const T& item : items)
        out.append(item.toJson());
    return out;
}

using tressom::json::textArray;

// One value that is not text drops the entries already collected: {"a":"x","b":5} gives an empty
// map, not a map with "a" alone.
std::map<QString, QString> textMapOr(const QJsonValue& value)
{
    if (!value.isObject())
        return {};
    std::map<QString, QString> out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            return {};
        out[it.key()] = it.value().toString();
    }
    return out;
}

// Scores are 32-bit floats: written with the float's own shortest digits (0.9, not
// 0.8999999761581421).
double floatAsWrittenDouble(float value)
{
    // Infinity and NaN have no JSON number, so they are passed on as they are instead of going
    // through text.
    if (!std::isfinite(value))
        return double(value);
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc())
        return double(value);
    // to_chars writes no terminating NUL, so the view's length has to come from end.
    return parseDouble(std::string_view(buf, size_t(end - buf))).value_or(double(value));
}

std::map<QString, float> scoreMapOr(const QJsonValue& value)
{
    if (!value.isObject())
        return {};
    std::map<QString, float> out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        auto number = json::toNumber(it.value());
        // A score that does not fit a 32-bit float is unreadable like any wrong value.
        if (!number || std::fabs(*number) > double(std::numeric_limits<float>::max()))
            return {};
        // The range check above must come first: converting a double beyond the float range is
        // undefined behaviour in C++.
        out[it.key()] = float(*number);
    }
    return out;
}

// Flags are known by position, so a bad element cannot just be skipped: [true, 1, false] would
// become [true, false] and move the third flag to second place. The whole list is emptied instead.
std::vector<bool> flagListOr(const QJsonValue& value)
{
    if (!value.isArray())
        return {};
    std::vector<bool> out;
    for (const QJsonValue& e : value.toArray()) {
        if (!e.isBool())
            return {};
        out.push_back(e.toBool());
    }
    return out;
}

} // namespace

// The version is read like any other key and does not change how the rest is read. Keys not named
// here are not kept, so reading a card and writing it again drops them.
std::optional<SongCard> SongCard::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    SongCard c;
    c.version = json::intOr(o, "version", 0);
    c.guide = json::textOr(o, "guide", QString());
    c.click = json::textOr(o, "click", QString());
    c.voice = json::textOr(o, "voice", QString());
    c.clickFamily = json::textOr(o, "clickFamily", QString());
    // Both guide flags fall back to true, matching the member initialisers, so a card without
    // these keys equals a fresh one here.
    c.loopGuide = json::flagOr(o, "loopGuide", true);
    c.jumpGuide = json::flagOr(o, "jumpGuide", true);
    c.sections = listOr<CueRec>(o, "sections");
    c.cues = listOr<CueRec>(o, "cues");
    c.clickPads = textMapOr(member(o, "clickPads"));
    c.updated = json::textOr(o, "updated", QString());
    c.source = json::textOr(o, "source", QString());
    c.sourceSig = json::textOr(o, "sourceSig", QString());
    c.missingMedia = json::intOr(o, "missingMedia", 0);
    c.liveMajor = json::intOr(o, "liveMajor", 0);
    c.tracks = listOr<TrackRec>(o, "tracks");
    c.returns = listOr<ReturnRec>(o, "returns");
    c.lyricLanes = listOr<LaneRec>(o, "lyricLanes");
    c.mapLanes = listOr<MapLaneRec>(o, "mapLanes");
    c.mapMeter = listOr<MeterRec>(o, "mapMeter");
    c.isMultiTracks = json::flagOr(o, "isMultiTracks", false);
    c.returnsUsed = flagListOr(member(o, "returnsUsed"));
    c.controlLanes = listOr<SetlistLanes::ControlLane>(o, "controlLanes");
    c.songMap = listOr<MapSection>(o, "songMap");
    c.arrangements = listOr<NamedArrangement>(o, "arrangements");
    c.guidePads = json::toTextList(member(o, "guidePads")).value_or(QStringList());
    c.locatorsNeedNaming = json::flagOr(o, "locatorsNeedNaming", false);
    c.alsTimeSig = json::textOr(o, "alsTimeSig", QString());
    c.alsTempo = json::numberOr(o, "alsTempo", 0);
    c.alsTempoChanges = json::intOr(o, "alsTempoChanges", 0);
    c.guideFamily = json::textOr(o, "guideFamily", QString());
    c.cueConfirmations = scoreMapOr(member(o, "cueConfirmations"));
    c.tempoMap = listOr<TempoRec>(o, "tempoMap");
    c.meterMap = listOr<MeterPointRec>(o, "meterMap");

    // An empty list counts as no tags, which keeps the rule that storedTags is absent or
    // non-empty.
    if (auto tags = json::toTextList(member(o, "tags")); tags && !tags->isEmpty())
        c.storedTags = *tags;
    // Only an explicit false is stored. True, a missing key and an unreadable value all leave the
    // field unset, which tagsInTitle() reports as true.
    if (json::toFlag(member(o, "tagsInTitle")) == std::optional<bool>(false))
        c.storedTagsInTitle = false;
    c.storedColor = json::toText(member(o, "color"));
    return c;
}

// Fails only when the bytes do not parse as an object; fromJson is then handed an object and
// cannot fail.
std::optional<SongCard> SongCard::fromJsonBytes(const QByteArray& bytes)
{
    auto o = json::parseObject(bytes);
    if (!o)
        return std::nullopt;
    return fromJson(*o);
}

QJsonObject SongCard::toJson() const
{
    QJsonObject o;
    // The cast picks the qint64 constructor of QJsonValue: where int64_t is a different type of
    // the same width, the call would be ambiguous without it.
    o.insert(QStringLiteral("version"), qint64(version));
    o.insert(QStringLiteral("guide"), guide);
    o.insert(QStringLiteral("click"), click);
    o.insert(QStringLiteral("voice"), voice);
    o.insert(QStringLiteral("clickFamily"), clickFamily);
    o.insert(QStringLiteral("loopGuide"), loopGuide);
    o.insert(QStringLiteral("jumpGuide"), jumpGuide);
    o.insert(QStringLiteral("sections"), arrayOf(sections));
    o.insert(QStringLiteral("cues"), arrayOf(cues));
    QJsonObject pads;
    for (const auto& [pad, sample] : clickPads)
        pads.insert(pad, sample);
    o.insert(QStringLiteral("clickPads"), pads);
    o.insert(QStringLiteral("updated"), updated);
    o.insert(QStringLiteral("source"), source);
    o.insert(QStringLiteral("sourceSig"), sourceSig);
    o.insert(QStringLiteral("missingMedia"), qint64(missingMedia));
    o.insert(QStringLiteral("liveMajor"), qint64(liveMajor));
    o.insert(QStringLiteral("tracks"), arrayOf(tracks));
    o.insert(QStringLiteral("returns"), arrayOf(returns));
    o.insert(QStringLiteral("lyricLanes"), arrayOf(lyricLanes));
    o.insert(QStringLiteral("mapLanes"), arrayOf(mapLanes));
    o.insert(QStringLiteral("mapMeter"), arrayOf(mapMeter));
    o.insert(QStringLiteral("isMultiTracks"), isMultiTracks);
    QJsonArray used;
    // std::vector<bool> hands out proxy objects, so the loop variable is declared as a plain bool
    // for append.
    for (bool flag : returnsUsed)
        used.append(flag);
    o.insert(QStringLiteral("returnsUsed"), used);
    o.insert(QStringLiteral("controlLanes"), arrayOf(controlLanes));
    o.insert(QStringLiteral("songMap"), arrayOf(songMap));
    o.insert(QStringLiteral("arrangements"), arrayOf(arrangements));
    o.insert(QStringLiteral("guidePads"), textArray(guidePads));
    o.insert(QStringLiteral("locatorsNeedNaming"), locatorsNeedNaming);
    o.insert(QStringLiteral("alsTimeSig"), alsTimeSig);
    o.insert(QStringLiteral("alsTempo"), alsTempo);
    o.insert(QStringLiteral("alsTempoChanges"), qint64(alsTempoChanges));
    o.insert(QStringLiteral("guideFamily"), guideFamily);
    QJsonObject scores;
    for (const auto& [key, score] : cueConfirmations)
        scores.insert(key, floatAsWrittenDouble(score));
    o.insert(QStringLiteral("cueConfirmations"), scores);
    o.insert(QStringLiteral("tempoMap"), arrayOf(tempoMap));
    o.insert(QStringLiteral("meterMap"), arrayOf(meterMap));
    // Without stored tags the key is left out altogether rather than written as an empty list.
    if (storedTags)
        o.insert(QStringLiteral("tags"), textArray(*storedTags));
    json::putOptional(o, "tagsInTitle", storedTagsInTitle);
    json::putOptional(o, "color", storedColor);
    return o;
}

std::optional<QByteArray> SongCard::encoded() const
{
    return json::encodeCompact(toJson());
}

// A text that names no known kind counts as none here, but the guide field keeps it and toJson
// writes it back unchanged.
GuideLaneKind SongCard::guideKind() const
{
    return guideLaneKindFromRawValue(guide).value_or(GuideLaneKind::none);
}

ClickLaneKind SongCard::clickKind() const
{
    return clickLaneKindFromRawValue(click).value_or(ClickLaneKind::none);
}

// Clearing the tags resets the field instead of storing an empty list, so the card compares equal
// to one that never had tags.
void SongCard::setTags(const QStringList& tags)
{
    if (tags.isEmpty())
        storedTags.reset();
    else
        storedTags = tags;
}

// True is the default and is stored as an absent value; storing true would make two cards with the
// same meaning compare unequal.
void SongCard::setTagsInTitle(bool value)
{
    if (value)
        storedTagsInTitle.reset();
    else
        storedTagsInTitle = false;
}

QString SongCard::cueConfirmationKey(double beat, const QString& name)
{
    // std::round takes halves away from zero.
    const double halfBeat = std::round(beat * 2) / 2;
    return qs(formatNumberKeepingPoint(halfBeat)) + QLatin1Char('|') + trimSpacesTabs(name).toUpper();
}

// Hashes a sorted list of "name:size" entries such as "bass.wav:100;drums.wav:200". File contents
// and times are not looked at, so the signature follows names and sizes only.
QString stemsSignature(const QString& songFolder)
{
    static const QStringList audio { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("aac") };
    QDir folder(songFolder);
    const QFileInfo multiTracks(folder.filePath(QStringLiteral("MultiTracks")));
    // A MultiTracks subfolder replaces the song folder: audio files lying beside it are then not
    // counted.
    if (multiTracks.isDir())
        folder = QDir(multiTracks.filePath());
    // Without QDir::Hidden, dot files stay out of the listing.
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    QStringList texts;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // The "._" companion files that macOS writes carry the suffix of the real audio file, so
        // the suffix test alone would let them in.
        if (name.startsWith(QStringLiteral("._")) || !audio.contains(entry.suffix().toLower()))
            continue;
        // The listing includes folders too; one with an audio suffix counts with size 0, since a
        // folder's own size depends on the file system.
        const qint64 size = entry.isFile() ? entry.size() : 0;
        texts.append(name + QLatin1Char(':') + QString::number(size));
    }
    // Without this return, a folder with no audio would get the hash's start value instead of an
    // empty text.
    if (texts.isEmpty())
        return QString();
    // A fixed order makes the signature independent of the order in which the folder was listed.
    std::stable_sort(texts.begin(), texts.end(), unicodeScalarLess);
    const QByteArray joined = texts.join(QLatin1Char(';')).toUtf8();
    // This is the 64-bit FNV-1a hash; the multiplication wraps modulo 2^64 by design. Changing a
    // constant or the entry format changes every signature, so stored ones would no longer match.
    uint64_t hash = 14695981039346656037ULL;
    for (char byte : joined) {
        // The step through uint8_t prevents sign extension: where char is signed, a non-ASCII byte
        // would otherwise set the upper bits and give another hash.
        hash ^= uint64_t(uint8_t(byte));
        hash *= 1099511628211ULL;
    }
    return QString::number(hash, 16);
}

} // namespace TemplateSongBuilder
