// Song placement on the timeline and the master tempo and meter lanes.
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/MergeTypes.h"
#include "merger/Placement.h"
#include "merger/TempoLanes.h"
#include "foundation/Numbers.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

#include <functional>

#include <set>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs events(const XMLElement& lane, const char* name)
{
    Pairs out;
    for (const XMLElement& e : lane.children(name))
        out.emplace_back(e.attributeValue("Time").value_or("?"), e.attributeValue("Value").value_or("?"));
    return out;
}

} // namespace

// A song ends at its SONG END (its last locator then); without one, where both its locators and
// its music have ended, control lanes and clips that do not play aside.
TEST(SongTimeline, EndFromLocatorsOrClips)
{
    struct Case {
        const char* what;
        std::function<void(LiveSetBuilder&)> make;
        double end;
        double musicEnd;
        bool songEnd;
    };
    const std::vector<Case> cases {
        { "music past the last locator",
            [](LiveSetBuilder& b) {
                b.audio("A").withClip(ClipSpec::at(0, 200));
                b.locator(16, "Verse").locator(0, "Intro");
            },
            200, 200, false },
        { "a SONG END before the music ends",
            [](LiveSetBuilder& b) {
                b.audio("A").withClip(ClipSpec::at(0, 200));
                b.locator(0, "Intro").locator(16, "SONG END");
            },
            16, 200, true },
        { "a SONG END alone",
            [](LiveSetBuilder& b) {
                b.audio("A").withClip(ClipSpec::at(0, 64));
                b.locator(48, "song end");
            },
            48, 64, true },
        { "one locator, clips to 96",
            [](LiveSetBuilder& b) {
                b.audio("A").withClip(ClipSpec::at(0, 64));
                b.midi("B").withClip(ClipSpec::at(32, 64));
                b.locator(4, "Intro");
            },
            96, 96, false },
        { "a last locator after the music",
            [](LiveSetBuilder& b) {
                b.audio("A").withClip(ClipSpec::at(0, 32));
                b.locator(0, "Intro").locator(48, "Outro");
            },
            48, 32, false },
        { "a click lane running on",
            [](LiveSetBuilder& b) {
                b.audio("A").withClip(ClipSpec::at(0, 64));
                b.audio("Click").withClip(ClipSpec::at(0, 300));
                b.midi("SONG TITLE").withClip(ClipSpec::at(0, 400));
                b.locator(0, "Intro").locator(16, "Verse");
            },
            64, 64, false },
        { "only a click lane",
            [](LiveSetBuilder& b) { b.audio("Click").withClip(ClipSpec::at(0, 16)); }, 16, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSetBuilder b;
        c.make(b);
        const SongTimeline t = readSongTimeline(b.document()->root());
        EXPECT_EQ(t.end, c.end);
        EXPECT_EQ(t.musicEnd, c.musicEnd);
        EXPECT_EQ(t.songEnd, c.songEnd);
        EXPECT_EQ(t.lastMeter, "201");
    }

    // A clip switched off plays nothing: it ends no song.
    LiveSetBuilder disabled;
    disabled.audio("A").withClip(ClipSpec::at(0, 64)).withClip(ClipSpec::at(64, 200));
    std::unique_ptr<ALSDocument> doc = disabled.document();
    doc->liveSet().descendants("AudioClip").back().setValue("Disabled", "true");
    EXPECT_EQ(readSongTimeline(doc->root()).end, 64);

    LiveSetBuilder empty;
    empty.meter(201).meterEvent(32, 200).meterEvent(8, 300);
    const SongTimeline e = readSongTimeline(empty.document()->root());
    EXPECT_EQ(e.end, 0);
    // Meter events sorted by time; the last one's value.
    EXPECT_EQ(e.lastMeter, "200");
    EXPECT_EQ(readSongTimeline(ALSDocument::fromXMLText("<Ableton />")->root()).end, 0);
}

TEST(SongTimeline, StartRule)
{
    struct Case {
        const char* meter;
        SongTransition transition;
        double start;
        bool overlap;
        bool crossfade;
    } cases[] = {
        { "201", SongTransition::gap(2), 108, false, false },
        { "200", SongTransition::gap(2), 106, false, false },
        { "4/4", SongTransition::gap(2), 108, false, false },
        // A value that names no meter counts as 4/4 rather than making times NaN.
        { "7000", SongTransition::gap(2), 108, false, false },
        { "-99", SongTransition::gap(1), 104, false, false },
        // -98 to -1 decode to a bar of 0 beats or less: they count as 4 beats like the rest.
        { "-98", SongTransition::gap(1), 104, false, false },
        { "-1", SongTransition::gap(1), 104, false, false },
        { "-1", SongTransition::overlap(1, false), 96, true, false },
        { "0", SongTransition::gap(1), 104, false, false },
        { "99", SongTransition::gap(1), 102, false, false },
        { "201", SongTransition::overlap(2, false), 92, true, false },
        { "201", SongTransition::overlap(2, true), 92, true, true },
        { "201", SongTransition::overlap(50, true), 0, true, true },
        { "201", SongTransition::autoLink(), 100, false, false },
        { "201", SongTransition::gap(-1), 96, true, false },
    };
    for (const Case& c : cases) {
        Timeline t;
        t.cursor = 100;
        t.previousMeter = c.meter;
        const double start = placeSong(t, 1, c.transition, false, false);
        EXPECT_EQ(start, c.start) << c.meter;
        EXPECT_EQ(t.songStarts, std::vector<double> { c.start });
        EXPECT_EQ(t.overlapStarts.size(), c.overlap ? 1u : 0u) << c.start;
        EXPECT_EQ(t.crossfades.size(), c.crossfade ? 1u : 0u) << c.start;
    }
    Timeline shared;
    shared.cursor = 100;
    placeSong(shared, 1, SongTransition::overlap(2, false), false, true);
    ASSERT_EQ(shared.crossfades.size(), 1u);
    EXPECT_EQ(shared.crossfades[0], (std::pair<double, double>(92, 8)));

    Timeline first;
    first.cursor = 50;
    EXPECT_EQ(placeSong(first, 0, SongTransition::gap(3), true, false), 0);
    EXPECT_TRUE(first.songStarts.empty());
}

TEST(SongTimeline, ClipsMovedCutAndDropped)
{
    LiveSetBuilder b;
    b.midi("CLICK").withClip(ClipSpec::at(90, 20)).withClip(ClipSpec::at(95, 4));
    const int64_t group = b.group("G").id;
    b.midi("Click", group).withClip(ClipSpec::at(90, 20));
    b.audio("Keys").withClip(ClipSpec::at(90, 20));
    std::unique_ptr<ALSDocument> doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    cutControlLanesAt(tracks, 92);
    std::vector<XMLElement> children = tracks.childElements();
    // The top-level click ends at 92 and its clip from 95 goes; grouped and music tracks stay.
    auto spans = [](const XMLElement& track) {
        Pairs out;
        for (const XMLElement& c : track.arrangerEvents().childElements())
            out.emplace_back(c.value("CurrentStart").value_or("?"), c.value("CurrentEnd").value_or("?"));
        return out;
    };
    EXPECT_EQ(spans(children[0]), (Pairs { { "90", "92.0" } }));
    EXPECT_EQ(spans(children[2]), (Pairs { { "90", "110" } }));
    EXPECT_EQ(spans(children[3]), (Pairs { { "90", "110" } }));

    shiftTrackClips(children[3], 10);
    XMLElement moved = children[3].arrangerEvents().firstChild("AudioClip");
    EXPECT_EQ(moved.attributeValue("Time"), "100.0");
    EXPECT_EQ(moved.value("CurrentStart"), "100.0");
    EXPECT_EQ(moved.value("CurrentEnd"), "120.0");

    // Past the end, a clip within half a beat of it stays only when it ends within that half
    // beat too: one that plays on from there would sound under the next song.
    LiveSetBuilder late;
    late.audio("A").withClip(ClipSpec::at(164.2, 0.2)).withClip(ClipSpec::at(164.4, 1)).withClip(ClipSpec::at(164.6, 1));
    std::unique_ptr<ALSDocument> lateDoc = late.document();
    XMLElement track = lateDoc->liveSet().element("Tracks/AudioTrack");
    dropClipsAfter({ track }, 164);
    ASSERT_EQ(track.arrangerEvents().children("AudioClip").size(), 1u);
    EXPECT_EQ(track.arrangerEvents().firstChild("AudioClip").value("CurrentStart"), "164.2");
}

// The drop that follows a song's shift reads the clips the shift's own walk found: the block
// comes out as from the shift and a drop that walks it again, also where a late clip lies in two
// arrangement lanes at once or in clip slots the fit takes out.
TEST(SongTimeline, DropAfterTheShiftMatchesTheDropApart)
{
    // Clips that stay, end at the song's end (beat 40) and go; four clip slots, two scenes.
    const auto block = [] {
        LiveSetBuilder b;
        b.audio("A").withSlots(4).withClip(ClipSpec::at(0, 8)).withClip(ClipSpec::at(30, 20)).withClip(ClipSpec::at(50, 4));
        b.midi("M").withSlots(4).withClip(ClipSpec::at(38, 6)).withClip(ClipSpec::at(40.2, 0.2)).withClip(ClipSpec::at(41, 2));
        return b.document();
    };
    const auto lateClipIn = [](XMLElement track, XMLElement holder) {
        XMLElement lane = holder.addChild("ArrangerAutomation").addChild("Events");
        lane.node().append_copy(track.arrangerEvents().childElements().back().node());
    };
    struct Case {
        const char* what;
        std::function<void(XMLElement)> odd;
        bool metTwice = false;
    };
    const Case cases[] = {
        { "clips in their lanes", [](XMLElement) {} },
        { "a clip in two lanes at once", [&](XMLElement track) { lateClipIn(track, track.arrangerEvents().parent()); }, true },
        { "a clip in a slot the fit takes out",
          [&](XMLElement track) { lateClipIn(track, track.element("DeviceChain/MainSequencer/ClipSlotList").childElements().back()); } },
    };
    const auto tracksOf = [](const ALSDocument& doc) { return doc.liveSet().firstChild("Tracks").childElements(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ALSDocument> together = block();
        std::unique_ptr<ALSDocument> apart = block();
        for (ALSDocument* doc : { together.get(), apart.get() })
            for (const XMLElement& track : tracksOf(*doc))
                c.odd(track);
        shiftTracks(tracksOf(*together), 1000, 8, 2, true, 48.0);
        shiftTracks(tracksOf(*apart), 1000, 8, 2, true, std::nullopt);
        // Walked apart, a clip met twice would be taken out twice: it goes first here.
        if (c.metTwice)
            for (const XMLElement& track : tracksOf(*apart)) {
                const XMLElement inner = track.arrangerEvents().parent().firstChild("ArrangerAutomation").firstChild("Events");
                inner.node().remove_child(inner.node().first_child());
            }
        dropClipsAfter(tracksOf(*apart), 48.0);
        EXPECT_EQ(together->xmlText(), apart->xmlText());
        const std::vector<XMLElement> tracks = tracksOf(*together);
        EXPECT_EQ(tracks[0].arrangerEvents().childElements().size(), 2u);
        EXPECT_EQ(tracks[1].arrangerEvents().childElements().size(), 2u);
    }
}

TEST(SongTimeline, ClipEndBeat)
{
    auto doc = ALSDocument::fromXMLText(R"(<Clips>
        <AudioClip><CurrentStart Value="0" /><CurrentEnd Value="30" /><IsWarped Value="false" /></AudioClip>
        <AudioClip><CurrentStart Value="0" /><CurrentEnd Value="30" /><IsWarped Value="true" /></AudioClip>
        <AudioClip><CurrentStart Value="0" /><CurrentEnd Value=" 30" /></AudioClip>
    </Clips>)");
    std::vector<XMLElement> clips = doc->root().childElements();
    EXPECT_EQ(clipEndBeat(clips[0], 120), 60);
    EXPECT_EQ(clipEndBeat(clips[1], 120), 30);
    EXPECT_FALSE(clipEndBeat(clips[2], 120));
    EXPECT_EQ(clipEnds(clips, 120), (std::vector<double> { 60, 30 }));
}

TEST(SongTimeline, CountOffAndSongEndLocators)
{
    LiveSetBuilder base;
    std::unique_ptr<ALSDocument> built = base.document();
    XMLElement locators = built->liveSet().element("Locators/Locators");

    LiveSetBuilder song;
    song.audio("Keys").withClip(ClipSpec::at(0, 40));
    song.locator(8, "Verse {INFO}").locator(0, " count OFF\t").locator(40, "SONG END");
    std::unique_ptr<ALSDocument> songDoc = song.document();
    SongSpec spec(QStringLiteral("/x/Song.als"), 0, QStringLiteral("My Song"), QStringLiteral("F#m"), SongTransition::gap(1));
    int64_t counter = idCounterStart;
    const std::vector<XMLElement> endClips { built->copyIn(songDoc->liveSet().element("Tracks/AudioTrack")) };
    shiftTrackClips(endClips[0], 100);
    copySongLocators(*built, locators, songDoc->root(), spec, readSongTimeline(songDoc->root()), 100, endClips, counter);
    std::vector<std::pair<std::string, std::string>> names;
    for (const XMLElement& l : locators.children("Locator"))
        names.emplace_back(l.value("Time").value_or("?"), l.value("Name").value_or("?"));
    // Copies in order, then a new SONG END at the end of the song's audio, although one came along.
    EXPECT_EQ(names, (Pairs { { "108.0", "Verse {Key: F#m}" }, { "100.0", "My Song {Key: F#m}" }, { "140.0", "SONG END" }, { "140.0", "SONG END" } }));
    EXPECT_EQ(counter, idCounterStart + 4);

    // No count-off: the song gets a title before its own locators and a SONG END at its end
    // (no clips and one locator: an end of 0).
    LiveSetBuilder intro;
    intro.locator(0, "Intro");
    std::unique_ptr<ALSDocument> introDoc = intro.document();
    copySongLocators(*built, locators, introDoc->root(), spec, readSongTimeline(introDoc->root()), 200, {}, counter);
    names.clear();
    for (const XMLElement& l : locators.children("Locator"))
        names.emplace_back(l.value("Time").value_or("?"), l.value("Name").value_or("?"));
    EXPECT_EQ(std::vector(names.begin() + 4, names.end()),
        (Pairs { { "200.0", "My Song {Key: F#m}" }, { "200.0", "Intro" }, { "200.0", "SONG END" } }));
}

// The count-off rule looks at the earliest locator's name as the song has it, before the key
// and "{INFO}" rewrites; only the exact words, trimmed of blanks and tabs, count.
TEST(SongTimeline, CountOffRuleReadsTheSongsOwnName)
{
    struct Case {
        std::vector<LocatorSpec> locators;
        // Texts replacing the first locator's Time and Name, when set (a line break cannot
        // come through the builder's XML text: attribute values turn it into a blank).
        const char* firstTime;
        const char* firstName;
        bool countOff;
        const char* earliestName; // the earliest copy's name afterwards
    } cases[] = {
        { { { 0, " count OFF\t" } }, nullptr, nullptr, true, "My Song" },
        // The rewrite of "{INFO}" (no key here) would leave "Count Off": the song's name is not one.
        { { { 0, "Count Off {INFO}" } }, nullptr, nullptr, false, "Count Off" },
        { { { 0, "Count Off" } }, nullptr, "Count Off\n", false, "Count Off\n" },
        { { { 4, "Count Off" }, { 0, "Intro" } }, nullptr, nullptr, false, "Intro" },
        // Equal times: the first in document order; an unreadable time counts as 0.
        { { { 0, "Count Off" }, { 0, "Intro" } }, nullptr, nullptr, true, "My Song" },
        { { { 8, "Count Off" }, { 0, "Intro" } }, "x", nullptr, true, "My Song" },
    };
    for (const Case& c : cases) {
        LiveSetBuilder base;
        std::unique_ptr<ALSDocument> built = base.document();
        XMLElement locators = built->liveSet().element("Locators/Locators");
        LiveSetBuilder song;
        for (const LocatorSpec& l : c.locators)
            song.locator(l.time, l.name);
        std::unique_ptr<ALSDocument> songDoc = song.document();
        if (c.firstTime)
            songDoc->liveSet().element("Locators/Locators/Locator/Time").setAttribute("Value", c.firstTime);
        if (c.firstName)
            songDoc->liveSet().element("Locators/Locators/Locator/Name").setAttribute("Value", c.firstName);
        SongSpec spec(QStringLiteral("/x/Song.als"), 0, QStringLiteral("My Song"), std::nullopt, SongTransition::gap(1));
        int64_t counter = idCounterStart;
        copySongLocators(*built, locators, songDoc->root(), spec, readSongTimeline(songDoc->root()), 100, {}, counter);
        const std::vector<XMLElement> copies = locators.children("Locator");
        // A count-off adds SONG END; any other song gets a title first and SONG END last.
        ASSERT_EQ(copies.size(), c.locators.size() + (c.countOff ? 1 : 2)) << c.locators[0].name;
        EXPECT_EQ(copies.back().value("Name"), "SONG END") << c.locators[0].name;
        EXPECT_EQ(copies.front().value("Name") == "My Song {}", !c.countOff) << c.locators[0].name;
        const size_t earliest = (std::string(c.earliestName) == "Intro" ? 1 : 0) + (c.countOff ? 0 : 1);
        EXPECT_EQ(copies[earliest].value("Name"), c.earliestName) << c.locators[0].name;
    }
}

// Every song of a built set starts at a title locator and ends at SONG END: the regions of the
// set, its retitle and Live mode find songs only by them. Songs placed by the loop (at 100) and
// the first song as the base (at 0) alike; what a song brings of its own stays.
TEST(SongTimeline, EverySongGetsATitleAndASongEnd)
{
    struct Case {
        const char* what;
        std::vector<LocatorSpec> locators;
        // Replaces every locator's Time text when set.
        const char* times;
        const char* name;
        // (beat from the song's start, name), in document order.
        std::vector<std::pair<double, std::string>> expected;
    };
    const std::vector<Case> cases {
        { "no locators, clips to 40", {}, nullptr, "Song B", { { 0, "Song B {Key: C}" }, { 40, "SONG END" } } },
        { "sections and an end", { { 0, "Intro" }, { 16, "Verse" }, { 80, "SONG END" } }, nullptr, "Song A",
            { { 0, "Song A {Key: C}" }, { 0, "Intro" }, { 16, "Verse" }, { 80, "SONG END" } } },
        // Without a SONG END the song ends where its music does, past its last locator.
        { "sections without an end", { { 0, "Intro" }, { 16, "Verse" } }, nullptr, "Song A",
            { { 0, "Song A {Key: C}" }, { 0, "Intro" }, { 16, "Verse" }, { 40, "SONG END" } } },
        { "its own title", { { 0, "Song D {Key: C}" }, { 16, "Verse" }, { 32, "song end" } }, nullptr, "Song D",
            { { 0, "Song D {Key: C}" }, { 16, "Verse" }, { 32, "song end" } } },
        // Unreadable times are copied as they are and end nothing: the clips end the song.
        { "every time unreadable", { { 0, "Intro" }, { 16, "SONG END" } }, "x", "Song A",
            { { 0, "Song A {Key: C}" }, { -1, "Intro" }, { -1, "SONG END" }, { 40, "SONG END" } } },
        { "every time unreadable, no end", { { 0, "Intro" }, { 16, "Verse" } }, "x", "Song A",
            { { 0, "Song A {Key: C}" }, { -1, "Intro" }, { -1, "Verse" }, { 40, "SONG END" } } },
        // The name is made safe before its braces part: no braces of its own, no leading ">".
        { "a name with braces and marks", {}, nullptr, "> Live {2} & Co", { { 0, "Live (2) & Co {Key: C}" }, { 40, "SONG END" } } },
    };
    for (const Case& c : cases) {
        for (const bool asBase : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (asBase ? ", as the base" : ", placed at 100"));
            const double start = asBase ? 0 : 100;
            LiveSetBuilder song;
            song.audio("Keys").withClip(ClipSpec::at(0, 40));
            for (const LocatorSpec& l : c.locators)
                song.locator(l.time, l.name);
            std::unique_ptr<ALSDocument> songDoc = song.document();
            if (c.times)
                for (XMLElement l : songDoc->liveSet().element("Locators/Locators").children("Locator"))
                    l.firstChild("Time").setAttribute("Value", c.times);
            const SongSpec spec(QStringLiteral("/x/Song.als"), 0, QString::fromLatin1(c.name), QStringLiteral("C"), SongTransition::gap(1));
            const SongTimeline timeline = readSongTimeline(songDoc->root());
            int64_t counter = idCounterStart;
            std::unique_ptr<ALSDocument> built;
            XMLElement locators;
            if (asBase) {
                built = ALSDocument::fromXMLText(songDoc->xmlText());
                locators = built->liveSet().element("Locators/Locators");
                applyBaseSongLocators(locators, built->liveSet().firstChild("Tracks"), spec, timeline, counter);
            } else {
                built = LiveSetBuilder().locator(50, "Before").document();
                locators = built->liveSet().element("Locators/Locators");
                copySongLocators(*built, locators, songDoc->root(), spec, timeline, start, {}, counter);
            }
            std::vector<std::pair<double, std::string>> got;
            for (const XMLElement& l : locators.children("Locator")) {
                const std::optional<double> t = tressom::parseDouble(l.value("Time").value_or(""));
                if (l.value("Name") != "Before")
                    got.emplace_back(t ? *t - start : -1, l.value("Name").value_or("?"));
            }
            EXPECT_EQ(got, c.expected);
            // Each new locator takes an Id of its own from the counter.
            std::set<std::string> ids;
            for (const XMLElement& l : locators.children("Locator"))
                EXPECT_TRUE(ids.insert(l.attributeValue("Id").value_or("?")).second);
        }
    }
}

TEST(TempoLanes, FindingTheLanes)
{
    // The tempo lane drives the main track's Tempo; a later volume lane of FloatEvents does not
    // take its place.
    const std::string volumeAfterTempo = R"(<Ableton><LiveSet><MainTrack>
        <AutomationEnvelopes><Envelopes>
          <AutomationEnvelope Id="0"><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget><Automation><Events><FloatEvent Id="1" Time="-63072000" Value="120" /></Events></Automation></AutomationEnvelope>
          <AutomationEnvelope Id="1"><EnvelopeTarget><PointeeId Value="10" /></EnvelopeTarget><Automation><Events><EnumEvent Id="2" Time="-63072000" Value="201" /></Events></Automation></AutomationEnvelope>
          <AutomationEnvelope Id="2"><EnvelopeTarget><PointeeId Value="20" /></EnvelopeTarget><Automation><Events><FloatEvent Id="3" Time="-63072000" Value="0.5" /></Events></Automation></AutomationEnvelope>
        </Envelopes></AutomationEnvelopes>
        <DeviceChain><Mixer><Volume><AutomationTarget Id="20" /></Volume><Tempo><AutomationTarget Id="8" /></Tempo><TimeSignature><AutomationTarget Id="10" /></TimeSignature></Mixer></DeviceChain>
      </MainTrack></LiveSet></Ableton>)";
    auto doc = ALSDocument::fromXMLText(volumeAfterTempo);
    MasterLanes lanes = masterTempoAndMeterEvents(doc->root());
    EXPECT_EQ(lanes.tempo.firstChild("FloatEvent").attributeValue("Value"), "120");
    EXPECT_EQ(lanes.meter.firstChild("EnumEvent").attributeValue("Value"), "201");

    // Without a lane driving the Tempo parameter, the last FloatEvent lane is taken (Live 11 form).
    const std::string noTargets = R"(<Ableton><LiveSet><MasterTrack>
        <AutomationEnvelopes><Envelopes>
          <AutomationEnvelope Id="0"><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget><Automation><Events><FloatEvent Id="1" Time="0" Value="1" /></Events></Automation></AutomationEnvelope>
          <AutomationEnvelope Id="1"><EnvelopeTarget><PointeeId Value="9" /></EnvelopeTarget><Automation><Events><FloatEvent Id="2" Time="0" Value="2" /></Events></Automation></AutomationEnvelope>
        </Envelopes></AutomationEnvelopes></MasterTrack></LiveSet></Ableton>)";
    // The lanes point into the document, which must outlive them.
    auto noTargetsDoc = ALSDocument::fromXMLText(noTargets);
    lanes = masterTempoAndMeterEvents(noTargetsDoc->root());
    EXPECT_EQ(lanes.tempo.firstChild("FloatEvent").attributeValue("Value"), "2");
    EXPECT_FALSE(lanes.meter);

    // Only a meter lane: the older layout is not tried for the tempo.
    const std::string onlyMeter = R"(<Ableton><LiveSet><MainTrack>
        <AutomationEnvelopes><Envelopes>
          <AutomationEnvelope Id="0"><EnvelopeTarget><PointeeId Value="10" /></EnvelopeTarget><Automation><Events><EnumEvent Id="2" Time="0" Value="201" /></Events></Automation></AutomationEnvelope>
        </Envelopes></AutomationEnvelopes>
        <MasterChain><Mixer><Tempo><ArrangerAutomation><Events /></ArrangerAutomation></Tempo></Mixer></MasterChain>
      </MainTrack></LiveSet></Ableton>)";
    auto onlyMeterDoc = ALSDocument::fromXMLText(onlyMeter);
    lanes = masterTempoAndMeterEvents(onlyMeterDoc->root());
    EXPECT_FALSE(lanes.tempo);
    EXPECT_TRUE(lanes.meter);
}

