#pragma once
// The notes of a click bar: one note per sixteenth on pitches 36 (accent), 37 (beats),
// 38 (eighths) and 39 (sixteenths), and their KeyTracks text for a MIDI clip.
#include <QSet>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

struct ClickNote {
    int64_t pitch = 36;
    double time = 0; // beats from the start of the bar
    friend bool operator==(const ClickNote&, const ClickNote&) = default;
};

// Kinds named "ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH" in `leaveOut` make no notes.
std::vector<ClickNote> clickNotesForBar(int64_t numerator, int64_t denominator, const QSet<QString>& leaveOut = {});

struct KeyTracks {
    std::string xml;
    int64_t nextNoteId = 1;
};

// The KeyTracks element (pitches ascending, times ascending within a pitch, no white space
// between elements) and the note Id after the last note.
KeyTracks keyTracksXML(const std::vector<ClickNote>& notes);

} // namespace TemplateSongBuilder
