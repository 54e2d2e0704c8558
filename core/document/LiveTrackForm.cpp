// The table comes from the Live 10, 11 and 12 sets Live saved itself: what every Live 12 track
// of a kind has and an older track lacks, what Live 12 spells otherwise, what it no longer writes.
#include "document/LiveTrackForm.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/ElementPieces.h"
#include "document/LiveVersion.h"
#include "document/MasterTrackTransplant.h"
#include "document/TemplateResources.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace LiveTrackForm {

namespace {

enum Kind : unsigned { audio = 1, midi = 2, group = 4, returns = 8, every = 15 };

unsigned kindOf(const XMLElement& track)
{
    if (track.is("AudioTrack"))
        return audio;
    if (track.is("MidiTrack"))
        return midi;
    if (track.is("GroupTrack"))
        return group;
    if (track.is("ReturnTrack"))
        return returns;
    return 0;
}

// An element under `parent` (a path from the track; "" is the track) of the kinds.
struct Entry {
    unsigned kinds;
    const char* parent;
    const char* name;
};

struct Respelling {
    unsigned kinds;
    const char* parent;
    const char* older;
    const char* name;
};

const std::vector<Respelling>& respellings()
{
    static const std::vector<Respelling> table {
        { every, "", "ColorIndex", "Color" },
        { midi, "", "ReWireSlaveMidiTargetId", "ReWireDeviceMidiTargetId" },
        { every, "DeviceChain/Mixer/Sends/TrackSendHolder", "Active", "EnabledByUser" },
    };
    return table;
}

// Written by Live 10, by no Live 12.
const std::vector<Entry>& dropped()
{
    static const std::vector<Entry> table {
        { every, "", "EnvelopeModePreferred" },
        { every, "", "IsContentSelected" },
        { every, "DeviceChain/AutomationLanes/AutomationLanes/AutomationLane", "IsContentSelected" },
    };
    return table;
}

// Held by every Live 12 track of the kinds; missing from some Live 10 or 11 track.
const std::vector<Entry>& required()
{
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t {
            { every, "", "IsContentSelectedInDocument" },
            { every, "", "PreferredContentViewMode" },
            { every, "", "LinkedTrackGroupId" },
            { every, "", "TakeLanes" },
            { midi, "", "ControllerLayoutRemoteable" },
            { midi, "", "ControllerLayoutCustomization" },
            { midi, "", "IsTuned" },
            { group, "", "Freeze" },
            { group, "", "NeedArrangerRefreeze" },
            { every, "DeviceChain/AutomationLanes/AutomationLanes/AutomationLane", "IsContentSelectedInDocument" },
            { every, "DeviceChain/AudioInputRouting", "MpeSettings" },
            { every, "DeviceChain/AudioOutputRouting", "MpeSettings" },
            { every, "DeviceChain/MidiInputRouting", "MpeSettings" },
            { every, "DeviceChain/MidiOutputRouting", "MpeSettings" },
            { every, "DeviceChain/DeviceChain", "SignalModulations" },
            { every, "DeviceChain/Mixer", "ModulationSourceCount" },
            { every, "DeviceChain/Mixer", "Pointee" },
        };
        for (const char* name : { "ModulationSourceCount", "Pointee", "ComplexProEnvelopeModulationTarget",
                 "ComplexProFormantsModulationTarget", "TransientEnvelopeModulationTarget", "KeepRecordMonitoringLatency" }) {
            t.push_back({ every, "DeviceChain/FreezeSequencer", name });
            t.push_back({ audio, "DeviceChain/MainSequencer", name });
        }
        for (const char* name : { "ModulationSourceCount", "Pointee", "KeepRecordMonitoringLatency" })
            t.push_back({ midi, "DeviceChain/MainSequencer", name });
        return t;
    }();
    return table;
}

// Every element at the path below the track, each step taking all children of that name.
std::vector<XMLElement> elementsAt(const XMLElement& track, std::string_view path)
{
    std::vector<XMLElement> level { track };
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        std::vector<XMLElement> next;
        for (const XMLElement& e : level)
            for (const XMLElement& child : e.children(step))
                next.push_back(child);
        level.swap(next);
    }
    return level;
}

std::string pathOf(const char* parent, const char* name)
{
    return *parent ? std::string(parent) + "/" + name : std::string(name);
}

// The first older or missing element name of the track, or nothing in Live 12's form.
std::optional<std::string> firstOlder(const XMLElement& track)
{
    const unsigned kind = kindOf(track);
    for (const Respelling& r : respellings())
        if ((r.kinds & kind) && !elementsAt(track, pathOf(r.parent, r.older)).empty())
            return r.older;
    for (const Entry& d : dropped())
        if ((d.kinds & kind) && !elementsAt(track, pathOf(d.parent, d.name)).empty())
            return d.name;
    // An element missing from a sequencer as Live writes it (with its grain-size target, which
    // every release has): a sparse track written by hand is no older form.
    for (const Entry& e : required()) {
        if (!(e.kinds & kind) || std::strstr(e.parent, "Sequencer") == nullptr)
            continue;
        for (const XMLElement& parent : elementsAt(track, e.parent))
            if (parent.firstChild("GrainSizeModulationTarget") && !parent.firstChild(e.name))
                return e.name;
    }
    return std::nullopt;
}

std::vector<XMLElement> tracksOf(const XMLElement& root)
{
    std::vector<XMLElement> tracks;
    for (const XMLElement& track : root.firstChild("LiveSet").firstChild("Tracks").childElements())
        if (kindOf(track))
            tracks.push_back(track);
    return tracks;
}

