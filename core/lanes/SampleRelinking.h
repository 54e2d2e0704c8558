#pragma once
// A song set made on another computer points its guide cues, click sounds and tempo lane at
// that computer's User Library; these find the local copies. The member that relinks a loaded
// set is LoadedSet::relinkGuideAndClickSamples.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace TemplateSongBuilder {

// Upper-cased cue key -> sample file path.
using SampleIndex = QHash<QString, QString>;

// Adds the folder's samples (wav, aif, aiff, m4a, mp3; no "._" files), walked recursively in
// path order, under the key of their file name without extension: the part after its first
// " - " when it has one, upper-cased. With `replace` a key takes the later file, else the first
// file keeps it. A folder that cannot be walked adds nothing.
void indexSampleFolder(const QString& folder, bool replace, SampleIndex& index);

// The click sound of the pad kind: the "Classic" family's, else that of the first of the family
// names that has one (family and kind compared ignoring case); nothing when none has it.
std::optional<QString> clickSampleForKind(const QString& kind, const QStringList& familyNames, const QString& clickFolder);

// Relinks a set file with the User Library of this computer; only when something changed is the
// set copied beside itself with ".bak" (once) and saved in place, atomically. Returns the count;
// 0 when the file cannot be read. A failed backup or save leaves the file as it was and is not
// reported.
int64_t relinkSamplesInFile(const QString& setPath, const QString& voice);

} // namespace TemplateSongBuilder
