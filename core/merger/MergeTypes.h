#pragma once
// The plain values that describe a merge: plans handed in, rows read back from song sets,
// template targets and the merge's one error type.
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <string>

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

} // namespace ALSMerger
