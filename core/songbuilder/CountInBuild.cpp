/*
 * Builds a song's Live set from a request in one pass: project folder, timing and loaded template
 * go into one CountInSongBuild, which each step then reads or changes. The request keeps the
 * song's own beats, so each writer adds countInBeats itself, exactly once; the OSC beat is handed
 * on unmoved. Order matters: the timing comes before every lane, the section cues before the
 * sections and lyric lanes, and the guide entries before the "+GUIDE" lane. Control tracks are
 * trimmed and renamed only after the lanes are filled and the stems merged, and the set is written
 * last.
 */
#include "songbuilder/CountInBuild.h"

#include "setbuild/AbleSetFolder.h"
#include "card/CardIO.h"
#include "document/ALSDocument.h"
#include "document/SectionClips.h"
#include "document/SetTitles.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "lanes/AbleSetCues.h"
#include "lanes/ClickPads.h"
#include "lanes/GuideRackPads.h"
#include "lanes/LoadedSet.h"
#include "library/SetRetitling.h"
#include "library/SongFolderLayout.h"
#include "songbuilder/BuilderUtilities.h"
#include "songbuilder/ClickAndSectionsTracks.h"
#include "songbuilder/ControlLanes.h"
#include "songbuilder/ReturnsAndSends.h"
#include "songbuilder/SongBuildSteps.h"
#include "songbuilder/SongEnd.h"
#include "sound/GuideVoices.h"
#include "sound/SoundLibrary.h"
#include "foundation/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;

// Entry k - 1 is the word for beat k + 1 of a bar; "ONE" is added separately. The loop that reads
// this stops at k = 7, the last of the seven entries, so a longer list needs that limit raised
// too.
const char* const countWords[] = { "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT" };

// Takes its list by value, so the request's own order is left alone.
std::vector<Cue> sortedCues(std::vector<Cue> cues)
{
    sortCuesByBeat(cues);
    return cues;
}

} // namespace

// Two bars of 4/4 with countInBeats 8 give last = 4: "ONE" at 0, "TWO" at 2, then "ONE", "TWO",
// "THREE", "FOUR" at 4, 5, 6, 7. The entries come out in groups (count, sections, extra cues),
// each in beat order, but the whole list is not sorted by beat.
std::vector<GuideEntry> countInGuideEntries(const CountInGuideInput& in)
{
    std::vector<GuideEntry> entries;
    auto append = [&](const QString& name, double beat) {
        appendGuideEntry(name, entries, beat, in.namingPack, in.namingFamily, in.recordings, in.samplePack, in.sampleFamily);
    };
    const std::vector<Cue> sections = sortedCues(in.songSections);
    if (in.countIn) {
        const double barBeats = in.meter.barBeats;
        // The beat where the last count-in bar starts; a bar count below 1 is taken as 1, so this
        // is never negative.
        const double last = double(std::max<int64_t>(in.countInBars, 1) - 1) * barBeats;
        // Only the bar before the last is counted in halves. Three bars of 4/4 give last = 8,
        // "ONE" at 4 and "TWO" at 6, and the first bar stays silent.
        if (in.countInBars >= 2) {
            append(QStringLiteral("ONE"), last - barBeats);
            append(QStringLiteral("TWO"), last - barBeats / 2);
        }
        // A section at song beat 0 is spoken one bar before the song starts, which is where this
        // "ONE" falls when countInBeats covers countInBars whole bars. Adding both would put two
        // words on one beat.
        const bool sectionAtStart = std::any_of(sections.begin(), sections.end(), [](const Cue& c) { return std::abs(c.beat) < kSameBeat; });
        if (!sectionAtStart)
            append(QStringLiteral("ONE"), last);
        // One word for each beat of the meter's denominator: in 6/8 the step is 4 / 8 = 0.5, so
        // "TWO" is at last + 0.5 and "SIX" at last + 2.5. In 12/8 the count goes quiet after
        // "EIGHT".
        for (int64_t k = 1; k < in.meter.numerator && k <= 7; ++k)
            append(QString::fromLatin1(countWords[k - 1]), last + double(k) * 4 / double(in.meter.denominator));
    }
    for (const Cue& section : sections) {
        // The meter points already include the count-in, so the lookup needs the moved beat. A
        // section at song beat 16 after 8 beats of count-in starts at 24; if 3/4 begins there, the
        // bar is 3 beats and the name is spoken at 21.
        const double b = section.beat + in.countInBeats;
        append(section.name, b - barBeatsAt(b, in.timelineMeters, in.meter.encoded));
    }
    // Extra cues are spoken on their own beat, not a bar early.
    for (const Cue& cue : sortedCues(in.extraGuideCues))
        append(cue.name, cue.beat + in.countInBeats);
    return entries;
}

