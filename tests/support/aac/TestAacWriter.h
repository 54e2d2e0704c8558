#pragma once
// The tests' m4a writer (FFmpeg's AAC encoder): `seconds` of mono at `sampleRate`, the tests' tone
// for the first `toneSeconds`, silence after. False when this FFmpeg has no AAC encoder.
extern "C" bool tressomTestWriteAacM4a(const char* path, double seconds, int sampleRate, double toneSeconds);
