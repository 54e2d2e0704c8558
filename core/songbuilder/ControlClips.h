#pragma once
// What every control-lane writer does with its clips: empty the arrangement clip container and
// append clips made from the MIDI clip template, each with its Id.
#include "document/MidiClipTemplate.h"
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>

namespace TemplateSongBuilder {

// The track's arrangement clip container; throws BuildError::clipContainerNotFound(name).
XMLElement requireClipContainer(const XMLElement& track, const QString& name);
// Removes every child node of the element.
void removeAllChildren(const XMLElement& element);
// Appends the filled template as the container's last child with the Id; throws
// BuildError::badClipXML.
XMLElement appendControlClip(const XMLElement& container, const MidiClipFields& fields, int64_t id);

} // namespace TemplateSongBuilder
