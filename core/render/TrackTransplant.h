#pragma once
// Carrying a track from one Live set into another: its clips moved by a number of beats, its
// Ids above the target's, its sends fitted to the target's returns, placed before the returns.
#include "document/XMLElement.h"

namespace TemplateSongBuilder {

// Inserts the track into the target LiveSet's first Tracks element, just before its first return
// track (last when it has none), and returns true. On the way: a shift other than 0 moves the
// Time, CurrentStart and CurrentEnd of every arrangement clip (not loops or envelopes); every
// non-zero Id and positive reference, and the track Ids its routings name, move above the
// target's highest Id, and routings left naming no track of the target are reset; LomIds become
// 0, the track leaves any group, nothing stays selected; the sends become one per return,
// numbered from 0 (off ones for a track that had none), the clip slots one per scene; and
// NextPointeeId moves above every Id.
// The track must belong to the target's document (a copy made with ALSDocument::copyIn). False,
// with nothing changed, when the target has no Tracks element, when the track belongs to another
// document, when it is no audio or MIDI track (a return would lack its sends on the other
// tracks, a group its members), or when its Ids would pass the 64-bit range. Clip scales take
// the target release's form (Live refuses a mix), and clips lose grooves the target's pool lacks.
bool transplantTrack(XMLElement track, const XMLElement& liveSet, double shift);

} // namespace TemplateSongBuilder
