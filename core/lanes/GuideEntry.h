#pragma once
#include <QString>
#include <optional>

namespace TemplateSongBuilder {

// One spoken cue of a guide lane: its name, the beat it is placed at and, when known, the
// recording or sample file it plays.
struct GuideEntry {
    QString name;
    double beat = 0;
    std::optional<QString> sampleURL;
    friend bool operator==(const GuideEntry&, const GuideEntry&) = default;
};

} // namespace TemplateSongBuilder
