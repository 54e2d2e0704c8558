#include "merger/TrackRoutings.h"

#include "document/ElementIds.h"
#include "foundation/Numbers.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ALSMerger {

namespace {

constexpr std::string_view kTrackPart = "/Track.";

// The position and length of the Id digits in a routing target, if it names a track.
std::optional<std::pair<size_t, size_t>> idSpan(std::string_view target)
{
    const size_t at = target.find(kTrackPart);
    if (at == std::string_view::npos)
        return std::nullopt;
    const size_t start = at + kTrackPart.size();
    size_t end = target.find('/', start);
    if (end == std::string_view::npos)
        end = target.size();
    if (!tressom::parseInt64(target.substr(start, end - start)))
        return std::nullopt;
    return std::make_pair(start, end - start);
}

template <class F>
void rewriteTarget(const XMLElement& target, F&& newId)
{
    pugi::xml_attribute value = target.node().attribute("Value");
    if (!value)
        return;
    const std::string text = value.value();
    std::optional<std::pair<size_t, size_t>> span = idSpan(text);
    if (!span)
        return;
    const int64_t id = *tressom::parseInt64(std::string_view(text).substr(span->first, span->second));
    if (std::optional<int64_t> fresh = newId(id))
        value.set_value((text.substr(0, span->first) + std::to_string(*fresh) + text.substr(span->first + span->second)).c_str());
}

template <class F>
void rewriteTargets(const XMLElement& element, F&& newId)
{
    element.forEachDescendant("Target", [&](const XMLElement& target) { rewriteTarget(target, newId); });
}

void setRouting(const XMLElement& routing, const char* target, const char* upper)
{
    for (auto [name, value] : { std::pair { "Target", target }, std::pair { "UpperDisplayString", upper }, std::pair { "LowerDisplayString", "" } })
        if (XMLElement child = routing.firstChild(name))
            child.setAttribute("Value", value);
}

// A device's routing (a side-chain input, a rack's return-branch output, a Max device's in or
// out) takes nothing, as Live writes an unused one: "<kind>/None", "No Output".
void resetDeviceRouting(const XMLElement& routing, std::string_view target)
{
    static constexpr std::pair<std::string_view, const char*> nothing[] = {
        { "AudioIn/", "AudioIn/None" }, { "AudioOut/", "AudioOut/None" },
        { "MidiIn/", "MidiIn/None" }, { "MidiOut/", "MidiOut/None" },
    };
    for (const auto& [kind, none] : nothing)
        if (target.starts_with(kind)) {
            setRouting(routing, none, "No Output");
            return;
        }
}

} // namespace

std::optional<int64_t> routedTrackId(const char* target)
{
    if (!target)
        return std::nullopt;
    const std::string_view text(target);
    std::optional<std::pair<size_t, size_t>> span = idSpan(text);
    if (!span)
        return std::nullopt;
    return tressom::parseInt64(text.substr(span->first, span->second));
}

void offsetTrackRoutings(const XMLElement& element, int64_t offset)
{
    rewriteTargets(element, [&](int64_t id) -> std::optional<int64_t> {
        if (id < 0)
            return std::nullopt;
        return id + offset;
    });
}

int64_t renumberIdsAndTrackRoutings(const XMLElement& root)
{
    const std::vector<int64_t> values = collectIdValues(root);
    std::unordered_map<int64_t, int64_t> map;
    map.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        map.emplace(values[i], int64_t(i) + 1);
    auto renumbered = [&](int64_t id) -> std::optional<int64_t> {
        auto it = map.find(id);
        if (it == map.end())
            return std::nullopt;
        return it->second;
    };
    auto apply = [&](XMLElement e, const char* attribute) {
        const char* text = e.attributeOrNull(attribute);
        if (!text)
            return;
        if (std::optional<int64_t> v = tressom::parseInt64(std::string_view(text)))
            if (std::optional<int64_t> fresh = renumbered(*v))
                e.setAttribute(attribute, std::to_string(*fresh));
    };
    // One walk of the whole set for what were three: the Ids and references as renumberIds
    // gives them, the track Ids inside routing targets, and the highest Id afterwards. Each step
    // reads and writes its own attributes of one element, so the order between elements is free.
    int64_t highest = 0;
    auto visit = [&](const XMLElement& e, bool descendant) {
        const char* name = e.name();
        if (std::strcmp(name, "Groove") != 0)
            apply(e, "Id");
        if (isReferenceElementName(name))
            apply(e, "Value");
        if (descendant && std::strcmp(name, "Target") == 0)
            rewriteTarget(e, renumbered);
        if (const char* id = e.attributeOrNull("Id"))
            if (std::optional<int64_t> v = tressom::parseInt64(std::string_view(id)); v && *v > highest)
                highest = *v;
    };
    if (!root)
        return 0;
    visit(root, false);
    root.forEachElement([&](const XMLElement& e) { visit(e, true); });
    return highest;
}

void resetDanglingTrackRoutings(const XMLElement& root)
{
    resetDanglingTrackRoutings(root, [](const XMLElement&) {});
}

void resetDanglingTrackRoutings(const XMLElement& root, const std::function<void(const XMLElement&)>& alsoVisit)
{
    std::unordered_set<int64_t> tracks;
    for (const XMLElement& track : root.element("LiveSet/Tracks").childElements())
        if (const char* id = track.attributeOrNull("Id"))
            if (std::optional<int64_t> n = tressom::parseInt64(std::string_view(id)))
                tracks.insert(*n);
    root.forEachElement([&](const XMLElement& target) {
        alsoVisit(target);
        if (!xml_detail::nameIs(target.name(), "Target"))
            return;
        std::optional<int64_t> id = routedTrackId(target.attributeOrNull("Value"));
        if (!id || tracks.count(*id))
            return;
        XMLElement routing = target.parent();
        if (routing.is("AudioOutputRouting"))
            setRouting(routing, "AudioOut/Main", "Main");
        else if (routing.is("AudioInputRouting"))
            setRouting(routing, "AudioIn/None", "No Input");
        else if (routing.is("MidiInputRouting"))
            setRouting(routing, "MidiIn/None", "No Input");
        else if (routing.is("MidiOutputRouting"))
            setRouting(routing, "MidiOut/None", "None");
        else
            resetDeviceRouting(routing, target.attributeOrNull("Value"));
    });
}

} // namespace ALSMerger
