#pragma once
// The audio files (stems) a song's set plays, found for previews and waveforms only: the built
// set is never affected. Tracks whose names hold one of the preview skip words (the click and the
// spoken guide by default) are left out, so a preview plays the music and a waveform shows it.
#include "document/XMLElement.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace StemLocator {

// The user-defaults key of the stored list.
inline const QString skipWordsKey = QStringLiteral("previewSkipWords");
// "click", "guide".
QStringList defaultSkipWords();
// Each entry trimmed of white space and line breaks and lower-cased; empty entries and repeats
// dropped, the first kept.
QStringList normalizeSkipWords(const QStringList& words);
// The stored list in normal form; the default list when nothing usable is stored.
QStringList skipWords();
// Stores the list in normal form; an empty list or the default list removes the key, so the
// words can never all be switched off. False when the defaults could not be written.
bool setSkipWords(const QStringList& words);
// The user's text split at commas, in normal form.
QStringList parseSkipWords(const QString& text);
// The words joined with ", ".
QString skipWordsText(const QStringList& words);
// True when the name (any case) holds none of the words; the current list when none is given.
bool passesSkipWords(const QString& name, const std::optional<QStringList>& words = std::nullopt);

// "wav", "aif", "aiff", "m4a", "mp3", "flac", "caf", "ogg".
const QStringList& audioExtensions();
bool hasAudioExtension(const QString& path);

// The stem files of the set: the samples its audio tracks play, in document order, each file
// once; a sample no longer where the set says is looked up by its file name anywhere below the
// set's folder. When that finds nothing, the audio files below the folder, one per base name.
// Tracks and files named by a skip word are left out unless `includeSkipped`. At most `limit`.
QStringList locateStems(const QString& setPath, bool includeSkipped, int limit);
// The audio files below the folder (hidden ones and directory links left out), one per
// lower-cased base name, in listing order; at most `limit`. Nothing when it cannot be listed.
QStringList stemsInFolder(const QString& folder, bool includeSkipped, int limit);
// Lower-cased file name -> the first regular audio file of that name below the folder.
QHash<QString, QString> audioFilesByName(const QString& folder);
// The file a FileRef names, from the set's folder: its RelativePath, its older path elements,
// then its absolute Path; the first that exists. Nothing when none does.
std::optional<QString> resolveFileRef(const XMLElement& fileRef, const QString& setFolder);
// The file name a FileRef gives: its Name, else the last piece of its RelativePath, else of its Path.
std::optional<QString> fileRefName(const XMLElement& fileRef);

} // namespace StemLocator
