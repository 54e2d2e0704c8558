#pragma once
// The small records a song card lists: markers, tempo and meter points, meter labels, lyric
// lanes, map lanes with their clips, tracks and returns; and the tag keys of a card read alone.
// Markers, points and lanes are strict (one missing or unreadable key fails the record); tracks
// and returns are lenient (each key falls back to its default).
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

// A marker: a section start or a guide cue.
struct CueRec {
    double beat = 0;
    QString name;

    QJsonObject toJson() const;
    static std::optional<CueRec> fromJson(const QJsonValue& value);
    friend bool operator==(const CueRec&, const CueRec&) = default;
};

// From `beat` on the tempo is `bpm`.
struct TempoRec {
    double beat = 0;
    double bpm = 0;

    QJsonObject toJson() const;
    static std::optional<TempoRec> fromJson(const QJsonValue& value);
    friend bool operator==(const TempoRec&, const TempoRec&) = default;
};

// A meter point with Live's one-integer meter code.
struct MeterPointRec {
    double beat = 0;
    int64_t encoded = 0;

    QJsonObject toJson() const;
    static std::optional<MeterPointRec> fromJson(const QJsonValue& value);
    friend bool operator==(const MeterPointRec&, const MeterPointRec&) = default;
};

// A meter label of the map ("n/d").
struct MeterRec {
    double beat = 0;
    QString label;

    QJsonObject toJson() const;
    static std::optional<MeterRec> fromJson(const QJsonValue& value);
    friend bool operator==(const MeterRec&, const MeterRec&) = default;
};

// A lyric lane: its track name and its clip texts in clip order.
struct LaneRec {
    QString name;
    QStringList lines;

    QJsonObject toJson() const;
    static std::optional<LaneRec> fromJson(const QJsonValue& value);
    friend bool operator==(const LaneRec&, const LaneRec&) = default;
};

struct MapClipRec {
    double beat = 0;
    QString name;
    double length = 0;

    QJsonObject toJson() const;
    static std::optional<MapClipRec> fromJson(const QJsonValue& value);
    friend bool operator==(const MapClipRec&, const MapClipRec&) = default;
};

// A lane of the song's map: a guide lane or a custom MIDI lane, with its clips.
struct MapLaneRec {
    QString name;
    bool isCustom = false;
    std::vector<MapClipRec> clips;

    QJsonObject toJson() const;
    static std::optional<MapLaneRec> fromJson(const QJsonValue& value);
    friend bool operator==(const MapLaneRec&, const MapLaneRec&) = default;
};

// A track of the set.
struct TrackRec {
    // Without " [noshift]" and what follows it.
    QString name;
    int64_t color = -1;
    QString kind = QStringLiteral("AudioTrack");
    int64_t returnIndex = 0;
    // The full name as the set has it.
    QString rawName;

    TrackRec() = default;
    TrackRec(QString name, int64_t color, QString kind, int64_t returnIndex, QString rawName);

    QJsonObject toJson() const;
    // Nothing only when the value is not an object.
    static std::optional<TrackRec> fromJson(const QJsonValue& value);
    friend bool operator==(const TrackRec&, const TrackRec&) = default;
};

// A return track of the set.
struct ReturnRec {
    // Without its letter prefix ("A-").
    QString name;
    // Display label of the return's output.
    QString output;
    // Names of the tracks that send to this return, in track order.
    QStringList stems;
    QString outputTarget;
    bool hasDevice = false;

    ReturnRec() = default;
    ReturnRec(QString name, QString output, QStringList stems, QString outputTarget, bool hasDevice);

    QJsonObject toJson() const;
    // Nothing only when the value is not an object.
    static std::optional<ReturnRec> fromJson(const QJsonValue& value);
    friend bool operator==(const ReturnRec&, const ReturnRec&) = default;
};

// The three tag keys of a card, read as stored (an empty list and true stay as they are).
struct TagsOnly {
    std::optional<QStringList> tags;
    std::optional<bool> tagsInTitle;
    std::optional<QString> color;

    // Fails when the bytes are no JSON object or a present, non-null key has the wrong form.
    static std::optional<TagsOnly> fromJson(const QByteArray& bytes);
    friend bool operator==(const TagsOnly&, const TagsOnly&) = default;
};

} // namespace TemplateSongBuilder
