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
#include "songbuilder/StemMergeSteps.h"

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

namespace {

// What the merge reads of the song's side: the stem files in track order, and the tempo their
// lengths are counted on.
struct SongSide {
    QString multiTracks;
    QStringList stems;
    MultiTracksImporter::Events tempo;
};

// The song's set is read once, unless the caller has read it.
SongSide readSongSide(const SongTrackMergeInput& input)
{
    std::unique_ptr<ALSDocument> ownSongDoc;
    if (!input.songDocument)
        ownSongDoc = std::make_unique<ALSDocument>(input.songSet);
    const ALSDocument& songDoc = input.songDocument ? *input.songDocument : *ownSongDoc;
    XMLElement songLiveSet = songDoc.liveSet();
    const QStringList referenced = referencedSampleNames(songLiveSet.firstChild("Tracks"));
    SongSide side;
    side.tempo = input.tempoCurve ? stepEvents(*input.tempoCurve) : tempoEvents(songLiveSet);
    side.multiTracks = SongLayout::appending(SongLayout::parentFolder(input.songSet), QStringLiteral("MultiTracks"));
    side.stems = orderedStems(referenced, listedStems(side.multiTracks));
    return side;
}

QString fileSafeCopyName(const QString& clipName, const QString& suffix)
{
    return LibraryConverter::fileSafeName(clipName) + QLatin1Char('.') + suffix;
}

// What becomes of a stem, and whether a click recording routes to the click output.
std::pair<StemKind, bool> stemKind(const QString& fileName, const SongTrackMergeInput& input)
{
    const auto [isClick, isGuide] = clickGuideFlags(fileName);
    if (!isClick && !isGuide)
        return { StemKind::ordinary, false };
    const std::optional<StemKeep>& keep = isClick ? input.clickKeep : input.guideKeep;
    if (keep)
        return { *keep == StemKeep::leaveOut ? StemKind::none : StemKind::keptInGroup, isClick };
    if (isClick)
        return { input.ownClickTrack || (isGuide && input.ownGuideTrack) ? StemKind::ownTrack : StemKind::none, true };
    return { input.ownGuideTrack ? StemKind::ownTrack : StemKind::none, false };
}

// A clip that plays the whole file, ending with its audio on the song's tempo.
void configureStemClip(const XMLElement& track, const SongTrackMergeInput& input, const SongSide& side, const StemCopy& copy,
    int64_t color)
{
    std::optional<StemProbe::Info> probe;
    if (input.stemProbes)
        if (const auto known = input.stemProbes->find(copy.source); known != input.stemProbes->end())
            probe = known->second;
    if (!probe)
        probe = StemProbe::info(copy.source);
    const double duration = probe ? probe->duration : 0;
    const double sampleRate = probe ? probe->sampleRate : 44100;
    MultiTracksImporter::configureAudioClip(track, copy.clipName, color, beatsAtSeconds(side.tempo, input.song, duration), duration,
        sampleRate);
}

// A track of its own goes just before the song group, else at the insertion position.
void addBeforeGroup(StemMergeState& merge, const XMLElement& track)
{
    merge.song.tracks.insertAt(track, beforeGroup(merge.song.tracks, merge.song.group, merge.insertion));
    ++merge.insertion;
    merge.added.push_back(track);
}

void placeStemTrack(StemMergeState& merge, const SongTrackMergeInput& input, StemKind kind, bool click, const XMLElement& track,
    const QString& base)
{
    switch (kind) {
    case StemKind::ordinary:
        if (input.startMutedNames.contains(base))
            muteAtStart(track);
        addToGroup(merge, track);
        break;
    case StemKind::keptInGroup:
        applySpeakerAndColor(track, (click ? input.clickKeep : input.guideKeep) == StemKeep::muted, listedColor(input.colors, base));
        holdBack(merge, click, track);
        break;
    case StemKind::ownTrack:
        addBeforeGroup(merge, track);
        break;
    case StemKind::none:
        break;
    }
}

// The stem copied into the project and, unless left out, made a track of the song.
void addSongStem(StemMergeState& merge, const SongTrackMergeInput& input, const SongSide& side, const QString& fileName)
{
    const StemCopy copy = copyStem(merge, side.multiTracks, fileName, input.stemsFolder, fileSafeCopyName);
    const auto [kind, click] = stemKind(fileName, input);
    if (kind == StemKind::none)
        return;
    const int64_t color = stemColor(merge, input.colors, copy.base);
    const XMLElement track = newStemTrack(merge, kind != StemKind::ownTrack, stemTrackName(copy.base, input.renames, input.noShiftNames), color);
    setOutputRouting(track, kind == StemKind::ordinary ? AudioOutput::group()
            : click                                    ? input.clickOutput
                                                       : input.guideOutput);
    pointAtCopy(track, copy);
    configureStemClip(track, input, side, copy, color);
    placeStemTrack(merge, input, kind, click, track, copy.base);
}

// An empty Click or Guide lane where the song wants a track of its own and has no such stem.
void addMissingControlLanes(StemMergeState& merge, const SongTrackMergeInput& input)
{
    for (const bool click : { true, false }) {
        if (!(click ? input.ownClickTrack : input.ownGuideTrack) || containsControlTrack(click, merge.added))
            continue;
        addBeforeGroup(merge, emptyLaneFromPlaceholder(merge.doc, click ? QStringLiteral("Click") : QStringLiteral("Guide"),
                                  click ? input.clickOutput : input.guideOutput, merge.song.placeholder, input.colors, merge.song.picker));
    }
}

// The template's sample paths are relinked in the walk that looks for the highest Id: the new
// Ids touch no file reference, so the result is that of a walk of its own afterwards.
void assignIdsAndRelinkSamples(const StemMergeState& merge)
{
    XMLElement root = merge.doc.root();
    if (!root) {
        MultiTracksImporter::assignFreshIds(merge.added, merge.song.tracks);
        return;
    }
    MultiTracksImporter::assignFreshIds(merge.added, root, [](const XMLElement& e) {
        if (e.is("FileRef"))
            relinkTemplateFileRef(e);
    });
}

} // namespace

void mergeSongTracks(LoadedSet& builder, const SongTrackMergeInput& input)
{
    StemMergeState merge(builder.doc());
    const SongSide side = readSongSide(input);
    std::filesystem::create_directories(tressom::fsPath(input.stemsFolder));
    openSongGroup(merge, input.song.shortName());
    for (const QString& fileName : side.stems)
        addSongStem(merge, input, side, fileName);
    placeHeldBack(merge);
    addMissingControlLanes(merge, input);
    assignIdsAndRelinkSamples(merge);
}

} // namespace TemplateSongBuilder
