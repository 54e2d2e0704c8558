#pragma once
// Splitting text on blanks, as the chart parser and the name readers do.
#include <QString>
#include <QStringList>
#include <limits>

namespace ChartParser {

// The pieces of a text between spaces and tabs, in order. After maxSplits splits the rest of
// the text is the last piece, as it stands. With omittingEmpty, runs of blanks give no empty
// pieces (and do not count as splits).
QStringList splitOnBlanks(const QString& text, int maxSplits = std::numeric_limits<int>::max(), bool omittingEmpty = true);

} // namespace ChartParser
