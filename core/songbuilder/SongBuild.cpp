#include "songbuilder/SongBuild.h"
#include "songbuilder/SongBuildSteps.h"

#include "setbuild/AbleSetFolder.h"
#include "card/CardIO.h"
#include "document/ALSDocument.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"
#include "document/SetTitles.h"
#include "document/TempoMap.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "lanes/AbleSetCues.h"
#include "lanes/ClickPads.h"
#include "lanes/GuideRackPads.h"
#include "lanes/LoadedSet.h"
#include "library/SessionName.h"
#include "library/SetRetitling.h"
#include "library/SongFolderLayout.h"
#include "library/StemProbe.h"
#include "songbuilder/BuilderUtilities.h"
#include "songbuilder/ClickAndSectionsTracks.h"
#include "songbuilder/ControlLanes.h"
#include "songbuilder/ControlStems.h"
#include "songbuilder/ReturnsAndSends.h"
#include "songbuilder/SongEnd.h"
#include "songbuilder/SongTrackMerge.h"
#include "sound/GuideVoices.h"
#include "sound/SectionCuePlacement.h"
#include "sound/SoundLibrary.h"
#include "foundation/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;

const QSet<QString>& stemExtensions()
{
    static const QSet<QString> extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("m4a"), QStringLiteral("mp3") };
    return extensions;
}

