#include "foundation/BlankSplit.h"

#include <gtest/gtest.h>

TEST(ChartParser, SplitsOnBlanks)
{
    using ChartParser::splitOnBlanks;
    EXPECT_EQ(splitOnBlanks("  Reed \t& Vale "), (QStringList { "Reed", "&", "Vale" }));
    EXPECT_EQ(splitOnBlanks(""), QStringList {});
    EXPECT_EQ(splitOnBlanks(" \t "), QStringList {});
    // Other white space is no separator.
    EXPECT_EQ(splitOnBlanks(QStringLiteral("a\nb\u00a0c")), QStringList { QStringLiteral("a\nb\u00a0c") });
    // A blank carrying a combining mark is a character of its own, not a blank.
    EXPECT_EQ(splitOnBlanks(QStringLiteral("a \u0301b")), QStringList { QStringLiteral("a \u0301b") });

    EXPECT_EQ(splitOnBlanks(" a  b ", std::numeric_limits<int>::max(), false), (QStringList { "", "a", "", "b", "" }));
    EXPECT_EQ(splitOnBlanks("", std::numeric_limits<int>::max(), false), QStringList { "" });

    // After the last split the rest stays whole, blanks included.
    EXPECT_EQ(splitOnBlanks("  a  b  c", 1), (QStringList { "a", " b  c" }));
    EXPECT_EQ(splitOnBlanks("a b c", 0), QStringList { "a b c" });
    EXPECT_EQ(splitOnBlanks("a b", 1), (QStringList { "a", "b" }));
    EXPECT_EQ(splitOnBlanks("a b ", 1, false), (QStringList { "a", "b " }));
}
