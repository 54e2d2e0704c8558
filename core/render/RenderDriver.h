#pragma once
// The render of one song set along a plan: read what the lane writers need while every clip
// still sits at its source place, rewrite every track, then the master automation, the lane
// writers and the locators; save the work file.
#include "document/TempoMap.h"
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <QString>
#include <QStringList>

namespace ArrangementRenderer {

// Writes the source re-cut along the plan to `outputPath`; the source is only read. Throws
// RenderError::unreadable for a set without a root element, and read or write errors as they come.
// Returns what the render could not do as the plan asked, for the plan's warnings.
QStringList renderFile(const QString& sourcePath, const QString& outputPath, const Plan& plan);
// The order of work over one open document; never fails. Returns the render's warnings.
QStringList rewriteDocument(const Plan& plan, XMLElement root, const TempoMap& tempo);

} // namespace ArrangementRenderer
