#pragma once
// The chart import as the import sheet sees it.
#include "chart/ParsedChart.h"

namespace ChartImporter {

// "Detected: SongSelect chart" and the like, for the import header's badge.
QString detectedLabel(ChartFormat format);

} // namespace ChartImporter
