// Section aliases derived from the cue-word table, against the table they must give.
#include "sound/SectionAliases.h"

#include <gtest/gtest.h>

namespace {

using namespace ChartParser;

// Compares the alias list row by row with a table written out in full, then checks what goes with
// it: the extra aliases, the number of canonical names and the map from alias to canonical name.
// Rows are compared by index, so a right alias in the wrong place fails too.
TEST(SectionAliases, AliasesFollowTheCueWordsInOrderThenTheExtras)
{
    const QList<SectionAlias> expected {
        { "VERSO", "VERSE" }, { "CORO", "CHORUS" }, { "POST CORO", "POST-CHORUS" }, { "PRE CORO", "PRE-CHORUS" },
        { "PUENTE", "BRIDGE" }, { "REPETIR", "TAG" }, { "FINAL", "ENDING" }, { "INTERLUDIO", "INTERLUDE" },
        { "BAJAR INTENSIDAD", "BREAKDOWN" }, { "PAUSA", "BREAK" }, { "ACAPELA", "ACAPELLA" }, { "COUPLET", "VERSE" },
        { "POST REFRAIN", "POST-CHORUS" }, { QString::fromUtf8("PRÉ REFRAIN"), "PRE-CHORUS" }, { "PONT", "BRIDGE" },
        { "BOUCLE", "REFRAIN" }, { "FINALE", "ENDING" }, { "TRANSITION", "VAMP" }, { "RETOUR", "TURNAROUND" },
        { "PAUSE", "BREAK" }, { "A CAPPELLA", "ACAPELLA" }, { QString::fromUtf8("REFRÃO"), "CHORUS" },
        { QString::fromUtf8("PÓS REFRÃO"), "POST-CHORUS" }, { QString::fromUtf8("PRÉ REFRÃO"), "PRE-CHORUS" },
        { "PONTE", "BRIDGE" }, { "CHORO", "REFRAIN" }, { "REPETE", "TAG" }, { QString::fromUtf8("SAÍDA"), "OUTRO" },
        { QString::fromUtf8("INTERLÚDIO"), "INTERLUDE" }, { "RAMPA", "VAMP" }, { "GRANDE PAUSA", "BREAKDOWN" },
        { "A CAPELA", "ACAPELLA" }, { "BAJE INTENSIDAD", "BREAKDOWN" }, { "BAJA INTENSIDAD", "BREAKDOWN" },
    };
    // The sizes must agree before the loop, since it reads both lists at the same index and a
    // shorter one would be read past its end.
    ASSERT_EQ(localizedSectionAliases().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(localizedSectionAliases()[i].alias, expected[i].alias) << "row " << i;
        EXPECT_EQ(localizedSectionAliases()[i].canonical, expected[i].canonical) << "row " << i;
    }
    // The table has 34 rows, so mid(32) leaves the last two, BAJE INTENSIDAD and BAJA INTENSIDAD,
    // which must be the extras.
    EXPECT_EQ(extraSectionAliases(), expected.mid(32));
    EXPECT_EQ(canonicalSectionNames().size(), 18);

    // The same table under the name the section colours look up; French "REFRAIN" is no alias.
    EXPECT_EQ(sectionNameTranslations().size(), 34);
    EXPECT_EQ(sectionNameTranslations().value("CORO"), "CHORUS");
    EXPECT_EQ(sectionNameTranslations().value("VERSO"), "VERSE");
    // REFRAIN is a canonical name here, given by BOUCLE and CHORO, so it must not be a key as
    // well.
    EXPECT_FALSE(sectionNameTranslations().contains("REFRAIN"));
}

} // namespace
