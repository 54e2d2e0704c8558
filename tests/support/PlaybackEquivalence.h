#pragma once
// Whether a built set plays each of its songs as the song plays alone, moved by the musician's
// choices: shifted to the song's start, transposed except on the tracks that keep their pitch,
// re-cut along the song card's section map and the arranged sections, joined to its neighbours
// by its transition, and heard on the chosen outputs. Both sides come from the playback model;
// the expected side never asks the renderer or the merger where anything goes.
// Matching is by what plays (sample file, timing, loop, pitch, notes), not by track names.
// Uses the core library only (no test framework), so tools link it. Nothing here throws.
#include "document/AudioOutput.h"
#include "document/MergeTypes.h"
#include "document/SectionRecords.h"
#include "document/SongTransition.h"
#include "support/PlaybackModel.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ALSMerger {
struct MergeRequest;
}

namespace playback {

// One running-order entry as the build was asked for it.
struct SongChoice {
    // The song's own set (as it plays alone).
    QString set;
    SongTransition transition;
    int64_t semitones = 0;
    // Tracks the musician keeps at pitch (by effective name).
    QStringList keptAtPitch;
    // Tracks routed straight to an output instead of the returns (by effective name).
    QMap<QString, ALSMerger::ReturnPlan::Direct> direct;
    // Tracks the musician sent to a return of their choosing (by effective name).
    QStringList redirected;
    // The song card's section map and the arranged sections; no sections plays the song whole.
    std::vector<TemplateSongBuilder::MapSection> map;
    std::vector<TemplateSongBuilder::ArrangedSection> sections;
    bool viaAbleSet = false;
    // A click-loop entry: it takes its place on the timeline and is not compared.
    std::optional<TemplateSongBuilder::ArrangedSection> clickLoop;
    // A click-loop song given by its own set (as a merge gets it): placed by it, not compared.
    bool clickLoopSet = false;
    // The build left the song out (its set cannot be read): it takes no place, the next song
    // joins the one before it, and its set must indeed not read as a Live set.
    bool leftOut = false;
};

struct Choices {
    std::vector<SongChoice> songs;
    // When given, click and guide must reach these outputs; with `checkStems`, stem tracks the
    // stems output too (only builds whose merge routes the stems: no plan, no template groups).
    std::optional<OutputRouting> routing;
    bool checkStems = false;
    // The template routes the tracks placed on its own (a grouped template): their paths are the
    // template's design, not compared with their songs'.
    bool templateRoutes = false;
};

struct Report {
    // Where the built set plays otherwise than its songs.
    std::vector<std::string> findings;
    // What it plays otherwise on purpose (lost ducking) or what the check cannot follow.
    std::vector<std::string> notes;

    bool clean() const { return findings.empty(); }
    // Findings, then notes, one a line.
    std::string text() const;
};

// The equivalence of a built set (its model) with its songs.
Report checkEquivalence(const PlaybackModel& built, const Choices& choices);
// Loads the built set first; an unreadable one gives one finding.
Report checkEquivalence(const QString& builtSet, const Choices& choices);

// The choices a merge request states (no arrangements, songs as given); on a grouped template
// the merge routes nothing, so no output is expected there. The songs the merge left out (by
// index) are expected left out.
Choices choicesOfRequest(const ALSMerger::MergeRequest& request, bool groupedTemplate = false,
                         const std::vector<size_t>& leftOut = {});

// Whether a merge routes click, guide and stems to the chosen outputs: never on a grouped
// template; without a return plan only when no song return brings an output target the base
// set's returns do not use (those builds keep every track's routing).
bool mergeRoutesOutputs(const QString& base, const QStringList& laterSongs, bool withPlan, bool groupedTemplate);

// A built project: its set, and the choices read from "ZelkCore/Set Card.json" with the song
// copies below "ZelkCore/Songs" (each copy's song card gives its section map).
struct ProjectChoices {
    QString builtSet;
    Choices choices;
};
// Nothing when the project has no readable card or no set, with the reason in *error.
std::optional<ProjectChoices> choicesOfProject(const QString& project, std::string* error);

// The no-shift tag test of track names: letters and digits only, "noshift" among them.
bool isNoShiftName(const QString& name);

} // namespace playback
