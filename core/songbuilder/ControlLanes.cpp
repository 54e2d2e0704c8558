/*
 * Writes the title, OSC command and custom MIDI clips of a loaded set, and prunes, routes and
 * fills its guide lanes. The custom lanes take the longest path: writeCustomLanes copies the OSC
 * track as a model, removes the MIDI lanes being replaced, adds one track per lane, assigns Ids
 * and finally links the envelopes. CustomLaneWrite carries the handles and the running clip number
 * between those steps, and their order matters because later steps overwrite or read what earlier
 * ones set. The guide functions mostly check for a root or track list and pass the work on.
 */
#include "songbuilder/ControlLanes.h"
#include "songbuilder/ReturnsAndSends.h"

#include "document/BuildError.h"
#include "document/ClickNotes.h"
#include "document/TemplateResources.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "document/ALSDocument.h"
#include "foundation/Text.h"
#include "lanes/GuideRackCues.h"
#include "lanes/GuideRackPads.h"
#include "lanes/GuideRacks.h"
#include "library/ElementWriters.h"
#include "songbuilder/ControlClips.h"
#include "songbuilder/TrackRouting.h"
#include "foundation/Numbers.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace TemplateSongBuilder {

namespace {

// In beats. A custom clip without controller data gets this length unless the next clip starts
// sooner.
constexpr double kMinimumClipLength = 0.25;
using tressom::kSameBeat;

const QStringList& keptControlPrefixes()
{
    static const QStringList prefixes { QStringLiteral("SONG TITLE"), QStringLiteral("TEMPO"), QStringLiteral("TIME SIG"),
        QStringLiteral("CLICK"), QStringLiteral("SECTIONS +CC"), QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"),
        QStringLiteral("+JUMPGUIDE") };
    return prefixes;
}

// A copied track repeats the model's LomId values; setting them to 0 keeps the copies from sharing
// them.
void zeroLomIds(const XMLElement& track)
{
    track.forEachDescendant("LomId", [](XMLElement lomId) { lomId.setAttribute("Value", "0"); });
}

bool startsWithAny(const QString& name, const QStringList& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return name.startsWith(p); });
}

// What the custom lanes' writing shares: where the lanes go, the track they are copied from, and
// what is settled once every lane is in place.
struct CustomLaneWrite {
    ALSDocument& doc;
    XMLElement tracks;
    // A held copy of the OSC command lane, the model of each custom lane.
    XMLElement model;
    XMLElement group;
    int64_t color = 0;
    // A clip with controller envelopes, its lane, and the controller of each envelope.
    struct Envelopes {
        XMLElement clip;
        XMLElement track;
        std::vector<int64_t> controllers;
    };
    std::vector<Envelopes> envelopes {};
    std::vector<XMLElement> added {};
    // Each clip and its running number.
    std::vector<std::pair<XMLElement, int64_t>> clipIds {};
    // Runs on across lanes: if the first lane writes two clips as 1 and 2, the next lane starts at
    // 3.
    int64_t id = 1;
};

// The lanes with a name and at least one clip.
std::vector<const CustomLane*> lanesWithClips(const std::vector<CustomLane>& lanes)
{
    std::vector<const CustomLane*> kept;
    for (const CustomLane& lane : lanes)
        if (!tressom::trimSpacesTabs(lane.name).isEmpty() && !lane.clips.empty())
            kept.push_back(&lane);
    return kept;
}

// The template's named MIDI lanes the custom lanes replace: all but lyric lanes, the kept
// control lanes and an OSC command lane that holds something.
void removeReplacedMidiLanes(XMLElement tracks)
{
    // children returns a vector of handles, so taking a track out of the tree does not disturb the
    // loop.
    for (const XMLElement& track : tracks.children("MidiTrack")) {
        const QString name = trackName(track);
        if (tressom::trimSpacesTabs(name).isEmpty())
            continue;
        if (name.contains(QLatin1String("+LYRICS")) || startsWithAny(name, keptControlPrefixes()))
            continue;
        if (name == QLatin1String("OSC Commands +OSC") && !hasArrangedClipContent(track))
            continue;
        tracks.node().remove_child(track.node());
    }
}

double customClipStart(const CustomClip& clip)
{
    // NaN, infinite and negative beats all land on 0, so later arithmetic on the start stays
    // finite.
    return std::isfinite(clip.beat) && clip.beat > 0 ? clip.beat : 0.0;
}

