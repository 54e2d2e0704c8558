#include "songbuilder/SongTrackMerge.h"

#include "document/BuildError.h"
#include "document/TempoCurve.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/ElementWriters.h"
#include "library/SongFolderLayout.h"
#include "library/StemProbe.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace TemplateSongBuilder {

namespace {

const QStringList kStemExtensions { QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
    QStringLiteral("mp3") };

std::optional<int64_t> clampedColor(const std::map<QString, int64_t>& colors, const QString& name)
{
    const auto it = colors.find(name);
    if (it == colors.end())
        return std::nullopt;
    return std::clamp<int64_t>(it->second, 0, 69);
}

void setFirstValue(const XMLElement& track, const char* child, const std::string& value)
{
    if (XMLElement element = track.firstChild(child))
        element.setAttribute("Value", value);
}

// The names the song's audio tracks play, once per track, in track order.
QStringList referencedSampleNames(const XMLElement& songTracks)
{
    QStringList names;
    for (XMLElement track : songTracks.childElements()) {
        if (!track.is("AudioTrack"))
            continue;
        const char* name = track.firstDescendant("SampleRef").firstChild("FileRef").firstChild("Name").attributeOrNull("Value");
        if (name)
            names << tressom::qs(name);
    }
    return names;
}

// The curve as steps, in the events the stems' lengths are counted on: a ramp counts as it plays.
MultiTracksImporter::Events stepEvents(const TempoCurve& curve)
{
    MultiTracksImporter::Events events;
    for (const auto& [beat, bpm] : tempoCurveSteps(curve))
        events.push_back({ beat, bpm });
    return events;
}

MultiTracksImporter::Events tempoEvents(const XMLElement& songLiveSet)
{
    MultiTracksImporter::Events events;
    // The first MasterTrack, else the first MainTrack (Live 12's name), in one walk: the song's
    // tracks stand before either.
    XMLElement master;
    XMLElement mainTrack;
    songLiveSet.forEachElement([&](const XMLElement& e) {
        if (e.is("MasterTrack"))
            master = e;
        else if (!mainTrack && e.is("MainTrack"))
            mainTrack = e;
        return !master;
    });
    if (!master)
        master = mainTrack;
    XMLElement tempo = master.firstDescendant("Tempo");
    TempoCurve raw;
    tempo.forEachDescendant("FloatEvent", [&](const XMLElement& event) {
        // Only finite numbers: a NaN tempo would carry into every clip length.
        const std::optional<double> time = tressom::parseFiniteDouble(event.attributeOrNull("Time"));
        const std::optional<double> value = tressom::parseFiniteDouble(event.attributeOrNull("Value"));
        if (time && value)
            raw.push_back({ *time, *value });
    });
    return stepEvents(tempoCurveOf(raw));
}

// The stem files of the folder by name; a folder that cannot be listed holds none.
QStringList listedStems(const QString& folder)
{
    QStringList names;
    std::error_code error;
    std::filesystem::directory_iterator entries(tressom::fsPath(folder), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code kindError;
        if (entries->is_directory(kindError))
            continue;
        const QString name = tressom::pathText(entries->path().filename());
        if (name.startsWith(QLatin1String("._")))
            continue;
        if (kStemExtensions.contains(QFileInfo(name).suffix().toLower()))
            names << name;
    }
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return tressom::unicodeScalarLess(tressom::nfc(a), tressom::nfc(b));
    });
    return names;
}

QStringList orderedStems(const QStringList& referenced, const QStringList& listed)
{
    QStringList ordered;
    for (const QString& name : referenced)
        if (listed.contains(name))
            ordered << name;
    for (const QString& name : listed)
        if (!referenced.contains(name))
            ordered << name;
    return ordered;
}

void removeArrangementClips(const XMLElement& track)
{
    XMLElement events = track.firstDescendant("Sample").element("ArrangerAutomation/Events");
    for (XMLElement clip : events.childElements())
        events.node().remove_child(clip.node());
}

// Where a track of its own goes: just before the song group, else at the insertion position.
size_t beforeGroup(const XMLElement& tracks, const XMLElement& group, size_t insertion)
{
    return tracks.indexOfChild(group).value_or(insertion);
}

enum class StemKind { ordinary, keptInGroup, ownTrack, none };

} // namespace

