/*
 * Runs one set build the way the application does and gathers what each step reports. Information
 * flows through the set file at `output`: the earlier set's routing is read from it, the build
 * writes it, and the finishing step works on it again. The AbleSet carry-over comes last and is
 * given the folder that holds `output`. carryRouting does the routing step alone on a set that
 * already exists.
 */
#include "support/BuildRoad.h"

#include "setbuild/AbleSetFolder.h"
#include "document/ALSDocument.h"
#include "document/SetRouting.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "model/ZelkModel.h"

#include <QFileInfo>
#include <stdexcept>

namespace testsupport {

int64_t carryRouting(const QString& output, const SetRouting& routing, const QSet<QString>& keepNames)
{
    ALSDocument document(output);
    const int64_t changed = SetRouting::apply(document.root(), keepNames, routing.tracks, routing.returns);
    if (changed > 0)
        document.save(output);
    return changed;
}

RoadResult runBuildRoad(const std::vector<SetItem>& items, const QString& output, const MergeOptions& options,
    const QString& workFolder, LiveVersion version, const RoadOptions& road)
{
    RoadResult result;
    QStringList songSets;
    for (const SetItem& item : items) {
        if (!item.isClickLoop())
            songSets.append(item.song.id.toLocalFile());
    }
    result.review = SetlistLanes::review(songSets);
    // Must come before the build, which writes to the same path: afterwards the earlier set's
    // routing could no longer be read. A first build has no file here and so carries no routing.
    const std::optional<SetRouting> routing
        = QFileInfo::exists(output) ? SetRouting::load(output) : std::nullopt;

    result.report = SetlistBuilder::build(items, output, options, std::nullopt, workFolder, version, {}, std::nullopt);

    // The model's own finishing step: one load, every pass, the routing carried, one save.
    const ZelkModel::FinishedSet finished = ZelkModel::finishBuiltSet(output, road.sounds, road.audioClick,
        road.guideFamilies, routing, road.keepNames, road.guideSources);
    // Throwing drops the partly filled result, so a caller never compares lanes from a set that
    // failed to finish.
    if (finished.failure)
        throw std::runtime_error("the built set could not be finished: " + finished.failure->toStdString());
    result.lanes = finished.lanes;
    result.routingChanges = finished.routingChanges;
    if (road.ableSetSource)
        result.carried = AbleSetFolder::carryOver(*road.ableSetSource, QFileInfo(output).absolutePath(), road.ableSet);
    return result;
}

} // namespace testsupport
