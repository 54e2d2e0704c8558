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

// A part searched for after its lead answers as the standard find of the whole, from every start
// and at every split of the whole into lead and part: a lead met without its part, or a part met
// without its lead or before the start, is passed over.
TEST(FindText, AfterALeadAnswersAsTheStandardFindOfTheWhole)
{
    const std::string xml = "<Devices>\n\t\t\t\t\t\t<Devices>\n\t\t\t\t\t\t\t<Devices />\n\t\t\t\t\t\t</Devices>\n\t\t\t\t\t\t<Devices>";
    const std::string wholes[] = { "\n\t\t\t\t\t\t<Devices>", "\n\t\t\t\t\t\t</Devices>", "\t<Devices", "absent<Devices>", xml };
    for (const std::string& whole : wholes)
        for (size_t split = 0; split <= whole.size(); ++split)
            for (size_t from = 0; from <= xml.size() + 1; ++from) {
                const std::string_view lead = std::string_view(whole).substr(0, split);
                const std::string_view part = std::string_view(whole).substr(split);
                EXPECT_EQ(tressom::findTextAfter(xml, lead, part, from), std::string_view(xml).find(whole, from))
                    << "whole of " << whole.size() << " bytes split at " << split << " from " << from;
            }
}

// In a long text of lines at every depth, whose tags share their first bytes with the part
// sought, the search answers as the standard find from every start, wherever the whole falls
// among the bytes compared at once.
TEST(FindText, AfterALeadAnswersAsTheStandardFindInALongText)
{
    std::string xml;
    const char* const names[] = { "<Devices>", "<DevicesX>", "</Devices>", "<Dev", "<Devices />", "<Envelopes>" };
    for (size_t line = 0; line < 300; ++line)
        xml += "\n" + std::string(line * 7 % 13, '\t') + names[line * 5 % 6] + std::string(line % 3, ' ');
    for (size_t depth : { 0, 3, 6, 11 }) {
        const std::string lead = "\n" + std::string(depth, '\t');
        for (const std::string part : { "<Devices>", "</Devices>", "<", "<Envelopes>" })
            for (size_t from = 0; from <= xml.size() + 1; ++from)
                EXPECT_EQ(tressom::findTextAfter(xml, lead, part, from), std::string_view(xml).find(lead + part, from))
                    << part << " at depth " << depth << " from " << from;
    }
}
