/*
 * Exercises the helpers that write tracks, clips, locators and Ids into a set's XML, together with
 * the number, tempo and meter arithmetic behind them. Most writer tests parse a short XML text,
 * run one helper on the document and read the values back through element handles, which show
 * later changes as well. The inputs are small enough to count Ids and beats by hand. Several
 * writers fill in elements that exist and leave missing ones out, so the tests also check what
 * must stay as it was.
 */
#include "library/ElementWriters.h"

#include "document/ALSDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using MultiTracksImporter::assignFreshIds;
using MultiTracksImporter::idElements;

namespace {

// A set whose highest Id is 57, with the given NextPointeeId element text and one extra track.
std::string setText(const std::string& next, const std::string& track)
{
    return "<Ableton><LiveSet>" + next + "<Tracks><AudioTrack Id=\"57\" />" + track + "</Tracks></LiveSet></Ableton>";
}

std::string ids(const std::vector<XMLElement>& elements)
{
    std::string out;
    for (const XMLElement& e : elements)
        out += (out.empty() ? "" : " ") + std::string(e.name()) + "=" + e.attributeValue("Id").value_or("?");
    return out;
}

XMLElement track(const ALSDocument& doc)
{
    return doc.root().element("LiveSet/Tracks").childElements().back();
}

} // namespace

// The parent comes first, then its last child's subtree, then the one before: E, B, A, A1. C has
// no Id and is left out. The order matters because fresh Ids are handed out along it.
TEST(ElementWriters, IdElementsTakeTheLastChildsSubtreeFirst)
{
    const auto doc = ALSDocument::fromXMLText(R"(<E Id="1"><A Id="2"><A1 Id="3" /></A><B Id="4" /><C /></E>)");
    EXPECT_EQ(ids(idElements(doc->root())), "E=1 B=4 A=2 A1=3");
}

// Numbering starts one above the larger of the highest Id and NextPointeeId. With 57 and 40 the
// three elements get 58, 59 and 60 and NextPointeeId becomes 61; with 57 and 100 they start at
// 101. B comes before A, as idElements orders them.
TEST(ElementWriters, FreshIdsStartAboveTheHighestIdAndTheNextPointeeId)
{
    const std::string three = R"(<MidiTrack Id="5"><A Id="6" /><B Id="7" /></MidiTrack>)";
    struct Case {
        std::string next, track, ids;
        std::optional<std::string> nextAfter;
    };
    // A value that is no number is ignored for the start but overwritten at the end, and a missing
    // NextPointeeId is not created. With nothing to renumber it still moves, from 100 to 101.
    const std::vector<Case> cases {
        { R"(<NextPointeeId Value="40" />)", three, "MidiTrack=58 B=59 A=60", "61" },
        { R"(<NextPointeeId Value="100" />)", three, "MidiTrack=101 B=102 A=103", "104" },
        { R"(<NextPointeeId Value="abc" />)", three, "MidiTrack=58 B=59 A=60", "61" },
        { "", three, "MidiTrack=58 B=59 A=60", std::nullopt },
        { R"(<NextPointeeId Value="100" />)", "", "", "101" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next + c.track);
        const auto owned = ALSDocument::fromXMLText(setText(c.next, c.track));
        const ALSDocument& doc = *owned;
        std::vector<XMLElement> given;
        if (!c.track.empty())
            given.push_back(track(doc));
        assignFreshIds(given, doc.root());
        EXPECT_EQ(given.empty() ? "" : ids(idElements(given[0])), c.ids);
        const XMLElement next = doc.root().element("LiveSet/NextPointeeId");
        EXPECT_EQ(next ? next.attributeValue("Value") : std::nullopt, c.nextAfter);
    }
}

