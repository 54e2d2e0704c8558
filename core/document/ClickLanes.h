#pragma once
// Recognising a set's click lane and reading the samples of its CLICK drum rack.
#include "document/LaneKinds.h"
#include "document/XMLElement.h"

#include <QString>
#include <map>

namespace TemplateSongBuilder {

// drumRack for a "CLICK" track holding a drum rack; else audio/audioEmpty by the first audio
// track whose name holds "click"; else none.
ClickLaneKind clickLaneKind(const XMLElement& root);
// Upper-cased pad name -> sample base name ("Accent-2.wav" -> "Accent") of the first CLICK track.
std::map<QString, QString> clickRackSamples(const XMLElement& root);

} // namespace TemplateSongBuilder
