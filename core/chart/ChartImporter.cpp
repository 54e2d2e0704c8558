/*
 * Maps each chart format to the fixed English text of its badge.
 */
#include "chart/ChartImporter.h"

namespace ChartImporter {

QString detectedLabel(ChartFormat format)
{
    switch (format) {
    case ChartFormat::songSelect:
        return QStringLiteral("Detected: SongSelect chart");
    case ChartFormat::chartPro:
        return QStringLiteral("Detected: MultiTracks Chart Pro");
    case ChartFormat::songMap:
        return QStringLiteral("Detected: song map");
    case ChartFormat::standard:
        return QStringLiteral("Detected: standard chart");
    case ChartFormat::chordPro:
        return QStringLiteral("Detected: ChordPro chart");
    case ChartFormat::chordsOverLyrics:
        return QStringLiteral("Detected: chords over lyrics");
    case ChartFormat::unknown:
        // Unknown shares the final return with values outside the enum; having no default label
        // lets compilers warn when a new format is not handled.
        break;
    }
    return QStringLiteral("Detected: unknown, best effort");
}

} // namespace ChartImporter
