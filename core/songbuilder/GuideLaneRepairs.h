#pragma once
// Repairs of a saved song set's guide lanes: bringing lanes that mix the drum rack and the AbleSet
// cues plug-in back to one kind, and switching every lane to the kind asked for with the section
// callouts, the jump-guide lane and the racks brought into line. Each opens the set once, writes
// it back in place (atomically) only when it changed something and `write` is on, and returns one
// report line; with `write` off it reports the same without touching any file.
#include <QString>
#include <optional>

namespace TemplateSongBuilder {

// To the kind the song's card names (drum rack or AbleSet cues), else the kind the set shows.
// Nothing when the lanes already are of one kind. Throws DocumentError when the set cannot be
// read, inflated or parsed, or the write fails.
std::optional<QString> fixGuideLanes(const QString& setPath, bool write);

// Every guide lane to the plug-in (`toPlugin`) or to drum racks; with `write` the song's card is
// built again afterwards and, for the plug-in, the family's cue recordings are copied into the
// project's custom cue folder. Throws as fixGuideLanes.
std::optional<QString> switchSongGuideLanes(const QString& setPath, bool toPlugin, const QString& family, bool write,
    bool addJumpGuide);

} // namespace TemplateSongBuilder
