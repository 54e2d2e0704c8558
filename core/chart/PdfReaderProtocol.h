#pragma once
// How the application and the PDF reading helper talk. The helper started with pathOnStdin
// waits for the PDF's path (its file-name bytes, up to the end of standard input). It writes one
// frame on standard output: a header line "tressom-pdf-chart 1 <length>" and then exactly
// <length> bytes of JSON, either {"chart": {...}} or {"unopenable": true}. Its exit codes name
// the limits it hit.
#include "chart/ParsedChart.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace PdfReaderProtocol {

inline constexpr char pathOnStdin[] = "--path-on-stdin";
// Longer than any path a file system takes.
inline constexpr qsizetype maxPathBytes = 65536;

// The helper ran out of memory: an allocation failed under its address-space limit.
inline constexpr int exitOutOfMemory = 70;
// The helper used up its processor time (SIGXCPU).
inline constexpr int exitCpuTime = 71;

// What one read gave: the chart, or nothing when the file cannot be opened as a PDF.
struct Answer {
    std::optional<ParsedChart> chart;
    bool operator==(const Answer&) const = default;
};

QJsonObject chartToJson(const ParsedChart& chart);
// Nothing when a field is missing or of the wrong type.
std::optional<ParsedChart> chartFromJson(const QJsonObject& object);

QByteArray frame(const Answer& answer);
// Nothing unless the bytes are exactly one well-formed frame.
std::optional<Answer> unframe(const QByteArray& bytes);
// The whole frame's size once its header line has arrived; nothing before that or when the
// header is not one.
std::optional<qsizetype> frameSize(const QByteArray& start);

} // namespace PdfReaderProtocol
