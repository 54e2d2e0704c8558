#pragma once
// Edits of a song set's track list as a whole: removing and renaming tracks, routing the
// returns, fitting the returns and every track's sends to the returns the song needs, send
// levels, the guide lanes after the sections lane, and the check before a repair fills the
// control lanes. None throws; a set without LiveSet/Tracks is left as it is.
#include "document/TrackElements.h"
#include "document/XMLElement.h"
#include "merger/GroupTracks.h"
#include "lanes/LoadedSet.h"
#include "songbuilder/BuilderRecords.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// The set's Tracks element.
XMLElement tracksOf(LoadedSet& builder);

// The level of a send that is off.
using ALSMerger::kSendOff;

// The returns a song needs, in order: (name, output).
using ReturnList = std::vector<std::pair<QString, AudioOutput>>;
// Song track name (without " [noshift]") -> the index in the return list of the return it feeds.
using SendMap = std::map<QString, int64_t>;

// The name cut before its first " [noshift]" (any case); nothing trimmed.
QString nameWithoutNoShift(const QString& name);

// Removes every track but the returns whose name starts with one of the prefixes.
void removeTracksWithNamePrefixes(LoadedSet& builder, const QStringList& prefixes);
// Gives every track but the returns whose name starts with the prefix the trimmed new name;
// nothing for a blank name.
void renameTracksWithNamePrefix(LoadedSet& builder, const QString& prefix, const QString& newName);
// Renames audio and MIDI tracks by old name (trimmed, compared without " [noshift]"), the tag
// kept in lower case.
void renameSongTracks(LoadedSet& builder, const std::map<QString, QString>& renames);
// Routes every return whose name holds the text (any case) to the output; the group output
// leaves them alone.
void routeReturnTracks(LoadedSet& builder, const QString& text, const AudioOutput& output);
// Keeps the first n returns (n the smaller count) named and routed after the list, n sends per
// track numbered 0…n−1 (and n SendsPre entries), and routes each mapped song track to its
// return. A mapped index past the list leaves that track alone. Returns how many song tracks
// the map routed.
int64_t mapSends(LoadedSet& builder, const ReturnList& returns, const SendMap& sendMap);
// Send i "1" when i is the index and not all are off, else the off value; sends without
// Send/Manual are skipped.
using ALSMerger::setSendLevels;
// Puts "+GUIDE", "+LOOPGUIDE" and "+JUMPGUIDE" (each that exists) right after the first
// "SECTIONS" track, in that order.
void moveGuideTracksAfterSections(LoadedSet& builder);
// A track named "OSC Commands +OSC…" and at least one group track.
bool hasOSCTrackAndGroup(LoadedSet& builder);

} // namespace TemplateSongBuilder
