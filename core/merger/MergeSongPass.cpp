// The per-song pass of the merge: one song set laid onto the built set at its start beat.
#include "document/ElementIds.h"
#include "document/SetTitles.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "merger/MergeState.h"
#include "merger/OutputRouting.h"
#include "merger/PlacementKeys.h"
#include "merger/SampleRefs.h"
#include "merger/TemplatePlacement.h"
#include "merger/TrackRoutings.h"

#include "document/TemplateResources.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ALSMerger::driver {

using tressom::qs;

namespace {

using tressom::kSameBeat;

// The first song that brings a groove Id decides it.
void indexGrooves(MergeState& s, const std::vector<std::pair<std::string, std::string>>& grooves)
{
    for (const auto& [id, text] : grooves)
        if (!s.grooves.count(id))
            s.grooves.emplace(id, text);
}

std::vector<XMLElement> clipChildren(const XMLElement& events)
{
    std::vector<XMLElement> clips;
    for (const XMLElement& e : events.childElements())
        if (e.is("AudioClip") || e.is("MidiClip"))
            clips.push_back(e);
    return clips;
}

void copyClipsShifted(MergeState& s, const std::vector<XMLElement>& clips, XMLElement into, double start)
{
    for (const XMLElement& clip : clips) {
        XMLElement copy = s.document->copyIn(clip);
        shiftClip(copy, start);
        into.append(copy);
    }
}

bool isChildOfTracks(const MergeState& s, const XMLElement& e)
{
    return e && e.node().parent() == s.tracks.node();
}

// With `sectionsOnly`, a song's end and title stay: only the names of sections go.
void removeLateLocators(MergeState& s, double start, bool sectionsOnly = false)
{
    for (const XMLElement& locator : s.locators.children("Locator")) {
        const char* text = locator.firstChild("Time").attributeOrNull("Value");
        std::optional<double> t = text ? tressom::parseDouble(std::string_view(text)) : std::nullopt;
        const double time = t && std::isfinite(*t) ? *t : -1;
        if (time < start - kSameBeat)
            continue;
        if (sectionsOnly
            && (isSongEndLocator(locator)
                || SetTitles::isTitleLocatorName(qs(locator.firstChild("Name").attributeValue("Value").value_or(std::string())))))
            continue;
        s.locators.node().remove_child(locator.node());
    }
}

QMap<int64_t, int64_t> returnIndexMap(const MergeState& s, const XMLElement& songRoot)
{
    QMap<int64_t, int64_t> map;
    int64_t index = 0;
    for (const XMLElement& r : songRoot.element("LiveSet/Tracks").children("ReturnTrack")) {
        const int64_t songReturn = index++;
        const bool named = r.element("Name/EffectiveName").attributeOrNull("Value") || r.element("Name/UserName").attributeOrNull("Value");
        if (!named)
            continue;
        const QString key = returnMatchKey(r);
        for (size_t b = 0; b < s.baseReturnKeys.size(); ++b)
            if (s.baseReturnKeys[b] && *s.baseReturnKeys[b] == key) {
                map.insert(songReturn, int64_t(b));
                break;
            }
    }
    return map;
}

// What placing a song's loose lanes shares from lane to lane.
struct LoosePlacing {
    MergeState& s;
    double start = 0;
    // Where the built set ended before the song.
    double cursor = 0;
    const SendContext& sends;
    // The track the next lane copied in goes after.
    XMLElement anchor;
};

// Each lane's list held as text, or null.
std::vector<HeldChildren*> heldListsByLane(size_t lanes, std::vector<std::pair<size_t, HeldChildren>>& heldLists)
{
    std::vector<HeldChildren*> heldOf(lanes, nullptr);
    for (auto& [lane, held] : heldLists)
        if (lane < heldOf.size())
            heldOf[lane] = &held;
    return heldOf;
}

// What shifting each track's Ids and routings writes is read on a few threads; the writes
// follow on the caller's thread, each track's before anything else reads it.
std::vector<std::vector<AttributeEdit>> planLooseOffsets(const MergeState& s, const std::vector<XMLElement>& loose)
{
    return collectPerElement(loose, [&](const XMLElement& track) {
        std::vector<AttributeEdit> edits;
        planIdOffset(track, s.songOffset, edits);
        track.forEachElement([&](const XMLElement& e) { planElementOffset(e, s.songOffset, edits); });
        return edits;
    });
}

// The built set's track of the lane's key (`key` set to it), which takes the lane's clips; none
// for a lane without a control name or a key the built set lacks.
XMLElement looseLaneTarget(const MergeState& s, const XMLElement& track, const std::optional<QString>& name, QString& key)
{
    if (!name)
        return XMLElement();
    key = trackKeyWithKind(*name, track, !s.baseIsFirstSong);
    XMLElement target = s.templateIndex.value(key);
    // Keyed by name alone, an audio lane and a MIDI lane of one name would meet; clips of one
    // kind cannot live on a track of the other. The lane of the other kind is kept under the
    // name and its kind, so each kind still gathers into one track.
    if (target && !target.is(track.name())) {
        key = trackKeyWithKind(*name, track, true);
        target = s.templateIndex.value(key);
    }
    return target;
}

// Moves the lane's clips onto the built track; where the song overlaps the one before, that
// track's clips are cut at the lane's first clip, bar a control track's.
void addClipsToTarget(LoosePlacing& p, const XMLElement& track, const XMLElement& target, const QString& name)
{
    XMLElement from = arrangerEventsOf(track);
    XMLElement to = arrangerEventsOf(target);
    if (!from || !to)
        return;
    const std::vector<XMLElement> clips = clipChildren(from);
    if (p.cursor > p.start && !isControlTrackName(name)) {
        const std::vector<double> starts = clipStarts(clips);
        const double first = starts.empty() ? 0.0 : *std::min_element(starts.begin(), starts.end());
        cutTrackClipsAt(target, p.start + first);
    }
    copyClipsShifted(p.s, clips, to, p.start);
    // An earlier song's clips past its end can start after this song's first clip.
    sortClipsByTime(to);
    p.anchor = target;
}

// A click loop's lyric lane that is empty, or whose name a track of the set has already: its
// clips, if any, join the first such track. False when the lane is to be copied in.
bool joinedSameNamedLyrics(LoosePlacing& p, const XMLElement& track)
{
    XMLElement from = arrangerEventsOf(track);
    const std::optional<std::string> ownName = effectiveName(track);
    bool sameNamed = false;
    XMLElement lyricTarget;
    for (const XMLElement& child : p.s.tracks.childElements())
        if (child != track && effectiveName(child) == ownName) {
            sameNamed = true;
            if (!lyricTarget)
                lyricTarget = child;
        }
    if (from && !from.childElements().empty() && !sameNamed)
        return false;
    if (!lyricTarget)
        return true;
    XMLElement to = arrangerEventsOf(lyricTarget);
    if (from && to) {
        copyClipsShifted(p.s, clipChildren(from), to, p.start);
        sortClipsByTime(to);
    }
    return true;
}

// Copies the lane into the built set after the last lane placed, its held list with it, under
// its key for the songs after.
void copyLooseLane(LoosePlacing& p, const XMLElement& track, HeldChildren* held, const std::optional<QString>& name, const QString& key)
{
    MergeState& s = p.s;
    XMLElement copy = s.document->copyIn(track);
    if (held) {
        // Shifted as the lane's own Ids and routings were.
        offsetHeldIds(*held, s.songOffset);
        offsetHeldRoutings(*held, s.songOffset);
        s.document->heldLists().hold(copy.element(kDeviceListPath), std::move(*held));
        if (s.document->layout().crlf || s.document->layout().apostrophes)
            s.document->restoreHeld(copy);
    }
    shiftTrackClips(copy, p.start);
    shiftTrackAutomation(copy, p.start);
    fitClipSlots(copy, s.sceneCount, s.live12());
    if (s.baseIsFirstSong || !isChildOfTracks(s, p.anchor))
        s.insertBeforeReturns(copy);
    else
        s.tracks.insertAfter(copy, p.anchor);
    if (name)
        s.templateIndex.insert(key, copy);
    // A copied lane gets the sends of the built set's returns like the song's other tracks.
    mapSongTrackSends(copy, p.sends, s.counter, s.directTracks);
    p.anchor = copy;
}

// The song's loose control tracks: clips onto the built set's track of the same key, else a copy.
void placeLooseTracks(MergeState& s, const SongSpec& spec, const std::vector<XMLElement>& loose, double start,
                      const SendContext& sends, std::vector<std::pair<size_t, HeldChildren>>& heldLists)
{
    LoosePlacing p { s, start, s.timeline.cursor, sends, XMLElement() };
    const std::vector<HeldChildren*> heldOf = heldListsByLane(loose.size(), heldLists);
    const std::vector<std::vector<AttributeEdit>> offsets = planLooseOffsets(s, loose);
    for (size_t lane = 0; lane < loose.size(); ++lane) {
        const XMLElement& track = loose[lane];
        applyAttributeEdits(offsets[lane]);
        const std::optional<QString> name = controlTrackName(track);
        QString key;
        if (const XMLElement target = looseLaneTarget(s, track, name, key))
            addClipsToTarget(p, track, target, *name);
        else if (!(spec.isClickLoop && name && name->contains(QLatin1String("+LYRICS")) && joinedSameNamedLyrics(p, track)))
            copyLooseLane(p, track, heldOf[lane], name, key);
    }
}

void addExtraReturns(MergeState& s, const XMLElement& songRoot, const std::vector<QString>& songTargets)
{
    for (const XMLElement& r : songRoot.element("LiveSet/Tracks").children("ReturnTrack")) {
        const QString target = surveyedOutputTarget(r);
        if (std::find(s.extraTargets.begin(), s.extraTargets.end(), target) == s.extraTargets.end())
            continue;
        XMLElement copy = s.document->copyIn(r);
        offsetIds(copy, s.songOffset);
        offsetTrackRoutings(copy, s.songOffset);
        copy.forEachDescendant("LomId", [](XMLElement lom) { lom.setAttribute("Value", "0"); });
        // The application names returns by the target text the song itself holds.
        auto name = s.options.returnNames.constFind(outputTarget(r));
        if (name == s.options.returnNames.constEnd())
            name = s.options.returnNames.constFind(target);
        if (name != s.options.returnNames.constEnd())
            MultiTracksImporter::setTrackName(copy, *name);
        remapSendsByTarget(copy, songTargets, s.returnTargets, s.counter);
        s.insertBeforeReturns(copy);
        s.extraReturnCopies.emplace_back(copy, target);
        s.extraTargets.erase(std::remove(s.extraTargets.begin(), s.extraTargets.end(), target), s.extraTargets.end());
    }
}

// What the steps of one song's pass share.
struct SongPassing {
    SongPassing(MergeState& s, size_t songIndex, ReadSong& read)
        : s(s), spec(s.options.songs[songIndex]), songIndex(songIndex), read(read), song(std::move(read.document))
    {
    }
    MergeState& s;
    const SongSpec& spec;
    size_t songIndex = 0;
    ReadSong& read;
    // The song's own set, dropped with the pass.
    std::unique_ptr<ALSDocument> song;
    XMLElement songRoot;
    SongPlace place;
    // Where the built set ended before the song.
    double cursor = 0;
    std::optional<SongCrossfade> crossfade;
    std::vector<QString> songTargets;
    SendContext sends;
    // The song's tracks in the built set.
    std::vector<XMLElement> block;
    std::vector<XMLElement> promoted;
    SongPaths paths;
    std::vector<XMLElement> songAudio;

