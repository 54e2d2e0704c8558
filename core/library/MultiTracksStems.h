#pragma once
// The audio stems of a MultiTracks download: which files of its stems folder are stems, their
// order (the download's own track order first, then the files its set does not use, sorted) and
// the list of stem names without click and guide.
#include "document/XMLElement.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace MultiTracksImporter {

// ".m4a", ".wav", ".aif", ".aiff", ".mp3", compared with the lower-cased file name.
const QStringList& audioExtensions();
// The names of a folder's entries other than folders, byte for byte, in the order the file
// system gives them; nothing when the folder cannot be listed.
std::optional<QStringList> folderListing(const QString& folder);
// The names that are audio files ("._" names are not), in listing order.
QStringList audioFileNames(const QStringList& names, const QStringList& extensions);
// The file names the set's audio tracks reference, each Name of the first SampleRef/FileRef
// below an AudioTrack of LiveSet/Tracks, in track order; a name may repeat.
QStringList setReferencedNames(const XMLElement& root);
// The referenced names that are among the stem file names, in set order.
QStringList referencedStems(const QStringList& referenced, const QStringList& stemFileNames);
// True when the set does not reference the stem file.
bool unreferencedStems(const QString& stemFileName, const QSet<QString>& referenced);
// Referenced stems in set order, then the other files in file-name order.
QStringList stemOrder(const QStringList& stemFileNames, const QStringList& referenced);
// Stem names without extension from the folder beside the set, in stem order; names holding
// "click" or "guide" (any case) left out. Empty when the folder cannot be listed.
QStringList listStems(const QString& setPath, const QString& stemsFolderName);

} // namespace MultiTracksImporter
