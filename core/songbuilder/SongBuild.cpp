#include "songbuilder/SongBuild.h"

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

QString buildSong(const SongBuildRequest& request)
{
    const ControlTracks& controls = request.controls;

    // Names and folders.
    const SongProject project = prepareSongProject(request.meta, request.songsRoot, request.tagsInTitle);
    const QString& songFolder = project.songFolder;
    const QString& projectFolder = project.projectFolder;
    const QString& multiTracksTarget = project.multiTracksTarget;
    const QString& setFile = project.setFile;
    const bool titleTags = project.titleTags;

    // The song's audio and timing; its set is read once for every list it supplies.
    const QString stemsFolder = SongLayout::appending(SongLayout::parentFolder(request.songSetURL), QStringLiteral("MultiTracks"));
    // The durations are kept for the merge, which would probe every stem again.
    std::map<QString, StemProbe::Info> stemProbes;
    const double audioLength = longestAudioDuration(audioFilesIn(stemsFolder, stemExtensions()), &stemProbes);
    std::vector<MeterPoint> meterEvents;
    std::vector<Cue> songLocators;
    TempoCurve tempoCurve;
    // Kept for the merge as well.
    const std::unique_ptr<ALSDocument> songDoc = loadSetQuietly(request.songSetURL);
    {
        const XMLElement songRoot = songDoc ? songDoc->root() : XMLElement();
        if (songRoot) {
            // The locators come from the same walk as the tempo and meter.
            const TempoAndMeterEvents events = readTempoAndMeterEvents(songRoot, !request.locators);
            for (const MeterEvent& event : events.meter)
                meterEvents.push_back({ event.time, event.value });
            tempoCurve = events.tempoCurve;
            for (const LocatorEntry& locator : events.locators)
                songLocators.push_back({ locator.beat, locator.name });
        }
    }
    if (request.locators)
        songLocators = *request.locators;
    const std::optional<double> clickEnd = clickStemEnd(stemsFolder);
    // Ramps stay ramps: the steps of the curve serve what counts in steps, the curve is written.
    const SongTiming timing = songTimingOfCurve(request.meta.bpm, tempoCurve, meterEvents, audioLength, clickEnd);
    const double endBeat = timing.endBeat;

    LoadedSet builder(request.templateURL);
    const XMLElement root = builder.doc().root();

    // Made once for the build: the guide pack, the User Library and its sound library.
    const std::optional<GuidePack::Pack> guidePack
        = request.guidePackFolder ? GuidePack::init(*request.guidePackFolder) : std::nullopt;
    const QString userLibrary = GuidePack::userLibraryURL();
    const SoundLibrary soundLibrary = SoundLibrary::load(userLibrary);
    const QString guideVoice = request.guideVoice.value_or(QString());
    const QString voice = request.guideVoice ? *request.guideVoice : guidePack ? GuidePack::defaultVoice(*guidePack) : QString();

    std::vector<Cue> sectionCues;
    for (const Cue& locator : songLocators)
        sectionCues.push_back(cueSampleName(locator, guidePack, guideVoice));
    std::vector<SectionRecord> sectionRecords;
    for (const Cue& cue : sectionCues)
        sectionRecords.push_back({ cue.beat, cue.name });

    // Control lanes.
    pruneGuideLaneVariants(builder, controls.ableSetCues);
    // Guide lanes the build leaves out go now rather than with the other removals at the end:
    // each is about as large as the rest of the template and every walk below would go through
    // it, while no step reads them for another track and what is written into them goes with
    // them. The end removes those names again, for any track of them made since.
    const bool oscKept = controls.osc;
    const bool loopGuideKept = controls.guide && controls.loopGuide;
    {
        QStringList unused;
        if (!loopGuideKept)
            unused << QStringLiteral("+LOOPGUIDE");
        if (!controls.jumpGuide)
            unused << QStringLiteral("+JUMPGUIDE");
        removeTracksWithNamePrefixes(builder, unused);
    }
    if (controls.songTitle)
        fillSongTitleTrack(builder, request.meta.title, endBeat);
    // The blank tempo audio is relinked after the meter: it touches only the TEMPO lanes' samples,
    // which the meter never reads, and the two fills share one walk of the set.
    builder.fillTempoAndTimeSigTracks(timing.tempoCurve, controls.tempo, request.meta.bpm, meterEvents, controls.timeSig, endBeat,
        TempoShape::curve);
    if (root)
        relinkTempoBlankAudio(root, userLibrary);

    if (controls.click) {
        QSet<QString> mutedKinds;
        for (const auto& [kind, muted] : request.clickPadMutes)
            if (muted)
                mutedKinds.insert(kind.toUpper());
        // The set's template samples were relinked in the walk of the tempo and meter; since then
        // only the click clips are new (the blank tempo audio gets a path of type 0, which the
        // relinking leaves alone, and the meter clips copy a relinked palette), so they alone
        // are relinked instead of the whole set once more.
        const XMLElement clickClips = writeClickClips(builder, meterEvents, request.clickOutput, mutedKinds, timing.clickEndBeat);
        clickClips.forEachDescendant("FileRef", [](const XMLElement& fileRef) { relinkTemplateFileRef(fileRef); });
        if (root) {
            if (!request.clickPadFamilies.empty()) {
                const QString samples = request.clickSamplesFolder.value_or(GuidePack::clickSamplesURL(userLibrary));
                setClickPadSamples(root, samples, request.clickPadFamilies);
            }
            setClickPadPitches(root, request.clickPitches);
            setClickPadMutes(root, {});
        }
    }

    if (controls.sections) {
        fillSectionsTrack(builder, sectionCues, request.sectionFlags, request.sectionColors, guidePack, guideVoice, endBeat);
        writeLocators(builder, sectionCues, request.meta.title, request.meta.artist, request.meta.key, endBeat);
        if (root) {
            nameLocatorsFromSections(root);
            ensureSongEnd(root);
        }
    }

    std::vector<GuideEntry> guideLaneEntries;
    if (controls.guide) {
        const QStringList stemFiles = audioFilesIn(stemsFolder, stemExtensions());
        const std::optional<QString> guideStem = guideAudioFile(stemFiles, stemExtensions());
        if (request.guideEntries.empty() && guideStem) {
            std::vector<std::pair<double, QString>> markers;
            for (const Cue& locator : songLocators)
                markers.push_back({ locator.beat, locator.name });
            const std::vector<GuidePack::CueSample> cueList = guidePack ? guidePack->cueList(voice) : std::vector<GuidePack::CueSample> {};
            std::vector<Cue> placed;
            for (const PlacedCue& cue : nonBlankEntries(placeSectionCues(*guideStem, timing.tempoPoints, markers, meterEvents,
                     request.transcribeGuide, cueList, 0.85f, {}, QStringLiteral("en"), nullptr, QString())))
                placed.push_back({ cue.beat, cue.label });
            guideLaneEntries = guideEntriesOfCues(placed);
        } else {
            guideLaneEntries = request.guideEntries;
        }
        guideLaneEntries.insert(guideLaneEntries.end(), request.extraGuideEntries.begin(), request.extraGuideEntries.end());

        if (controls.ableSetCues) {
            QSet<QString> sectionNames;
            if (request.leaveOutCountIns) {
                for (const QString& name : baseNames(songLocators))
                    sectionNames.insert(name);
                for (const char* countIn : { "COUNT-IN", "COUNT OFF", "COUNTIN" })
                    sectionNames.remove(QString::fromLatin1(countIn));
            }
            builder.writeGuideSectionClips(QStringLiteral("+GUIDE"), {}, meterEvents, false, guideLaneEntries, endBeat, true,
                sectionNames, guidePack, voice, userLibrary);
        } else {
            if (root)
                reorderGuideRackPads(root, request.guidePads, true);
            builder.writeGuideSectionClips(QStringLiteral("+GUIDE"), {}, meterEvents, false, guideLaneEntries, endBeat, true, {},
                guidePack, voice, userLibrary);
        }
        if (request.guideOutput)
            routeTracksWithPrefix(builder, QStringLiteral("+GUIDE"), *request.guideOutput);
        if (controls.loopGuide)
            builder.writeGuideSectionClips(QStringLiteral("+LOOPGUIDE"),
                request.loopGuideEntries.empty() ? sectionRecords : std::vector<SectionRecord> {}, meterEvents, true,
                request.loopGuideEntries, endBeat, true, {}, guidePack, voice, userLibrary);

        if (controls.ableSetCues) {
            if (controls.jumpGuide && !request.jumpGuideEntries.empty())
                builder.writeGuideSectionClips(QStringLiteral("+JUMPGUIDE"), {}, meterEvents, false, request.jumpGuideEntries,
                    endBeat, true, {}, guidePack, voice, userLibrary);
            fillGuideOscClips(builder, guideVoice, guidePack, soundLibrary.guideCueGroups);
        } else {
            if (guidePack && root)
                setSampleRef(root, *guidePack, voice);
            applyGuideSimplerLanes(builder, 0.0);
            if (root)
                relinkMissingGuideSamples(root, request.guideVoice ? guideVoice : GuidePack::defaultVoiceFolder(userLibrary),
                    userLibrary);
            if (guidePack)
                fillGuideRacksFromLibrary(builder, *guidePack, voice, soundLibrary.guideCueGroups, userLibrary);
        }
    }

    if (controls.osc && request.oscCommands) {
        const QString command = request.oscCommands->trimmed();
        if (!command.isEmpty())
            writeOscCommandClip(builder, command, request.oscBeat);
    }
    writeCustomLanes(builder, request.customLanes);

    // The song's own tracks.
    SongTrackMergeInput merge;
    merge.songSet = request.songSetURL;
    merge.stemsFolder = multiTracksTarget;
    merge.song = request.meta;
    merge.noShiftNames = request.noShiftStems ? *request.noShiftStems : findNoShiftStems(stemsFolder);
    merge.renames = request.trackRenames;
    merge.ownClickTrack = !controls.click;
    merge.clickOutput = request.clickOutput.value_or(AudioOutput::main());
    merge.ownGuideTrack = !controls.guide;
    merge.guideOutput = request.guideOutput.value_or(AudioOutput::main());
    merge.clickKeep = request.clickStemKeep;
    merge.guideKeep = request.guideStemKeep;
    merge.startMutedNames = request.mutedStems;
    merge.colors = request.trackColors;
    merge.songDocument = songDoc ? songDoc.get() : nullptr;
    merge.stemProbes = &stemProbes;
    merge.tempoCurve = timing.tempoCurve;
    mergeSongTracks(builder, merge);

    // Finishing.
    routeReturnTracks(builder, QStringLiteral("TRACKS"), request.tracksOutput);
    fillLyricLanes(builder, request.textTracks, songLocators, endBeat);

    trimControlTracks(builder, controls, loopGuideKept, oscKept, request.laneRenames, request.returnSpecs,
        request.trackReturnIndex);

    // The project folder.
    const QString cover = SongLayout::appending(SongLayout::parentFolder(request.songSetURL), QStringLiteral("Album.jpg"));
    const QString coverCopy = SongLayout::appending(songFolder, QStringLiteral("Album.jpg"));
    if (QFileInfo::exists(cover) && !QFileInfo::exists(coverCopy))
        QFile::copy(cover, coverCopy);
    QDir().mkpath(SongLayout::appending(projectFolder, QStringLiteral("Ableton Project Info")));
    if (const std::optional<QString> source = soundLibrary.ableSet.sourceURL(request.ableSetSource)) {
        try {
            AbleSetFolder::carryOver(*source, projectFolder, soundLibrary.ableSet);
        } catch (const std::exception&) {
            // The project is usable without its AbleSet folder.
        }
    }
    if (controls.guide && soundLibrary.ableSet.cues && guidePack)
        ableSetCustomCues(projectFolder, guideEntryNames(guideLaneEntries), voice, *guidePack, true);

    // Titles and the write.
    if (root) {
        SetTitles::retitle(root, SongTitleFields::current(), {}, titleTags, {}, request.renameTitleClips, {});
        if (const std::optional<SongCard> card = readCard(setFile); card && card->storedColor)
            SetTitles::recolorTitles(root, card->storedColor->isEmpty() ? std::nullopt : card->storedColor);
    }
    builder.fixTemplateSamplePaths(setFile);
    return setFile;
}

} // namespace TemplateSongBuilder
