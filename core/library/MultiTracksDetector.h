#pragma once
// Tells a MultiTracks stems download (the service's own Live 8 set with a "MultiTracks" folder
// of stems beside it) from an ordinary song set, and reads what its names carry.
#include "document/SetHeader.h"

#include <QString>
#include <optional>
#include <string>

namespace MultiTracksDetector {

struct ParsedFolderName {
    QString title;
    // As written in the folder name, not interpreted.
    std::optional<QString> key;
    std::optional<double> bpm;

    friend bool operator==(const ParsedFolderName&, const ParsedFolderName&) = default;
};

// The "MultiTracks" folder of stems beside a set.
QString stemsFolder(const QString& setPath);

// Named "multitrack.als" (any case), or a Live 8 set with audio in a sibling "MultiTracks"
// folder. Never throws; an unreadable set answers by its name alone.
bool isMultiTracksSet(const QString& setPath);
// The same, given the set's header already read: when it holds the root tag, the set is not read
// again, and only a Live 8 set's folder is listed.
bool isMultiTracksSetWithHeader(const QString& setPath, const SetHeader::Header& header);
// "12", "11", "10", "9" from the set's Creator, or "" when none is recognised or unreadable.
QString liveVersionLabel(const QString& setPath);
// "Goodness - Ab - 68bpm" -> Goodness, Ab, 68.
ParsedFolderName parseFolderName(const QString& name);

// The root element's Creator and MajorVersion, read from the start of the gzip (or zlib)
// stream or plain XML only; nothing when the data does not inflate or holds no root element.
struct RootAttributes {
    std::optional<std::string> creator;
    std::optional<std::string> majorVersion;
};
std::optional<RootAttributes> readRootAttributes(const QString& setPath);

} // namespace MultiTracksDetector
