#pragma once
// Track operations the merges of a song's stems, the control-lane writers and the repairs are
// built from: output routing, the Speaker and colour of a track, placing tracks after an
// anchor, the colours of tracks by name, the colour picker of new tracks, a stem's length in
// beats and the click and guide name tests. None of them throws.
#include "document/XMLElement.h"
#include "library/ElementWriters.h"
#include "library/LibraryConverter.h"
#include "library/StemNames.h"
#include "songbuilder/BuilderRecords.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// Writes the output's target and display texts into the first Target, UpperDisplayString and
// LowerDisplayString of the track's DeviceChain/AudioOutputRouting; missing elements are skipped.
void setOutputRouting(const XMLElement& track, const AudioOutput& output);
// The colour (clamped to 0…69, 69 when none is given) on the track and its audio clips; mutes
// the track when asked. Not muting leaves a muted track muted.
void applySpeakerAndColor(const XMLElement& track, bool muted, std::optional<int64_t> color);
// Puts the tracks, which have no place yet, directly after the anchor: flagged ones first, each
// group in list order. Nothing when the anchor is not a child of the parent.
void reorderTracks(const std::vector<std::pair<bool, XMLElement>>& tracks, const XMLElement& parent, const XMLElement& anchor);

// (name, colour) of every track with both a name and a colour that reads as an integer.
std::vector<MultiTracksImporter::ColorEntry> trackColorsByName(const std::vector<XMLElement>& tracks);

// Hands out colours for new tracks of one merge.
struct ColorPicker {
    std::vector<MultiTracksImporter::ColorEntry> lanes;
    // 0…69 ascending, without the lanes' colours.
    std::vector<int64_t> freeColors;
    // How many free colours were handed out; the next one is taken round the list.
    int64_t counter = 0;
};
ColorPicker colorPicker(const std::vector<MultiTracksImporter::ColorEntry>& lanes);
// The stem-name colour of the name, else the colour of the group lane it matches, else the next
// free colour (0 when there is none). Not clamped.
int64_t defaultTrackColor(const QString& name, ColorPicker& picker);

// A stem's length in beats: on the song's tempo events, else at its first tempo or the song's
// tempo, to 0.001 beat. 0 seconds give 0 beats.
double beatsAtSeconds(const MultiTracksImporter::Events& tempoEvents, const LibraryConverter::Meta& song, double seconds);

// (holds "click", holds "guide") of the lower-cased file name without its extension.
std::pair<bool, bool> clickGuideFlags(const QString& fileName);
// Whether some track's name, lower-cased, holds "click" (click) or "guide" (not click).
bool containsControlTrack(bool click, const std::vector<XMLElement>& tracks);
// An AudioTrack whose first TrackGroupId has the Value groupId exactly.
bool isAudioTrackInGroup(const XMLElement& element, const QString& groupId);

} // namespace TemplateSongBuilder
