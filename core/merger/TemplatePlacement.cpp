#include "merger/TemplatePlacement.h"

#include "document/TrackElements.h"
#include "foundation/Text.h"
#include "merger/ClipFitting.h"
#include "merger/Placement.h"
#include "foundation/Numbers.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace ALSMerger {

using tressom::qs;

namespace {

constexpr int kMaxGroupDepth = 64;

QString nameOf(const XMLElement& e)
{
    return qs(effectiveName(e).value_or(std::string()));
}

// The full path of a group of the index (its enclosing groups and its own name); empty for "-1".
QString fullPath(const std::string& groupId, const GroupIndex& groups)
{
    return groupPath(groupId, groups).join(QLatin1Char('/'));
}

QString keyIn(const QString& path, const QString& name, const QString& kind)
{
    return path + keySeparator + name + keySeparator + kind;
}

void clearLinkedGroup(const XMLElement& track)
{
    if (XMLElement linked = track.firstChild("LinkedTrackGroupId"))
        linked.setAttribute("Value", "-1");
}

bool isChildOf(const XMLElement& element, const XMLElement& parent)
{
    return element && element.node().parent() == parent.node();
}

using tressom::kSameBeat;

struct ClipSpan {
    XMLElement clip;
    double start = 0;
    double end = 0;
};

std::vector<ClipSpan> clipSpans(const XMLElement& events)
{
    std::vector<ClipSpan> spans;
    for (const XMLElement& clip : events.childElements()) {
        if (!clip.is("AudioClip") && !clip.is("MidiClip"))
            continue;
        const std::optional<double> start = childNumber(clip, "CurrentStart");
        const std::optional<double> end = childNumber(clip, "CurrentEnd");
        if (start && end)
            spans.push_back({ clip, *start, *end });
    }
    std::stable_sort(spans.begin(), spans.end(), [](const ClipSpan& a, const ClipSpan& b) { return a.start < b.start; });
    return spans;
}

// The outgoing clip the crossfade pass fits against this incoming clip (it then ends the one
// and starts the other at the fade end): so it is left whole here.
bool fittedByCrossfade(const ClipSpan& outgoing, const ClipSpan& incoming, const std::vector<ClipSpan>& kept,
                       const std::vector<ClipSpan>& arriving, const XMLElement& track, const SongCrossfade& zone)
{
    const double zoneEnd = zone.start + zone.length;
    auto isOutgoing = [&](const ClipSpan& c) {
        return c.clip.is("AudioClip") && c.start < zone.start - 1 && c.end > zone.start + 1;
    };
    auto nearZoneStart = [&](const ClipSpan& c) { return std::abs(c.start - zone.start) <= 1; };
    if (!isGroupedStemTrack(track) || !incoming.clip.is("AudioClip") || !isOutgoing(outgoing) || !nearZoneStart(incoming))
        return false;
    for (const ClipSpan& c : kept) {
        // The pass takes the latest outgoing clip, and the first clip near the zone start as incoming.
        if (c.clip != outgoing.clip && isOutgoing(c) && c.start >= outgoing.start)
            return false;
        if (nearZoneStart(c) && c.start < incoming.start)
            return false;
    }
    // The outgoing clip ends at most at the zone's end: no other clip of the song may start before.
    for (const ClipSpan& c : arriving)
        if (c.clip != incoming.clip && c.start >= incoming.start && c.start < zoneEnd - kSameBeat)
            return false;
    return true;
}

// Live plays one clip at a time on a track. On a track that songs share, the clips of earlier
// songs give way to the arriving song's: one that starts under an arriving clip is never heard
// and goes (its start cannot move without rewriting where its sample plays), one running into
// an arriving clip ends where that clip starts, unless the crossfade pass fits the two.
void clearWayForArrivingClips(const XMLElement& from, const XMLElement& to, const XMLElement& track,
                              const std::optional<SongCrossfade>& crossfade)
{
    const std::vector<ClipSpan> arriving = clipSpans(from);
    if (arriving.empty())
        return;
    std::vector<ClipSpan> kept;
    for (const ClipSpan& c : clipSpans(to)) {
        const bool underArriving = std::any_of(arriving.begin(), arriving.end(), [&](const ClipSpan& a) {
            return c.start >= a.start - kSameBeat && c.start < a.end - kSameBeat;
        });
        if (underArriving)
            to.node().remove_child(c.clip.node());
        else
            kept.push_back(c);
    }
    for (const ClipSpan& c : kept) {
        auto next = std::find_if(arriving.begin(), arriving.end(), [&](const ClipSpan& a) { return a.start > c.start + kSameBeat; });
        if (next == arriving.end() || !(c.end > next->start + kSameBeat))
            continue;
        if (crossfade && fittedByCrossfade(c, *next, kept, arriving, track, *crossfade))
            continue;
        endClipAt(c.clip, next->start);
    }
}

// Moves the song track's arrangement clips to the template track's: the song track is the song's
// own copy, so a second copy of its clips (most of a song's memory) would only be thrown away.
// Tracks shared by all songs can already hold clips of an earlier song that start after an
// overlapping song's first clip; Live drops clips out of time order, so the container is then put
// back in order (stable, equal times keep their order).
void moveClipsInTimeOrder(const XMLElement& from, const XMLElement& to, const XMLElement& track,
                          const std::optional<SongCrossfade>& crossfade)
{
    clearWayForArrivingClips(from, to, track, crossfade);
    bool appended = false;
    for (const XMLElement& clip : from.childElements())
        if (clip.is("AudioClip") || clip.is("MidiClip")) {
            // A track of another document cannot give its nodes away; it is copied from.
            if (!to.node().append_move(clip.node()))
                to.node().append_copy(clip.node());
            appended = true;
        }
    if (appended)
        sortClipsByTime(to);
}

} // namespace