    int64_t index() const { return int64_t(songIndex); }
    double start() const { return place.start; }
};

// Places the song on the built set's timeline: its start, its Id offset, its crossfade if any.
void placeSongOnTimeline(SongPassing& p)
{
    MergeState& s = p.s;
    p.cursor = s.timeline.cursor;
    const size_t crossfadesBefore = s.timeline.crossfades.size();
    p.place = placeNextSong(s.timeline, s.songOffset, s.songOnTemplate, s.baseIsFirstSong, s.crossfadeEveryOverlap, p.songIndex,
                            p.spec.transition, p.read.span);
    if (s.timeline.crossfades.size() > crossfadesBefore)
        p.crossfade = SongCrossfade { s.timeline.crossfades.back().first, s.timeline.crossfades.back().second };
}

// Clears what the songs before leave past the song's start: tempo and meter events, control
// lane clips and locators.
void clearFromSongStart(SongPassing& p)
{
    MergeState& s = p.s;
    const double start = p.start();
    if (start >= p.cursor - kSameBeat) {
        trimLaneAt(s.lanes.tempo, "FloatEvent", true, p.cursor);
        trimLaneAt(s.lanes.meter, "EnumEvent", false, p.cursor);
    }
    dropEventsAfter(s.lanes.tempo, "FloatEvent", start);
    dropEventsAfter(s.lanes.meter, "EnumEvent", start);
    if (p.cursor > start) {
        cutControlLanesAt(s.tracks, start);
        removeLateLocators(s, start);
    } else if (p.cursor > start - kSameBeat && !p.place.firstOnTemplate) {
        // Linked right on: what an earlier song left at the junction (a section clip or locator
        // standing at its end) would name this song's opening.
        cutControlLanesAt(s.tracks, start);
        removeLateLocators(s, start, true);
    }
}

// How the song's tracks send to the built set's returns.
void prepareSends(SongPassing& p)
{
    MergeState& s = p.s;
    if (p.songIndex < s.songReturnTargets.size() && s.songReturnTargets[p.songIndex])
        p.songTargets = *s.songReturnTargets[p.songIndex];
    else
        for (const XMLElement& r : p.songRoot.element("LiveSet/Tracks").children("ReturnTrack"))
            p.songTargets.push_back(surveyedOutputTarget(r));
    SendContext& sends = p.sends;
    sends.grouped = s.grouped;
    sends.returnIndexMap = s.grouped ? returnIndexMap(s, p.songRoot) : QMap<int64_t, int64_t>();
    sends.baseReturnCount = s.baseReturnCount;
    sends.plan = s.plan();
    sends.songIndex = p.index();
    sends.extraReturns = s.extraReturns;
    sends.songTargets = p.songTargets;
    sends.allTargets = &s.returnTargets;
    if (s.extraReturns) {
        sends.songKeys = returnKeysOf(p.songRoot.element("LiveSet/Tracks"));
        sends.allKeys = &s.baseReturnKeys;
    }
    sends.live12 = s.live12();
}

void placeLooseLanes(SongPassing& p)
{
    const std::vector<XMLElement>& loose = p.read.tracks->loose;
    applyTrackRenames(loose, p.s.options.trackRenames);
    // Loose lanes end with their song like its grouped tracks: a clip past the song's end would
    // play into the next song. They are the song's own elements, so they are trimmed before
    // their clips are copied anywhere.
    dropClipsAfter(loose, p.read.timeline.end);
    placeLooseTracks(p.s, p.spec, loose, p.start(), p.sends, p.read.looseDevices);
}

// The block comes across as the text its reader wrote: a parse streams through that text, where
// a copy would chase the song's tree node by node. A block that text cannot carry exactly is
// copied.
void bringBlockIn(SongPassing& p)
{
    MergeState& s = p.s;
    ReadSong& read = p.read;
    const std::vector<XMLElement>& groupBlock = read.tracks->groupBlock;
    // Its reader may have let the block's elements go, written as text.
    const size_t tracks = std::max(groupBlock.size(), read.blockTracks);
    std::optional<std::vector<XMLElement>> parsed = read.blockText ? s.document->parseIn(*read.blockText) : std::nullopt;
    if (read.blockText && read.textRoom)
        read.textRoom->give(std::move(*read.blockText));
    read.blockText.reset();
    if (parsed && parsed->size() == tracks) {
        p.block = std::move(*parsed);
        return;
    }
    if (parsed)
        for (const XMLElement& element : *parsed)
            element.node().parent().remove_child(element.node());
    if (groupBlock.size() != tracks)
        throw std::logic_error("a song's block text did not parse back into its tracks");
    p.block.reserve(groupBlock.size());
    for (const XMLElement& element : groupBlock)
        p.block.push_back(s.document->copyIn(element));
}

// The read's device lists, notes and envelopes held again on the block.
void holdBlockText(SongPassing& p)
{
    MergeState& s = p.s;
    for (auto& [k, held] : p.read.heldDevices)
        s.document->heldLists().hold(p.block[k].element(kDeviceListPath), std::move(held));
    p.read.heldDevices.clear();
    holdBlockNotes(*s.document, p.block, p.read.heldNotes);
    holdBlockEnvelopes(*s.document, p.block, p.read.heldEnvelopes);
    // Held text is written as a set of LF line ends and double quotes is.
    if (s.document->layout().crlf || s.document->layout().apostrophes || (p.spec.semitones != 0 && s.auPitch))
        for (const XMLElement& track : p.block)
            s.document->restoreHeld(track);
}

// Shifts the block to the song's place, unless its reader did.
void shiftBlockToPlace(SongPassing& p)
{
    MergeState& s = p.s;
    const std::optional<SongPlace>& shifted = p.read.shifted;
    if (!shifted)
        shiftTracks(p.block, s.songOffset, p.start(), s.sceneCount, s.live12(), std::nullopt);
    else if (shifted->idOffset != p.place.idOffset || shifted->start != p.start())
        // The readers follow this pass's placing; apart, the song would land shifted wrongly.
        throw std::logic_error("a song was shifted to another place than its pass gives it");
}

// Transposes the block and ends it with the song, warning of what could not be kept.
void transposeAndEndBlock(SongPassing& p)
{
    MergeState& s = p.s;
    const SongTimeline& timeline = p.read.timeline;
    for (const PitchClamp& clamp : transposeTracks(p.block, p.spec.semitones, timeline.tempoEvents, s.auPitch, s.freshIds(), s.counter,
                                                   s.noShiftNames(p.index())))
        s.warnings.append(pitchClampWarning(clamp, songDisplayName(p.spec)));
    if (!p.read.clipsDropped)
        dropClipsAfter(p.block, p.start() + timeline.end);
    if (const std::optional<QString> cut = cutAtSongEndWarning(timeline, songDisplayName(p.spec)))
        s.warnings.append(*cut);
}

// The block's linked groups, colours and names as the built set has them.
void dressBlockTracks(SongPassing& p)
{
    MergeState& s = p.s;
    const MergeRequest& o = s.options;
    if (!s.grouped)
        mergeLinkedTrackGroups(p.songRoot, s.liveSet, s.songOffset);
    if (!o.preserveColors && !p.read.colored)
        colorSongTracks(p.block, s.colors);
    applyTrackRenames(p.block, o.trackRenames);
    if (!o.trackRenames.isEmpty())
        restoreRenamedClickNotes(*s.document, p.block);
}

// Takes out of the block the tracks consolidated onto a host and those promoted out of groups.
void consolidateAndPromote(SongPassing& p)
{
    MergeState& s = p.s;
    const MergeRequest& o = s.options;
    const int64_t song = p.index() + 1;
    std::vector<XMLElement>& block = p.block;
    if (o.consolidation)
        block.erase(std::remove_if(block.begin(), block.end(),
                                   [&](const XMLElement& copy) {
                                       return consolidateSongTrack(*s.document, copy, o.consolidation->hostBySong, song, s.consolidation);
                                   }),
                    block.end());
    if (!o.promote.isEmpty())
        block.erase(std::remove_if(block.begin(), block.end(),
                                   [&](const XMLElement& copy) { return ungroupPromotedTrack(copy, o.promote, song, p.promoted); }),
                    block.end());
}

// Maps the sends of the block's tracks, and of those promoted, onto the built set's returns.
void mapBlockSends(SongPassing& p)
{
    MergeState& s = p.s;
    if (const ReturnPlan* plan = s.plan()) {
        const XMLElement songTracks = p.songRoot.element("LiveSet/Tracks");
        const std::vector<bool> dryReturns = dryReturnsOf(songTracks);
        p.paths = prepareSongPaths(p.block, dryReturns);
        p.sends.dry = &p.paths.dry;
        p.sends.dryFinal = dryFinalOf(*plan, p.index(), dryReturns);
        takeFinalDevices(*s.document, songTracks, plan->map.value(p.index()), s.songOffset, s.finalDevices);
    }
    for (const XMLElement& copy : p.block)
        mapSongTrackSends(copy, p.sends, s.counter, s.directTracks);
    // Promoted tracks left the block but are song tracks all the same: their song's sends would
    // not match the built set's returns (with a plan nothing refits them later).
    for (const XMLElement& track : p.promoted)
        mapSongTrackSends(track, p.sends, s.counter, s.directTracks);
}

// A group track named after the song, holding the block's tracks but those riding the returns.
XMLElement makeSongGroup(SongPassing& p)
{
    MergeState& s = p.s;
    XMLElement group = makeGroupTrack(*s.document, songDisplayName(p.spec), s.sceneCount, s.options.liveVersion, nextId(s.counter),
                                      songGroupIdBase(int(p.songIndex)));
    // The song never sent this group anywhere: its way out is the one its tracks had (straight
    // out, which the routing passes keep), not a send to whatever return comes first.
    setSendLevels(group, 0, true);
    if (!s.plan())
        setOutputRouting(group, AudioOutput::main());
    mapSongTrackSends(group, p.sends, s.counter, s.directTracks);
    if (const char* id = group.attributeOrNull("Id")) {
        const std::string groupId = id;
        for (const XMLElement& copy : p.block)
            assignToGroup(copy, groupId);
        // Tracks that ride the returns stay off the group.
        for (const XMLElement& track : p.paths.riding)
            routeToSendsOnly(track);
    }
    return group;
}

// The block goes into the built set: onto a grouped template's tracks, else in a song group of
// its own. A block that consolidation or promotion emptied still gets its song group: the song
// keeps its place among the groups (the collapse names the first group TRACKS).
void insertSongBlock(SongPassing& p)
{
    MergeState& s = p.s;
    const MergeRequest& o = s.options;
    if (p.spec.isClickLoop)
        return;
    if (s.grouped && !p.block.empty() && p.block.front().is("GroupTrack")) {
        placeSongTracks(p.block, s.tracks, o.templateMap, p.spec.templateMap.value_or(TemplateMap()), p.index(), true,
                        s.claims ? &*s.claims : nullptr, nullptr, p.crossfade);
        return;
    }
    if (p.block.empty() || !p.block.front().is("GroupTrack")) {
        const XMLElement group = makeSongGroup(p);
        p.block.insert(p.block.begin(), group);
    }
    for (const XMLElement& copy : p.block)
        s.insertBeforeReturns(copy);
}

// Promoted tracks lead the built set's tracks, in their order.
void insertPromoted(SongPassing& p)
{
    XMLElement previous;
    for (const XMLElement& track : p.promoted) {
        if (previous)
            p.s.tracks.insertAfter(track, previous);
        else
            p.s.tracks.prepend(track);
        previous = track;
    }
}

// The song's tempo, meter and locators on the built set's lanes.
void addSongLanes(SongPassing& p)
{
    MergeState& s = p.s;
    const SongTimeline& timeline = p.read.timeline;
    const bool firstOnTemplate = p.place.firstOnTemplate;
    s.carriedTempo = addSongTempo(s.lanes.tempo, s.liveSet, timeline.tempoEvents, p.start(), timeline.end, firstOnTemplate,
                                  s.carriedTempo, s.counter);
    addSongMeter(s.lanes.meter, timeline.meterEvents, p.start(), firstOnTemplate, s.counter);
    copySongLocators(*s.document, s.locators, p.songRoot, p.spec, timeline, p.start(), p.songAudio, s.counter);
}

} // namespace

