/*
 * Reads the output routing stored in a track and rewrites it, from single tracks up to two passes
 * over all the tracks of a set. Both passes first put each group on Sends Only, then point the
 * click, guide and stem tracks where they belong, and finish in openSilentGroups, which reads the
 * outputs just written and opens the groups that would mute what plays into them. That order
 * matters: the final step judges a group by the targets its tracks have by then. Groups and tracks
 * are matched through the group Id, where "-1" stands for no group, and elements are recognised
 * again by their node pointer.
 */
#include "merger/OutputRouting.h"

#include "document/ElementPieces.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/PlacementKeys.h"
#include "merger/Returns.h"

#include <unordered_map>
#include <unordered_set>

namespace ALSMerger {

using tressom::qs;
using tressom::ss;

namespace {

// The number after a prefix ("AudioOut/External/S" + n), read as a whole decimal integer.
std::optional<int64_t> numberAfter(const QString& target, QLatin1String prefix)
{
    if (!target.startsWith(prefix))
        return std::nullopt;
    QString rest = target.mid(prefix.size());
    // A bare prefix carries no number; like an unreadable one it gives nothing, and the callers
    // then treat the target as an unknown one.
    if (rest.isEmpty())
        return std::nullopt;
    return tressom::parseInt64(rest);
}

const QLatin1String kStereoPrefix("AudioOut/External/S");
const QLatin1String kMonoPrefix("AudioOut/External/M");

QString stereoChannels(int64_t n)
{
    // Pair n covers channels 2n+1 and 2n+2, so "AudioOut/External/S2" gives "5/6". The widening
    // comes before the multiplication, so even the largest 64-bit n does not overflow.
    return tressom::decimalText(2 * __int128(n) + 1) + QLatin1Char('/') + tressom::decimalText(2 * __int128(n) + 2);
}

QString monoChannel(int64_t n)
{
    // The target counts from 0 and the label from 1: M3 is shown as "4".
    return tressom::decimalText(__int128(n) + 1);
}

void writeRouting(const XMLElement& track, const QString& target, const QString& upper, const QString& lower)
{
    XMLElement routing = track.firstDescendant("AudioOutputRouting");
    if (!routing)
        return;
    // The target and its two display strings are written together, so that the shown text does not
    // keep describing the former output.
    routing.setValue("Target", ss(target));
    routing.setValue("UpperDisplayString", ss(upper));
    routing.setValue("LowerDisplayString", ss(lower));
}

QString lowerName(const XMLElement& track)
{
    // Lower case lets the callers look for "click" and "guide" in any spelling. A track without a
    // name gives an empty string, which contains neither.
    return qs(effectiveName(track).value_or(std::string())).toLower();
}

// Some send is switched on and above the send-off level: the track reaches a return.
bool reachesAReturn(const XMLElement& track)
{
    static const double off = *tressom::parseDouble(std::string_view(kSendOff));
    for (const XMLElement& holder : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder")) {
        const auto switchedOff = [&](const char* flag) {
            // Only the exact text "false" switches a send off; a missing flag counts as on.
            return holder.firstChild(flag).attributeValue("Value") == std::optional<std::string>("false");
        };
        if (switchedOff("EnabledByUser") || switchedOff("Active"))
            continue;
        // A send without a level counts as off, and so does one whose level does not read, since
        // the test below needs a number.
        const std::optional<double> level
            = tressom::parseDouble(holder.element("Send/Manual").attributeValue("Value").value_or(kSendOff));
        // The margin of one millionth lets a send-off level written with slightly different digits
        // still count as off.
        if (level && *level > off * (1 + 1e-6))
            return true;
    }
    return false;
}

// The position among the returns of the first one named "TRACKS" (its tags aside).
std::optional<size_t> stemsReturnIndex(const XMLElement& tracks)
{
    // Only ReturnTrack elements are counted, because sendFullTo uses this position to pick among a
    // track's send holders.
    size_t index = 0;
    for (const XMLElement& r : tracks.children("ReturnTrack")) {
        const QString name = qs(effectiveName(r).value_or(std::string()));
        // The name is cut at the first " +", so "Tracks +x" still matches.
        if (name.section(QStringLiteral(" +"), 0, 0).trimmed().compare(QLatin1String("TRACKS"), Qt::CaseInsensitive) == 0)
            return index;
        ++index;
    }
    return std::nullopt;
}

// The send at `index` at full level and switched on; false when the track has no such send.
bool sendFullTo(const XMLElement& track, size_t index)
{
    // The holder at position `index` is taken as the send to the return at that position. Both
    // ways to fail come before the first write, so the caller can fall back on a direct output
    // with the track unchanged.
    const std::vector<XMLElement> holders = track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder");
    if (index >= holders.size())
        return false;
    XMLElement manual = holders[index].firstChild("Send").firstChild("Manual");
    if (!manual)
        return false;
    manual.setAttribute("Value", sendFullLevel);
    // The level alone is not enough: reachesAReturn counts a send with either flag off as silent.
    // A missing flag is not added, as it reads as on.
    for (const char* flag : { "EnabledByUser", "Active" })
        if (XMLElement on = holders[index].firstChild(flag))
            on.setAttribute("Value", "true");
    return true;
}

} // namespace

QString outputTarget(const XMLElement& track)
{
    return qs(track.firstDescendant("AudioOutputRouting").firstChild("Target").attributeValue("Value").value_or(std::string()));
}

QString surveyedOutputTarget(const XMLElement& track)
{
    QString target = outputTarget(track);
    if (target == QLatin1String("AudioOut/Master"))
        return QStringLiteral("AudioOut/Main");
    return target;
}

QString routingLabel(const QString& target)
{
    if (target == QLatin1String("AudioOut/Main") || target == QLatin1String("AudioOut/Master"))
        return QStringLiteral("Main");
    if (target == QLatin1String("AudioOut/None"))
        return QStringLiteral("Sends Only");
    if (target == QLatin1String("AudioOut/GroupTrack"))
        return QStringLiteral("Group");
    if (auto n = numberAfter(target, kStereoPrefix))
        return QStringLiteral("Ext. Out ") + stereoChannels(*n);
    if (auto n = numberAfter(target, kMonoPrefix))
        return QStringLiteral("Ext. Out ") + monoChannel(*n);
    return target;
}

std::pair<QString, QString> routingDisplayStrings(const QString& target)
{
    if (target == QLatin1String("AudioOut/Main") || target == QLatin1String("AudioOut/Master"))
        return { QStringLiteral("Main"), QString() };
    if (auto n = numberAfter(target, kStereoPrefix))
        return { QStringLiteral("Ext. Out"), stereoChannels(*n) };
    if (auto n = numberAfter(target, kMonoPrefix))
        return { QStringLiteral("Ext. Out"), monoChannel(*n) };
    // The remaining targets have no channel part, so the whole label goes in the upper string; an
    // unknown target is shown as its own raw text.
    return { routingLabel(target), QString() };
}

void setOutputTarget(const XMLElement& track, const QString& target)
{
    auto [upper, lower] = routingDisplayStrings(target);
    writeRouting(track, target, upper, lower);
}

void setOutputRouting(const XMLElement& track, const AudioOutput& output)
{
    writeRouting(track, output.routingTarget(),
                 output.kind() == AudioOutput::Kind::main ? QStringLiteral("Main") : QStringLiteral("Ext. Out"),
                 output.channelLabel());
}

void routeToSendsOnly(const XMLElement& track)
{
    writeRouting(track, QStringLiteral("AudioOut/None"), QStringLiteral("Sends Only"), QString());
}

void routeToGroupTrack(const XMLElement& track)
{
    writeRouting(track, QStringLiteral("AudioOut/GroupTrack"), QStringLiteral("Group"), QString());
}

bool hasActiveSend(const XMLElement& track)
{
    XMLElement sends = track.element("DeviceChain/Mixer/Sends");
    for (const XMLElement& holder : sends.children("TrackSendHolder")) {
        // The switches are not looked at and the level is compared as text, unlike in
        // reachesAReturn: a raised send that is switched off counts as active here.
        std::string level = holder.element("Send/Manual").attributeValue("Value").value_or(kSendOff);
        if (level != kSendOff)
            return true;
    }
    return false;
}

std::map<QString, std::vector<XMLElement>> tracksByOutputTarget(const std::vector<XMLElement>& tracks)
{
    // Tracks whose target cannot be read share the list under the empty string.
    std::map<QString, std::vector<XMLElement>> byTarget;
    for (const XMLElement& track : tracks)
        byTarget[outputTarget(track)].push_back(track);
    return byTarget;
}

void applyOutputRouting(const XMLElement& tracks, const OutputRouting& routing)
{
    std::unordered_set<const void*> playedDirect;
    for (const XMLElement& child : tracks.childElements()) {
        if (child.is("GroupTrack")) {
            // The group's own target has to be read before routeToSendsOnly overwrites it. A
            // nested group that played into its parent is noted too, not just one on a main or
            // external output.
            const QString own = outputTarget(child);
            if (!own.isEmpty() && own != QLatin1String("AudioOut/None"))
                playedDirect.insert(child.node().internal_object());
            routeToSendsOnly(child);
        } else if (child.is("ReturnTrack")) {
            setOutputRouting(child, routing.stems);
        } else if (isAudioOrMidi(child)) {
            // The name decides before the grouping, so a click track inside a group leaves it for
            // the click output, and a name with both words counts as click. Other MIDI tracks and
            // ungrouped audio tracks keep the output they had.
            QString name = lowerName(child);
            if (name.contains(QLatin1String("click")))
                setOutputRouting(child, routing.click);
            else if (name.contains(QLatin1String("guide")))
                setOutputRouting(child, routing.guide);
            else if (child.is("AudioTrack") && trackGroupId(child) != "-1")
                routeToGroupTrack(child);
        }
    }
    openSilentGroups(tracks, routing.stems, true, playedDirect);
}

void openSilentGroups(const XMLElement& tracks, const AudioOutput& output, bool viaStemsReturn,
                      const std::unordered_set<const void*>& playedDirect)
{
    // `children`, `targets` and `opened` share one index, so the list is taken once and kept for
    // all rounds.
    const std::vector<XMLElement> children = tracks.childElements();
    const std::optional<size_t> stemsReturn = viaStemsReturn ? stemsReturnIndex(tracks) : std::nullopt;
    // Each track's output, read on a few threads; only a group opened here changes its own.
    std::vector<QString> targets = collectPerElement(children, [](const XMLElement& child) { return outputTarget(child); });
    // Opening a nested group makes its parent one that a track plays into: repeat until nothing
    // changes (each group opens at most once).
    std::vector<char> opened(children.size(), 0);
    // Take a stem that plays into group B, which lies in group A, both silent and without sends.
    // Round one finds B fed and routes it into A; round two finds A fed and opens it; round three
    // changes nothing and ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        // A group is fed by what plays into it and has no other way out: a track that sends to
        // returns of its own is heard through them and does not need its group.
        std::unordered_set<std::string> fed;
        for (size_t k = 0; k < children.size(); ++k)
            if ((isAudioOrMidi(children[k]) || children[k].is("GroupTrack")) && targets[k] == QLatin1String("AudioOut/GroupTrack")
                && !reachesAReturn(children[k]))
                fed.insert(trackGroupId(children[k]));
        // Unlike `fed`, this also counts tracks that reach a return of their own: a group that
        // played straight out carried their dry sound as well.
        std::unordered_set<std::string> playedInto;
        for (size_t k = 0; k < children.size(); ++k)
            if ((isAudioOrMidi(children[k]) || children[k].is("GroupTrack")) && targets[k] == QLatin1String("AudioOut/GroupTrack"))
                playedInto.insert(trackGroupId(children[k]));
        for (size_t k = 0; k < children.size(); ++k) {
            const XMLElement& group = children[k];
            const char* id = group.is("GroupTrack") ? group.attributeOrNull("Id") : nullptr;
            if (opened[k] || !id || targets[k] != QLatin1String("AudioOut/None"))
                continue;
            // One that played straight out in its song opens again; one that silences the
            // tracks in it opens; one its tracks pass by, silent in its song too, stays so.
            const bool direct = playedDirect.count(group.node().internal_object()) && playedInto.count(id);
            // Apart from the direct case, a group opens only when something depends on it and it
            // has no live send of its own, through which its tracks would already be heard.
            if (!direct && (!fed.count(id) || reachesAReturn(group)))
                continue;
            // A group opened through the stems return stays on Sends Only, so a direct one would
            // pass the tests again in each round; this mark is what stops the loop.
            opened[k] = 1;
            if (trackGroupId(group) != "-1")
                routeToGroupTrack(group);
            else if (!(stemsReturn && sendFullTo(group, *stemsReturn)))
                setOutputRouting(group, output);
            // The stored target is refreshed so that the next round sees this group playing into
            // its parent.
            targets[k] = outputTarget(group);
            changed = true;
        }
    }
}

