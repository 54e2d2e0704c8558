#pragma once
// The locators of a rendered song: the source's no longer fit once sections moved, so a fresh
// list is made from the plan (title, one per placed section, SONG END), each a copy of the
// set's first locator; annotations follow their source times.
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

namespace ArrangementRenderer {

// Replaces the locators of LiveSet/Locators/Locators. A set without any locator keeps none.
// Runs after the SECTIONS lane is complete: section locators take their names from it. The
// first section gets a locator at 0 (after the title) only when no SECTIONS clip starts there.
void rewriteLocators(XMLElement root, const Plan& plan);

} // namespace ArrangementRenderer
