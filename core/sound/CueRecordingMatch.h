#pragma once
// Matching a song's cue recordings, then the shipped cue templates, over its guide recording in
// two passes, with the progress texts the section-cue placement shows.
#include "sound/GuideCueMatcher.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// (text, fraction 0 … 1); may be called from another thread than the caller's.
using CueProgress = std::function<void(const QString& text, double fraction)>;

// First pass: every recording that loads and gives a template of 120 values or more, matched
// at `threshold`; second pass: the prepared templates at `secondThreshold`; both 0.5 s apart
// per template. The first pass's detections come first. An unreadable guide finds nothing;
// never fails. The guide is analysed once for both passes.
std::vector<GuideCueMatcher::Detection> matchCueRecordings(const std::vector<std::pair<QString, QString>>& recordings,
    const QString& guide, const CueProgress& progress, const std::vector<GuideCueMatcher::CueTemplate>& prepared,
    float threshold, float secondThreshold);

// "Matching cues a/b" at 0.1 + 0.5 × a ÷ max(b, 1), and at 0.6 + 0.1 × a ÷ max(b, 1).
void reportCueMatchFirstPass(int done, int count, const CueProgress& progress);
void reportCueMatchSecondPass(int done, int count, const CueProgress& progress);

} // namespace TemplateSongBuilder
