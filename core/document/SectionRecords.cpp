/*
 * Turns section records into JSON objects and back, and compares and hashes them. Each decoder
 * starts from a default record and replaces its fields key by key, so the defaults in the header
 * are also the values for absent keys. An arranged section can hold loop lyrics, which hold
 * arranged sections again, so encoding, decoding, comparing and hashing all recurse through both
 * types as deep as the data goes. Key names are spelled once in toJson and again in fromJson, and
 * the two spellings must stay equal.
 */
#include "document/SectionRecords.h"

#include "foundation/Files.h"
#include "foundation/Json.h"

#include <QHashFunctions>

namespace TemplateSongBuilder {

using namespace tressom::json;

namespace {

// The cast to qint64 matters where int64_t is a different type of the same width, such as long:
// without it the choice among QJsonValue's constructors would be ambiguous.
void put(QJsonObject& o, const char* key, int64_t v) { o.insert(QLatin1String(key), qint64(v)); }
void put(QJsonObject& o, const char* key, double v) { o.insert(QLatin1String(key), v); }
void put(QJsonObject& o, const char* key, bool v) { o.insert(QLatin1String(key), v); }
// The value must already be a QString. A bare string literal would convert to bool before it
// converts to QString, and the overload above would store true.
void put(QJsonObject& o, const char* key, const QString& v) { o.insert(QLatin1String(key), v); }

// Decodes a list all or nothing: one element that decode rejects costs the whole list, so three
// chart lanes of which one has a bad id give no lanes at all.
template <class T, class Decode>
std::vector<T> listOrEmpty(const QJsonValue& v, Decode decode)
{
    return listOf<T>(v, decode).value_or(std::vector<T> {});
}

} // namespace

// MapSection

QJsonObject MapSection::toJson() const
{
    QJsonObject o;
    put(o, "name", name);
    put(o, "beat", beat);
    put(o, "endBeat", endBeat);
    put(o, "bar", bar);
    put(o, "barCount", barCount);
    put(o, "color", color);
    return o;
}

// The field's own default is passed as the fallback for its key, so an object without "bar" and
// "color" gives bar 1 and colour -1, not zeros.
std::optional<MapSection> MapSection::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    MapSection s;
    s.name = textOr(o, "name", s.name);
    s.beat = numberOr(o, "beat", s.beat);
    s.endBeat = numberOr(o, "endBeat", s.endBeat);
    s.bar = intOr(o, "bar", s.bar);
    s.barCount = intOr(o, "barCount", s.barCount);
    s.color = intOr(o, "color", s.color);
    return s;
}

// ArrangedSection

ArrangedSection::ArrangedSection(int64_t mapIndex_, int64_t trimStartBars_, int64_t trimEndBars_, bool countIn_,
    int64_t loopCount_, QString renameTo_, bool crossfade_, double crossfadeBefore_, double crossfadeAfter_)
    : mapIndex(mapIndex_)
    , trimStartBars(trimStartBars_)
    , trimEndBars(trimEndBars_)
    , countIn(countIn_)
    , renameTo(std::move(renameTo_))
    , loopCount(loopCount_)
    , crossfade(crossfade_)
    , crossfadeBefore(crossfadeBefore_)
    , crossfadeAfter(crossfadeAfter_)
{
}

// The map index of -1 points at no map section. Tempo, meter, name, key and lyrics stay at their
// defaults for the caller to fill in.
ArrangedSection ArrangedSection::makeClickLoop(int64_t bars)
{
    // A click loop plays once; its seam fades the other way round from a map section's.
    ArrangedSection s(-1, 0, 0, false, 1, QString(), true, 1.0, 0.125);
    // Must end above 0, because isClickLoop() tests just this field. Bars of 0 or -3 become 1,
    // while 4 stays 4; a 0 here would leave a map section with index -1.
    s.clickLoopBars = bars >= 2 ? bars : 1;
    return s;
}

