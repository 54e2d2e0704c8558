#pragma once
// The section map of a set as MIDI clips on its "SECTIONS +CC" track: writing them from the
// set's song regions, naming the section locators after them, and reading them back.
#include "document/MidiClipTemplate.h"
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
}

namespace TemplateSongBuilder {

// Writes one clip per section for every song region that has no section clip yet, on the
// "SECTIONS +CC" track (made when missing). The first clip is named after the section locator
// on the region's start; a region whose first section starts later opens with a COUNT-IN. Colours come from the
// "SECTIONS +CC" clip slots of "TracksTemplate.als". Returns the number of clips written;
// throws BuildError::badClipXML.
int64_t writeSectionClips(const XMLElement& root);
// The same with the colour template set given.
int64_t writeSectionClips(const XMLElement& root, const QString& tracksTemplatePath);
// The same with the colours by section kind given when the first clip needs them (a read of the
// template set, say, made ahead).
int64_t writeSectionClips(const XMLElement& root, const std::function<std::map<QString, int64_t>()>& sectionColors);

// A copy of the first top-level MIDI track named "SECTIONS +CC", with fresh Ids and no clips,
// inserted right after it; nothing when the set has no top-level MIDI track.
XMLElement makeSectionsTrack(const XMLElement& root);
// The track writeSectionClips would copy into a new "SECTIONS +CC" track, when the set has
// none yet.
XMLElement sectionsTrackSource(const XMLElement& root);

// Gives every Id (other than "0") of the element and its descendants the next counter value,
// except on elements named in `leaveAlone` (their children are still visited); records
// old -> new Id texts.
void renumberCopiedIds(const XMLElement& element, const std::set<std::string>& leaveAlone, int64_t& counter,
    std::map<std::string, std::string>& idMap);

// Upper-cased clip-slot MIDI clip name -> colour index.
std::map<QString, int64_t> clipSlotColors(const XMLElement& track);
// The colours of the "SECTIONS +CC" track of a template set file; empty when unreadable.
std::map<QString, int64_t> sectionColorsOfTemplate(const QString& tracksTemplatePath);

// (start, name) of the named clips on the first track with the prefix, stable by start.
std::vector<std::pair<double, QString>> clipStartsAndNames(const XMLElement& root, const QString& prefix);

// "> " + canonical section name (+ " " + tag part): "Chorus {+LOOP:2}" -> "> CHORUS {+LOOP:2}".
QString sectionName(const QString& clipName);
// Names each section locator after the section clip that starts at it; returns how many changed.
int64_t nameLocatorsFromSections(const XMLElement& root);
// ">> Verse 1 " -> "Verse 1"; "> > Verse" -> "> Verse".
QString stripLeadingMarks(const QString& name);

} // namespace TemplateSongBuilder
