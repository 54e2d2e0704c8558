#pragma once
// The pads and samples of the guide lanes: one recording put into a drum-rack pad, the pads
// renumbered in the user's pad order, missing guide samples relinked to the user's voice, every
// sample pointed at the voice's recording of its cue, and the Simpler volumes of named lanes.
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace GuidePack {
class Pack;
}

namespace TemplateSongBuilder {

// The Value attribute of an element that is there; nothing for a missing one.
void writeValue(XMLElement element, std::string_view value);
// A drum pad's effective and user name.
void writePadName(const XMLElement& pad, const QString& name);

// Points every sample reference of the pad at the file and makes the lengths, rate, play range,
// loop points and part names agree with it. A file that cannot be read as audio gets its path
// (and size) written and keeps the old lengths.
void setPadSample(const XMLElement& pad, const QString& samplePath);

// MidiKey of the clip's first KeyTrack that holds a note. A key that does not read ends the
// search with nothing, or with skipUnreadableKeys passes on to the next such KeyTrack.
std::optional<int64_t> firstNoteKey(const XMLElement& clip, bool skipUnreadableKeys);

// "INTRO-2" gives "INTRO"; "PRE-CHORUS" and "VERSE-" stay.
QString stripDashNumber(const QString& name);

struct GuideRackPad {
    QString name;
    int64_t note = 0;
    QString sample;
    friend bool operator==(const GuideRackPad&, const GuideRackPad&) = default;
};

// The pads of the first "+GUIDE" lane, by note.
std::vector<GuideRackPad> guideRackPadsOfRoot(const XMLElement& root);
// The same of a set file; empty when it cannot be read.
std::vector<GuideRackPad> readGuideRackPads(const QString& setPath);
// The upper-cased pad names of the shipped tracks template, read once per process.
const QStringList& defaultGuidePadOrder();

// Lays the guide racks' cues onto their notes in the pad order (empty: the template's). With
// moveClipNotes the lanes' clips follow their pads. Returns how many notes were reassigned.
int64_t reorderGuideRackPads(const XMLElement& root, const QStringList& padOrder, bool moveClipNotes);

// Relinks the guide lanes' missing audio references to the voice's sample of the same cue (the
// whole "Guide Samples" folder when the voice folder is missing), the rest to the blank audio
// file. Returns how many references changed.
int64_t relinkMissingGuideSamples(const XMLElement& root, const QString& voice);
int64_t relinkMissingGuideSamples(const XMLElement& root, const QString& voice, const QString& userLibrary);

// Points every guide-lane sample at the family's recording of its cue, existing files too.
int64_t setSampleRef(const XMLElement& root, const GuidePack::Pack& pack, const QString& family);

// Sets the volume of every Simpler on the lanes of each prefix; a track matching two prefixes
// counts twice. A volume that is not finite is never written.
int64_t setSimplerVolume(const XMLElement& root, const QStringList& prefixes, double volume);
int64_t setClickSimplerVolume(const XMLElement& root, double volume);

} // namespace TemplateSongBuilder
