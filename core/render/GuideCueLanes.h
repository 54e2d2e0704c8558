#pragma once
// The +GUIDE lane of a rendered song. Its clips play pads of a drum rack, one spoken cue per pad.
// After the tracks are cut along the plan the guide must still speak the right cue before every
// placed section: callouts are laid again in front of each section, the cue before a skipped
// section announces the one that really plays, and count words are spoken over click loops'
// count-in bars and before counted-in sections. None of these writers fails: whatever they
// cannot read they leave alone.
#include "document/XMLElement.h"
#include "render/RenderLaneReaders.h"
#include "render/RenderPlan.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ArrangementRenderer {

// Cue name (before "{", trimmed, upper-cased) → MIDI note, from the DrumBranches below the track;
// the first branch of a name wins. The rack stores 128 minus the note.
QHash<QString, int64_t> drumPadNotes(const XMLElement& track);

// "ONE" … "SEVEN": the count words the guide speaks; counts of 8 and up are not spoken.
const QStringList& spokenCountWords();

// The arrangement clip list of the first "+GUIDE" track, or nothing.
XMLElement guideLane(const XMLElement& root);

// A new clip parsed from `xml` into `lane`, with the Id `nextId` (counted up), LomIds cleared and
// the span start..end (Time too). Nothing when the text does not parse (no Id used).
std::optional<XMLElement> appendFreshClip(XMLElement lane, const std::string& xml, int64_t& nextId, double start, double end);
// Every KeyTrack's MidiKey plays `note`; the notes themselves stay.
void pointClipAtPad(XMLElement clip, int64_t note);

// Lays the callouts read before the rewrite in front of each placed section's anchor; count
// callouts go only before the first real section; a renamed section's own callout says its new name.
void placeGuideCallouts(XMLElement root, const Plan& plan, const std::map<double, std::vector<Callout>>& callouts);
// The cue in the bar before a skipped section says the section that really plays.
void retargetAnnouncements(XMLElement root, const Plan& plan);
// Spoken counts over the count-in bars of click loops: ONE and TWO over all bars but the last,
// then every beat of the last bar.
void writeCountBarCues(XMLElement root, const Plan& plan, const std::optional<std::string>& keyNoteTemplate);
// TWO, THREE … on the beats before every counted-in section; they add no beats.
void writeCountInWords(XMLElement root, const Plan& plan);

} // namespace ArrangementRenderer
