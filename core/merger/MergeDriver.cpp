#include "merger/MergeDriver.h"

#include "document/ElementIds.h"
#include "merger/MergeState.h"
#include "merger/SongReadAhead.h"

namespace ALSMerger {

namespace driver {

QSet<QString> MergeState::noShiftNames(int64_t songIndex) const
{
    const QStringList names = noShiftTracks.value(songIndex);
    return QSet<QString>(names.begin(), names.end());
}

FreshIdSupplier MergeState::freshIds()
{
    return [this] { return nextId(counter); };
}

void MergeState::insertBeforeReturns(const XMLElement& element)
{
    XMLElement before = firstReturn && firstReturn.node().parent() == tracks.node() ? firstReturn : tracks.firstChild("ReturnTrack");
    if (before && before != element)
        tracks.insertBefore(element, before);
    else
        tracks.append(element);
}

} // namespace driver

MergeResult mergeDocument(const MergeRequest& request)
{
    driver::MergeState state;
    state.options = request;
    // Without a template the first song is the base set, read by the set-up. The reads ahead
    // start now so that the first ones overlap the set-up.
    const size_t first = request.templatePath ? 0 : 1;
    driver::SongReadAhead songs(request.songs, first);
    driver::setUp(state);
    for (size_t i = first; i < state.options.songs.size(); ++i)
        driver::songPass(state, i, songs.take(i));
    driver::globalPasses(state);
    return { std::move(state.document), std::move(state.warnings) };
}

void merge(const MergeRequest& request)
{
    mergeDocument(request).document->save(request.output);
}

void merge(const std::vector<SongSpec>& songs, const QString& output, LiveVersion liveVersion,
           const OutputRouting& routing, const QMap<QString, QString>& returnNames,
           const std::optional<ReturnPlan>& returnPlan, bool useAUPitch, bool preserveColors,
           const std::optional<ConsolidationPlan>& consolidation, bool matchTrackOrder, const QSet<QString>& promote,
           bool collapseToOneGroup, const QMap<QString, int64_t>& trackColors, const QStringList& trackOrder,
           const QMap<QString, QString>& trackRenames, const QMap<QString, bool>& noShiftTag,
           const QStringList& controlOrder, const std::optional<QString>& templatePath,
           const QMap<QString, TemplateTarget>& templateMap, bool keepLocatorNames, bool templateSharesTracks)
{
    MergeRequest request;
    request.songs = songs;
    request.output = output;
    request.liveVersion = liveVersion;
    request.routing = routing;
    request.returnNames = returnNames;
    request.returnPlan = returnPlan;
    request.useAUPitch = useAUPitch;
    request.preserveColors = preserveColors;
    request.consolidation = consolidation;
    request.matchTrackOrder = matchTrackOrder;
    request.promote = promote;
    request.collapseToOneGroup = collapseToOneGroup;
    request.trackColors = trackColors;
    request.trackOrder = trackOrder;
    request.trackRenames = trackRenames;
    request.noShiftTag = noShiftTag;
    request.controlOrder = controlOrder;
    request.templatePath = templatePath;
    request.templateMap = templateMap;
    request.keepLocatorNames = keepLocatorNames;
    request.templateSharesTracks = templateSharesTracks;
    merge(request);
}

} // namespace ALSMerger
