#include "document/MasterTrackTransplant.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/TemplateResources.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace MasterTrackTransplant {

namespace {

using tressom::qs;

const char* describe(TransplantError::Code code)
{
    switch (code) {
    case TransplantError::noSkeletonMaster:
        return "Skeleton11 has no <MasterTrack> to transplant";
    case TransplantError::noMixer:
        return "a master track has no Mixer";
    case TransplantError::noSkeletonMain:
        return "Skeleton has no <MainTrack> to transplant";
    }
    return "";
}

bool isKeptIdElement(const char* name)
{
    for (const char* kept : keptIdElements())
        if (std::strcmp(name, kept) == 0)
            return true;
    return false;
}

void renumberOne(const XMLElement& element, int64_t& nextId, std::unordered_map<std::string, std::string>& idMap)
{
    if (isKeptIdElement(element.name()))
        return;
    pugi::xml_attribute id = element.node().attribute("Id");
    if (!id || std::strcmp(id.value(), "0") == 0)
        return;
    std::string fresh = std::to_string(nextId);
    if (nextId < std::numeric_limits<int64_t>::max())
        ++nextId;
    idMap[id.value()] = fresh;
    id.set_value(fresh.c_str());
}

// The Id of a mixer parameter's automation target.
std::optional<std::string> automationTargetId(const XMLElement& parameter)
{
    return parameter.firstChild("AutomationTarget").attributeValue("Id");
}

bool isPointee(std::string_view name)
{
    return name == "AutomationTarget" || name == "Pointee" || name.ends_with("ModulationTarget")
        || name.starts_with("ControllerTargets.");
}

// Every set Live 10, 11 and 12 saves gives the main mixer's Pan, Volume, Tempo (its modulation
// too), TimeSignature and CrossFade these target Ids, and readers of the format look the tempo
// lane up by Id 8. The copy keeps them; any other pointee of the set or the copy holding one
// moves to a fresh Id, and the set's references to it follow. The old main track goes away and
// is left alone.
void keepFixedMixerTargetIds(const XMLElement& liveSet, const XMLElement& oldMain, const XMLElement& master,
                             int64_t& counter)
{
    struct Fixed {
        const char* parameter;
        const char* target;
        const char* id;
    };
    static constexpr Fixed fixedTargets[] = {
        { "Pan", "AutomationTarget", "3" },           { "Volume", "AutomationTarget", "5" },
        { "Tempo", "AutomationTarget", "8" },         { "Tempo", "ModulationTarget", "9" },
        { "TimeSignature", "AutomationTarget", "10" }, { "CrossFade", "AutomationTarget", "13" },
    };
    const XMLElement mixer = master.element("DeviceChain/Mixer");
    std::vector<std::pair<XMLElement, const char*>> keep;
    std::unordered_set<std::string> wanted;
    for (const Fixed& f : fixedTargets)
        if (XMLElement target = mixer.firstChild(f.parameter).firstChild(f.target)) {
            keep.emplace_back(target, f.id);
            wanted.insert(f.id);
        }

    std::unordered_map<std::string, std::string> moved;
    auto freshen = [&](const XMLElement& e, bool remember) {
        if (!isPointee(e.name()))
            return;
        pugi::xml_attribute id = e.node().attribute("Id");
        if (!id || !wanted.count(id.value()))
            return;
        std::string fresh = std::to_string(counter++);
        if (remember)
            moved[id.value()] = fresh;
        id.set_value(fresh.c_str());
    };
    std::vector<XMLElement> scopes;
    for (const XMLElement& child : liveSet.childElements())
        if (child != oldMain)
            scopes.push_back(child);
    for (const XMLElement& scope : scopes) {
        freshen(scope, true);
        scope.forEachElement([&](const XMLElement& e) { freshen(e, true); });
    }
    // The copy's own references are its skeleton envelopes, which the transplant replaces.
    master.forEachElement([&](const XMLElement& e) { freshen(e, false); });
    for (auto& [target, id] : keep)
        target.setAttribute("Id", id);

    if (moved.empty())
        return;
    for (const XMLElement& scope : scopes)
        scope.forEachDescendant("PointeeId", [&](const XMLElement& pointee) {
            pugi::xml_attribute v = pointee.node().attribute("Value");
            if (auto it = v ? moved.find(v.value()) : moved.end(); it != moved.end())
                v.set_value(it->second.c_str());
        });
}

// Removes the held copy again when the transplant gives up before touching the set.
struct HeldCopy {
    XMLElement element;
    bool keep = false;
    ~HeldCopy()
    {
        if (!keep && element)
            element.node().parent().remove_child(element.node());
    }
};

// What each direction takes out and puts in. The colour picker is renamed with the track.
struct Direction {
    const char* from;
    const char* to;
    const char* pickerFrom;
    const char* pickerTo;
    TransplantError::Code noSkeletonTrack;
    const char* done;
};

const Direction& directionFor(LiveVersion target)
{
    static const Direction live11 { "MainTrack", "MasterTrack", "AutoColorPickerForReturnAndMainTracks",
        "AutoColorPickerForReturnAndMasterTracks", TransplantError::noSkeletonMaster,
        "transplanted <MainTrack> into a native Live 11 <MasterTrack>" };
    static const Direction live12 { "MasterTrack", "MainTrack", "AutoColorPickerForReturnAndMasterTracks",
        "AutoColorPickerForReturnAndMainTracks", TransplantError::noSkeletonMain,
        "transplanted <MasterTrack> into a native Live 12 <MainTrack>" };
    return target == LiveVersion::live11 ? live11 : live12;
}

// What the steps of a transplant share: the set, its own track and the skeleton's copy.
struct Transplant {
    Transplant(ALSDocument& document, const Direction& way)
        : document(document)
        , way(way)
        , root(document.root())
    {
    }

