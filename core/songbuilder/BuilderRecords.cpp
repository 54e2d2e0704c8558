/*
 * Turns the stem choice into its stored text and back, and spells the routing of a mono output.
 */
#include "songbuilder/BuilderRecords.h"

namespace TemplateSongBuilder {

QString rawValue(StemKeep keep)
{
    switch (keep) {
    case StemKeep::leaveOut:
        return QStringLiteral("leaveOut");
    case StemKeep::muted:
        return QStringLiteral("muted");
    case StemKeep::playing:
        break;
    }
    return QStringLiteral("playing");
}

std::optional<StemKeep> stemKeepFromRawValue(const QString& raw)
{
    // Matching against rawValue keeps one spelling for both directions, so a new case must be
    // added to this list and to the switch.
    for (StemKeep keep : { StemKeep::leaveOut, StemKeep::muted, StemKeep::playing })
        if (raw == rawValue(keep))
            return keep;
    return std::nullopt;
}

std::optional<StemKeep> stemKeepFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return stemKeepFromRawValue(value.toString());
}

AudioOutput AudioOutput::mono(int64_t channel)
{
    // The target counts from 0 and the shown number from 1: channel 3 gives "M2" and "3", while 0
    // or -4 gives "M0" and "1".
    const int64_t n = channel < 1 ? 1 : channel;
    return { QStringLiteral("AudioOut/External/M") + QString::number(n - 1), QStringLiteral("Ext. Out"), QString::number(n) };
}

} // namespace TemplateSongBuilder
