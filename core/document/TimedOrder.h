#pragma once
// Stable orderings of timed records (cues, locators, meter and tempo events, points). Records
// with equal keys keep the order they were given in; other code relies on that (the later of
// two meter events at one beat wins, the first of a run of equal tempo events is kept).
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// Ascending numbers; a NaN key (a beat read from "nan") sorts after every number, so the
// comparison stays a strict weak order and NaN records keep their given order at the end.
inline bool beatLess(double a, double b)
{
    return !std::isnan(a) && (std::isnan(b) || a < b);
}

// The sort key of a timed record: its `beat` or `time` field, else the first of a pair.
template <class R>
double timedKey(const R& record)
{
    if constexpr (requires { record.beat; })
        return double(record.beat);
    else if constexpr (requires { record.time; })
        return double(record.time);
    else
        return double(record.first);
}

template <class R>
void sortByBeat(std::vector<R>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const R& a, const R& b) { return beatLess(timedKey(a), timedKey(b)); });
}

// (beat, text) records: cues, sections, locator entries, clip starts and names.
template <class R>
void sortCuesByBeat(std::vector<R>& records) { sortByBeat(records); }
// (beat, integer) records: meter events and points.
template <class R>
void sortPointsByBeat(std::vector<R>& records) { sortByBeat(records); }
// (double, double) records: tempo events and points, spans.
template <class R>
void sortTempoPointsByBeat(std::vector<R>& records) { sortByBeat(records); }

// Records with a `beat`: placed cues, custom clips, lyric entries and clips, envelope points.
template <class R>
void sortTimedCues(std::vector<R>& records) { sortByBeat(records); }
template <class R>
void sortCustomClips(std::vector<R>& records) { sortByBeat(records); }
template <class R>
void sortLyricEntries(std::vector<R>& records) { sortByBeat(records); }
template <class R>
void sortLyricClips(std::vector<R>& records) { sortByBeat(records); }
template <class R>
void sortEnvelopeEvents(std::vector<R>& records) { sortByBeat(records); }

// Cue candidates by their `seconds`, earliest first.
template <class R>
void sortNamedSpans(std::vector<R>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const R& a, const R& b) { return beatLess(double(a.seconds), double(b.seconds)); });
}

// Detections by their `score`, highest first; a NaN score goes last.
template <class R>
void sortDetections(std::vector<R>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const R& a, const R& b) {
        const double x = double(a.score);
        const double y = double(b.score);
        return !std::isnan(x) && (std::isnan(y) || x > y);
    });
}

} // namespace TemplateSongBuilder
