/*
 * Holds the cue vocabulary as tables built on first call and kept until the program ends, so the
 * returned references stay valid. Lookups are exact: a caller has to upper-case its text first, as
 * "Verse 1" is not found where "VERSE 1" is. The two sets overlap without either containing the
 * other.
 */
#include "document/CueNameSets.h"

namespace TemplateSongBuilder {

namespace {

// A name listed twice is stored once, so the set can be smaller than its list. Bytes are read as
// Latin-1, so a UTF-8 accented letter would turn into two characters.
QSet<QString> setOf(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    set.reserve(qsizetype(names.size()));
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

} // namespace

const QSet<QString>& knownCueNames()
{
    static const QSet<QString> names = setOf({ "ACAPELLA", "AD LIB", "ALL IN", "BASS", "BIG ENDING", "BREAK", "BREAKDOWN",
        "BGVS IN", "BRIDGE", "BRIDGE 1", "BRIDGE 2", "BRIDGE 3", "BRIDGE 4", "BRIDGE 5", "BRIDGE 6", "BUILD", "BUILD MORE",
        "CHORUS", "CHORUS 1", "CHORUS 2", "CHORUS 3", "CHORUS 4", "CHORUS 5", "COUNTIN 4/4", "COUNTIN 6/8",
        "CONTINUE TO BUILD", "CYMBALS", "DRUM SOLO", "DRUMS", "DRUMS IN", "ENDING", "EXHORTATION", "EXHORTAION", "FIVE",
        "FOUR", "FULL BAND", "GUITAR IN", "HITS", "HOLD", "INSTRUMENTAL", "INTERLUDE", "INTRO", "KEY CHANGE DOWN",
        "KEY CHANGE UP", "KEYS", "KICK", "LAST TIME", "ONE", "OUTRO", "POST-CHORUS", "PRE-CHORUS", "PRE-CHORUS 1",
        "PRE-CHORUS 2", "PRE-CHORUS 3", "PRE-CHORUS 4", "REFRAIN", "REFRAIN 1", "REFRAIN 2", "REFRAIN 3", "REFRAIN 4",
        "SEVEN", "SIX", "SLOWLY BUILD", "RAP", "SOFTLY", "SOLO", "SWELL", "TAG", "TAG 1", "TAG 2", "THREE", "TURNAROUND",
        "TWO", "VAMP", "VERSE", "VERSE 1", "VERSE 2", "VERSE 3", "VERSE 4", "VERSE 5", "VERSE 6", "WORSHIP FREELY" });
    return names;
}

// "BUILD" and "TAG" are also known cue names, while "ACAPELA", "KC UP" and "WORSHIP FREE" stand
// only here, so finding a word here does not mean knownCueNames has it.
const QSet<QString>& performanceCueWords()
{
    static const QSet<QString> words = setOf({ "BUILD", "CONTINUE TO BUILD", "SLOWLY BUILD", "DRUMS IN", "DRUMS",
        "DRUM SOLO", "GUITAR IN", "KEYS", "BASS", "ALL IN", "FULL BAND", "HITS", "HOLD", "SWELL", "SOFTLY", "CYMBALS",
        "KICK", "BIG ENDING", "LAST TIME", "KEY CHANGE UP", "KEY CHANGE DOWN", "AD LIB", "ACAPELLA", "ACAPELA",
        "EXHORTAION", "EXHORTATION", "CONTINUE BUILD", "KC UP", "KC DOWN", "WORSHIP FREE", "BREAKDOWN", "TURNAROUND",
        "INTERLUDE", "INSTRUMENTAL", "VAMP", "TAG" });
    return words;
}

// Keys are whole strings: "12" is not found, nor are "0" and "8". Each word given is also in
// knownCueNames.
const QHash<QString, QString>& digitCueWords()
{
    static const QHash<QString, QString> words { { QStringLiteral("1"), QStringLiteral("ONE") },
        { QStringLiteral("2"), QStringLiteral("TWO") }, { QStringLiteral("3"), QStringLiteral("THREE") },
        { QStringLiteral("4"), QStringLiteral("FOUR") }, { QStringLiteral("5"), QStringLiteral("FIVE") },
        { QStringLiteral("6"), QStringLiteral("SIX") }, { QStringLiteral("7"), QStringLiteral("SEVEN") } };
    return words;
}

} // namespace TemplateSongBuilder
