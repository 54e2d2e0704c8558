#pragma once
// Placing a song's groups and tracks into a grouped template: song groups onto template groups
// (by an explicit target or by the same path of group names), song tracks onto template tracks of
// the same name and kind inside the matched group, steered by the user's and the song's template
// maps, with claims that give each song its own template track.
#include "document/MergeTypes.h"
#include "document/XMLElement.h"
#include "merger/PlacementKeys.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ALSMerger {

// Placement key → target.
using TemplateMap = QMap<QString, TemplateTarget>;

// A song's crossfade zone over the songs before it, in beats of the built set.
struct SongCrossfade {
    double start = 0;
    double length = 0;
};

struct FoundTarget {
    TemplateTarget target;
    // The entry came from the song's own map.
    bool perSong = false;
};
// The song's map first, then the user's; a "stay" entry counts as none and hides the user's.
std::optional<FoundTarget> lookupTemplateTarget(const QString& key, const TemplateMap& songMap, const TemplateMap& userMap);

// Grouped audio and MIDI tracks of the built set by placement key: the first, and all in order.
using FirstTrackByKey = QHash<QString, XMLElement>;
using TracksByKey = QHash<QString, std::vector<XMLElement>>;
// Without claims the first track of the key; with claims the first one not yet taken.
XMLElement pickTemplateTrack(const QString& key, const FirstTrackByKey& first, const TracksByKey& all,
                             const TrackClaims* claims);

// The element is the group, or lies inside it (at most 64 levels up).
bool isInGroup(const XMLElement& element, const std::string& groupId, const GroupIndex& groups);
// Inserts the track after the last element of the group's block, else before the first return
// track (at the end without one).
void insertIntoGroupBlock(const XMLElement& track, const std::string& groupId, XMLElement tracks, const GroupIndex& groups);

// One row of a template's track list for the preview.
struct TemplateTrackRow {
    XMLElement element;
    QString key;
    int64_t depth = 0;
};
// Every non-return child of the track list with its placement key and group depth.
std::vector<TemplateTrackRow> templateTrackRows(const XMLElement& tracks);

// Places the song's elements (its group block, re-identified and shifted copies held by the
// built set's document) into the built set's track list. `apply` moves the clips of song tracks
// that land on template tracks there, ending or removing the clips of earlier songs in their way
// (the outgoing clip the crossfade pass fits in the song's `crossfade` zone stays whole);
// `claims` may be null (tracks shared by all songs); `record` receives one Placement per placed
// element, in the song's order.
void placeSongTracks(const std::vector<XMLElement>& songTracks, XMLElement tracks, const TemplateMap& userMap,
                     const TemplateMap& songMap, int64_t song, bool apply, TrackClaims* claims,
                     const std::function<void(const Placement&)>& record,
                     const std::optional<SongCrossfade>& crossfade = std::nullopt);

} // namespace ALSMerger
