/*
 * Walks the XML tree of a Live set and writes one line of text for each broken rule it finds. The
 * overload taking a path loads the set and passes it to the overload taking a document, which
 * builds a Checker and calls run(). The checks only read the tree and append to one shared stream,
 * so a broken rule does not keep the later checks from running. Small helpers turn missing nodes
 * and unreadable values into null nodes, null pointers or nullopt, which the checks test for
 * before use.
 */
#include "support/MergeInvariants.h"

#include "document/ALSDocument.h"
#include "foundation/Numbers.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace testsupport {

namespace {

using Node = pugi::xml_node;

// Missing and empty text both give nullopt, so a caller comparing the result with an index sees an
// absent Id as a mismatch.
std::optional<int64_t> integer(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    return tressom::parseInt64(std::string_view(text));
}

std::optional<double> number(const char* text)
{
    if (!text)
        return std::nullopt;
    std::optional<double> v = tressom::parseDouble(std::string_view(text));
    // Infinities and NaN count as unreadable: comparisons with NaN are false, which would hide
    // events that are out of order.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

std::optional<double> childValue(Node n, const char* child)
{
    Node c = n.child(child);
    return c ? number(c.attribute("Value").as_string(nullptr)) : std::nullopt;
}

// Null means that the node or its Value attribute is missing; an attribute that is present but
// empty gives an empty string.
const char* valueOf(Node n)
{
    return n ? n.attribute("Value").as_string(nullptr) : nullptr;
}

// A missing step gives a null node, and a child of a null node is null again, so callers need to
// test only the end of the path.
Node path(Node n, std::initializer_list<const char*> steps)
{
    for (const char* s : steps)
        n = n.child(s);
    return n;
}

// Text and comment nodes are skipped, so an index into the result counts elements alone; a null
// node gives an empty list.
std::vector<Node> elementChildren(Node n, const char* name = nullptr)
{
    std::vector<Node> out;
    for (Node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && (!name || std::string_view(c.name()) == name))
            out.push_back(c);
    return out;
}

// Visits the elements below n depth first, a parent before its children, but not n itself. The
// same visitor object is passed down, so state it holds carries through the whole recursion.
template <class F>
void walk(Node n, F&& visit)
{
    for (Node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            visit(c);
            walk(c, visit);
        }
}

std::string nameOf(Node track)
{
    const char* v = valueOf(path(track, { "Name", "EffectiveName" }));
    return std::string(track.name()) + " \"" + (v ? v : "") + "\"";
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Holds the state of one pass. The nodes are handles into the caller's document, which has to
// outlive the checker. Findings pile up in m_out, so a second run() would return the first one's
// lines again.
class Checker {
public:
    Checker(Node root, InvariantOptions options) : m_root(root), m_options(options) {}

    std::string run()
    {
        Node liveSet = m_root.child("LiveSet");
        if (!liveSet) {
            fail("no LiveSet");
            return m_out.str();
        }
        // Has to be set before the checks, since several read m_tracks instead of taking it as a
        // parameter.
        m_tracks = liveSet.child("Tracks");
        checkNextPointeeId(liveSet);
        checkSends(liveSet);
        checkClipSlots(liveSet);
        checkGroups();
        checkLinkedGroups(liveSet);
        checkLanes(liveSet);
        checkClips();
        checkLeftovers();
        checkEnvelopes(liveSet);
        checkWarpMarkers();
        return m_out.str();
    }

private:
    void fail(const std::string& line) { m_out << line << "\n"; }

    // 1. NextPointeeId above every Id.
    void checkNextPointeeId(Node liveSet)
    {
        // Starting at 0 means that a set without readable Ids still needs a NextPointeeId of at
        // least 1. With a highest Id of 4120, a value of 4120 fails and 4121 passes.
        int64_t highest = 0;
        walk(m_root, [&](Node n) {
            if (std::optional<int64_t> id = integer(n.attribute("Id").as_string(nullptr)))
                highest = std::max(highest, *id);
        });
        std::optional<int64_t> next = integer(valueOf(liveSet.child("NextPointeeId")));
        if (!next || *next <= highest)
            fail("NextPointeeId " + std::string(valueOf(liveSet.child("NextPointeeId")) ? valueOf(liveSet.child("NextPointeeId")) : "missing")
                 + " is not above the highest Id " + std::to_string(highest));
    }

    // 2. Every track has R sends numbered 0..R-1, also a track whose song had no return (Live
    // never saves a track without them); SendsPre likewise.
    void checkSends(Node liveSet)
    {
        const size_t returns = elementChildren(m_tracks, "ReturnTrack").size();
        for (Node track : elementChildren(m_tracks)) {
            std::vector<Node> holders = elementChildren(path(track, { "DeviceChain", "Mixer", "Sends" }), "TrackSendHolder");
            // Count and numbering are judged apart. With two returns, holders 0, 1, 2 give one
            // finding for the count, while holders 0, 2 give one for the second Id.
            if (holders.size() != returns)
                fail(nameOf(track) + " has " + std::to_string(holders.size()) + " sends for " + std::to_string(returns) + " returns");
            for (size_t i = 0; i < holders.size(); ++i)
                if (integer(holders[i].attribute("Id").as_string(nullptr)) != int64_t(i))
                    fail(nameOf(track) + " send " + std::to_string(i) + " has Id " + holders[i].attribute("Id").as_string());
        }
        std::vector<Node> pre = elementChildren(liveSet.child("SendsPre"), "SendPreBool");
        if (pre.size() != returns)
            fail("SendsPre holds " + std::to_string(pre.size()) + " entries for " + std::to_string(returns) + " returns");
        for (size_t i = 0; i < pre.size(); ++i)
            if (integer(pre[i].attribute("Id").as_string(nullptr)) != int64_t(i))
                fail("SendPreBool " + std::to_string(i) + " has Id " + pre[i].attribute("Id").as_string());
    }

    // A missing list is a null node without items, so it fails on the count whenever the set has
    // scenes.
    void checkSlotList(Node track, Node list, const char* slotName, size_t scenes)
    {
        std::vector<Node> items = elementChildren(list, slotName);
        if (items.size() != scenes)
            fail(nameOf(track) + " " + list.name() + " holds " + std::to_string(items.size()) + " items for " + std::to_string(scenes) + " scenes");
        for (size_t i = 0; i < items.size(); ++i)
            if (integer(items[i].attribute("Id").as_string(nullptr)) != int64_t(i))
                fail(nameOf(track) + " slot " + std::to_string(i) + " has Id " + items[i].attribute("Id").as_string());
    }

    // 3. Clip items match the scenes.
    void checkClipSlots(Node liveSet)
    {
        const size_t scenes = elementChildren(liveSet.child("Scenes"), "Scene").size();
        for (Node track : elementChildren(m_tracks)) {
            const std::string_view kind = track.name();
            if (kind == "AudioTrack" || kind == "MidiTrack") {
                // Searches at any depth, so each ClipSlotList found in the track is held to the
                // scene count, not just the first.
                walk(track, [&](Node n) {
                    if (std::string_view(n.name()) == "ClipSlotList")
                        checkSlotList(track, n, "ClipSlot", scenes);
                });
            } else if (kind == "GroupTrack") {
                checkSlotList(track, track.child("Slots"), "GroupTrackSlot", scenes);
                if (m_options.version == LiveVersion::live11) {
                    Node freeze = path(track, { "DeviceChain", "FreezeSequencer", "ClipSlotList" });
                    if (!elementChildren(freeze).empty())
                        fail(nameOf(track) + " keeps a group freeze list for Live 11");
                }
            }
        }
    }

    // 4. Group references point back at a group; group blocks are contiguous; returns last.
    void checkGroups()
    {
        // This keeps each group met so far, whether its block is still open or not. It separates a
        // reference to an unknown group from one to a block already left.
        std::set<std::string> seenGroups;
        // The stack of groups around the current position, outermost first.
        std::vector<std::string> open;
        bool returnSeen = false;
        for (Node track : elementChildren(m_tracks)) {
            const std::string_view kind = track.name();
            if (kind == "ReturnTrack") {
                returnSeen = true;
                // Returns take no part in the block logic: their TrackGroupId is not read, and
                // open blocks stay open across them.
                continue;
            }
            if (returnSeen && !m_options.groupedTemplate)
                fail(nameOf(track) + " comes after a return track");
            const char* g = valueOf(track.child("TrackGroupId"));
            // A track without the element counts as ungrouped, like one with -1.
            const std::string group = g ? g : "-1";
            if (group == "-1") {
                open.clear();
            } else if (!seenGroups.count(group)) {
                fail(nameOf(track) + " names group " + group + ", which does not precede it");
                open.clear();
            } else {
                // Popping closes the inner blocks. If group 20 sits inside group 10, the stack is
                // 10, 20. A track of group 10 pops 20; a later track of group 20 then pops 10 too,
                // empties the stack and is reported.
                while (!open.empty() && open.back() != group)
                    open.pop_back();
                if (open.empty())
                    fail(nameOf(track) + " is outside the block of its group " + group);
            }
            if (kind == "GroupTrack") {
                const std::string id = track.attribute("Id").as_string();
                // Entered after the group's own reference was checked, so a group that names
                // itself is reported.
                seenGroups.insert(id);
                open.push_back(id);
            }
        }
    }

    // 5. Linked track group references exist.
    void checkLinkedGroups(Node liveSet)
    {
        // The Ids are gathered before the walk, so it does not matter whether a reference comes
        // before its definition in the document.
        std::set<std::string> ids;
        for (Node g : elementChildren(liveSet.child("LinkedTrackGroups"), "LinkedTrackGroup"))
            ids.insert(g.attribute("Id").as_string());
        walk(m_root, [&](Node n) {
            if (std::string_view(n.name()) != "LinkedTrackGroupId")
                return;
            const char* v = valueOf(n);
            if (v && std::string_view(v) != "-1" && !ids.count(v))
                fail(std::string("LinkedTrackGroupId ") + v + " names no linked track group");
        });
    }

    void checkLane(Node events, const char* kind, const char* what)
    {
        if (!events) {
            fail(std::string("no ") + what + " lane");
            return;
        }
        int initial = 0;
        std::map<double, int> perTime;
        double previous = -INFINITY;
        for (Node e : elementChildren(events, kind)) {
            std::optional<double> t = number(e.attribute("Time").as_string(nullptr));
            if (!t) {
                fail(std::string(what) + " event without a readable time");
                continue;
            }
            // Equal times pass here because two events may share a time; a third is caught by the
            // count below.
            if (*t < previous)
                fail(std::string(what) + " events out of order at " + std::to_string(*t));
            previous = *t;
            // This whole number is exact in a double, so plain equality finds the event. Exactly
            // one must sit there: none or two are both findings.
            initial += *t == -63072000.0 ? 1 : 0;
            // Testing for exactly 3 reports a crowded time once, even when four or more events
            // share it.
            if (++perTime[*t] == 3)
                fail(std::string(what) + " lane has more than two events at " + std::to_string(*t));
        }
        if (initial != 1)
            fail(std::string(what) + " lane has " + std::to_string(initial) + " initial events");
    }

    // 6. The master lanes, found through the main track's own Tempo and TimeSignature targets.
    void checkLanes(Node liveSet)
    {
        Node main = liveSet.child("MainTrack") ? liveSet.child("MainTrack") : liveSet.child("MasterTrack");
        auto lane = [&](const char* parameter) -> Node {
            // The target's Id leads to the envelope whose PointeeId has the same text: a Tempo
            // target with Id 8 selects the envelope pointing at 8. A missing Id or no match gives
            // a null node, which checkLane reports as a missing lane.
            const char* id = path(main, { "DeviceChain", "Mixer", parameter, "AutomationTarget" }).attribute("Id").as_string(nullptr);
            if (!id)
                return {};
            for (Node env : elementChildren(path(main, { "AutomationEnvelopes", "Envelopes" }), "AutomationEnvelope")) {
                const char* pointee = valueOf(path(env, { "EnvelopeTarget", "PointeeId" }));
                if (pointee && std::string_view(pointee) == id)
                    return path(env, { "Automation", "Events" });
            }
            return {};
        };
        checkLane(lane("Tempo"), "FloatEvent", "tempo");
        checkLane(lane("TimeSignature"), "EnumEvent", "meter");
    }

    // 7. Clips in time order, of the container's kind; no overlaps on top-level tracks.
    void checkClips()
    {
        walk(m_root, [&](Node n) {
            if (std::string_view(n.name()) != "ArrangerAutomation")
                return;
            Node events = n.child("Events");
            const std::string_view container = n.parent().name();
            // Starts anew for each container, so times are compared within one list only.
            double previous = -INFINITY;
            for (Node clip : elementChildren(events)) {
                const std::string_view kind = clip.name();
                if (!endsWith(kind, "Clip"))
                    continue;
                // Under any other parent name the kind is not judged, only the time order.
                if ((container == "Sample" && kind != "AudioClip") || (container == "ClipTimeable" && kind != "MidiClip"))
                    fail(std::string(kind) + " in a " + std::string(container) + " container");
                std::optional<double> t = number(clip.attribute("Time").as_string(nullptr));
                if (t && *t < previous)
                    fail(std::string(kind) + " at " + std::to_string(*t) + " out of time order");
                // An unreadable time leaves this alone, so the next clip is compared with the last
                // readable one.
                if (t)
                    previous = *t;
            }
        });
        for (Node track : elementChildren(m_tracks)) {
            const std::string_view kind = track.name();
            if (kind != "AudioTrack" && kind != "MidiTrack")
                continue;
            const char* g = valueOf(track.child("TrackGroupId"));
            if (g && std::string_view(g) != "-1")
                continue;
            Node main = path(track, { "DeviceChain", "MainSequencer" });
            Node events = path(main, { "ClipTimeable", "ArrangerAutomation", "Events" });
            // The Sample path is tried only when the track has no ClipTimeable events node.
            if (!events)
                events = path(main, { "Sample", "ArrangerAutomation", "Events" });
            std::vector<Node> clips;
            for (Node c : elementChildren(events))
                if (endsWith(c.name(), "Clip"))
                    clips.push_back(c);
            // Compares neighbours in document order; the walk above has judged that order. Writing
            // i + 1 on the left avoids an unsigned wrap when there are no clips.
            for (size_t i = 0; i + 1 < clips.size(); ++i) {
                std::optional<double> end = childValue(clips[i], "CurrentEnd");
                std::optional<double> next = childValue(clips[i + 1], "CurrentStart");
                // The tolerance absorbs rounding: with the next start at 16, an end at 16.0000005
                // passes and one at 16.5 fails.
                if (end && next && *end > *next + 1e-6)
                    fail(nameOf(track) + " clip ending at " + std::to_string(*end) + " overlaps the next at " + std::to_string(*next));
            }
        }
    }

    // 8. No leftover warp marks; no old master output target.
    void checkLeftovers()
    {
        walk(m_root, [&](Node n) {
            // The attribute's presence is enough, whatever its value.
            if (n.attribute("ZelkNativeWarpFrom"))
                fail(std::string(n.name()) + " keeps ZelkNativeWarpFrom");
            if (std::string_view(n.name()) == "Target") {
                const char* v = valueOf(n);
                if (v && std::string_view(v) == "AudioOut/Master")
                    fail("an output still targets AudioOut/Master");
            }
        });
    }

    void checkEnvelopesOf(Node track, const std::string& label)
    {
        // All target Ids of the track are gathered before any envelope is judged. An Id found only
        // on another track is not in this set, so an envelope pointing there is reported.
        std::unordered_set<std::string> targets;
        walk(track, [&](Node n) {
            const std::string_view name = n.name();
            if ((name == "AutomationTarget" || endsWith(name, "ModulationTarget")) && n.attribute("Id"))
                targets.insert(n.attribute("Id").as_string());
        });
        for (Node env : elementChildren(path(track, { "AutomationEnvelopes", "Envelopes" }), "AutomationEnvelope")) {
            const char* pointee = valueOf(path(env, { "EnvelopeTarget", "PointeeId" }));
            // The null test has to come first, because the lookup builds a std::string from the
            // pointer.
            if (!pointee || !targets.count(pointee))
                fail(label + " has an envelope pointing at " + (pointee ? pointee : "nothing") + " outside the track");
        }
    }

    // 9. Track envelopes drive targets of their own track.
    void checkEnvelopes(Node liveSet)
    {
        for (Node track : elementChildren(m_tracks))
            checkEnvelopesOf(track, nameOf(track));
        Node main = liveSet.child("MainTrack") ? liveSet.child("MainTrack") : liveSet.child("MasterTrack");
        // A set with neither element is already reported by checkLanes, through its missing lanes.
        if (main)
            checkEnvelopesOf(main, "the main track");
    }

    // 10. Warp markers of warped audio clips: two or more, ascending in both times.
    void checkWarpMarkers()
    {
        walk(m_root, [&](Node n) {
            if (std::string_view(n.name()) != "AudioClip")
                return;
            // The null test guards the string_view, which cannot be built from a null pointer.
            if (!valueOf(n.child("IsWarped")) || std::string_view(valueOf(n.child("IsWarped"))) != "true")
                return;
            std::vector<Node> markers = elementChildren(n.child("WarpMarkers"), "WarpMarker");
            if (markers.empty())
                return;
            if (markers.size() < 2)
                fail("a warped clip has a single warp marker");
            for (size_t i = 0; i + 1 < markers.size(); ++i) {
                std::optional<double> b0 = number(markers[i].attribute("BeatTime").as_string(nullptr));
                std::optional<double> b1 = number(markers[i + 1].attribute("BeatTime").as_string(nullptr));
                std::optional<double> s0 = number(markers[i].attribute("SecTime").as_string(nullptr));
                std::optional<double> s1 = number(markers[i + 1].attribute("SecTime").as_string(nullptr));
                // The negated comparisons demand strictly rising values and come after the tests
                // for unreadable ones. Beats 0, 4 with seconds 0, 2 pass; beats 0, 4 with seconds
                // 2, 2 fail.
                if (!b0 || !b1 || !s0 || !s1 || !(*b1 > *b0) || !(*s1 > *s0))
                    fail("warp markers out of order");
            }
        });
    }

    Node m_root;
    // Null until run() sets it, and still null if the set has no Tracks; loops over the tracks
    // then do nothing.
    Node m_tracks;
    InvariantOptions m_options;
    std::ostringstream m_out;
};

} // namespace

std::string mergeInvariantFindings(const ALSDocument& document, InvariantOptions options)
{
    return Checker(document.root().node(), options).run();
}

std::string mergeInvariantFindings(const QString& setPath, InvariantOptions options)
{
    // A failure to load becomes a finding, so a test that expects an empty string shows the reason
    // instead of ending on the exception.
    try {
        ALSDocument document(setPath);
        return mergeInvariantFindings(document, options);
    } catch (const std::exception& e) {
        return std::string("cannot read the set: ") + e.what() + "\n";
    }
}

} // namespace testsupport
