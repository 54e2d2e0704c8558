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

// The master track's meter lane when neither arranger events nor the time signature's own
// envelope give one: the MainTrack (else MasterTrack) envelope holding EnumEvents, else the
// older MasterChain/Mixer layout. Stands in for the merger's lane finder until that exists.
XMLElement masterMeterLane(const XMLElement& root);

} // namespace TemplateSongBuilder
