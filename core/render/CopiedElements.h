#pragma once
// Elements a render keeps aside as templates go through text: serialised, parsed again and
// appended, so a copy never shares anything with its template. Clip pieces are plain deep copies.
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ArrangementRenderer {

// The element's own XML text, unindented.
std::string xmlTextOf(const XMLElement& element);
// Parses the text and appends the element it holds to `parent`; nothing when it does not parse
// (the parent is then left unchanged).
std::optional<XMLElement> appendParsed(XMLElement parent, const std::string& xml);
// Every LomId and LomIdView below gets the Value "0", the attribute added when missing.
void clearLomIds(XMLElement element);
// One more than the highest integer Id among the elements; 0 when none has one.
int64_t nextIdAfter(const std::vector<XMLElement>& elements);
// appendParsed, then the Id `nextId` (counted up) and LomIds cleared; a null element when the
// text does not parse (no Id used).
XMLElement freshCopy(XMLElement parent, const std::string& xml, int64_t& nextId);

// Raises LiveSet/NextPointeeId to one above the highest Id, so Live never hands out an Id the
// render wrote; never lowers it.
void raiseNextPointeeId(const XMLElement& root);
// The last steps before a work file is saved: its sample references made absolute for the set
// file it was read from (ALSMerger::rewriteFileRefs), then raiseNextPointeeId; one walk of the
// tree serves both.
void finishWorkFile(const XMLElement& root, const QString& readFrom);
// Throws RenderError::overwritesSource when the output is the source file itself.
void refuseOverwritingSource(const QString& sourcePath, const QString& outputPath);

} // namespace ArrangementRenderer
