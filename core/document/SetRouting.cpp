/*
 * Copies output routing and send levels out of one set's XML and writes them into another's.
 * Reading turns the track elements into plain strings filed under names, because ids and positions
 * can differ between the two sets. Applying walks the new set's elements, looks each up by the
 * same names and changes only values that differ. Tracks that share a key are paired in document
 * order, and sends are matched through the name of the return they feed.
 */
#include "document/SetRouting.h"

#include "document/ALSDocument.h"

#include <charconv>

namespace {

QString valueOf(const XMLElement& element)
{
    // A missing element and a missing Value attribute both give an empty string, so callers that
    // must tell them apart test the attribute themselves.
    return element ? QString::fromStdString(element.attributeValue("Value").value_or(std::string())) : QString();
}

QString trackName(const XMLElement& track)
{
    return valueOf(track.element("Name/EffectiveName"));
}

QString groupId(const XMLElement& track)
{
    const XMLElement group = track.firstChild("TrackGroupId");
    const auto value = group ? group.attributeValue("Value") : std::nullopt;
    // A track without a usable TrackGroupId counts as ungrouped, the same as one that stores "-1".
    return value ? QString::fromStdString(*value) : QStringLiteral("-1");
}

// A holder's Id as an index into `count` returns; nothing when unusable.
std::optional<size_t> holderIndex(const XMLElement& holder, size_t count)
{
    const char* text = holder.attributeOrNull("Id");
    if (!text)
        return std::nullopt;
    const std::string_view view(text);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The whole text must be a number within range: with a count of 3, "2" gives 2, while "3",
    // "-1", "2x" and an empty Id give nothing.
    if (error != std::errc() || end != view.data() + view.size() || view.empty() || value < 0
        || static_cast<uint64_t>(value) >= count)
        return std::nullopt;
    return static_cast<size_t>(value);
}

// Sets the Value attribute of the element's first child of that name, when the child exists.
void setChildValue(const XMLElement& parent, const char* name, const QString& value)
{
    if (XMLElement child = parent.firstChild(name))
        child.setAttribute("Value", value.toStdString());
}

} // namespace

std::vector<XMLElement> SetRouting::trackElements(const XMLElement& root)
{
    const XMLElement tracks = root ? root.firstDescendant("Tracks") : XMLElement();
    return tracks ? tracks.childElements() : std::vector<XMLElement>();
}

QMap<QString, QString> SetRouting::groupNames(const std::vector<XMLElement>& tracks)
{
    QMap<QString, QString> names;
    for (const XMLElement& track : tracks) {
        if (!track.is("GroupTrack"))
            continue;
        // A group without an Id is left out, since no track could refer to it.
        if (const auto id = track.attributeValue("Id"))
            names.insert(QString::fromStdString(*id), trackName(track));
    }
    return names;
}

std::vector<QString> SetRouting::returnNames(const std::vector<XMLElement>& tracks)
{
    std::vector<QString> names;
    for (const XMLElement& track : tracks) {
        if (track.is("ReturnTrack"))
            names.push_back(trackName(track));
    }
    return names;
}

QString SetRouting::trackKey(const XMLElement& track, const QMap<QString, QString>& groupNames)
{
    // An ungrouped track finds no group name, so its key starts with the separator. "Bass" in
    // group "Band" gives "band", U+0001, "bass". The separator keeps group "ab" with track "c"
    // apart from group "a" with track "bc".
    return (groupNames.value(groupId(track)) + QChar(0x0001) + trackName(track)).toLower();
}

