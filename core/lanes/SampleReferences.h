#pragma once
// Which audio files a song set plays and which of its samples are missing: its stems (one file
// per audio track, the tracks named by a preview skip word left out), the media it refers to that
// cannot be found, and the stems of a MultiTracks download beside it.
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>

namespace TemplateSongBuilder {

// The stem file of each audio track in track order, found by its Path, else by its RelativePath
// from the set's folder. Tracks without a name, named by a skip word or whose file is nowhere
// are left out; nothing when the set cannot be read.
QStringList stemsFromSet(const QString& setPath);
// File names (with extension) of missing audio references, each once, in document order.
// Relative paths are resolved against the set's folder.
QStringList missingSampleNames(const XMLElement& root, const QString& setFolder);
// The stem names (without extension) of the "MultiTracks" folder beside the set: those the set's
// tracks name first, in track order, then the others by name; no click or guide stems.
QStringList multiTracksStemNames(const QString& setPath);

} // namespace TemplateSongBuilder
