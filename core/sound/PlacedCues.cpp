/*
 * Keeps the list of placed section cues consistent and settles the names they carry. addPlacedCue
 * is the gate into the list: it snaps the beat, drops a cue whose place is taken and fills in a
 * usable time span, so of two cues at the same snapped beat the first one added wins. The other
 * functions read their arguments and return a new value. Nothing here holds state between calls.
 */
#include "sound/PlacedCues.h"

#include "document/CueNameSets.h"
#include "document/SectionNames.h"
#include "document/TempoMap.h"
#include "foundation/Text.h"
#include "sound/CueWords.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace TemplateSongBuilder {

namespace {

constexpr double kNearBeats = 4;
constexpr double kSpacing = 0.25;
constexpr double kLowest = -0.000001;
constexpr double kShortest = 0.05;
constexpr double kDefaultLength = 1;

QString letterKey(const QString& name)
{
    return GuideSpeechCues::alphanumerics(name.toUpper());
}

} // namespace

bool hasCueNear(const std::vector<std::pair<QString, double>>& cues, const QString& name, double beat)
{
    for (const auto& [cueName, cueBeat] : cues)
        if (cueName.compare(name, Qt::CaseInsensitive) == 0 && std::fabs(cueBeat - beat) <= kNearBeats)
            return true;
    return false;
}

std::optional<std::pair<double, double>> nearestPoint(const std::vector<std::pair<double, double>>& points, double t)
{
    std::optional<std::pair<double, double>> best;
    double bestDistance = 0;
    for (const auto& point : points) {
        const double distance = std::fabs(point.first - t);
        if (!best) {
            // The first point is the answer until a strictly nearer one comes.
            best = point;
            bestDistance = distance;
            continue;
        }
        // A comparison with NaN is false, so without the second test a first point at NaN distance
        // would never be replaced.
        if (distance < bestDistance || (std::isnan(bestDistance) && !std::isnan(distance))) {
            best = point;
            bestDistance = distance;
        }
    }
    return best;
}

QString sameSectionName(const QString& name, const std::vector<GuidePack::CueSample>& packCues)
{
    // The pack is asked before the known names, so a section that the pack spells differently
    // takes the pack's spelling; the first match in pack order decides.
    const QString key = letterKey(name);
    for (const GuidePack::CueSample& cue : packCues)
        if (letterKey(cue.name) == key)
            return cue.name.toUpper();
    if (std::optional<QString> known = normalizedSectionName(name, knownCueNames()))
        return *known;
    return name.toUpper();
}

QHash<QString, QString> translatedCueWords(const QString& language)
{
    QHash<QString, QString> table;
    if (language.isEmpty() || language == QLatin1String("en"))
        return table;
    // Visited in a fixed order, so the same word keeps a shared translation on every run.
    QStringList words(performanceCueWords().begin(), performanceCueWords().end());
    words.sort();
    for (const QString& word : words) {
        // A word whose translation is the word itself needs no entry.
        const QString translated = GuidePack::translatedCueName(word, language).toUpper();
        if (translated == word || table.contains(translated))
            continue;
        table.insert(translated, word);
    }
    return table;
}

void addPlacedCue(std::vector<PlacedCue>& cues, const QString& label, double beat, std::optional<double> start,
    std::optional<double> end, const QString& source, float score, const std::vector<std::pair<double, double>>& tempoPoints)
{
    // Halves away from zero; + 0.0 keeps a snapped -0 from being written "-0".
    const double b = std::round(2 * beat) / 2 + 0.0;
    // The test sees the snapped beat: -0.2 has become 0 and is kept, while -0.25 has become -0.5
    // and is dropped.
    if (std::isnan(b) || b < kLowest || !std::isfinite(b))
        return;
    for (const PlacedCue& cue : cues)
        if (std::fabs(cue.beat - b) < kSpacing)
            return;
    // The tempo points are consulted only when no start is given; a given start that is negative
    // or not finite becomes 0 instead.
    const double at = start ? *start : secondsAtBeat(tempoPoints, b);
    const double s = std::isfinite(at) && at >= 0 ? at : 0;
    const double e0 = end && std::isfinite(*end) ? *end : s + kDefaultLength;
    // With a start of 10 s, a missing end gives 11, and an end of 10.02 or one before the start
    // gives 10.05.
    const double e = s + kShortest <= e0 ? e0 : s + kShortest;
    cues.push_back({ s, e, b, label, source, score });
}

std::vector<PlacedCue> nonBlankEntries(const std::vector<PlacedCue>& cues)
{
    std::vector<PlacedCue> out;
    for (const PlacedCue& cue : cues)
        if (!tressom::trimSpacesTabs(cue.label).isEmpty())
            out.push_back(cue);
    return out;
}

} // namespace TemplateSongBuilder
