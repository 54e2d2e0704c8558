#pragma once
// The preview skip words: tracks whose names hold one of them (the click and the spoken guide by
// default) are left out of previews and waveforms. The built set is never affected.
#include <QString>
#include <QStringList>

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

} // namespace StemLocator
