#pragma once
// The application's steps around one set build, in its order, for the end-to-end tests and the
// set-build benchmark: lane review and routing load before; the build; the model's finishing of
// the built set (guide mode, guide and click refresh with the guide Simplers silenced, solo
// clean-up, tempo relink, lane detection, routing carry-over, one save); then the AbleSet
// carry-over.
#include "setbuild/SetlistBuilder.h"
#include "card/ControlReview.h"
#include "document/SetRouting.h"
#include "document/SetlistCleanup.h"
#include "document/XMLElement.h"
#include "lanes/GuideRacks.h"
#include "sound/SoundLibrary.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace testsupport {

struct RoadOptions {
    // The template project whose AbleSet folder the built project takes; none skips the step.
    std::optional<QString> ableSetSource;
    SoundLibrary::AbleSetTransfer ableSet;
    // Lower-cased names of tracks the build routes itself.
    QSet<QString> keepNames;
    // The click plays as audio: the MIDI click lanes go when an audio click plays instead.
    bool audioClick = true;
    // The user's guide voice (none: the User Library's default voice), pad order and click pad
    // families, pitches and mutes, for the guide and click refresh of the built set.
    SoundLibrary sounds;
    // Guide family names the refresh brings cue names from into the voice's spelling.
    QStringList guideFamilies;
    // The User Library and tracks template the refresh reads.
    TemplateSongBuilder::GuideRefreshSources guideSources = TemplateSongBuilder::GuideRefreshSources::standard();
};

struct RoadResult {
    SetlistBuilder::Report report;
    SetlistLanes::ControlReview review;
    // Tracks changed by the routing carry-over; none when there was no earlier set.
    std::optional<int64_t> routingChanges;
    SetlistGuideMode::Lanes lanes;
    QStringList carried;
};

RoadResult runBuildRoad(const std::vector<SetItem>& items, const QString& output, const MergeOptions& options,
    const QString& workFolder, LiveVersion version, const RoadOptions& road = {});

// The routing carry-over step alone: loads `previous` routing into the set at `output` and saves
// only when a track changed.
int64_t carryRouting(const QString& output, const SetRouting& routing, const QSet<QString>& keepNames);

} // namespace testsupport
