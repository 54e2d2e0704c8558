#pragma once
// A song made only to lend its click, guide and section lanes to click loops, for a running order
// that holds no song: the track template thinned to one grouped track, one looping click clip
// and one section clip over the wanted bars, in the loop's tempo and meter.
#include "document/LiveVersion.h"

#include <QString>
#include <cstdint>

namespace ClickOnlyLender {

// Writes the song to `url`, made from the tracks template. Bars below 1 give one bar. Throws
// MergeError::badDocument when the template lacks its tracks or locator list, BuildError::badClipXML,
// and read or write errors.
void build(int64_t numerator, int64_t denominator, int64_t bars, LiveVersion version, const QString& url, double bpm);
// The same from another template set; refuses to write over that template.
void build(const QString& templatePath, int64_t numerator, int64_t denominator, int64_t bars, LiveVersion version,
    const QString& url, double bpm);

} // namespace ClickOnlyLender
