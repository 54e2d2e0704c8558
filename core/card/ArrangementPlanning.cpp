/*
 * Holds one shared, replaceable plan builder, empty until assigned, and sends plan requests
 * through it.
 */
#include "card/ArrangementPlanning.h"

namespace ArrangementRenderer {

PlanBuilder& planBuilder()
{
    static PlanBuilder builder;
    return builder;
}

std::shared_ptr<const Plan> buildPlanThroughHook(const std::vector<TemplateSongBuilder::MapSection>& map,
    const QString& name, const std::vector<TemplateSongBuilder::ArrangedSection>& sections, bool viaAbleSet,
    const BarMap& barMap, double songEnd, const QStringList& guidePads)
{
    const PlanBuilder& builder = planBuilder();
    // Calling an empty std::function throws, so having no builder gives the same null as having no
    // plan.
    if (!builder)
        return nullptr;
    return builder(map, name, sections, viaAbleSet, barMap, songEnd, guidePads);
}

} // namespace ArrangementRenderer