TEST(ElementWriters, ListIdsStayAndReferencesInsideTheCopyFollowTheirTargets)
{
    // A copied track: its clip slots and send holder are numbered by position, its automation
    // names its own mixer's target, and its group reference points outside the copy.
    const std::string copy = R"(<AudioTrack Id="9"><TrackGroupId Value="57" />)"
                             R"(<AutomationEnvelope Id="0"><PointeeId Value="12" /></AutomationEnvelope>)"
                             R"(<Volume><AutomationTarget Id="12" /></Volume>)"
                             R"(<Sends><TrackSendHolder Id="0" /></Sends><AutomationLanes><AutomationLane Id="0" /></AutomationLanes>)"
                             R"(<ClipSlotList><ClipSlot Id="0" /><ClipSlot Id="1" /></ClipSlotList></AudioTrack>)";
    const auto owned = ALSDocument::fromXMLText(setText(R"(<NextPointeeId Value="60" />)", copy));
    const ALSDocument& doc = *owned;
    // Of the seven Ids in the copy, those of the send holder, the lane and the two clip slots
    // stay. The track, the envelope and the target take 61 to 63, which is why NextPointeeId ends
    // at 64.
    assignFreshIds({ track(doc) }, doc.root());
    const XMLElement t = track(doc);
    EXPECT_EQ(ids(t.descendants("ClipSlot")), "ClipSlot=0 ClipSlot=1");
    EXPECT_EQ(ids(t.descendants("TrackSendHolder")), "TrackSendHolder=0");
    EXPECT_EQ(ids(t.descendants("AutomationLane")), "AutomationLane=0");
    const std::string target = t.element("Volume/AutomationTarget").attributeValue("Id").value_or("?");
    EXPECT_GT(std::stoll(target), 60);
    // The old 12 was the target's Id inside the copy, so the reference has to change with it or
    // the envelope would no longer find its target.
    EXPECT_EQ(t.element("AutomationEnvelope/PointeeId").attributeValue("Value"), target);
    EXPECT_EQ(t.element("TrackGroupId").attributeValue("Value"), "57");
    EXPECT_EQ(doc.root().element("LiveSet/NextPointeeId").attributeValue("Value"), "64");
}

using namespace MultiTracksImporter;

TEST(ElementWriters, NumberTexts)
{
    // The shortest text that reads back as the same number: no point for whole numbers, no sign
    // for -0.0, and an exponent below 0.0001, where 0.00001 becomes 1e-05.
    const std::vector<std::pair<double, std::string>> numbers {
        { 3.0, "3" }, { -2.0, "-2" }, { -0.0, "0" }, { 2.5, "2.5" }, { 0.1, "0.1" }, { 93.75, "93.75" },
        { 0.0001, "0.0001" }, { 0.00001, "1e-05" }, { -63072000, "-63072000" }, { 1.0 / 3, "0.3333333333333333" },
    };
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(numberText(value), text) << value;
    // A download's own locator times keep the point of a whole number.
    const std::vector<std::pair<double, std::string>> locatorTimes { { 16, "16.0" }, { 18.5, "18.5" }, { 2, "2.0" } };
    for (const auto& [value, text] : locatorTimes)
        EXPECT_EQ(locatorTimeText(value), text) << value;
}

TEST(ElementWriters, FileRefsAreWrittenWhereTheirElementsExist)
{
    const auto doc = ALSDocument::fromXMLText(R"(<AudioTrack>
        <AudioClip><SampleRef><FileRef><RelativePathType Value="3" /><RelativePath Value="old" /><Path Value="old" />
            <OriginalFileSize Value="1" /></FileRef></SampleRef></AudioClip>
        <AudioClip><SampleRef><FileRef><Path Value="old" /><Type Value="2" /></FileRef></SampleRef></AudioClip>
    </AudioTrack>)");
    const XMLElement track = doc->root();

    // Called without a type here and with one below; only the call with a type may add an element.
    setFileRef(track, "MultiTracks/Bass.wav", "/d/MultiTracks/Bass.wav", 1234);
    const std::vector<XMLElement> refs = track.descendants("FileRef");
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].value("RelativePath"), "MultiTracks/Bass.wav");
    EXPECT_EQ(refs[0].value("Path"), "/d/MultiTracks/Bass.wav");
    EXPECT_EQ(refs[0].value("OriginalFileSize"), "1234");
    // Without a type the template's own stays.
    EXPECT_EQ(refs[0].value("RelativePathType"), "3");
    // Both references are written; the second gains no element it lacked.
    EXPECT_EQ(refs[1].value("Path"), "/d/MultiTracks/Bass.wav");
    EXPECT_FALSE(refs[1].firstChild("RelativePath"));
    EXPECT_FALSE(refs[1].firstChild("OriginalFileSize"));

    // With a type, a missing RelativePathType is appended as the last child.
    setFileRef(track, "Samples/Bass.wav", "/p/Samples/Bass.wav", 9, QStringLiteral("1"));
    EXPECT_EQ(refs[0].value("RelativePathType"), "1");
    const std::vector<XMLElement> children = refs[1].childElements();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_TRUE(children.back().is("RelativePathType"));
    EXPECT_EQ(children.back().attributeValue("Value"), "1");
}

