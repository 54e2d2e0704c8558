/*
 * Checks how free text becomes a clean tag list and how such lists combine. Texts split at white
 * space and commas, lose # signs and leading dashes, and get an underscore for a slash or colon,
 * so "a/b:c" becomes "a_b_c". Comparison ignores case and Unicode composition, and the first
 * spelling wins.
 */
#include "document/Tags.h"

#include <gtest/gtest.h>

TEST(SessionNameTags, Normalized)
{
    const struct {
        QStringList texts;
        QStringList expected;
    } cases[] = {
        { { "#rock #live" }, { "rock", "live" } },
        { { "rock,live\nslow\tfast" }, { "rock", "live", "slow", "fast" } },
        { { "a/b:c" }, { "a_b_c" } },
        { { "##--rock" }, { "rock" } },
        { { "-_x" }, { "_x" } },
        { { "/x" }, { "_x" } },
        { { "#", "--", ",,, " }, {} },
        { { "Rock", "rock ROCK", "Live" }, { "Rock", "Live" } },
        { { QStringLiteral("\u00e9t\u00e9 #\u00c9T\u00c9") }, { QStringLiteral("\u00e9t\u00e9") } },
        { { "ro#ck" }, { "rock" } },
        { { "1st" }, { "1st" } },
        // Composed and decomposed spellings are one tag.
        { { QStringLiteral("caf\u00e9"), QStringLiteral("CAFE\u0301") }, { QStringLiteral("caf\u00e9") } },
        { { QStringLiteral("a\u00a0b") }, { "a", "b" } },
        { {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionName::normalizedTags(c.texts), c.expected) << c.texts.join("|").toStdString();
}

TEST(SessionNameTags, MergedAndNew)
{
    EXPECT_EQ(SessionName::mergedTags({ { "Rock" }, { "rock", "live" } }), (QStringList { "Rock", "live" }));
    EXPECT_EQ(SessionName::mergedTags({}), QStringList {});
    // Tags are dropped only when the second list already has them, in whatever case. Repeats
    // within the first list stay, so both "encore" and "Encore" come back.
    EXPECT_EQ(SessionName::newTags({ "Live", "encore", "live", "Encore", "new" }, { "LIVE", "x" }),
        (QStringList { "encore", "Encore", "new" }));
    EXPECT_EQ(SessionName::newTags({ "a" }, {}), QStringList { "a" });
    // The accent is a separate character in one list and part of the letter in the other, yet the
    // two match.
    EXPECT_EQ(SessionName::newTags({ QStringLiteral("Cafe\u0301"), "x" }, { QStringLiteral("caf\u00e9") }), QStringList { "x" });
}
