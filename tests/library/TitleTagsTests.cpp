// Hashtags and colour attributes in song titles and title-lane clip names.
#include "library/TitleTags.h"

#include <gtest/gtest.h>

namespace {

TEST(TitleTagsTest, WithColor)
{
    struct Case {
        const char* title;
        std::optional<QString> color;
        const char* expected;
    };
    // No colour given means the attribute is removed. Colours are recognised in any case and with
    // spaces inside the brackets, and several collapse into one; [nosong] is no colour and stays
    // where it is.
    const Case cases[] = {
        { "Mercy [red] [nosong] #live", "blue", "Mercy [blue] [nosong] #live" },
        { "Mercy [red] [nosong] #live", std::nullopt, "Mercy [nosong] #live" },
        { "Mercy [ Green ] [Red]", "red", "Mercy [red]" },
        { "Mercy", "blue", "Mercy [blue]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetTitles::withColor(c.title, c.color), QString::fromUtf8(c.expected)) << c.title;
    EXPECT_TRUE(SetTitles::hasColorAttribute("Mercy [Red] #live"));
    EXPECT_FALSE(SetTitles::hasColorAttribute("Mercy [nosong] #live"));
    EXPECT_EQ(SetTitles::withoutTags("Mercy #live #x"), "Mercy");
}

TEST(TitleTagsTest, TaggedLaneText)
{
    struct Case {
        const char* text;
        bool tagsInTitles;
        QStringList tags;
        const char* expected;
    };
    // The given tags are added only to a text that has none, so #acoustic keeps #live out. A text
    // in capitals gets its tag in capitals, but 123 has no letters and leaves it in lower case.
    // With tagsInTitles off, existing tags are removed, and an empty text stays empty.
    const Case cases[] = {
        { "MERCY", true, { "live" }, "MERCY #LIVE" },
        { "Mercy", true, { "live", "x" }, "Mercy #live #x" },
        { "Mercy #acoustic", true, { "live" }, "Mercy #acoustic" },
        { "Mercy #live", false, { "live" }, "Mercy" },
        { "123", true, { "live" }, "123 #live" },
        { "", true, { "live" }, "" },
        { "Mercy", true, {}, "Mercy" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetTitles::taggedLaneText(c.text, c.tagsInTitles, c.tags), QString::fromUtf8(c.expected)) << c.text;
}

} // namespace