std::optional<FoundTarget> lookupTemplateTarget(const QString& key, const TemplateMap& songMap, const TemplateMap& userMap)
{
    if (auto it = songMap.constFind(key); it != songMap.constEnd()) {
        if (it->kind() == TemplateTarget::Kind::stay)
            return std::nullopt;
        return FoundTarget { *it, true };
    }
    if (auto it = userMap.constFind(key); it != userMap.constEnd()) {
        if (it->kind() == TemplateTarget::Kind::stay)
            return std::nullopt;
        return FoundTarget { *it, false };
    }
    return std::nullopt;
}

XMLElement pickTemplateTrack(const QString& key, const FirstTrackByKey& first, const TracksByKey& all,
                             const TrackClaims* claims)
{
    if (!claims)
        return first.value(key);
    auto it = all.constFind(key);
    if (it == all.constEnd())
        return {};
    for (const XMLElement& track : *it)
        if (!claims->isTaken(track))
            return track;
    return {};
}

bool isInGroup(const XMLElement& element, const std::string& groupId, const GroupIndex& groups)
{
    if (const char* id = element.attributeOrNull("Id"); id && groupId == id)
        return true;
    std::string current = trackGroupId(element);
    for (int step = 0; step < kMaxGroupDepth && current != "-1"; ++step) {
        if (current == groupId)
            return true;
        auto it = groups.find(current);
        if (it == groups.end())
            return false;
        current = trackGroupId(it->second);
    }
    return false;
}

void insertIntoGroupBlock(const XMLElement& track, const std::string& groupId, XMLElement tracks, const GroupIndex& groups)
{
    if (groupId != "-1") {
        for (pugi::xml_node n = tracks.node().last_child(); n; n = n.previous_sibling()) {
            if (n.type() != pugi::node_element || n == track.node())
                continue;
            if (isInGroup(XMLElement(n), groupId, groups)) {
                tracks.insertAfter(track, XMLElement(n));
                return;
            }
        }
    }
    if (XMLElement firstReturn = tracks.firstChild("ReturnTrack"); firstReturn && firstReturn != track)
        tracks.insertBefore(track, firstReturn);
    else
        tracks.append(track);
}

std::vector<TemplateTrackRow> templateTrackRows(const XMLElement& tracks)
{
    const GroupIndex groups = groupsById(tracks);
    std::vector<TemplateTrackRow> rows;
    for (const XMLElement& child : tracks.childElements()) {
        if (child.is("ReturnTrack"))
            continue;
        rows.push_back({ child, trackPathKey(child, groups), int64_t(groupPath(trackGroupId(child), groups).size()) });
    }
    return rows;
}

namespace {

// The built set's track list indexed (kept up to date while elements are inserted), the song's
// groups, and what the song's elements have reached so far.
struct SongTrackPlacement {
    SongTrackPlacement(const XMLElement& tracks, const TemplateMap& userMap, const TemplateMap& songMap, TrackClaims* claims)
        : tracks(tracks), userMap(userMap), songMap(songMap), claims(claims)
    {
    }

