#pragma once
// The title, OSC command and custom MIDI lanes of a built song, and the builder's operations on
// its guide lanes: keeping the variant that matches the AbleSet cues choice, routing lanes by
// name, and filling the "/cues/say" palettes and guide racks from the sound library.
#include "document/MidiClipTemplate.h"
#include "lanes/LoadedSet.h"
#include "songbuilder/BuilderRecords.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SoundLibrary.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

// The title clip from 0 to the length, colour 69, held by the document until inserted. Throws
// BuildError::badClipXML.
XMLElement titleClip(ALSDocument& doc, const QString& name, double length);
// SONG TITLE holds one clip, the title upper-cased, from 0 to the song length. Throws BuildError.
void fillSongTitleTrack(LoadedSet& builder, const QString& title, double songLength);
// "OSC Commands +OSC" holds one half-beat clip named with the command at the beat (0 at the
// earliest). Throws BuildError.
void writeOscCommandClip(LoadedSet& builder, const QString& command, double beat);
// One MIDI track per lane with a name and clips, modelled on "OSC Commands +OSC", before the
// first "+LYRICS" lane (else the song group); the template's other MIDI lanes go first. Without
// a lane to write, an OSC track or a group, nothing changes. Throws BuildError.
void writeCustomLanes(LoadedSet& builder, const std::vector<CustomLane>& lanes);
// Of a guide lane carried as several tracks, keeps the AbleSet cue variant (on) or the drum-rack
// variant (off); off also removes every "+JUMPGUIDE" track.
void pruneGuideLaneVariants(LoadedSet& builder, bool ableSetCues);
// Routes every track but the returns whose name starts with the prefix.
void routeTracksWithPrefix(LoadedSet& builder, const QString& prefix, const AudioOutput& output);
// The cue groups to lay cues out by: nothing stands for the sound library's own groups (the
// user's order and colours); an empty list for none at all.
using CueGroups = std::optional<std::vector<SoundLibrary::CueGroup>>;
// Refills the session palettes of the "/cues/say" lanes with the family's cues in the cue
// groups' order and colours.
void fillGuideOscClips(LoadedSet& builder, const QString& family, const std::optional<GuidePack::Pack>& pack,
    const CueGroups& groups);
// The guide drum racks filled from the pack; 0 without a root element.
int64_t fillGuideRacksFromLibrary(LoadedSet& builder, const GuidePack::Pack& pack, const QString& family,
    const CueGroups& groups, const QString& userLibrary);
// The Simpler volume of the "+GUIDE" and "+LOOPGUIDE" lanes; 0 without a root element.
int64_t applyGuideSimplerLanes(LoadedSet& builder, double volume);

// The tempo lanes' missing audio pointed at the blank tempo file; 0 without a root element.
int64_t relinkTempoTrackAudio(LoadedSet& builder);
// The guide drum-rack pads laid out in the cue order, clips following; 0 without a root element.
int64_t applyGuideRackLane(LoadedSet& builder, const QStringList& cues);
// The guide lanes' missing samples relinked to the voice; 0 without a root element.
int64_t applyGuideSampleLanes(LoadedSet& builder, const QString& voice);

// The guide-section writer on "+GUIDE", "+LOOPGUIDE" (looping, no disabled names) and
// "+JUMPGUIDE" (no sections, no disabled names), always with pad clips. Throw BuildError.
void writeGuideSections(LoadedSet& builder, const std::vector<SectionRecord>& sections, const std::vector<MeterPoint>& meters,
    const std::vector<GuideEntry>& entries, double endBeat, const QSet<QString>& disabled,
    const std::optional<GuidePack::Pack>& pack, const QString& voice);
void writeLoopGuideSections(LoadedSet& builder, const std::vector<SectionRecord>& sections, const std::vector<MeterPoint>& meters,
    const std::vector<GuideEntry>& entries, double endBeat, const std::optional<GuidePack::Pack>& pack, const QString& voice);
void writeJumpGuideSections(LoadedSet& builder, const std::vector<MeterPoint>& meters, const std::vector<GuideEntry>& entries,
    double endBeat, const std::optional<GuidePack::Pack>& pack, const QString& voice);

} // namespace TemplateSongBuilder
