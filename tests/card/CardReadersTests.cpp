// The small readers only the card build uses.
#include "card/CardReaders.h"

#include "document/ALSDocument.h"
#include "support/CardPrinters.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace TemplateSongBuilder;

namespace {

// The returned pointer owns the document. Where a test calls root() straight on the result, the
// document lives only to the end of that full expression, so the reader's call has to be part of
// it.
std::unique_ptr<ALSDocument> parse(const std::string& xml)
{
    return ALSDocument::fromXMLText(xml);
}

// The text goes in unescaped, so callers pass well-formed XML. An empty string gives a set without
// tracks, used for the empty results.
std::string tracksXML(const std::string& tracks)
{
    return "<Ableton Creator=\"Ableton Live 12.4.2\"><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>";
}

TEST(CardReaders, CreatorMajorVersion)
{
    // Extra spaces before the number are accepted, but a missing one is not. Twenty nines exceed
    // the int64_t range and give no version rather than a clipped one.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases {
        { "Ableton Live 12.4.2", 12 },
        { "Ableton Live 11.3.22", 11 },
        { "Ableton Live  9", 9 },
        { "Ableton Live12", std::nullopt },
        { "Bitwig 5", std::nullopt },
        { "Ableton Live 99999999999999999999", std::nullopt },
    };
    for (const auto& [creator, expected] : cases) {
        auto doc = parse("<Ableton Creator=\"" + creator + "\"><LiveSet/></Ableton>");
        EXPECT_EQ(creatorMajorVersion(doc->root()), expected) << creator;
    }
    EXPECT_EQ(creatorMajorVersion(parse("<Ableton><LiveSet/></Ableton>")->root()), std::nullopt);
}

TEST(CardReaders, SectionClipColorsLaterClipAtOneStartWins)
{
    // An empty argument leaves the element out altogether, which differs from an element with an
    // empty value.
    auto clip = [](const std::string& start, const std::string& color) {
        std::string c = "<MidiClip>";
        if (!start.empty())
            c += "<CurrentStart Value=\"" + start + "\"/>";
        if (!color.empty())
            c += "<Color Value=\"" + color + "\"/>";
        return c + "</MidiClip>";
    };
    // Only two entries survive: at 0 the later colour 5 replaces 3, and 48 keeps its negative
    // colour. "12a" is not a number, the clip at 32 has no colour, the next has no start, and the
    // element at 64 is not a MidiClip.
    const std::string events = clip("0", "3") + clip("0", "5") + clip("16", "12a") + clip("32", "") + clip("", "4")
        + clip("48", "-2") + "<Other><CurrentStart Value=\"64\"/><Color Value=\"1\"/></Other>";
    auto doc = parse(tracksXML("<MidiTrack><Name><EffectiveName Value=\"SECTIONS +CC\"/></Name><DeviceChain><MainSequencer>"
                               "<ClipTimeable><ArrangerAutomation><Events>" + events + "</Events></ArrangerAutomation></ClipTimeable>"
                               "</MainSequencer></DeviceChain></MidiTrack>"));
    const std::map<double, int64_t> expected { { 0, 5 }, { 48, -2 } };
    EXPECT_EQ(sectionClipColors(doc->root()), expected);
    EXPECT_TRUE(sectionClipColors(parse(tracksXML(""))->root()).empty());
}

TEST(CardReaders, TempoPointsKeepTheLastBpmPerBeat)
{
    testsupport::LiveSetBuilder builder;
    // Beat 16 comes twice, with 120 and then 90, and beat 8 is added last, so the reader has to
    // both sort and merge.
    builder.tempo(100).tempoEvent(0, 120).tempoEvent(16, 120).tempoEvent(16, 90).tempoEvent(8, 110);
    auto doc = builder.document();
    const auto points = tempoChangePoints(doc->root());
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().first, 0);
    // One point per beat, ascending, the later bpm of a beat kept.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_LT(points[i - 1].first, points[i].first);
    auto at16 = std::find_if(points.begin(), points.end(), [](const auto& p) { return p.first == 16; });
    ASSERT_NE(at16, points.end());
    EXPECT_EQ(at16->second, 90);
}

TEST(CardReaders, ClickFamilyOfPads)
{
    // The family is the trimmed text between the dash after "New Click", in any case, and a second
    // dash; without that second dash the result is empty. Pads that do not fit are passed over, so
    // "Rim" is found under C after A and B.
    const std::vector<std::pair<std::map<QString, QString>, QString>> cases {
        { { { "ACCENT", "New Click - Woodblock - Accent" } }, "Woodblock" },
        { { { "ACCENT", "new click -  Cowbell  -x" } }, "Cowbell" },
        { { { "ACCENT", "New Click Woodblock" } }, "" },
        { { { "ACCENT", "New Click - Woodblock" } }, "" },
        { { { "A", "" }, { "B", "Kick" }, { "C", "New Click - Rim - 2" } }, "Rim" },
        { {}, "" },
    };
    for (const auto& [pads, family] : cases)
        EXPECT_EQ(clickFamilyOfPads(pads), family);
}

TEST(CardReaders, GuideRackPadNames)
{
    auto branch = [](const std::string& name, bool note) {
        return "<DrumBranch><Name><EffectiveName Value=\"" + name + "\"/></Name>" + (note ? "<BranchInfo><ReceivingNote Value=\"60\"/></BranchInfo>" : "")
            + "</DrumBranch>";
    };
    // "Kick {K}" and "kick" merge into KICK once the braces and case are gone, and "Bridge " loses
    // its space. "Tag" has no receiving note and " {x}" has no name left, so both drop out.
    const std::string rack = "<DrumGroupDevice><Branches>" + branch("Verse", true) + branch("Kick {K}", true) + branch("kick", true)
        + branch("Chorus", true) + branch("Bridge ", true) + branch("Tag", false) + branch(" {x}", true) + "</Branches></DrumGroupDevice>";
    auto doc = parse(tracksXML("<MidiTrack><Name><EffectiveName Value=\"Keys\"/></Name></MidiTrack>"
                               "<MidiTrack><Name><EffectiveName Value=\"+GUIDE Voice\"/></Name><DeviceChain>" + rack + "</DeviceChain></MidiTrack>"
                               "<MidiTrack><Name><EffectiveName Value=\"+GUIDE 2\"/></Name><DeviceChain>" + rack + branch("Extra", true) + "</DeviceChain></MidiTrack>"));
    // Names come back in upper case, sorted and without repeats, not in pad order. The "Extra"
    // branch, placed after the rack in the second guide track, adds nothing.
    EXPECT_EQ(guideRackPadNames(doc->root()), (QStringList { "BRIDGE", "CHORUS", "KICK", "VERSE" }));
    EXPECT_TRUE(guideRackPadNames(parse(tracksXML(""))->root()).isEmpty());
}

} // namespace