// What converting an older track changes, found by reading the track alone. No change made to a
// track alters what another step finds: the table's path steps, older, dropped, new and required
// names are all apart.
struct TrackChanges {
    bool older = false;
    // A respelling, with a parent holding children of its older name.
    std::vector<std::pair<size_t, XMLElement>> respelled;
    std::vector<XMLElement> dropped;
    // A required entry, with a parent lacking it.
    std::vector<std::pair<size_t, XMLElement>> missing;
};

TrackChanges changesOf(const XMLElement& track)
{
    TrackChanges changes;
    if (!firstOlder(track))
        return changes;
    changes.older = true;
    const unsigned kind = kindOf(track);
    for (size_t i = 0; i < respellings().size(); ++i) {
        const Respelling& r = respellings()[i];
        if (r.kinds & kind)
            for (const XMLElement& parent : elementsAt(track, r.parent))
                if (parent.firstChild(r.older))
                    changes.respelled.emplace_back(i, parent);
    }
    for (const Entry& d : dropped())
        if (d.kinds & kind)
            for (const XMLElement& gone : elementsAt(track, pathOf(d.parent, d.name)))
                changes.dropped.push_back(gone);
    for (size_t i = 0; i < required().size(); ++i) {
        const Entry& e = required()[i];
        if (e.kinds & kind)
            for (const XMLElement& parent : elementsAt(track, e.parent))
                if (!parent.firstChild(e.name))
                    changes.missing.emplace_back(i, parent);
    }
    return changes;
}

// The skeleton's first track of each kind, the model the missing elements are copied from, with
// the model's element of each required entry.
struct Models {
    std::unique_ptr<ALSDocument> skeleton;
    std::unordered_map<unsigned, std::vector<XMLElement>> sourcesByKind;
};

} // namespace

OlderForm olderForm(const XMLElement& root)
{
    OlderForm found;
    for (const XMLElement& track : tracksOf(root)) {
        if (std::optional<std::string> name = firstOlder(track)) {
            ++found.tracks;
            if (found.example.isEmpty())
                found.example = tressom::qs(*name);
        }
    }
    return found;
}

int convert(ALSDocument& document, const std::optional<QString>& skeletonLocation)
{
    const XMLElement root = document.root();
    if (!root)
        return 0;
    // A set of many songs has a thousand tracks to look into; each is read alone, on a few
    // threads, and changed after in order.
    const std::vector<XMLElement> tracks = tracksOf(root);
    const std::vector<TrackChanges> changes = collectPerElement(tracks, changesOf);
    int older = 0;
    bool needsModels = false;
    for (const TrackChanges& c : changes) {
        older += c.older;
        needsModels = needsModels || !c.missing.empty();
    }
    if (older == 0)
        return 0;

    // Loaded before the first change, so a skeleton that cannot be read changes nothing.
    Models models;
    if (needsModels) {
        models.skeleton = std::make_unique<ALSDocument>(
            skeletonLocation ? *skeletonLocation : MultiTracksImporter::skeletonURL(LiveVersion::live12));
        for (const XMLElement& track : models.skeleton->liveSet().firstChild("Tracks").childElements())
            if (const unsigned kind = kindOf(track); kind && !models.sourcesByKind.count(kind)) {
                std::vector<XMLElement>& sources = models.sourcesByKind[kind];
                for (const Entry& e : required())
                    sources.push_back((e.kinds & kind) ? track.element(pathOf(e.parent, e.name)) : XMLElement());
            }
    }

    std::optional<int64_t> nextId;
    std::unordered_map<std::string, std::string> idMap;
    for (size_t k = 0; k < tracks.size(); ++k) {
        const TrackChanges& c = changes[k];
        if (!c.older)
            continue;
        for (const auto& [index, parent] : c.respelled) {
            const Respelling& r = respellings()[index];
            for (const XMLElement& old : parent.children(r.older)) {
                if (parent.firstChild(r.name))
                    document.detach(old);
                else
                    old.node().set_name(r.name);
            }
        }
        for (const XMLElement& gone : c.dropped)
            document.detach(gone);
        const auto model = models.sourcesByKind.find(kindOf(tracks[k]));
        if (model == models.sourcesByKind.end())
            continue;
        for (auto [index, parent] : c.missing) {
            const XMLElement source = model->second[index];
            if (!source)
                continue;
            if (!nextId)
                nextId = std::max<int64_t>(ALSMerger::highestId(root, document.heldListsOrNull()), 0) + 1;
            XMLElement copy = document.copyIn(source);
            MasterTrackTransplant::renumberIds(copy, *nextId, idMap);
            // In the model's order: after the nearest earlier sibling the track has too.
            XMLElement before;
            for (XMLElement sibling = source.previousElement(); sibling && !before; sibling = sibling.previousElement())
                before = parent.firstChild(sibling.name());
            if (before)
                parent.insertAfter(copy, before);
            else
                parent.prepend(copy);
        }
    }
    if (nextId) {
        XMLElement next = root.firstChild("LiveSet").firstChild("NextPointeeId");
        const std::optional<int64_t> current = next ? tressom::parseInt64(next.attributeValue("Value").value_or("")) : std::nullopt;
        if (next && (!current || *current < *nextId))
            next.setAttribute("Value", std::to_string(*nextId));
    }
    return older;
}

} // namespace LiveTrackForm
