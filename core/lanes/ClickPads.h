#pragma once
// The pads of a CLICK drum rack: the pad kind of a pad or sample name, the sounds, pitches and
// mutes the user chose written into every CLICK track's pads, and the pads read back.
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace TemplateSongBuilder {

// "accents", "sixteenth", "eighth" or "quarter" of a pad name ("Accent Hi", "16ths", "Small",
// "Click", "4"); nothing for other names ("4th", "Rim").
std::optional<QString> clickPadKind(const QString& padName);
// The same of a click sample's file name ("click 8.wav" is "eighth", a bare "Click.wav" "quarter").
std::optional<QString> clickSampleKind(const QString& fileName);

// Points the samples of every CLICK pad named in the map at the family's sound of the pad's kind
// (from the Click Samples folder), or at the user's own sound for a "my:<name>" value. Pads
// without a sound to take are left as they are; returns how many pads changed.
int64_t setClickPadSamples(const XMLElement& root, const std::optional<QString>& clickSamples,
    const std::map<QString, QString>& padFamilies);
// The transposition of every CLICK pad in the map; an empty map changes nothing.
int64_t setClickPadPitches(const XMLElement& root, const std::map<QString, int>& pitches);
// Switches every CLICK pad's speaker: off when the map mutes it, on otherwise.
int64_t setClickPadMutes(const XMLElement& root, const std::map<QString, bool>& mutes);
// Gives every named CLICK pad the family.
int64_t setClickFamilyForAllPads(const XMLElement& root, const QString& clickSamples, const QString& family);

// The pad names of every CLICK track of a set file, as written; nothing when it cannot be read.
QStringList readClickRackPads(const QString& path);
// The MIDI keys the first CLICK track's arrangement clips hold key tracks for.
std::set<int64_t> clickNoteKeys(const XMLElement& root);
std::set<int64_t> clickNoteKeysOfFile(const QString& path);
bool isSixteenthName(const QString& name);

// Each element's descendants of that name in document order, concatenated (an element below two
// of them comes twice).
std::vector<XMLElement> descendantsOfEach(const std::vector<XMLElement>& elements, std::string_view name);

} // namespace TemplateSongBuilder
