#pragma once
// A song's guide lanes ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE") play their cues either from a drum
// rack or through the AbleSet cues plug-in, whose lane carries its OSC instruction in its name.
// Switching swaps each lane's devices for those of the tracks template's lane in the other form.
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>

namespace TemplateSongBuilder {

// What a guide lane in the plug-in form carries after its tag and one space.
inline constexpr const char* kGuideOscSuffix = "+OSC [/cues/say] [single] [playing]";

// The track of the tag in the form: the first child of `tracks` named exactly so (the tag, or
// the tag with the OSC suffix), else the first whose guide tag is the tag and that holds a drum
// rack (rack form) or none (plug-in form); nothing otherwise.
XMLElement findGuideLaneTrack(const QString& tag, bool pluginForm, const XMLElement& tracks);

// Turns every top-level guide MIDI lane of the set into the form, with fresh copies of the
// shipped tracks template's devices above every Id of the set, and names it by its tag (with the
// OSC suffix in the plug-in form). Going to drum racks removes every "+JUMPGUIDE" lane instead.
// Returns how many lanes were converted or removed; 0 leaves the set as it was, NextPointeeId too.
// The template is read once per call; an unreadable one gives 0.
int64_t switchGuideLaneKind(const XMLElement& root, bool toPluginForm);
int64_t switchGuideLaneKind(const XMLElement& root, bool toPluginForm, const QString& tracksTemplate);

} // namespace TemplateSongBuilder