    ALSDocument& document;
    const Direction& way;
    XMLElement root;
    XMLElement liveSet;
    XMLElement mainTrack;
    XMLElement master;
    // The next fresh Id.
    int64_t counter = 0;
    QStringList lines;
};

// The skeleton's track copied into the document, held outside its tree; throws the load
// failure unchanged, or when the skeleton has no such track.
XMLElement copySkeletonTrack(ALSDocument& document, const Direction& way, LiveVersion target,
    const std::optional<QString>& skeletonLocation)
{
    const ALSDocument skeleton(skeletonLocation ? *skeletonLocation : defaultSkeletonLocation(target));
    const XMLElement skeletonMaster = skeleton.root().firstChild("LiveSet").firstChild(way.to);
    if (!skeletonMaster)
        throw TransplantError(way.noSkeletonTrack);
    return document.copyIn(skeletonMaster);
}

// Fresh Ids above everything the set already uses or has promised.
int64_t firstFreshId(const XMLElement& root, const XMLElement& liveSet)
{
    int64_t start = ALSMerger::highestId(root);
    if (auto promised = tressom::parseInt64(liveSet.value("NextPointeeId").value_or("")); promised && *promised >= start)
        start = *promised;
    return start < std::numeric_limits<int64_t>::max() ? start + 1 : start;
}

// The copy takes fresh Ids, its references following, and no Live object ids.
void renumberCopy(Transplant& t)
{
    std::unordered_map<std::string, std::string> idMap;
    renumberIds(t.master, t.counter, idMap);
    t.master.forEachDescendant("PointeeId", [&](const XMLElement& pointee) {
        pugi::xml_attribute v = pointee.node().attribute("Value");
        if (!v)
            return;
        if (auto it = idMap.find(v.value()); it != idMap.end())
            v.set_value(it->second.c_str());
    });
    t.master.forEachElement([](XMLElement e) {
        if (e.is("LomId") || e.is("LomIdView"))
            e.setAttribute("Value", "0");
    });
}

// Automation target Id -> parameter name.
std::unordered_map<std::string, std::string> targetNames(const XMLElement& mixer)
{
    std::unordered_map<std::string, std::string> names;
    for (const XMLElement& parameter : mixer.childElements())
        if (auto id = automationTargetId(parameter))
            names[*id] = parameter.name();
    return names;
}

// Parameter name -> automation target Id.
std::unordered_map<std::string, std::string> targetIds(const XMLElement& mixer)
{
    std::unordered_map<std::string, std::string> ids;
    for (const XMLElement& parameter : mixer.childElements())
        if (auto id = automationTargetId(parameter))
            ids[parameter.name()] = *id;
    return ids;
}

// Each automatable mixer parameter keeps the value the set gave it.
void carryMixerValues(Transplant& t, const XMLElement& oldMixer, const XMLElement& newMixer)
{
    QStringList carried;
    for (const XMLElement& parameter : newMixer.childElements()) {
        if (!automationTargetId(parameter))
            continue;
        auto value = oldMixer.firstChild(parameter.name()).firstChild("Manual").attributeValue("Value");
        XMLElement manual = parameter.firstChild("Manual");
        if (!value || !manual)
            continue;
        if (manual.attributeValue("Value") != value) {
            manual.setAttribute("Value", *value);
            carried << qs(parameter.name()) + QStringLiteral(" ") + qs(*value);
        }
    }
    if (!carried.isEmpty())
        t.lines << QStringLiteral("carried mixer values: ") + carried.join(QStringLiteral(", "));
}

// The set's envelopes replace the copy's, each on the copy's target of the same parameter.
void moveEnvelopes(Transplant& t, const XMLElement& oldMixer, const XMLElement& newMixer)
{
    XMLElement envelopes = t.master.element("AutomationEnvelopes/Envelopes");
    if (!envelopes)
        return;
    const std::unordered_map<std::string, std::string> oldTargets = targetNames(oldMixer);
    const std::unordered_map<std::string, std::string> newTargets = targetIds(newMixer);
    for (const XMLElement& own : envelopes.childElements())
        envelopes.node().remove_child(own.node());
    QStringList moved;
    int notCarried = 0;
    for (const XMLElement& envelope : t.mainTrack.element("AutomationEnvelopes/Envelopes").childElements()) {
        auto pointee = envelope.value("EnvelopeTarget/PointeeId");
        auto name = pointee ? oldTargets.find(*pointee) : oldTargets.end();
        auto target = name != oldTargets.end() ? newTargets.find(name->second) : newTargets.end();
        XMLElement copy = target != newTargets.end() ? t.document.copyIn(envelope) : XMLElement();
        if (!copy) {
            ++notCarried;
            continue;
        }
        copy.element("EnvelopeTarget/PointeeId").setAttribute("Value", target->second);
        envelopes.append(copy);
        size_t events = copy.element("Automation/Events").childElements().size();
        moved << qs(name->second) + QStringLiteral(" (") + QString::number(qsizetype(events)) + QStringLiteral(" event")
                + (events == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(")");
    }
    if (!moved.isEmpty())
        t.lines << QStringLiteral("moved envelopes: ") + moved.join(QStringLiteral(", "));
    if (notCarried >= 1)
        t.lines << QStringLiteral("NOT carried: ") + QString::number(notCarried) + QStringLiteral(" envelope(s) on a target that is not a mixer parameter");
}

void carryOutputRouting(Transplant& t)
{
    XMLElement oldRouting = t.mainTrack.element("DeviceChain/AudioOutputRouting");
    XMLElement newRouting = t.master.element("DeviceChain/AudioOutputRouting");
    if (!oldRouting || !newRouting)
        return;
    for (const char* part : { "Target", "UpperDisplayString", "LowerDisplayString" }) {
        auto value = oldRouting.firstChild(part).attributeValue("Value");
        XMLElement into = newRouting.firstChild(part);
        if (value && into)
            into.setAttribute("Value", *value);
    }
    if (auto target = oldRouting.firstChild("Target").attributeValue("Value"))
        t.lines << QStringLiteral("output ") + qs(*target);
}

// The colour carries; devices on the set's track do not, and are named.
void carryColourAndNoteDevices(Transplant& t)
{
    if (auto colour = t.mainTrack.firstChild("Color").attributeValue("Value"))
        if (XMLElement into = t.master.firstChild("Color"))
            into.setAttribute("Value", *colour);
    if (size_t devices = t.mainTrack.element("DeviceChain/DeviceChain/Devices").childElements().size(); devices >= 1)
        t.lines << QStringLiteral("NOT carried: ") + QString::number(qsizetype(devices)) + QStringLiteral(" device(s) on the master");
}

// The copy takes the set's track's place; the set's next Id, and the colour picker's name, follow.
void swapTracks(Transplant& t)
{
    size_t position = t.liveSet.indexOfChild(t.mainTrack).value_or(0);
    t.document.detach(t.mainTrack);
    t.liveSet.insertAt(t.master, position);

    if (XMLElement next = t.liveSet.firstChild("NextPointeeId")) {
        int64_t highest = ALSMerger::highestId(t.root);
        int64_t after = highest < std::numeric_limits<int64_t>::max() ? highest + 1 : highest;
        next.setAttribute("Value", std::to_string(std::max(t.counter, after)));
    }
    if (XMLElement picker = t.liveSet.firstChild(t.way.pickerFrom)) {
        std::vector<XMLElement> children = picker.childElements();
        if (std::all_of(children.begin(), children.end(), [](const XMLElement& c) { return c.is("NextColorIndex"); }))
            picker.node().set_name(t.way.pickerTo);
    }
}

} // namespace

TransplantError::TransplantError(Code code) : std::runtime_error(describe(code)), m_code(code) {}

const std::vector<const char*>& keptIdElements()
{
    static const std::vector<const char*> names { "ClipSlot", "ExpressionLane", "GroupTrackSlot" };
    return names;
}

QString defaultSkeletonLocation(LiveVersion target)
{
    return MultiTracksImporter::skeletonURL(target);
}

void renumberIds(const XMLElement& element, int64_t& nextId, std::unordered_map<std::string, std::string>& idMap)
{
    if (!element)
        return;
    renumberOne(element, nextId, idMap);
    element.forEachElement([&](const XMLElement& e) { renumberOne(e, nextId, idMap); });
}

QStringList transplant(ALSDocument& document, const std::optional<QString>& skeletonLocation)
{
    return transplant(document, LiveVersion::live11, skeletonLocation);
}

QStringList transplant(ALSDocument& document, LiveVersion target, const std::optional<QString>& skeletonLocation)
{
    Transplant t(document, directionFor(target));
    t.liveSet = t.root.firstChild("LiveSet");
    // The set's own track ("mainTrack" below, whichever name it has) and the skeleton's copy.
    t.mainTrack = t.liveSet.firstChild(t.way.from);
    if (!t.mainTrack)
        return {};
    // Its Id rules reach into every device list.
    document.restoreAllHeld();

    HeldCopy held { copySkeletonTrack(document, t.way, target, skeletonLocation) };
    t.master = held.element;
    if (!t.master)
        throw TransplantError(t.way.noSkeletonTrack);
    t.counter = firstFreshId(t.root, t.liveSet);
    renumberCopy(t);

    const XMLElement oldMixer = t.mainTrack.element("DeviceChain/Mixer");
    const XMLElement newMixer = t.master.element("DeviceChain/Mixer");
    if (!oldMixer || !newMixer)
        throw TransplantError(TransplantError::noMixer);
    // From here on nothing fails.
    held.keep = true;
    keepFixedMixerTargetIds(t.liveSet, t.mainTrack, t.master, t.counter);
    carryMixerValues(t, oldMixer, newMixer);
    moveEnvelopes(t, oldMixer, newMixer);
    carryOutputRouting(t);
    carryColourAndNoteDevices(t);
    swapTracks(t);

    t.lines.prepend(QString::fromUtf8(t.way.done));
    return t.lines;
}

} // namespace MasterTrackTransplant
