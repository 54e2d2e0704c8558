/*
 * Cuts a piece at each space or tab that forms a grapheme by itself; `start` marks where the open
 * piece begins and `position` the grapheme under test.
 */
#include "foundation/BlankSplit.h"

#include <QTextBoundaryFinder>

namespace ChartParser {

QStringList splitOnBlanks(const QString& text, int maxSplits, bool omittingEmpty)
{
    QStringList result;
    qsizetype start = 0;
    auto append = [&](qsizetype end) {
        if (start == end && omittingEmpty)
            return false;
        result << text.mid(start, end - start);
        return true;
    };
    if (maxSplits <= 0 || text.isEmpty()) {
        append(text.size());
        return result;
    }
    // Whole user-perceived characters: a blank carrying a combining mark is no separator.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const bool separator = next - position == 1 && (text.at(position) == QLatin1Char(' ') || text.at(position) == QLatin1Char('\t'));
        if (separator) {
            const bool appended = append(position);
            start = next;
            // Only a piece really added counts as a split: " a b c" with maxSplits 1 skips the
            // leading blank, adds "a", and leaves "b c" as the rest.
            if (appended && result.size() == maxSplits) {
                position = next;
                break;
            }
        }
        position = next;
    }
    // When empty pieces are kept, a trailing blank yields a final empty one: "a " gives "a" and
    // "".
    if (start != text.size() || !omittingEmpty)
        result << text.mid(start);
    return result;
}

} // namespace ChartParser
