/*
 * Reads a snapshot of a Live set from JSON into typed records, writes those records back, and
 * answers questions about songs, tracks and sections from their names and locator texts. Parsing
 * runs top down: the scene hands its nested arrays to a list reader, which calls the record type's
 * own parser on an element. Inside a record, a shared reader collects failures in one flag, which
 * the parser checks before it returns the record, so a half-read record is not handed out. The
 * questions are computed on demand from the stored fields and change nothing. Songs come from the
 * explicit list when it has entries, else from the group tracks.
 */
#include "live/LiveScene.h"

#include "card/AbleSetFlags.h"
#include "document/LoopNames.h"
#include "document/SetTitles.h"
#include "foundation/Json.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/FolderName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace tressom;

namespace {

// Strict member readers: a required member must be present, not null and of its kind; an
// optional one may be missing or null, but present with another kind fails as well.
struct Reader {
    // Held by reference, so the object must outlive the reader; LiveScene::fromJSON keeps
    // doc.object() in a named local for that reason.
    const QJsonObject& o;
    // Only ever goes from true to false, so one test after the last read covers the members read
    // through this reader.
    bool ok = true;

    QJsonValue value(const char* key) const { return o.value(QLatin1String(key)); }

    // On failure this hands back a default T so the caller can go on reading; that value means
    // nothing unless ok is still true at the end.
    template <class T, class Convert>
    T required(const char* key, Convert convert)
    {
        std::optional<T> v = convert(value(key));
        if (!v) {
            ok = false;
            return T {};
        }
        return *v;
    }

    // An empty result has two meanings, missing or of the wrong kind, and only ok tells them
    // apart. A null "se" leaves ok true, while a "se" that json::toNumber refuses clears it.
    template <class T, class Convert>
    std::optional<T> optional(const char* key, Convert convert)
    {
        const QJsonValue raw = value(key);
        if (raw.isUndefined() || raw.isNull())
            return std::nullopt;
        std::optional<T> v = convert(raw);
        if (!v)
            ok = false;
        return v;
    }

    QString text(const char* key) { return required<QString>(key, json::toText); }
    double number(const char* key) { return required<double>(key, json::toNumber); }
    int64_t integer(const char* key) { return required<int64_t>(key, json::toInteger); }
    bool flag(const char* key) { return required<bool>(key, json::toFlag); }
    std::optional<QString> optText(const char* key) { return optional<QString>(key, json::toText); }
    std::optional<double> optNumber(const char* key) { return optional<double>(key, json::toNumber); }
    std::optional<int64_t> optInteger(const char* key) { return optional<int64_t>(key, json::toInteger); }
    std::optional<bool> optFlag(const char* key) { return optional<bool>(key, json::toFlag); }
};

// T must offer a static fromJSON that takes an object and returns an optional T. An element that
// is not an object is refused here, because toObject() would turn it into an empty object and hide
// the mistake.
template <class T>
std::optional<std::vector<T>> recordList(const QJsonValue& v)
{
    return json::listOf<T>(v, [](const QJsonValue& element) -> std::optional<T> {
        if (!element.isObject())
            return std::nullopt;
        return T::fromJSON(element.toObject());
    });
}

// Reads one inner list of numbers; LiveTrackInfo::fromJSON passes it as the converter for its list
// of sends.
std::optional<std::vector<double>> numberList(const QJsonValue& v)
{
    return json::listOf<double>(v, json::toNumber);
}

template <class T>
QJsonArray recordArray(const std::vector<T>& records)
{
    QJsonArray out;
    for (const T& r : records)
        out.append(r.toJSON());
    return out;
}

// An empty optional leaves its key out rather than writing null, and Reader::optional reads a
// missing key back as empty, so the round trip keeps absence.
template <class T>
void putIfPresent(QJsonObject& o, const char* key, const std::optional<T>& v)
{
    if (v) {
        // On platforms where int64_t is long, QJsonValue has no exact constructor for it and the
        // call would be ambiguous; qint64 picks the integer one.
        if constexpr (std::is_same_v<T, int64_t>)
            o.insert(QLatin1String(key), qint64(*v));
        else
            o.insert(QLatin1String(key), *v);
    }
}

// Compiled once, on first use, and shared by later calls. The captured text stops at "}" or "/",
// so a key ends where its entry or the braces end.
const QRegularExpression& keyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("Key:\\s*([^}/]+)"));
    return pattern;
}

// Gives the whole text back when the marker is absent: "Intro {x}" cut at "{" gives "Intro " with
// its space, and "Intro" stays "Intro".
QString cutBefore(const QString& text, const QString& marker)
{
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.left(at);
}

} // namespace