TEST(ElementWriters, AudioClipPlaysItsWholeFileUnwarped)
{
    const char* clipXml = R"(<AudioTrack><Events><AudioClip Time="0">
        <CurrentStart Value="4" /><CurrentEnd Value="20" />
        <Loop><LoopStart Value="1" /><LoopEnd Value="2" /><StartRelative Value="1" /><LoopOn Value="true" />
            <OutMarker Value="9" /><HiddenLoopStart Value="1" /><HiddenLoopEnd Value="2" /></Loop>
        <Name Value="Stem" /><Color Value="0" />
        <SampleRef><FileRef /><DefaultDuration Value="0" /><DefaultSampleRate Value="1" /></SampleRef>
        <IsWarped Value="true" />
    </AudioClip><AudioClip><Name Value="second" /></AudioClip></Events></AudioTrack>)";
    struct Case {
        double end, seconds, rate;
        std::string endText, loopEnd, frames, rateText;
    };
    // The frame count is cut to a whole number after multiplying with the full rate: 3.5 * 44100.9
    // = 154353.15 gives 154353, where cutting the rate first would give 154350. The stored rate is
    // cut by itself.
    const std::vector<Case> cases {
        { 16, 3.5, 44100, "16", "3.5", "154350", "44100" },
        { 16, 3.5, 44100.9, "16", "3.5", "154353", "44100" },
        { 3.4, 3, 48000, "3.4", "3", "144000", "48000" },
        // Out of every range: the frame count saturates instead of overflowing.
        { 1, 3.5, 1e300, "1", "3.5", "9223372036854775807", "9223372036854775807" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const auto doc = ALSDocument::fromXMLText(clipXml);
        configureAudioClip(doc->root(), "Bass\x01 & Keys", 12, c.end, c.seconds, c.rate);
        const XMLElement clip = doc->root().firstDescendant("AudioClip");
        EXPECT_EQ(clip.value("CurrentStart"), "0");
        EXPECT_EQ(clip.value("CurrentEnd"), c.endText);
        EXPECT_EQ(clip.value("Loop/LoopStart"), "0");
        EXPECT_EQ(clip.value("Loop/LoopEnd"), c.loopEnd);
        EXPECT_EQ(clip.value("Loop/StartRelative"), "0");
        EXPECT_EQ(clip.value("Loop/HiddenLoopStart"), "0");
        EXPECT_EQ(clip.value("Loop/HiddenLoopEnd"), c.loopEnd);
        EXPECT_EQ(clip.value("Loop/LoopOn"), "false");
        // OutMarker is the one loop value here that is left alone.
        EXPECT_EQ(clip.value("Loop/OutMarker"), "9");
        EXPECT_EQ(clip.value("IsWarped"), "false");
        EXPECT_EQ(clip.value("SampleRef/DefaultDuration"), c.frames);
        EXPECT_EQ(clip.value("SampleRef/DefaultSampleRate"), c.rateText);
        // A control character of a file name would make the saved set unreadable.
        EXPECT_EQ(clip.value("Name"), "Bass & Keys");
        EXPECT_EQ(clip.value("Color"), "12");
        EXPECT_EQ(doc->root().descendants("AudioClip")[1].value("Name"), "second");
        EXPECT_NO_THROW(ALSDocument::fromXMLText(doc->xmlText()));
    }
    // Nothing is created on a clip that lacks the elements, nor without a clip.
    const auto bare = ALSDocument::fromXMLText("<AudioTrack><AudioClip /></AudioTrack>");
    configureAudioClip(bare->root(), "x", 1, 4, 1, 44100);
    EXPECT_TRUE(bare->root().firstChild("AudioClip").childElements().empty());
    const auto none = ALSDocument::fromXMLText("<MidiTrack />");
    configureAudioClip(none->root(), "x", 1, 4, 1, 44100);
    // Compared with the same text parsed and written again, so the writer's own formatting doesn't
    // count as a change.
    EXPECT_EQ(none->xmlText(), ALSDocument::fromXMLText("<MidiTrack />")->xmlText());
}

