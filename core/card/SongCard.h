#pragma once
// The song card: what the application knows about a song's Live set and what the user chose for
// the song, kept as one JSON object. Decoding is lenient key by key (a missing, null or
// unreadable key takes its default; a list with one bad element becomes empty), so an older or
// damaged card still gives the user's arrangements, tags and colour back.
#include "card/CardRecords.h"
#include "document/ControlLanes.h"
#include "document/LaneKinds.h"
#include "document/MergeTypes.h"
#include "document/SectionRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

struct SongCard {
    // The version the card build writes.
    static constexpr int64_t currentVersion = 18;
    // A card's file larger than this is no card: it reads as one that does not decode, and is
    // never read whole.
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

    int64_t version = 0;
    // Raw texts of the guide and click lane kinds, kept as read.
    QString guide;
    QString click;
    QString voice;
    QString clickFamily;
    bool loopGuide = true;
    bool jumpGuide = true;
    std::vector<CueRec> sections;
    std::vector<CueRec> cues;
    std::map<QString, QString> clickPads;
    QString updated;
    QString source;
    QString sourceSig;
    int64_t missingMedia = 0;
    int64_t liveMajor = 0;
    std::vector<TrackRec> tracks;
    std::vector<ReturnRec> returns;
    std::vector<LaneRec> lyricLanes;
    std::vector<MapLaneRec> mapLanes;
    std::vector<MeterRec> mapMeter;
    bool isMultiTracks = false;
    std::vector<bool> returnsUsed;
    std::vector<SetlistLanes::ControlLane> controlLanes;
    std::vector<MapSection> songMap;
    std::vector<NamedArrangement> arrangements;
    QStringList guidePads;
    bool locatorsNeedNaming = false;
    QString alsTimeSig;
    double alsTempo = 0;
    int64_t alsTempoChanges = 0;
    QString guideFamily;
    // Scores kept as 32-bit floats, keyed by cueConfirmationKey.
    std::map<QString, float> cueConfirmations;
    std::vector<TempoRec> tempoMap;
    std::vector<MeterPointRec> meterMap;
    // Stored as "tags": absent or non-empty.
    std::optional<QStringList> storedTags;
    // Stored as "tagsInTitle": absent (tags go into the title) or false.
    std::optional<bool> storedTagsInTitle;
    // Stored as "color".
    std::optional<QString> storedColor;

    // Nothing only when the value is not a JSON object.
    static std::optional<SongCard> fromJson(const QJsonValue& value);
    static std::optional<SongCard> fromJsonBytes(const QByteArray& bytes);
    QJsonObject toJson() const;
    // Compact UTF-8 JSON; nothing when a floating-point value is not finite.
    std::optional<QByteArray> encoded() const;

    GuideLaneKind guideKind() const;
    ClickLaneKind clickKind() const;

    QStringList tags() const { return storedTags.value_or(QStringList()); }
    void setTags(const QStringList& tags);
    bool tagsInTitle() const { return storedTagsInTitle.value_or(true); }
    void setTagsInTitle(bool value);
    std::optional<QString> color() const { return storedColor; }
    void setColor(const std::optional<QString>& value) { storedColor = value; }

    // The key of one guide cue's confirmation score: the beat to the nearest half beat, "|",
    // the name trimmed and upper-cased ("16.0|CHORUS").
    static QString cueConfirmationKey(double beat, const QString& name);

    // The card's return and track records as the merger's row types.
    std::vector<ALSMerger::ReturnInfo> returnRows() const;
    std::vector<ALSMerger::SongTrack> trackRows() const;

    // Sets the card file's modification time to now (when it exists).
    static void touchFile(const QString& setPath);
    // Whether the card file is older than the set; false when a time cannot be read.
    static bool isStale(const QString& setPath);

    friend bool operator==(const SongCard&, const SongCard&) = default;
};

// A text that changes when the audio files of a song folder change; empty when there are none.
QString stemsSignature(const QString& songFolder);

} // namespace TemplateSongBuilder
