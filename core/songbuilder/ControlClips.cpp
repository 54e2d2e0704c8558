/*
 * Finds a track's arrangement clip container, empties it and appends template clips to it, the
 * order in which a lane is refilled.
 */
#include "songbuilder/ControlClips.h"

#include "document/BuildError.h"

#include <pugixml.hpp>
#include <string>

namespace TemplateSongBuilder {

XMLElement requireClipContainer(const XMLElement& track, const QString& name)
{
    XMLElement container = arrangementClipContainer(track);
    if (!container)
        throw BuildError::clipContainerNotFound(name);
    return container;
}

void removeAllChildren(const XMLElement& element)
{
    pugi::xml_node node = element.node();
    while (pugi::xml_node child = node.first_child())
        node.remove_child(child);
}

XMLElement appendControlClip(const XMLElement& container, const MidiClipFields& fields, int64_t id)
{
    // The clip is parsed into this local document, so a deep copy goes into the container before
    // holder and its nodes are destroyed.
    pugi::xml_document holder;
    const XMLElement clip = parseClip(holder, fields);
    XMLElement placed(container.node().append_copy(clip.node()));
    placed.setAttribute("Id", std::to_string(id));
    return placed;
}

} // namespace TemplateSongBuilder
