#pragma once
// The cue clips of the guide drum-rack lanes put in order: Simplers in classic mode, normal cue
// spellings, count-ins spoken beat by beat, session clips one per cue in the user's cue-group
// order and colours, pads on notes 0, 1, 2 … in that order, and every clip keyed to its pad.
#include "document/XMLElement.h"
#include "sound/SoundLibrary.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class ALSDocument;

namespace TemplateSongBuilder {

struct CueEntry {
    QString name;
    int color = 13;
    friend bool operator==(const CueEntry&, const CueEntry&) = default;
};

// Tidies every guide drum-rack lane ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE" tracks holding a
// DrumBranch), reading the cue groups of the User Library's sound library, then rekeys the lanes'
// arrangement clips.
void layOutGuideRackCues(ALSDocument& doc);
void layOutGuideRackCues(ALSDocument& doc, const QString& userLibrary);
// Sets each arrangement clip's key from the pad that speaks its name; returns how many changed.
int64_t rekeyGuideRackClips(const XMLElement& root, const QStringList& markers);
// The note of the pad that speaks the name, by pad key, else by its section cue word.
std::optional<int64_t> padNoteForCue(const QString& name, const QHash<QString, int64_t>& padNotes);
// The names ordered by the cue groups, each cue followed by its numbered variants in the group's
// colour, then the names no group knows in colour 13.
std::vector<CueEntry> byBaseName(const std::vector<SoundLibrary::CueGroup>& groups, const QStringList& names);
// Puts every Simpler at or below the element into classic playback.
void resetSimplerPlayback(const XMLElement& element);
// The pad's first sample Path; nothing when a step is missing.
std::optional<QString> branchSamplePath(const XMLElement& branch);
// lower…upper, both included, without the taken numbers.
std::vector<int64_t> freeNumbers(int64_t lower, int64_t upper, const std::set<int64_t>& taken);
std::vector<XMLElement> clipElements(const std::vector<XMLElement>& elements);
std::vector<XMLElement> clipSlotElements(const std::vector<XMLElement>& elements);
std::vector<XMLElement> elementsWithMidiNotes(const std::vector<XMLElement>& elements);

} // namespace TemplateSongBuilder
