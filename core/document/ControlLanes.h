#pragma once
// Control lanes of a song: the tracks that drive the show rather than play music. Song cards
// keep them so a running order can be reviewed without opening every set.
#include "document/XMLElement.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace SetlistLanes {

struct ControlLane {
    // The track's name as the set writes it.
    QString name;
    // The track's element name: "MidiTrack" or "AudioTrack".
    QString kind = QStringLiteral("AudioTrack");
    // The track sits in no group.
    bool isTopLevel = true;
    // A drum rack / the AbleSet cues plug-in sits on the track. Lanes read from a set always
    // carry both; lanes read from an older card may lack them.
    std::optional<bool> hostsRack;
    std::optional<bool> hostsPlugin;

    // isGuideLaneName of the name.
    bool isGuideLane() const;

    // "hostsRack" and "hostsPlugin" only when present.
    QJsonObject toJson() const;
    // Lenient per key; nothing only when the value is not an object.
    static std::optional<ControlLane> fromJson(const QJsonValue& value);

    friend bool operator==(const ControlLane&, const ControlLane&) = default;
};

// The upper-case words that mark a control lane, in the order they are tried.
const QStringList& controlKeywords();
// The name, upper-cased, begins with "+GUIDE", "+LOOPGUIDE" or "+JUMPGUIDE".
bool isGuideLaneName(const QString& name);
// A name with "+" anywhere, or whose upper-cased form contains one of the keywords.
bool isControlLaneName(const QString& name);
// The track's first TrackGroupId Value is "-1"; a missing element or attribute counts as "-1".
bool isTopLevelTrack(const XMLElement& track);
// The control lanes among the MIDI and audio tracks of LiveSet/Tracks, in document order;
// nothing when the document has no LiveSet or no Tracks.
std::optional<std::vector<ControlLane>> controlLanes(const XMLElement& root);
// The same for a set file; nothing when it cannot be read, inflated or parsed.
std::optional<std::vector<ControlLane>> controlLanesOfFile(const QString& path);

} // namespace SetlistLanes
