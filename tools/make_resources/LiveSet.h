#pragma once
// A whole Live set: the LiveSet element with its tracks, main track, scenes and the settings Live
// keeps beside them, stamped for its Live version.
#include "Tracks.h"
#include "XmlBuilder.h"

#include "document/ALSDocument.h"

#include <functional>
#include <memory>
#include <string>

namespace resources {

struct SetSpec {
    LiveVersion version = LiveVersion::live12;
    SetShape shape;
    MasterSpec master;
    // Appends the set's tracks (returns last) to the Tracks element.
    std::function<void(const Node& tracks, const Form& form)> tracks;
};

// The set as a document, laid out with tabs as Live writes it and stamped with its version's
// header.
std::unique_ptr<ALSDocument> liveSet(const SetSpec& spec);

// An element written on its own as XML text: no declaration, tab indentation, nothing after it.
std::string elementText(const pugi::xml_node& element);

} // namespace resources
