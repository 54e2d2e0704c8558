// Section, clip and cue names brought to the names of recorded cues, and clip labels.
#include "document/ALSDocument.h"
#include "document/ClipLabels.h"
#include "document/CueNameSets.h"
#include "document/NamePieces.h"
#include "document/SectionNames.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

TEST(CueVocabulary, TablesAndKnownNames)
{
    // The sizes are pinned, so adding or removing a table entry means changing the count here too.
    EXPECT_EQ(knownCueNames().size(), 82);
    EXPECT_EQ(performanceCueWords().size(), 36);
    // "Verse2" and "drumsin" match a known name once spaces are dropped.
    for (const char* name : { "verse 2", " Verse 2 ", "Verse2", "drumsin", "Drums  In", "EXHORTAION", "exhortation", "5", "pre chorus 2", "Pre-C" })
        EXPECT_TRUE(isKnownCueName(QString::fromUtf8(name))) << name;
    // "8" has no cue word.
    for (const char* name : { "", "   ", "8", "Rim", "VERSE 7" })
        EXPECT_FALSE(isKnownCueName(QString::fromUtf8(name))) << name;
    // Spaces around the digit are dropped before the lookup.
    EXPECT_EQ(sectionCueWord(QStringLiteral(" 3 ")), QStringLiteral("THREE"));
    EXPECT_EQ(sectionCueWord(QStringLiteral("8")), std::nullopt);
}

// The respelled name counts only if the given set holds it, otherwise there is no result.
TEST(SectionNames, NormalizedSectionName)
{
    const QSet<QString> preChorus2 { QStringLiteral("PRE-CHORUS 2") };
    EXPECT_EQ(normalizedSectionName(QStringLiteral("pre chorus 2"), preChorus2), QStringLiteral("PRE-CHORUS 2"));
    EXPECT_EQ(normalizedSectionName(QStringLiteral("PreChorus 2"), preChorus2), QStringLiteral("PRE-CHORUS 2"));
    // The whole name has to be in the set; holding "CHORUS 2" does not let "pre chorus 2" fall
    // back to its last words.
    EXPECT_EQ(normalizedSectionName(QStringLiteral("pre chorus 2"), { QStringLiteral("CHORUS 2") }), std::nullopt);
    EXPECT_EQ(normalizedSectionName(QStringLiteral("post chorus"), knownCueNames()), QStringLiteral("POST-CHORUS"));
}

// The lookup tries the name as it stands first and looser spellings after that. What comes back is
// the key as the map spells it, together with its clip, so callers can use that key on the map
// again.
TEST(SectionNames, CueClipForName)
{
    ALSDocument holder;
    CueClipMap clips;
    // "DRUMS IN" and "DRUMSIN" are the same once spaces are dropped, and both are present to show
    // which one wins. "BIG  ENDING" has two spaces on purpose, so that only a spaceless comparison
    // can reach it.
    for (const char* cue : { "EXHORTAION", "WORSHIP FREE", "THREE", "KEY CHANGE UP", "DRUMS IN", "DRUMSIN", "BIG  ENDING", "PRE-CHORUS" })
        clips[QString::fromUtf8(cue)] = holder.createElement("MidiClip");
    struct Case {
        const char* name;
        // The map key expected, or nullopt when no clip fits.
        std::optional<QString> cue;
    };
    const Case cases[] {
        { "Exhortation", QStringLiteral("EXHORTAION") }, // spelling table
        { "Worship Freely", QStringLiteral("WORSHIP FREE") },
        { "3", QStringLiteral("THREE") }, // spoken digit
        // No "KC UP" clip: the later steps respell the name to the clip there is.
        { "kc up", QStringLiteral("KEY CHANGE UP") },
        { "drumsin", QStringLiteral("DRUMSIN") }, // the exact key before the spaceless one
        { "Big Ending", QStringLiteral("BIG  ENDING") }, // spaceless: the key as the map spells it
        { "pre chorus", QStringLiteral("PRE-CHORUS") }, // through the section name
        { "Bridge", std::nullopt },
    };
    const QSet<QString> allowed = knownCueNames();
    for (const Case& c : cases) {
        const auto found = cueClipForName(QString::fromUtf8(c.name), clips, allowed);
        EXPECT_EQ(found ? std::optional<QString>(found->first) : std::nullopt, c.cue) << c.name;
        // The clip must be the one stored under the returned key, not under another spelling of
        // the same cue.
        if (found)
            EXPECT_EQ(found->second, clips.at(found->first)) << c.name;
    }
    // An allowed name still gives nothing when there are no clips.
    EXPECT_EQ(cueClipForName(QStringLiteral("VERSE"), {}, allowed), std::nullopt);
}

