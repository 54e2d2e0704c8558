#pragma once
// Rebuilding a saved song's guide lanes from a template set: the cues on its "+GUIDE" lane and
// its sections are read, the old guide lanes go, fresh lanes of the plug-in or drum-rack kind are
// copied from the template and the cues written back onto them. The set and its card are written.
#include "document/LaneToolkit.h"
#include "document/XMLElement.h"
#include "lanes/GuideSectionClips.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

class ALSDocument;

namespace TemplateSongBuilder {

struct CuesConvertResult {
    // Cue names the pack has no sample for, in cue order, each upper-cased name once.
    QStringList unmatched;
    // The sample file names (without extension) of the matched cues, in cue order.
    QStringList usedWavs;
    // Cue name -> sample file name without extension.
    std::map<QString, QString> matched;
    friend bool operator==(const CuesConvertResult&, const CuesConvertResult&) = default;
};

// How long rebuilt guide lanes are: 64 beats past the last cue or section start; 64 without any.
double rebuiltLaneLength(const std::vector<GuideEntry>& cues, const std::vector<SectionRecord>& sections);

// Throws DocumentError when the song or template set cannot be read or the song set not written,
// BuildError::trackNotFound("LiveSet") for a song set without one, and the lane writer's
// BuildError; nothing is written before the final write.
CuesConvertResult convertGuideLanesToPlugin(const QString& songSet, const QString& templateSet,
    const std::optional<QString>& guideSamplesRoot, const std::optional<QString>& family, bool skipSectionCallouts,
    bool loopGuide, bool jumpGuide);
void convertGuideLanesToRacks(const QString& songSet, const QString& templateSet, const std::optional<QString>& guideSamplesRoot,
    const std::optional<QString>& family, const QStringList& cueNames, bool loopGuide);

// A filled guide lane made from the shipped template, copied into the owner document (not
// placed); nothing for a length not above 0 or on any failure.
std::optional<XMLElement> templateGuideLane(ALSDocument& owner, const std::vector<SectionRecord>& sections, const QString& family,
    const std::vector<MeterPoint>& meterPoints, const QStringList& cueNames, const std::vector<MeterPoint>& defaultMeter,
    double length, const QString& laneName, bool loop);
std::optional<XMLElement> templateGuideLaneForGuide(ALSDocument& owner, const std::vector<SectionRecord>& sections,
    const QString& family, const std::vector<MeterPoint>& meterPoints, const QStringList& cueNames, double length);
std::optional<XMLElement> templateGuideLaneForLoopGuide(ALSDocument& owner, const std::vector<SectionRecord>& sections,
    const QString& family, const std::vector<MeterPoint>& meterPoints, const QStringList& cueNames, double length);

} // namespace TemplateSongBuilder
