#pragma once
// The TEMPO and TIME SIG lanes: their clips copied from the palette clips of the template, and
// what a song set's master track says about its opening meter and tempo, for the song card. The
// writers that fill the lanes and the master track are members of LoadedSet.
#include "document/ALSDocument.h"
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace TemplateSongBuilder {

struct TimeSigAutomation {
    std::optional<QString> timeSignature; // "4:4"; none without meter events
    std::optional<double> tempo; // the opening tempo; none without tempo events
    int64_t tempoChanges = 0;
    friend bool operator==(const TimeSigAutomation&, const TimeSigAutomation&) = default;
};

TimeSigAutomation readTimeSigAutomation(const XMLElement& root);

// The first element of that name (AudioClip, MidiClip) in the track's session clip slots.
XMLElement paletteClip(const XMLElement& track, const char* clipElementName);
// A copy of the palette clip held by the document, not yet in the tree: spanning start to end,
// named "<tempo> BPM", its warp markers timed for the tempo and leading the song tempo.
XMLElement makeTempoClip(ALSDocument& doc, const XMLElement& palette, double tempo, double start, double end);

} // namespace TemplateSongBuilder
