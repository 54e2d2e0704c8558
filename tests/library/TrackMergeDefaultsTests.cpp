// Which song tracks merge by name: families, numbers, synonyms and the keep-separate set.
#include "library/TrackMergeDefaults.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace TrackMergeDefaults;

namespace {

TEST(TrackMergeDefaults, FamilyAndNumber)
{
    struct Case {
        const char* name;
        const char* family;
        std::optional<int64_t> number;
    };
    // The number must be a whole last word: 1x stays in the family name, and so does a run of
    // digits too large for int64_t. A sign is accepted and 01 reads as 1. Tags such as [NO SHIFT]
    // and (Live) are gone before the family is formed.
    for (const Case& c : std::vector<Case> {
             { "Perc 2 [noshift]", "perc", 2 },
             { "Background Vocals (Live)", "bgvs", std::nullopt },
             { "Guitar 01", "guitar", 1 },
             { "Click Track", "click track", std::nullopt },
             { "Pad   +3", "pad", 3 },
             { "Gtr -1", "gtr", -1 },
             { "Gtr 1x", "gtr 1x", std::nullopt },
             { "Bass 99999999999999999999", "bass 99999999999999999999", std::nullopt },
             { "  Keys [NO SHIFT]\t", "keys", std::nullopt },
         })
        EXPECT_EQ(familyAndNumber(QString::fromUtf8(c.name)), (FamilyAndNumber { QString::fromUtf8(c.family), c.number })) << c.name;
}

TEST(TrackMergeDefaults, Suggestions)
{
    struct Case {
        const char* label;
        QStringList names;
        QSet<QString> keepSeparate;
        // Maps a name to the one it should merge into; the name chosen for the family has no entry
        // of its own.
        QMap<QString, QString> expected;
    };
    // The keep-separate set guards the chosen name, not the ones that join it: with Perc in the
    // set nothing merges, while with Percussion in it Percussion still goes to Perc. In the case
    // without its tag, Bass [NoShift] is chosen over the live name and is found in the set as
    // Bass.
    const std::vector<Case> cases {
        { "synonym", { "Perc", "Percussion" }, {}, { { "Percussion", "Perc" } } },
        { "canonical among synonyms", { "BGV", "BGVs", "Background Vocals" }, {}, { { "BGV", "BGVs" }, { "Background Vocals", "BGVs" } } },
        { "unnumbered joins number 1 only", { "Gtr", "Gtr 1", "Gtr 2" }, {}, { { "Gtr", "Gtr 1" } } },
        { "no number 1, no folding", { "Guitar", "Guitar 2" }, {}, {} },
        { "live tag loses whatever the length", { "Keys (Live)", "Keys" }, {}, { { "Keys (Live)", "Keys" } } },
        { "shorter on a tie", { "Bass [noshift]", "Bass" }, {}, { { "Bass [noshift]", "Bass" } } },
        { "leading zero", { "Vox 01", "Vox 1" }, {}, { { "Vox 01", "Vox 1" } } },
        { "chosen name kept separate", { "Perc", "Percussion" }, { "Perc" }, {} },
        { "other name kept separate", { "Perc", "Percussion" }, { "Percussion" }, { { "Percussion", "Perc" } } },
        { "kept separate without its tag", { "Bass [NoShift]", "Bass (live)" }, { "Bass" }, {} },
        { "a full tie keeps the first", { "KEYS", "Keys" }, {}, { { "Keys", "KEYS" } } },
        { "one name", { "Keys", "Keys" }, {}, {} },
        { "nothing", {}, {}, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggest(c.names, c.keepSeparate), c.expected) << c.label;
}

TEST(TrackMergeDefaults, SimplerName)
{
    // AcGtr and BGVs count because they mix capitals and small letters beyond a leading capital.
    // Guitar and GUITAR do not.
    EXPECT_EQ(mixedCaseWordCount("AcGtr BGVs Guitar GUITAR"), 2);
    EXPECT_EQ(mixedCaseWordCount("  x1Y2z  "), 1);
    // Acgtr has no mixed-case word and AcGtr has one, so it wins from either side. Keys and KEYS
    // both count zero, and the first argument is kept.
    EXPECT_EQ(simplerName("AcGtr", "Acgtr"), "Acgtr");
    EXPECT_EQ(simplerName("Acgtr", "AcGtr"), "Acgtr");
    EXPECT_EQ(simplerName("Keys", "KEYS"), "Keys");
}

} // namespace
