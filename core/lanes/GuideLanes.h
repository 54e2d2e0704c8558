#pragma once
// Reading the lanes a song's map shows above it: the guide lanes (clip names are the spoken
// cues) and the user's own MIDI lanes with their notes and controller envelopes.
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// The name prefixes of control lanes, and of guide lanes in reading order.
const QStringList& controlLaneNames();
const QStringList& guideLaneMarkers();

struct LaneCue {
    double beat = 0;
    QString name;
    double length = 0;
    friend bool operator==(const LaneCue&, const LaneCue&) = default;
};

struct ArrangementLane {
    QString name;
    std::vector<LaneCue> cues;
    bool isCustom = false;
    friend bool operator==(const ArrangementLane&, const ArrangementLane&) = default;
};

struct ReadCCPoint {
    double beat = 0;
    int64_t value = 0;
    double curve = 0;
    friend bool operator==(const ReadCCPoint&, const ReadCCPoint&) = default;
};

struct ReadCCLane {
    // CC 0 is controller target 2; the two targets before it give -2 and -1.
    int64_t controller = 0;
    std::vector<ReadCCPoint> points;
    friend bool operator==(const ReadCCLane&, const ReadCCLane&) = default;
};

struct ReadCustomClip {
    double beat = 0;
    // Never below 0.25.
    double length = 0.25;
    QString name;
    // MIDI keys of the key tracks holding notes, in document order.
    std::vector<int64_t> notes;
    std::vector<ReadCCLane> ccLanes;
    friend bool operator==(const ReadCustomClip&, const ReadCustomClip&) = default;
};

// The first track per guide marker ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"), then the custom
// lanes that have clips.
std::vector<ArrangementLane> readGuideLanes(const XMLElement& root);
// (lane name, clips) per MIDI track that is no control, lyric or unnamed lane and has clips.
std::vector<std::pair<QString, std::vector<ReadCustomClip>>> readCustomLanes(const XMLElement& root);
// The track's named arrangement clips as (beat, name, length), stable by beat.
std::vector<LaneCue> readGuideLaneCues(const XMLElement& track);
// A controller point of a clip envelope; nothing for Live's default event or unreadable values.
std::optional<ReadCCPoint> readCCPoint(const XMLElement& floatEvent);
// The first word (words separated by runs of U+0020); a text without a word comes back as is.
QString firstNameWord(const QString& text);

} // namespace TemplateSongBuilder
