#pragma once
// The song-title lane of a built set and the overlap trim of its arrangement clips. The passes
// the driver calls (placeSongTitleClips, trimOverlappingClips) are declared in MergePasses.h.
#include "document/XMLElement.h"

#include <functional>
#include <string>

namespace ALSMerger {

// Gives every element of the subtree that has an Id attribute (the element itself included) the
// next text of `freshId`, in document order; elements without an Id get none.
void reassignIds(const XMLElement& element, const std::function<std::string()>& freshId);

// The song-title lane: the first MIDI track of the list whose name, upper-cased, contains
// "SONG TITLE" (grouped or not); nothing when there is none.
XMLElement songTitleLane(const XMLElement& tracks);

} // namespace ALSMerger
