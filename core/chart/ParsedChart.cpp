/*
 * Maps each chart format to its text name and back, with the switch as the one place where the
 * names are spelled.
 */
#include "chart/ParsedChart.h"

QString chartFormatRawValue(ChartFormat format)
{
    switch (format) {
    case ChartFormat::songSelect:
        return QStringLiteral("songSelect");
    case ChartFormat::chartPro:
        return QStringLiteral("chartPro");
    case ChartFormat::songMap:
        return QStringLiteral("songMap");
    case ChartFormat::standard:
        return QStringLiteral("standard");
    case ChartFormat::chordPro:
        return QStringLiteral("chordPro");
    case ChartFormat::chordsOverLyrics:
        return QStringLiteral("chordsOverLyrics");
    case ChartFormat::unknown:
        // Shares the return below, which also answers for a value outside the enum.
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<ChartFormat> chartFormatFromRawValue(const QString& raw)
{
    // A new format must be added to this list too, or its name will not be read back.
    for (ChartFormat format : { ChartFormat::songSelect, ChartFormat::chartPro, ChartFormat::songMap, ChartFormat::standard, ChartFormat::unknown,
             ChartFormat::chordPro, ChartFormat::chordsOverLyrics })
        if (chartFormatRawValue(format) == raw)
            return format;
    return std::nullopt;
}
