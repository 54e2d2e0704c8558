// Tempo, meter and locator readers of a set's master track and locators.
#include "document/MasterTrackReaders.h"

#include "support/ReaderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace TemplateSongBuilder;

// A Live 12 master track whose time signature points at an envelope holding `meterEvents`,
// whose tempo holds `tempoInner`, plus `extra` inside LiveSet.
std::string masterSet(const std::string& meterEvents, const std::string& tempoInner, const std::string& extra = "")
{
    // extra stands before MainTrack, so whatever it holds comes first in document order, which
    // several tests rely on. The tempo envelope with 77 points at Id 8 and counts only when
    // tempoInner has an AutomationTarget with that Id.
    return "<Ableton><LiveSet>" + extra
        + "<MainTrack><AutomationEnvelopes><Envelopes>"
          "<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"10\" /></EnvelopeTarget>"
          "<Automation><Events>"
        + meterEvents
        + "</Events></Automation></AutomationEnvelope>"
          "<AutomationEnvelope Id=\"1\"><EnvelopeTarget><PointeeId Value=\"8\" /></EnvelopeTarget>"
          "<Automation><Events><FloatEvent Id=\"0\" Time=\"-63072000\" Value=\"77\" /></Events></Automation></AutomationEnvelope>"
          "</Envelopes></AutomationEnvelopes>"
          "<DeviceChain><Mixer><Tempo>"
        + tempoInner
        + "</Tempo><TimeSignature><Manual Value=\"200\" /><AutomationTarget Id=\"10\" /></TimeSignature>"
          "</Mixer></DeviceChain></MainTrack></LiveSet></Ableton>";
}

std::vector<MeterEvent> meterOf(const std::string& events)
{
    auto doc = readerfixtures::parse(masterSet(events, "<Manual Value=\"120\" />"));
    return readMeterEvents(doc->root());
}

// No meter events are passed, so only tempoInner and extra decide the result.
std::vector<TempoEvent> tempoOf(const std::string& tempoInner, const std::string& extra = "")
{
    auto doc = readerfixtures::parse(masterSet("", tempoInner, extra));
    return readTempoEvents(doc->root());
}

TEST(MasterTrackReadersTest, SharedSongSet)
{
    // Both fixtures describe the same song, so one set of expected values has to hold for the two
    // of them.
    for (const char* fixture : { "song-set", "live8-song-set" }) {
        auto doc = readerfixtures::load(QString::fromLatin1(fixture));
        const XMLElement root = doc->root();
        EXPECT_EQ(readTempoEvents(root), (std::vector<TempoEvent> { { 0, 120 }, { 32, 140 } })) << fixture;
        // A meter value packs both numbers as 99 times the exponent of the denominator plus the
        // numerator less one. 201 is 2 * 99 + 3, so 4 over 2^2; 200 is 2 * 99 + 2, so 3/4.
        const std::vector<MeterEvent> meter = readMeterEvents(root);
        EXPECT_EQ(meter, (std::vector<MeterEvent> { { 0, 201 }, { 64, 200 } })) << fixture;
        EXPECT_EQ(meterEventLabels(meter), (std::vector<MeterLabelEvent> { { 0, "4/4" }, { 64, "3/4" } })) << fixture;
        EXPECT_EQ(readLocators(root),
            (std::vector<LocatorEntry> { { 0, "My Song {120}" }, { 16, "> Verse" }, { 48, "Section" }, { 96, "SONG END" } }))
            << fixture;
    }
}