TEST(TempoLanes, EventReaders)
{
    EXPECT_EQ(tempoPoints({ { initialEventTime, "96" }, { 0, "100" }, { 32, "120" }, { 32, "126" }, { -4, "50" } }),
              (TempoPoints { { 0, 100 }, { 32, 126 } }));
    EXPECT_EQ(tempoPoints({}), (TempoPoints { { 0, 120 } }));
    const EventList e { { 64, "140" }, { 0, "90" } };
    EXPECT_EQ(eventValueAt(e, 64.0000005), "140");
    EXPECT_EQ(eventValueAt(e, 63.9999), "90");
    EXPECT_FALSE(eventValueAt(e, -1));
}

TEST(TempoLanes, SongsStepTheLanes)
{
    LiveSetBuilder b;
    b.tempo(90).tempoEvent(100, 90);
    std::unique_ptr<ALSDocument> doc = b.document();
    MasterLanes lanes = masterTempoAndMeterEvents(doc->root());
    int64_t counter = idCounterStart;

    // A song at 108 with initial tempo 128 and a change at its beat 16.
    const std::string carried = addSongTempo(lanes.tempo, doc->liveSet(), { { initialEventTime, "128" }, { 16, "132" } }, 108, 32, false, "90", counter);
    EXPECT_EQ(carried, "132");
    EXPECT_EQ(events(lanes.tempo, "FloatEvent"),
              (Pairs { { "-63072000", "90" }, { "100", "90" }, { "108.0", "90" }, { "108.0", "128" }, { "124.0", "132" } }));
    EXPECT_EQ(counter, idCounterStart + 3);

    // An autoLink onto an event at the cursor: the base's event and the step's last stay.
    LiveSetBuilder link;
    link.tempo(90).tempoEvent(100, 90);
    std::unique_ptr<ALSDocument> linked = link.document();
    XMLElement lane = masterTempoAndMeterEvents(linked->root()).tempo;
    addSongTempo(lane, linked->liveSet(), { { initialEventTime, "120" }, { 0, "128" } }, 100, 8, false, "90", counter);
    tidyLane(lane, "FloatEvent");
    EXPECT_EQ(events(lane, "FloatEvent"), (Pairs { { "-63072000", "90" }, { "100", "90" }, { "100.0", "128" } }));

    // The first song on a template sets the initial values and the tempo dial, no step.
    LiveSetBuilder t;
    t.tempo(100);
    std::unique_ptr<ALSDocument> tdoc = t.document();
    MasterLanes tl = masterTempoAndMeterEvents(tdoc->root());
    addSongTempo(tl.tempo, tdoc->liveSet(), { { initialEventTime, "77" } }, 0, 16, true, "100", counter);
    addSongMeter(tl.meter, { { initialEventTime, "200" }, { 8, "201" } }, 0, true, counter);
    EXPECT_EQ(events(tl.tempo, "FloatEvent"), (Pairs { { "-63072000", "77" } }));
    EXPECT_EQ(events(tl.meter, "EnumEvent"), (Pairs { { "-63072000", "200" }, { "8.0", "201" } }));
    EXPECT_EQ(tdoc->liveSet().element("MainTrack/DeviceChain/Mixer/Tempo").value("Manual"), "77");
}

