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

const char* const countWords[] = { "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT" };

std::vector<Cue> sortedCues(std::vector<Cue> cues)
{
    sortCuesByBeat(cues);
    return cues;
}

std::optional<GuidePack::Pack> packOf(const std::optional<QString>& folder)
{
    return folder ? GuidePack::init(*folder) : std::nullopt;
}

} // namespace

std::vector<GuideEntry> countInGuideEntries(const CountInGuideInput& in)
{
    std::vector<GuideEntry> entries;
    auto append = [&](const QString& name, double beat) {
        appendGuideEntry(name, entries, beat, in.namingPack, in.namingFamily, in.recordings, in.samplePack, in.sampleFamily);
    };
    const std::vector<Cue> sections = sortedCues(in.songSections);
    if (in.countIn) {
        const double barBeats = in.meter.barBeats;
        const double last = double(std::max<int64_t>(in.countInBars, 1) - 1) * barBeats;
        if (in.countInBars >= 2) {
            append(QStringLiteral("ONE"), last - barBeats);
            append(QStringLiteral("TWO"), last - barBeats / 2);
        }
        const bool sectionAtStart = std::any_of(sections.begin(), sections.end(), [](const Cue& c) { return std::abs(c.beat) < kSameBeat; });
        if (!sectionAtStart)
            append(QStringLiteral("ONE"), last);
        for (int64_t k = 1; k < in.meter.numerator && k <= 7; ++k)
            append(QString::fromLatin1(countWords[k - 1]), last + double(k) * 4 / double(in.meter.denominator));
    }
    for (const Cue& section : sections) {
        const double b = section.beat + in.countInBeats;
        append(section.name, b - barBeatsAt(b, in.timelineMeters, in.meter.encoded));
    }
    for (const Cue& cue : sortedCues(in.extraGuideCues))
        append(cue.name, cue.beat + in.countInBeats);
    return entries;
}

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
    const QString temporary = target + QStringLiteral(".artwork-part");
    QFile::remove(temporary);
    if (!QFile::copy(artworkFile, temporary))
        return;
    std::error_code error;
    std::filesystem::rename(tressom::fsPath(temporary), tressom::fsPath(target), error);
    if (error)
        QFile::remove(temporary);
}