QJsonObject ArrangedSection::toJson() const
{
    QJsonObject o;
    put(o, "mapIndex", mapIndex);
    put(o, "trimStartBars", trimStartBars);
    put(o, "trimEndBars", trimEndBars);
    put(o, "countIn", countIn);
    put(o, "renameTo", renameTo);
    put(o, "loopCount", loopCount);
    put(o, "crossfade", crossfade);
    put(o, "crossfadeBeforeBeats", crossfadeBefore);
    put(o, "crossfadeAfterBeats", crossfadeAfter);
    put(o, "clickLoopBars", clickLoopBars);
    put(o, "clickLoopBPM", clickLoopBPM);
    put(o, "clickLoopNumerator", clickLoopNumerator);
    put(o, "clickLoopDenominator", clickLoopDenominator);
    put(o, "clickLoopCountIn", clickLoopCountIn);
    put(o, "clickLoopCountInBars", clickLoopCountInBars);
    put(o, "clickLoopName", clickLoopName);
    put(o, "restOfLyrics", restOfLyrics);
    put(o, "clickLoopKey", clickLoopKey);
    // Absent lyrics leave the key out instead of writing null. Reading a missing key yields an
    // undefined value, which LoopLyrics::fromJson rejects, so the field comes back empty.
    if (clickLoopLyrics)
        o.insert(QLatin1String("clickLoopLyrics"), clickLoopLyrics->toJson());
    return o;
}

// Fails just for a value that is not an object; an empty object gives map section 0 with every
// default. Numbers get no range check here, so users go through the header's accessors: a stored
// clickLoopCountInBars of 5 counts as 2 when the count-in is on.
std::optional<ArrangedSection> ArrangedSection::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ArrangedSection s;
    s.mapIndex = intOr(o, "mapIndex", s.mapIndex);
    s.trimStartBars = intOr(o, "trimStartBars", s.trimStartBars);
    s.trimEndBars = intOr(o, "trimEndBars", s.trimEndBars);
    s.countIn = flagOr(o, "countIn", s.countIn);
    s.renameTo = textOr(o, "renameTo", s.renameTo);
    s.loopCount = intOr(o, "loopCount", s.loopCount);
    s.crossfade = flagOr(o, "crossfade", s.crossfade);
    s.crossfadeBefore = numberOr(o, "crossfadeBeforeBeats", s.crossfadeBefore);
    s.crossfadeAfter = numberOr(o, "crossfadeAfterBeats", s.crossfadeAfter);
    s.clickLoopBars = intOr(o, "clickLoopBars", s.clickLoopBars);
    s.clickLoopBPM = numberOr(o, "clickLoopBPM", s.clickLoopBPM);
    s.clickLoopNumerator = intOr(o, "clickLoopNumerator", s.clickLoopNumerator);
    s.clickLoopDenominator = intOr(o, "clickLoopDenominator", s.clickLoopDenominator);
    s.clickLoopCountIn = flagOr(o, "clickLoopCountIn", s.clickLoopCountIn);
    s.clickLoopCountInBars = intOr(o, "clickLoopCountInBars", s.clickLoopCountInBars);
    s.clickLoopName = textOr(o, "clickLoopName", s.clickLoopName);
    s.restOfLyrics = flagOr(o, "restOfLyrics", s.restOfLyrics);
    s.clickLoopKey = textOr(o, "clickLoopKey", s.clickLoopKey);
    // Lyrics that are missing or not an object leave the field empty and do not fail the section
    // around them.
    if (auto lyrics = LoopLyrics::fromJson(o.value(QLatin1String("clickLoopLyrics"))))
        s.clickLoopLyrics = std::move(*lyrics);
    return s;
}

// Compares field by field, the doubles exactly. The list is kept by hand, unlike the defaulted
// comparisons of the other records, so a new field must be added here as well as in toJson,
// fromJson and qHash. Lyrics compare by value, down into their own sections.
bool operator==(const ArrangedSection& a, const ArrangedSection& b)
{
    return a.mapIndex == b.mapIndex && a.trimStartBars == b.trimStartBars && a.trimEndBars == b.trimEndBars
        && a.countIn == b.countIn && a.renameTo == b.renameTo && a.loopCount == b.loopCount
        && a.crossfade == b.crossfade && a.crossfadeBefore == b.crossfadeBefore
        && a.crossfadeAfter == b.crossfadeAfter && a.clickLoopBars == b.clickLoopBars
        && a.clickLoopBPM == b.clickLoopBPM && a.clickLoopNumerator == b.clickLoopNumerator
        && a.clickLoopDenominator == b.clickLoopDenominator && a.clickLoopCountIn == b.clickLoopCountIn
        && a.clickLoopCountInBars == b.clickLoopCountInBars && a.clickLoopName == b.clickLoopName
        && a.restOfLyrics == b.restOfLyrics && a.clickLoopKey == b.clickLoopKey
        && a.clickLoopLyrics == b.clickLoopLyrics;
}

