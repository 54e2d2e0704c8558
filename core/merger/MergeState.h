#pragma once
// The working state of one merge, shared by its three stages (set-up, the per-song pass and the
// global passes). Private to the driver.
#include "document/ALSDocument.h"
#include "library/StemProbe.h"
#include "merger/MergeDriver.h"
#include "merger/MergePasses.h"
#include "merger/Placement.h"
#include "merger/Returns.h"
#include "merger/SongReadAhead.h"
#include "merger/GroupTracks.h"
#include "merger/TempoLanes.h"
#include "merger/TrackNames.h"
#include "merger/TrackSets.h"

#include <QHash>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ALSMerger::driver {

struct Title {
    double start = 0;
    double length = 0;
    QString title;
};

// The survey of the songs' return tracks, begun before the set-up (see beginReturnSurvey).
class ReturnSurvey;
class InflatedTexts;

struct MergeState {
    // The options in force (a grouped template switches several off).
    MergeRequest options;
    // The survey under way, when begun before the set-up; else the set-up surveys the songs.
    std::shared_ptr<ReturnSurvey> returnSurvey;
    // The section clips' colours by kind, when read ahead; none reads them when first needed.
    std::function<std::map<QString, int64_t>()> sectionColors;
    bool grouped = false;
    bool auPitch = false;
    // Shared template tracks: every overlap becomes a crossfade.
    bool crossfadeEveryOverlap = false;
    // The no-shift names per song, kept even when the return plan is set aside.
    QMap<int64_t, QStringList> noShiftTracks;

    std::unique_ptr<ALSDocument> document;
    XMLElement root;
    XMLElement liveSet;
    XMLElement tracks;
    XMLElement locators;
    MasterLanes lanes;

    bool baseIsFirstSong = false;
    // Without a template: the song whose set is the base, the first one that reads.
    size_t baseSong = 0;
    // Per song: why it was left out (its set does not read), else nothing.
    std::vector<std::optional<QString>> leftOut;
    // A song pass laid a song onto the template already (the first one starts it at 0).
    bool songOnTemplate = false;
    std::vector<std::optional<QString>> baseReturnKeys;
    int64_t baseReturnCount = 0;
    XMLElement firstReturn;
    int64_t sceneCount = 0;

    std::optional<TrackClaims> claims;
    int64_t counter = 0;
    int64_t songOffset = 0;

    Timeline timeline;
    std::string carriedTempo = "120";
    std::vector<Title> titles;

    // Control-lane key → track of the built set that takes a later song's loose clips.
    QHash<QString, XMLElement> templateIndex;

    // Return survey: output targets of the built set's returns, in order.
    std::vector<QString> returnTargets;
    std::vector<QString> extraTargets;
    bool extraReturns = false;
    // Each song's return output targets, by song index (from the survey).
    std::vector<std::optional<std::vector<QString>>> songReturnTargets;
    // Song returns copied in for a new output target, with the target as the survey read it: a
    // return routed into one of its song's tracks names that track's shifted Id by then.
    std::vector<std::pair<XMLElement, QString>> extraReturnCopies;

    XMLElement returnTemplate;
    // With a plan: each final return's devices, from the first song return it carries.
    std::map<int64_t, XMLElement> finalDevices;
    DirectTracks directTracks;
    BaseOrder baseOrder;
    ConsolidationState consolidation;
    GrooveIndex grooves;
    ColorMemory colors;
    std::vector<EnvelopePair> envelopePairs;
    std::vector<XMLElement> clickLoopBaseTracks;
    // Lengths of the sample files the audio passes read, each file opened once.
    StemProbe::DurationCache sampleLengths;
    // Lines for the build report: what the merge had to change from what a song asked for.
    QStringList warnings;

    bool live12() const { return options.liveVersion == LiveVersion::live12; }
    const ReturnPlan* plan() const { return options.returnPlan ? &*options.returnPlan : nullptr; }
    QSet<QString> noShiftNames(int64_t songIndex) const;
    FreshIdSupplier freshIds();
    // Takes an element out of the built set; handles to it stay valid.
    void detach(const XMLElement& element) { document->detach(element); }
    // Inserts before the base's first return track, else at the end of the track list.
    void insertBeforeReturns(const XMLElement& element);
};

// Leaves the song out with the reason of its read error; an error without one (out of memory)
// is thrown on.
void leaveOut(MergeState& state, size_t songIndex, const DocumentError& error);
void setUp(MergeState& state);
// Begins surveying every song's return tracks on a few pool threads: each song's survey reads
// its file alone, so it runs beside the first reads ahead instead of after them, and the set-up
// takes what it found. With `inflated`, it inflates each set it reads for the set's read too.
std::shared_ptr<ReturnSurvey> beginReturnSurvey(const std::vector<SongSpec>& songs, std::shared_ptr<InflatedTexts> inflated = nullptr);
// The output targets of the return tracks in a set's whole text, as the survey reads them;
// nothing when the survey doubts the text (no Live set, cut short, a return that does not
// parse), which a full read then decides.
std::optional<std::vector<QString>> returnTargetsOfText(std::string_view text);
// The pass of one song on its set, read by the caller (ahead, on another thread)…
void songPass(MergeState& state, size_t songIndex, ReadSong song);
// …or read here.
void songPass(MergeState& state, size_t songIndex);
// Everything after the last song pass up to the version stamp; the caller saves.
void globalPasses(MergeState& state);

// The control-lane index of the built set's loose tracks, rebuilt from scratch.
void buildTemplateIndex(MergeState& state);

} // namespace ALSMerger::driver
