#pragma once
// The cue templates that ship with the core ("PerfCueFingerprints.json"):
// {"version":1,"templates":[{"name":"CHORUS","mel":[...]},...]}, each template the mel frames
// of a trimmed stock cue recording as GuideCueMatcher computes them.
#include "sound/GuideCueMatcher.h"

#include <QByteArray>
#include <vector>

namespace PerfCueFingerprints {

inline constexpr int version = 1;

// The templates of a resource's bytes: none for anything but version 1 or when any template
// lacks its name or its list of numbers. A mel length that is not a multiple of 40 keeps its
// whole frames.
std::vector<GuideCueMatcher::CueTemplate> decode(const QByteArray& json);
// The resource's bytes; each float written with 9 significant digits, which read back (through
// a double) as the same float.
QByteArray encode(const std::vector<GuideCueMatcher::CueTemplate>& templates);

// The shipped templates, read once per process; none when the resource is missing or bad.
const std::vector<GuideCueMatcher::CueTemplate>& templates();

} // namespace PerfCueFingerprints