// The clip's length: its controller length, at least the minimum, which gives way to the next
// clip of the lane so that no two clips overlap.
double customClipLength(const std::vector<CustomClip>& clips, size_t i)
{
    // Expects the clips sorted by beat, since it takes the following element as the next clip in
    // time; writeLaneClips sorts them first.
    const CustomClip& clip = clips[i];
    const double start = customClipStart(clip);
    double length = kMinimumClipLength;
    if (clip.cc && std::isfinite(clip.cc->lengthBeats))
        length = std::max(clip.cc->lengthBeats, kMinimumClipLength);
    const double wanted = clip.cc && std::isfinite(clip.cc->lengthBeats) ? clip.cc->lengthBeats : 0.0;
    if (i + 1 < clips.size()) {
        const double next = customClipStart(clips[i + 1]);
        // The minimum shrinks to the gap when the next clip is close: a clip without controller
        // data at beat 4, followed by one at 4.125, would end at 4.25, so it gets max(0, 0.125) =
        // 0.125, given a kSameBeat below that gap. Starts within kSameBeat of each other leave the
        // length alone, as the gap would be close to nothing.
        if (next > start + kSameBeat && start + length > next)
            length = std::max(wanted, next - start);
    }
    return length;
}

MidiClipFields customClipFields(const CustomClip& clip, double length, int64_t color)
{
    MidiClipFields fields;
    fields.start = customClipStart(clip);
    fields.end = fields.start + length;
    fields.loopLength = length;
    fields.name = clip.name;
    fields.color = color;
    if (!clip.notes.empty()) {
        std::vector<ClickNote> notes;
        for (int64_t pitch : clip.notes)
            notes.push_back({ pitch, 0.0 });
        // The key tracks and the next note id come from the same call and belong together; a clip
        // without notes leaves both fields at their defaults.
        const KeyTracks keys = keyTracksXML(notes);
        fields.keyTracksXML = keys.xml;
        fields.nextNoteId = keys.nextNoteId;
    }
    if (clip.cc)
        fields.envelopesXML = clipEnvelopesXML(*clip.cc);
    return fields;
}

// The lane's clips in order, each numbered in the running order of all custom clips.
void writeLaneClips(CustomLaneWrite& write, const XMLElement& track, const XMLElement& container, const CustomLane& lane)
{
    std::vector<CustomClip> clips = lane.clips;
    sortCustomClips(clips);
    for (size_t i = 0; i < clips.size(); ++i) {
        const CustomClip& clip = clips[i];
        const XMLElement written = appendControlClip(container, customClipFields(clip, customClipLength(clips, i), write.color), write.id);
        // The number is recorded besides being written, because assignFreshIds runs over the whole
        // track later and assignCustomLaneIds has to put it back.
        write.clipIds.push_back({ written, write.id++ });
        if (clip.cc) {
            std::vector<int64_t> controllers;
            for (const CustomClip::CC::Lane& ccLane : clip.cc->lanes)
                controllers.push_back(ccLane.controller);
            write.envelopes.push_back({ written, track, controllers });
        }
    }
}

// The first lyric lane, before which custom lanes go.
XMLElement firstLyricLane(const XMLElement& tracks)
{
    for (const XMLElement& track : tracks.children("MidiTrack"))
        if (trackName(track).contains(QLatin1String("+LYRICS")))
            return track;
    return {};
}

// A copy of the model named after the lane, holding its clips, before the lyric lanes (else the
// group).
void addCustomLane(CustomLaneWrite& write, const CustomLane& lane)
{
    // Each lane takes a fresh copy, so the model stays untouched for the next one.
    XMLElement copy = write.doc.copyIn(write.model);
    zeroLomIds(copy);
    MultiTracksImporter::setTrackName(copy, lane.name);
    const XMLElement container = requireClipContainer(copy, lane.name);
    // Clips copied along with the model must go before the lane's own are written.
    removeAllChildren(container);
    writeLaneClips(write, copy, container, lane);
    // Each lane goes directly before the anchor, so lanes A and B end up as A, B, anchor, in the
    // order given.
    const XMLElement anchor = firstLyricLane(write.tracks);
    write.tracks.insertBefore(copy, anchor ? anchor : write.group);
    write.added.push_back(copy);
}

// Fresh Ids are for the tracks' own elements; the clips keep their running numbers.
void assignCustomLaneIds(const CustomLaneWrite& write)
{
    const XMLElement root = write.doc.root();
    MultiTracksImporter::assignFreshIds(write.added, root ? root : write.tracks);
    // This has to follow assignFreshIds, which would otherwise replace the running numbers. The
    // temporary is a handle to the same node, so the change reaches the clip in the tree.
    for (const auto& [clip, clipId] : write.clipIds)
        XMLElement(clip).setAttribute("Id", std::to_string(clipId));
}