// MARK: songs

QString LiveSongInfo::identity() const
{
    // The start time tells apart two songs that share a title. Rows that songList() builds from
    // group tracks all start at 0, so there the title alone makes the difference.
    return n + QLatin1Char('@') + qs(formatNumberKeepingPoint(t));
}

bool LiveSongInfo::isClickLoop() const
{
    // The words must follow the brace directly, in upper or lower case; further text may come
    // before the closing brace.
    return loc.contains(QLatin1String("{Click loop"), Qt::CaseInsensitive);
}

std::optional<QString> LiveSongInfo::locatorKey() const
{
    const QRegularExpressionMatch match = keyPattern().match(loc);
    if (!match.hasMatch())
        return std::nullopt;
    // The whole match is used and its first four characters, "Key:", are dropped. From "{Key: Am /
    // Tempo: 120}" the match is "Key: Am ", which leaves "Am". A match holding only blanks counts
    // as no key.
    const QString key = trimSpacesTabs(match.captured(0).mid(4));
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

std::optional<QString> LiveSongInfo::locatorArtist() const
{
    const qsizetype open = loc.indexOf(QLatin1Char('{'));
    const qsizetype close = loc.lastIndexOf(QLatin1Char('}'));
    // Also rejects a "}" that comes before the first "{", where the length passed to mid() would
    // be negative.
    if (open < 0 || close < 0 || open > close)
        return std::nullopt;
    const QString inside = loc.mid(open + 1, close - open - 1).trimmed();
    if (inside.isEmpty())
        return std::nullopt;
    // The separator includes its spaces, so a name such as "A/B" stays in one piece.
    const QString first = inside.split(QStringLiteral(" / ")).first().trimmed();
    const QString lower = first.toLower();
    // Only the first entry can be the artist. "{Name / Key: Am}" gives "Name", while "{Key: Am /
    // Name}" gives nothing because the first entry is a known label.
    for (const char* lead : { "key:", "tempo:", "time:", "click loop" })
        if (lower.startsWith(QLatin1String(lead)))
            return std::nullopt;
    if (first.isEmpty())
        return std::nullopt;
    return first;
}

// Needs an end strictly after the start, so the rows songList() makes from group tracks, with both
// at 0, have no span.
std::optional<std::pair<double, double>> LiveSongInfo::span() const
{
    if (t < e)
        return std::make_pair(t, e);
    return std::nullopt;
}

std::optional<LiveSongInfo> LiveSongInfo::fromJSON(const QJsonObject& o)
{
    Reader r { o };
    LiveSongInfo song;
    song.n = r.text("n");
    song.loc = r.text("loc");
    song.t = r.number("t");
    song.e = r.number("e");
    song.g = r.text("g");
    song.gi = r.integer("gi");
    song.p = r.integer("p");
    song.aup = r.flag("aup");
    song.se = r.optNumber("se");
    if (!r.ok)
        return std::nullopt;
    return song;
}

QJsonObject LiveSongInfo::toJSON() const
{
    QJsonObject o { { "n", n }, { "loc", loc }, { "t", t }, { "e", e }, { "g", g }, { "gi", qint64(gi) }, { "p", qint64(p) },
        { "aup", aup } };
    putIfPresent(o, "se", se);
    return o;
}

// MARK: tracks and returns

std::vector<std::pair<int64_t, double>> LiveTrackInfo::sendPairs() const
{
    std::vector<std::pair<int64_t, double>> pairs;
    for (const std::vector<double>& send : s) {
        if (send.size() < 2)
            continue;
        // The index arrives as a double and is cut toward zero, so 2.7 becomes 2.
        const double index = std::trunc(send[0]);
        // Converting a double outside the int64_t range is undefined behaviour, so the range is
        // tested first. The upper bound is exclusive because 2^63 itself does not fit, and the
        // negated form also rejects NaN, which fails both comparisons.
        if (!(index >= -9223372036854775808.0 && index < 9223372036854775808.0))
            continue;
        pairs.emplace_back(int64_t(index), send[1]);
    }
    return pairs;
}

std::optional<LiveTrackInfo> LiveTrackInfo::fromJSON(const QJsonObject& o)
{
    Reader r { o };
    LiveTrackInfo track;
    track.i = r.integer("i");
    track.n = r.text("n");
    track.c = r.integer("c");
    track.k = r.text("k");
    track.g = r.text("g");
    track.m = r.flag("m");
    track.v = r.number("v");
    track.db = r.optNumber("db");
    // The sends bypass the Reader, so their failure does not reach r.ok and needs its own test.
    const auto sends = json::listOf<std::vector<double>>(o.value(QLatin1String("s")), numberList);
    if (!sends)
        return std::nullopt;
    track.s = *sends;
    track.p = r.optInteger("p");
    track.loc = r.optText("loc");
    track.aup = r.optFlag("aup");
    if (!r.ok)
        return std::nullopt;
    return track;
}

QJsonObject LiveTrackInfo::toJSON() const
{
    QJsonArray sends;
    for (const std::vector<double>& send : s) {
        QJsonArray inner;
        for (double v : send)
            inner.append(v);
        sends.append(inner);
    }
    QJsonObject o { { "i", qint64(i) }, { "n", n }, { "c", qint64(c) }, { "k", k }, { "g", g }, { "m", m }, { "v", v },
        { "s", sends } };
    putIfPresent(o, "db", db);
    putIfPresent(o, "p", p);
    putIfPresent(o, "loc", loc);
    putIfPresent(o, "aup", aup);
    return o;
}

std::optional<LiveReturnInfo> LiveReturnInfo::fromJSON(const QJsonObject& o)
{
    Reader r { o };
    LiveReturnInfo ret;
    ret.i = r.integer("i");
    ret.n = r.text("n");
    if (!r.ok)
        return std::nullopt;
    return ret;
}

QJsonObject LiveReturnInfo::toJSON() const
{
    return QJsonObject { { "i", qint64(i) }, { "n", n } };
}

// MARK: sections

QString LiveSectionInfo::baseName() const
{
    return AbleSetName::baseName(n);
}

int64_t LiveSectionInfo::loopCount() const
{
    return ArrangementRenderer::loopCount(n);
}

// Works from the meter text alone; num and den are not consulted, even when sig is absent.
std::optional<TimeSignature> LiveSectionInfo::timeSignature() const
{
    if (!sig)
        return std::nullopt;
    return TimeSignature::parse(*sig);
}

// Spans from the first "{" to the last "}", so "Verse {a} {b}" gives "a} {b". An empty result
// stands both for no braces and for nothing between them.
QString LiveSectionInfo::braceTag() const
{
    const qsizetype open = n.indexOf(QLatin1Char('{'));
    const qsizetype close = n.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < open)
        return QString();
    return trimSpacesTabs(n.mid(open + 1, close - open - 1));
}