XMLElement emptyLaneFromPlaceholder(ALSDocument& doc, const QString& name, const AudioOutput& output,
    const XMLElement& placeholder, const std::map<QString, int64_t>& colors, ColorPicker& picker)
{
    XMLElement lane = doc.copyIn(placeholder);
    setFirstValue(lane, "TrackGroupId", "-1");
    MultiTracksImporter::setTrackName(lane, name);
    if (lane.firstChild("Color")) {
        const std::optional<int64_t> listed = clampedColor(colors, name);
        setFirstValue(lane, "Color", std::to_string(listed ? *listed : defaultTrackColor(name, picker)));
    }
    setOutputRouting(lane, output);
    removeArrangementClips(lane);
    return lane;
}

SongGroupLanes songGroupLanes(ALSDocument& doc)
{
    XMLElement liveSet = doc.liveSet();
    XMLElement tracks = liveSet.firstChild("Tracks");
    XMLElement group = tracks.firstChild("GroupTrack");
    const char* groupIdText = group.attributeOrNull("Id");
    if (!liveSet || !tracks || !group || !groupIdText)
        throw BuildError::trackNotFound(QStringLiteral("song group"));
    const QString groupId = tressom::qs(groupIdText);

    std::vector<XMLElement> lanes;
    for (XMLElement track : tracks.childElements())
        if (isAudioTrackInGroup(track, groupId))
            lanes.push_back(track);
    if (lanes.empty())
        throw BuildError::trackNotFound(QStringLiteral("group placeholder lane"));

    XMLElement placeholder = doc.copyIn(lanes.front());
    ColorPicker picker = colorPicker(trackColorsByName(lanes));
    if (!placeholder.firstDescendant("AudioClip"))
        if (XMLElement events = placeholder.firstDescendant("Sample").element("ArrangerAutomation/Events"))
            if (const XMLElement clip = doc.parseElement(tressom::ss(MultiTracksImporter::clipTemplate())))
                events.append(clip);
    return { tracks, group, groupId, std::move(lanes), placeholder, std::move(picker) };
}

