#pragma once
// Finding tracks by the start of their name, pointing sample references at files, and the
// number text of Live XML values.
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TemplateSongBuilder {

// Name/EffectiveName Value of a track, empty when missing.
QString trackName(const XMLElement& track);

// Every child of the first Tracks element below `element` whose name starts with the prefix
// (case-sensitive, untrimmed, canonically equivalent text counts as equal).
std::vector<XMLElement> tracksWithNamePrefix(const QString& prefix, const XMLElement& element);
// The first such track reached strictly through root/LiveSet/Tracks.
XMLElement firstTrackWithNamePrefix(const XMLElement& root, const QString& prefix);

// Points a FileRef at a file: Path, RelativePathType "0", RelativePath "" and, when given,
// OriginalFileSize; only children that already exist are written.
void setFileRef(const XMLElement& fileRef, const QString& path, std::optional<int64_t> size);
// The location part of both FileRef writers: RelativePath, Path and, when given,
// OriginalFileSize, each only where it exists. Characters XML cannot hold are left out; true
// when that happened, for then the reference names a file that is not there.
bool writeFileRefLocation(const XMLElement& fileRef, const QString& relativePath, const QString& path,
                          std::optional<int64_t> size);

// Points every sample of the "TEMPO" tracks that is missing on disk at the blank tempo audio
// file of the User Library; returns how many references changed.
int64_t relinkTempoBlankAudio(const XMLElement& root);
// The same with a given User Library folder.
int64_t relinkTempoBlankAudio(const XMLElement& root, const QString& userLibrary);

// A whole number without fraction (4, -2, 0 for -0), else the shortest text that reads back
// (4.5, 0.0001, 1e-05).
std::string xmlNumber(double value);
// xmlNumber followed by " BPM".
std::string bpmLabel(double bpm);

// The size in bytes of the file at the path, or nothing when it cannot be read.
std::optional<int64_t> fileSize(const QString& path);

// Whether the track's arranger clip container holds at least one element named "...Clip".
bool trackHasArrangementClips(const XMLElement& track);
// The clip elements of an arranger clip container, in document order.
std::vector<XMLElement> clipChildren(const XMLElement& container);

} // namespace TemplateSongBuilder
