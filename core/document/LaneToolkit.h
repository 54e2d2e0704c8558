#pragma once
// Small operations the lane readers and writers share: names with a trailing number and their
// order, the time order of clip elements, reading a set file for one reader, finding a track by
// its exact name, the stem colour table and the bar-and-beat text of a beat.
#include "document/ALSDocument.h"
#include "document/XMLElement.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

struct TrailingNumber {
    QString base;
    std::optional<int64_t> number;
    friend bool operator==(const TrailingNumber&, const TrailingNumber&) = default;
};

// "VERSE 2" -> (VERSE, 2); "VERSE2" -> (VERSE2, none); "VERSE 1 2" -> (VERSE 1, 2). Digits that
// are not ASCII or do not fit 64 bits give no number, but the base is still cut before them.
TrailingNumber splitTrailingNumber(const QString& name);
// Names without a trailing number first, then by number, then in localized standard order.
bool numberedNameOrder(const QString& a, const QString& b);

// The clip elements' Time attributes compared as numbers; missing or unreadable counts as 0.
bool timeAttribute(const XMLElement& a, const XMLElement& b);
bool timeAttributeOrder(const XMLElement& a, const XMLElement& b);

// Loads a set file as the document loads it; nothing when it cannot be read, inflated or
// parsed, or has no root element. Running out of memory is no property of the file: that
// DocumentError is thrown.
std::unique_ptr<ALSDocument> loadSetQuietly(const QString& path);

// Runs a reader over the root of a set file; the reader's empty result when the file cannot be
// loaded. The document lives only for the call.
template <class Reader>
auto withSetRoot(const QString& path, Reader&& reader) -> decltype(reader(XMLElement()))
{
    using Result = decltype(reader(XMLElement()));
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(path);
    if (!doc)
        return Result {};
    return reader(doc->root());
}

// A table read from a set file's root; the reader's empty result when the file cannot be read,
// inflated or parsed, or has no root. The reader is not called then.
template <class Reader>
auto loadSetDocument(const QString& path, Reader&& reader) -> decltype(reader(XMLElement()))
{
    return withSetRoot(path, std::forward<Reader>(reader));
}

// The (start, name) pairs of the first track with that name prefix in a set file, by start.
std::vector<std::pair<double, QString>> loadClipStartsAndNames(const QString& path, const QString& prefix = QStringLiteral("+GUIDE"));
std::vector<std::pair<double, QString>> loadSectionClipStartsAndNames(const QString& path);

// The first track of LiveSet/Tracks whose Name/EffectiveName Value equals the name exactly;
// throws BuildError::trackNotFound.
XMLElement trackNamed(const XMLElement& root, const QString& name);

// (beat, Live's encoded meter) and (beat, tempo in BPM) pairs.
using MeterPoint = std::pair<double, int64_t>;
using TempoPoint = std::pair<double, double>;

// Stable in place: records in order neither way keep their order.
template <class T, class Order>
void sortSectionRecords(std::vector<T>& records, Order&& inOrder)
{
    std::stable_sort(records.begin(), records.end(), std::forward<Order>(inOrder));
}

// Lower-case stem name -> Live colour index: the colour a stem of that name gets by default.
const QHash<QString, int64_t>& stemColorTable();

// "bar.beat" of a beat across the meter points (4/4 from 0 when there are none): beat 4.5 in
// 4/4 is "2.1.5". A meter with no readable denominator counts as 4/4.
QString barBeatLabel(const std::vector<MeterPoint>& points, double beat);

} // namespace TemplateSongBuilder
