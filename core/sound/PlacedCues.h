#pragma once
// The records and small operations with which the section-cue placement keeps its cues apart and
// names them: cue candidates, placed cues on the half-beat grid, nearness tests, the name a
// detected section takes and the translated cue words of a language.
#include "sound/GuideSampleLibrary.h"

#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// A cue heard in the guide, before it is placed.
struct CueCandidate {
    QString name;
    double seconds = 0;
    double duration = 0;
    QString source;
    float score = 0;
    friend bool operator==(const CueCandidate&, const CueCandidate&) = default;
};

// A cue placed on the song's timeline: its audio span in seconds and its beat.
struct PlacedCue {
    double start = 0;
    double end = 0;
    double beat = 0;
    QString label;
    // "audio", "speech", "none", …
    QString source;
    float score = 0;
    friend bool operator==(const PlacedCue&, const PlacedCue&) = default;
};

// Whether some (name, beat) pair has the name (case-insensitive) within 4 beats of the beat.
bool hasCueNear(const std::vector<std::pair<QString, double>>& cues, const QString& name, double beat);
// The point whose first value is nearest to t; of equally near points the earliest.
std::optional<std::pair<double, double>> nearestPoint(const std::vector<std::pair<double, double>>& points, double t);
// The name under which a detected section is placed: the pack cue of the same letters and
// digits, else its known section name, else the name upper-cased.
QString sameSectionName(const QString& name, const std::vector<GuidePack::CueSample>& packCues);
// Upper-cased translated performance cue word -> English word; empty for "" and "en".
QHash<QString, QString> translatedCueWords(const QString& language);

// Places a cue at the beat snapped to the half-beat grid, unless it lies before 0 or within a
// quarter beat of a cue already placed. The start is the given one or the beat's time on the
// tempo points, never below 0; the cue lasts at least 0.05 s (1 s without a given end).
void addPlacedCue(std::vector<PlacedCue>& cues, const QString& label, double beat, std::optional<double> start,
    std::optional<double> end, const QString& source, float score, const std::vector<std::pair<double, double>>& tempoPoints);
// The cues whose label is not blank (spaces and tabs), in order.
std::vector<PlacedCue> nonBlankEntries(const std::vector<PlacedCue>& cues);

} // namespace TemplateSongBuilder
