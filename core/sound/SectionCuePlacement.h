#pragma once
// Where a song's guide lane should speak its cues: a spoken count-in before the first section,
// each section's name one bar before it starts, and the performance cues heard in the guide
// recording (by fingerprints and, when asked, by speech), snapped to its spoken phrases.
#include "sound/CueRecordingMatch.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/GuideSlicer.h"
#include "sound/GuideSpeechCues.h"
#include "sound/PlacedCues.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// A cue heard in the guide before it is placed ("audio" or "speech" as its source).
using GuideHit = CueCandidate;

// The placed cues sorted by beat (count, section, audio, speech, and with speech the unnamed
// phrases as "none"). Blocks while the guide is matched (on a thread of its own, which reports
// progress) and transcribed. A guide that cannot be read still gives the count and section
// cues; a meter that decodes to a zero part counts as 4/4. Never throws.
std::vector<PlacedCue> placeSectionCues(const QString& guide, const std::vector<std::pair<double, double>>& tempoPoints,
    const std::vector<std::pair<double, QString>>& markers, const std::vector<std::pair<double, int64_t>>& meterPoints,
    bool useSpeech, const std::vector<GuidePack::CueSample>& familyCues, float threshold,
    const std::vector<GuidePack::CueSample>& cueOverride, const QString& language, const GuidePack::Pack* pack,
    const QString& family, const CueProgress& progress = {});

// Whether an audio hit names the cue word for word and lies within 4 beats of the beat.
bool hasAudioCueNear(const std::vector<GuideHit>& hits, const QString& name,
    const std::vector<std::pair<double, double>>& tempoPoints, double beat);

// The steps after matching and transcription, in the order placeSectionCues runs them.

// The detections at or above the threshold, best first, each 0.6 s or more from those taken.
std::vector<GuideHit> audioHits(std::vector<GuideCueMatcher::Detection> detections, float threshold);
// Appends the spoken names that lie 0.7 s or more from every hit and have no audio hit of
// their name within 4 beats.
void addSpokenHits(std::vector<GuideHit>& hits, const std::vector<GuideSpeechCues::TimedName>& spoken,
    const std::vector<std::pair<double, double>>& tempoPoints);
// Places the hits in time order, each at the start of its phrase (an audio hit well inside its
// phrase at its own time), unless within 1 beat of a reserved beat or within 4 beats of an
// earlier hit of its name. Returns the starts of the phrases used.
std::vector<double> placeHits(std::vector<PlacedCue>& cues, const std::vector<double>& reserved, std::vector<GuideHit> hits,
    const std::vector<GuideSlicer::Phrase>& phrases, const std::vector<std::pair<double, double>>& tempoPoints);
// Unnamed ("none") cues for the phrases after `fromSeconds` that no cue covers, 2 beats apart.
void addUnnamedPhrases(std::vector<PlacedCue>& cues, const std::vector<GuideSlicer::Phrase>& phrases,
    const std::vector<double>& usedStarts, double fromSeconds, const std::vector<std::pair<double, double>>& tempoPoints);

} // namespace TemplateSongBuilder
