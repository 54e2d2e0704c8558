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
#include "songbuilder/TrackRouting.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;

void setFirstValue(const XMLElement& element, const char* child, const std::string& value)
{
    if (XMLElement e = element.firstChild(child))
        e.setAttribute("Value", value);
}

void setPathValue(const XMLElement& element, std::string_view path, const std::string& value)
{
    if (XMLElement e = element.element(path))
        e.setAttribute("Value", value);
}

// Audio files of the folder not beginning with ".", by plain character order.
QStringList audioFilesOf(const QString& folder)
{
    QStringList names;
    std::error_code error;
    std::filesystem::directory_iterator entries(tressom::fsPath(folder), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code kindError;
        if (entries->is_directory(kindError))
            continue;
        const QString name = tressom::pathText(entries->path().filename());
        if (name.startsWith(u'.'))
            continue;
        if (audioFileExtensions().contains(QFileInfo(name).suffix().toLower()))
            names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return tressom::unicodeScalarLess(a, b); });
    return names;
}

std::optional<double> numberOf(const XMLElement& element, std::string_view path)
{
    XMLElement e = element.element(path);
    return e ? tressom::parseFiniteDouble(e.attributeOrNull("Value")) : std::nullopt;
}

enum class Kind { ordinary, click, guide };

} // namespace

