#include "merger/Returns.h"

#include "document/ElementIds.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/OutputRouting.h"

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

std::string levelOf(const XMLElement& holder)
{
    const char* value = holder.element("Send/Manual").attributeOrNull("Value");
    return value ? std::string(value) : std::string(kSendOff);
}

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
    std::unordered_map<std::string, std::pair<size_t, int>> oldTargets;
    for (size_t i = 0; i < oldHolders.size(); ++i)
        for (int k = 0; k < 2; ++k)
            if (const char* id = oldHolders[i].element(std::string("Send/") + kinds[k]).attributeOrNull("Id"))
                oldTargets.emplace(id, std::make_pair(i, k));
    if (oldTargets.empty())
        return;
    std::unordered_map<size_t, size_t> carrierOf;
    for (size_t j = 0; j < sourceOfNew.size() && j < newHolders.size(); ++j)
        if (sourceOfNew[j] && !carrierOf.count(*sourceOfNew[j]))
            carrierOf.emplace(*sourceOfNew[j], j);
    std::vector<XMLElement> doomed;
    track.forEachDescendant("PointeeId", [&](const XMLElement& pointee) {
        const char* value = pointee.attributeOrNull("Value");
        auto old = value ? oldTargets.find(value) : oldTargets.end();
        if (old == oldTargets.end())
            return;
        auto carrier = carrierOf.find(old->second.first);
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
    while (int64_t(holders.size()) > std::max<int64_t>(count, 0)) {
        removed.push_back(holders.back());
        holders.pop_back();
    }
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
    const std::vector<XMLElement> old = sends.children("TrackSendHolder");
    if (old.empty())
        return;
    const XMLElement model = old.back();
    std::vector<XMLElement> fresh;
    std::vector<std::optional<size_t>> sources;
    for (int64_t j = 0; j < count; ++j) {
        XMLElement copy(sends.node().append_copy(model.node()));
        copy.setAttribute("Id", std::to_string(j));
        fresh.push_back(copy);
        XMLElement send = copy.firstChild("Send");
        if (!send) {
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
    carrySendEnvelopes(track, old, fresh, sources);
    for (const XMLElement& holder : old)
        removeNode(holder);
}

void numberHolders(const XMLElement& sends)
{
    int64_t i = 0;
    for (XMLElement holder : sends.children("TrackSendHolder"))
        holder.setAttribute("Id", std::to_string(i++));
}

double levelNumber(const std::string& text)
{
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
    holder.addChild(live12 ? "EnabledByUser" : "Active").setAttribute("Value", "true");
}

} // namespace

bool giveOffSendsIfBare(const XMLElement& track, int64_t count, int64_t& counter, bool live12)
{
    XMLElement sends = sendsOf(track);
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
    std::map<int64_t, Best> best;
    size_t i = 0;
    for (const XMLElement& holder : sends.children("TrackSendHolder")) {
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
    rebuildHolders(track, count, counter, [&](int64_t j) {
        auto it = best.find(j);
        return it != best.end() ? SendSource { it->second.level, it->second.from } : SendSource { kSendOff, std::nullopt };
    });
}

void remapSendsByTarget(const XMLElement& track, const std::vector<QString>& songTargets,
                        const std::vector<QString>& allTargets, int64_t& counter)
{
    XMLElement sends = sendsOf(track);
    if (!sends)
        return;
    std::map<QString, SendSource> byTarget;
    const std::vector<XMLElement> holders = sends.children("TrackSendHolder");
    for (size_t i = 0; i < holders.size() && i < songTargets.size(); ++i)
        byTarget[songTargets[i]] = { levelOf(holders[i]), i };
    rebuildHolders(track, int64_t(allTargets.size()), counter, [&](int64_t j) {
        auto it = byTarget.find(allTargets[size_t(j)]);
        return it != byTarget.end() ? it->second : SendSource { kSendOff, std::nullopt };
    });
}

void padSends(const XMLElement& track, int64_t count, int64_t& counter)
{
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
        copy.setAttribute("Id", nextId(counter));
        if (XMLElement send = copy.firstChild("Send")) {
            const std::string target = nextId(counter);
            const std::string modulation = nextId(counter);
            setIdText(send.firstChild("AutomationTarget"), target);
            setIdText(send.firstChild("ModulationTarget"), modulation);
        }
    }
    trimHolders(track, holders, count);
}

void fitSends(const XMLElement& track, int64_t count, int64_t& counter)
{
    XMLElement sends = sendsOf(track);
    if (!sends)
        return;
    std::vector<XMLElement> holders = sends.children("TrackSendHolder");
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
    XMLElement pre = liveSet.childOrNew("SendsPre");
    std::vector<XMLElement> entries = pre.children("SendPreBool");
    while (int64_t(entries.size()) > count) {
        removeNode(entries.back());
        entries.pop_back();
    }
    for (int64_t n = int64_t(entries.size()); n < count; ++n)
        pre.addChild("SendPreBool").setAttribute("Value", "false");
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
        std::vector<XMLElement> holders = sends.children("TrackSendHolder");
        trimHolders(child, holders, returns);
        for (int64_t n = int64_t(holders.size()); model && n < returns; ++n) {
            XMLElement copy(sends.node().append_copy(model));
            for (const char* name : { "AutomationTarget", "ModulationTarget" })
                copy.forEachDescendant(name, [&](const XMLElement& target) {
                    if (target.attributeOrNull("Id"))
                        target.node().attribute("Id").set_value(std::to_string(next++).c_str());
                });
        }
        numberHolders(sends);
    }
    return next;
}

void buildFinalReturns(const XMLElement& tracks, const std::vector<ReturnPlan::Final>& finals,
                       const XMLElement& returnTemplate, int64_t& counter)
{
    // Every final is the template shifted by a fixed step: larger Ids would run into the next.
    if (!finals.empty() && returnTemplate)
        checkFinalReturnIdRange(highestId(returnTemplate));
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
        if (final.color >= 0)
            copy.childOrNew("Color").setAttribute("Value", std::to_string(final.color));
        // A return's sends to the returns are all off.
        rebuildHolders(copy, count, counter, [](int64_t) { return SendSource { kSendOff, std::nullopt }; });
    }
}

XMLElement takeReturnForTarget(const QString& target, std::map<QString, int64_t>& counters,
                               const std::map<QString, std::vector<XMLElement>>& byTarget)
{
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
    if (context.grouped) {
        remapSends(track, context.returnIndexMap, context.baseReturnCount, counter);
        return;
    }
    if (const ReturnPlan* plan = context.plan) {
        const QString name = tressom::qs(effectiveName(track).value_or(std::string()));
        const int64_t finals = int64_t(plan->finals.size());
        const QMap<QString, int64_t> overrides = plan->trackOverrides.value(context.songIndex);
        const QMap<QString, ReturnPlan::Direct> direct = plan->trackDirect.value(context.songIndex);
        if (auto it = overrides.constFind(name); it != overrides.constEnd()) {
            sendToOneReturn(track, *it, finals, counter);
        } else if (auto d = direct.constFind(name); d != direct.constEnd()) {
            sendToOneReturn(track, -1, finals, counter);
            directTracks.emplace_back(track, *d);
        } else {
            remapSends(track, plan->map.value(context.songIndex), finals, counter);
        }
        return;
    }
    if (!context.extraReturns) {
        padSends(track, context.baseReturnCount, counter);
        return;
    }
    static const std::vector<QString> none;
    remapSendsByTarget(track, context.songTargets, context.allTargets ? *context.allTargets : none, counter);
}

} // namespace ALSMerger
