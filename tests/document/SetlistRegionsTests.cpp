// Song regions of a set read back from its locators and master meter events.
#include "document/SetlistRegions.h"

#include "support/ReaderFixtures.h"

#include <gtest/gtest.h>

namespace {

using SetlistRegions::Region;

std::string locator(const char* time, const char* name)
{
    return std::string("<Locator><Time Value=\"") + time + "\" /><Name Value=\"" + name + "\" /></Locator>";
}

std::vector<Region> regionsOf(const std::string& locators, const std::string& masterEvents = "", const char* master = "MainTrack")
{
    std::string xml = "<Ableton><LiveSet>";
    if (!masterEvents.empty())
        xml += std::string("<") + master + "><AutomationEnvelopes><Envelopes><AutomationEnvelope><Automation><Events>" + masterEvents
            + "</Events></Automation></AutomationEnvelope></Envelopes></AutomationEnvelopes></" + master + ">";
    xml += "<Locators><Locators>" + locators + "</Locators></Locators></LiveSet></Ableton>";
    auto doc = readerfixtures::parse(xml);
    return SetlistRegions::read(doc->root());
}

TEST(SetlistRegionsTest, TwoSongs)
{
    const auto regions = regionsOf(locator("0", "Mercy {Band / Key: Amaj}") + locator("16", "&gt;Verse") + locator("64", "SONG END")
        + locator("72", "Second {x} tail") + locator("80", "&gt;&gt; Bridge ") + locator("120", "Song End"));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0], (Region { "Mercy", 0, 64, { { 16, "Verse" } }, { { 0, 201 } } }));
    EXPECT_EQ(regions[1], (Region { "Second", 72, 120, { { 80, "Bridge" } }, { { 72, 201 } } }));
}

TEST(SetlistRegionsTest, Ends)
{
    // No SONG END before the next title: the song ends there; the last song without an end is dropped.
    auto regions = regionsOf(locator("0", "A {x}") + locator("32", "B {y}") + locator("40", "&gt; Verse"));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].endBeat, 32);
    // Two titles at one beat give one region.
    regions = regionsOf(locator("0", "A {x}") + locator("0", "A2 {x}") + locator("32", "SONG END"));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].title, "A");
    // No title locator: one region from the first locator to the first SONG END after it.
    regions = regionsOf(locator("8", "Intro") + locator("16", "Verse") + locator("48", "SONG END") + locator("96", "SONG END"));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0], (Region { "Intro", 8, 48, { { 16, "Verse" } }, { { 8, 201 } } }));
    EXPECT_TRUE(regionsOf(locator("8", "Intro") + locator("16", "Verse")).empty());
    EXPECT_TRUE(regionsOf("").empty());
    // A song that starts where the one before ends (a gapless link): its title names it, not the
    // earlier song's SONG END standing first at that beat; its opening section is no section.
    regions = regionsOf(locator("0", "A {x}") + locator("0", "Intro") + locator("32", "SONG END") + locator("32", "B {y}")
        + locator("32", "Intro") + locator("40", "Verse") + locator("64", "SONG END"));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0], (Region { "A", 0, 32, {}, { { 0, 201 } } }));
    EXPECT_EQ(regions[1], (Region { "B", 32, 64, { { 40, "Verse" } }, { { 32, 201 } } }));
}

TEST(SetlistRegionsTest, TitleOfTheBracesPart)
{
    // A name with braces in the wrong order has no braces part and stays whole; empty braces
    // give an empty title; text after the braces is not part of the title.
    const std::pair<const char*, const char*> cases[] = {
        { "Mercy }{", "Mercy }{" },
        { "{}", "" },
        { "  Mercy \t{Band / Key: Amaj} live", "Mercy" },
        { "Song {a / b} {c}", "Song" },
    };
    for (const auto& [name, title] : cases) {
        const auto regions = regionsOf(locator("0", name) + locator("8", "SONG END"));
        ASSERT_EQ(regions.size(), 1u) << name;
        EXPECT_EQ(regions[0].title, QString::fromUtf8(title)) << name;
    }
}

TEST(SetlistRegionsTest, WhatCountsAsASection)
{
    const auto regions = regionsOf(locator("0", "A {x}") + locator("0", "On the start") + locator("4", "&gt; Tagged {t}")
        + locator("6", "SONG END ") + locator("x", "No time") + locator("10", "") + locator("2", "Early") + locator("32", "On the end")
        + locator("32", "song END"));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].sections,
        (std::vector<Region::Section> { { 2, "Early" }, { 4, "Tagged {t}" }, { 6, "SONG END" }, { 10, "" } }));
}

TEST(SetlistRegionsTest, Meter)
{
    const std::string events = R"(<EnumEvent Time="-63072000" Value="201" /><EnumEvent Time="72" Value="200" />)"
                               R"(<EnumEvent Time="96" Value="302" /><EnumEvent Time="119.9999995" Value="201" /><EnumEvent Time="x" Value="5" />)";
    const std::string locators = locator("0", "A {x}") + locator("64", "SONG END") + locator("72", "B {y}") + locator("120", "SONG END");
    for (const char* master : { "MainTrack", "MasterTrack" }) {
        const auto regions = regionsOf(locators, events, master);
        ASSERT_EQ(regions.size(), 2u) << master;
        EXPECT_EQ(regions[0].meter, (std::vector<Region::MeterPoint> { { 0, 201 } })) << master;
        // A change on the song's start is its opening point; one within 1e-6 of the end is left out.
        EXPECT_EQ(regions[1].meter, (std::vector<Region::MeterPoint> { { 72, 200 }, { 96, 302 } })) << master;
    }
    // Before the first event: the first event's meter.
    const auto late = regionsOf(locators, R"(<EnumEvent Time="70" Value="302" />)");
    EXPECT_EQ(late[0].meter, (std::vector<Region::MeterPoint> { { 0, 302 } }));
}

TEST(SetlistRegionsTest, SharedSongSet)
{
    auto doc = readerfixtures::load("song-set");
    const auto regions = SetlistRegions::read(doc->root());
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0], (Region { "My Song", 0, 96, { { 16, "Verse" }, { 48, "Error" } }, { { 0, 201 }, { 32, 201 }, { 64, 200 } } }));
}

} // namespace