void mergeSongTracks(LoadedSet& builder, const SongTrackMergeInput& input)
{
    ALSDocument& doc = builder.doc();
    // Template side.
    SongGroupLanes song = songGroupLanes(doc);
    XMLElement tracks = song.tracks;
    XMLElement group = song.group;
    const QString& groupId = song.groupId;
    const std::vector<XMLElement>& lanes = song.lanes;
    const XMLElement placeholder = song.placeholder;
    ColorPicker& picker = song.picker;

    // Song side: its set is read once.
    std::unique_ptr<ALSDocument> ownSongDoc;
    if (!input.songDocument)
        ownSongDoc = std::make_unique<ALSDocument>(input.songSet);
    const ALSDocument& songDoc = input.songDocument ? *input.songDocument : *ownSongDoc;
    XMLElement songLiveSet = songDoc.liveSet();
    const QStringList referenced = referencedSampleNames(songLiveSet.firstChild("Tracks"));
    const MultiTracksImporter::Events tempo = input.tempoCurve ? stepEvents(*input.tempoCurve) : tempoEvents(songLiveSet);

    // Stem files.
    const QString multiTracks = SongLayout::appending(SongLayout::parentFolder(input.songSet), QStringLiteral("MultiTracks"));
    const QStringList stems = orderedStems(referenced, listedStems(multiTracks));
    std::filesystem::create_directories(tressom::fsPath(input.stemsFolder));

    // Song group.
    for (XMLElement lane : lanes)
        doc.detach(lane);
    const QString shortName = input.song.shortName();
    MultiTracksImporter::setTrackName(group, shortName);
    const std::optional<size_t> groupAt = tracks.indexOfChild(group);
    if (!groupAt)
        throw BuildError::trackNotFound(QStringLiteral("song group index"));
    size_t insertion = *groupAt + 1;

    std::vector<std::pair<bool, XMLElement>> inGroupControls;
    std::vector<XMLElement> added;
    for (const QString& fileName : stems) {
        const QFileInfo info(fileName);
        const QString base = info.completeBaseName();
        const QString extension = info.suffix();
        const QString stemName = base + QStringLiteral(" | ") + shortName;
        const QString newName = LibraryConverter::fileSafeName(stemName) + QLatin1Char('.') + extension;

        const QString source = SongLayout::appending(multiTracks, fileName);
        const QString target = SongLayout::appending(input.stemsFolder, newName);
        // Through a temporary file, so a failed copy leaves no truncated stem that a later build
        // would keep; a file already there is never replaced.
        if (QFileInfo::exists(source) && !QFileInfo::exists(target))
            tressom::copyFileAtomically(source, target);
        // The size of the file the track points at: the copy, or the one kept in its place.
        const int64_t size = fileSize(target).value_or(fileSize(source).value_or(0));

        const auto [isClick, isGuide] = clickGuideFlags(fileName);
        StemKind kind = StemKind::ordinary;
        bool clickOutput = false;
        if (isClick || isGuide) {
            clickOutput = isClick;
            const std::optional<StemKeep>& keep = isClick ? input.clickKeep : input.guideKeep;
            if (keep)
                kind = *keep == StemKeep::leaveOut ? StemKind::none : StemKind::keptInGroup;
            else if (isClick)
                kind = input.ownClickTrack || (isGuide && input.ownGuideTrack) ? StemKind::ownTrack : StemKind::none;
            else
                kind = input.ownGuideTrack ? StemKind::ownTrack : StemKind::none;
        }
        if (kind == StemKind::none)
            continue;

        XMLElement track = doc.copyIn(placeholder);
        setFirstValue(track, "TrackGroupId", kind == StemKind::ownTrack ? "-1" : tressom::ss(groupId));

        const auto rename = input.renames.find(base);
        QString name = rename != input.renames.end() ? tressom::trimSpacesTabs(rename->second) : QString();
        if (name.isEmpty())
            name = base;
        if (input.noShiftNames.contains(base))
            name += QStringLiteral(" [noshift]");
        MultiTracksImporter::setTrackName(track, name);

        const std::optional<int64_t> listedColor = clampedColor(input.colors, base);
        const int64_t color = listedColor ? *listedColor : defaultTrackColor(base, picker);
        setFirstValue(track, "Color", std::to_string(color));

        setOutputRouting(track, kind == StemKind::ordinary ? AudioOutput::group()
                : clickOutput                              ? input.clickOutput
                                                           : input.guideOutput);
        MultiTracksImporter::setFileRef(track, QStringLiteral("_MultiTracks/") + newName, target, size, QStringLiteral("1"));

        std::optional<StemProbe::Info> probe;
        if (input.stemProbes)
            if (const auto known = input.stemProbes->find(source); known != input.stemProbes->end())
                probe = known->second;
        if (!probe)
            probe = StemProbe::info(source);
        const double duration = probe ? probe->duration : 0;
        const double sampleRate = probe ? probe->sampleRate : 44100;
        MultiTracksImporter::configureAudioClip(track, stemName, color, beatsAtSeconds(tempo, input.song, duration), duration, sampleRate);

        switch (kind) {
        case StemKind::ordinary:
            if (input.startMutedNames.contains(base))
                if (XMLElement speaker = track.element("DeviceChain/Mixer/Speaker/Manual"))
                    speaker.setAttribute("Value", "false");
            tracks.insertAt(track, insertion++);
            break;
        case StemKind::keptInGroup: {
            const std::optional<StemKeep>& keep = clickOutput ? input.clickKeep : input.guideKeep;
            const auto entry = input.colors.find(base);
            applySpeakerAndColor(track, keep == StemKeep::muted, entry != input.colors.end() ? std::optional(entry->second) : std::nullopt);
            inGroupControls.push_back({ clickOutput, track });
            break;
        }
        case StemKind::ownTrack:
            tracks.insertAt(track, beforeGroup(tracks, group, insertion));
            ++insertion;
            break;
        case StemKind::none:
            break;
        }
        added.push_back(track);
    }

    // Finishing.
    reorderTracks(inGroupControls, tracks, group);
    for (const bool click : { true, false }) {
        if (!(click ? input.ownClickTrack : input.ownGuideTrack) || containsControlTrack(click, added))
            continue;
        XMLElement lane = emptyLaneFromPlaceholder(doc, click ? QStringLiteral("Click") : QStringLiteral("Guide"),
            click ? input.clickOutput : input.guideOutput, placeholder, input.colors, picker);
        tracks.insertAt(lane, beforeGroup(tracks, group, insertion));
        ++insertion;
        added.push_back(lane);
    }
    XMLElement root = doc.root();
    if (!root) {
        MultiTracksImporter::assignFreshIds(added, tracks);
        return;
    }
    // The template's sample paths are relinked in the walk that looks for the highest Id: the new
    // Ids touch no file reference, so the result is that of a walk of its own afterwards.
    MultiTracksImporter::assignFreshIds(added, root, [](const XMLElement& e) {
        if (e.is("FileRef"))
            relinkTemplateFileRef(e);
    });
}

} // namespace TemplateSongBuilder