TEST(SectionNames, KeysAndWantedCues)
{
    // The key drops spaces, punctuation and the number at the end, so all numbered verses share
    // "VERSE". Digits in front stay, as in "44COUNTIN", and a name made of digits alone leaves an
    // empty key.
    const std::pair<const char*, const char*> keys[] { { "Verse 2", "VERSE" }, { "VERSE-12", "VERSE" }, { "Intro", "INTRO" },
        { "Intro 2", "INTRO" }, { "4/4 COUNT IN", "44COUNTIN" }, { "123", "" }, { "Chorus \u00b2", "CHORUS" } };
    for (const auto& [name, key] : keys)
        EXPECT_EQ(sectionKey(QString::fromUtf8(name)), QString::fromUtf8(key)) << name;

    const QSet<QString> placed { QStringLiteral("Bridge") };
    // A count-in that carries a meter wants no cue even with both sets empty, unlike the plain
    // "Count-In" below.
    EXPECT_FALSE(sectionWantsCue(QStringLiteral("COUNTIN 4/4"), {}, {}));
    EXPECT_TRUE(sectionWantsCue(QStringLiteral("Count-In"), placed, {}));
    // The third argument holds section keys, not names: "Count-In" is ruled out by "COUNTIN", and
    // "Verse 3" further down by "VERSE".
    EXPECT_FALSE(sectionWantsCue(QStringLiteral("Count-In"), placed, { QStringLiteral("COUNTIN") }));
    EXPECT_FALSE(sectionWantsCue(QStringLiteral("Bridge"), placed, {}));
    EXPECT_FALSE(sectionWantsCue(QStringLiteral("Verse 3"), {}, { QStringLiteral("VERSE") }));

    // Every word of the first text must equal the word at the same place in the second, ignoring
    // case and extra spaces. A text without words matches nothing, not even another empty one.
    EXPECT_TRUE(leadingWordsMatch(QStringLiteral("Drums"), QStringLiteral("DRUMS IN")));
    EXPECT_TRUE(leadingWordsMatch(QStringLiteral(" key  change "), QStringLiteral("KEY CHANGE UP")));
    EXPECT_FALSE(leadingWordsMatch(QStringLiteral("DRUMS OUT"), QStringLiteral("DRUMS IN")));
    EXPECT_FALSE(leadingWordsMatch(QStringLiteral("   "), QStringLiteral("DRUMS")));
    EXPECT_FALSE(leadingWordsMatch(QString(), QString()));
}

TEST(SectionNames, PadKeysAndWantedNames)
{
    // The name is brought to its cue spelling first, which is why "pre-c" gives "PRECHORUS". Then
    // spaces and dashes between words go, but a separate number keeps one space before it:
    // "PRECHORUS 2" against "VERSE2".
    const std::pair<const char*, const char*> keys[] { { " pre chorus 2 ", "PRECHORUS 2" }, { "Pre-Chorus  2", "PRECHORUS 2" },
        { "Verse", "VERSE" }, { "", "" }, { "Drums In", "DRUMSIN" }, { "pre-c", "PRECHORUS" }, { "Verse2", "VERSE2" } };
    for (const auto& [name, key] : keys)
        EXPECT_EQ(padKey(QString::fromUtf8(name)), QString::fromUtf8(key)) << name;

    // A match is taken out of the set, so each wanted name is granted once. "Verse 1" uses up
    // "VERSE 1", and "verse  1" after it finds nothing left.
    QSet<QString> wanted { QStringLiteral("VERSE 1"), QStringLiteral("CHORUS") };
    QStringList kept;
    for (const char* name : { "Verse 1", "verse  1", "Bridge", "Chorus" })
        if (takeWantedName(QString::fromUtf8(name), wanted))
            kept << QString::fromUtf8(name);
    EXPECT_EQ(kept, (QStringList { "Verse 1", "Chorus" }));
    // Both wanted names were used up, which shows that the set passed in is itself changed.
    EXPECT_TRUE(wanted.isEmpty());
}

TEST(ClipLabels, TitleBracesAndBadge)
{
    struct Case {
        const char* label;
        const char* title;
        const char* braces;
        const char* badge;
    };
    // The title loses the leading ">" marks and the braces but keeps "+LOOP". The badge comes from
    // the title: one word gives its first letter, a word and a number give both ("V2"), and
    // several words give two letters of the first, the second in lower case ("Pr"). An empty title
    // gives "?".
    const Case cases[] {
        { ">>Chorus 2 {x2}", "Chorus 2", "x2", "C2" },
        { "Bridge+LOOP", "Bridge+LOOP", "", "B" },
        { ">", "", "", "?" },
        { "PRE-CHORUS 2", "PRE-CHORUS 2", "", "Pr" },
        { "VERSE 2", "VERSE 2", "", "V2" },
        { "Intro", "Intro", "", "I" },
        { "2", "2", "", "2" }, // one word: a lone number is the word, not a number
        { "Tag {loop 2", "Tag", "loop 2", "T" }, // braces never closed run to the end
        { "a_b 3", "a_b 3", "", "A" }, // a one-letter first word gives that letter alone
        { "> \u00e9tude finale", "\u00e9tude finale", "", "\u00c9t" },
    };
    for (const Case& c : cases) {
        const QString label = QString::fromUtf8(c.label);
        EXPECT_EQ(clipLabelTitle(label), QString::fromUtf8(c.title)) << c.label;
        EXPECT_EQ(clipLabelBraces(label), QString::fromUtf8(c.braces)) << c.label;
        EXPECT_EQ(clipLabelBadge(label), QString::fromUtf8(c.badge)) << c.label;
    }
}

TEST(NamePieces, WordsAndNumberRuns)
{
    // A run of separators counts as one break, so the double underscore yields no empty piece.
    EXPECT_EQ(splitOnSpaceDashUnderscore(QStringLiteral("PRE-CHORUS__2  x")), (QStringList { "PRE", "CHORUS", "2", "x" }));
    EXPECT_EQ(splitOnSpaceDashUnderscore(QStringLiteral(" - _ ")), QStringList());
    EXPECT_EQ(numberRuns(QStringLiteral("COUNTIN 12/8")), (QStringList { "12", "8" }));
    // Superscript digits count as digits here. The two next to each other form one run, and the
    // "y" starts a new one.
    EXPECT_EQ(numberRuns(QString::fromUtf8("x\u00b2\u00b3y4")), (QStringList { QString::fromUtf8("\u00b2\u00b3"), "4" }));
    EXPECT_EQ(numberRuns(QStringLiteral("none")), QStringList());
}

} // namespace
