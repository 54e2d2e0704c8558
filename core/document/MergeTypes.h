#pragma once
// The plain values that describe a merge: plans handed in, rows read back from song sets,
// template targets and the merge's one error type.
#include "document/SongTransition.h"
#include "document/XMLElement.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ALSMerger {

// The merge's error; what() is the fixed English text of the case.
class MergeError : public std::exception {
public:
    enum class Kind { empty, badDocument };

    explicit MergeError(Kind kind);
    static MergeError empty() { return MergeError(Kind::empty); }
    static MergeError badDocument() { return MergeError(Kind::badDocument); }

    Kind kind() const { return m_kind; }
    // "No songs to merge." / "A song file was not a readable Live set."
    static QString text(Kind kind);
    QString description() const { return text(m_kind); }
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const MergeError& a, const MergeError& b) { return a.m_kind == b.m_kind; }
    friend bool operator!=(const MergeError& a, const MergeError& b) { return !(a == b); }

private:
    Kind m_kind;
    std::string m_what;
};

size_t qHash(const MergeError& error, size_t seed = 0);

// One return track of a song set as the application shows it.
struct ReturnInfo {
    // Without Live's letter prefix.
    QString name;
    QString outputTarget;
    QString outputLabel;
    bool hasDevice = false;

    friend bool operator==(const ReturnInfo&, const ReturnInfo&) = default;
};

// Which song keeps each consolidated track: consolidation key (name, U+0001, element name)
// to the host's song number counted from 1.
struct ConsolidationPlan {
    QMap<QString, int64_t> hostBySong;

    friend bool operator==(const ConsolidationPlan&, const ConsolidationPlan&) = default;
};

// One track row of a song as the application lists it.
struct SongTrack {
    QString name;
    int64_t returnIndex = 0;
    // Live colour index.
    int64_t color = -1;
    // "AudioTrack" or "MidiTrack".
    QString kind;

    friend bool operator==(const SongTrack&, const SongTrack&) = default;
};

// Where a song element goes in a grouped template.
class TemplateTarget {
public:
    enum class Kind { track, group, leaveOut, stay };

    // Default placement, as if there were no entry.
    TemplateTarget() = default;
    // Onto the template track / into the template group with this placement key.
    static TemplateTarget track(QString key) { return TemplateTarget(Kind::track, std::move(key)); }
    static TemplateTarget group(QString key) { return TemplateTarget(Kind::group, std::move(key)); }
    static TemplateTarget leaveOut() { return TemplateTarget(Kind::leaveOut, QString()); }
    static TemplateTarget stay() { return TemplateTarget(Kind::stay, QString()); }

    Kind kind() const { return m_kind; }
    // The placement key of track and group; empty for the others.
    const QString& key() const { return m_key; }

    // {"track":{"_0":key}}, {"group":{"_0":key}}, {"leaveOut":{}} or {"stay":{}}.
    QJsonObject toJson() const;
    // Throws tressom::json::DecodingError: exactly one of the four case members must be present
    // ("Invalid number of keys found, expected one."); unknown members are ignored.
    static TemplateTarget fromJson(const QJsonValue& value, const QStringList& codingPath = {});

    friend bool operator==(const TemplateTarget& a, const TemplateTarget& b) { return a.m_kind == b.m_kind && a.m_key == b.m_key; }
    friend bool operator!=(const TemplateTarget& a, const TemplateTarget& b) { return !(a == b); }

private:
    TemplateTarget(Kind kind, QString key) : m_kind(kind), m_key(std::move(key)) {}

    Kind m_kind = Kind::stay;
    QString m_key;
};

size_t qHash(const TemplateTarget& target, size_t seed = 0);

// One song handed to the merge, in running order.
struct SongSpec {
    // The song's Live set file.
    QString url;
    // Transposition in semitones (0 = none).
    int64_t semitones = 0;
    // Display name; absent derives one from the file.
    std::optional<QString> name;
    // Key text, used in the key tag of locator names.
    std::optional<QString> key;
    // How this song joins the song before it.
    SongTransition transition;
    // The song's own template map by placement key; overrides the user's map for this song.
    std::optional<QMap<QString, TemplateTarget>> templateMap;
    // A click-loop pseudo-song made by the set build.
    bool isClickLoop = false;
    // The set build already knows the song cannot be used (its download did not convert, or its
    // set did not read): the merge leaves it out with these words and reads nothing of it.
    std::optional<QString> leftOut;

