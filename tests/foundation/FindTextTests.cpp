#include "foundation/FindText.h"

#include <gtest/gtest.h>

#include <string>

// The search answers as the standard find does, from every start, for parts at the edges, parts
// that overlap themselves, parts longer than the text and parts absent.
TEST(FindText, AnswersAsTheStandardFindFromEveryStart)
{
    const std::string xml = "\n\t\t\t\t\t\t<Devices>\n\t\t\t\t\t\t\t<Eq8 Id=\"3\"/>\n\t\t\t\t\t\t</Devices>\n\t\t\t\t\t\t<Devices>";
    const std::string parts[] = { "\n\t\t\t\t\t\t<Devices>", "\n\t\t\t\t\t\t</Devices>", "<Eq8", "\t\t", ">", "</Devices>\n\t", "absent",
                                  std::string(xml.size() + 1, '\t'), xml, "" };
    const std::string texts[] = { xml, std::string(), "aaaa", std::string("a\0b", 3) };
    for (const std::string& text : texts)
        for (const std::string& part : parts)
            for (size_t from = 0; from <= text.size() + 1; ++from)
                EXPECT_EQ(tressom::findText(text, part, from), std::string_view(text).find(part, from))
                    << "part of " << part.size() << " bytes from " << from;
    EXPECT_EQ(tressom::findText("aaaa", "aa", 1), 1u);
    EXPECT_EQ(tressom::findText(std::string_view("a\0b", 3), std::string_view("\0b", 2)), 1u);
}
