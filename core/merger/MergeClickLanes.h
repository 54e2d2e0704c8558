#pragma once
// The click lanes of a built set: MIDI click notes re-keyed from the merged meter lane (36 on the
// first beat of a bar, 37 on the other beats, 38 on the eighths between them, 39 elsewhere). The
// passes the driver calls (rekeyClickNotes, cutClickAudioAtOverlaps) are declared in
// MergePasses.h; these are the pieces they are made of. clearClickGrooves sits with the lanes.
#include "document/XMLElement.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ALSMerger {

// (time, Live meter value) of the meter lane's EnumEvents whose Time and Value both read, stable
// by time.
using MeterList = std::vector<std::pair<double, int64_t>>;
MeterList readMeterList(const XMLElement& meterEvents);
// The value of the last meter at or before the beat, else the first one's; 4/4 (201) when empty.
// A binary search: the list is sorted.
int64_t meterValueAt(const MeterList& meters, double beat);

// The bar of a Live meter value: its length in beats (numerator × 4 / denominator) and its beat
// unit (1.5 for a compound meter: denominator 8 and a numerator divisible by 3; else 1).
struct ClickBar {
    double length = 4;
    double beatUnit = 1;
};
ClickBar clickBarOf(int64_t meterValue);

// The click key of a note at `time` beats from its clip's start, in bars of that meter. A time
// within 1e-6 of a bar line (before or after it) is the downbeat.
int clickNoteKey(double time, const ClickBar& bar);

} // namespace ALSMerger
