#pragma once
// Finding a song's guide recording beside its set, and choosing the guide family whose cues
// best cover a song's cue names.
#include <QString>
#include <QStringList>

#include "sound/GuideCueMatcher.h"
#include "sound/GuideSampleLibrary.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace GuideCueScan {

// Sorts recordings by name in the file browser's order, stable: equal names keep their order.
void sortCueList(std::vector<GuidePack::CueSample>& cues);

// The guide stem of the song whose set lies at `setPath`: the first audio file whose name holds
// "guide" in "_MultiTracks" beside the set, then beside its project folder, then in the song
// folder's "MultiTracks"; nothing when none holds one.
std::optional<QString> guideAudioURL(const QString& setPath);
// The same test over the song folder's "_MultiTracks" folders (its own, then each project
// folder's), then its "MultiTracks".
std::optional<QString> guideAudioURLInFolder(const QString& songFolder);

// The family whose cue list covers most of the cue names; the current family when it covers
// as many, or when no family covers any. `families` absent means every family of the pack.
QString bestFamily(const QStringList& cueNames, const QString& currentFamily, const std::optional<QStringList>& families,
    const GuidePack::Pack& pack);

// A cue of a guide lane: (start beat, name).
using Cue = std::pair<double, QString>;
using TempoPoints = std::vector<std::pair<double, double>>;

// The cue-name key of the analysis: trimmed, upper-cased.
QString cueKey(const QString& name);

// A template's identity: "<NAME>|<value count>|<first eight values, shortest float text>".
QString templateKey(const QString& name, const std::vector<float>& mel);
// The keys of the shipped templates, made once per process.
const QSet<QString>& shippedTemplateKeys();
bool isShippedTemplate(const QString& name, const std::vector<float>& mel);

// The recording for a cue: the sample pairs' one of its key, else the family's (as written,
// then under its canonical name); nothing for a blank cue, or without pack or family.
std::optional<QString> cueSampleURL(const QString& name, const QHash<QString, QString>& samplesByKey,
    const GuidePack::Pack* pack, const QString& family);

// The templates a scan matches, all named by their cue's key: the family's own (sample and
// alternative recordings) and the shipped ones of the same cues. Each cue key is made once.
struct ScanTemplates {
    std::vector<GuideCueMatcher::CueTemplate> own;
    std::vector<GuideCueMatcher::CueTemplate> shipped;
    // The family's cues that hold a lane cue's name as whole words ("PRE-CHORUS" holds CHORUS,
    // "VERSE 2" holds VERSE): a detection of the shorter name where the longer one is said as
    // well is the longer cue.
    std::vector<GuideCueMatcher::CueTemplate> containers;
    // The longest own or shipped template in seconds.
    double longestSeconds() const;
};
// Whether the longer name holds the shorter one as whole words (words split at blanks and "-").
bool holdsAsWords(const QString& longer, const QString& shorter);
ScanTemplates scanTemplates(const std::vector<Cue>& cues, const std::vector<GuidePack::CueSample>& samples,
    const GuidePack::Pack* pack, const QString& family, const std::vector<std::pair<QString, QString>>& altReferences,
    const std::vector<GuideCueMatcher::CueTemplate>& shipped, const QSet<QString>& shippedKeys);

// One search window per cue around its beat (±window beats, widened by the longest template
// before and 0.5 s after). A cue whose window would be empty or undefined (a beat that is not a
// number) gets one that searches nothing, so it scores 0.
GuideCueMatcher::Windows searchWindows(const std::vector<Cue>& cues, const TempoPoints& tempo, double window, double longestSeconds);

// Detections by name, as (beat, score) in detection order.
using Grouped = QHash<QString, std::vector<std::pair<double, float>>>;
Grouped groupDetections(const std::vector<GuideCueMatcher::Detection>& detections, const TempoPoints& tempo);
// The best score of the name's detections within `window` beats of the beat (ends included); 0
// when there is none.
float bestScoreNear(const Grouped& groups, const QString& name, double beat, double window);

// The matching the scan runs: templates over the guide inside the windows at a threshold.
using Matcher = std::function<std::vector<GuideCueMatcher::Detection>(const std::vector<GuideCueMatcher::CueTemplate>&,
    const GuideCueMatcher::Windows&, float threshold, const GuideCueMatcher::Progress&)>;
// A score per cue: the own templates first (threshold θ), then the shipped templates of the
// cues still under 0.93 (threshold max(0.92, θ)); a cue counts only detections of its own key
// near its own beat. Then, for cues a longer cue of the family holds, one more pass matches the
// longer cues around those detections (widened by their length, threshold θ): a detection that a
// longer cue scores at least as high on does not count.
std::vector<float> scoreCues(const std::vector<Cue>& cues, const TempoPoints& tempo, double window, float threshold,
    const ScanTemplates& templates, const GuideCueMatcher::Windows& windows, const Matcher& matcher,
    const GuideCueMatcher::Progress& progress = {});

// One score per cue, in cue order, from the guide recording: 0 for a cue not heard near its
// beat. Loads every sample and the guide again on each call. Never fails.
std::vector<float> detectCues(const QString& guide, const TempoPoints& tempo, const std::vector<Cue>& cues,
    const std::vector<GuidePack::CueSample>& samples, const GuidePack::Pack* pack, const QString& family, double window,
    float threshold, const GuideCueMatcher::Progress& progress = {});

} // namespace GuideCueScan