    SongSpec(QString url, int64_t semitones, std::optional<QString> name, std::optional<QString> key,
        SongTransition transition, std::optional<QMap<QString, TemplateTarget>> templateMap, bool isClickLoop)
        : url(std::move(url))
        , semitones(semitones)
        , name(std::move(name))
        , key(std::move(key))
        , transition(transition)
        , templateMap(std::move(templateMap))
        , isClickLoop(isClickLoop)
    {
    }
    SongSpec(QString url, int64_t semitones, std::optional<QString> name, std::optional<QString> key, SongTransition transition)
        : SongSpec(std::move(url), semitones, std::move(name), std::move(key), transition, std::nullopt, false)
    {
    }
};

// The return tracks of the built set and how every song's returns and tracks map onto them.
// Song indexes count from 0; a song without an entry has an empty one.
struct ReturnPlan {
    // One return track of the built set.
    struct Final {
        QString name;
        // The output routing Target the return gets.
        QString output;
        // Live colour index.
        int64_t color = -1;

        friend bool operator==(const Final&, const Final&) = default;
    };

    // The direct routing of a track that sends to no return.
    enum class Direct { nothing, songGroup };
    // "nothing" / "songGroup".
    static QString rawValue(Direct direct);
    // Nothing for any other text.
    static std::optional<Direct> directFromRawValue(const QString& raw);
    // The raw value as a bare JSON string.
    static QJsonValue toJson(Direct direct);
    // Throws tressom::json::DecodingError unless the value is one of the two raw value strings.
    static Direct directFromJson(const QJsonValue& value, const QStringList& codingPath = {});

    std::vector<Final> finals;
    // Song index → (song return index → final return index).
    QMap<int64_t, QMap<int64_t, int64_t>> map;
    // Song index → (track name → final return index the track sends to instead).
    QMap<int64_t, QMap<QString, int64_t>> trackOverrides;
    // Song index → names of the tracks that are not transposed.
    QMap<int64_t, QStringList> noShiftTracks;
    // Song index → (track name → direct routing of a track sending to no return).
    QMap<int64_t, QMap<QString, Direct>> trackDirect;

    friend bool operator==(const ReturnPlan&, const ReturnPlan&) = default;
};

size_t qHash(ReturnPlan::Direct direct, size_t seed = 0);

// What happened to one song element in template placement.
struct Placement {
    // Song index from 0.
    int64_t song = 0;
    // The element's placement key in the song.
    QString source;
    QString name;
    // Element name.
    QString kind;
    // Placement key in the built set.
    std::optional<QString> target;
    bool added = false;
    bool mapped = false;
    bool perSong = false;
    bool refused = false;
    std::optional<QString> wanted;

    friend bool operator==(const Placement&, const Placement&) = default;
};

size_t qHash(const Placement& placement, size_t seed = 0);

// The template layout shown before a build.
struct TemplatePreview {
    // One row of the template's track list.
    struct Row {
        QString id;
        // Group nesting depth, 0 at the top level.
        int64_t depth = 0;
        QString name;
        QString kind;
        // One of the template's own tracks.
        bool fromTemplate = false;
        int64_t color = -1;

        friend bool operator==(const Row&, const Row&) = default;
    };

    std::vector<Row> rows;
    std::vector<Placement> placements;
};

size_t qHash(const TemplatePreview::Row& row, size_t seed = 0);

// One top-level block of a track list: a track, or a group with all its members.
struct Block {
    bool isGroup = false;
    bool isReturn = false;
    // The name the block is ordered by.
    QString name;
    // The block's elements in document order.
    std::vector<XMLElement> els;
};

// The template tracks claimed during one merge (or one preview), shared by all its songs.
class TrackClaims {
public:
    bool isTaken(const XMLElement& track) const { return m_taken.count(track.node().internal_object()) > 0; }
    void claim(const XMLElement& track)
    {
        if (track)
            m_taken.insert(track.node().internal_object());
    }
    size_t count() const { return m_taken.size(); }

private:
    std::unordered_set<const void*> m_taken;
};

} // namespace ALSMerger
