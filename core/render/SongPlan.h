#pragma once
// The render plan of a song on disk: its card gives the section map and guide pads, its set the
// bar map and SONG END.
#include "render/RenderPlan.h"

#include "document/XMLElement.h"

#include <QString>
#include <optional>
#include <vector>

namespace ArrangementRenderer {

// The plan of the set at `setPath`. The card is read from beside `cardSource` (the set itself
// when absent): a converted download keeps its card with the download, not with the work file.
// Throws RenderError::emptyMap when that card is missing, unreadable, older than version 12 or
// without a map; an unreadable set is no error (4/4, end 0).
Plan plan(const QString& setPath, const QString& name, const std::vector<TemplateSongBuilder::ArrangedSection>& sections,
    bool viaAbleSet, const std::optional<QString>& cardSource = std::nullopt);

// The last locator named "SONG END" (any case), else the latest locator, else 0. Never fails.
double songEndBeat(const QString& setPath);
double songEndBeat(const XMLElement& root);

} // namespace ArrangementRenderer
