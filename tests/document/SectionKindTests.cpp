// Section kinds of free names, the cue-name normal form and the respelling of set names.
#include "document/CueNameSpelling.h"
#include "document/SectionKinds.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

// An empty kind means none was found. The longer words match anywhere in a name, so "Stage" gives
// TAG and "Encounter" gives COUNT-IN. The short form "Pre-C" must stand free of other letters:
// "pre-c2" passes, while "xpre-c" and "pre-choir" do not. Order matters where two words fit, as
// "Instrumental Break" is INSTRUMENTAL and not BREAK.
TEST(SectionKindTest, Kinds)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "Pre Chorus 2", "PRE-CHORUS" }, { "pre-chorus", "PRE-CHORUS" }, { "PreChorus", "PRE-CHORUS" }, { "Pre-C", "PRE-CHORUS" },
        { "pre-c2", "PRE-CHORUS" }, { "pre-choir", "" }, { "xpre-c", "" }, { "Post-C", "POST-CHORUS" },
        { "post-chorus 2", "POST-CHORUS" }, { "Breakdown", "BREAKDOWN" }, { "Intro Tag", "INTRO" }, { "Stage", "TAG" },
        { "Encounter", "COUNT-IN" }, { "Countdown", "COUNT-IN" }, { "Verse1", "VERSE" }, { "", "" }, { "Solo", "" },
        { "Instrumental Break", "INSTRUMENTAL" }, { "Turnaround", "TURNAROUND" }, { "Refrain", "REFRAIN" }, { "Vamp", "VAMP" },
        { "Outro", "OUTRO" }, { "Ending", "ENDING" }, { "Interlude", "INTERLUDE" }, { "Bridge", "BRIDGE" }, { "break", "BREAK" },
        { QStringLiteral("\u00c9NDING"), "" }, // É is not E
        { QStringLiteral("Pre-c\u00e9"), "" }, // a letter after the word
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(canonicalSectionKind(name), kind) << name.toStdString();
}

// A number set apart by a space is kept aside while the words are respelled, so "exhort ation 2"
// becomes "EXHORTATION 2". In "PRE CHORUS2" the digit is glued on, no spelling matches, and the
// name is only put in upper case.
TEST(SectionKindTest, NormalizedCueName)
{
    const std::vector<std::pair<QString, QString>> cases {
        { " pre chorus 2 ", "PRE-CHORUS 2" }, { "kc up", "KEY CHANGE UP" }, { "Verse   3", "VERSE 3" }, { "PRE CHORUS2", "PRE CHORUS2" },
        { "Chorus 2a", "CHORUS 2A" }, { "", "" }, { "   ", "" }, { "post-c", "POST-CHORUS" }, { "exhort ation 2", "EXHORTATION 2" },
        { "acapela", "ACAPELLA" }, { "continue build", "CONTINUE TO BUILD" }, { "worship free", "WORSHIP FREELY" },
        { "kc down", "KEY CHANGE DOWN" }, { "Exhortaion", "EXHORTATION" },
    };
    for (const auto& [name, normal] : cases)
        EXPECT_EQ(normalizedCueName(name), normal) << name.toStdString();
    // The synonym lookup expands neither short form and hands back its input with the case kept.
    EXPECT_EQ(cueNameSynonym("pre-c"), "pre-c");
    EXPECT_EQ(cueNameSynonym("PRE C"), "PRE C");
}

// Only the name between the leading ">" marks and the "+LOOP" or brace suffix is respelled. A
// difference in case alone is left, so "verse 2" stays while "Verse  2" becomes "VERSE 2".
TEST(CueNameSpellingTest, CanonicalSectionName)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "Pre Chorus", "PRE-CHORUS" }, { "> acapela {red}", "> ACAPELLA {red}" }, { "kc up +LOOP 2", "KEY CHANGE UP +LOOP 2" },
        { "verse 2", "verse 2" }, { "Verse  2", "VERSE 2" }, { "chorus", "chorus" }, { "CHORUS 2", "CHORUS 2" },
        { "Chorus   2", "CHORUS 2" }, { ">>  pre c", ">>  pre c" }, { ">> pre chorus", ">> PRE-CHORUS" }, { "{x}", "{x}" },
        { "+LOOP", "+LOOP" }, { "", "" }, { "   ", "   " }, { "pre chorus {a +LOOP b}", "PRE-CHORUS {a +LOOP b}" },
        { "pre chorus +LOOP:2   {x}  ", "PRE-CHORUS +LOOP:2 {x}" },
    };
    for (const auto& [name, respelled] : cases) {
        EXPECT_EQ(CueNameSpelling::canonicalSectionName(name), respelled) << name.toStdString();
        // The two functions must agree: a name needs respelling exactly when the result differs
        // from it.
        EXPECT_EQ(CueNameSpelling::needsRespelling(name), name != respelled) << name.toStdString();
    }
}

} // namespace
