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

void placeSongTracks(const std::vector<XMLElement>& songTracks, XMLElement tracks, const TemplateMap& userMap,
                     const TemplateMap& songMap, int64_t song, bool apply, TrackClaims* claims,
                     const std::function<void(const Placement&)>& record, const std::optional<SongCrossfade>& crossfade)
{
    // Indexes of the built set, kept up to date while elements are inserted.
    GroupIndex groups = groupsById(tracks);
    QHash<QString, std::string> groupIdByPath;
    QHash<QString, std::string> groupIdByKey;
    FirstTrackByKey firstByKey;
    TracksByKey allByKey;
    for (const XMLElement& child : tracks.childElements()) {
        if (child.is("GroupTrack")) {
            const char* id = child.attributeOrNull("Id");
            if (!id)
                continue;
            const QString path = fullPath(id, groups);
            if (!groupIdByPath.contains(path))
                groupIdByPath.insert(path, id);
            const QString key = trackPathKey(child, groups);
            if (!groupIdByKey.contains(key))
                groupIdByKey.insert(key, id);
        } else if (isAudioOrMidi(child) && trackGroupId(child) != "-1") {
            const QString key = trackPathKey(child, groups);
            if (!firstByKey.contains(key))
                firstByKey.insert(key, child);
            allByKey[key].push_back(child);
        }
    }
    GroupIndex songGroups;
    for (const XMLElement& e : songTracks)
        if (e.is("GroupTrack"))
            if (const char* id = e.attributeOrNull("Id"))
                songGroups[id] = e;

    auto lookup = [&](const XMLElement& e) { return lookupTemplateTarget(trackPathKey(e, songGroups), songMap, userMap); };
    auto pathInBuiltSet = [&](const std::string& groupId) { return groupId == "-1" ? QString() : fullPath(groupId, groups); };

    // Song group → template group, used only to find the template tracks the song's tracks reach by name.
    std::unordered_map<std::string, std::string> songGroupMap;
    for (const XMLElement& e : songTracks) {
        if (!e.is("GroupTrack") || !e.attributeOrNull("Id"))
            continue;
        const std::string g = e.attributeOrNull("Id");
        std::optional<FoundTarget> target = lookup(e);
        if (target && target->target.kind() == TemplateTarget::Kind::group && groupIdByKey.contains(target->target.key())) {
            songGroupMap[g] = groupIdByKey.value(target->target.key());
            continue;
        }
        if (target && target->target.kind() == TemplateTarget::Kind::leaveOut)
            continue;
        const QString path = fullPath(g, songGroups);
        if (groupIdByPath.contains(path))
            songGroupMap[g] = groupIdByPath.value(path);
    }

    QSet<QString> reserved;
    for (const XMLElement& e : songTracks) {
        if (!isAudioOrMidi(e))
            continue;
        std::optional<FoundTarget> target = lookup(e);
        std::optional<std::string> group;
        if (target) {
            if (target->target.kind() == TemplateTarget::Kind::group && groupIdByKey.contains(target->target.key()))
                group = groupIdByKey.value(target->target.key());
        } else if (auto it = songGroupMap.find(trackGroupId(e)); it != songGroupMap.end()) {
            group = it->second;
        }
        if (!group)
            continue;
        const QString candidate = keyIn(fullPath(*group, groups), nameOf(e), qs(e.name()));
        if (firstByKey.contains(candidate))
            reserved.insert(candidate);
    }

    QSet<QString> placed;
    std::unordered_map<std::string, std::string> newGroupMap;
    std::unordered_set<std::string> leftOutGroups;

    auto report = [&](const Placement& p) {
        if (record)
            record(p);
    };

    for (const XMLElement& e : songTracks) {
        const bool isGroup = e.is("GroupTrack");
        if (!isGroup && !isAudioOrMidi(e))
            continue;
        if (isGroup && !e.attributeOrNull("Id"))
            continue;

        Placement p;
        p.song = song;
        p.source = trackPathKey(e, songGroups);
        p.name = nameOf(e);
        p.kind = qs(e.name());
        const std::string ownGroup = trackGroupId(e);
        std::string parent = "-1";
        if (ownGroup != "-1") {
            auto it = newGroupMap.find(ownGroup);
            parent = it != newGroupMap.end() ? it->second : ownGroup;
        }
        // A parent that is not in the built set (a left-out group) would leave a dangling group
        // reference: such elements go to the top level.
        if (parent != "-1" && !groups.count(parent))
            parent = "-1";
        const std::optional<FoundTarget> target = lookupTemplateTarget(p.source, songMap, userMap);
        p.mapped = target.has_value();
        p.perSong = target && target->perSong;
        const TemplateTarget::Kind kind = target ? target->target.kind() : TemplateTarget::Kind::stay;

        if (isGroup) {
            const std::string g = e.attributeOrNull("Id");
            if ((!target && leftOutGroups.count(ownGroup)) || kind == TemplateTarget::Kind::leaveOut) {
                leftOutGroups.insert(g);
                report(p);
                continue;
            }
            if (kind == TemplateTarget::Kind::group && groupIdByKey.contains(target->target.key())) {
                newGroupMap[g] = groupIdByKey.value(target->target.key());
                p.target = target->target.key();
                report(p);
                continue;
            }
            const QString songPath = fullPath(g, songGroups);
            if (groupIdByPath.contains(songPath)) {
                const std::string templateGroup = groupIdByPath.value(songPath);
                newGroupMap[g] = templateGroup;
                if (auto it = groups.find(templateGroup); it != groups.end())
                    p.target = trackPathKey(it->second, groups);
                report(p);
                continue;
            }
            setTrackGroupId(e, parent);
            insertIntoGroupBlock(e, parent, tracks, groups);
            groups[g] = e;
            const QString newPath = fullPath(g, groups);
            if (!groupIdByPath.contains(newPath))
                groupIdByPath.insert(newPath, g);
            newGroupMap[g] = g;
            const QString key = trackPathKey(e, groups);
            if (!groupIdByKey.contains(key))
                groupIdByKey.insert(key, g);
            p.target = key;
            p.added = true;
            report(p);
            continue;
        }

        // Audio or MIDI track: a template track to land on, or a track to insert after.
        XMLElement chosen;
        XMLElement neighbour;
        bool leftOut = false;
        switch (kind) {
        case TemplateTarget::Kind::stay:
            leftOut = leftOutGroups.count(ownGroup) > 0;
            break;
        case TemplateTarget::Kind::leaveOut:
            leftOut = true;
            break;
        case TemplateTarget::Kind::track: {
            const QString& k = target->target.key();
            XMLElement first = firstByKey.value(k);
            if (!first || !first.is(e.name()))
                break;
            if (reserved.contains(k) || placed.contains(k)) {
                p.refused = true;
                p.wanted = k;
                break;
            }
            chosen = pickTemplateTrack(k, firstByKey, allByKey, claims);
            if (!chosen) {
                auto all = allByKey.constFind(k);
                if (all != allByKey.constEnd() && !all->empty())
                    neighbour = all->back();
            }
            break;
        }
        case TemplateTarget::Kind::group: {
            const QString& k = target->target.key();
            if (!groupIdByKey.contains(k))
                break;
            const std::string templateGroup = groupIdByKey.value(k);
            const QString candidate = keyIn(fullPath(templateGroup, groups), p.name, p.kind);
            if (!firstByKey.contains(candidate)) {
                parent = templateGroup;
            } else if (placed.contains(candidate)) {
                p.refused = true;
                p.wanted = k;
            } else {
                parent = templateGroup;
            }
            break;
        }
        }
        if (leftOut) {
            report(p);
            continue;
        }

        const QString newKey = keyIn(pathInBuiltSet(parent), p.name, p.kind);
        enum class Action { land, after, intoGroup } action = Action::intoGroup;
        if (chosen) {
            action = Action::land;
        } else if (neighbour) {
            action = Action::after;
        } else if (!firstByKey.contains(newKey) || placed.contains(newKey)) {
            action = Action::intoGroup;
        } else if ((chosen = pickTemplateTrack(newKey, firstByKey, allByKey, claims))) {
            action = Action::land;
        } else if (auto all = allByKey.constFind(newKey); all != allByKey.constEnd() && !all->empty()) {
            neighbour = all->back();
            action = Action::after;
        }

        if (action == Action::land) {
            if (claims)
                claims->claim(chosen);
            if (apply) {
                XMLElement from = arrangerEventsOf(e);
                XMLElement to = arrangerEventsOf(chosen);
                if (from && to)
                    moveClipsInTimeOrder(from, to, chosen, crossfade);
            }
            const QString key = trackPathKey(chosen, groups);
            placed.insert(key);
            p.target = key;
            report(p);
            continue;
        }
        if (action == Action::after && !isChildOf(neighbour, tracks))
            action = Action::intoGroup;
        if (action == Action::after) {
            setTrackGroupId(e, trackGroupId(neighbour));
            clearLinkedGroup(e);
            tracks.insertAfter(e, neighbour);
        } else {
            setTrackGroupId(e, parent);
            clearLinkedGroup(e);
            insertIntoGroupBlock(e, parent, tracks, groups);
        }
        if (!firstByKey.contains(newKey))
            firstByKey.insert(newKey, e);
        allByKey[newKey].push_back(e);
        if (claims)
            claims->claim(e);
        placed.insert(newKey);
        p.target = newKey;
        p.added = true;
        report(p);
    }
}

} // namespace ALSMerger