// The counter is taken by reference and holds the next free Id afterwards: 7 and 8 are used and 9
// is left. The Id of the locator already there plays no part in it.
TEST(ElementWriters, LocatorsTakeTheCounterAndComeInCallOrder)
{
    const auto doc = ALSDocument::fromXMLText("<Locators><Locator Id=\"3\" /></Locators>");
    int64_t counter = 7;
    addLocator("0", "Goodness {Key: Ab}", doc->root(), counter);
    addLocator("16.0", "Verse\x02", doc->root(), counter);
    EXPECT_EQ(counter, 9);
    const std::vector<XMLElement> locators = doc->root().children("Locator");
    ASSERT_EQ(locators.size(), 3u);
    EXPECT_EQ(locators[1].attributeValue("Id"), "7");
    EXPECT_EQ(locators[2].attributeValue("Id"), "8");
    std::vector<std::string> children;
    for (const XMLElement& e : locators[1].childElements())
        children.push_back(std::string(e.name()) + "=" + e.attributeValue("Value").value_or("?"));
    EXPECT_EQ(children, (std::vector<std::string> { "LomId=0", "Time=0", "Name=Goodness {Key: Ab}", "Annotation=", "IsSongStart=false" }));
    // The time is passed as text and written unchanged, so a whole number keeps the form the
    // caller chose.
    EXPECT_EQ(locators[2].value("Time"), "16.0");
    EXPECT_EQ(locators[2].value("Name"), "Verse");
}

