#pragma once
// A cheap look at the start of a set file, for the library's pass over every song: whether a
// file is there, whether it holds anything, whether it is gzip, zlib or plain XML data, and
// whether its root is a Live set's. It reads at most the first 64 KiB of the file (and 1 MiB of
// the text they inflate to) and never throws. A cut-short, damaged or broken file can look fine
// here: only a full read (ALSDocument) finds those.
//
// The library's per-song pass calls check(path) once per song set: `problem` set means the song
// cannot be read, with the reason to show ("the file is empty"); `versionLabel()` gives the root
// tag's Live version when the start showed it.
#include "document/ReadReason.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace SetHeader {

// The most of a file check() reads.
inline constexpr size_t kCheckFileBytes = size_t(64) << 10;
// The most text a look inflates before it gives up looking.
inline constexpr size_t kTextBytes = size_t(1) << 20;

struct Header {
    // missing, unopenable, empty, unknownFormat or notLiveSet; nothing when the start looks like
    // a Live set's, or shows too little to tell.
    std::optional<ReadReason> problem;
    // The root element's start tag was read, and what it holds.
    bool rootSeen = false;
    std::string rootName;
    std::optional<std::string> creator;
    std::optional<std::string> majorVersion;
    std::optional<std::string> minorVersion;

    // "12", "11", "10" or "9": the first of them that follows "Live " in the Creator; "" when
    // none does or no root tag was read.
    QString versionLabel() const;
};

// The look at the set's first 64 KiB.
Header check(const QString& path);
// The same look with other limits: the root tag reader of MultiTracks downloads reads until it
// has the root tag (up to `maxText` bytes of text).
Header read(const QString& path, size_t maxFileBytes, size_t maxText);

// The look at XML text already inflated whole: notLiveSet when it holds no root element, a root
// other than `Ableton`, or an `Ableton` root without a `LiveSet` child; otherwise nothing.
std::optional<ReadReason> checkText(std::string_view xml);

} // namespace SetHeader