// Keeps failure apart from an empty list, so a caller can tell a damaged value from an arrangement
// without sections. The record decoders below give up that difference and take an empty list for
// both.
std::optional<std::vector<ArrangedSection>> arrangedSectionsFromJson(const QJsonValue& value)
{
    return listOf<ArrangedSection>(value, [](const QJsonValue& v) { return ArrangedSection::fromJson(v); });
}

// Array order is list order, which is the order in which the sections play.
QJsonArray toJson(const std::vector<ArrangedSection>& sections)
{
    QJsonArray a;
    for (const ArrangedSection& s : sections)
        a.append(s.toJson());
    return a;
}

// NamedArrangement

QJsonObject NamedArrangement::toJson() const
{
    QJsonObject o;
    put(o, "name", name);
    // The namespace has to be named: inside this member function a plain toJson would find the
    // member, which hides the free function for lists.
    o.insert(QLatin1String("sections"), TemplateSongBuilder::toJson(sections));
    put(o, "updated", updated);
    put(o, "viaAbleSet", viaAbleSet);
    return o;
}

std::optional<NamedArrangement> NamedArrangement::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    NamedArrangement a;
    a.name = textOr(o, "name", a.name);
    // One bad element empties the section list, but the arrangement itself survives with its name
    // and other keys.
    a.sections = arrangedSectionsFromJson(o.value(QLatin1String("sections"))).value_or(std::vector<ArrangedSection> {});
    a.updated = textOr(o, "updated", a.updated);
    a.viaAbleSet = flagOr(o, "viaAbleSet", a.viaAbleSet);
    return a;
}

// LoopLyrics

QString LoopLyrics::rawValue(ChartContent content)
{
    // These texts are the stored form and also feed the hash. Changing one makes values already
    // written under the old text unreadable to chartContentFromRawValue.
    switch (content) {
    case ChartContent::lyrics: return QStringLiteral("lyrics");
    case ChartContent::chords: return QStringLiteral("chords");
    case ChartContent::both: return QStringLiteral("both");
    }
    return QStringLiteral("lyrics");
}

// Searches through rawValue, so each text is spelled in one place. The match is exact: "chords" is
// found, "Chords" gives nothing.
std::optional<LoopLyrics::ChartContent> LoopLyrics::chartContentFromRawValue(const QString& raw)
{
    for (ChartContent c : allChartContents())
        if (raw == rawValue(c))
            return c;
    return std::nullopt;
}

// A new enumerator must be listed here too, or its text could be written but not read back. The
// list is built once, and the reference stays valid while the program runs.
const std::vector<LoopLyrics::ChartContent>& LoopLyrics::allChartContents()
{
    static const std::vector<ChartContent> all { ChartContent::lyrics, ChartContent::chords, ChartContent::both };
    return all;
}

// Because the id is new on each call and takes part in equality, two lanes made this way differ
// even with the same name and content.
LoopLyrics::ChartLane::ChartLane(QString name_, ChartContent content_)
    : id(QUuid::createUuid()), name(std::move(name_)), content(content_)
{
}

// Keeps the given id, which is how a decoded lane stays equal to the one that was written.
LoopLyrics::ChartLane::ChartLane(QUuid id_, QString name_, ChartContent content_)
    : id(id_), name(std::move(name_)), content(content_)
{
}

QJsonObject LoopLyrics::ChartLane::toJson() const
{
    QJsonObject o;
    put(o, "id", tressom::uuidText(id));
    put(o, "name", name);
    put(o, "content", rawValue(content));
    return o;
}

// Checks in two steps: first that all three texts are there, then that the id and the content can
// be read. Nothing falls back to a default, since a lane with a made-up id would no longer be the
// lane that was stored.
std::optional<LoopLyrics::ChartLane> LoopLyrics::ChartLane::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto idText = optText(o, "id");
    auto name = optText(o, "name");
    auto contentText = optText(o, "content");
    if (!idText || !name || !contentText)
        return std::nullopt;
    auto id = tressom::parseUuidText(*idText);
    auto content = chartContentFromRawValue(*contentText);
    if (!id || !content)
        return std::nullopt;
    return ChartLane(*id, *name, *content);
}

// Leaves song, arrangement and sections empty; a chart does not use them.
LoopLyrics::LoopLyrics(std::optional<QString> chart_, QString title_, ChartContent chartContent_,
    std::vector<ChartLane> chartLanes_, std::optional<QString> chartSource_)
    : title(std::move(title_))
    , chart(std::move(chart_))
    , chartContent(chartContent_)
    , chartLanes(std::move(chartLanes_))
    , chartSource(std::move(chartSource_))
{
}