// File names of the folder, sorted; a folder that cannot be listed holds none.
QStringList folderFiles(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Audio files of the folder with one of the extensions, "._" files left out.
QStringList audioFilesIn(const QString& folder, const QSet<QString>& extensions)
{
    QStringList paths;
    for (const QString& name : folderFiles(folder))
        if (!name.startsWith(QLatin1String("._")) && extensions.contains(QFileInfo(name).suffix().toLower()))
            paths << SongLayout::appending(folder, name);
    return paths;
}

double roundedToHundredths(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// A bar of an encoded meter in beats; nothing for a meter no bar can have.
double barLength(int64_t code)
{
    if (code < 0 || code / 99 > 30)
        return 0;
    return double(code % 99 + 1) * 4.0 / double(int64_t(1) << (code / 99));
}

QString trimmedName(const QString& text)
{
    QString name = text;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return tressom::trimSpacesTabs(name);
}

} // namespace

QString songSetFile(const QString& folder, const QString& name)
{
    const QString candidateName = name + QStringLiteral(".als");
    const QString candidate = SongLayout::appending(folder, candidateName);
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The existing spelling: on a file system that tells cases apart, the candidate's own
    // spelling would make a second set beside it.
    for (const QString& entry : entries)
        if (entry.compare(candidateName, Qt::CaseInsensitive) == 0)
            return SongLayout::appending(folder, entry);
    QStringList matches;
    for (const QString& entry : entries) {
        if (entry.startsWith(QLatin1Char('.')) || QFileInfo(entry).suffix().toLower() != QLatin1String("als"))
            continue;
        const QString path = SongLayout::appending(folder, entry);
        if (SessionName::songName(path).compare(name, Qt::CaseInsensitive) == 0)
            matches << path;
    }
    return matches.size() == 1 ? matches.front() : candidate;
}

double longestAudioDuration(const QStringList& files)
{
    return longestAudioDuration(files, nullptr);
}

double longestAudioDuration(const QStringList& files, std::map<QString, StemProbe::Info>* probes)
{
    double longest = 0;
    for (const QString& file : files)
        if (const std::optional<StemProbe::Info> info = StemProbe::info(file)) {
            longest = std::max(longest, info->duration);
            if (probes)
                probes->emplace(file, *info);
        }
    return longest;
}

double longestFolderAudio(const QString& folder, const QSet<QString>& extensions)
{
    return longestAudioDuration(audioFilesIn(folder, extensions));
}

std::optional<double> clickStemEnd(const QString& folder)
{
    for (const QString& path : audioFilesIn(folder, stemExtensions()))
        if (QFileInfo(path).completeBaseName().toLower().contains(QLatin1String("click")))
            return StemProbe::lastLoudTime(path, 0.12f, 0.05);
    return std::nullopt;
}

double nearestBarLine(const std::vector<MeterPoint>& meterEvents, double beat)
{
    const std::vector<MeterPoint> events = meterEvents.empty() ? std::vector<MeterPoint> { { 0.0, 201 } } : meterEvents;
    if (!std::isfinite(beat))
        return 0;
    double line = 0;
    while (true) {
        int64_t code = events.front().second;
        for (const MeterPoint& event : events)
            if (event.first <= line + kSameBeat)
                code = event.second;
        const double bar = barLength(code);
        if (!(bar > 0))
            return line;
        const double next = line + bar;
        if (beat <= next)
            return beat - line <= next - beat ? line : next;
        line = next;
        if (line > beat + 64)
            return line;
    }
}

double elapsedSeconds(const std::vector<TempoPoint>& tempoPoints, double beat)
{
    double seconds = 0;
    for (size_t i = 0; i < tempoPoints.size(); ++i) {
        const double start = tempoPoints[i].first;
        if (!(start < beat))
            break;
        const double end = std::min(i + 1 < tempoPoints.size() ? tempoPoints[i + 1].first : beat, beat);
        // A tempo below 1 bpm counts as 1, so no point makes the time infinite.
        const double bpm = std::max(tempoPoints[i].second, 1.0);
        seconds += (end - start) / bpm * 60.0;
    }
    return seconds;
}

SongTiming songTiming(double bpm, const std::vector<TempoPoint>& tempoEvents, const std::vector<MeterPoint>& meterEvents,
    double audioLength, std::optional<double> clickEnd)
{
    SongTiming timing;
    timing.tempoPoints = tempoEvents.empty() ? std::vector<TempoPoint> { { 0.0, bpm } } : tempoEvents;
    std::vector<TempoPoint>& points = timing.tempoPoints;
    if (!(audioLength > 0) || !(bpm > 0) || !std::isfinite(audioLength) || !std::isfinite(bpm)) {
        timing.endBeat = 0;
    } else {
        const double e = beatAtSeconds(points, audioLength);
        bool done = false;
        if (points.size() == 1) {
            timing.endBeat = nearestBarLine(meterEvents, e);
            done = true;
        } else if (points.back().second < 0.7 * bpm) {
            const double b = clickEnd ? beatAtSeconds(points, *clickEnd) : points.back().first;
            const double g = std::floor(b) + 1;
            const double f = audioLength - elapsedSeconds(points, g);
            const double c = nearestBarLine(meterEvents, bpm * f / 60.0 + g);
            if (e > g && f > 0 && c > g) {
                // The new point's tempo carries the rest of the audio: points at or after it give way,
                // so the map stays ascending and the bars end with the audio.
                points.erase(std::remove_if(points.begin(), points.end(), [&](const TempoPoint& p) { return p.first >= g; }),
                    points.end());
                points.push_back({ g, roundedToHundredths((c - g) / f * 60.0) });
                timing.endBeat = c;
                done = true;
            }
        }
        if (!done && points.size() > 1) {
            timing.endBeat = nearestBarLine(meterEvents, e);
            TempoPoint& last = points.back();
            const double s = elapsedSeconds(points, last.first);
            if (audioLength - s > 0 && timing.endBeat > last.first)
                last.second = roundedToHundredths((timing.endBeat - last.first) / (audioLength - s) * 60.0);
        }
    }
    if (!std::isfinite(timing.endBeat))
        timing.endBeat = 0;
    timing.clickEndBeat = timing.endBeat;
    if (clickEnd) {
        const double beat = std::floor(beatAtSeconds(points, *clickEnd)) + 1;
        if (std::isfinite(beat))
            timing.clickEndBeat = beat;
    }
    return timing;
}

SongTiming songTimingOfCurve(double bpm, const TempoCurve& tempoCurve, const std::vector<MeterPoint>& meterEvents,
    double audioLength, std::optional<double> clickEnd)
{
    TempoCurve curve = tempoCurve.empty() ? TempoCurve { { 0.0, bpm } } : tempoCurve;
    const std::vector<TempoPoint> steps = tempoCurveSteps(curve);
    SongTiming timing = songTiming(bpm, steps, meterEvents, audioLength, clickEnd);
    const std::vector<TempoPoint>& fitted = timing.tempoPoints;
    if (fitted != steps && !fitted.empty()) {
        const TempoPoint& last = fitted.back();
        const bool lastTempoOnly = fitted.size() == steps.size() && last.first == steps.back().first
            && std::equal(fitted.begin(), fitted.end() - 1, steps.begin());
        // A new last tempo holds from the last point on; a point of its own cuts the curve there.
        if (!lastTempoOnly)
            curve = tempoCurveUntil(curve, last.first);
        curve.push_back(last);
        curve = tempoCurveOf(curve);
    }
    timing.tempoCurve = curve;
    timing.tempoPoints = tempoCurveSteps(curve);
    return timing;
}

SongProject prepareSongProject(const LibraryConverter::Meta& meta, const QString& songsRoot, std::optional<bool> tagsInTitle)
{
    SongProject project;
    project.shortName = trimmedName(meta.shortName());
    project.summary = trimmedName(meta.summaryLine());
    if (project.shortName.isEmpty() || project.summary.isEmpty())
        throw std::invalid_argument("The song has no title to name its project and set after.");
    project.songFolder = SongLayout::appending(songsRoot, project.summary);
    project.projectFolder = SongLayout::projectFolder(project.songFolder, project.shortName);
    project.multiTracksTarget = SongLayout::appending(project.projectFolder, QStringLiteral("_MultiTracks"));
    {
        std::error_code error;
        std::filesystem::create_directories(tressom::fsPath(project.projectFolder), error);
        if (error)
            throw std::filesystem::filesystem_error("The song's project folder cannot be made", tressom::fsPath(project.projectFolder), error);
    }
    if (project.projectFolder != project.songFolder)
        SongLayout::moveMultiTracksFolder(project.songFolder, project.projectFolder);
    project.setFile = songSetFile(project.projectFolder, project.shortName);
    if (tagsInTitle)
        project.titleTags = *tagsInTitle;
    else if (const std::optional<SongCard> card = readCard(project.setFile))
        project.titleTags = card->tagsInTitle();
    return project;
}

void trimControlTracks(LoadedSet& builder, const ControlTracks& controls, bool loopGuideKept, bool oscKept,
    const std::vector<std::pair<QString, QString>>& laneRenames, const std::vector<ReturnSpec>& returnSpecs,
    const std::map<QString, int64_t>& trackReturnIndex)
{
    QStringList dropped;
    const std::pair<bool, const char*> removals[] = { { controls.songTitle, "SONG TITLE" }, { controls.tempo, "TEMPO" },
        { controls.timeSig, "TIME SIG" }, { controls.click, "CLICK" }, { controls.sections, "SECTIONS +CC" },
        { controls.guide, "+GUIDE" }, { loopGuideKept, "+LOOPGUIDE" }, { controls.jumpGuide, "+JUMPGUIDE" },
        { oscKept, "OSC Commands +OSC" } };
    for (const auto& [kept, prefix] : removals)
        if (!kept)
            dropped << QString::fromLatin1(prefix);
    removeTracksWithNamePrefixes(builder, dropped);

    for (const auto& [from, to] : laneRenames) {
        if (controls.ableSetCues && (from == QLatin1String("+GUIDE") || from == QLatin1String("+LOOPGUIDE")))
            continue;
        renameTracksWithNamePrefix(builder, from, to);
    }
    if (controls.ableSetCues)
        moveGuideTracksAfterSections(builder);
    if (!returnSpecs.empty()) {
        ReturnList returns;
        for (const ReturnSpec& spec : returnSpecs)
            returns.push_back({ spec.name, spec.output });
        SendMap sends(trackReturnIndex.begin(), trackReturnIndex.end());
        mapSends(builder, returns, sends);
    }
}

namespace {

// The song's set as the build reads it, once for every list it supplies.
struct SongSource {
    QString stemsFolder;
    // The durations are kept for the merge, which would probe every stem again.
    std::map<QString, StemProbe::Info> stemProbes;
    // Kept for the merge as well.
    std::unique_ptr<ALSDocument> document;
    std::vector<MeterPoint> meterEvents;
    std::vector<Cue> locators;
    SongTiming timing;
};

// What the steps of one song's build share.
struct SongSetBuild {
    const SongBuildRequest& request;
    SongProject project;
    SongSource source;
    SongBuildState set;
};

SongSource readSongSource(const SongBuildRequest& request)
{
    SongSource source;
    source.stemsFolder = SongLayout::appending(SongLayout::parentFolder(request.songSetURL), QStringLiteral("MultiTracks"));
    const double audioLength = longestAudioDuration(audioFilesIn(source.stemsFolder, stemExtensions()), &source.stemProbes);
    TempoCurve tempoCurve;
    source.document = loadSetQuietly(request.songSetURL);
    const XMLElement songRoot = source.document ? source.document->root() : XMLElement();
    if (songRoot) {
        // The locators come from the same walk as the tempo and meter.
        const TempoAndMeterEvents events = readTempoAndMeterEvents(songRoot, !request.locators);
        for (const MeterEvent& event : events.meter)
            source.meterEvents.push_back({ event.time, event.value });
        tempoCurve = events.tempoCurve;
        for (const LocatorEntry& locator : events.locators)
            source.locators.push_back({ locator.beat, locator.name });
    }
    if (request.locators)
        source.locators = *request.locators;
    const std::optional<double> clickEnd = clickStemEnd(source.stemsFolder);
    // Ramps stay ramps: the steps of the curve serve what counts in steps, the curve is written.
    source.timing = songTimingOfCurve(request.meta.bpm, tempoCurve, source.meterEvents, audioLength, clickEnd);
    return source;
}

// The voice the request names, else none.
QString requestedVoiceName(const SongSetBuild& build)
{
    return build.set.requestedVoice.value_or(QString());
}

std::vector<Cue> sectionCuesOfLocators(const SongSetBuild& build)
{
    std::vector<Cue> sectionCues;
    for (const Cue& locator : build.source.locators)
        sectionCues.push_back(cueSampleName(locator, build.set.guidePack, requestedVoiceName(build)));
    return sectionCues;
}

void writeTitleTempoAndMeterLanes(SongSetBuild& build)
{
    const ControlTracks& controls = build.request.controls;
    LoadedSet& builder = build.set.builder;
    pruneGuideLaneVariants(builder, controls.ableSetCues);
    // Guide lanes the build leaves out go now rather than with the other removals at the end:
    // each is about as large as the rest of the template and every walk below would go through
    // it, while no step reads them for another track and what is written into them goes with
    // them. The end removes those names again, for any track of them made since.
    QStringList unused;
    if (!(controls.guide && controls.loopGuide))
        unused << QStringLiteral("+LOOPGUIDE");
    if (!controls.jumpGuide)
        unused << QStringLiteral("+JUMPGUIDE");
    removeTracksWithNamePrefixes(builder, unused);
    const SongTiming& timing = build.source.timing;
    if (controls.songTitle)
        fillSongTitleTrack(builder, build.request.meta.title, timing.endBeat);
    // The blank tempo audio is relinked after the meter: it touches only the TEMPO lanes' samples,
    // which the meter never reads, and the two fills share one walk of the set.
    builder.fillTempoAndTimeSigTracks(timing.tempoCurve, controls.tempo, build.request.meta.bpm, build.source.meterEvents,
        controls.timeSig, timing.endBeat, TempoShape::curve);
    if (build.set.root)
        relinkTempoBlankAudio(build.set.root, build.set.userLibrary);
}

void writeClickLane(SongSetBuild& build)
{
    const SongBuildRequest& request = build.request;
    if (!request.controls.click)
        return;
    // The set's template samples were relinked in the walk of the tempo and meter; since then
    // only the click clips are new (the blank tempo audio gets a path of type 0, which the
    // relinking leaves alone, and the meter clips copy a relinked palette), so they alone
    // are relinked instead of the whole set once more.
    const XMLElement clickClips = writeClickClips(build.set.builder, build.source.meterEvents, request.clickOutput,
        mutedClickKinds(request.clickPadMutes), build.source.timing.clickEndBeat);
    clickClips.forEachDescendant("FileRef", [](const XMLElement& fileRef) { relinkTemplateFileRef(fileRef); });
    setUpClickPads(build.set, request.clickSamplesFolder, request.clickPadFamilies, request.clickPitches);
}

// The guide's entries: the request's, else cues placed on the song's guide stem; the extra
// entries after them.
std::vector<GuideEntry> guideEntriesOfSong(const SongSetBuild& build)
{
    const SongBuildRequest& request = build.request;
    const QStringList stemFiles = audioFilesIn(build.source.stemsFolder, stemExtensions());
    const std::optional<QString> guideStem = guideAudioFile(stemFiles, stemExtensions());
    std::vector<GuideEntry> entries = request.guideEntries;
    if (request.guideEntries.empty() && guideStem) {
        std::vector<std::pair<double, QString>> markers;
        for (const Cue& locator : build.source.locators)
            markers.push_back({ locator.beat, locator.name });
        const std::optional<GuidePack::Pack>& pack = build.set.guidePack;
        const std::vector<GuidePack::CueSample> cueList = pack ? pack->cueList(build.set.voice) : std::vector<GuidePack::CueSample> {};
        std::vector<Cue> placed;
        for (const PlacedCue& cue : nonBlankEntries(placeSectionCues(*guideStem, build.source.timing.tempoPoints, markers,
                 build.source.meterEvents, request.transcribeGuide, cueList, 0.85f, {}, QStringLiteral("en"), nullptr, QString())))
            placed.push_back({ cue.beat, cue.label });
        entries = guideEntriesOfCues(placed);
    }
    entries.insert(entries.end(), request.extraGuideEntries.begin(), request.extraGuideEntries.end());
    return entries;
}

// The "+GUIDE" lane; the AbleSet form leaves out the song's sections when asked to.
void writeGuideLane(SongSetBuild& build)
{
    const SongBuildRequest& request = build.request;
    SongBuildState& set = build.set;
    QSet<QString> sectionNames;
    if (request.controls.ableSetCues && request.leaveOutCountIns) {
        for (const QString& name : baseNames(build.source.locators))
            sectionNames.insert(name);
        removeCountInNames(sectionNames);
    }
    if (!request.controls.ableSetCues && set.root)
        reorderGuideRackPads(set.root, request.guidePads, true);
    set.builder.writeGuideSectionClips(QStringLiteral("+GUIDE"), {}, build.source.meterEvents, false, build.set.guideLaneEntries,
        build.source.timing.endBeat, true, sectionNames, set.guidePack, set.voice, set.userLibrary);
    if (request.guideOutput)
        routeTracksWithPrefix(set.builder, QStringLiteral("+GUIDE"), *request.guideOutput);
}

// "+LOOPGUIDE" from its own entries, else from the sections.
void writeLoopGuideLane(SongSetBuild& build)
{
    const SongBuildRequest& request = build.request;
    SongBuildState& set = build.set;
    std::vector<SectionRecord> sectionRecords;
    if (request.loopGuideEntries.empty())
        for (const Cue& cue : build.set.sectionCues)
            sectionRecords.push_back({ cue.beat, cue.name });
    set.builder.writeGuideSectionClips(QStringLiteral("+LOOPGUIDE"), sectionRecords, build.source.meterEvents, true,
        request.loopGuideEntries, build.source.timing.endBeat, true, {}, set.guidePack, set.voice, set.userLibrary);
}

// The AbleSet form's jump guide and OSC cues, else the Simpler form's samples and racks.
void finishGuideForm(SongSetBuild& build)
{
    const SongBuildRequest& request = build.request;
    SongBuildState& set = build.set;
    if (request.controls.ableSetCues) {
        if (request.controls.jumpGuide && !request.jumpGuideEntries.empty())
            set.builder.writeGuideSectionClips(QStringLiteral("+JUMPGUIDE"), {}, build.source.meterEvents, false,
                request.jumpGuideEntries, build.source.timing.endBeat, true, {}, set.guidePack, set.voice, set.userLibrary);
        fillGuideOscClips(set.builder, requestedVoiceName(build), set.guidePack, set.soundLibrary.guideCueGroups);
        return;
    }
    if (set.guidePack && set.root)
        setSampleRef(set.root, *set.guidePack, set.voice);
    fillGuideRacks(set, set.soundLibrary.guideCueGroups);
}

void writeGuideLanes(SongSetBuild& build)
{
    if (!build.request.controls.guide)
        return;
    build.set.guideLaneEntries = guideEntriesOfSong(build);
    writeGuideLane(build);
    if (build.request.controls.loopGuide)
        writeLoopGuideLane(build);
    finishGuideForm(build);
}

void mergeOwnTracks(SongSetBuild& build)
{
    const SongBuildRequest& request = build.request;
    SongTrackMergeInput merge;
    merge.songSet = request.songSetURL;
    merge.stemsFolder = build.project.multiTracksTarget;
    merge.song = request.meta;
    merge.noShiftNames = request.noShiftStems ? *request.noShiftStems : findNoShiftStems(build.source.stemsFolder);
    merge.renames = request.trackRenames;
    merge.ownClickTrack = !request.controls.click;
    merge.clickOutput = request.clickOutput.value_or(AudioOutput::main());
    merge.ownGuideTrack = !request.controls.guide;
    merge.guideOutput = request.guideOutput.value_or(AudioOutput::main());
    merge.clickKeep = request.clickStemKeep;
    merge.guideKeep = request.guideStemKeep;
    merge.startMutedNames = request.mutedStems;
    merge.colors = request.trackColors;
    merge.songDocument = build.source.document ? build.source.document.get() : nullptr;
    merge.stemProbes = &build.source.stemProbes;
    merge.tempoCurve = build.source.timing.tempoCurve;
    mergeSongTracks(build.set.builder, merge);
}

// Returns routed, lyrics written, the control tracks left out removed and renamed.
void finishTracks(SongSetBuild& build)
{
    const SongBuildRequest& request = build.request;
    const ControlTracks& controls = request.controls;
    routeReturnTracks(build.set.builder, QStringLiteral("TRACKS"), request.tracksOutput);
    fillLyricLanes(build.set.builder, request.textTracks, build.source.locators, build.source.timing.endBeat);
    trimControlTracks(build.set.builder, controls, controls.guide && controls.loopGuide, controls.osc, request.laneRenames,
        request.returnSpecs, request.trackReturnIndex);
}

// The song's album cover beside its set, unless one is there.
void copyAlbumCover(const SongBuildRequest& request, const SongProject& project)
{
    const QString cover = SongLayout::appending(SongLayout::parentFolder(request.songSetURL), QStringLiteral("Album.jpg"));
    const QString coverCopy = SongLayout::appending(project.songFolder, QStringLiteral("Album.jpg"));
    if (QFileInfo::exists(cover) && !QFileInfo::exists(coverCopy))
        QFile::copy(cover, coverCopy);
}

} // namespace

QString buildSong(const SongBuildRequest& request)
{
    SongSetBuild build { request, prepareSongProject(request.meta, request.songsRoot, request.tagsInTitle), readSongSource(request),
        SongBuildState(request.templateURL, request.guidePackFolder, request.guideVoice) };
    build.set.sectionCues = sectionCuesOfLocators(build);

    // Control lanes.
    writeTitleTempoAndMeterLanes(build);
    writeClickLane(build);
    if (request.controls.sections)
        writeSectionsAndLocators(build.set, request.sectionFlags, request.sectionColors, requestedVoiceName(build),
            request.meta, build.source.timing.endBeat);
    writeGuideLanes(build);
    writeOscCommand(build.set, request.controls, request.oscCommands, request.oscBeat);
    writeCustomLanes(build.set.builder, request.customLanes);

    // The song's own tracks, then finishing.
    mergeOwnTracks(build);
    finishTracks(build);
    copyAlbumCover(request, build.project);
    finishProjectFolder(build.set, build.project.projectFolder, request.ableSetSource, request.controls.guide);
    retitleAndWrite(build.set, build.project, request.renameTitleClips);
    return build.project.setFile;
}

} // namespace TemplateSongBuilder
