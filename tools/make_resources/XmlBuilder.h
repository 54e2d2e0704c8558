#pragma once
// A thin way to write Live's XML: elements appended in order, values in "Value" attributes,
// parameters in Live's shapes, and the Ids every pointee needs.
#include "document/LiveVersion.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace resources {

// Pointee Ids (automation and modulation targets, pointees, controller targets) and track Ids
// are drawn from one counter, so no two are equal anywhere in a set.
class IdPool {
public:
    explicit IdPool(int64_t first) : m_next(first) {}
    int64_t take() { return m_next++; }
    // The first Id not given out: what NextPointeeId holds.
    int64_t next() const { return m_next; }

private:
    int64_t m_next;
};

// What every writer needs: the Live version the set is written for and its Id counter.
struct Form {
    LiveVersion version = LiveVersion::live12;
    IdPool* ids = nullptr;
    // Off for devices that are copied into sets of either version: they leave out the fields only
    // Live 12 writes (BreakoutIsExpanded, MpePitchBendUsesTuning, ViewData, the onset slicing
    // fields, LocalFiltersJson), which Live 11 would not know.
    bool versionFields = true;
    bool live12() const { return version == LiveVersion::live12; }
    bool live12Fields() const { return live12() && versionFields; }
    int64_t id() const { return ids->take(); }
    // The same form for devices that serve both versions.
    Form versionNeutral() const
    {
        Form neutral = *this;
        neutral.versionFields = false;
        return neutral;
    }
};

std::string text(int64_t value);

class Node {
public:
    Node() = default;
    explicit Node(pugi::xml_node node) : m_node(node) {}

    pugi::xml_node raw() const { return m_node; }
    // Appends an empty child element.
    Node add(std::string_view name) const;
    // Appends a child with one "Id" attribute.
    Node addWithId(std::string_view name, int64_t id) const;
    // Appends <name Value="value" /> and returns the parent, so values chain.
    const Node& value(std::string_view name, std::string_view value) const;
    const Node& value(std::string_view name, int64_t value) const { return this->value(name, text(value)); }
    const Node& value(std::string_view name, bool value) const { return this->value(name, value ? "true" : "false"); }
    const Node& value(std::string_view name, const char* value) const { return this->value(name, std::string_view(value)); }
    const Node& attr(std::string_view name, std::string_view value) const;
    const Node& attr(std::string_view name, int64_t value) const { return attr(name, text(value)); }
    // Appends <name LomId="0" />, the form of Live's list wrappers.
    const Node& wrapper(std::string_view name) const;

private:
    pugi::xml_node m_node;
};

// ---- Parameters, in the shapes Live writes them -------------------------------------------------

// A pointee with its LockEnvelope: <name Id="n"><LockEnvelope Value="0" /></name>.
void target(const Node& parent, std::string_view name, const Form& form);
// An on/off parameter: LomId, Manual, AutomationTarget, MidiCCOnOffThresholds 64..127.
void switchParam(const Node& parent, std::string_view name, bool on, const Form& form);
// A continuous parameter: LomId, Manual, MidiControllerRange, AutomationTarget, ModulationTarget.
void rangeParam(const Node& parent, std::string_view name, std::string_view manual, std::string_view min,
    std::string_view max, const Form& form);
// A stepped parameter: LomId, Manual, AutomationTarget.
void enumParam(const Node& parent, std::string_view name, std::string_view manual, const Form& form);

// An input or output routing with its MPE settings.
void routing(const Node& parent, std::string_view name, std::string_view target, std::string_view upper,
    std::string_view lower, const Form& form);

// The fields every Live device starts with, from LomId to SourceContext (plus the Live 12
// view fields); `overwriteProtection` adds the OverwriteProtectionNumber devices carry. The
// Pointee takes its Id from `pointeeIds` when given (mixers and sequencers number it apart).
void deviceHead(const Node& device, const Form& form, std::string_view userName, bool showPresetName,
    bool overwriteProtection, const Form* pointeeIds = nullptr);
// The OverwriteProtectionNumber of the version: its major and minor release in one number.
std::string_view overwriteProtectionNumber(const Form& form);

} // namespace resources
