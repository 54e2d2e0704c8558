#pragma once
// The small records a per-song build and the repairs of saved song sets share: what becomes of
// the song's own click or guide recording, which control tracks the built song keeps, and the
// output routing of one track as Live writes it. The builder itself is LoadedSet (lanes layer).
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

namespace TemplateSongBuilder {

// A section cue or locator: a beat and a name.
struct Cue {
    double beat = 0;
    QString name;
    friend bool operator==(const Cue&, const Cue&) = default;
};

// What becomes of one of the song's own control recordings (its click or guide stem).
enum class StemKeep { leaveOut, muted, playing };
QString rawValue(StemKeep keep);
// The case whose raw text equals the text exactly; nothing for any other text ("Muted" too).
std::optional<StemKeep> stemKeepFromRawValue(const QString& raw);
// Stored as its raw text alone.
inline QJsonValue toJson(StemKeep keep) { return QJsonValue(rawValue(keep)); }
std::optional<StemKeep> stemKeepFromJson(const QJsonValue& value);
inline size_t qHash(StemKeep keep, size_t seed = 0) { return ::qHash(rawValue(keep), seed); }

// The control tracks a template song can carry; on means the built song keeps and fills it.
struct ControlTracks {
    bool songTitle = true;
    bool tempo = true;
    bool timeSig = true;
    bool click = true;
    bool sections = true;
    bool guide = true;
    bool loopGuide = false;
    // No track of its own: on, the guide lanes are AbleSet cue lanes; off, drum-rack lanes.
    bool ableSetCues = false;
    bool jumpGuide = true;
    bool osc = true;
    // The lyric and number lanes.
    bool lyrics = false;
    bool numbers = false;
    friend bool operator==(const ControlTracks&, const ControlTracks&) = default;
};

// A track's AudioOutputRouting as Live writes it: Target, UpperDisplayString and
// LowerDisplayString. Not the user's output choice (the global AudioOutput), which names an
// output by kind and number.
class AudioOutput {
public:
    AudioOutput(QString target, QString upper, QString lower)
        : m_target(std::move(target)), m_upper(std::move(upper)), m_lower(std::move(lower)) { }

    static AudioOutput main() { return { QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), QString() }; }
    static AudioOutput group() { return { QStringLiteral("AudioOut/GroupTrack"), QStringLiteral("Group"), QString() }; }
    // External mono channel n, counted from 1; a channel below 1 counts as 1.
    static AudioOutput mono(int64_t channel);
    // The external stereo pair whose first channel is n, counted from 1 (5 is "5/6" on S2); a
    // channel below 1 counts as 1. Defined with the track transplant.
    static AudioOutput external(int64_t channel);

    const QString& target() const { return m_target; }
    const QString& upper() const { return m_upper; }
    const QString& lower() const { return m_lower; }

    friend bool operator==(const AudioOutput&, const AudioOutput&) = default;

private:
    QString m_target;
    QString m_upper;
    QString m_lower;
};

} // namespace TemplateSongBuilder
