/*
 * Turns a folder of stems into tracks of a song, with clips that either follow the song's warp
 * markers or play unwarped from a start offset. The stems are chosen first; each is then copied,
 * given a track, routed, pointed at its copy and has its clip shaped. Warped or unwarped is
 * decided once for the whole song. Ordinary stems join the song's group at once, while click and
 * guide tracks wait in the shared merge state until all stems are through. Fresh Ids and the
 * relinking come last, when every track is in place.
 */
#include "songbuilder/LoopAwareMerge.h"

#include "document/BuildError.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/ElementWriters.h"
#include "library/SongFolderLayout.h"
#include "library/StemProbe.h"
#include "songbuilder/BuilderUtilities.h"
#include "songbuilder/SongTrackMerge.h"
#include "songbuilder/StemMergeSteps.h"
#include "songbuilder/TrackRouting.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;

void setPathValue(const XMLElement& element, std::string_view path, const std::string& value)
{
    // A path the clip does not have is passed over silently, so the callers can set values without
    // checking for each element.
    if (XMLElement e = element.element(path))
        e.setAttribute("Value", value);
}

// Audio files of the folder not beginning with ".", by plain character order.
QStringList audioFilesOf(const QString& folder)
{
    QStringList names;
    std::error_code error;
    // With the error code form a missing or unreadable folder gives an empty list rather than an
    // exception, and a failure midway ends the walk with the names found so far.
    std::filesystem::directory_iterator entries(tressom::fsPath(folder), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // Kept apart from the walk's own error, so one entry whose type cannot be read does not
        // end the listing; that entry is treated as a file.
        std::error_code kindError;
        if (entries->is_directory(kindError))
            continue;
        const QString name = tressom::pathText(entries->path().filename());
        if (name.startsWith(u'.'))
            continue;
        // The suffix is lower-cased first, so "Bass.WAV" is taken like "Bass.wav".
        if (audioFileExtensions().contains(QFileInfo(name).suffix().toLower()))
            names << name;
    }
    // A directory walk has no fixed order; sorting makes the track order the same on each run.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return tressom::unicodeScalarLess(a, b); });
    return names;
}

std::optional<double> numberOf(const XMLElement& element, std::string_view path)
{
    XMLElement e = element.element(path);
    // A missing element, a missing value and a number that is not finite all come out as nothing.
    return e ? tressom::parseFiniteDouble(e.attributeOrNull("Value")) : std::nullopt;
}

enum class Kind { ordinary, click, guide };

struct Chosen {
    QString fileName;
    Kind kind;
};

// The stems the song keeps, each with the way it is routed.
std::vector<Chosen> chosenStems(const LoopMergeInput& input)
{
    std::vector<Chosen> chosen;
    for (const QString& fileName : audioFilesOf(input.stemsFolder)) {
        // The words are searched anywhere in the name without its extension, whatever the case:
        // "My.Click.wav" is tested as "my.click".
        const QString lower = QFileInfo(fileName).completeBaseName().toLower();
        const bool click = lower.contains(QLatin1String("click"));
        const bool guide = lower.contains(QLatin1String("guide"));
        // A keep setting goes before the leave-out flags: once clickKeep is set,
        // leaveOutClickStems has no say over a click stem.
        if (click && input.clickKeep) {
            if (*input.clickKeep != StemKeep::leaveOut)
                chosen.push_back({ fileName, Kind::click });
        } else if (guide && input.guideKeep) {
            // A name holding both words is routed as a click only with a click keep.
            if (*input.guideKeep != StemKeep::leaveOut)
                chosen.push_back({ fileName, click ? Kind::ordinary : Kind::guide });
        } else if (!((input.leaveOutClickStems && click) || (input.leaveOutGuideStems && guide))) {
            // Reached by stems with no keep setting of their own: "Click.wav" stays as an ordinary
            // group stem unless leaveOutClickStems is on.
            chosen.push_back({ fileName, Kind::ordinary });
        }
    }
    return chosen;
}

QString slashFreeCopyName(const QString& clipName, const QString& suffix)
{
    QString copyName = clipName;
    // A slash would be read as a folder in the copy's path: "Gtr A/B" with suffix "wav" becomes
    // "Gtr A_B.wav".
    copyName.replace(u'/', u'_');
    return tressom::trimSpacesTabs(copyName) + u'.' + suffix;
}

