#pragma once
// The song's stems merged into the template's song group: every stem file of the "MultiTracks"
// folder beside the song's set is copied into the project's stems folder and, unless it is a
// click or guide recording left out, becomes a track made from the group's first audio lane,
// named, coloured, routed and given a clip that plays the whole file. The group's own audio
// lanes go, the group takes the song's short name, and the new tracks get fresh Ids.
#include "document/ALSDocument.h"
#include "document/TempoCurve.h"
#include "document/XMLElement.h"
#include "lanes/LoadedSet.h"
#include "library/LibraryConverter.h"
#include "library/StemProbe.h"
#include "songbuilder/BuilderRecords.h"
#include "songbuilder/TrackRouting.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

namespace TemplateSongBuilder {

// What the merge is given. Every per-stem table is keyed by the stem file's base name.
struct SongTrackMergeInput {
    // The song's own set; its folder holds the "MultiTracks" folder.
    QString songSet;
    // Where the stems are copied; the tracks point at "_MultiTracks/<file>" relative to the set.
    QString stemsFolder;
    LibraryConverter::Meta song;
    // Base names whose tracks get " [noshift]".
    QSet<QString> noShiftNames;
    // Track name per base name.
    std::map<QString, QString> renames;
    // The built song drops the template's CLICK lane, so click stems get a track of their own.
    bool ownClickTrack = false;
    AudioOutput clickOutput = AudioOutput::main();
    // The same for the +GUIDE lane.
    bool ownGuideTrack = false;
    AudioOutput guideOutput = AudioOutput::main();
    // What becomes of the song's own click and guide stems; nothing when no choice was made.
    std::optional<StemKeep> clickKeep;
    std::optional<StemKeep> guideKeep;
    // Base names of ordinary stems whose tracks start muted.
    QSet<QString> startMutedNames;
    // Live colour index per base name.
    std::map<QString, int64_t> colors;
    // The song's set when the caller has read it already; read here otherwise.
    const ALSDocument* songDocument = nullptr;
    // Probes of stem files the caller has made already, by path.
    const std::map<QString, StemProbe::Info>* stemProbes = nullptr;
    // The tempo the built set plays, ramps kept, on which each stem's clip ends with its audio;
    // without it, the song set's tempo events.
    std::optional<TempoCurve> tempoCurve;
};

// The template's song group: its tracks container, the first group track, its Id, the audio
// lanes in it, a held copy of the first lane (given the clip template when it has no clip) to
// make stem tracks from, and a colour picker seeded with the lanes' colours. Throws
// BuildError::trackNotFound ("song group", "group placeholder lane") before changing anything.
struct SongGroupLanes {
    XMLElement tracks;
    XMLElement group;
    QString groupId;
    std::vector<XMLElement> lanes;
    XMLElement placeholder;
    ColorPicker picker;
};
SongGroupLanes songGroupLanes(ALSDocument& doc);

// Throws BuildError::trackNotFound ("song group", "group placeholder lane", "song group
// index"), the song set's DocumentError, or std::filesystem::filesystem_error when the stems
// folder cannot be made; the template is unchanged by all but the last of the BuildErrors.
void mergeSongTracks(LoadedSet& builder, const SongTrackMergeInput& input);

// A copy of the placeholder held by the document (not inserted), named, at the top level,
// coloured, routed and without arrangement clips.
XMLElement emptyLaneFromPlaceholder(ALSDocument& doc, const QString& name, const AudioOutput& output,
    const XMLElement& placeholder, const std::map<QString, int64_t>& colors, ColorPicker& picker);

} // namespace TemplateSongBuilder