    XMLElement tracks;
    const TemplateMap& userMap;
    const TemplateMap& songMap;
    TrackClaims* claims;
    GroupIndex groups;
    QHash<QString, std::string> groupIdByPath;
    QHash<QString, std::string> groupIdByKey;
    FirstTrackByKey firstByKey;
    TracksByKey allByKey;
    GroupIndex songGroups;
    // Song group → template group, used only to find the template tracks the song's tracks reach by name.
    std::unordered_map<std::string, std::string> songGroupMap;
    // Template tracks song tracks reach by name: a song track mapped there is refused.
    QSet<QString> reserved;
    QSet<QString> placed;
    // Song group → the group of the built set it went into (itself when inserted).
    std::unordered_map<std::string, std::string> newGroupMap;
    std::unordered_set<std::string> leftOutGroups;

    std::optional<FoundTarget> targetOf(const XMLElement& e) const
    {
        return lookupTemplateTarget(trackPathKey(e, songGroups), songMap, userMap);
    }
    QString pathInBuiltSet(const std::string& groupId) const { return groupId == "-1" ? QString() : fullPath(groupId, groups); }
};

// One song element on its way: its placement record, where it would go and what maps it.
struct ElementPlacement {
    Placement p;
    std::string ownGroup;
    std::string parent = "-1";
    std::optional<FoundTarget> target;
    TemplateTarget::Kind kind = TemplateTarget::Kind::stay;
};

// A song track's landing: a template track, else a track to insert after, else into its parent group.
struct TrackLanding {
    XMLElement chosen;
    XMLElement neighbour;
    bool leftOut = false;
};

enum class TrackAction { land, after, intoGroup };

template <class Map, class Value>
void insertIfAbsent(Map& map, const QString& key, const Value& value)
{
    if (!map.contains(key))
        map.insert(key, value);
}

void indexBuiltSet(SongTrackPlacement& s)
{
    s.groups = groupsById(s.tracks);
    for (const XMLElement& child : s.tracks.childElements()) {
        if (child.is("GroupTrack")) {
            const char* id = child.attributeOrNull("Id");
            if (!id)
                continue;
            insertIfAbsent(s.groupIdByPath, fullPath(id, s.groups), std::string(id));
            insertIfAbsent(s.groupIdByKey, trackPathKey(child, s.groups), std::string(id));
        } else if (isAudioOrMidi(child) && trackGroupId(child) != "-1") {
            const QString key = trackPathKey(child, s.groups);
            insertIfAbsent(s.firstByKey, key, child);
            s.allByKey[key].push_back(child);
        }
    }
}

void indexSongGroups(SongTrackPlacement& s, const std::vector<XMLElement>& songTracks)
{
    for (const XMLElement& e : songTracks)
        if (e.is("GroupTrack"))
            if (const char* id = e.attributeOrNull("Id"))
                s.songGroups[id] = e;
}

void mapSongGroups(SongTrackPlacement& s, const std::vector<XMLElement>& songTracks)
{
    for (const XMLElement& e : songTracks) {
        if (!e.is("GroupTrack") || !e.attributeOrNull("Id"))
            continue;
        const std::string g = e.attributeOrNull("Id");
        std::optional<FoundTarget> target = s.targetOf(e);
        if (target && target->target.kind() == TemplateTarget::Kind::group && s.groupIdByKey.contains(target->target.key())) {
            s.songGroupMap[g] = s.groupIdByKey.value(target->target.key());
            continue;
        }
        if (target && target->target.kind() == TemplateTarget::Kind::leaveOut)
            continue;
        const QString path = fullPath(g, s.songGroups);
        if (s.groupIdByPath.contains(path))
            s.songGroupMap[g] = s.groupIdByPath.value(path);
    }
}

void reserveTracksReachedByName(SongTrackPlacement& s, const std::vector<XMLElement>& songTracks)
{
    for (const XMLElement& e : songTracks) {
        if (!isAudioOrMidi(e))
            continue;
        std::optional<FoundTarget> target = s.targetOf(e);
        std::optional<std::string> group;
        if (target) {
            if (target->target.kind() == TemplateTarget::Kind::group && s.groupIdByKey.contains(target->target.key()))
                group = s.groupIdByKey.value(target->target.key());
        } else if (auto it = s.songGroupMap.find(trackGroupId(e)); it != s.songGroupMap.end()) {
            group = it->second;
        }
        if (!group)
            continue;
        const QString candidate = keyIn(fullPath(*group, s.groups), nameOf(e), qs(e.name()));
        if (s.firstByKey.contains(candidate))
            s.reserved.insert(candidate);
    }
}

ElementPlacement startPlacement(const SongTrackPlacement& s, const XMLElement& e, int64_t song)
{
    ElementPlacement el;
    el.p.song = song;
    el.p.source = trackPathKey(e, s.songGroups);
    el.p.name = nameOf(e);
    el.p.kind = qs(e.name());
    el.ownGroup = trackGroupId(e);
    if (el.ownGroup != "-1") {
        auto it = s.newGroupMap.find(el.ownGroup);
        el.parent = it != s.newGroupMap.end() ? it->second : el.ownGroup;
    }
    // A parent that is not in the built set (a left-out group) would leave a dangling group
    // reference: such elements go to the top level.
    if (el.parent != "-1" && !s.groups.count(el.parent))
        el.parent = "-1";
    el.target = lookupTemplateTarget(el.p.source, s.songMap, s.userMap);
    el.p.mapped = el.target.has_value();
    el.p.perSong = el.target && el.target->perSong;
    el.kind = el.target ? el.target->target.kind() : TemplateTarget::Kind::stay;
    return el;
}

// A song group is left out, merges into a template group (mapped there or of the same path),
// or is inserted into its parent's block.
void placeGroup(SongTrackPlacement& s, const XMLElement& e, ElementPlacement& el)
{
    const std::string g = e.attributeOrNull("Id");
    if ((!el.target && s.leftOutGroups.count(el.ownGroup)) || el.kind == TemplateTarget::Kind::leaveOut) {
        s.leftOutGroups.insert(g);
        return;
    }
    if (el.kind == TemplateTarget::Kind::group && s.groupIdByKey.contains(el.target->target.key())) {
        s.newGroupMap[g] = s.groupIdByKey.value(el.target->target.key());
        el.p.target = el.target->target.key();
        return;
    }
    const QString songPath = fullPath(g, s.songGroups);
    if (s.groupIdByPath.contains(songPath)) {
        const std::string templateGroup = s.groupIdByPath.value(songPath);
        s.newGroupMap[g] = templateGroup;
        if (auto it = s.groups.find(templateGroup); it != s.groups.end())
            el.p.target = trackPathKey(it->second, s.groups);
        return;
    }
    setTrackGroupId(e, el.parent);
    insertIntoGroupBlock(e, el.parent, s.tracks, s.groups);
    s.groups[g] = e;
    insertIfAbsent(s.groupIdByPath, fullPath(g, s.groups), g);
    s.newGroupMap[g] = g;
    const QString key = trackPathKey(e, s.groups);
    insertIfAbsent(s.groupIdByKey, key, g);
    el.p.target = key;
    el.p.added = true;
}

// Where the song track's mapping sends it: a template track to land on (or to insert after when
// all are claimed), a template group, or nowhere; a target another track holds is refused.
TrackLanding landingOfMapping(SongTrackPlacement& s, const XMLElement& e, ElementPlacement& el)
{
    TrackLanding landing;
    switch (el.kind) {
    case TemplateTarget::Kind::stay:
        landing.leftOut = s.leftOutGroups.count(el.ownGroup) > 0;
        break;
    case TemplateTarget::Kind::leaveOut:
        landing.leftOut = true;
        break;
    case TemplateTarget::Kind::track: {
        const QString& k = el.target->target.key();
        XMLElement first = s.firstByKey.value(k);
        if (!first || !first.is(e.name()))
            break;
        if (s.reserved.contains(k) || s.placed.contains(k)) {
            el.p.refused = true;
            el.p.wanted = k;
            break;
        }
        landing.chosen = pickTemplateTrack(k, s.firstByKey, s.allByKey, s.claims);
        if (!landing.chosen) {
            auto all = s.allByKey.constFind(k);
            if (all != s.allByKey.constEnd() && !all->empty())
                landing.neighbour = all->back();
        }
        break;
    }
    case TemplateTarget::Kind::group: {
        const QString& k = el.target->target.key();
        if (!s.groupIdByKey.contains(k))
            break;
        const std::string templateGroup = s.groupIdByKey.value(k);
        const QString candidate = keyIn(fullPath(templateGroup, s.groups), el.p.name, el.p.kind);
        if (s.placed.contains(candidate) && s.firstByKey.contains(candidate)) {
            el.p.refused = true;
            el.p.wanted = k;
        } else {
            el.parent = templateGroup;
        }
        break;
    }
    }
    return landing;
}

// Without a landing of its mapping, the song track lands on a free template track of its own
// key, goes after the last one of them, or into its parent group.
TrackAction actionOf(const SongTrackPlacement& s, TrackLanding& landing, const QString& newKey)
{
    if (landing.chosen)
        return TrackAction::land;
    if (landing.neighbour)
        return TrackAction::after;
    if (!s.firstByKey.contains(newKey) || s.placed.contains(newKey))
        return TrackAction::intoGroup;
    if ((landing.chosen = pickTemplateTrack(newKey, s.firstByKey, s.allByKey, s.claims)))
        return TrackAction::land;
    if (auto all = s.allByKey.constFind(newKey); all != s.allByKey.constEnd() && !all->empty()) {
        landing.neighbour = all->back();
        return TrackAction::after;
    }
    return TrackAction::intoGroup;
}

void landOnTemplateTrack(SongTrackPlacement& s, const XMLElement& e, const XMLElement& chosen, Placement& p, bool apply,
                         const std::optional<SongCrossfade>& crossfade)
{
    if (s.claims)
        s.claims->claim(chosen);
    if (apply) {
        XMLElement from = arrangerEventsOf(e);
        XMLElement to = arrangerEventsOf(chosen);
        if (from && to)
            moveClipsInTimeOrder(from, to, chosen, crossfade);
    }
    const QString key = trackPathKey(chosen, s.groups);
    s.placed.insert(key);
    p.target = key;
}

void insertSongTrack(SongTrackPlacement& s, const XMLElement& e, TrackAction action, const XMLElement& neighbour,
                     const std::string& parent, const QString& newKey, Placement& p)
{
    if (action == TrackAction::after && !isChildOf(neighbour, s.tracks))
        action = TrackAction::intoGroup;
    if (action == TrackAction::after) {
        setTrackGroupId(e, trackGroupId(neighbour));
        clearLinkedGroup(e);
        s.tracks.insertAfter(e, neighbour);
    } else {
        setTrackGroupId(e, parent);
        clearLinkedGroup(e);
        insertIntoGroupBlock(e, parent, s.tracks, s.groups);
    }
    insertIfAbsent(s.firstByKey, newKey, e);
    s.allByKey[newKey].push_back(e);
    if (s.claims)
        s.claims->claim(e);
    s.placed.insert(newKey);
    p.target = newKey;
    p.added = true;
}

void placeTrack(SongTrackPlacement& s, const XMLElement& e, ElementPlacement& el, bool apply,
                const std::optional<SongCrossfade>& crossfade)
{
    TrackLanding landing = landingOfMapping(s, e, el);
    if (landing.leftOut)
        return;
    const QString newKey = keyIn(s.pathInBuiltSet(el.parent), el.p.name, el.p.kind);
    const TrackAction action = actionOf(s, landing, newKey);
    if (action == TrackAction::land)
        landOnTemplateTrack(s, e, landing.chosen, el.p, apply, crossfade);
    else
        insertSongTrack(s, e, action, landing.neighbour, el.parent, newKey, el.p);
}

} // namespace

void placeSongTracks(const std::vector<XMLElement>& songTracks, XMLElement tracks, const TemplateMap& userMap,
                     const TemplateMap& songMap, int64_t song, bool apply, TrackClaims* claims,
                     const std::function<void(const Placement&)>& record, const std::optional<SongCrossfade>& crossfade)
{
    SongTrackPlacement s(tracks, userMap, songMap, claims);
    indexBuiltSet(s);
    indexSongGroups(s, songTracks);
    mapSongGroups(s, songTracks);
    reserveTracksReachedByName(s, songTracks);
    for (const XMLElement& e : songTracks) {
        const bool isGroup = e.is("GroupTrack");
        if (!isGroup && !isAudioOrMidi(e))
            continue;
        if (isGroup && !e.attributeOrNull("Id"))
            continue;
        ElementPlacement el = startPlacement(s, e, song);
        if (isGroup)
            placeGroup(s, e, el);
        else
            placeTrack(s, e, el, apply, crossfade);
        if (record)
            record(el.p);
    }
}

} // namespace ALSMerger
