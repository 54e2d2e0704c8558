/*
 * Finds cues in a guide recording by matching two sets of templates, one made here from the given
 * recordings and one handed in ready, and joins the detections in one list. Both passes share one
 * fingerprint of the guide, and their progress runs from 0.1 to 0.6 and from 0.6 to 0.7.
 */
#include "sound/CueRecordingMatch.h"

#include <algorithm>
#include <optional>

namespace TemplateSongBuilder {

namespace {

constexpr double kSpacing = 0.5;

void report(int done, int count, const CueProgress& progress, double base, double span)
{
    // The maximum avoids a division by zero for an empty count. In the first pass, 3 of 4 gives
    // 0.1 + 0.5 × 3 ÷ 4 = 0.475.
    if (progress)
        progress(QStringLiteral("Matching cues %1/%2").arg(done).arg(count), base + span * done / std::max(count, 1));
}

} // namespace

void reportCueMatchFirstPass(int done, int count, const CueProgress& progress) { report(done, count, progress, 0.1, 0.5); }

void reportCueMatchSecondPass(int done, int count, const CueProgress& progress) { report(done, count, progress, 0.6, 0.1); }

std::vector<GuideCueMatcher::Detection> matchCueRecordings(const std::vector<std::pair<QString, QString>>& recordings,
    const QString& guide, const CueProgress& progress, const std::vector<GuideCueMatcher::CueTemplate>& prepared,
    float threshold, float secondThreshold)
{
    std::vector<GuideCueMatcher::CueTemplate> templates;
    for (const auto& [name, path] : recordings)
        if (std::optional<std::vector<float>> mel = GuideCueMatcher::templateMel(path))
            templates.push_back({ name, std::move(*mel) });

    // Both passes read the same guide; it is analysed once, when the first pass needs it.
    bool analysed = false;
    std::optional<GuideCueMatcher::GuideFingerprint> fingerprint;
    const auto guidePrint = [&]() -> const std::optional<GuideCueMatcher::GuideFingerprint>& {
        // A separate flag is needed because a failed analysis leaves the fingerprint empty, and
        // testing that alone would repeat it in the second pass.
        if (!analysed) {
            fingerprint = GuideCueMatcher::fingerprint(guide);
            analysed = true;
        }
        return fingerprint;
    };

    std::vector<GuideCueMatcher::Detection> detections;
    // An empty template list skips its pass before the guide is touched.
    if (!templates.empty())
        if (const auto& print = guidePrint())
            detections = GuideCueMatcher::match(*print, templates, nullptr, threshold, kSpacing,
                [&](int done, int count) { reportCueMatchFirstPass(done, count, progress); });
    if (!prepared.empty())
        if (const auto& print = guidePrint()) {
            std::vector<GuideCueMatcher::Detection> second = GuideCueMatcher::match(*print, prepared, nullptr, secondThreshold,
                kSpacing, [&](int done, int count) { reportCueMatchSecondPass(done, count, progress); });
            // Nothing is merged: a cue found by both passes stands in the list twice.
            detections.insert(detections.end(), second.begin(), second.end());
        }
    return detections;
}

} // namespace TemplateSongBuilder
