#pragma once
// One song's own Live project built from a template song set: the song's folder and timing, every
// control lane the song keeps, the song's stems merged into the song group, returns, names and
// the project folder finished, and the set written once, at the end.
#include "document/LaneToolkit.h"
#include "document/MidiClipTemplate.h"
#include "document/TempoCurve.h"
#include "lanes/GuideSectionClips.h"
#include "library/LibraryConverter.h"
#include "library/StemProbe.h"
#include "songbuilder/BuilderRecords.h"
#include "songbuilder/LyricLanes.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

struct ReturnSpec {
    AudioOutput output;
    QString name;
};

struct SongBuildRequest {
    QString songSetURL;
    QString templateURL;
    QString songsRoot;
    LibraryConverter::Meta meta;
    // Stems that keep their pitch; absent: the folder's drum, percussion, loop and effect stems.
    std::optional<QSet<QString>> noShiftStems;
    double oscBeat = 0;
    ControlTracks controls;
    std::optional<AudioOutput> clickOutput;
    std::optional<AudioOutput> guideOutput;
    AudioOutput tracksOutput = AudioOutput::main();
    std::optional<StemKeep> clickStemKeep;
    std::optional<StemKeep> guideStemKeep;
    QSet<QString> mutedStems;
    std::map<QString, int64_t> trackColors;
    std::optional<QString> oscCommands;
    std::vector<CustomLane> customLanes;
    std::vector<TextTrack> textTracks;
    // Applied in the order given.
    std::vector<std::pair<QString, QString>> laneRenames;
    std::map<QString, QString> trackRenames;
    std::vector<ReturnSpec> returnSpecs;
    std::map<QString, int64_t> trackReturnIndex;
    std::map<double, QString> sectionFlags;
    std::map<double, int64_t> sectionColors;
    std::optional<std::vector<Cue>> locators;
    std::optional<QString> ableSetSource;
    std::optional<QString> guidePackFolder;
    std::optional<QString> clickSamplesFolder;
    std::optional<QString> guideVoice;
    std::vector<GuideEntry> guideEntries;
    std::vector<GuideEntry> extraGuideEntries;
    std::vector<GuideEntry> loopGuideEntries;
    std::vector<GuideEntry> jumpGuideEntries;
    std::map<QString, QString> clickPadFamilies;
    std::map<QString, int> clickPitches;
    std::map<QString, bool> clickPadMutes;
    QStringList guidePads;
    bool transcribeGuide = false;
    bool leaveOutCountIns = false;
    std::optional<bool> tagsInTitle;
    bool renameTitleClips = false;
};


// The names and folders both builds start from: the song's short and summary names ("/" made
// "_"), its folder under the songs root, the project folder (made when missing, with the
// MultiTracks folder moved into it), the set file and whether titles carry tags. Throws
// std::invalid_argument for a song without a title and filesystem_error when the folder cannot
// be made.
// The control tracks the song leaves out removed, the lane renames applied (the AbleSet cue form
// keeps its "+GUIDE" and "+LOOPGUIDE" names and has its guide tracks moved after the sections),
// and the song's sends mapped onto the returns when any are given.
void trimControlTracks(LoadedSet& builder, const ControlTracks& controls, bool loopGuideKept, bool oscKept,
    const std::vector<std::pair<QString, QString>>& laneRenames, const std::vector<ReturnSpec>& returnSpecs,
    const std::map<QString, int64_t>& trackReturnIndex);

struct SongProject {
    QString shortName;
    QString summary;
    QString songFolder;
    QString projectFolder;
    QString multiTracksTarget;
    QString setFile;
    bool titleTags = true;
};
SongProject prepareSongProject(const LibraryConverter::Meta& meta, const QString& songsRoot, std::optional<bool> tagsInTitle);

// Builds the song and returns the path of its written set. Throws the file system's error when
// the project folder cannot be made, the template's load error, or a writer's or the merge's
// error; nothing is written to the set then, and folders already made stay.
QString buildSong(const SongBuildRequest& request);

// The song's set in a project folder: an entry named name + ".als" in any case (as spelled
// there), else the one set whose song name is the name, else name + ".als".
QString songSetFile(const QString& folder, const QString& name);
// Seconds of the longest audio file with one of the extensions; 0 without any.
double longestFolderAudio(const QString& folder, const QSet<QString>& extensions);
double longestAudioDuration(const QStringList& files);
// The same, keeping each file's probe by path.
double longestAudioDuration(const QStringList& files, std::map<QString, StemProbe::Info>* probes);
// Where the folder's first click stem falls silent, in seconds.
std::optional<double> clickStemEnd(const QString& folder);
// The bar line nearest to the beat (a tie gives the earlier line).
double nearestBarLine(const std::vector<MeterPoint>& meterEvents, double beat);
// Seconds from the first tempo point to the beat; a tempo below 1 bpm counts as 1.
double elapsedSeconds(const std::vector<TempoPoint>& tempoPoints, double beat);

struct SongTiming {
    std::vector<TempoPoint> tempoPoints;
    double endBeat = 0;
    double clickEndBeat = 0;
    // The tempo as the set is to play it, ramps kept; filled by songTimingOfCurve only.
    TempoCurve tempoCurve;
};
// The song's tempo map, end and click end from its tempo events, meter, audio length and click
// end.
SongTiming songTiming(double bpm, const std::vector<TempoPoint>& tempoEvents, const std::vector<MeterPoint>& meterEvents,
    double audioLength, std::optional<double> clickEnd);
// The same from the song's tempo curve: the end is fitted to the audio as songTiming fits it,
// on the curve's steps, and what the fit changes of the last tempo is a step of the curve, so
// every ramp of the song plays as in its own set. tempoPoints are the steps of the result.
SongTiming songTimingOfCurve(double bpm, const TempoCurve& tempoCurve, const std::vector<MeterPoint>& meterEvents,
    double audioLength, std::optional<double> clickEnd);

} // namespace TemplateSongBuilder
