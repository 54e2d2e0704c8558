#pragma once
// Small readers of a loaded set that only the card build uses: the Live major version that
// saved the set, section clip colours, tempo points, the click family and the guide pad names.
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// 12 for a Creator "Ableton Live 12.4.2"; nothing without "Live" + blanks + digits.
std::optional<int64_t> creatorMajorVersion(const XMLElement& root);
// Clip start (beat) to colour index of the "SECTIONS +CC" track's arrangement clips; a later
// clip at the same start wins.
std::map<double, int64_t> sectionClipColors(const XMLElement& root);
// The same of a set file; empty when it cannot be read, inflated or parsed.
std::map<double, int64_t> sectionClipColors(const QString& setPath);
// (beat, bpm), one point per beat (the last bpm read for it), ascending.
std::vector<std::pair<double, double>> tempoChangePoints(const XMLElement& root);
// The family named in a "New Click - <family> - ..." pad sample; empty when none.
QString clickFamilyOfPads(const std::map<QString, QString>& pads);
// The "+GUIDE" drum rack's playable pad names: cut before "{", trimmed, upper-cased, distinct,
// in Unicode scalar order.
QStringList guideRackPadNames(const XMLElement& root);

} // namespace TemplateSongBuilder