void routeStem(const XMLElement& track, const LoopMergeInput& input, Kind kind, const QString& base)
{
    // Ordinary stems play into the song's group and are muted by name; click and guide go to
    // outputs of their own and take their mute from the keep setting instead.
    if (kind == Kind::ordinary) {
        setOutputRouting(track, AudioOutput::group());
        if (input.mutedStems.contains(base))
            muteAtStart(track);
        return;
    }
    const bool click = kind == Kind::click;
    setOutputRouting(track, click ? input.clickOutput : input.guideOutput);
    applySpeakerAndColor(track, (click ? input.clickKeep : input.guideKeep) == StemKeep::muted, listedColor(input.colors, base));
}

// The clip warped along the song's warp markers, its end found from the last two.
void warpClip(const XMLElement& track, const LoopMergeInput& input, const StemCopy& copy, int64_t color, double length,
    double sampleRate)
{
    // Needs at least two markers, or the index wraps around; the caller ensures it by coming here
    // only when usableWarpMarkers agreed.
    const auto [s1, b1] = input.warpMarkers[input.warpMarkers.size() - 2];
    const auto [s2, b2] = input.warpMarkers.back();
    // Beats per second over the last stretch, or the song's tempo when the two markers are too
    // close in time to divide by. Without a tempo it is 2, which is 120 bpm.
    const double rate = s2 - s1 > kSameBeat ? (b2 - b1) / (s2 - s1) : (input.song.bpm > 0 ? input.song.bpm / 60 : 2);
    // Markers at 10 s/beat 20 and 12 s/beat 24 give a rate of 2, so a 30 s file ends at 24 + 2 *
    // 18 = 60. A file shorter than the last marker, or of unknown length, ends on that marker's
    // beat.
    const double endBeat = b2 + rate * std::max(length - s2, 0.0);
    const auto mode = input.warpModes.find(copy.base);
    configureWarpedAudioClip(track, copy.clipName, color, input.warpMarkers, mode != input.warpModes.end() ? mode->second : 4,
        endBeat, length, sampleRate);
}

// The clip unwarped at the song's tempo, from the start offset into the file.
void unwarpedClip(const XMLElement& track, const LoopMergeInput& input, const StemCopy& copy, int64_t color, double length,
    double sampleRate)
{
    // Held between 0 and the file's length, so the rest of the file can never come out negative.
    const double start = std::min(length, std::max(input.startOffset, 0.0));
    const double tempo = input.song.bpm > 0 ? input.song.bpm : 120;
    // Only what remains after the start is counted: 200 s at 90 bpm with a start of 2 s gives 90 *
    // 198 / 60 = 297 beats, rounded to a thousandth.
    const double beats = std::round(tempo * (length - start) / 60 * 1000) / 1000;
    MultiTracksImporter::configureAudioClip(track, copy.clipName, color, beats, length, sampleRate);
    if (start > 0)
        if (XMLElement clip = track.firstDescendant("AudioClip")) {
            // An unwarped clip keeps its loop start in seconds, so the offset goes in as it is and
            // is not turned into beats.
            setPathValue(clip, "Loop/LoopStart", xmlNumber(start));
            setPathValue(clip, "Loop/HiddenLoopStart", xmlNumber(start));
        }
}

// The clip moved later by the clip offset (the count-in).
void delayClip(const XMLElement& track, double clipOffset)
{
    if (clipOffset <= 0)
        return;
    XMLElement clip = track.firstDescendant("AudioClip");
    if (!clip)
        return;
    // Added to the start the clip already has, and written to both Time and CurrentStart so that
    // the two agree.
    const std::string start = xmlNumber(numberOf(clip, "CurrentStart").value_or(0) + clipOffset);
    if (XMLElement current = clip.firstChild("CurrentStart")) {
        clip.setAttribute("Time", start);
        current.setAttribute("Value", start);
    } else {
        clip.setAttribute("Time", xmlNumber(clipOffset));
    }
    // The end moves by the same amount, which keeps the clip's length: 0 to 60 with an offset of 8
    // becomes 8 to 68.
    if (XMLElement end = clip.firstChild("CurrentEnd"))
        end.setAttribute("Value", xmlNumber(numberOf(clip, "CurrentEnd").value_or(0) + clipOffset));
}

// The stem copied into the project and made a track of the song's group, its clip placed.
void addLoopStem(StemMergeState& merge, const LoopMergeInput& input, bool warped, const Chosen& stem)
{
    const StemCopy copy = copyStem(merge, input.stemsFolder, stem.fileName, input.samplesFolder, slashFreeCopyName);
    const int64_t color = stemColor(merge, input.colors, copy.base);
    const XMLElement track = newStemTrack(merge, true, stemTrackName(copy.base, input.trackNames, input.noShiftStems), color);
    routeStem(track, input, stem.kind, copy.base);
    pointAtCopy(track, copy);
    const std::optional<StemProbe::Info> probe = StemProbe::info(copy.source);
    // A file that cannot be probed still gets its track, with length 0 and a rate of 44100.
    const double length = probe ? probe->duration : 0;
    const double sampleRate = probe ? probe->sampleRate : 44100;
    if (warped)
        warpClip(track, input, copy, color, length, sampleRate);
    else
        unwarpedClip(track, input, copy, color, length, sampleRate);
    // Must follow the clip setup, which for a warped clip puts the start back to 0 and would undo
    // the shift.
    delayClip(track, input.clipOffset);
    if (stem.kind == Kind::ordinary)
        addToGroup(merge, track);
    else
        holdBack(merge, stem.kind == Kind::click, track);
}

} // namespace