void songPass(MergeState& s, size_t songIndex)
{
    songPass(s, songIndex, readSong(s.options.songs[songIndex].url));
}

void songPass(MergeState& s, size_t songIndex, ReadSong read)
{
    SongPassing p(s, songIndex, read);
    p.songRoot = p.song->root();
    if (!p.songRoot || !read.tracks)
        throw MergeError::badDocument();
    indexGrooves(s, read.grooves);
    placeSongOnTimeline(p);
    clearFromSongStart(p);
    if (read.tracks->loose.empty())
        s.titles.push_back({ p.start(), read.timeline.end, p.spec.name ? *p.spec.name : songDisplayName(p.spec) });
    prepareSends(p);
    placeLooseLanes(p);
    bringBlockIn(p);
    holdBlockText(p);
    shiftBlockToPlace(p);
    transposeAndEndBlock(p);
    dressBlockTracks(p);
    consolidateAndPromote(p);
    mapBlockSends(p);
    // Taken before placement, which moves the clips of tracks that land on shared tracks away.
    p.songAudio = allAudioClips(p.block);
    insertSongBlock(p);
    insertPromoted(p);
    if (s.extraReturns && !s.plan())
        addExtraReturns(s, p.songRoot, p.songTargets);
    addSongLanes(p);
    passSongPlace(s.timeline, s.songOffset, p.place, read.timeline, read.span);
}

} // namespace ALSMerger::driver
