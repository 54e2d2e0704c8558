#pragma once
// Whether a song's own set already carries MIDI lanes for a spoken guide and for a click: a
// top-level MIDI track named "+GUIDE…" or "+LOOPGUIDE…" (or holding the AbleSet cues plug-in),
// and one named "CLICK…", names compared upper-cased.
#include <QString>

#include <optional>

namespace GuideClickDetector {

struct Availability {
    bool guide = false;
    bool click = false;
    bool operator==(const Availability&) const = default;
};

// Both false when the set cannot be opened, has no LiveSet or no Tracks. Never throws.
Availability detect(const QString& setPath);

// The first file of the folder (in listing order) whose name does not start with ".", whose
// extension is an audio one (wav, aif, aiff, m4a, mp3, flac, caf, ogg; any case) and whose base
// name holds the word, ignoring case; nothing otherwise.
std::optional<QString> audioFile(const QString& word, const QString& folder);

} // namespace GuideClickDetector
