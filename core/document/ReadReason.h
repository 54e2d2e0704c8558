#pragma once
// Why a Live set cannot be read, in the one vocabulary every reader of sets uses (the document's
// load, the header check, the merge and the build), so that a song left out or refused is named
// with the same words wherever it shows. Raw zlib or parser text never stands in for these; it
// may follow them as details.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ReadReason {
    enum class Kind {
        // Nothing at the path, or a link to nothing: "the file is missing".
        missing,
        // 0 bytes: "the file is empty".
        empty,
        // Neither gzip, zlib nor XML text: "not a Live set (unknown format)".
        unknownFormat,
        // Readable, but its root is not `Ableton` with a `LiveSet` child: "not a Live set".
        notLiveSet,
        // The compressed data ends before its stream does: "the file is cut short".
        cutShort,
        // The compressed data is corrupt: "the file is damaged".
        damaged,
        // The XML does not parse: "its XML is damaged (line N)".
        xmlDamaged,
        // Its XML is past the inflate limit: "too large to read".
        tooLarge,
        // There, but the system refuses to read it (no permission, an I/O error):
        // "the file can't be opened".
        unopenable,
    };

    Kind kind = Kind::damaged;
    // xmlDamaged: the line (from 1) where the parser stopped.
    int64_t line = 0;

    static ReadReason of(Kind kind) { return ReadReason { kind, 0 }; }
    static ReadReason xmlDamagedAt(int64_t line) { return ReadReason { Kind::xmlDamaged, line }; }
    // The reason for XML that failed to parse at `offset` of `text`: its line, counted from 1.
    static ReadReason xmlDamagedAtOffset(std::string_view text, size_t offset);
    // Why a file that did not open cannot be read: nothing there (a link to nothing counts), a
    // folder, or the system's refusal.
    static ReadReason ofUnopened(const QString& path);

    // The words shown to the user, e.g. "the file is cut short", "its XML is damaged (line 12)".
    std::string text() const;
    QString description() const { return QString::fromStdString(text()); }

    friend bool operator==(const ReadReason&, const ReadReason&) = default;
};