bool usableWarpMarkers(const std::vector<WarpMarker>& markers)
{
    if (markers.size() < 2)
        return false;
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
    setPathValue(clip, "SampleRef/DefaultDuration", std::to_string(tressom::saturatingInt64(std::round(lengthSeconds * sampleRate))));
    setPathValue(clip, "SampleRef/DefaultSampleRate", std::to_string(tressom::saturatingInt64(std::trunc(sampleRate))));
    setPathValue(clip, "Name", tressom::ss(tressom::xmlSafe(clipName)));
    setPathValue(clip, "Color", std::to_string(color));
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
    ALSDocument& doc = builder.doc();
    SongGroupLanes song = songGroupLanes(doc);
    XMLElement tracks = song.tracks;
    XMLElement group = song.group;
    const QString& groupId = song.groupId;
    const std::vector<XMLElement>& lanes = song.lanes;
    const XMLElement prototype = song.placeholder;
    ColorPicker& picker = song.picker;

    struct Chosen {
        QString fileName;
        Kind kind;
    };
    std::vector<Chosen> chosen;
    for (const QString& fileName : audioFilesOf(input.stemsFolder)) {
        const QString lower = QFileInfo(fileName).completeBaseName().toLower();
        const bool click = lower.contains(QLatin1String("click"));
        const bool guide = lower.contains(QLatin1String("guide"));
        if (click && input.clickKeep) {
            if (*input.clickKeep != StemKeep::leaveOut)
                chosen.push_back({ fileName, Kind::click });
        } else if (guide && input.guideKeep) {
            // A name holding both words is routed as a click only with a click keep.
            if (*input.guideKeep != StemKeep::leaveOut)
                chosen.push_back({ fileName, click ? Kind::ordinary : Kind::guide });
        } else if (!((input.leaveOutClickStems && click) || (input.leaveOutGuideStems && guide))) {
            chosen.push_back({ fileName, Kind::ordinary });
        }
    }

    std::filesystem::create_directories(tressom::fsPath(input.samplesFolder));

    for (XMLElement lane : lanes)
        doc.detach(lane);
    const QString shortName = input.song.shortName();
    MultiTracksImporter::setTrackName(group, shortName);
    const std::optional<size_t> groupAt = tracks.indexOfChild(group);
    if (!groupAt)
        throw BuildError::trackNotFound(QStringLiteral("song group index"));
    size_t insertion = *groupAt + 1;

    const bool warped = usableWarpMarkers(input.warpMarkers);
    std::vector<std::pair<bool, XMLElement>> heldBack;
    std::vector<XMLElement> added;
    for (const Chosen& stem : chosen) {
        const QFileInfo info(stem.fileName);
        const QString base = info.completeBaseName();
        const QString clipName = base + QStringLiteral(" | ") + shortName;
        QString copyName = clipName;
        copyName.replace(u'/', u'_');
        copyName = tressom::trimSpacesTabs(copyName) + u'.' + info.suffix();
        const QString source = SongLayout::appending(input.stemsFolder, stem.fileName);
        const QString target = SongLayout::appending(input.samplesFolder, copyName);
        // Through a temporary file, so a failed copy leaves no truncated stem; a file already
        // there is never replaced.
        if (QFileInfo::exists(source) && !QFileInfo::exists(target))
            tressom::copyFileAtomically(source, target);
        // The size of the file the track points at: the copy, or the one kept in its place.
        const int64_t size = fileSize(target).value_or(fileSize(source).value_or(0));

        XMLElement track = doc.copyIn(prototype);
        setFirstValue(track, "TrackGroupId", tressom::ss(groupId));
        const auto rename = input.trackNames.find(base);
        QString name = rename != input.trackNames.end() ? tressom::trimSpacesTabs(rename->second) : QString();
        if (name.isEmpty())
            name = base;
        if (input.noShiftStems.contains(base))
            name += QStringLiteral(" [noshift]");
        MultiTracksImporter::setTrackName(track, name);

        const auto listed = input.colors.find(base);
        const int64_t color = listed != input.colors.end() ? std::clamp<int64_t>(listed->second, 0, 69) : defaultTrackColor(base, picker);
        setFirstValue(track, "Color", std::to_string(color));

        if (stem.kind == Kind::ordinary) {
            setOutputRouting(track, AudioOutput::group());
            if (input.mutedStems.contains(base))
                if (XMLElement speaker = track.element("DeviceChain/Mixer/Speaker/Manual"))
                    speaker.setAttribute("Value", "false");
        } else {
            const bool click = stem.kind == Kind::click;
            setOutputRouting(track, click ? input.clickOutput : input.guideOutput);
            const std::optional<StemKeep>& keep = click ? input.clickKeep : input.guideKeep;
            applySpeakerAndColor(track, keep == StemKeep::muted,
                listed != input.colors.end() ? std::optional<int64_t>(listed->second) : std::nullopt);
        }
        MultiTracksImporter::setFileRef(track, QStringLiteral("_MultiTracks/") + copyName, target, size, QStringLiteral("1"));

        const std::optional<StemProbe::Info> probe = StemProbe::info(source);
        const double length = probe ? probe->duration : 0;
        const double sampleRate = probe ? probe->sampleRate : 44100;
        if (warped) {
            const auto [s1, b1] = input.warpMarkers[input.warpMarkers.size() - 2];
            const auto [s2, b2] = input.warpMarkers.back();
            const double rate = s2 - s1 > kSameBeat ? (b2 - b1) / (s2 - s1) : (input.song.bpm > 0 ? input.song.bpm / 60 : 2);
            const double endBeat = b2 + rate * std::max(length - s2, 0.0);
            const auto mode = input.warpModes.find(base);
            configureWarpedAudioClip(track, clipName, color, input.warpMarkers, mode != input.warpModes.end() ? mode->second : 4,
                endBeat, length, sampleRate);
        } else {
            const double start = std::min(length, std::max(input.startOffset, 0.0));
            const double tempo = input.song.bpm > 0 ? input.song.bpm : 120;
            const double beats = std::round(tempo * (length - start) / 60 * 1000) / 1000;
            MultiTracksImporter::configureAudioClip(track, clipName, color, beats, length, sampleRate);
            if (start > 0)
                if (XMLElement clip = track.firstDescendant("AudioClip")) {
                    setPathValue(clip, "Loop/LoopStart", xmlNumber(start));
                    setPathValue(clip, "Loop/HiddenLoopStart", xmlNumber(start));
                }
        }
        if (input.clipOffset > 0)
            if (XMLElement clip = track.firstDescendant("AudioClip")) {
                const std::string start = xmlNumber(numberOf(clip, "CurrentStart").value_or(0) + input.clipOffset);
                if (XMLElement current = clip.firstChild("CurrentStart")) {
                    clip.setAttribute("Time", start);
                    current.setAttribute("Value", start);
                } else {
                    clip.setAttribute("Time", xmlNumber(input.clipOffset));
                }
                if (XMLElement end = clip.firstChild("CurrentEnd"))
                    end.setAttribute("Value", xmlNumber(numberOf(clip, "CurrentEnd").value_or(0) + input.clipOffset));
            }

        if (stem.kind == Kind::ordinary)
            tracks.insertAt(track, insertion++);
        else
            heldBack.push_back({ stem.kind == Kind::click, track });
        added.push_back(track);
    }

    reorderTracks(heldBack, tracks, group);
    XMLElement root = doc.root();
    MultiTracksImporter::assignFreshIds(added, root ? root : tracks);
    builder.relinkSampleRef();
}

} // namespace TemplateSongBuilder