// Failure is silent: the caller gets no result and the build goes on without the new picture.
void copyArtwork(const QString& artworkFile, const QString& projectFolder)
{
    const QFileInfo source(artworkFile);
    if (!source.isFile())
        return;
    const QString target = SongLayout::appending(projectFolder, source.fileName());
    const QFileInfo existing(target);
    // A second build hands in the copy the first one made: removing it first would lose it.
    if (existing.exists() && existing.canonicalFilePath() == source.canonicalFilePath())
        return;
    // The temporary file sits beside the target, so the rename stays within one folder and never
    // has to copy between file systems.
    const QString temporary = target + QStringLiteral(".artwork-part");
    // QFile::copy does not overwrite, so a part file left by an interrupted copy would make each
    // later copy fail.
    QFile::remove(temporary);
    if (!QFile::copy(artworkFile, temporary))
        return;
    // This rename replaces an existing target, which QFile::rename would refuse to do. The
    // error_code form reports failure without throwing, and the old picture is still in place
    // then.
    std::error_code error;
    std::filesystem::rename(tressom::fsPath(temporary), tressom::fsPath(target), error);
    if (error)
        QFile::remove(temporary);
}

namespace {

// What the steps of one count-in build share; the song moves later by request.countInBeats.
struct CountInSongBuild {
    // Held by reference, so the request must outlive the build.
    const CountInBuildRequest& request;
    SongProject project;
    CountInTiming timing;
    SongBuildState set;
};

// Takes the request and not the build, because it runs while the build is still being initialised.
// The longest audio file in the stems folder decides the length; the rest is passed through
// unchanged.
CountInTiming timingOfStems(const CountInBuildRequest& request)
{
    CountInTimingInput timingInput;
    timingInput.timeSig = request.meta.timeSig;
    timingInput.bpm = request.meta.bpm;
    timingInput.tempoPoints = request.tempoPoints;
    timingInput.meterChanges = request.meterChanges;
    timingInput.audioLength = longestFolderAudio(request.stemsFolder, audioFileExtensions());
    timingInput.startOffset = request.startOffset;
    timingInput.countInBeats = request.countInBeats;
    return countInTiming(timingInput);
}

void writeCountInTempoAndMeterLanes(CountInSongBuild& build)
{
    const ControlTracks& controls = build.request.controls;
    LoadedSet& builder = build.set.builder;
    const double songEnd = build.timing.songEnd;
    pruneGuideLaneVariants(builder, controls.ableSetCues);
    if (controls.songTitle)
        fillSongTitleTrack(builder, build.request.meta.title, songEnd);
    builder.fillTempoTrack(build.timing.timelineTempo, controls.tempo, songEnd, build.timing.tempoBpm);
    // The set may have no root element; the relink needs one and runs after the tempo lane has
    // been filled.
    if (build.set.root)
        relinkTempoBlankAudio(build.set.root, build.set.userLibrary);
    builder.fillTimeSigTrack(build.timing.timelineMeters, controls.timeSig, songEnd);
}

// With the click control off, neither the lane nor its pads are touched. The muted kinds come from
// the same pad table the request carries, and the pads are set up after the lane is filled.
void writeCountInClickLane(CountInSongBuild& build)
{
    const CountInBuildRequest& request = build.request;
    if (!request.controls.click)
        return;
    fillClickTrack(build.set.builder, build.timing.timelineMeters, request.clickOutput, mutedClickKinds(request.clickPadMutes),
        build.timing.songEnd);
    setUpClickPads(build.set, request.clickSamplesFolder, request.clickPadFamilies, request.clickPitches);
}

// A "COUNT-IN" section at 0 when counted in, then the song's sections moved by the count-in.
std::vector<Cue> countInSectionCues(const CountInSongBuild& build)
{
    const CountInBuildRequest& request = build.request;
    std::vector<Cue> sectionCues;
    // The name goes through the same sample lookup as the sections, so a pack with a matching
    // sample can change the text that is shown.
    if (request.countIn)
        sectionCues.push_back({ 0, sampleNameForCue(QStringLiteral("COUNT-IN"), build.set.guidePack, build.set.voice) });
    for (const Cue& cue : sortedCues(request.songSections))
        sectionCues.push_back({ cue.beat + request.countInBeats, sampleNameForCue(cue.name, build.set.guidePack, build.set.voice) });
    return sectionCues;
}

// The sections lane and locators, the sections' flags and colours moved by the count-in.
void writeCountInSections(CountInSongBuild& build)
{
    // The keys are doubles, so they get the same addition as the section cues: a flag stored at
    // exactly a section's song beat then still has exactly that section's beat on the built
    // timeline. If two keys fell together, emplace would keep the first.
    const CountInBuildRequest& request = build.request;
    std::map<double, QString> flags;
    for (const auto& [beat, text] : request.sectionFlags)
        flags.emplace(beat + request.countInBeats, text);
    std::map<double, int64_t> colors;
    for (const auto& [beat, color] : request.sectionColors)
        colors.emplace(beat + request.countInBeats, color);
    writeSectionsAndLocators(build.set, flags, colors, build.set.voice, request.meta, build.timing.songEnd);
}

// The naming pack and the sample pack are one and the same here, as are the families;
// countInGuideEntries keeps them apart. The meter points handed over are already moved by the
// count-in, as its lookup expects.
std::vector<GuideEntry> countInGuideEntriesOf(const CountInSongBuild& build)
{
    const CountInBuildRequest& request = build.request;
    CountInGuideInput guide;
    guide.songSections = request.songSections;
    guide.extraGuideCues = request.extraGuideCues;
    guide.countIn = request.countIn;
    guide.countInBars = request.countInBars;
    guide.countInBeats = request.countInBeats;
    guide.meter = build.timing.meter;
    guide.timelineMeters = build.timing.timelineMeters;
    guide.namingPack = build.set.guidePack;
    guide.namingFamily = build.set.voice;
    guide.recordings = request.recordings;
    guide.samplePack = build.set.guidePack;
    guide.sampleFamily = build.set.voice;
    return countInGuideEntries(guide);
}

// The "+GUIDE" lane; the AbleSet form leaves out the song's sections when asked to.
void writeCountInGuideLane(CountInSongBuild& build)
{
    const CountInBuildRequest& request = build.request;
    SongBuildState& set = build.set;
    QSet<QString> sectionNames;
    // The names are built from the sample names, as the lane's entries are, and not from the cue
    // names in the request; otherwise a section renamed after its sample would not match.
    if (request.controls.ableSetCues && request.leaveOutCountIns) {
        for (const Cue& cue : request.songSections)
            sectionNames.insert(nameGuideEntryBySample(cue, set.guidePack, set.voice));
        removeCountInNames(sectionNames);
    }
    // The section records are left empty because everything to speak is already in
    // guideLaneEntries, which must therefore be filled before this call.
    set.builder.writeGuideSectionClips(QStringLiteral("+GUIDE"), {}, build.timing.timelineMeters, false, build.set.guideLaneEntries,
        build.timing.songEnd, true, sectionNames, set.guidePack, set.voice, set.userLibrary);
    if (request.guideOutput)
        routeTracksWithPrefix(set.builder, QStringLiteral("+GUIDE"), *request.guideOutput);
}

// "+LOOPGUIDE" from its own cues, else from the sections, moved by the count-in.
void writeCountInLoopGuideLane(CountInSongBuild& build)
{
    const CountInBuildRequest& request = build.request;
    SongBuildState& set = build.set;
    const double offset = request.countInBeats;
    std::vector<GuideEntry> loopEntries;
    // These cues carry their own recording or sample and are placed on their moved beat, not a bar
    // early: a cue at 16 with 8 beats of count-in lands at 24.
    for (const Cue& cue : request.loopGuideCues)
        loopEntries.push_back(
            shiftGuideEntryWithRecording(cue, set.guidePack, set.voice, offset, request.recordings, set.guidePack, set.voice));
    // Filled only when there are no loop cues, so at most one of the two lists holds anything. The
    // fallback passes on just beat and name, with no recording chosen here.
    std::vector<SectionRecord> loopSections;
    if (loopEntries.empty())
        for (const Cue& cue : request.songSections) {
            const Cue moved = shiftGuideEntry(cue, set.guidePack, set.voice, offset);
            loopSections.push_back({ moved.beat, moved.name });
        }
    set.builder.writeGuideSectionClips(QStringLiteral("+LOOPGUIDE"), loopSections, build.timing.timelineMeters, true, loopEntries,
        build.timing.songEnd, true, {}, set.guidePack, set.voice, set.userLibrary);
    if (request.guideOutput)
        routeTracksWithPrefix(set.builder, QStringLiteral("+LOOPGUIDE"), *request.guideOutput);
}

void writeCountInGuideLanes(CountInSongBuild& build)
{
    const CountInBuildRequest& request = build.request;
    const ControlTracks& controls = request.controls;
    SongBuildState& set = build.set;
    if (!controls.guide)
        return;
    // The pads are put in order before any guide lane is written; this applies only to the rack
    // form, not to the AbleSet form.
    if (!controls.ableSetCues && set.root)
        reorderGuideRackPads(set.root, request.guidePads, true);
    // Stored in the shared state because writeCountInGuideLane reads it from there on the next
    // line.
    build.set.guideLaneEntries = countInGuideEntriesOf(build);
    writeCountInGuideLane(build);
    if (controls.loopGuide)
        writeCountInLoopGuideLane(build);
    // The rack form fills its racks; the "+JUMPGUIDE" lane belongs to the AbleSet form alone and
    // is skipped when it has no entries. Its entries arrive already named, so only their beats
    // move.
    if (!controls.ableSetCues)
        fillGuideRacks(set, std::nullopt);
    else if (controls.jumpGuide && !request.jumpGuideEntries.empty())
        set.builder.writeGuideSectionClips(QStringLiteral("+JUMPGUIDE"), {}, build.timing.timelineMeters, false,
            shiftGuideEntries(request.jumpGuideEntries, request.countInBeats), build.timing.songEnd, true, {}, set.guidePack,
            set.voice, set.userLibrary);
}

void mergeStems(CountInSongBuild& build)
{
    const CountInBuildRequest& request = build.request;
    LoopMergeInput merge;
    merge.stemsFolder = request.stemsFolder;
    merge.samplesFolder = build.project.multiTracksTarget;
    merge.song = request.meta;
    merge.warpMarkers = request.warpMarkers;
    merge.warpModes = request.warpModes;
    // Two different units: clipOffset is in beats and moves the clips later, while startOffset is
    // in seconds and counts from the start of the stems.
    merge.clipOffset = request.countInBeats;
    merge.startOffset = request.startOffset;
    // Click and guide stems are left out when the set gets its own lane for them; the optional
    // keep choices go along as they are, even when unset.
    merge.leaveOutClickStems = request.controls.click;
    merge.leaveOutGuideStems = request.controls.guide;
    merge.clickKeep = request.clickStemKeep;
    merge.guideKeep = request.guideStemKeep;
    merge.mutedStems = request.mutedStems;
    merge.colors = request.trackColors;
    // An output that was not chosen falls back to the main output here, whereas the lanes
    // themselves are only routed to a guide output when one is given.
    merge.clickOutput = request.clickOutput.value_or(AudioOutput::main());
    merge.guideOutput = request.guideOutput.value_or(AudioOutput::main());
    merge.noShiftStems = request.noShiftStems;
    merge.trackNames = request.trackRenames;
    mergeSongTracksWithLoops(build.set.builder, merge);
}

// Returns routed, lyrics written (moved by the count-in), the control tracks left out removed
// and renamed.
void finishCountInTracks(CountInSongBuild& build)
{
    const CountInBuildRequest& request = build.request;
    const ControlTracks& controls = request.controls;
    const double offset = request.countInBeats;
    routeReturnTracks(build.set.builder, QStringLiteral("TRACKS"), request.tracksOutput);
    // The section cues already include the count-in, so only the text tracks are moved; moving
    // both would shift the sections twice.
    if (offset != 0) {
        std::vector<TextTrack> moved;
        for (const TextTrack& track : request.textTracks)
            moved.push_back(track.shifted(offset));
        fillLyricLanes(build.set.builder, moved, build.set.sectionCues, build.timing.songEnd);
    } else {
        fillLyricLanes(build.set.builder, request.textTracks, build.set.sectionCues, build.timing.songEnd);
    }
    // Runs after the lanes are written, since those writers find their tracks by names such as
    // "+GUIDE" that laneRenames may change. The loop guide counts only together with the guide,
    // matching the condition under which its lane is written.
    trimControlTracks(build.set.builder, controls, controls.guide && controls.loopGuide, controls.osc, request.laneRenames,
        request.returnSpecs, request.trackReturnIndex);
}

} // namespace

