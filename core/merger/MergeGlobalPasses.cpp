// The global passes of the merge after the last song, in their fixed order, up to the version stamp.
#include "document/ElementIds.h"
#include "document/ElementPieces.h"
#include "document/LiveTrackForm.h"
#include "document/LiveVersionRules.h"
#include "document/MasterTrackTransplant.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "lanes/ClickGrooves.h"
#include "merger/ClipSlots.h"
#include "merger/MergeState.h"
#include "merger/OutputRouting.h"
#include "merger/PlacementKeys.h"
#include "merger/TrackRoutings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_set>

namespace ALSMerger::driver {

using tressom::qs;

namespace {

void returnsStep(MergeState& s)
{
    const MergeRequest& o = s.options;
    if (const ReturnPlan* plan = s.plan(); plan && s.returnTemplate) {
        buildFinalReturns(s.tracks, plan->finals, s.returnTemplate, s.counter, s.finalDevices);
        giveBareTracksOffSends(s.tracks, int64_t(plan->finals.size()), s.counter, s.live12());
        padSendsPre(s.liveSet, int64_t(plan->finals.size()));
        routeDirectTracks(s.tracks, o.routing.click, o.routing.guide, s.directTracks);
        return;
    }
    if (s.extraReturns) {
        const std::vector<XMLElement> returns = s.tracks.children("ReturnTrack");
        for (const XMLElement& r : returns) {
            auto name = o.returnNames.constFind(outputTarget(r));
            if (name == o.returnNames.constEnd())
                name = o.returnNames.constFind(surveyedOutputTarget(r));
            if (name != o.returnNames.constEnd())
                MultiTracksImporter::setTrackName(r, *name);
        }
        // Grouped by the targets as the survey listed them: a Live 11 return on
        // "AudioOut/Master" is the list's "AudioOut/Main" entry, and a copied song return is the
        // entry it was copied for, even when its routing has since followed a track's new Id.
        std::map<QString, std::vector<XMLElement>> byTarget;
        for (const XMLElement& r : returns) {
            auto copied = std::find_if(s.extraReturnCopies.begin(), s.extraReturnCopies.end(),
                                       [&](const std::pair<XMLElement, QString>& c) { return c.first == r; });
            byTarget[copied != s.extraReturnCopies.end() ? copied->second : surveyedOutputTarget(r)].push_back(r);
        }
        std::map<QString, int64_t> counters;
        std::vector<XMLElement> taken;
        for (const QString& target : s.returnTargets)
            if (XMLElement r = takeReturnForTarget(target, counters, byTarget))
                taken.push_back(r);
        for (const XMLElement& r : returns)
            s.detach(r);
        for (const XMLElement& r : taken)
            s.tracks.append(r);
        // One return per entry of the list; should an entry find none, the returns actually
        // there decide, so that no track keeps a send to a return that is not there.
        const int64_t count = int64_t(taken.size());
        giveBareTracksOffSends(s.tracks, count, s.counter, s.live12());
        fitSendsToCount(s.tracks, count, s.counter);
        padSendsPre(s.liveSet, count);
        return;
    }
    // Padding copies a send with its level; a track that had none gets its sends off.
    giveBareTracksOffSends(s.tracks, int64_t(s.tracks.children("ReturnTrack").size()), s.counter, s.live12());
    rebuildReturnSends(s.tracks, IdRanges::rebuiltSends);
    padSendsPre(s.liveSet, s.baseReturnCount);
}

void collapseToOneGroup(MergeState& s)
{
    const std::vector<XMLElement> groups = s.tracks.children("GroupTrack");
    if (groups.empty() || !groups.front().attributeOrNull("Id"))
        return;
    const XMLElement first = groups.front();
    const std::string firstId = first.attributeOrNull("Id");

    if (groups.size() > 1) {
        std::unordered_set<std::string> others;
        for (size_t g = 1; g < groups.size(); ++g)
            if (const char* id = groups[g].attributeOrNull("Id"))
                if (firstId != id)
                    others.insert(id);
        for (const XMLElement& track : s.tracks.childElements())
            if (isAudioOrMidi(track))
                if (const char* value = track.firstChild("TrackGroupId").attributeOrNull("Value"); value && others.count(value))
                    assignToGroup(track, firstId);
        for (size_t g = 1; g < groups.size(); ++g)
            s.detach(groups[g]);
    }

    if (XMLElement name = first.firstChild("Name")) {
        name.childOrNew("EffectiveName").setAttribute("Value", "TRACKS");
        name.childOrNew("UserName").setAttribute("Value", "TRACKS");
    }

    std::vector<XMLElement> collected;
    for (const XMLElement& track : s.tracks.childElements()) {
        if (!isAudioOrMidi(track) || trackGroupId(track) != firstId)
            continue;
        std::optional<std::string> name = effectiveName(track);
        if (!name || !isClickOrGuideName(qs(*name)))
            continue;
        setTrackGroupId(track, "-1");
        if (XMLElement routing = track.firstDescendant("AudioOutputRouting"))
            if (routing.firstChild("Target").attributeValue("Value") == std::optional<std::string>("AudioOut/GroupTrack")) {
                routing.childOrNew("Target").setAttribute("Value", "AudioOut/Main");
                routing.childOrNew("UpperDisplayString").setAttribute("Value", "Main");
                routing.childOrNew("LowerDisplayString").setAttribute("Value", "");
            }
        s.detach(track);
        collected.push_back(track);
    }

    // One click and one guide lane per element kind: clips of an audio lane cannot join a MIDI one.
    std::map<std::pair<QString, std::string>, XMLElement> keptByClass;
    std::vector<XMLElement> kept;
    for (const XMLElement& track : collected) {
        const std::pair<QString, std::string> cls { clickOrGuideKind(track).value_or(QStringLiteral("guide")), track.name() };
        auto it = keptByClass.find(cls);
        if (it == keptByClass.end()) {
            keptByClass.emplace(cls, track);
            kept.push_back(track);
            continue;
        }
        XMLElement from = arrangerEventsOf(track);
        XMLElement to = arrangerEventsOf(it->second);
        if (from && to) {
            for (const XMLElement& clip : from.childElements())
                if (clip.is("AudioClip") || clip.is("MidiClip"))
                    to.node().append_copy(clip.node());
            sortClipsByTime(to);
        }
    }

    const bool groupInList = first.node().parent() == s.tracks.node();
    XMLElement previous;
    for (const XMLElement& track : kept) {
        if (groupInList)
            s.tracks.insertBefore(track, first);
        else if (previous)
            s.tracks.insertAfter(track, previous);
        else
            s.tracks.prepend(track);
        previous = track;
    }

    s.tracks.forEachDescendant("LinkedTrackGroupId", [](XMLElement e) { e.setAttribute("Value", "-1"); });
    std::vector<XMLElement> linked;
    s.root.forEachDescendant("LinkedTrackGroups", [&](const XMLElement& groupsElement) {
        for (const XMLElement& g : groupsElement.children("LinkedTrackGroup"))
            linked.push_back(g);
    });
    for (const XMLElement& g : linked)
        s.detach(g);
}

void tempoLeaderFlags(MergeState& s)
{
    // The tracks are read on a few threads for the flags that must change; they change after.
    struct Flags {
        const char* value = "false";
        std::vector<XMLElement> changed;
    };
    const std::vector<XMLElement> tracks = s.tracks.childElements();
    const std::vector<Flags> flags = collectPerElement(tracks, [](const XMLElement& track) {
        Flags found;
        if (isAudioOrMidi(track) && trackGroupId(track) == "-1")
            if (std::optional<std::string> name = effectiveName(track); name && qs(*name).toUpper().contains(QLatin1String("TEMPO")))
                found.value = "true";
        // Both names in one walk of the track.
        track.forEachElement([&](const XMLElement& e) {
            if (const char* name = e.name(); xml_detail::nameIs(name, "IsSongTempoLeader") || xml_detail::nameIs(name, "IsSongTempoMaster"))
                if (const char* current = e.attributeOrNull("Value"); !current || std::strcmp(current, found.value) != 0)
                    found.changed.push_back(e);
        });
        return found;
    });
    for (const Flags& track : flags)
        for (XMLElement e : track.changed)
            e.setAttribute("Value", track.value);
}

// Tracks are fitted at their song's pass; they are checked again on a few threads, and only
// those whose slots no longer fit are fitted here.
void fitAllClipSlots(MergeState& s)
{
    const std::vector<XMLElement> tracks = s.tracks.childElements();
    const std::vector<char> fits
        = collectPerElement(tracks, [&](const XMLElement& track) { return char(clipSlotsFit(track, s.sceneCount, s.live12())); });
    for (size_t i = 0; i < tracks.size(); ++i)
        if (!fits[i])
            fitClipSlots(tracks[i], s.sceneCount, s.live12());
}

std::vector<std::pair<double, double>> laneTempoPoints(const XMLElement& lane)
{
    std::vector<std::pair<double, double>> points;
    for (const XMLElement& e : lane.children("FloatEvent")) {
        const char* time = e.attributeOrNull("Time");
        const char* value = e.attributeOrNull("Value");
        std::optional<double> t = time ? tressom::parseDouble(std::string_view(time)) : std::nullopt;
        std::optional<double> v = value ? tressom::parseDouble(std::string_view(value)) : std::nullopt;
        if (t && v && std::isfinite(*t) && std::isfinite(*v))
            points.emplace_back(*t, *v);
    }
    return points;
}

void removeAll(MergeState& s, const char* name)
{
    std::vector<XMLElement> doomed = s.root.descendants(name);
    // Outer ones first; an inner one inside a removed outer one goes with it.
    for (const XMLElement& e : doomed)
        if (!s.document->isDetached(e))
            s.detach(e);
}

void setNextPointeeId(MergeState& s, int64_t atLeast)
{
    XMLElement next = s.liveSet.firstChild("NextPointeeId");
    if (!next)
        next = s.liveSet.addChild("NextPointeeId");
    const char* current = next.attributeOrNull("Value");
    std::optional<int64_t> value = current ? tressom::parseInt64(std::string_view(current)) : std::nullopt;
    next.setAttribute("Value", std::to_string(std::max(value.value_or(0), atLeast)));
}

void placeTitleClips(MergeState& s)
{
    for (const Title& t : s.titles)
        placeSongTitleClips(s.tracks, t.title, s.counter, t.start, t.length);
}

void finishConsolidation(MergeState& s)
{
    appendMovedClipsToHosts(s.consolidation);
    for (const auto& [key, host] : s.consolidation.hosts)
        if (s.consolidation.movedClips.count(key))
            if (XMLElement events = arrangerEventsOf(host))
                sortClipsByTime(events);
}

// The layout the request asks for: one group, colours, tags and the order of blocks and members.
void applyTrackLayout(MergeState& s)
{
    const MergeRequest& o = s.options;
    if (o.collapseToOneGroup)
        collapseToOneGroup(s);
    if (!o.trackColors.isEmpty())
        applyTrackColors(s.tracks, o.trackColors);
    if (!o.noShiftTag.isEmpty())
        applyNoShiftTags(s.tracks, o.noShiftTag);
    if (o.matchTrackOrder && !o.collapseToOneGroup)
        orderTopLevelBlocks(s.tracks, s.baseOrder);
    if (!o.trackOrder.isEmpty())
        orderGroupMembers(s.tracks, o.trackOrder);
}

void renumberAllIds(MergeState& s)
{
    // Return names hold no Id: they are settled before the one walk that refreshes repeated
    // targets and renumbers. Routings that name a track by its Id follow the track's new number.
    stripReturnLetters(s.tracks);
    const int64_t renumberedHighest = refreshTargetsAndRenumberIds(s.root, s.counter, s.document->heldListsOrNull());
    XMLElement next = s.liveSet.firstChild("NextPointeeId");
    if (!next)
        next = s.liveSet.addChild("NextPointeeId");
    next.setAttribute("Value", std::to_string(renumberedHighest + 1));
    repointMainTrackEnvelopes(s.envelopePairs);
}

void orderTracks(MergeState& s)
{
    if (!s.grouped)
        orderTracksByGroup(s.tracks);
    if (!s.options.controlOrder.isEmpty())
        orderControlTracks(s.tracks, s.options.controlOrder);
}

void routeOutputs(MergeState& s)
{
    if (!s.extraReturns && !s.grouped && !s.plan())
        applyOutputRouting(s.tracks, s.options.routing);
    else if (!s.plan())
        // These modes keep the routing each track came with, but never a group that silences
        // what plays into it.
        openSilentGroups(s.tracks, s.options.routing.stems, true);
}

// Click notes, cuts and warps follow the tempo lane the songs left. The native-tempo marks come
// off in the walk for dangling linked groups: the stems' fitting reads no mark.
void fitClipsToTempo(MergeState& s)
{
    rekeyClickNotes(s.tracks, s.lanes.meter);
    const std::vector<std::pair<double, double>> points = laneTempoPoints(s.lanes.tempo);
    cutClickAudioAtOverlaps(s.tracks, s.timeline.overlapStarts, points);
    warpNativeTempoClipsLeavingMarks(s.tracks, points, s.timeline.songStarts, s.sampleLengths);
    fitAudioClips(s.tracks, s.timeline.crossfades, points, s.sampleLengths);
    clearDanglingLinkedGroupsAndWarpMarks(s.root, s.tracks);
}

void dropLeftovers(MergeState& s)
{
    for (const XMLElement& track : s.clickLoopBaseTracks)
        s.detach(track);
    removeEmptyGroups(s.tracks);
    resetDanglingTrackRoutings(s.root, true, s.document->heldListsOrNull());
    rewarpStemClips(s.tracks, s.sampleLengths);
}

void writeSectionsAndGrooves(MergeState& s)
{
    // A new sections track is a copy of a whole track, devices and all.
    if (const XMLElement source = TemplateSongBuilder::sectionsTrackSource(s.root))
        s.document->restoreHeld(source);
    if (s.sectionColors)
        TemplateSongBuilder::writeSectionClips(s.root, s.sectionColors);
    else
        TemplateSongBuilder::writeSectionClips(s.root);
    mergeGroovePools(s.root, s.grooves);
    clearClickGrooves(s.root);
    trimOverlappingClips(s.tracks);
    if (!s.options.keepLocatorNames)
        TemplateSongBuilder::nameLocatorsFromSections(s.root);
    // Tempo tracks' samples are relinked wherever they sit in the track.
    for (const XMLElement& track : TemplateSongBuilder::tracksWithNamePrefix(QStringLiteral("TEMPO"), s.root))
        s.document->restoreHeld(track);
    TemplateSongBuilder::relinkTempoBlankAudio(s.root);
}

void fitTargetVersion(MergeState& s)
{
    const LiveVersion version = s.options.liveVersion;
    // The base set may come from the other release (a Live 11 first song built for Live 12):
    // its master track is replaced by the target's native one, never left beside a new stamp.
    MasterTrackTransplant::transplant(*s.document, version);
    if (version == LiveVersion::live11)
        LiveVersionRules::clearSelectionFlags(s.root);
    else
        // Its tracks too, never an older track form under the new stamp.
        LiveTrackForm::convert(*s.document);
    LiveVersionRules::resetScales(s.root, version);

    // The sibling pass hands out Ids from the highest one up; Live must not hand them out again.
    setNextPointeeId(s, dedupeSiblingIdsAboveHighest(s.root, s.document->heldListsOrNull()));

    LiveVersions::stamp(*s.document, version);
}

} // namespace

void globalPasses(MergeState& s)
{
    placeTitleClips(s);
    fitAllClipSlots(s);
    tidyLane(s.lanes.tempo, "FloatEvent");
    tidyLane(s.lanes.meter, "EnumEvent");
    returnsStep(s);
    fillMissingIds(s.root, s.counter, s.document->heldListsOrNull());
    finishConsolidation(s);
    applyTrackLayout(s);
    renumberAllIds(s);
    orderTracks(s);
    if (s.options.liveVersion == LiveVersion::live11) {
        LiveVersionRules::writeExpressionLanes(s.root);
        removeAll(s, "MidiEditorLaneModel");
    }
    routeOutputs(s);
    tempoLeaderFlags(s);
    fitClipsToTempo(s);
    dropLeftovers(s);
    writeSectionsAndGrooves(s);
    fitTargetVersion(s);
}

} // namespace ALSMerger::driver
