#pragma once
// Song track sets: the split of a song's tracks into loose control tracks and its group block,
// promotion of chosen tracks out of their group, consolidation of same-named tracks into one
// host, and the user's order of group members.
#include "document/XMLElement.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ALSDocument;

namespace ALSMerger {

struct SongTrackSets {
    // Top-level tracks outside groups, merged as control lanes.
    std::vector<XMLElement> loose;
    // Groups with their tracks (every non-return track when the song has no group).
    std::vector<XMLElement> groupBlock;
};

// Throws MergeError::badDocument when the root has no LiveSet or that has no Tracks.
SongTrackSets splitSongTracks(const XMLElement& root);

// Two children of the track list share an Id number, or one has an Id that is no number. Live
// refuses a list that repeats an Id, members name their group by it, and the merge renumbers
// Ids as numbers: it could not tell which track a member or a routing meant.
bool hasAmbiguousTrackIds(const XMLElement& tracks);

// An AudioTrack or MidiTrack outside every group (a missing TrackGroupId counts as outside).
bool isUngroupedAudioOrMidiTrack(const XMLElement& element);
// An AudioTrack or MidiTrack whose TrackGroupId Value is present and not "-1".
bool isGroupedAudioOrMidiTrack(const XMLElement& element);
std::vector<XMLElement> ungroupedAudioOrMidiTracks(const std::vector<XMLElement>& elements);
std::vector<XMLElement> groupedAudioOrMidiTracks(const std::vector<XMLElement>& elements);

// When the promote set holds the track's song-numbered key: out of its group to the main
// output, appended to `promoted`; true when it leaves the group block.
bool ungroupPromotedTrack(XMLElement track, const QSet<QString>& promote, int64_t songNumber,
                          std::vector<XMLElement>& promoted);

// Consolidation across the songs of one merge.
struct ConsolidationState {
    // Consolidation key → the host track kept in the built set.
    std::map<QString, XMLElement> hosts;
    // Consolidation key → copies (held by the base document) of other songs' arranger clips.
    std::map<QString, std::vector<XMLElement>> movedClips;
};

// The host song's track of a planned key becomes the host and stays; another song's track
// hands copies of its arranger clips (made in `into`) to the key and leaves the group block
// (true).
bool consolidateSongTrack(ALSDocument& into, XMLElement track, const QMap<QString, int64_t>& hostBySong,
                          int64_t songNumber, ConsolidationState& state);
// After the last song: each host's arranger Events receives the clips collected for its key;
// clips of a key without a host are dropped.
void appendMovedClipsToHosts(const ConsolidationState& state);

// Sorts the direct audio and MIDI members of every group by the track order (names in their
// normal form) and lays them out right after the group.
void orderGroupMembers(XMLElement tracks, const QStringList& trackOrder);

} // namespace ALSMerger
