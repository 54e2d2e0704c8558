#pragma once
// How the arrangement draft gets a song's render plan. The renderer sits in a later layer, so
// whoever asks the draft for a plan hands in the renderer's builder.
#include "document/BarMap.h"
#include "document/SectionRecords.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace ArrangementRenderer {

// The render plan of one song in a new section order; defined with the renderer.
struct Plan;

// Builds the plan of a song: section map, arrangement name, arranged sections, via AbleSet,
// bar map, song end (beats) and guide pad names. Null when the plan cannot be made.
using PlanBuilder = std::function<std::shared_ptr<const Plan>(const std::vector<TemplateSongBuilder::MapSection>& map,
    const QString& name, const std::vector<TemplateSongBuilder::ArrangedSection>& sections, bool viaAbleSet,
    const BarMap& barMap, double songEnd, const QStringList& guidePads)>;

} // namespace ArrangementRenderer