TEST(TempoLanes, CuttingAndTidying)
{
    auto doc = ALSDocument::fromXMLText(R"(<Events>
        <FloatEvent Id="0" Time="-63072000" Value="120" />
        <FloatEvent Id="1" Time="50" Value="120" /><FloatEvent Id="2" Time="50" Value="120" /><FloatEvent Id="3" Time="50" Value="120" />
        <FloatEvent Id="4" Time="60" Value="110" /><FloatEvent Id="5" Time="60" Value="120" /><FloatEvent Id="6" Time="60" Value="120" />
        <FloatEvent Id="7" Time="16" Value="140" />
        <FloatEvent Id="8" Time="92" Value="90" /><FloatEvent Id="9" Time="92" Value="95" /><FloatEvent Id="10" Time="99" Value="100" />
        <FloatLvent Id="11" Time="32" Value="140" /><EnumEvent Id="12" Time="40" Value="201" />
    </Events>)");
    XMLElement lane = doc->root();
    tidyLane(lane, "FloatEvent");
    // Elements of another kind stay behind in their song's time: they go.
    EXPECT_EQ(lane.childElements().size(), lane.children("FloatEvent").size());
    Pairs tidy = events(lane, "FloatEvent");
    EXPECT_EQ(tidy, (Pairs { { "-63072000", "120" }, { "16", "140" }, { "50", "120" }, { "60", "110" }, { "60", "120" },
                            { "92", "90" }, { "92", "95" }, { "99", "100" } }));
    dropEventsAfter(lane, "FloatEvent", 92);
    EXPECT_EQ(events(lane, "FloatEvent").back(), (std::pair<std::string, std::string>("92", "95")));
    trimLaneAt(lane, "FloatEvent", true, 92);
    EXPECT_EQ(events(lane, "FloatEvent").back(), (std::pair<std::string, std::string>("92", "90")));
    trimLaneAt(lane, "FloatEvent", false, 60);
    EXPECT_EQ(events(lane, "FloatEvent").back(), (std::pair<std::string, std::string>("50", "120")));

    auto empty = ALSDocument::fromXMLText("<Events><EnumEvent Id=\"3\" Time=\"4\" Value=\"200\" /></Events>");
    setInitialEventValue(empty->root(), "EnumEvent", "201");
    XMLElement first = empty->root().childElements().front();
    EXPECT_EQ(first.attributeValue("Id"), "0");
    EXPECT_EQ(first.attributeValue("Time"), "-63072000.0");
    EXPECT_EQ(first.attributeValue("Value"), "201");
}
