/*
 * Rewrites the sends of tracks so that their TrackSendHolder lists line up, position by position,
 * with the return tracks of the built set, and builds those return tracks. The work goes one of
 * two ways: rebuildHolders replaces the list by clones of its last holder under a level rule,
 * while fitSends, padSends and rebuildReturnSends keep the old holders and cut or extend the tail.
 * Envelopes follow the sends they drive or go with them. With a return plan, prepareSongPaths must
 * run on a song's elements before mapSongTrackSends, because the second replaces the holders whose
 * levels the first reads.
 */
#include "merger/Returns.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/OutputRouting.h"
#include "merger/PlacementKeys.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

namespace ALSMerger {

namespace {

XMLElement sendsOf(const XMLElement& track)
{
    return track.element("DeviceChain/Mixer/Sends");
}

// A holder without a level counts as off, so callers compare levels without a missing case. The
// text is handed on as it stands, so a level that moves to another send is not reformatted through
// a double.
std::string levelOf(const XMLElement& holder)
{
    const char* value = holder.element("Send/Manual").attributeOrNull("Value");
    return value ? std::string(value) : std::string(kSendOff);
}

// pugixml frees the whole subtree here, so handles into it are dead afterwards. Callers read Ids
// and levels, and make their copies, before they call this.
void removeNode(const XMLElement& e)
{
    e.node().parent().remove_child(e.node());
}

void setIdText(XMLElement element, const std::string& id)
{
    if (element)
        element.setAttribute("Id", id);
}

// What a rebuilt send takes over from the old ones: its level, and the old send (by position)
// whose automation it carries on, if any.
struct SendSource {
    std::string level;
    std::optional<size_t> from;
};

// Envelopes of the track (and of its clips) that drive a send of `oldHolders` are pointed at the
// send that carries it on (`sourceOfNew[j]` names the old send of new send j), or removed when no
// send carries it on; otherwise they would drive a target that is no longer there.
void carrySendEnvelopes(const XMLElement& track, const std::vector<XMLElement>& oldHolders,
                        const std::vector<XMLElement>& newHolders, const std::vector<std::optional<size_t>>& sourceOfNew)
{
    static const char* const kinds[] = { "AutomationTarget", "ModulationTarget" };
    // Target Id to (position of the old send, index into `kinds`). The kind is kept so that an
    // envelope on an automation target moves to the new automation target, not to the modulation
    // one.
    std::unordered_map<std::string, std::pair<size_t, int>> oldTargets;
    for (size_t i = 0; i < oldHolders.size(); ++i)
        for (int k = 0; k < 2; ++k)
            if (const char* id = oldHolders[i].element(std::string("Send/") + kinds[k]).attributeOrNull("Id"))
                oldTargets.emplace(id, std::make_pair(i, k));
    if (oldTargets.empty())
        return;
    // An envelope has a single pointee, so when several new sends name the same old one, the first
    // of them carries it on. With `sourceOfNew` {2, nothing, 2}, old send 2 is carried by new send
    // 0 alone.
    std::unordered_map<size_t, size_t> carrierOf;
    for (size_t j = 0; j < sourceOfNew.size() && j < newHolders.size(); ++j)
        if (sourceOfNew[j] && !carrierOf.count(*sourceOfNew[j]))
            carrierOf.emplace(*sourceOfNew[j], j);
    // Envelopes are collected here and removed after the walk, since taking nodes out during it
    // would pull them from under the traversal.
    std::vector<XMLElement> doomed;
    track.forEachDescendant("PointeeId", [&](const XMLElement& pointee) {
        const char* value = pointee.attributeOrNull("Value");
        auto old = value ? oldTargets.find(value) : oldTargets.end();
        if (old == oldTargets.end())
            return;
        auto carrier = carrierOf.find(old->second.first);
        // Null in two cases: no new send carries the old one on, or the carrier has no target of
        // this kind. The envelope goes in both.
        const char* fresh = carrier == carrierOf.end()
            ? nullptr
            : newHolders[carrier->second].element(std::string("Send/") + kinds[old->second.second]).attributeOrNull("Id");
        if (fresh)
            XMLElement(pointee).setAttribute("Value", fresh);
        else if (XMLElement envelope = pointee.parent().parent())
            doomed.push_back(envelope);
    });
    for (const XMLElement& envelope : doomed)
        if (envelope.parent())
            removeNode(envelope);
}

// Removes the last holders beyond `count`, and the envelopes that drove them.
void trimHolders(const XMLElement& track, std::vector<XMLElement>& holders, int64_t count)
{
    std::vector<XMLElement> removed;
    // A negative `count` acts as 0 and removes all holders. The caller's vector shrinks too, so on
    // return it lists just the holders still in the track, and its last entry can serve as a model
    // for copies.
    while (int64_t(holders.size()) > std::max<int64_t>(count, 0)) {
        removed.push_back(holders.back());
        holders.pop_back();
    }
    // Must come before the nodes are removed, as it reads their target Ids. With empty lists for
    // the new sends nothing carries on, so the envelopes on the removed sends go.
    carrySendEnvelopes(track, removed, {}, {});
    for (const XMLElement& holder : removed)
        removeNode(holder);
}

// Replaces the holders of the track by `count` copies of its last holder: holder j gets Id j,
// fresh target Ids and the level the rule gives for j.
void rebuildHolders(const XMLElement& track, int64_t count, int64_t& counter, const std::function<SendSource(int64_t)>& rule)
{
    XMLElement sends = sendsOf(track);
    if (!sends)
        return;
    // The list is taken before copies are appended, so it stays limited to the old holders. A
    // track without a holder has no model to clone and is left alone; giveOffSendsIfBare is the
    // way to give such a track its first sends.
    const std::vector<XMLElement> old = sends.children("TrackSendHolder");
    if (old.empty())
        return;
    const XMLElement model = old.back();
    std::vector<XMLElement> fresh;
    std::vector<std::optional<size_t>> sources;
    for (int64_t j = 0; j < count; ++j) {
        // Copies go in behind the old holders, which stay until the end because the last one is
        // the model and their target Ids are still needed. Removing the old ones then leaves the
        // copies in order.
        XMLElement copy(sends.node().append_copy(model.node()));
        copy.setAttribute("Id", std::to_string(j));
        fresh.push_back(copy);
        XMLElement send = copy.firstChild("Send");
        if (!send) {
            // An entry is added even for a holder without a Send, so that `fresh` and `sources`
            // stay parallel by index.
            sources.push_back(std::nullopt);
            continue;
        }
        // Two fresh Ids whether or not both targets are there.
        const std::string target = nextId(counter);
        const std::string modulation = nextId(counter);
        setIdText(send.firstChild("AutomationTarget"), target);
        setIdText(send.firstChild("ModulationTarget"), modulation);
        SendSource source = rule(j);
        send.childOrNew("Manual").setAttribute("Value", source.level);
        sources.push_back(source.from);
    }
    // Old and new target Ids must both be in the tree at this point: the old ones to recognise the
    // envelopes, the new ones to point them at. Hence after the loop and before the removal.
    carrySendEnvelopes(track, old, fresh, sources);
    for (const XMLElement& holder : old)
        removeNode(holder);
}

// Run after holders were cut or appended: a copied holder repeats the Id of its model until this
// numbers it by position.
void numberHolders(const XMLElement& sends)
{
    int64_t i = 0;
    for (XMLElement holder : sends.children("TrackSendHolder"))
        holder.setAttribute("Id", std::to_string(i++));
}

double levelNumber(const std::string& text)
{
    // Unreadable text and NaN both become 0. A NaN let through would make each comparison false,
    // so once chosen as the loudest level it could not be displaced by a louder one.
    std::optional<double> v = tressom::parseDouble(std::string_view(text));
    return v && !std::isnan(*v) ? *v : 0.0;
}

// A send as Live writes one that is switched off: the lowest level, fresh target Ids.
void appendOffHolder(XMLElement sends, int64_t id, int64_t& counter, bool live12)
{
    XMLElement holder = sends.addChild("TrackSendHolder");
    holder.setAttribute("Id", std::to_string(id));
    XMLElement send = holder.addChild("Send");
    send.addChild("LomId").setAttribute("Value", "0");
    send.addChild("Manual").setAttribute("Value", kSendOff);
    XMLElement range = send.addChild("MidiControllerRange");
    range.addChild("Min").setAttribute("Value", kSendOff);
    range.addChild("Max").setAttribute("Value", sendFullLevel);
    for (const char* name : { "AutomationTarget", "ModulationTarget" }) {
        XMLElement target = send.addChild(name);
        target.setAttribute("Id", nextId(counter));
        target.addChild("LockEnvelope").setAttribute("Value", "0");
    }
    // The switch has two spellings. sendIsOn and setSendFull look for both, so a change to the
    // names here has to be made there as well.
    holder.addChild(live12 ? "EnabledByUser" : "Active").setAttribute("Value", "true");
}

} // namespace

bool giveOffSendsIfBare(const XMLElement& track, int64_t count, int64_t& counter, bool live12)
{
    XMLElement sends = sendsOf(track);
    // One existing holder is enough to leave the track as it is, so a second call adds nothing.
    if (!sends || sends.firstChild("TrackSendHolder"))
        return false;
    for (int64_t j = 0; j < count; ++j)
        appendOffHolder(sends, j, counter, live12);
    return count > 0;
}

void giveBareTracksOffSends(const XMLElement& tracks, int64_t count, int64_t& counter, bool live12)
{
    for (const XMLElement& track : tracks.childElements())
        giveOffSendsIfBare(track, count, counter, live12);
}

void sendToOneReturn(const XMLElement& track, int64_t index, int64_t count, int64_t& counter)
{
    routeToSendsOnly(track);
    // An index of -1 equals no `j`, which turns all sends off. With index 1 and count 3 the levels
    // are off, full, off. No source is named, so envelopes on the old sends are removed rather
    // than left to move the new levels.
    rebuildHolders(track, count, counter, [&](int64_t j) { return SendSource { j == index ? sendFullLevel : kSendOff, std::nullopt }; });
}

void remapSends(const XMLElement& track, const QMap<int64_t, int64_t>& map, int64_t count, int64_t& counter)
{
    XMLElement sends = sendsOf(track);
    if (!sends)
        return;
    // Final index → (number, text, position) of the loudest old send mapped to it; earlier wins ties.
    struct Best {
        double number;
        std::string level;
        size_t from;
    };
    // With the map {0→1, 2→1} and old levels 0.5 and 0.8, best[1] becomes (0.8, "0.8", 2): final 1
    // gets the level and the envelopes of old send 2, and the envelopes of old send 0 are removed.
    std::map<int64_t, Best> best;
    size_t i = 0;
    for (const XMLElement& holder : sends.children("TrackSendHolder")) {
        // Counted for unmapped sends too, because the map's keys are positions among all of the
        // song's returns.
        const size_t position = i++;
        auto it = map.constFind(int64_t(position));
        if (it == map.constEnd())
            continue;
        const std::string level = levelOf(holder);
        const double number = levelNumber(level);
        auto found = best.find(*it);
        if (found == best.end() || number > found->second.number)
            best[*it] = { number, level, position };
    }
    // A final that no old send maps to is not in `best` and gets a send that is off.
    rebuildHolders(track, count, counter, [&](int64_t j) {
        auto it = best.find(j);
        return it != best.end() ? SendSource { it->second.level, it->second.from } : SendSource { kSendOff, std::nullopt };
    });
}

void remapSendsByTarget(const XMLElement& track, const std::vector<QString>& songTargets,
                        const std::vector<QString>& allTargets, int64_t& counter,
                        const std::vector<std::optional<QString>>& songKeys, const std::vector<std::optional<QString>>& allKeys)
{
    XMLElement sends = sendsOf(track);
    if (!sends)
        return;
    // The key lists may be shorter than the target lists, and are empty by default; a position
    // past the end reads as an unknown key.
    const auto keyOf = [](const std::vector<std::optional<QString>>& keys, size_t i) {
        return i < keys.size() ? keys[i] : std::nullopt;
    };
    // Each song return to one built return of its output: of its name first, else in order.
    std::vector<std::optional<SendSource>> sources(allTargets.size());
    const std::vector<XMLElement> holders = sends.children("TrackSendHolder");
    // A send beyond the known targets has no output to match, and a target beyond the sends has no
    // level to give, so both are left out.
    const size_t count = std::min(holders.size(), songTargets.size());
    std::vector<char> placed(count, 0);
    // The pass by name runs over all song returns before any is placed in order, so that an
    // unnamed one cannot take a return that another matches by name. Say both lists hold output A
    // twice, the song's keys are {nothing, x} and the built ones {x, y}: song return 1 takes built
    // return 0 first, then song return 0 gets built return 1.
    for (const bool byName : { true, false })
        for (size_t i = 0; i < count; ++i) {
            const std::optional<QString> key = keyOf(songKeys, i);
            if (placed[i] || (byName && !key))
                continue;
            for (size_t j = 0; j < allTargets.size(); ++j)
                if (!sources[j] && allTargets[j] == songTargets[i] && (!byName || keyOf(allKeys, j) == key)) {
                    sources[j] = SendSource { levelOf(holders[i]), i };
                    placed[i] = 1;
                    break;
                }
        }
    rebuildHolders(track, int64_t(allTargets.size()), counter, [&](int64_t j) {
        // A built return that no song return was placed on gets a send that is off.
        return sources[size_t(j)].value_or(SendSource { kSendOff, std::nullopt });
    });
}

std::vector<std::optional<QString>> returnKeysOf(const XMLElement& tracks)
{
    std::vector<std::optional<QString>> keys;
    for (const XMLElement& r : tracks.children("ReturnTrack")) {
        // Whether a name attribute exists is what counts, not whether its text is empty. A return
        // without one still gets an entry, so the keys stay aligned with the returns, and
        // remapSendsByTarget places it in order.
        const bool named = r.element("Name/EffectiveName").attributeOrNull("Value") || r.element("Name/UserName").attributeOrNull("Value");
        keys.push_back(named ? std::optional<QString>(returnMatchKey(r)) : std::nullopt);
    }
    return keys;
}

void padSends(const XMLElement& track, int64_t count, int64_t& counter)
{
    // Looks for the first Mixer anywhere below the track, where sendsOf follows one fixed path.
    XMLElement sends = track.firstDescendant("Mixer").firstChild("Sends");
    if (!sends)
        return;
    std::vector<XMLElement> holders = sends.children("TrackSendHolder");
    if (holders.empty())
        return;
    const XMLElement model = holders.back();
    for (int64_t n = int64_t(holders.size()); n < count; ++n) {
        // The added sends repeat the last send's level.
        XMLElement copy(sends.node().append_copy(model.node()));
        // These holders take their Id from the counter, not from their position, and this function
        // does not renumber the list afterwards as fitSends does.
        copy.setAttribute("Id", nextId(counter));
        if (XMLElement send = copy.firstChild("Send")) {
            const std::string target = nextId(counter);
            const std::string modulation = nextId(counter);
            setIdText(send.firstChild("AutomationTarget"), target);
            setIdText(send.firstChild("ModulationTarget"), modulation);
        }
    }
    // The copies are not in `holders`, so after padding its size is still below `count` and
    // nothing is cut. This step acts just when the track had too many sends.
    trimHolders(track, holders, count);
}

void fitSends(const XMLElement& track, int64_t count, int64_t& counter)
{
    XMLElement sends = sendsOf(track);
    if (!sends)
        return;
    std::vector<XMLElement> holders = sends.children("TrackSendHolder");
    // Cutting comes first, so the model below is a holder that stays. If the cut leaves none,
    // `count` is 0 or less and nothing has to be added either.
    trimHolders(track, holders, count);
    if (!holders.empty()) {
        const XMLElement model = holders.back();
        for (int64_t n = int64_t(holders.size()); n < count; ++n) {
            XMLElement copy(sends.node().append_copy(model.node()));
            if (XMLElement send = copy.firstChild("Send")) {
                const std::string target = nextId(counter);
                const std::string modulation = nextId(counter);
                setIdText(send.firstChild("AutomationTarget"), target);
                setIdText(send.firstChild("ModulationTarget"), modulation);
                // The copy came with the model's level, which would send the track to a return it
                // never fed.
                send.childOrNew("Manual").setAttribute("Value", kSendOff);
            }
        }
    }
    numberHolders(sends);
}

void fitSendsToCount(const XMLElement& tracks, int64_t count, int64_t& counter)
{
    for (const XMLElement& track : tracks.childElements())
        fitSends(track, count, counter);
}

void padSendsPre(XMLElement liveSet, int64_t count)
{
    if (!liveSet)
        return;
    // Creates SendsPre when the set has none, so the entries below have a parent.
    XMLElement pre = liveSet.childOrNew("SendsPre");
    std::vector<XMLElement> entries = pre.children("SendPreBool");
    while (int64_t(entries.size()) > count) {
        removeNode(entries.back());
        entries.pop_back();
    }
    for (int64_t n = int64_t(entries.size()); n < count; ++n)
        pre.addChild("SendPreBool").setAttribute("Value", "false");
    // Numbering comes last because added entries have no Id yet. Entries that were kept hold on to
    // their value and are numbered by position with the rest.
    int64_t i = 0;
    for (XMLElement entry : pre.children("SendPreBool"))
        entry.setAttribute("Id", std::to_string(i++));
}

int64_t rebuildReturnSends(const XMLElement& tracks, int64_t firstId)
{
    const std::vector<XMLElement> children = tracks.childElements();
    int64_t returns = 0;
    for (const XMLElement& child : children)
        returns += child.is("ReturnTrack") ? 1 : 0;

    // The model is kept apart: its own track may lose it below.
    pugi::xml_document scratch;
    pugi::xml_node model;
    // The first child of any kind that has a send gives the model. When none has one, `model`
    // stays null and the loop below can cut but not pad.
    for (const XMLElement& child : children)
        if (XMLElement holder = sendsOf(child).firstChild("TrackSendHolder")) {
            model = scratch.append_copy(holder.node());
            break;
        }

    int64_t next = firstId;
    for (const XMLElement& child : children) {
        XMLElement sends = sendsOf(child);
        if (!sends)
            continue;
        // Since the model lives outside the tracks, a Sends element without any holder is filled
        // here as well, unlike in fitSends. The padded sends keep the model's level.
        std::vector<XMLElement> holders = sends.children("TrackSendHolder");
        trimHolders(child, holders, returns);
        for (int64_t n = int64_t(holders.size()); model && n < returns; ++n) {
            XMLElement copy(sends.node().append_copy(model));
            for (const char* name : { "AutomationTarget", "ModulationTarget" })
                copy.forEachDescendant(name, [&](const XMLElement& target) {
                    // `firstId` itself is the first Id given out, and a target without an Id uses
                    // none. If firstId is 500 and one copy with both targets is added, it takes
                    // 500 and 501, and 502 is returned.
                    if (target.attributeOrNull("Id"))
                        target.node().attribute("Id").set_value(std::to_string(next++).c_str());
                });
        }
        numberHolders(sends);
    }
    return next;
}

bool isDryReturn(const XMLElement& returnTrack)
{
    return returnTrack.element("DeviceChain/DeviceChain/Devices").childElements().empty();
}

namespace {

// A send that is switched on and above the off level.
bool sendIsOn(const XMLElement& holder)
{
    // An explicit "false" under either spelling switches the send off.
    for (const char* flag : { "EnabledByUser", "Active" })
        if (holder.firstChild(flag).attributeValue("Value") == std::optional<std::string>("false"))
            return false;
    // Levels are compared as numbers, so two spellings of the same level count as equal, and a
    // send exactly at the off level is not on.
    return levelNumber(levelOf(holder)) > levelNumber(kSendOff);
}

void setSendFull(const XMLElement& track, int64_t index)
{
    const std::vector<XMLElement> holders = sendsOf(track).children("TrackSendHolder");
    if (index < 0 || index >= int64_t(holders.size()))
        return;
    if (XMLElement manual = holders[size_t(index)].element("Send/Manual"))
        manual.setAttribute("Value", sendFullLevel);
    // The level alone is not enough: a rebuilt holder has the switch of the model it was cloned
    // from, which may be off.
    for (const char* flag : { "EnabledByUser", "Active" })
        if (XMLElement on = holders[size_t(index)].firstChild(flag))
            on.setAttribute("Value", "true");
}

} // namespace

SongPaths prepareSongPaths(const std::vector<XMLElement>& elements, const std::vector<bool>& dryReturns)
{
    SongPaths paths;
    std::unordered_map<std::string, XMLElement> groups;
    for (const XMLElement& e : elements)
        if (e.is("GroupTrack"))
            if (const char* id = e.attributeOrNull("Id"))
                groups.emplace(id, e);
    for (const XMLElement& track : elements) {
        if (!isAudioOrMidi(track))
            continue;
        // Lanes with either word in their name, in any case, are skipped entirely: they keep their
        // routing and sends and appear in neither list of the result.
        const QString name = tressom::qs(effectiveName(track).value_or(std::string())).toLower();
        if (name.contains(QLatin1String("click")) || name.contains(QLatin1String("guide")))
            continue;
        // Its way out in its song: through its groups to an output, or to nothing.
        std::vector<XMLElement> chain;
        bool dry = false;
        XMLElement at = track;
        // Climbs one group per round, innermost first, and leaves `chain` in that order. A group
        // that is unknown or already in the chain ends the climb with `dry` false, which also
        // stops groups that route in a circle.
        for (;;) {
            const QString target = outputTarget(at);
            if (target == QLatin1String("AudioOut/GroupTrack")) {
                auto group = groups.find(trackGroupId(at));
                if (group == groups.end() || std::find(chain.begin(), chain.end(), group->second) != chain.end())
                    break;
                at = group->second;
                chain.push_back(at);
                continue;
            }
            dry = !target.isEmpty() && target != QLatin1String("AudioOut/None");
            break;
        }
        // Each send at the loudest level it or a group on its way had.
        std::optional<int64_t> viaDryReturn;
        const std::vector<XMLElement> holders = sendsOf(track).children("TrackSendHolder");
        for (size_t i = 0; i < holders.size(); ++i) {
            // Null while nothing on the way is audible; an own send that is off can still be
            // raised by a group.
            const XMLElement* loudest = sendIsOn(holders[i]) ? &holders[i] : nullptr;
            std::vector<XMLElement> groupHolders;
            for (const XMLElement& group : chain) {
                groupHolders = sendsOf(group).children("TrackSendHolder");
                if (i < groupHolders.size() && sendIsOn(groupHolders[i])
                    && (!loudest || levelNumber(levelOf(groupHolders[i])) > levelNumber(levelOf(*loudest)))) {
                    const std::string level = levelOf(groupHolders[i]);
                    // The group's level goes into the track's own send, because the groups' sends
                    // are turned off at the end. Levels are compared, not multiplied: own 0.2,
                    // inner group 0.5 and outer group 0.4 give 0.5.
                    if (XMLElement manual = holders[i].element("Send/Manual")) {
                        manual.setAttribute("Value", level);
                        for (const char* flag : { "EnabledByUser", "Active" })
                            if (XMLElement on = holders[i].firstChild(flag))
                                on.setAttribute("Value", "true");
                        // Has to point at the track's own holder, as `groupHolders` is overwritten
                        // for the next group. That holder now has the raised level, so the next
                        // comparison runs against it.
                        loudest = &holders[i];
                    }
                }
            }
            // Checked after the groups were merged in, so a dry return reached through a group's
            // send counts too. The first such position is kept.
            if (loudest && i < dryReturns.size() && dryReturns[i] && !viaDryReturn)
                viaDryReturn = int64_t(i);
        }
        // The key is pugixml's node pointer, which mapSongTrackSends looks up again, so the track
        // must stay the same node in between. No entry means the track had no dry way; an entry
        // holding nothing means it had one but sent to no dry return.
        if (dry)
            paths.dry.emplace(track.node().internal_object(), viaDryReturn);
        routeToSendsOnly(track);
        paths.riding.push_back(track);
    }
    // A loop of its own after the tracks, since each track reads the outputs and send levels of
    // its groups. Changing a group earlier would alter what later tracks find.
    for (const XMLElement& group : elements)
        if (group.is("GroupTrack")) {
            routeToSendsOnly(group);
            for (const XMLElement& holder : sendsOf(group).children("TrackSendHolder"))
                if (XMLElement manual = holder.element("Send/Manual"))
                    manual.setAttribute("Value", kSendOff);
        }
    return paths;
}

std::vector<bool> dryReturnsOf(const XMLElement& tracks)
{
    std::vector<bool> dry;
    for (const XMLElement& r : tracks.children("ReturnTrack"))
        dry.push_back(isDryReturn(r));
    return dry;
}

std::optional<int64_t> dryFinalOf(const ReturnPlan& plan, int64_t songIndex, const std::vector<bool>& dryReturns)
{
    const QMap<int64_t, int64_t> map = plan.map.value(songIndex);
    // Dry returns that the map leaves out are passed over. With dry returns at 1 and 2 and the map
    // {0→0, 2→3}, the result is 3.
    for (size_t j = 0; j < dryReturns.size(); ++j)
        if (dryReturns[j])
            if (auto it = map.constFind(int64_t(j)); it != map.constEnd())
                return *it;
    return std::nullopt;
}

void takeFinalDevices(ALSDocument& document, const XMLElement& tracks, const QMap<int64_t, int64_t>& map, int64_t idOffset,
                      std::map<int64_t, XMLElement>& devices)
{
    int64_t j = 0;
    for (const XMLElement& r : tracks.children("ReturnTrack")) {
        // The position moves on even for returns that are skipped, to stay in step with the map's
        // keys.
        auto final = map.constFind(j++);
        if (final == map.constEnd() || devices.count(*final))
            continue;
        if (isDryReturn(r)) {
            // The empty entry claims the final: a later return mapped to it finds it taken and
            // cannot put effects on a dry bus.
            devices.emplace(*final, XMLElement());
            continue;
        }
        XMLElement copy = document.copyIn(r.element("DeviceChain/DeviceChain/Devices"));
        offsetIds(copy, idOffset);
        devices.emplace(*final, copy);
    }
}

void buildFinalReturns(const XMLElement& tracks, const std::vector<ReturnPlan::Final>& finals,
                       const XMLElement& returnTemplate, int64_t& counter, const std::map<int64_t, XMLElement>& devices)
{
    // Every final is the template shifted by a fixed step: larger Ids would run into the next.
    if (!finals.empty() && returnTemplate)
        checkFinalReturnIdRange(highestId(returnTemplate));
    // Happens even without finals. Devices wanted from these tracks must have been copied before,
    // and `returnTemplate` must not be one of them, as it is cloned after they are gone.
    for (const XMLElement& track : tracks.children("ReturnTrack"))
        removeNode(track);
    if (finals.empty() || !returnTemplate)
        return;
    const int64_t count = int64_t(finals.size());
    for (size_t h = 0; h < finals.size(); ++h) {
        const ReturnPlan::Final& final = finals[h];
        XMLElement copy(tracks.node().append_copy(returnTemplate.node()));
        offsetIds(copy, finalReturnIdBase(int(h)));
        copy.forEachDescendant("LomId", [](XMLElement lom) { lom.setAttribute("Value", "0"); });
        MultiTracksImporter::setTrackName(copy, final.name);
        setOutputTarget(copy, final.output);
        if (XMLElement chain = copy.element("DeviceChain/DeviceChain/Devices")) {
            // The template's devices go in any case, so a final without an entry in `devices` ends
            // up empty.
            for (const XMLElement& device : chain.childElements())
                removeNode(device);
            // Added after offsetIds ran on the copy, because takeFinalDevices already moved the
            // Ids of these devices and they must not be shifted twice.
            if (auto own = devices.find(int64_t(h)); own != devices.end() && own->second)
                for (const XMLElement& device : own->second.childElements())
                    chain.node().append_copy(device.node());
        }
        // A negative colour keeps the template's own.
        if (final.color >= 0)
            copy.childOrNew("Color").setAttribute("Value", std::to_string(final.color));
        // A return's sends to the returns are all off.
        rebuildHolders(copy, count, counter, [](int64_t) { return SendSource { kSendOff, std::nullopt }; });
    }
}

XMLElement takeReturnForTarget(const QString& target, std::map<QString, int64_t>& counters,
                               const std::map<QString, std::vector<XMLElement>>& byTarget)
{
    // Counters start at 0 on first use. With two returns for a target, the first two calls give
    // entries 0 and 1, and further calls give an empty element.
    const int64_t n = counters[target]++;
    auto it = byTarget.find(target);
    if (it == byTarget.end() || n >= int64_t(it->second.size()))
        return {};
    return it->second[size_t(n)];
}

void mapSongTrackSends(const XMLElement& track, const SendContext& context, int64_t& counter,
                       DirectTracks& directTracks)
{
    // A track of a song without returns has no send to rebuild from: one send that is off lets
    // every mode below give it its sends like any other track.
    giveOffSendsIfBare(track, 1, counter, context.live12);
    // The modes are tried in order and the first that applies ends the function: a grouped
    // template goes before a plan, and a plan before the two modes by base returns.
    if (context.grouped) {
        remapSends(track, context.returnIndexMap, context.baseReturnCount, counter);
        return;
    }
    if (const ReturnPlan* plan = context.plan) {
        const QString name = tressom::qs(effectiveName(track).value_or(std::string()));
        const int64_t finals = int64_t(plan->finals.size());
        const QMap<QString, int64_t> overrides = plan->trackOverrides.value(context.songIndex);
        const QMap<QString, ReturnPlan::Direct> direct = plan->trackDirect.value(context.songIndex);
        // An override wins over a direct route for the same name. Both are looked up by effective
        // name, so tracks of one song that share a name are treated alike.
        if (auto it = overrides.constFind(name); it != overrides.constEnd()) {
            sendToOneReturn(track, *it, finals, counter);
        } else if (auto d = direct.constFind(name); d != direct.constEnd()) {
            sendToOneReturn(track, -1, finals, counter);
            directTracks.emplace_back(track, *d);
        } else {
            const QMap<int64_t, int64_t> map = plan->map.value(context.songIndex);
            remapSends(track, map, finals, counter);
            // Without a dry table the iterator is default-constructed and must not be compared,
            // which is why the condition below tests `context.dry` first.
            const auto dry = context.dry ? context.dry->find(track.node().internal_object())
                                         : std::unordered_map<const void*, std::optional<int64_t>>::const_iterator();
            if (context.dry && dry != context.dry->end()) {
                // Its dry way at full level: the dry return it sent to, else the song's first.
                std::optional<int64_t> final = context.dryFinal;
                if (dry->second && map.contains(*dry->second))
                    final = map.value(*dry->second);
                // Has to follow remapSends, which replaces the holders and would discard the full
                // level. Without a usable final the track is listed to play through its song group
                // instead.
                if (final && *final < finals)
                    setSendFull(track, *final);
                else
                    directTracks.emplace_back(track, ReturnPlan::Direct::songGroup);
            }
        }
        return;
    }
    // Here sends keep their position, so song return i feeds base return i, whatever its name or
    // output.
    if (!context.extraReturns) {
        padSends(track, context.baseReturnCount, counter);
        return;
    }
    // Static lists let the conditionals below yield a reference instead of a copy. Without
    // `allTargets` the target list is empty, and the track ends up with no sends.
    static const std::vector<QString> none;
    static const std::vector<std::optional<QString>> noKeys;
    remapSendsByTarget(track, context.songTargets, context.allTargets ? *context.allTargets : none, counter, context.songKeys,
        context.allKeys ? *context.allKeys : noKeys);
}

} // namespace ALSMerger