QString buildSongWithCountIn(const CountInBuildRequest& request)
{
    const ControlTracks& controls = request.controls;

    // Names and folders.
    const SongProject project = prepareSongProject(request.meta, request.songsRoot, request.tagsInTitle);
    const QString& projectFolder = project.projectFolder;
    const QString& multiTracksTarget = project.multiTracksTarget;
    const QString& setFile = project.setFile;
    const bool titleTags = project.titleTags;

    // Timing.
    CountInTimingInput timingInput;
    timingInput.timeSig = request.meta.timeSig;
    timingInput.bpm = request.meta.bpm;
    timingInput.tempoPoints = request.tempoPoints;
    timingInput.meterChanges = request.meterChanges;
    timingInput.audioLength = longestFolderAudio(request.stemsFolder, audioFileExtensions());
    timingInput.startOffset = request.startOffset;
    timingInput.countInBeats = request.countInBeats;
    const CountInTiming timing = countInTiming(timingInput);
    const double songEnd = timing.songEnd;
    const double offset = request.countInBeats;

    LoadedSet builder(request.templateURL);
    const XMLElement root = builder.doc().root();

    // One pack for naming and samples: a missing or unreadable folder is no pack at every use.
    const std::optional<GuidePack::Pack> pack = packOf(request.guidePackFolder);
    const QString family = request.guideVoice ? *request.guideVoice : pack ? GuidePack::defaultVoice(*pack) : QString();
    const QString userLibrary = GuidePack::userLibraryURL();
    const SoundLibrary soundLibrary = SoundLibrary::load(userLibrary);

    // Control lanes.
    pruneGuideLaneVariants(builder, controls.ableSetCues);
    if (controls.songTitle)
        fillSongTitleTrack(builder, request.meta.title, songEnd);
    builder.fillTempoTrack(timing.timelineTempo, controls.tempo, songEnd, timing.tempoBpm);
    if (root)
        relinkTempoBlankAudio(root, userLibrary);
    builder.fillTimeSigTrack(timing.timelineMeters, controls.timeSig, songEnd);

    if (controls.click) {
        QSet<QString> mutedKinds;
        for (const auto& [kind, muted] : request.clickPadMutes)
            if (muted)
                mutedKinds.insert(kind.toUpper());
        fillClickTrack(builder, timing.timelineMeters, request.clickOutput, mutedKinds, songEnd);
        if (root) {
            if (!request.clickPadFamilies.empty())
                setClickPadSamples(root, request.clickSamplesFolder.value_or(GuidePack::clickSamplesURL(userLibrary)),
                    request.clickPadFamilies);
            setClickPadPitches(root, request.clickPitches);
            setClickPadMutes(root, {});
        }
    }

    std::vector<Cue> sectionCues;
    if (request.countIn)
        sectionCues.push_back({ 0, sampleNameForCue(QStringLiteral("COUNT-IN"), pack, family) });
    for (const Cue& cue : sortedCues(request.songSections))
        sectionCues.push_back({ cue.beat + offset, sampleNameForCue(cue.name, pack, family) });
    if (controls.sections) {
        std::map<double, QString> flags;
        for (const auto& [beat, text] : request.sectionFlags)
            flags.emplace(beat + offset, text);
        std::map<double, int64_t> colors;
        for (const auto& [beat, color] : request.sectionColors)
            colors.emplace(beat + offset, color);
        fillSectionsTrack(builder, sectionCues, flags, colors, pack, family, songEnd);
        writeLocators(builder, sectionCues, request.meta.title, request.meta.artist, request.meta.key, songEnd);
        if (root) {
            nameLocatorsFromSections(root);
            ensureSongEnd(root);
        }
    }

    std::vector<GuideEntry> guideLaneEntries;
    if (controls.guide) {
        if (!controls.ableSetCues && root)
            reorderGuideRackPads(root, request.guidePads, true);
        CountInGuideInput guide;
        guide.songSections = request.songSections;
        guide.extraGuideCues = request.extraGuideCues;
        guide.countIn = request.countIn;
        guide.countInBars = request.countInBars;
        guide.countInBeats = offset;
        guide.meter = timing.meter;
        guide.timelineMeters = timing.timelineMeters;
        guide.namingPack = pack;
        guide.namingFamily = family;
        guide.recordings = request.recordings;
        guide.samplePack = pack;
        guide.sampleFamily = family;
        guideLaneEntries = countInGuideEntries(guide);

        QSet<QString> sectionNames;
        if (controls.ableSetCues && request.leaveOutCountIns) {
            for (const Cue& cue : request.songSections)
                sectionNames.insert(nameGuideEntryBySample(cue, pack, family));
            for (const char* countIn : { "COUNT-IN", "COUNT OFF", "COUNTIN" })
                sectionNames.remove(QString::fromLatin1(countIn));
        }
        builder.writeGuideSectionClips(QStringLiteral("+GUIDE"), {}, timing.timelineMeters, false, guideLaneEntries, songEnd, true,
            sectionNames, pack, family, userLibrary);
        if (request.guideOutput)
            routeTracksWithPrefix(builder, QStringLiteral("+GUIDE"), *request.guideOutput);

        if (controls.loopGuide) {
            std::vector<GuideEntry> loopEntries;
            for (const Cue& cue : request.loopGuideCues)
                loopEntries.push_back(shiftGuideEntryWithRecording(cue, pack, family, offset, request.recordings, pack, family));
            std::vector<SectionRecord> loopSections;
            if (loopEntries.empty())
                for (const Cue& cue : request.songSections) {
                    const Cue moved = shiftGuideEntry(cue, pack, family, offset);
                    loopSections.push_back({ moved.beat, moved.name });
                }
            builder.writeGuideSectionClips(QStringLiteral("+LOOPGUIDE"), loopSections, timing.timelineMeters, true, loopEntries, songEnd,
                true, {}, pack, family, userLibrary);
            if (request.guideOutput)
                routeTracksWithPrefix(builder, QStringLiteral("+LOOPGUIDE"), *request.guideOutput);
        }

        if (controls.ableSetCues) {
            if (controls.jumpGuide && !request.jumpGuideEntries.empty())
                builder.writeGuideSectionClips(QStringLiteral("+JUMPGUIDE"), {}, timing.timelineMeters, false,
                    shiftGuideEntries(request.jumpGuideEntries, offset), songEnd, true, {}, pack, family, userLibrary);
        } else {
            applyGuideSimplerLanes(builder, 0.0);
            if (root)
                relinkMissingGuideSamples(root, request.guideVoice ? *request.guideVoice : GuidePack::defaultVoiceFolder(userLibrary),
                    userLibrary);
            if (pack)
                fillGuideRacksFromLibrary(builder, *pack, family, std::nullopt, userLibrary);
        }
    }

    if (controls.osc && request.oscCommands) {
        const QString command = request.oscCommands->trimmed();
        if (!command.isEmpty())
            writeOscCommandClip(builder, command, request.oscBeat);
    }
    writeCustomLanes(builder, offset != 0 ? shiftCustomLanes(request.customLanes, offset) : request.customLanes);

    // The song's stems.
    LoopMergeInput merge;
    merge.stemsFolder = request.stemsFolder;
    merge.samplesFolder = multiTracksTarget;
    merge.song = request.meta;
    merge.warpMarkers = request.warpMarkers;
    merge.warpModes = request.warpModes;
    merge.clipOffset = offset;
    merge.startOffset = request.startOffset;
    merge.leaveOutClickStems = controls.click;
    merge.leaveOutGuideStems = controls.guide;
    merge.clickKeep = request.clickStemKeep;
    merge.guideKeep = request.guideStemKeep;
    merge.mutedStems = request.mutedStems;
    merge.colors = request.trackColors;
    merge.clickOutput = request.clickOutput.value_or(AudioOutput::main());
    merge.guideOutput = request.guideOutput.value_or(AudioOutput::main());
    merge.noShiftStems = request.noShiftStems;
    merge.trackNames = request.trackRenames;
    mergeSongTracksWithLoops(builder, merge);

    // Finishing.
    routeReturnTracks(builder, QStringLiteral("TRACKS"), request.tracksOutput);
    if (offset != 0) {
        std::vector<TextTrack> moved;
        for (const TextTrack& track : request.textTracks)
            moved.push_back(track.shifted(offset));
        fillLyricLanes(builder, moved, sectionCues, songEnd);
    } else {
        fillLyricLanes(builder, request.textTracks, sectionCues, songEnd);
    }

    const bool loopGuideKept = controls.guide && controls.loopGuide;
    trimControlTracks(builder, controls, loopGuideKept, controls.osc, request.laneRenames, request.returnSpecs,
        request.trackReturnIndex);

    QDir().mkpath(SongLayout::appending(projectFolder, QStringLiteral("Ableton Project Info")));
    if (const std::optional<QString> source = soundLibrary.ableSet.sourceURL(request.ableSetSource)) {
        try {
            AbleSetFolder::carryOver(*source, projectFolder, soundLibrary.ableSet);
        } catch (const std::exception&) {
            // The project is usable without its AbleSet folder.
        }
    }
    if (controls.guide && soundLibrary.ableSet.cues && pack)
        ableSetCustomCues(projectFolder, guideEntryNames(guideLaneEntries), family, *pack, true);
    if (request.artworkFile)
        copyArtwork(*request.artworkFile, projectFolder);

    if (root) {
        SetTitles::retitle(root, SongTitleFields::current(), {}, titleTags, {}, request.renameTitleClips, {});
        if (const std::optional<SongCard> card = readCard(setFile); card && card->storedColor)
            SetTitles::recolorTitles(root, card->storedColor->isEmpty() ? std::nullopt : card->storedColor);
    }
    builder.fixTemplateSamplePaths(setFile);
    return setFile;
}

} // namespace TemplateSongBuilder
