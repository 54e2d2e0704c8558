#pragma once
// Finding the cue names a transcribed guide speaks, and when: several words for one name
// ("pre chorus"), numbers said as words, fixed misspellings, the guide language's cue words and
// one-letter errors in long words. alphanumerics (foundation/Text.h) is the comparison key.
#include "foundation/Text.h"
#include "sound/GuideTranscriber.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace GuideSpeechCues {

// (cue name, seconds).
using TimedName = std::pair<QString, double>;

// "ONE" to "SEVEN".
const QStringList& countWords();

// The names found in the tokens, in time order; repeats of a name closer than minGap seconds
// to its last kept (or dropped) time are dropped. "en" (or a language without cue words) adds
// no translated words.
std::vector<TimedName> matchCues(const std::vector<SpokenToken>& tokens, const QSet<QString>& names, bool includeNumbers,
    const QString& language, double minGap);

// Levenshtein distance in characters.
int editDistance(const QString& a, const QString& b);
// The cue name of the one candidate key (5 characters or more, length within 1) at most one
// edit from the key; nothing when the key is short, none is near or two different ones are.
std::optional<QString> fuzzyName(const QString& key, const QStringList& candidates, const QHash<QString, QString>& keyMap);
// Whether a name takes part: never a "COUNTIN..." name; a count word only with numbers on.
bool isMatchable(const QString& name, bool includeNumbers, const QStringList& countWords);
// Stable, by time ascending.
void sortByTime(std::vector<TimedName>& pairs);

} // namespace GuideSpeechCues
