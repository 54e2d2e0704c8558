#pragma once
// One song's own Live project built from a folder of stems and the song's sections, tempo and
// meter handed in, with a count-in in front: the whole song moves later by the count-in, a
// "COUNT-IN" section opens the sections lane and the guide speaks the count and each section a
// bar early. The set is written once, at the end.
#include "document/LaneToolkit.h"
#include "document/MidiClipTemplate.h"
#include "lanes/GuideEntry.h"
#include "library/LibraryConverter.h"
#include "songbuilder/BuilderRecords.h"
#include "songbuilder/CountInTiming.h"
#include "songbuilder/GuideEntryNaming.h"
#include "songbuilder/LoopAwareMerge.h"
#include "songbuilder/LyricLanes.h"
#include "songbuilder/SongBuild.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

struct CountInBuildRequest {
    QString stemsFolder;
    QString templateURL;
    QString songsRoot;
    LibraryConverter::Meta meta;
    // Beats on the song's own timeline, before the count-in.
    std::vector<Cue> songSections;
    std::vector<TempoPoint> tempoPoints;
    std::vector<WarpMarker> warpMarkers;
    std::map<QString, int64_t> warpModes;
    double startOffset = 0;
    std::vector<MeterPoint> meterChanges;
    double countInBeats = 0;
    bool countIn = false;
    int64_t countInBars = 0;
    std::vector<Cue> extraGuideCues;
    std::vector<Cue> loopGuideCues;
    Recordings recordings;
    ControlTracks controls;
    std::optional<AudioOutput> clickOutput;
    std::optional<AudioOutput> guideOutput;
    AudioOutput tracksOutput = AudioOutput::main();
    std::optional<StemKeep> clickStemKeep;
    std::optional<StemKeep> guideStemKeep;
    QSet<QString> mutedStems;
    std::map<QString, int64_t> trackColors;
    std::optional<QString> oscCommands;
    // On the built timeline: the count-in does not move it.
    double oscBeat = 0;
    std::vector<CustomLane> customLanes;
    std::vector<TextTrack> textTracks;
    // Applied in the order given.
    std::vector<std::pair<QString, QString>> laneRenames;
    std::map<QString, QString> trackRenames;
    QSet<QString> noShiftStems;
    std::vector<ReturnSpec> returnSpecs;
    std::map<QString, int64_t> trackReturnIndex;
    std::map<double, QString> sectionFlags;
    std::map<double, int64_t> sectionColors;
    std::optional<QString> ableSetSource;
    std::optional<QString> artworkFile;
    std::optional<QString> guidePackFolder;
    std::optional<QString> clickSamplesFolder;
    std::optional<QString> guideVoice;
    std::map<QString, QString> clickPadFamilies;
    std::map<QString, int> clickPitches;
    std::map<QString, bool> clickPadMutes;
    QStringList guidePads;
    bool leaveOutCountIns = false;
    std::vector<GuideEntry> jumpGuideEntries;
    std::optional<bool> tagsInTitle;
    bool renameTitleClips = false;
};

// Builds the song and returns the path of its written set. Throws the file system's error when
// the project folder cannot be made, the template's load error, or a writer's or the merge's
// error; nothing is written to the set then, and folders and copies already made stay.
QString buildSongWithCountIn(const CountInBuildRequest& request);

// What the "+GUIDE" lane speaks: the count words and the sections a bar early.
struct CountInGuideInput {
    std::vector<Cue> songSections;
    std::vector<Cue> extraGuideCues;
    bool countIn = false;
    int64_t countInBars = 0;
    double countInBeats = 0;
    SongMeter meter;
    std::vector<MeterPoint> timelineMeters;
    std::optional<GuidePack::Pack> namingPack;
    QString namingFamily;
    Recordings recordings;
    std::optional<GuidePack::Pack> samplePack;
    QString sampleFamily;
};
// The count words (the bar before the last counted in halves, words up to "EIGHT"; a section at
// song beat 0 is spoken in place of the last bar's "ONE"), then each section one bar of its own
// meter before it starts, then the extra cues, all on the built timeline.
std::vector<GuideEntry> countInGuideEntries(const CountInGuideInput& input);

// The artwork copied into the folder under its own name, replacing a file of that name there.
// Nothing when it is missing or already is that file; the copy goes through a temporary file,
// so a failure leaves the old picture.
void copyArtwork(const QString& artworkFile, const QString& projectFolder);

} // namespace TemplateSongBuilder
