#pragma once
// Live 12's own form of a track. Tracks saved by Live 10 or 11 keep element names Live 12 spells
// otherwise or no longer writes, and lack elements every Live 12 track of their kind has; a set
// stamped for Live 12 gets them in Live 12's form, by a table read from sets Live itself saved.
// Devices and clip contents are left alone.
#include "document/XMLElement.h"

#include <QString>
#include <optional>

class ALSDocument;

namespace LiveTrackForm {

struct OlderForm {
    int tracks = 0;      // tracks of LiveSet/Tracks in an older form
    QString example;     // the first older element name found, or the first missing one
};

// The tracks of the root's LiveSet/Tracks that are not in Live 12's form; reads only.
OlderForm olderForm(const XMLElement& root);

// Brings every track of the document's LiveSet/Tracks into Live 12's form: older names are
// respelled, elements no Live 12 track has go, and missing ones are copied from the model track
// of the same kind in the Live 12 skeleton (read only when a track lacks one), with fresh Ids
// above the set's highest. Returns how many tracks changed. Throws DocumentError when a needed
// skeleton cannot be loaded, before anything changed.
int convert(ALSDocument& document, const std::optional<QString>& skeletonLocation = std::nullopt);

} // namespace LiveTrackForm
