#pragma once
// Clip slots and scenes: one scene count for the built set, every track's slot lists fitted to
// it, and the small value writers many passes share.
#include "document/XMLElement.h"

#include <vector>

#include <cstdint>
#include <string_view>

namespace ALSMerger {

// Trims or pads every ClipSlotList of the track to `sceneCount` slots numbered 0, 1, …, and a
// group's GroupTrackSlot list too. Return tracks are left alone. A group's freeze list is emptied
// for Live 11 and only trimmed for Live 12.
void fitClipSlots(XMLElement track, int64_t sceneCount, bool live12);
// The same with the track's ClipSlotList elements already found (descendants, in document order).
void fitClipSlots(XMLElement track, const std::vector<XMLElement>& lists, int64_t sceneCount, bool live12);
// Whether fitClipSlots would leave the track as it is; reads only, so tracks can be asked at once.
bool clipSlotsFit(const XMLElement& track, int64_t sceneCount, bool live12);

// The most common non-zero ClipSlotList length below `tracks` (the one seen first among equally
// common lengths, so builds are reproducible); 1 when no list holds a slot.
int64_t mostCommonSlotCount(const XMLElement& tracks);

// The merge's scene set-up on the base set: when its Scenes hold scenes, their number is the
// scene count and nothing changes. Otherwise the count is the most common slot-list length,
// that many new scenes with Ids from the counter are appended to Scenes (created when missing),
// and every audio and MIDI track of Tracks is fitted. Returns the scene count.
int64_t prepareScenes(XMLElement liveSet, int64_t& counter, bool live12);

// Scenes grown to `sceneCount` (never cut): new scenes from the scene template with Ids from the
// counter, and every audio, MIDI and group track of Tracks fitted to the count.
void growScenes(XMLElement liveSet, int64_t sceneCount, int64_t& counter, bool live12);

// One past the last slot of the track's clip slot lists that holds a clip; 0 when none does.
int64_t slotsInUse(const XMLElement& track);

// The first child of that name (appended when missing) gets the Value.
void setChildValue(XMLElement element, const char* name, std::string_view value);

// FadeInLength "0", CrossfadeInState "1", IsDefaultFadeIn "false", ClipFadesAreInitialized "true".
void setDefaultFadeIn(XMLElement element);

} // namespace ALSMerger
