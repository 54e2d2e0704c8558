/*
 * Turns short calls into pugixml elements and attributes, and builds Live's parameter, routing and
 * device-head shapes from them. Everything is appended in call order and nothing existing is
 * looked up or replaced. The parameter helpers draw their Ids through target(), which takes the
 * next one from the form's counter, so reordering calls renumbers the set.
 */
#include "XmlBuilder.h"

namespace resources {

std::string text(int64_t value)
{
    return std::to_string(value);
}

Node Node::add(std::string_view name) const
{
    // The handle is copied because append_child isn't const; the copy refers to the same element.
    // The name is copied too, since a string_view need not end in a zero byte. On an empty Node
    // pugixml returns an empty handle, and later writes to it do nothing.
    pugi::xml_node node = m_node;
    return Node(node.append_child(std::string(name).c_str()));
}

Node Node::addWithId(std::string_view name, int64_t id) const
{
    Node child = add(name);
    child.attr("Id", id);
    return child;
}

const Node& Node::value(std::string_view name, std::string_view value) const
{
    add(name).attr("Value", value);
    return *this;
}

const Node& Node::attr(std::string_view name, std::string_view value) const
{
    // The attribute is appended without a check for one of the same name, so setting a name twice
    // writes it twice.
    pugi::xml_node node = m_node;
    node.append_attribute(std::string(name).c_str()).set_value(std::string(value).c_str());
    return *this;
}

const Node& Node::wrapper(std::string_view name) const
{
    add(name).attr("LomId", "0");
    return *this;
}

void target(const Node& parent, std::string_view name, const Form& form)
{
    // Exactly one Id is drawn per call, and form.ids must not be null.
    parent.addWithId(name, form.id()).value("LockEnvelope", "0");
}

void switchParam(const Node& parent, std::string_view name, bool on, const Form& form)
{
    Node p = parent.add(name);
    p.value("LomId", "0").value("Manual", on);
    target(p, "AutomationTarget", form);
    p.add("MidiCCOnOffThresholds").value("Min", "64").value("Max", "127");
}

void rangeParam(const Node& parent, std::string_view name, std::string_view manual, std::string_view min,
    std::string_view max, const Form& form)
{
    Node p = parent.add(name);
    p.value("LomId", "0").value("Manual", manual);
    p.add("MidiControllerRange").value("Min", min).value("Max", max);
    // Two Ids are drawn, automation first: from a counter at 3 they are 3 and 4.
    target(p, "AutomationTarget", form);
    target(p, "ModulationTarget", form);
}

void enumParam(const Node& parent, std::string_view name, std::string_view manual, const Form& form)
{
    Node p = parent.add(name);
    p.value("LomId", "0").value("Manual", manual);
    target(p, "AutomationTarget", form);
}

void routing(const Node& parent, std::string_view name, std::string_view target, std::string_view upper,
    std::string_view lower, const Form& form)
{
    Node r = parent.add(name);
    r.value("Target", target).value("UpperDisplayString", upper).value("LowerDisplayString", lower);
    r.add("MpeSettings").value("ZoneType", "0").value("FirstNoteChannel", "1").value("LastNoteChannel", "15");
    if (form.live12Fields())
        r.value("MpePitchBendUsesTuning", true);
}

void deviceHead(const Node& device, const Form& form, std::string_view userName, bool showPresetName,
    bool overwriteProtection, const Form* pointeeIds)
{
    device.value("LomId", "0").value("LomIdView", "0").value("IsExpanded", true);
    if (form.live12Fields())
        device.value("BreakoutIsExpanded", false);
    // The On target draws its Id before the Pointee does. With one counter at 20 they get 20 and
    // 21; with separate `pointeeIds`, the form's counter moves by one only.
    switchParam(device, "On", true, form);
    device.value("ModulationSourceCount", "0").wrapper("ParametersListWrapper");
    device.addWithId("Pointee", (pointeeIds ? *pointeeIds : form).id());
    device.value("LastSelectedTimeableIndex", "0").value("LastSelectedClipEnvelopeIndex", "0");
    device.add("LastPresetRef").add("Value");
    device.add("LockedScripts");
    device.value("IsFolded", false).value("ShouldShowPresetName", showPresetName);
    device.value("UserName", userName).value("Annotation", "");
    device.add("SourceContext").add("Value");
    if (form.live12Fields())
        device.value("MpePitchBendUsesTuning", true).value("ViewData", "{}");
    // This number goes by live12() and not live12Fields(), so a version-neutral form still gets
    // the number of its version.
    if (overwriteProtection)
        device.value("OverwriteProtectionNumber", overwriteProtectionNumber(form));
}

// The number is the major release times 256 plus the minor: 12 * 256 + 4 = 3076 and 11 * 256 + 3 =
// 2819.
std::string_view overwriteProtectionNumber(const Form& form)
{
    // 0x0C04 for 12.4, 0x0B03 for 11.3.
    return form.live12() ? "3076" : "2819";
}

} // namespace resources
