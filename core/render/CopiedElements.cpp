/*
 * Turns elements into text and back into appended copies, numbers those copies, and settles Ids
 * and sample references before a work file is saved. A caller takes a template's text from
 * xmlTextOf and a first number from nextIdAfter, then calls freshCopy as often as it needs; the
 * number advances by reference. finishWorkFile handles the references first and the pointee
 * counter last, because the first step can change which Ids exist.
 */
#include "render/CopiedElements.h"

#include "document/ElementIds.h"
#include "foundation/Numbers.h"
#include "merger/SampleRefs.h"
#include "render/ClipWindows.h"
#include "render/RenderPlan.h"

#include <QFileInfo>
#include <algorithm>
#include <sstream>

namespace ArrangementRenderer {

std::string xmlTextOf(const XMLElement& element)
{
    std::ostringstream out;
    element.node().print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(out).str();
}

std::optional<XMLElement> appendParsed(XMLElement parent, const std::string& xml)
{
    // Parsed aside first: a failed parse must not leave half an element in the set.
    pugi::xml_document scratch;
    if (!parent || !scratch.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    pugi::xml_node first = scratch.document_element();
    if (!first)
        return std::nullopt;
    // append_copy clones the element into the parent's document, so the result outlives scratch.
    return XMLElement(parent.node().append_copy(first));
}

void clearLomIds(XMLElement element)
{
    element.forEachElement([](const XMLElement& e) {
        if (e.is("LomId") || e.is("LomIdView"))
            XMLElement(e).setAttribute("Value", "0");
    });
}

int64_t nextIdAfter(const std::vector<XMLElement>& elements)
{
    std::optional<int64_t> highest;
    // The first Id that reads seeds the maximum, so negative Ids count too: -5 alone gives -4,
    // while 3 and 7 give 8.
    for (const XMLElement& e : elements)
        if (std::optional<int64_t> id = elementId(e))
            highest = std::max(highest.value_or(*id), *id);
    return highest ? *highest + 1 : 0;
}

XMLElement freshCopy(XMLElement parent, const std::string& xml, int64_t& nextId)
{
    std::optional<XMLElement> copy = appendParsed(parent, xml);
    if (!copy)
        return {};
    copy->setAttribute("Id", std::to_string(nextId++));
    clearLomIds(*copy);
    return *copy;
}

namespace {

void raiseNextPointeeIdAbove(const XMLElement& root, int64_t highest)
{
    XMLElement next = root.element("LiveSet/NextPointeeId");
    if (!next)
        return;
    const int64_t wanted = highest + 1;
    // A counter that does not read as an integer is replaced, like one that is too low. With a
    // highest Id of 41, a value of 42 or more stays.
    const std::optional<int64_t> current = tressom::parseInt64(next.attributeValue("Value").value_or(""));
    if (!current || *current < wanted)
        next.setAttribute("Value", std::to_string(wanted));
}

} // namespace

void raiseNextPointeeId(const XMLElement& root)
{
    raiseNextPointeeIdAbove(root, ALSMerger::highestId(root));
}

void finishWorkFile(const XMLElement& root, const QString& readFrom)
{
    std::vector<XMLElement> fileRefs;
    int64_t highest = elementId(root).value_or(0);
    root.forEachElement([&](const XMLElement& e) {
        if (e.is("FileRef"))
            fileRefs.push_back(e);
        if (const std::optional<int64_t> id = elementId(e); id && *id > highest)
            highest = *id;
    });
    // Resolving a reference of the current layout adds no Id and removes none; only a rebuilt
    // older one can, and then the Ids are searched again.
    if (ALSMerger::rewriteFileRefs(fileRefs, readFrom))
        highest = ALSMerger::highestId(root);
    // The floor of 0 makes the counter at least 1 when the tree holds no Id or only negative ones.
    raiseNextPointeeIdAbove(root, std::max<int64_t>(highest, 0));
}

void refuseOverwritingSource(const QString& sourcePath, const QString& outputPath)
{
    // canonicalFilePath resolves links and relative parts, so two spellings of one file compare
    // equal. It is empty for a file that does not exist, and the isEmpty check keeps two missing
    // files from counting as the same one.
    const QString source = QFileInfo(sourcePath).canonicalFilePath();
    if (!source.isEmpty() && source == QFileInfo(outputPath).canonicalFilePath())
        throw RenderError::overwritesSource(outputPath);
}

} // namespace ArrangementRenderer
