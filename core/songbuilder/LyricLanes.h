#pragma once
// Text lanes of a built song: each text track becomes a copy of the template's lyric lane whose
// clips show the chart's lines, placed on the song's sections, in front of the song group.
#include "lanes/LoadedSet.h"
#include "lanes/LyricsChart.h"
#include "songbuilder/BuilderRecords.h"
#include "songbuilder/BuilderUtilities.h"

#include <QString>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

struct TextTrack {
    QString name;
    QString body;
    // Lines shown without their bracketed chords.
    bool stripChords = false;
    // An explicit beat per line, by the line's running index over the whole chart.
    std::vector<std::optional<double>> lineBeats;
    // Beats at which the line then showing is cut off.
    std::vector<double> stops;

    // Every given line beat and stop moved by the beats.
    TextTrack shifted(double beats) const;
    friend bool operator==(const TextTrack&, const TextTrack&) = default;
};

// Replaces the template's lyric and number lanes by one lane per text track with a name. Throws
// BuildError; lanes inserted before the failing one stay.
void fillLyricLanes(LoadedSet& builder, const std::vector<TextTrack>& textTracks, const std::vector<Cue>& cues, double songEnd);
// The clips of a chart's lines on the song's sections. A clip is at least a quarter beat long
// unless the next clip starts sooner.
std::vector<LyricClip> placeLyricLines(const std::vector<LyricsChart::Section>& chart, const std::vector<Cue>& cues,
    bool stripChords, const std::vector<std::optional<double>>& lineBeats, const std::vector<double>& stops, double songEnd);
// Replaces the lane's arrangement by the clips, Ids from 1. Throws BuildError.
void fillLyricLane(const XMLElement& lane, const QString& name, std::vector<LyricClip> clips);

} // namespace TemplateSongBuilder