TEST(ElementWriters, BeatAtSeconds)
{
    struct Case {
        Events map;
        double seconds;
        // Empty when the time falls in a last segment whose tempo is 0 or below, or when there is
        // no map.
        std::optional<double> beat;
    };
    // Time is used up segment by segment. For 0:120 and 4:60 at 3 seconds, the first 4 beats take
    // 4 * 60 / 120 = 2 seconds and the remaining second at 60 adds 1 beat, giving 5. Points are
    // put in beat order first, so the row with them reversed gives 5 too.
    const std::vector<Case> cases {
        { { { 0, 120 } }, 1, 2 },
        { { { 0, 120 }, { 4, 60 } }, 3, 5 },
        // A point is put at 0 in front, with the first point's tempo.
        { { { 8, 90 } }, 2, 3 },
        // Two points at one beat: the later wins; beats below 0 count as 0.
        { { { 0, 0 }, { 0, 120 } }, 1, 2 },
        { { { -63072000, 60 }, { 0, 120 } }, 1, 2 },
        { { { 0, 120 }, { 4, 0 } }, 3, std::nullopt },
        // A segment of tempo 0 takes no time.
        { { { 0, 120 }, { 4, 0 }, { 8, 60 } }, 3, 9 },
        { { { 4, 60 }, { 0, 120 } }, 3, 5 },
        { { { 0, 180 } }, 1.0 / 3, 1 },
        { { { 0, 100 } }, 0.1, 0.167 },
        { { { 0, -60 } }, 1, std::nullopt },
        { {}, 1, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Exact comparison works because the result is rounded to three decimals: 0.1 * 100 / 60 =
        // 0.1666... becomes 0.167.
        EXPECT_EQ(beatAtSeconds(c.map, c.seconds), c.beat);
    }

    // A time of 0 has no answer, even with a usable map and tempo.
    EXPECT_EQ(beatAtSecondsOrTempo({ { 0, 120 } }, 100.0, 0, 120), std::nullopt);
    EXPECT_EQ(beatAtSecondsOrTempo({}, std::nullopt, 1.5, 120), 3);
    // The optional tempo comes before the last argument: 1 * 90 / 60 = 1.5, where 120 would give
    // 2.
    EXPECT_EQ(beatAtSecondsOrTempo({}, 90.0, 1, 120), 1.5);
    EXPECT_EQ(beatAtSecondsOrTempo({}, std::nullopt, 0.1, 100), 0.167);
    // The map answers first; only a map without an answer falls back to the tempo.
    EXPECT_EQ(beatAtSecondsOrTempo({ { 0, 60 } }, 120.0, 2, 120), 2);
    EXPECT_EQ(beatAtSecondsOrTempo({ { 0, 0 } }, 120.0, 2, 100), 4);
}

TEST(ElementWriters, BeatsPerBarOfTimeSignatureIds)
{
    // The rows fit an Id of 99 * n + numerator - 1, with 2 to the power n as the denominator. 302
    // = 99 * 3 + 5 is 6/8, or 3 quarter beats, and 495 = 99 * 5 is 1/32, or 0.125. Numerators stop
    // at 32, so 526 is 32/32 but 527 falls back to 4, as does text that is not plain digits.
    const std::vector<std::pair<std::optional<std::string>, double>> cases {
        { "201", 4 }, { "200", 3 }, { "302", 3 }, { "301", 2.5 }, { "100", 4 }, { "2", 12 }, { "32", 4 },
        { "0", 4 }, { "99", 2 }, { "495", 0.125 }, { "526", 4 }, { "527", 4 }, { "-1", 4 }, { "+201", 4 },
        { std::nullopt, 4 }, { "", 4 }, { "x", 4 }, { "201.0", 4 },
    };
    for (const auto& [id, beats] : cases)
        EXPECT_EQ(beatsPerBar(id), beats) << id.value_or("absent");
}

TEST(ElementWriters, TopLevelMidiTracksAndEventFilters)
{
    const auto doc = ALSDocument::fromXMLText(R"(<Tracks>
        <MidiTrack><TrackGroupId Value="-1" /></MidiTrack><MidiTrack><TrackGroupId Value="12" /></MidiTrack>
        <AudioTrack><TrackGroupId Value="-1" /></AudioTrack><MidiTrack /><MidiTrack><TrackGroupId /></MidiTrack></Tracks>)");
    std::vector<bool> topLevel;
    for (const XMLElement& track : doc->root().childElements())
        topLevel.push_back(isTopLevelMidiTrack(track));
    // Needs a MidiTrack whose TrackGroupId is -1. A missing TrackGroupId, or one without a Value,
    // doesn't count as top level.
    EXPECT_EQ(topLevel, (std::vector<bool> { true, false, false, false, false }));

    // NaN lands in none of the three lists, since its comparisons are false. The order of the
    // input is kept, and the event at 0 belongs to the first filter alone.
    const Events events { { 8, 1 }, { -63072000, 2 }, { 0, 3 }, { NAN, 4 }, { -1, 5 }, { 4, 6 } };
    EXPECT_EQ(eventsAtOrBeforeZero(events), (Events { { -63072000, 2 }, { 0, 3 }, { -1, 5 } }));
    EXPECT_EQ(eventsBeforeZero(events), (Events { { -63072000, 2 }, { -1, 5 } }));
    EXPECT_EQ(eventsAfterZero(events), (Events { { 8, 1 }, { 4, 6 } }));
}
