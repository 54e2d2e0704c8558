#pragma once
// The click clip a render writes for a click-loop window with a meter of its own: a one-bar MIDI
// loop of click notes in that meter, played from the window's start to its end.
#include "document/XMLElement.h"

#include <QSet>
#include <QString>
#include <cstdint>

namespace pugi {
class xml_document;
}

namespace TemplateSongBuilder {

// The clip, parsed into `holder` (not yet in any set), named like "6/8 Acc". A denominator of 0
// or 1 counts as 1. Throws BuildError::badClipXML when the text does not parse.
XMLElement clickClipXML(pugi::xml_document& holder, int64_t numerator, int64_t denominator, int64_t color,
    const QSet<QString>& leaveOut, double start, double end);

} // namespace TemplateSongBuilder