bool SetRouting::isCarriedTarget(const QString& target)
{
    // The match is by prefix and case-sensitive. A target outside this list is still read and
    // stored, but apply() leaves the new set's output alone for it; the sends are carried
    // regardless.
    for (const char* prefix : {"AudioOut/External/", "AudioOut/Main", "AudioOut/Master", "AudioOut/None", "AudioOut/GroupTrack"}) {
        if (target.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

std::optional<SetRouting> SetRouting::load(const QString& path)
{
    try {
        const ALSDocument document(path);
        if (!document.root())
            return std::nullopt;
        // The result holds only copied strings, so it stays valid after the document is gone.
        return read(document.root());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<SetRouting> SetRouting::read(const XMLElement& root)
{
    const std::vector<XMLElement> elements = trackElements(root);
    if (elements.empty())
        return std::nullopt;
    const QMap<QString, QString> groups = groupNames(elements);
    const std::vector<QString> returns = returnNames(elements);
    SetRouting routing;
    for (const XMLElement& element : elements) {
        const XMLElement output = element.element("DeviceChain/AudioOutputRouting");
        const XMLElement target = output ? output.firstChild("Target") : XMLElement();
        // A track without a target value is not recorded at all, its sends included.
        if (!target || !target.attributeValue("Value"))
            continue;
        Track track;
        track.target = valueOf(target);
        if (const XMLElement sends = element.element("DeviceChain/Mixer/Sends")) {
            for (const XMLElement& holder : sends.childElements()) {
                const auto index = holderIndex(holder, returns.size());
                const XMLElement manual = holder.element("Send/Manual");
                // Levels are filed under the return's name, not its index. With returns "Reverb"
                // and "Delay", a holder with Id "1" and level "0.5" is stored as "Delay" → "0.5",
                // and still finds its place if "Delay" comes first in the new set. Of two returns
                // with the same name, the later holder's level stays.
                if (index && manual && manual.attributeValue("Value"))
                    track.sends.insert(returns[*index], valueOf(manual));
            }
        }
        track.grouped = groupId(element) != QLatin1String("-1");
        track.upper = valueOf(output.firstChild("UpperDisplayString"));
        track.lower = valueOf(output.firstChild("LowerDisplayString"));
        // Returns have a map of their own, so a return and a track of the same name don't mix.
        // Unlike track keys, a return name holds one routing only.
        if (element.is("ReturnTrack"))
            routing.returns.insert(trackName(element).toLower(), track);
        else
            routing.tracks[trackKey(element, groups)].push_back(track);
    }
    return routing;
}

// `tracks` is taken by value because matched entries are removed from it along the way.
// `keepNames` must hold lower-cased names, as the lookup lower-cases the track's name first.
int64_t SetRouting::apply(const XMLElement& root, const QSet<QString>& keepNames,
    QMap<QString, std::vector<Track>> tracks, const QMap<QString, Track>& returns)
{
    const std::vector<XMLElement> elements = trackElements(root);
    const QMap<QString, QString> groups = groupNames(elements);
    const std::vector<QString> names = returnNames(elements);
    int64_t count = 0;
    for (const XMLElement& element : elements) {
        Track carried;
        if (element.is("ReturnTrack")) {
            const auto found = returns.constFind(trackName(element).toLower());
            if (found == returns.constEnd())
                continue;
            carried = found.value();
        } else {
            auto found = tracks.find(trackKey(element, groups));
            if (found == tracks.end() || found->empty())
                continue;
            carried = found->front();
            // Each stored routing is used once: the first "Bass" in a group takes the first stored
            // one, the second takes the next. It is used up even if a check below then skips the
            // track, so later duplicates keep their order.
            found->erase(found->begin());
        }
        const bool groupedNow = groupId(element) != QLatin1String("-1");
        // A track that has moved into or out of a group keeps the new set's routing and sends; a
        // group target, for one, has no meaning on a track outside any group.
        if (groupedNow != carried.grouped)
            continue;
        // Named tracks inside a group keep what the new set gives them. Group tracks themselves
        // are exempt and still receive the carried values.
        if (groupedNow && !element.is("GroupTrack") && keepNames.contains(trackName(element).toLower()))
            continue;

        bool changed = false;
        const XMLElement output = element.element("DeviceChain/AudioOutputRouting");
        if (isCarriedTarget(carried.target) && output) {
            // Live 11 saves the main output as "Master"; a built set names it the merge's way.
            const bool master = carried.target.startsWith(QLatin1String("AudioOut/Master"));
            // The target is translated before the comparison, so an old "AudioOut/Master" counts
            // as equal to a new "AudioOut/Main" and causes no change. The display strings follow
            // the target: "Main" above and nothing below.
            const QString target = master ? QStringLiteral("AudioOut/Main") : carried.target;
            if (valueOf(output.firstChild("Target")) != target) {
                setChildValue(output, "Target", target);
                setChildValue(output, "UpperDisplayString", master ? QStringLiteral("Main") : carried.upper);
                setChildValue(output, "LowerDisplayString", master ? QString() : carried.lower);
                changed = true;
            }
        }
        if (!carried.sends.isEmpty()) {
            if (const XMLElement sends = element.element("DeviceChain/Mixer/Sends")) {
                for (const XMLElement& holder : sends.childElements()) {
                    const auto index = holderIndex(holder, names.size());
                    if (!index)
                        continue;
                    // The index is resolved against the new set's returns, the level against the
                    // old names. This lookup is case-sensitive, although returns themselves are
                    // matched in lower case.
                    const auto level = carried.sends.constFind(names[*index]);
                    XMLElement manual = holder.element("Send/Manual");
                    // Levels are compared as text, so an equal string is left untouched and
                    // doesn't count as a change.
                    if (level == carried.sends.constEnd() || !manual || valueOf(manual) == level.value())
                        continue;
                    manual.setAttribute("Value", level.value().toStdString());
                    changed = true;
                }
            }
        }
        // A track counts once, however many of its values were written.
        if (changed)
            ++count;
    }
    return count;
}