std::optional<LiveSectionInfo> LiveSectionInfo::fromJSON(const QJsonObject& o)
{
    Reader r { o };
    LiveSectionInfo section;
    section.n = r.text("n");
    section.s = r.number("s");
    section.e = r.number("e");
    section.loc = r.text("loc");
    section.num = r.optInteger("num");
    section.den = r.optInteger("den");
    section.bpm = r.optNumber("bpm");
    section.sig = r.optText("sig");
    if (!r.ok)
        return std::nullopt;
    return section;
}

// The top level must be an array; malformed text or a lone object gives no list.
std::optional<std::vector<LiveSectionInfo>> LiveSectionInfo::listFromJSON(const QByteArray& utf8)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return recordList<LiveSectionInfo>(doc.array());
}

QJsonObject LiveSectionInfo::toJSON() const
{
    QJsonObject o { { "n", n }, { "s", s }, { "e", e }, { "loc", loc } };
    putIfPresent(o, "num", num);
    putIfPresent(o, "den", den);
    putIfPresent(o, "bpm", bpm);
    putIfPresent(o, "sig", sig);
    return o;
}

// MARK: the scene

QString LiveScene::displayName() const
{
    if (path && !path->isEmpty()) {
        const QStringList pieces = path->split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? *path : pieces.last();
    }
    if (name && !name->isEmpty())
        return *name;
    return QStringLiteral("Untitled");
}

std::vector<LiveTrackInfo> LiveScene::groupTracks() const
{
    std::vector<LiveTrackInfo> out;
    for (const LiveTrackInfo& track : tracks) {
        if (track.isGroup())
            out.push_back(track);
    }
    return out;
}

// Matches the group name exactly, including case, and keeps track order. An empty name returns the
// tracks whose group name is empty.
std::vector<LiveTrackInfo> LiveScene::groupMembers(const QString& groupName) const
{
    std::vector<LiveTrackInfo> out;
    for (const LiveTrackInfo& track : tracks) {
        if (track.g == groupName)
            out.push_back(track);
    }
    return out;
}