// Each clip envelope points at its controller's target on the lane.
void pointEnvelopesAtControllers(const CustomLaneWrite& write)
{
    // Runs after the Ids are assigned: it copies the target's Id into the envelope, and an earlier
    // value would point at an Id the track no longer has.
    for (const CustomLaneWrite::Envelopes& entry : write.envelopes) {
        const std::vector<XMLElement> envelopes = entry.clip.element("Envelopes/Envelopes").children("ClipEnvelope");
        // Pairs by position and stops at the shorter list, so a surplus on either side is ignored.
        for (size_t k = 0; k < envelopes.size() && k < entry.controllers.size(); ++k) {
            // The target element's number is the controller plus 2: controller 1 is looked up as
            // ControllerTargets.3.
            const std::string targetName = "ControllerTargets." + std::to_string(entry.controllers[k] + 2);
            const XMLElement target = entry.track.firstDescendant(targetName);
            const char* targetId = target.attributeOrNull("Id");
            // Without a target the envelope keeps the pointee it was written with.
            if (!targetId)
                continue;
            if (XMLElement pointee = envelopes[k].element("EnvelopeTarget/PointeeId"))
                pointee.setAttribute("Value", targetId);
        }
    }
}

} // namespace

XMLElement titleClip(ALSDocument& doc, const QString& name, double length)
{
    MidiClipFields fields;
    fields.start = 0;
    fields.end = length;
    fields.loopLength = length;
    fields.name = name;
    fields.color = 69;
    pugi::xml_document holder;
    return doc.copyIn(parseClip(holder, fields));
}

void fillSongTitleTrack(LoadedSet& builder, const QString& title, double songLength)
{
    const XMLElement track = builder.trackNamed(QStringLiteral("SONG TITLE"));
    XMLElement container = requireClipContainer(track, QStringLiteral("SONG TITLE"));
    removeAllChildren(container);
    container.append(titleClip(builder.doc(), title.toUpper(), songLength));
}

void writeOscCommandClip(LoadedSet& builder, const QString& command, double beat)
{
    const XMLElement track = builder.trackNamed(QStringLiteral("OSC Commands +OSC"));
    // Read while the track's old clips are still in place, ahead of the emptying below.
    const int64_t color = trackClipColor(track, 0);
    const XMLElement container = requireClipContainer(track, QStringLiteral("OSC Commands +OSC"));
    removeAllChildren(container);
    // A beat of 8 gives a clip from 8 to 8.5; NaN, infinite, negative or zero beats give 0 to 0.5.
    const double start = std::isfinite(beat) && beat > 0 ? beat : 0.0;
    MidiClipFields fields;
    fields.start = start;
    fields.end = start + 0.5;
    fields.loopLength = 0.5;
    fields.name = command;
    fields.color = color;
    appendControlClip(container, fields, 0);
}

void writeCustomLanes(LoadedSet& builder, const std::vector<CustomLane>& lanes)
{
    const std::vector<const CustomLane*> kept = lanesWithClips(lanes);
    // The checks that can end the call early come before the first removal, so a set that cannot
    // take the lanes keeps its own.
    if (kept.empty())
        return;
    ALSDocument& doc = builder.doc();
    XMLElement tracks = tracksOf(builder);
    if (!tracks)
        return;
    const XMLElement modelInSet = firstTrackWithNamePrefix(doc.root(), QStringLiteral("OSC Commands +OSC"));
    if (!modelInSet)
        return;
    // The model is a copy held by the document because the removal below may take out the track it
    // came from.
    CustomLaneWrite write { doc, tracks, doc.copyIn(modelInSet), tracks.firstChild("GroupTrack") };
    if (!write.group)
        return;
    write.color = trackClipColor(write.model, 0);
    // Must come before the lanes are added: they are named MIDI tracks too and could be removed
    // with the old ones.
    removeReplacedMidiLanes(tracks);
    for (const CustomLane* lane : kept)
        addCustomLane(write, *lane);
    assignCustomLaneIds(write);
    pointEnvelopesAtControllers(write);
}

