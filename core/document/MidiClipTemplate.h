#pragma once
// The one MIDI clip every control-lane writer fills (title, click, sections, OSC command, custom,
// lyric and number lanes), the controller envelopes of a custom clip, and the small track
// operations those writers share: the arrangement clip container, the colour of a track's new
// clips, whether its arrangement holds anything, and its session palette.
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
}

namespace TemplateSongBuilder {

// A custom MIDI clip of a control lane, with its controller data.
struct CustomClip {
    struct CC {
        struct Point {
            // Beats from the clip start.
            double beat = 0;
            int64_t value = 0;
            // 0 is a straight segment to the next point; the sign bends it one way or the other.
            double curve = 0;
            friend bool operator==(const Point&, const Point&) = default;
        };
        struct Lane {
            int64_t controller = 0;
            std::vector<Point> points;
            friend bool operator==(const Lane&, const Lane&) = default;
        };
        std::vector<Lane> lanes;
        double lengthBeats = 0;
        friend bool operator==(const CC&, const CC&) = default;
    };

    double beat = 0;
    QString name;
    std::vector<int64_t> notes;
    std::optional<CC> cc;
    friend bool operator==(const CustomClip&, const CustomClip&) = default;
};

// A custom MIDI lane of a song: its track name and clips.
struct CustomLane {
    QString name;
    std::vector<CustomClip> clips;
    friend bool operator==(const CustomLane&, const CustomLane&) = default;
};

// The values the clip template is filled with.
struct MidiClipFields {
    double start = 0;
    double end = 0;
    // The loop length; end − start when absent.
    std::optional<double> loopLength;
    QString name;
    int64_t color = 12;
    int64_t numerator = 4;
    int64_t denominator = 4;
    // Zero or more ClipEnvelope elements (clipEnvelopesXML).
    std::string envelopesXML;
    std::string keyTracksXML = "<KeyTracks />";
    int64_t nextNoteId = 1;
};

// The filled template text. The name is escaped (& first, then < > and the double quote), and
// characters XML cannot hold are left out so that the text always parses.
std::string midiClipXML(const MidiClipFields& fields);
// Parses one clip element into `holder`; throws BuildError::badClipXML when the text does not
// parse or holds no element.
XMLElement parseClip(pugi::xml_document& holder, const std::string& text);
// The template filled and parsed, its name then set through the tree: attribute parsing turns
// tabs and line breaks into blanks, so only the tree keeps a name exactly as written.
XMLElement parseClip(pugi::xml_document& holder, const MidiClipFields& fields);

// One ClipEnvelope element for the points: a default event, then one event per point by beat.
// Points whose beat is not a finite number are left out.
std::string clipEnvelopeXML(std::vector<CustomClip::CC::Point> points);
// The envelopes of every lane, in lane order, joined with nothing between.
std::string clipEnvelopesXML(const CustomClip::CC& cc);

// The track's Sample/ArrangerAutomation/Events (audio), else its ClipTimeable one (MIDI).
XMLElement arrangementClipContainer(const XMLElement& track);
// The colour new clips on the track take: its first session MIDI clip's, else its first MIDI
// clip's anywhere, else the track's own colour, else the default.
int64_t trackClipColor(const XMLElement& track, int64_t defaultColor);
// Whether the track's arrangement holds a named clip, a note or a clip envelope.
bool hasArrangedClipContent(const XMLElement& track);

// A palette entry: a clip name and its colour index.
struct PaletteItem {
    QString name;
    int64_t color = 0;
};
// Empties the track's session clip slots and refills the first ones with the items, each from
// the slot clip of the same name, else a copy of the first slot clip found. A track without a
// slot MIDI clip keeps its slots as they are.
void fillPaletteSlots(const XMLElement& track, const std::vector<PaletteItem>& items);

} // namespace TemplateSongBuilder
