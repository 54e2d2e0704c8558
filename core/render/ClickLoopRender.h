#pragma once
// A click loop as a set of its own: a neighbouring song (the lender) re-cut along a plan that
// holds only the loop, keeping its control lanes and one empty placeholder track inside one
// group, both named after the loop. The merge then takes it like any song.
#include "document/SectionRecords.h"
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <QString>
#include <map>
#include <string>

namespace ArrangementRenderer {

// Writes the loop rendered from the lender to `outputPath` and returns its plan. Throws
// RenderError (unreadable lender, emptyMap for a lender of no length, overwritesSource) and
// read or write errors.
Plan renderClickLoop(const QString& lenderPath, const QString& outputPath,
    const TemplateSongBuilder::ArrangedSection& loop, const QString& label);

// "{Click loop / Key: <key> / ...}" keeping the name's own "Tempo:" and "Time:" parts in order.
QString clickLoopLabel(const QString& key, const QString& name);

// The Value of the track's TrackGroupId, "-1" for none.
std::string trackGroupId(const XMLElement& track);
// Walks up the group table from the Id to the top-level group (at most 64 steps).
std::string outermostGroupId(const std::string& groupId, const std::map<std::string, XMLElement>& groups);

} // namespace ArrangementRenderer