bool usableWarpMarkers(const std::vector<WarpMarker>& markers)
{
    if (markers.size() < 2)
        return false;
    // Both times and beats must rise strictly, since a repeated or falling value has no usable
    // slope. One bad pair rejects the whole list, and the song's stems are then placed unwarped.
    for (size_t i = 0; i < markers.size(); ++i) {
        if (!std::isfinite(markers[i].first) || !std::isfinite(markers[i].second))
            return false;
        if (i > 0 && !(markers[i].first > markers[i - 1].first && markers[i].second > markers[i - 1].second))
            return false;
    }
    return true;
}

void configureWarpedAudioClip(const XMLElement& track, const QString& clipName, int64_t color,
    const std::vector<WarpMarker>& markers, int64_t warpMode, double endBeat, double lengthSeconds, double sampleRate)
{
    const XMLElement clip = track.firstDescendant("AudioClip");
    // Checked again because this function can be called from elsewhere; with unusable markers the
    // clip is left exactly as it was.
    if (!clip || !usableWarpMarkers(markers))
        return;
    using MultiTracksImporter::numberText;
    const std::string end = numberText(endBeat);
    setPathValue(clip, "CurrentStart", "0");
    setPathValue(clip, "CurrentEnd", end);
    setPathValue(clip, "Loop/LoopStart", "0");
    setPathValue(clip, "Loop/LoopEnd", end);
    setPathValue(clip, "Loop/StartRelative", "0");
    setPathValue(clip, "Loop/HiddenLoopStart", "0");
    setPathValue(clip, "Loop/HiddenLoopEnd", end);
    setPathValue(clip, "Loop/LoopOn", "false");
    setPathValue(clip, "IsWarped", "true");
    setPathValue(clip, "WarpMode", std::to_string(warpMode));
    // Counted in samples: 30 s at 44100 gives 1323000. The conversion saturates, so an extreme
    // length cannot overflow the integer.
    setPathValue(clip, "SampleRef/DefaultDuration", std::to_string(tressom::saturatingInt64(std::round(lengthSeconds * sampleRate))));
    setPathValue(clip, "SampleRef/DefaultSampleRate", std::to_string(tressom::saturatingInt64(std::trunc(sampleRate))));
    setPathValue(clip, "Name", tressom::ss(tressom::xmlSafe(clipName)));
    setPathValue(clip, "Color", std::to_string(color));
    // The old markers are cleared first, or they would mix with the song's; the new ones are
    // numbered from 0 within this clip.
    if (XMLElement holder = clip.firstChild("WarpMarkers")) {
        for (const XMLElement& old : holder.childElements())
            holder.node().remove_child(old.node());
        for (size_t i = 0; i < markers.size(); ++i) {
            XMLElement marker = holder.addChild("WarpMarker");
            marker.setAttribute("SecTime", numberText(markers[i].first));
            marker.setAttribute("BeatTime", numberText(markers[i].second));
            marker.setAttribute("Id", std::to_string(i));
        }
    }
}

void mergeSongTracksWithLoops(LoadedSet& builder, const LoopMergeInput& input)
{
    StemMergeState merge(builder.doc());
    const std::vector<Chosen> chosen = chosenStems(input);
    // The folder must exist before the first stem is copied. One already there is fine, and a
    // failure to create it throws before any track is made.
    std::filesystem::create_directories(tressom::fsPath(input.samplesFolder));
    openSongGroup(merge, input.song.shortName());
    const bool warped = usableWarpMarkers(input.warpMarkers);
    for (const Chosen& stem : chosen)
        addLoopStem(merge, input, warped, stem);
    // Waits until the loop is done, so click and guide tracks are placed after the whole group,
    // wherever they came in the sorted list.
    placeHeldBack(merge);
    XMLElement root = merge.doc.root();
    // Given all the added tracks together once they are placed, with the song's track list
    // standing in when the document has no root.
    MultiTracksImporter::assignFreshIds(merge.added, root ? root : merge.song.tracks);
    builder.relinkSampleRef();
}

} // namespace TemplateSongBuilder
