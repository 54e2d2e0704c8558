/*
 * Checks how loop, skip and jump flags are read from a section's name and written back into it. A
 * table of names goes through the parser and the two splitters for base and tag, so all three must
 * agree on where a name divides. Further tests cover loop counts, comparison of flags, composing a
 * name from its parts and replacing the flags in an existing one. An absent jump and an empty jump
 * are different values in a parsed flag set.
 */
#include "card/AbleSetFlags.h"

#include <gtest/gtest.h>

namespace {

// One name and everything expected from it. A loop count of 0 means no loop flag, while a bare
// flag counts as 1. An empty optional means that the name holds no jump.
struct NameCase {
    const char* name;
    int64_t loopCount;
    bool skip;
    std::optional<QString> jump;
    const char* base;
    const char* tag;
};

// GoogleTest finds this through the type's namespace, so it must stay beside the struct. Failures
// then show the section name instead of raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class SectionNameGrammar : public testing::TestWithParam<NameCase> {};

TEST_P(SectionNameGrammar, ReadsFlagsBaseAndTag)
{
    const NameCase& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    const SectionFlags flags = SectionFlags::parse(name);
    EXPECT_EQ(flags.loopCount, c.loopCount);
    EXPECT_EQ(flags.skip, c.skip);
    EXPECT_EQ(flags.jump, c.jump);
    EXPECT_EQ(AbleSetName::baseName(name), QString::fromUtf8(c.base));
    EXPECT_EQ(AbleSetName::tagPart(name), QString::fromUtf8(c.tag));
}

// In the first row the base ends before the first flag, the jump before the tag, and the tag keeps
// its braces. The row with the flag inside braces shows that a tag is not searched for flags.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, SectionNameGrammar,
    testing::Values(NameCase { "CHORUS +LOOP:3 +SKIP >>> BRIDGE {red}", 3, true, QStringLiteral("BRIDGE"), "CHORUS", "{red}" },
        NameCase { "VERSE >>> CHORUS 2 +LOOP", 1, false, QStringLiteral("CHORUS 2"), "VERSE", "" },
        // A loop flag counts only in capitals, a skip flag in any case.
        NameCase { "Intro +loop +skip", 0, true, std::nullopt, "Intro", "" },
        // A flag that does not follow a space stays in the base.
        NameCase { "+LOOP", 1, false, std::nullopt, "+LOOP", "" },
        // The jump is cut before " +" and keeps the space before it.
        NameCase { "A >>> B  +LOOP", 1, false, QStringLiteral("B "), "A", "" },
        NameCase { "A {+SKIP}", 0, false, std::nullopt, "A", "{+SKIP}" },
        NameCase { "A >>>   ", 0, false, std::nullopt, "A", "" },
        NameCase { "Outro {blue", 0, false, std::nullopt, "Outro", "{blue" },
        NameCase { "Bridge+LOOP", 1, false, std::nullopt, "Bridge+LOOP", "" }));

TEST(SectionFlagsTest, LoopCountsAfterLoopColon)
{
    // A missing or zero number after the colon still means a loop, so it reads as 1. In the row
    // with two counts the 9 belongs to the tag and is ignored.
    const std::vector<std::pair<const char*, int64_t>> cases {
        { "X +LOOP:1", 1 }, { "X +LOOP:0", 1 }, { "X +LOOP:", 1 }, { "X +LOOP:12", 12 }, { "X +LOOP:2 {+LOOP:9}", 2 },
        { "X +loop:4", 0 }, { "X", 0 },
    };
    for (const auto& [name, count] : cases)
        EXPECT_EQ(SectionFlags::parse(QString::fromUtf8(name)).loopCount, count) << name;
}

TEST(SectionFlagsTest, EqualityTreatsTwoAbsentJumpsAsEqual)
{
    EXPECT_EQ(SectionFlags::parse(QStringLiteral("A +SKIP")), (SectionFlags { 0, true, std::nullopt }));
    // An empty jump is still a jump, so it must not compare equal to none.
    EXPECT_NE((SectionFlags { 0, false, QString() }), (SectionFlags { 0, false, std::nullopt }));
}

TEST(AbleSetNameTest, ComposesWordsInOrder)
{
    EXPECT_EQ(AbleSetName::compose(QStringLiteral("CHORUS"), 3, true, QStringLiteral("BRIDGE"), QStringLiteral("{red}")),
        QStringLiteral("CHORUS +LOOP:3 +SKIP >>> BRIDGE {red}"));
    // A count of 1 is written without a number. The space before the flag stays even with an empty
    // base, since a flag is split off only after a space.
    EXPECT_EQ(AbleSetName::compose(QString(), 1, false, std::nullopt, QString()), QStringLiteral(" +LOOP"));
    // A negative count, an empty jump and a blank tag each write nothing, and the base loses its
    // outer white space.
    EXPECT_EQ(AbleSetName::compose(QStringLiteral(" Verse\t"), -3, false, QString(), QStringLiteral("  ")),
        QStringLiteral("Verse"));
    // The jump goes in exactly as given.
    EXPECT_EQ(AbleSetName::compose(QStringLiteral("A"), 0, false, QStringLiteral(" B "), QString()),
        QStringLiteral("A >>>  B "));
}

TEST(AbleSetNameTest, ApplyFlagsReplacesEverythingFromTheFirstFlag)
{
    EXPECT_EQ(AbleSetName::applyFlags(QStringLiteral("VERSE >>> CHORUS 2 +LOOP"), 0, false, std::nullopt), QStringLiteral("VERSE"));
    // The lower-case flag is removed here although the parser does not count it as a loop.
    EXPECT_EQ(AbleSetName::applyFlags(QStringLiteral("Intro +loop"), 0, false, std::nullopt), QStringLiteral("Intro"));
    // An unknown flag goes together with everything after it.
    EXPECT_EQ(AbleSetName::applyFlags(QStringLiteral("Intro +fade >>> Outro {x}"), 2, true, QStringLiteral("SONG END")),
        QStringLiteral("Intro +LOOP:2 +SKIP >>> SONG END {x}"));
}

} // namespace