// The braces below initialise in order: project folder first, then the stems' timing, then the
// template. A template that fails to load therefore leaves the folder behind.
QString buildSongWithCountIn(const CountInBuildRequest& request)
{
    const ControlTracks& controls = request.controls;
    const double offset = request.countInBeats;
    CountInSongBuild build { request, prepareSongProject(request.meta, request.songsRoot, request.tagsInTitle),
        timingOfStems(request), SongBuildState(request.templateURL, request.guidePackFolder, request.guideVoice) };

    // Control lanes.
    writeCountInTempoAndMeterLanes(build);
    writeCountInClickLane(build);
    // Filled even when the sections lane is off, because the lyric lanes read these cues later.
    build.set.sectionCues = countInSectionCues(build);
    if (controls.sections)
        writeCountInSections(build);
    writeCountInGuideLanes(build);
    writeOscCommand(build.set, controls, request.oscCommands, request.oscBeat);
    writeCustomLanes(build.set.builder, offset != 0 ? shiftCustomLanes(request.customLanes, offset) : request.customLanes);

    // The song's stems, then finishing.
    mergeStems(build);
    finishCountInTracks(build);
    finishProjectFolder(build.set, build.project.projectFolder, request.ableSetSource, controls.guide);
    if (request.artworkFile)
        copyArtwork(*request.artworkFile, build.project.projectFolder);
    // Must stay the last step that can throw, so that an error earlier on leaves no half-built set
    // written.
    retitleAndWrite(build.set, build.project, request.renameTitleClips);
    return build.project.setFile;
}

} // namespace TemplateSongBuilder