TEST(MasterTrackReadersTest, MeterEvents)
{
    struct Case {
        const char* label;
        std::string events;
        std::vector<MeterEvent> expected;
    };
    // An event with the same value as the one before it is dropped: 201 at 32 goes because 201
    // already holds from 0, while 201 at 96 stays because 200 lies between. The copy placed at 0
    // is not collapsed this way, so 200 appears at both 0 and 16. An integer is required, so 4.0
    // is unreadable, and a NaN time ends up at 0.
    const std::vector<Case> cases {
        { "runs collapse, a returning meter stays",
            R"(<EnumEvent Time="0" Value="201" /><EnumEvent Time="32" Value="201" /><EnumEvent Time="64" Value="200" /><EnumEvent Time="96" Value="201" />)",
            { { 0, 201 }, { 64, 200 }, { 96, 201 } } },
        { "a late first event gets a copy at 0", R"(<EnumEvent Time="16" Value="200" />)", { { 0, 200 }, { 16, 200 } } },
        { "equal times keep document order", R"(<EnumEvent Time="8" Value="200" /><EnumEvent Time="8" Value="201" />)",
            { { 0, 200 }, { 8, 200 }, { 8, 201 } } },
        { "unreadable values are skipped, a missing time is 0",
            R"(<EnumEvent Time="4" Value="4.0" /><EnumEvent Time="5" /><EnumEvent Value="302" /><EnumEvent Time="nan" Value="201" />)",
            { { 0, 302 }, { 0, 201 } } },
        { "negative times land at 0", R"(<EnumEvent Time="-63072000" Value="308" />)", { { 0, 308 } } },
        { "no events: nothing, whatever Manual says", "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(meterOf(c.events), c.expected) << c.label;
}

TEST(MasterTrackReadersTest, MeterLabels)
{
    // The odd rows fix the arithmetic at its limits. Division truncates toward zero, so -98 has
    // quotient 0 and remainder -98, which gives -97/1. A negative exponent, as in -99, gives
    // denominator 0, and so does a power that does not fit in a signed 64-bit number: 6335 is 63 *
    // 99 + 98, hence 99/0.
    const std::vector<std::pair<int64_t, const char*>> cases {
        { 201, "4/4" }, { 200, "3/4" }, { 302, "6/8" }, { 308, "12/8" }, { 101, "3/2" }, { 0, "1/1" }, { -1, "0/1" }, { 6336, "1/0" },
        { -98, "-97/1" }, { -99, "1/0" }, { 6335, "99/0" },
    };
    for (auto [value, label] : cases)
        EXPECT_EQ(meterEventLabels({ { 2, value } }), (std::vector<MeterLabelEvent> { { 2, label } })) << value;
}

TEST(MasterTrackReadersTest, ArrangerEventsAnywhereWinOverTheEnvelope)
{
    auto doc = readerfixtures::parse(masterSet(R"(<EnumEvent Time="0" Value="201" />)", "<Manual Value=\"120\" />",
        R"(<Tracks><MidiTrack><TimeSignature><ArrangerAutomation><Events><EnumEvent Time="0" Value="302" /></Events></ArrangerAutomation></TimeSignature></MidiTrack></Tracks>)"));
    // The arranger events sit in a MidiTrack and not in the main track, yet their 302 replaces the
    // 201 of the envelope entirely.
    EXPECT_EQ(readMeterEvents(doc->root()), (std::vector<MeterEvent> { { 0, 302 } }));
}

TEST(MasterTrackReadersTest, TempoEvents)
{
    // The event far before 0 lands at 0, and the equal tempo already at 0 then collapses into it,
    // which leaves a single 120.
    EXPECT_EQ(tempoOf(R"(<ArrangerAutomation><Events><FloatEvent Time="-63072000" Value="120" /><FloatEvent Time="0" Value="120" /><FloatEvent Time="32" Value="140" /></Events></ArrangerAutomation>)"),
        (std::vector<TempoEvent> { { 0, 120 }, { 32, 140 } }));
    // The event at 4 is dropped for its value, so the first readable one is at 8 and its 90 is
    // copied to 0.
    EXPECT_EQ(tempoOf(R"(<ArrangerAutomation><Events><FloatEvent Time="8" Value="90" /><FloatEvent Time="4" Value="abc" /></Events></ArrangerAutomation>)"),
        (std::vector<TempoEvent> { { 0, 90 }, { 8, 90 } }));
    // No arranger events: the envelope the AutomationTarget points at.
    EXPECT_EQ(tempoOf(R"(<Manual Value="120" /><AutomationTarget Id="8" />)"), (std::vector<TempoEvent> { { 0, 77 } }));
    // Neither: the Manual value when it is above 0.
    EXPECT_EQ(tempoOf(R"(<Manual Value="128" /><AutomationTarget Id="99" />)"), (std::vector<TempoEvent> { { 0, 128 } }));
    // Without an AutomationTarget the envelope with 77 is not reached, so a Manual of 0, or none,
    // leaves no tempo.
    EXPECT_TRUE(tempoOf(R"(<Manual Value="0" />)").empty());
    EXPECT_TRUE(tempoOf("").empty());
}

TEST(MasterTrackReadersTest, OnlyTheFirstTempoIsRead)
{
    // A Tempo element earlier in the document (here inside a track) hides the master's.
    EXPECT_TRUE(tempoOf(R"(<Manual Value="128" />)", "<Tracks><AudioTrack><Tempo /></AudioTrack></Tracks>").empty());
}

TEST(MasterTrackReadersTest, TempoAndMeterFromOneWalk)
{
    // The one-walk reader gives what the two readers give, also where document order decides:
    // an envelope in a track that points at the master's target comes first.
    const std::string inTrack = R"(<Tracks><AudioTrack><AutomationEnvelopes><Envelopes>)"
                                R"(<AutomationEnvelope><EnvelopeTarget><PointeeId Value="10" /></EnvelopeTarget><Automation><Events>)"
                                R"(<EnumEvent Time="0" Value="302" /></Events></Automation></AutomationEnvelope>)"
                                R"(<AutomationEnvelope><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget><Automation><Events>)"
                                R"(<FloatEvent Time="0" Value="66" /></Events></Automation></AutomationEnvelope>)"
                                R"(</Envelopes></AutomationEnvelopes></AudioTrack></Tracks>)";
    struct Case {
        const char* label;
        std::string xml;
        std::vector<TempoEvent> tempo;
        std::vector<MeterEvent> meter;
    };
    // In the second row the track's envelopes point at the same Ids 10 and 8 as the master's own
    // but come earlier, so 302 and 66 are read in place of 200 and 77.
    const std::vector<Case> cases {
        { "both from the master's envelopes",
            masterSet(R"(<EnumEvent Time="16" Value="200" />)", R"(<Manual Value="120" /><AutomationTarget Id="8" />)"),
            { { 0, 77 } }, { { 0, 200 }, { 16, 200 } } },
        { "an earlier envelope wins for both",
            masterSet(R"(<EnumEvent Time="16" Value="200" />)", R"(<Manual Value="120" /><AutomationTarget Id="8" />)", inTrack),
            { { 0, 66 } }, { { 0, 302 } } },
        { "arranger events and the Manual tempo",
            masterSet("", R"(<Manual Value="128" />)",
                R"(<Tracks><MidiTrack><TimeSignature><ArrangerAutomation><Events><EnumEvent Time="0" Value="302" /></Events></ArrangerAutomation></TimeSignature></MidiTrack></Tracks>)"),
            { { 0, 128 } }, { { 0, 302 } } },
        { "no LiveSet", "<Ableton><Other /></Ableton>", {}, {} },
    };
    // The combined reader and the two single readers are held to the same expected lists, so a
    // change to one of them that alters these results shows up here.
    for (const Case& c : cases) {
        auto doc = readerfixtures::parse(c.xml);
        const TempoAndMeterEvents both = readTempoAndMeterEvents(doc->root());
        EXPECT_EQ(both.tempo, c.tempo) << c.label;
        EXPECT_EQ(both.meter, c.meter) << c.label;
        EXPECT_EQ(readTempoEvents(doc->root()), c.tempo) << c.label;
        EXPECT_EQ(readMeterEvents(doc->root()), c.meter) << c.label;
    }
}

TEST(MasterTrackReadersTest, NotANumberTemposAreNeverEqual)
{
    // NaN does not equal itself, so the two events are not collapsed as a run of one tempo would
    // be. The test looks at the size and a time because comparing whole lists would fail for the
    // same reason.
    const auto events = tempoOf(R"(<ArrangerAutomation><Events><FloatEvent Time="0" Value="nan" /><FloatEvent Time="4" Value="nan" /></Events></ArrangerAutomation>)");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].time, 4);
}