QJsonObject LoopLyrics::toJson() const
{
    QJsonObject o;
    put(o, "song", song);
    put(o, "title", title);
    put(o, "arrangement", arrangement);
    o.insert(QLatin1String("sections"), TemplateSongBuilder::toJson(sections));
    // Presence decides, not content: an empty chart is still written, so it does not come back as
    // no chart.
    if (chart)
        put(o, "chart", *chart);
    put(o, "chartContent", rawValue(chartContent));
    QJsonArray lanes;
    for (const ChartLane& lane : chartLanes)
        lanes.append(lane.toJson());
    o.insert(QLatin1String("chartLanes"), lanes);
    if (chartSource)
        put(o, "chartSource", *chartSource);
    return o;
}

std::optional<LoopLyrics> LoopLyrics::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    LoopLyrics l;
    l.song = textOr(o, "song", l.song);
    l.title = textOr(o, "title", l.title);
    l.arrangement = textOr(o, "arrangement", l.arrangement);
    l.sections = arrangedSectionsFromJson(o.value(QLatin1String("sections"))).value_or(std::vector<ArrangedSection> {});
    l.chart = optText(o, "chart");
    // An unknown content text falls back to lyrics here, whereas the same text in a chart lane
    // makes that lane fail.
    if (auto content = optText(o, "chartContent"))
        l.chartContent = chartContentFromRawValue(*content).value_or(ChartContent::lyrics);
    // A failing lane empties the lane list, while the title, the chart and the other keys are
    // kept.
    l.chartLanes = listOrEmpty<ChartLane>(o.value(QLatin1String("chartLanes")),
        [](const QJsonValue& v) { return ChartLane::fromJson(v); });
    l.chartSource = optText(o, "chartSource");
    return l;
}

// Hashing over every field, in field order.

size_t qHash(LoopLyrics::ChartContent content, size_t seed)
{
    // Hashes the text, not the enumerator's number, so reordering the enumerators leaves the hash
    // input unchanged.
    return qHash(LoopLyrics::rawValue(content), seed);
}

size_t qHash(const LoopLyrics::ChartLane& lane, size_t seed)
{
    return qHashMulti(seed, lane.id, lane.name, lane.content);
}

namespace {
// The leading 1 or 0 marks presence, so that an absent text and a present but empty one feed
// different input to the hash.
size_t hashOptionalText(const std::optional<QString>& text, size_t seed)
{
    return text ? qHashMulti(seed, 1, *text) : qHashMulti(seed, 0);
}
} // namespace

// Each step takes the hash so far as its seed, which makes the result depend on the order of
// sections and lanes. Hashing the sections calls the overload below, which comes back here for
// nested lyrics.
size_t qHash(const LoopLyrics& l, size_t seed)
{
    size_t h = qHashMulti(seed, l.song, l.title, l.arrangement);
    h = qHashRange(l.sections.begin(), l.sections.end(), h);
    h = hashOptionalText(l.chart, h);
    h = qHash(l.chartContent, h);
    h = qHashRange(l.chartLanes.begin(), l.chartLanes.end(), h);
    return hashOptionalText(l.chartSource, h);
}

// Must agree with operator==: equal sections need equal hashes, so mix in no field that the
// comparison ignores. Leaving a compared field out would merely cause more collisions.
size_t qHash(const ArrangedSection& s, size_t seed)
{
    size_t h = qHashMulti(seed, qint64(s.mapIndex), qint64(s.trimStartBars), qint64(s.trimEndBars), s.countIn, s.renameTo,
        qint64(s.loopCount), s.crossfade, s.crossfadeBefore, s.crossfadeAfter);
    h = qHashMulti(h, qint64(s.clickLoopBars), s.clickLoopBPM, qint64(s.clickLoopNumerator),
        qint64(s.clickLoopDenominator), s.clickLoopCountIn, qint64(s.clickLoopCountInBars), s.clickLoopName,
        s.restOfLyrics, s.clickLoopKey);
    // Nested lyrics are hashed by content, with the same presence mark as optional texts, never by
    // their heap address, which differs between equal copies.
    return s.clickLoopLyrics ? qHash(*s.clickLoopLyrics, qHashMulti(h, 1)) : qHashMulti(h, 0);
}

} // namespace TemplateSongBuilder