QString LiveScene::groupSongTitle(const QString& groupName, const std::optional<QString>& locatorName)
{
    // A locator counts as a title source only when it has a brace. The text before the brace loses
    // its hashtags and attributes; if nothing is left, as with "{Key: Am}", the group name
    // decides.
    if (locatorName && locatorName->contains(QLatin1Char('{'))) {
        QString title = trimSpacesTabs(cutBefore(*locatorName, QStringLiteral("{")));
        title = LibraryScanner::extractHashtags(title).rest;
        title = trimSpacesTabs(LibraryScanner::extractAttributes(title).rest);
        if (!title.isEmpty())
            return title;
    }
    return trimSpacesTabs(SetTitles::leadingTitle(groupName));
}

std::vector<LiveSongInfo> LiveScene::songList() const
{
    // An absent list and an empty one are treated alike here, although toJSON keeps them distinct.
    if (songs && !songs->empty())
        return *songs;
    std::vector<LiveSongInfo> out;
    for (const LiveTrackInfo& track : tracks) {
        if (!track.isGroup())
            continue;
        LiveSongInfo song;
        song.n = groupSongTitle(track.n, track.loc);
        song.loc = track.loc.value_or(QString());
        // A group track carries no position in the arrangement, so start and end stay equal and
        // span() reports none.
        song.t = 0;
        song.e = 0;
        song.g = track.n;
        song.gi = track.i;
        song.p = track.p.value_or(0);
        song.aup = track.aup.value_or(false);
        out.push_back(std::move(song));
    }
    return out;
}

bool LiveScene::hasUngroupedSongs() const
{
    for (const LiveSongInfo& song : songList()) {
        if (song.gi < 0 || song.g.isEmpty())
            return true;
    }
    return false;
}

int64_t bridgeVersionNumber(const std::optional<QString>& version)
{
    const QString text = trimSpacesTabs(version.value_or(QString()));
    // A plain integer is taken as it stands. Otherwise "1.4" gives 10, while an empty text, "abc"
    // or "1.x" gives 0.
    if (const std::optional<int64_t> whole = parseInt64(text))
        return *whole;
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return 0;
    for (const QString& piece : pieces) {
        if (!parseInt64(piece))
            return 0;
    }
    // Dotted versions come from bridges that numbered their releases before plain integers.
    return 10;
}

int64_t LiveScene::bridgeVersionNumber() const
{
    // The leading :: is required: inside the class the member of the same name hides the free
    // function, and the member takes no argument.
    return ::bridgeVersionNumber(version);
}

std::optional<int> LiveScene::liveMajor() const
{
    const QString text = live.value_or(QString()).trimmed();
    bool ok = false;
    // Takes the part before the first dot, so "12.1.5" gives 12. An absent or empty text fails
    // toInt and gives nothing, as does a major of 0.
    const int major = text.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    if (!ok || major <= 0)
        return std::nullopt;
    return major;
}

std::optional<LiveScene> LiveScene::fromJSON(const QByteArray& utf8)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Reader r { o };
    LiveScene scene;
    scene.version = r.optText("version");
    scene.live = r.optText("live");
    scene.tempo = r.number("tempo");
    scene.name = r.optText("name");
    scene.path = r.optText("path");
    scene.locnames = r.optFlag("locnames");
    scene.doc = r.optText("doc");
    const auto tracks = recordList<LiveTrackInfo>(o.value(QLatin1String("tracks")));
    const auto returns = recordList<LiveReturnInfo>(o.value(QLatin1String("returns")));
    if (!r.ok || !tracks || !returns)
        return std::nullopt;
    scene.tracks = *tracks;
    scene.returns = *returns;
    const QJsonValue songs = o.value(QLatin1String("songs"));
    // Missing or null songs leave the field unset, which sends songList() to the group tracks; a
    // value that is present but unreadable fails the whole scene.
    if (!songs.isUndefined() && !songs.isNull()) {
        scene.songs = recordList<LiveSongInfo>(songs);
        if (!scene.songs)
            return std::nullopt;
    }
    return scene;
}

QJsonObject LiveScene::toJSON() const
{
    QJsonObject o { { "tempo", tempo }, { "tracks", recordArray(tracks) }, { "returns", recordArray(returns) } };
    putIfPresent(o, "version", version);
    putIfPresent(o, "live", live);
    putIfPresent(o, "name", name);
    putIfPresent(o, "path", path);
    putIfPresent(o, "locnames", locnames);
    putIfPresent(o, "doc", doc);
    // Written even when empty, so a list that was present reads back as present.
    if (songs)
        o.insert(QLatin1String("songs"), recordArray(*songs));
    return o;
}