TEST(MasterTrackReadersTest, Locators)
{
    // Nine locators go in and six come out: the one with an empty name, the one whose time is x
    // and the one without a time are dropped. The entries are out of order on purpose, since the
    // reader sorts by beat.
    auto doc = readerfixtures::parse(R"(<Ableton><LiveSet><Locators><Locators>
        <Locator><Time Value="8" /><Name Value=" Error&#9;" /></Locator>
        <Locator><Time Value="0" /><Name Value="Verse" /></Locator>
        <Locator><Time Value="2" /><Name Value="" /></Locator>
        <Locator><Time Value="3" /><Name Value="  " /></Locator>
        <Locator><Time Value="x" /><Name Value="Bad time" /></Locator>
        <Locator><Name Value="No time" /></Locator>
        <Locator><Time Value="nan" /><Name Value="Not a number" /></Locator>
        <Locator><Time Value="-4" /><Name Value="Pickup" /></Locator>
        <Locator><Time Value="0" /><Name Value="ERROR" /></Locator>
        </Locators></Locators></LiveSet></Ableton>)");
    const std::vector<LocatorEntry> entries = readLocators(doc->root());
    // The one-walk reader gives the same list (a NaN beat equals nothing, so beats by hand), and
    // none unless asked.
    const std::vector<LocatorEntry> walked = readTempoAndMeterEvents(doc->root(), true).locators;
    // The sizes are asserted first because the loop indexes walked by the length of entries.
    ASSERT_EQ(walked.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(walked[i].name, entries[i].name) << i;
        EXPECT_TRUE(walked[i].beat == entries[i].beat || (std::isnan(walked[i].beat) && std::isnan(entries[i].beat))) << i;
    }
    EXPECT_TRUE(readTempoAndMeterEvents(doc->root()).locators.empty());
    ASSERT_EQ(entries.size(), 6u);
    // A beat before 0 is kept as it is, unlike tempo and meter times, which are moved to 0.
    EXPECT_EQ(entries[0], (LocatorEntry { -4, "Pickup" }));
    EXPECT_EQ(entries[1], (LocatorEntry { 0, "Verse" }));
    // This is the locator named ERROR, a name that is replaced by Section in either letter case.
    // It shares beat 0 with Verse and stays behind it, so equal beats must keep document order.
    EXPECT_EQ(entries[2], (LocatorEntry { 0, "Section" }));
    // A name is tested for being empty before it is trimmed: the empty one at beat 2 is dropped,
    // while the two spaces at beat 3 pass and are then trimmed to nothing.
    EXPECT_EQ(entries[3], (LocatorEntry { 3, "" }));
    EXPECT_EQ(entries[4], (LocatorEntry { 8, "Section" }));
    EXPECT_EQ(entries[5].name, "Not a number"); // a NaN beat sorts after every number
}

TEST(MasterTrackReadersTest, NoLiveSetReadsNothing)
{
    // A set without a LiveSet gives empty lists and no exception.
    auto doc = readerfixtures::parse("<Ableton><Other /></Ableton>");
    EXPECT_TRUE(readMeterEvents(doc->root()).empty());
    EXPECT_TRUE(readTempoEvents(doc->root()).empty());
    EXPECT_TRUE(readLocators(doc->root()).empty());
}

} // namespace
