/*
 * Tables and tests that tell the XML of the two Live releases apart, plus two collectors that read
 * a set's tree. Nothing here changes the document. The table lookups treat every target other than
 * live11 as live12, whose tables are empty. Wherever a scale is judged by its name,
 * isWholeDecimalInteger decides, so changing what it accepts shifts those tests together.
 */
#include "document/LiveVersionRules.h"

#include "foundation/Numbers.h"

namespace LiveVersionRules {

const std::vector<const char*>& rejectedElementNames(LiveVersion target)
{
    // Built once, on the first call, so the returned reference stays valid between calls.
    static const std::vector<const char*> live11 { "MidiEditorLaneModel" };
    static const std::vector<const char*> live12;
    return target == LiveVersion::live11 ? live11 : live12;
}

const std::vector<RespelledElement>& respelledElements(LiveVersion target)
{
    static const std::vector<RespelledElement> live11 {
        { "MainTrack", "MasterTrack", true },
        { "AutoColorPickerForReturnAndMainTracks", "AutoColorPickerForReturnAndMasterTracks", false },
    };
    static const std::vector<RespelledElement> live12;
    return target == LiveVersion::live11 ? live11 : live12;
}

bool isWholeDecimalInteger(std::string_view text)
{
    return tressom::parseInt64(text).has_value();
}

namespace {
// The Value of the entry's first Name child; nothing when the child or the attribute is missing.
const char* scaleNameValue(const XMLElement& scale)
{
    return scale.firstChild("Name").attributeOrNull("Value");
}
} // namespace

bool isLive12Scale(const XMLElement& scaleInformation)
{
    if (scaleInformation.firstChild("Root"))
        return true;
    const char* name = scaleNameValue(scaleInformation);
    return name && isWholeDecimalInteger(name);
}

// Not the negation of isLive12Scale: an entry with neither root element and an empty or missing
// Name fails both, and one with both Root and RootNote passes both.
bool isLive11Scale(const XMLElement& scaleInformation)
{
    if (scaleInformation.firstChild("RootNote"))
        return true;
    const char* name = scaleNameValue(scaleInformation);
    return name && *name && !isWholeDecimalInteger(name);
}

bool scaleNameFitsTarget(std::string_view value, LiveVersion target)
{
    if (target == LiveVersion::live12)
        return isWholeDecimalInteger(value);
    // Empty text is no integer either, so without the first test it would pass as a Live 11 name.
    return !value.empty() && !isWholeDecimalInteger(value);
}

std::vector<XMLElement> groupFreezeSlotLists(const XMLElement& tracks)
{
    std::vector<XMLElement> lists;
    for (const XMLElement& group : tracks.children("GroupTrack"))
        group.forEachDescendant("FreezeSequencer", [&](const XMLElement& freeze) {
            freeze.forEachDescendant("ClipSlotList", [&](const XMLElement& list) { lists.push_back(list); });
        });
    return lists;
}

std::set<std::string> groovePoolIds(const XMLElement& liveSet)
{
    std::set<std::string> ids;
    XMLElement grooves = liveSet.firstChild("GroovePool").firstChild("Grooves");
    // Ids are kept as text, so "7" and "07" stay distinct; repeats collapse and a groove without
    // an Id is skipped.
    for (const XMLElement& groove : grooves.children("Groove"))
        if (const char* id = groove.attributeOrNull("Id"))
            ids.insert(id);
    return ids;
}

} // namespace LiveVersionRules
