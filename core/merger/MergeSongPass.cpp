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

// The song's loose control tracks: clips onto the built set's track of the same key, else a copy.
void placeLooseTracks(MergeState& s, const SongSpec& spec, const std::vector<XMLElement>& loose, double start,
                      const SendContext& sends, std::vector<std::pair<size_t, HeldChildren>>& heldLists)
{
    const double cursor = s.timeline.cursor;
    std::vector<HeldChildren*> heldOf(loose.size(), nullptr);
    for (auto& [lane, held] : heldLists)
        if (lane < heldOf.size())
            heldOf[lane] = &held;
    // What shifting each track's Ids and routings writes is read on a few threads; the writes
    // follow on this thread, each track's before anything else reads it.
    const std::vector<std::vector<AttributeEdit>> offsets = collectPerElement(loose, [&](const XMLElement& track) {
        std::vector<AttributeEdit> edits;
        planIdOffset(track, s.songOffset, edits);
        track.forEachElement([&](const XMLElement& e) { planElementOffset(e, s.songOffset, edits); });
        return edits;
    });
    XMLElement anchor;
    for (size_t lane = 0; lane < loose.size(); ++lane) {
        const XMLElement& track = loose[lane];
        applyAttributeEdits(offsets[lane]);
        const std::optional<QString> name = controlTrackName(track);
        QString key;
        XMLElement target;
        if (name) {
            key = trackKeyWithKind(*name, track, !s.baseIsFirstSong);
            target = s.templateIndex.value(key);
            // Keyed by name alone, an audio lane and a MIDI lane of one name would meet; clips
            // of one kind cannot live on a track of the other. The lane of the other kind is
            // kept under the name and its kind, so each kind still gathers into one track.
            if (target && !target.is(track.name())) {
                key = trackKeyWithKind(*name, track, true);
                target = s.templateIndex.value(key);
            }
        }

        if (target) {
            XMLElement from = arrangerEventsOf(track);
            XMLElement to = arrangerEventsOf(target);
            if (!from || !to)
                continue;
            const std::vector<XMLElement> clips = clipChildren(from);
            if (cursor > start && !isControlTrackName(*name)) {
                const std::vector<double> starts = clipStarts(clips);
                const double first = starts.empty() ? 0.0 : *std::min_element(starts.begin(), starts.end());
                cutTrackClipsAt(target, start + first);
            }
            copyClipsShifted(s, clips, to, start);
            // An earlier song's clips past its end can start after this song's first clip.
            sortClipsByTime(to);
            anchor = target;
            continue;
        }

        if (spec.isClickLoop && name && name->contains(QLatin1String("+LYRICS"))) {
            XMLElement from = arrangerEventsOf(track);
            const std::optional<std::string> ownName = effectiveName(track);
            bool sameNamed = false;
            XMLElement lyricTarget;
            for (const XMLElement& child : s.tracks.childElements())
                if (child != track && effectiveName(child) == ownName) {
                    sameNamed = true;
                    if (!lyricTarget)
                        lyricTarget = child;
                }
            if (!from || from.childElements().empty() || sameNamed) {
                if (!lyricTarget)
                    continue;
                XMLElement to = arrangerEventsOf(lyricTarget);
                if (from && to) {
                    copyClipsShifted(s, clipChildren(from), to, start);
                    sortClipsByTime(to);
                }
                continue;
            }
        }

        XMLElement copy = s.document->copyIn(track);
        if (HeldChildren* held = heldOf[lane]) {
            // Shifted as the lane's own Ids and routings were.
            offsetHeldIds(*held, s.songOffset);
            offsetHeldRoutings(*held, s.songOffset);
            s.document->heldLists().hold(copy.element(kDeviceListPath), std::move(*held));
            if (s.document->layout().crlf || s.document->layout().apostrophes)
                s.document->restoreHeld(copy);
        }
        shiftTrackClips(copy, start);
        shiftTrackAutomation(copy, start);
        fitClipSlots(copy, s.sceneCount, s.live12());
        if (s.baseIsFirstSong || !isChildOfTracks(s, anchor))
            s.insertBeforeReturns(copy);
        else
            s.tracks.insertAfter(copy, anchor);
        if (name)
            s.templateIndex.insert(key, copy);
        // A copied lane gets the sends of the built set's returns like the song's other tracks.
        mapSongTrackSends(copy, sends, s.counter, s.directTracks);
        anchor = copy;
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

} // namespace

void shiftBlock(const std::vector<XMLElement>& block, int64_t idOffset, double start, int64_t sceneCount, bool live12)
{
    // The tracks are read on a few threads for what shifting their Ids, routings and clips
    // writes; the writes follow on this thread. Each edit reads and writes an attribute no other
    // one touches, so the order between them is free.
    const std::vector<TrackShifts> shifts
        = collectPerElement(block, [&](const XMLElement& track) { return planTrackShifts(track, idOffset); });
    for (size_t k = 0; k < block.size(); ++k) {
        applyAttributeEdits(shifts[k].edits);
        for (const XMLElement& clip : shifts[k].clips)
            shiftClip(clip, start);
        for (const XMLElement& event : shifts[k].automationEvents)
            shiftAutomationEvent(event, start);
        // Slot Ids count from 0 again after the shift.
        fitClipSlots(block[k], shifts[k].slotLists, sceneCount, live12);
    }
}

void songPass(MergeState& s, size_t songIndex)
{
    songPass(s, songIndex, readSong(s.options.songs[songIndex].url));
}

void songPass(MergeState& s, size_t songIndex, ReadSong read)
{
    const MergeRequest& o = s.options;
    const SongSpec& spec = o.songs[songIndex];
    const int64_t i = int64_t(songIndex);
    const std::unique_ptr<ALSDocument> song = std::move(read.document);
    const XMLElement songRoot = song->root();
    if (!songRoot || !read.tracks)
        throw MergeError::badDocument();

    indexGrooves(s, read.grooves);
    const SongTimeline& timeline = read.timeline;

    const double cursor = s.timeline.cursor;
    const size_t crossfadesBefore = s.timeline.crossfades.size();
    const SongPlace place = placeNextSong(s.timeline, s.songOffset, s.songOnTemplate, s.baseIsFirstSong,
                                         s.crossfadeEveryOverlap, songIndex, spec.transition, read.span);
    const double start = place.start;
    const bool firstOnTemplate = place.firstOnTemplate;
    std::optional<SongCrossfade> crossfade;
    if (s.timeline.crossfades.size() > crossfadesBefore)
        crossfade = SongCrossfade { s.timeline.crossfades.back().first, s.timeline.crossfades.back().second };
    if (start >= cursor - kSameBeat) {
        trimLaneAt(s.lanes.tempo, "FloatEvent", true, cursor);
        trimLaneAt(s.lanes.meter, "EnumEvent", false, cursor);
    }
    dropEventsAfter(s.lanes.tempo, "FloatEvent", start);
    dropEventsAfter(s.lanes.meter, "EnumEvent", start);
    if (cursor > start) {
        cutControlLanesAt(s.tracks, start);
        removeLateLocators(s, start);
    } else if (cursor > start - kSameBeat && !firstOnTemplate) {
        // Linked right on: what an earlier song left at the junction (a section clip or locator
        // standing at its end) would name this song's opening.
        cutControlLanesAt(s.tracks, start);
        removeLateLocators(s, start, true);
    }

    const SongTrackSets& sets = *read.tracks;
    const QMap<int64_t, int64_t> returnMap = s.grouped ? returnIndexMap(s, songRoot) : QMap<int64_t, int64_t>();

    if (sets.loose.empty())
        s.titles.push_back({ start, timeline.end, spec.name ? *spec.name : songDisplayName(spec) });

    std::vector<QString> songTargets;
    if (songIndex < s.songReturnTargets.size() && s.songReturnTargets[songIndex])
        songTargets = *s.songReturnTargets[songIndex];
    else
        for (const XMLElement& r : songRoot.element("LiveSet/Tracks").children("ReturnTrack"))
            songTargets.push_back(surveyedOutputTarget(r));

    SendContext sends;
    sends.grouped = s.grouped;
    sends.returnIndexMap = returnMap;
    sends.baseReturnCount = s.baseReturnCount;
    sends.plan = s.plan();
    sends.songIndex = i;
    sends.extraReturns = s.extraReturns;
    sends.songTargets = songTargets;
    sends.allTargets = &s.returnTargets;
    if (s.extraReturns) {
        sends.songKeys = returnKeysOf(songRoot.element("LiveSet/Tracks"));
        sends.allKeys = &s.baseReturnKeys;
    }
    sends.live12 = s.live12();

    applyTrackRenames(sets.loose, o.trackRenames);
    // Loose lanes end with their song like its grouped tracks: a clip past the song's end would
    // play into the next song. They are the song's own elements, so they are trimmed before
    // their clips are copied anywhere.
    dropClipsAfter(sets.loose, timeline.end);
    placeLooseTracks(s, spec, sets.loose, start, sends, read.looseDevices);

    // The block comes across as the text its reader wrote: a parse streams through that text,
    // where a copy would chase the song's tree node by node. A block that text cannot carry
    // exactly is copied.
    std::optional<std::vector<XMLElement>> parsed = read.blockText ? s.document->parseIn(*read.blockText) : std::nullopt;
    if (read.blockText && read.textRoom)
        read.textRoom->give(std::move(*read.blockText));
    read.blockText.reset();
    std::vector<XMLElement> block;
    if (parsed && parsed->size() == sets.groupBlock.size()) {
        block = std::move(*parsed);
    } else {
        if (parsed)
            for (const XMLElement& element : *parsed)
                element.node().parent().remove_child(element.node());
        block.reserve(sets.groupBlock.size());
        for (const XMLElement& element : sets.groupBlock)
            block.push_back(s.document->copyIn(element));
    }
    for (auto& [k, held] : read.heldDevices)
        s.document->heldLists().hold(block[k].element(kDeviceListPath), std::move(held));
    read.heldDevices.clear();
    holdBlockNotes(*s.document, block, read.heldNotes);
    // Held text is written as a set of LF line ends and double quotes is.
    if (s.document->layout().crlf || s.document->layout().apostrophes || (spec.semitones != 0 && s.auPitch))
        for (const XMLElement& track : block)
            s.document->restoreHeld(track);
    if (!read.shifted)
        shiftBlock(block, s.songOffset, start, s.sceneCount, s.live12());
    else if (read.shifted->idOffset != place.idOffset || read.shifted->start != start)
        // The readers follow this pass's placing; apart, the song would land shifted wrongly.
        throw std::logic_error("a song was shifted to another place than its pass gives it");

    for (const PitchClamp& clamp :
         transposeTracks(block, spec.semitones, timeline.tempoEvents, s.auPitch, s.freshIds(), s.counter, s.noShiftNames(i)))
        s.warnings.append(pitchClampWarning(clamp, songDisplayName(spec)));
    if (!read.clipsDropped)
        dropClipsAfter(block, start + timeline.end);
    if (const std::optional<QString> cut = cutAtSongEndWarning(timeline, songDisplayName(spec)))
        s.warnings.append(*cut);

    if (!s.grouped)
        mergeLinkedTrackGroups(songRoot, s.liveSet, s.songOffset);
    if (!o.preserveColors && !read.colored)
        colorSongTracks(block, s.colors);
    applyTrackRenames(block, o.trackRenames);
    if (!o.trackRenames.isEmpty())
        restoreRenamedClickNotes(*s.document, block);

    if (o.consolidation)
        block.erase(std::remove_if(block.begin(), block.end(),
                                   [&](const XMLElement& copy) {
                                       return consolidateSongTrack(*s.document, copy, o.consolidation->hostBySong, i + 1,
                                                                   s.consolidation);
                                   }),
                    block.end());
    std::vector<XMLElement> promoted;
    if (!o.promote.isEmpty())
        block.erase(std::remove_if(block.begin(), block.end(),
                                   [&](const XMLElement& copy) { return ungroupPromotedTrack(copy, o.promote, i + 1, promoted); }),
                    block.end());

    SongPaths paths;
    if (const ReturnPlan* plan = s.plan()) {
        const XMLElement songTracks = songRoot.element("LiveSet/Tracks");
        const std::vector<bool> dryReturns = dryReturnsOf(songTracks);
        paths = prepareSongPaths(block, dryReturns);
        sends.dry = &paths.dry;
        sends.dryFinal = dryFinalOf(*plan, i, dryReturns);
        takeFinalDevices(*s.document, songTracks, plan->map.value(i), s.songOffset, s.finalDevices);
    }
    for (const XMLElement& copy : block)
        mapSongTrackSends(copy, sends, s.counter, s.directTracks);
    // Promoted tracks left the block but are song tracks all the same: their song's sends would
    // not match the built set's returns (with a plan nothing refits them later).
    for (const XMLElement& track : promoted)
        mapSongTrackSends(track, sends, s.counter, s.directTracks);

    // Taken before placement, which moves the clips of tracks that land on shared tracks away.
    const std::vector<XMLElement> songAudio = allAudioClips(block);
    // A block that consolidation or promotion emptied still gets its song group: the song keeps
    // its place among the groups (the collapse names the first group TRACKS).
    if (!spec.isClickLoop) {
        if (s.grouped && !block.empty() && block.front().is("GroupTrack")) {
            placeSongTracks(block, s.tracks, o.templateMap, spec.templateMap.value_or(TemplateMap()), i, true,
                            s.claims ? &*s.claims : nullptr, nullptr, crossfade);
        } else {
            if (block.empty() || !block.front().is("GroupTrack")) {
                XMLElement group = makeGroupTrack(*s.document, songDisplayName(spec), s.sceneCount, o.liveVersion,
                                                  nextId(s.counter), songGroupIdBase(int(songIndex)));
                // The song never sent this group anywhere: its way out is the one its tracks had
                // (straight out, which the routing passes keep), not a send to whatever return
                // comes first.
                setSendLevels(group, 0, true);
                if (!s.plan())
                    setOutputRouting(group, AudioOutput::main());
                mapSongTrackSends(group, sends, s.counter, s.directTracks);
                if (const char* id = group.attributeOrNull("Id")) {
                    const std::string groupId = id;
                    for (const XMLElement& copy : block)
                        assignToGroup(copy, groupId);
                    // Tracks that ride the returns stay off the group.
                    for (const XMLElement& track : paths.riding)
                        routeToSendsOnly(track);
                }
                block.insert(block.begin(), group);
            }
            for (const XMLElement& copy : block)
                s.insertBeforeReturns(copy);
        }
    }

    XMLElement previous;
    for (const XMLElement& track : promoted) {
        if (previous)
            s.tracks.insertAfter(track, previous);
        else
            s.tracks.prepend(track);
        previous = track;
    }

    if (s.extraReturns && !s.plan())
        addExtraReturns(s, songRoot, songTargets);

    s.carriedTempo = addSongTempo(s.lanes.tempo, s.liveSet, timeline.tempoEvents, start, timeline.end, firstOnTemplate,
                                  s.carriedTempo, s.counter);
    addSongMeter(s.lanes.meter, timeline.meterEvents, start, firstOnTemplate, s.counter);

    copySongLocators(*s.document, s.locators, songRoot, spec, timeline, start, songAudio, s.counter);

    passSongPlace(s.timeline, s.songOffset, place, timeline, read.span);
}

} // namespace ALSMerger::driver
