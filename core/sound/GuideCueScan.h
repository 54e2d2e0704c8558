#pragma once
// Finding a song's guide recording beside its set, and choosing the guide family whose cues
// best cover a song's cue names.
#include <QString>
#include <QStringList>

#include "sound/GuideSampleLibrary.h"
#include <vector>
#include <optional>

namespace GuideCueScan {

// Sorts recordings by name in the file browser's order, stable: equal names keep their order.
void sortCueList(std::vector<GuidePack::CueSample>& cues);

// The guide stem of the song whose set lies at `setPath`: the first audio file whose name holds
// "guide" in "_MultiTracks" beside the set, then beside its project folder, then in the song
// folder's "MultiTracks"; nothing when none holds one.
std::optional<QString> guideAudioURL(const QString& setPath);

// The family whose cue list covers most of the cue names; the current family when it covers
// as many, or when no family covers any. `families` absent means every family of the pack.
QString bestFamily(const QStringList& cueNames, const QString& currentFamily, const std::optional<QStringList>& families,
    const GuidePack::Pack& pack);

} // namespace GuideCueScan
