#pragma once
// Track names, tags and colours of the merge: the track-name normal form, the click-and-guide
// test, the "SONG NAME" lane, key tags, renames, return letters and track colours.
#include "document/XMLElement.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace ALSMerger {

struct SongSpec;

// Every "[noshift]" and "[no shift]" (any case) removed, double spaces halved in one pass,
// spaces and tabs trimmed.
QString stripNoShiftTag(const QString& name);
// That form of the track's name; empty when it has none.
QString trackNameWithoutNoShift(const XMLElement& track);

// The lower-cased text contains "click" or "guide".
bool isClickOrGuideName(const QString& name);

// The name loose control tracks are keyed by; a "SONG NAME" lane (any case) is renamed
// "SONG TITLE" in place first. Nothing for a track without a name.
std::optional<QString> controlTrackName(XMLElement track);

// The song's given name, else the set file's base name ("MultiTracks" sets: their folder's name).
QString songDisplayName(const SongSpec& spec);

// name + " {Key: " + key + "}"; nothing without a key.
std::optional<QString> keyTaggedName(const std::optional<QString>& key, const QString& name);
// Replaces "{INFO}" by the key tag (or nothing without a key), halves double spaces, trims.
QString replaceInfoTag(const QString& name, const std::optional<QString>& key);

// Renames audio and MIDI tracks of the list whose exact name the map holds (both name elements,
// created when missing, only for tracks that have a Name element).
void applyTrackRenames(const std::vector<XMLElement>& elements, const QMap<QString, QString>& renames);

// Removes Live's return letter from every return track of the track list.
void stripReturnLetters(const XMLElement& tracks);

// The colour-matching form of a name: parenthesised parts, standalone numbers, the words
// "group" and "track" (any case) and white-space runs each made one blank; trimmed; lower-cased.
QString colorKey(const QString& name);
// A colour index text from the fixed stem colour table: exact, then multi-word, then prefix.
std::optional<QString> fixedStemColor(const QString& name);
// Removes every ColorIndex child and sets the first Color child's Value (appended when missing).
void setColor(XMLElement element, const QString& color);

// The colours one merge hands out to names the table does not know, kept across its songs.
struct ColorMemory {
    QHash<QString, QString> byKey;
    int64_t counter = 0;
};
// Colours every non-group element of the list and its clips: table colour, else remembered
// colour of its colour key, else the next palette colour (remembered).
void colorSongTracks(const std::vector<XMLElement>& elements, ColorMemory& memory);
// The colours colorSongTracks hands out to the list's elements, in order (none for a group),
// remembered as it remembers them.
std::vector<std::optional<QString>> songTrackColors(const std::vector<XMLElement>& elements, ColorMemory& memory);
// Paints each element of the list and its clips in its colour from songTrackColors.
void paintSongTracks(const std::vector<XMLElement>& elements, const std::vector<std::optional<QString>>& colors);

// The user's track colours: audio and MIDI tracks of the list named in the map, with their clips.
void applyTrackColors(const XMLElement& tracks, const QMap<QString, int64_t>& trackColors);

} // namespace ALSMerger
