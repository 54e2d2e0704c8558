#pragma once
// The SONG END locator that marks where a song ends: writing a song's locators (title, sections,
// SONG END), the end of its audio, judging a set's SONG END and making a missing one good.
#include "document/XMLElement.h"
#include "lanes/LoadedSet.h"
#include "songbuilder/BuilderRecords.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

struct SongEndStatus {
    enum class Kind { ok, notLast, missing };
    Kind kind = Kind::missing;
    // ok, notLast: the latest SONG END.
    double beat = 0;
    // notLast: "<name> at <beat>" of each later locator, by beat.
    QStringList later;
    // missing: where the audio ends, and the last locator's beat when it is a STOP.
    double audioEnd = 0;
    std::optional<double> trailingStop;

    static SongEndStatus ok(double beat) { return { Kind::ok, beat, {}, 0, std::nullopt }; }
    static SongEndStatus notLast(double beat, QStringList later) { return { Kind::notLast, beat, std::move(later), 0, std::nullopt }; }
    static SongEndStatus missing(double audioEnd, std::optional<double> trailingStop)
    {
        return { Kind::missing, 0, {}, audioEnd, trailingStop };
    }
    friend bool operator==(const SongEndStatus&, const SongEndStatus&) = default;
};

// Replaces the set's locators: "title {artist / Key: key}" at 0, one "> SECTION" per cue strictly
// between 0 and the end (blank names and beats that are no finite number left out), SONG END at
// the end; Ids 0, 1, 2 …. Throws BuildError::clipContainerNotFound("Locators") when the set has
// no LiveSet/Locators/Locators.
void writeLocators(LoadedSet& builder, std::vector<Cue> cues, const QString& title, const QString& artist,
    const QString& key, double endBeat);
// Appends a Locator with the counter as its Id and moves the counter on; a beat that is no
// finite number adds nothing. The name is set through the tree, so any text is kept.
void addLocator(const QString& name, int64_t& nextId, const XMLElement& locators, double beat);
// The greatest arrangement clip end of the grouped audio tracks, else of all audio tracks, else
// of every track; 0 without any.
double audioEndBeat(const XMLElement& root);
SongEndStatus checkSongEnd(const XMLElement& root);
// Renames a trailing STOP to SONG END or adds SONG END at the end of the audio when the set has
// none; the report of the change, nothing when nothing changed.
std::optional<QString> ensureSongEnd(const XMLElement& root);

} // namespace TemplateSongBuilder
