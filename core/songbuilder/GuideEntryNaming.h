#pragma once
// Guide-lane entries named after the samples that speak them: when the guide pack holds a
// recording of a cue in the chosen family, the entry takes that file's name, so the clip on the
// lane carries the words the recording says. Pure functions over the pack in memory.
#include "lanes/GuideEntry.h"
#include "songbuilder/BuilderRecords.h"
#include "sound/GuideSampleLibrary.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

using Recordings = std::map<QString, QString>;

// The pack's sample file name without extension, else the name unchanged. An absent pack or an
// empty family (no characters at all) names nothing.
QString sampleNameForCue(const QString& cueName, const std::optional<GuidePack::Pack>& pack, const QString& family);
// The sample name cut before its first "{", trimmed of spaces and tabs, upper-cased.
QString nameGuideEntryBySample(const Cue& cue, const std::optional<GuidePack::Pack>& pack, const QString& family);
// Moved by the offset, named by its sample name as it is.
Cue shiftGuideEntry(const Cue& cue, const std::optional<GuidePack::Pack>& pack, const QString& family, double offset);
// The same as a guide entry with the recording or sample it plays (see appendGuideEntry).
GuideEntry shiftGuideEntryWithRecording(const Cue& cue, const std::optional<GuidePack::Pack>& namingPack,
    const QString& namingFamily, double offset, const Recordings& recordings,
    const std::optional<GuidePack::Pack>& samplePack, const QString& sampleFamily);
// Appends one entry named by its sample name. Its sample is the recording under the cue's own
// name upper-cased, else under its section kind, else the sample pack's sample, else none.
void appendGuideEntry(const QString& cueName, std::vector<GuideEntry>& entries, double beat,
    const std::optional<GuidePack::Pack>& namingPack, const QString& namingFamily, const Recordings& recordings,
    const std::optional<GuidePack::Pack>& samplePack, const QString& sampleFamily);

} // namespace TemplateSongBuilder
