#pragma once
// What a song's guide is: how it speaks (drum rack, AbleSet Cues, audio, none), the guide family
// it was built with, the cues it says and its guide lanes. Cheaply from the song card when the
// card is good enough, else from the song's set.
#include "document/ControlLanes.h"
#include "document/LaneKinds.h"
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace SetGuideConflicts {

// A top-level lane whose name, upper-cased, begins with "+GUIDE", "+LOOPGUIDE" or "+JUMPGUIDE".
bool isGuideLane(const SetlistLanes::ControlLane& lane);
// The same test on a track element (its Name/EffectiveName and TrackGroupId).
bool isGuideTrack(const XMLElement& track);

} // namespace SetGuideConflicts

struct SongGuideProfile {
    TemplateSongBuilder::GuideLaneKind kind = TemplateSongBuilder::GuideLaneKind::none;
    // The guide family the song was built with; empty when it names none.
    QString family;
    // The cues the song says, each once, in order of first appearance.
    QStringList cueNames;
    // The song's guide lanes, in track order.
    std::vector<SetlistLanes::ControlLane> lanes;

    // From the card unless it knows no guide at all or a guide lane's rack is unknown; else from
    // the set; the empty profile when neither reads.
    static SongGuideProfile load(const QString& setPath);
    // The profile of an opened set.
    static SongGuideProfile read(const XMLElement& root);
    // load(setPath).kind: from the card when load takes the card, else from a scan of the set's
    // text that builds no tree (the set read whole only when the scan cannot tell).
    static TemplateSongBuilder::GuideLaneKind kindOf(const QString& setPath);

    // The family of the first sample path that lies in a family folder: paths under
    // `guideSamplesFolder` + "/", families tried longest first so a nested family beats its
    // parent. Empty when none matches.
    static QString familyOfSamplePaths(const QStringList& samplePaths, const QString& guideSamplesFolder, QStringList families);

    friend bool operator==(const SongGuideProfile&, const SongGuideProfile&) = default;
};
