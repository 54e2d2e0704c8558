#pragma once
// What a song set's master track says about its opening meter and tempo, for the song card.
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace TemplateSongBuilder {

struct TimeSigAutomation {
    std::optional<QString> timeSignature; // "4:4"; none without meter events
    std::optional<double> tempo; // the opening tempo; none without tempo events
    int64_t tempoChanges = 0;
    friend bool operator==(const TimeSigAutomation&, const TimeSigAutomation&) = default;
};

TimeSigAutomation readTimeSigAutomation(const XMLElement& root);

} // namespace TemplateSongBuilder