void routeDirectTracks(const XMLElement& tracks, const AudioOutput& click, const AudioOutput& guide,
                       const std::vector<std::pair<XMLElement, ReturnPlan::Direct>>& directTracks)
{
    std::unordered_map<const void*, ReturnPlan::Direct> direct;
    // If a track is listed twice, its first entry counts.
    for (const auto& [track, how] : directTracks)
        direct.try_emplace(track.node().internal_object(), how);

    std::vector<std::string> toOpen;
    std::unordered_set<std::string> opened;
    // The set keeps each group Id from being queued twice when several direct tracks share a
    // group.
    auto open = [&](const std::string& id) {
        if (opened.insert(id).second)
            toOpen.push_back(id);
    };

    const std::vector<XMLElement> children = tracks.childElements();
    for (const XMLElement& child : children) {
        if (child.is("GroupTrack")) {
            // Groups start out silent here; those needed are opened after this loop, so it does
            // not matter whether a group comes before or after its tracks.
            routeToSendsOnly(child);
            continue;
        }
        if (!isAudioOrMidi(child))
            continue;
        QString name = lowerName(child);
        // Click and guide names win over an entry in `directTracks`.
        if (name.contains(QLatin1String("click"))) {
            setOutputRouting(child, click);
        } else if (name.contains(QLatin1String("guide"))) {
            setOutputRouting(child, guide);
        } else if (auto it = direct.find(child.node().internal_object()); it != direct.end()) {
            if (it->second == ReturnPlan::Direct::songGroup) {
                std::string group = trackGroupId(child);
                // Without a group there is no chain to play through, so the track goes to the main
                // output itself.
                if (group == "-1") {
                    setOutputRouting(child, AudioOutput::main());
                } else {
                    routeToGroupTrack(child);
                    open(group);
                }
            } else {
                routeToSendsOnly(child);
            }
        } else if (child.is("AudioTrack") && trackGroupId(child) != "-1" && !hasActiveSend(child)) {
            // A grouped audio track with an active send keeps its output, as do the MIDI and
            // ungrouped tracks that no rule above caught.
            routeToGroupTrack(child);
        }
    }
    if (toOpen.empty()) {
        openSilentGroups(tracks, AudioOutput::main(), false);
        return;
    }

    // Close the set upward: every group above an opened group opens too.
    std::unordered_map<std::string, XMLElement> firstGroupById;
    // If two groups share an Id, the first one supplies the parent for the climb, while the loop
    // that opens groups below treats both alike.
    for (const XMLElement& child : children)
        if (child.is("GroupTrack"))
            if (const char* id = child.attributeOrNull("Id"))
                firstGroupById.try_emplace(id, child);
    // For a direct track in group 7 that lies in group 3, the list starts with 7, adds 3, and ends
    // there because 3 has no parent. A parent already in `opened` is not queued again, so the
    // climb ends even if groups named each other as parent.
    std::vector<std::string> work = toOpen;
    while (!work.empty()) {
        std::string g = work.back();
        work.pop_back();
        auto it = firstGroupById.find(g);
        if (it == firstGroupById.end())
            continue;
        std::string parent = trackGroupId(it->second);
        if (parent != "-1" && opened.insert(parent).second)
            work.push_back(parent);
    }
    for (const XMLElement& child : children) {
        if (!child.is("GroupTrack"))
            continue;
        const char* id = child.attributeOrNull("Id");
        if (!id || !opened.count(id))
            continue;
        if (trackGroupId(child) == "-1")
            setOutputRouting(child, AudioOutput::main());
        else
            routeToGroupTrack(child);
        // With its sends at the off level, an opened group is heard through its output alone and
        // not through the returns as well. The switches of the sends stay as they were.
        for (const XMLElement& holder : child.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
            if (XMLElement manual = holder.firstChild("Send").firstChild("Manual"))
                manual.setAttribute("Value", kSendOff);
    }
    // The groups opened above are no longer on Sends Only and are passed over; this catches the
    // others, such as those that plain grouped stems were routed into.
    openSilentGroups(tracks, AudioOutput::main(), false);
}

} // namespace ALSMerger