void pruneGuideLaneVariants(LoadedSet& builder, bool ableSetCues)
{
    XMLElement tracks = tracksOf(builder);
    if (!tracks)
        return;
    for (const QString lane : { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE") }) {
        std::vector<XMLElement> members;
        for (const XMLElement& track : tracks.childElements()) {
            const QString name = trackName(track);
            if (name == lane || name.startsWith(lane + QLatin1Char(' ')))
                members.push_back(track);
        }
        // A lone track has no variant to choose between and stays, rack or not, as far as this
        // loop goes.
        if (members.size() < 2)
            continue;
        for (const XMLElement& track : members) {
            const bool rack = bool(track.firstDescendant("DrumGroupDevice"));
            // Equal flags mean the unwanted kind: with cues on, tracks with a DrumGroupDevice go;
            // with cues off, those without one go.
            if (rack == ableSetCues)
                tracks.node().remove_child(track.node());
        }
    }
    // Also catches a single jump lane, which the loop above passes over.
    if (!ableSetCues)
        for (const XMLElement& track : tracks.childElements())
            if (trackName(track).startsWith(QLatin1String("+JUMPGUIDE")))
                tracks.node().remove_child(track.node());
}

void routeTracksWithPrefix(LoadedSet& builder, const QString& prefix, const AudioOutput& output)
{
    XMLElement tracks = tracksOf(builder);
    for (const XMLElement& track : tracks.childElements())
        if (!track.is("ReturnTrack") && trackName(track).startsWith(prefix))
            setOutputRouting(track, output);
}

namespace {

std::vector<SoundLibrary::CueGroup> cueGroupsOrLibrary(const CueGroups& groups, const QString& userLibrary)
{
    // The library is loaded just when no groups were given; a given but empty list is returned as
    // it is, without a load.
    return groups ? *groups : SoundLibrary::load(userLibrary).guideCueGroups;
}

} // namespace

void fillGuideOscClips(LoadedSet& builder, const QString& family, const std::optional<GuidePack::Pack>& pack,
    const CueGroups& groups)
{
    XMLElement tracks = tracksOf(builder);
    if (!tracks)
        return;
    QStringList names;
    if (pack)
        for (const GuidePack::CueSample& cue : pack->cueList(family))
            names << cue.name.toUpper();
    std::vector<PaletteItem> palette;
    for (const CueEntry& entry : byBaseName(cueGroupsOrLibrary(groups, GuidePack::userLibraryURL()), names))
        palette.push_back({ entry.name, entry.color });
    for (const XMLElement& track : tracks.childElements())
        if (trackName(track).contains(QLatin1String("/cues/say")))
            fillPaletteSlots(track, palette);
}

int64_t fillGuideRacksFromLibrary(LoadedSet& builder, const GuidePack::Pack& pack, const QString& family,
    const CueGroups& groups, const QString& userLibrary)
{
    if (!builder.doc().root())
        return 0;
    return fillGuideDrumRacks(builder.doc(), pack, family, cueGroupsOrLibrary(groups, userLibrary), userLibrary);
}

int64_t applyGuideSimplerLanes(LoadedSet& builder, double volume)
{
    const XMLElement root = builder.doc().root();
    if (!root)
        return 0;
    // +JUMPGUIDE is not in the list, so its volume stays as it is.
    return setSimplerVolume(root, { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, volume);
}

int64_t relinkTempoTrackAudio(LoadedSet& builder)
{
    const XMLElement root = builder.doc().root();
    return root ? relinkTempoBlankAudio(root) : 0;
}

int64_t applyGuideRackLane(LoadedSet& builder, const QStringList& cues)
{
    const XMLElement root = builder.doc().root();
    return root ? reorderGuideRackPads(root, cues, true) : 0;
}

int64_t applyGuideSampleLanes(LoadedSet& builder, const QString& voice)
{
    const XMLElement root = builder.doc().root();
    return root ? relinkMissingGuideSamples(root, voice) : 0;
}

void writeGuideSections(LoadedSet& builder, const std::vector<SectionRecord>& sections, const std::vector<MeterPoint>& meters,
    const std::vector<GuideEntry>& entries, double endBeat, const QSet<QString>& disabled,
    const std::optional<GuidePack::Pack>& pack, const QString& voice)
{
    // The first flag is the looping one, true just for +LOOPGUIDE; the second asks for pad clips.
    builder.writeGuideSectionClips(QStringLiteral("+GUIDE"), sections, meters, false, entries, endBeat, true, disabled, pack, voice);
}

void writeLoopGuideSections(LoadedSet& builder, const std::vector<SectionRecord>& sections, const std::vector<MeterPoint>& meters,
    const std::vector<GuideEntry>& entries, double endBeat, const std::optional<GuidePack::Pack>& pack, const QString& voice)
{
    builder.writeGuideSectionClips(QStringLiteral("+LOOPGUIDE"), sections, meters, true, entries, endBeat, true, {}, pack, voice);
}

void writeJumpGuideSections(LoadedSet& builder, const std::vector<MeterPoint>& meters, const std::vector<GuideEntry>& entries,
    double endBeat, const std::optional<GuidePack::Pack>& pack, const QString& voice)
{
    builder.writeGuideSectionClips(QStringLiteral("+JUMPGUIDE"), {}, meters, false, entries, endBeat, true, {}, pack, voice);
}

} // namespace TemplateSongBuilder
