/*
 * Parses small XML snippets and checks how track names, return names and numeric attributes are
 * read from them. Return names are reduced to a key that ignores the letter prefix and case, so
 * two returns can be matched by it. Unreadable numbers give no value when a child is read, but
 * count as 0 when elements are sorted.
 */
#include "document/ALSDocument.h"
#include "document/TrackElements.h"

#include <gtest/gtest.h>

using namespace ALSMerger;

TEST(TrackElements, EffectiveName)
{
    auto doc = ALSDocument::fromXMLText(R"(<R><T><Name><EffectiveName Value="Bass"/></Name></T><U><Name/></U></R>)");
    EXPECT_EQ(effectiveName(doc->root().firstChild("T")), "Bass");
    EXPECT_EQ(effectiveName(doc->root().firstChild("U")), std::nullopt);
}

// The letter goes only when it is a capital up to L and text follows the hyphen directly:
// "M-Delay", "a-Delay", "A-" and "A- Delay" all stay whole.
TEST(TrackElements, StripReturnLetter)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "A-Reverb", "Reverb" }, { "A-", "A-" }, { "M-Delay", "M-Delay" }, { "a-Delay", "a-Delay" },
        { "L-Hall", "Hall" }, { "A- Delay", "A- Delay" }, { "Plate", "Plate" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(stripReturnLetter(in), out) << in.toStdString();
}

TEST(TrackElements, ReturnMatchKey)
{
    // A null userName leaves the UserName element out, while "" writes it with an empty value;
    // both fall back to the effective name.
    auto key = [](const char* userName, const char* effective) {
        std::string xml = std::string("<ReturnTrack><Name><EffectiveName Value=\"") + effective + "\"/>"
            + (userName ? std::string("<UserName Value=\"") + userName + "\"/>" : std::string()) + "</Name></ReturnTrack>";
        auto doc = ALSDocument::fromXMLText(xml);
        return returnMatchKey(doc->root());
    };
    EXPECT_EQ(key("A-Reverb", "x"), "REVERB");
    // The colon form accepts M, which the hyphen form does not.
    EXPECT_EQ(key("M: Delay", "x"), "DELAY");
    EXPECT_EQ(key("b: Delay", "x"), "B: DELAY");
    EXPECT_EQ(key("Hall", "x"), "HALL");
    EXPECT_EQ(key("", "C-Plate "), "PLATE");
    EXPECT_EQ(key(nullptr, "Room"), "ROOM");
}

TEST(TrackElements, StableSortsByNumericAttribute)
{
    auto doc = ALSDocument::fromXMLText(R"(<R><E n="a" Time="0.5"/><E n="b"/><E n="c" Time="-1"/><E n="d" Time=" 2"/><E n="e" Time="0"/><E n="f" Time="nan"/><E n="g" Start="3" Time="0.5"/><E n="h" Time="inf"/><E n="i" Time="-1e999"/></R>)");
    std::vector<XMLElement> elements = doc->root().childElements();
    sortByTime(elements);
    std::string order;
    for (const XMLElement& e : elements)
        order += e.attributeValue("n").value();
    // Unreadable times (missing, a leading blank, nan, infinite) count as 0 and keep their order.
    EXPECT_EQ(order, "cbdefhiag");
    // Only g has a Start (3) and it is already last, so the order must not change.
    sortByAttribute(elements, "Start");
    order.clear();
    for (const XMLElement& e : elements)
        order += e.attributeValue("n").value();
    EXPECT_EQ(order, "cbdefhiag");
}

TEST(TrackElements, ChildNumberReadsFiniteValuesOnly)
{
    // "1e999" overflows a double, None lacks the Value attribute, and Missing has no element.
    auto doc = ALSDocument::fromXMLText(R"(<X><Value Value="4.5"/><Plus Value="+2"/><Bad Value="inf"/><Nan Value="nan"/><Huge Value="1e999"/><Blank Value=" 4"/><None/></X>)");
    const XMLElement x = doc->root();
    EXPECT_EQ(childNumber(x, "Value"), 4.5);
    EXPECT_EQ(childNumber(x, "Plus"), 2);
    for (const char* name : { "Bad", "Nan", "Huge", "Blank", "None", "Missing" })
        EXPECT_EQ(childNumber(x, name), std::nullopt) << name;
    EXPECT_EQ(childNumber(XMLElement(), "Value"), std::nullopt);
}
