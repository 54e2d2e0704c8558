#pragma once
// AbleSet steers playback inside a song through flags in its section names: "+LOOP" (until the
// performer moves on), "+LOOP:n" (n times), "+SKIP" and ">>> NAME" (go on to NAME; "SONG END"
// ends the song). This is the grammar of such a name: base, flags, then a tag part from "{".
#include <QString>
#include <cstdint>
#include <optional>

// The AbleSet playback flags of one section.
struct SectionFlags {
    // 0 or less: play once; 1: loop until released; 2 or more: play that many times.
    int64_t loopCount = 0;
    bool skip = false;
    // The section AbleSet goes on to afterwards; "SONG END" ends the song.
    std::optional<QString> jump;

    // Reads the flags written in a section name (only the text before its first "{").
    static SectionFlags parse(const QString& name);

    friend bool operator==(const SectionFlags&, const SectionFlags&) = default;
};

namespace AbleSetName {

// The name without flags and without its tag part.
QString baseName(const QString& name);
// From the first "{" to the end, trimmed; empty when the name has no "{".
QString tagPart(const QString& name);
// base, loop flag, skip flag, jump and tag, joined by single spaces. The base is always
// written (an empty one leaves a leading space); the jump is written exactly as given.
QString compose(const QString& base, int64_t loopCount, bool skip, const std::optional<QString>& jump, const QString& tag);
// The name with every flag it had replaced by the given ones; its tag part is kept.
QString applyFlags(const QString& name, int64_t loopCount, bool skip, const std::optional<QString>& jump);

} // namespace AbleSetName
