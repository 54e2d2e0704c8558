#include "support/BuildRoad.h"

#include "build/AbleSetFolder.h"
#include "document/ALSDocument.h"
#include "document/SetRouting.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "lanes/GuideRackPads.h"

#include <QFileInfo>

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
    const std::optional<SetRouting> routing
        = QFileInfo::exists(output) ? SetRouting::load(output) : std::nullopt;

    result.report = SetlistBuilder::build(items, output, options, std::nullopt, workFolder, version, {}, std::nullopt);

    {
        ALSDocument document(output);
        const XMLElement root = document.root();
        SetlistGuideMode::apply(root, road.audioClick);
        const QString voice = road.sounds.guideVoice.isEmpty() ? GuidePack::defaultVoiceFolder(road.guideSources.userLibrary)
                                                               : road.sounds.guideVoice;
        TemplateSongBuilder::updateGuideRacks(document, voice, road.sounds.guidePadOrder, road.sounds.clickPadFamilies,
            road.sounds.clickPitches, road.sounds.clickPadMutes, road.guideFamilies, road.guideSources);
        TemplateSongBuilder::setSimplerVolume(root, { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, 0);
        SetlistCleanup::clearSolo(root);
        TemplateSongBuilder::relinkTempoBlankAudio(root);
        result.lanes = SetlistGuideMode::detect(root);
        document.save(output);
    }
    if (routing)
        result.routingChanges = carryRouting(output, *routing, road.keepNames);
    if (road.ableSetSource)
        result.carried = AbleSetFolder::carryOver(*road.ableSetSource, QFileInfo(output).absolutePath(), road.ableSet);
    return result;
}

} // namespace testsupport
