#pragma once
// The song's own click and guide stems (as tracks of its set and as files of its MultiTracks
// folder), carrying a chosen state onto a set, and the stems that keep their pitch when the song
// is transposed. Nothing here throws or saves the set.
#include "document/XMLElement.h"
#include "songbuilder/BuilderRecords.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

struct ControlStemState {
    // The track's name as the set has it; for a stem found only as a file, its stem name.
    QString name;
    bool click = false;
    // A track of the set, not only a file.
    bool present = false;
    bool muted = false;
    std::optional<QString> file;
    int64_t color = 69;
    friend bool operator==(const ControlStemState&, const ControlStemState&) = default;
};

// The click and guide stems on tracks, in track order, then those found only as files.
std::vector<ControlStemState> readControlStemStates(const XMLElement& root, const QString& setPath);
// Speakers of the audio tracks named (without " [noshift]") in the table; true is muted.
// Returns how many changed.
int64_t applyControlStemSpeakers(const XMLElement& root, const std::map<QString, bool>& muted);
// Colours (clamped to 0…69) of the audio tracks named in the table and of their clips. Returns
// how many tracks changed.
int64_t applyControlStemColors(const XMLElement& root, const std::map<QString, int64_t>& colors);
// Leaves out, mutes or plays the click (or guide) stem tracks; with none, makes one from the file
// as the song group's first track. True when the set changed.
bool applyControlStemRouting(const XMLElement& root, const QString& setPath, bool click, StemKeep keep,
    const std::optional<QString>& file, const AudioOutput& output);
// The base names of the folder's drum, percussion, loop, clap and effect stems.
QSet<QString> findNoShiftStems(const QString& folder);
// The names (without " [noshift]") of the muted song tracks inside groups.
QSet<QString> mutedGroupedTrackNames(const XMLElement& root);

} // namespace TemplateSongBuilder
