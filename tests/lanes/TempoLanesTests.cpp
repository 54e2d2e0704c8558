// The TEMPO and TIME SIG lanes and the master tempo and meter written on the lane set.
#include "lanes/LoadedSet.h"
#include "lanes/TempoLanes.h"

#include "document/BuildError.h"
#include "document/LaneToolkit.h"
#include "document/MasterTrackReaders.h"
#include "foundation/Numbers.h"
#include "support/LaneSetFixture.h"
#include "support/SavedSetChecks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

// (Id, start, end, name) of a lane's arrangement clips; the Time attribute must equal the start.
struct ClipRow {
    // The four texts are compared as written, not as numbers, so "16" and "16.0" would count as
    // different.
    std::string id;
    std::string start;
    std::string end;
    std::string name;
    friend bool operator==(const ClipRow&, const ClipRow&) = default;
    friend std::ostream& operator<<(std::ostream& os, const ClipRow& r) { return os << r.id << " [" << r.start << "," << r.end << ") " << r.name; }
};

// Returns the rows in document order. A missing attribute or element comes back as "?", so it
// shows up as a mismatch in the caller's comparison.
std::vector<ClipRow> laneClips(LoadedSet& set, const char* track)
{
    std::vector<ClipRow> rows;
    for (const XMLElement& clip : set.trackNamed(QString::fromLatin1(track)).arrangerEvents().childElements()) {
        EXPECT_EQ(clip.attributeValue("Time"), clip.value("CurrentStart"));
        rows.push_back({ clip.attributeValue("Id").value_or("?"), clip.value("CurrentStart").value_or("?"),
            clip.value("CurrentEnd").value_or("?"), clip.value("Name").value_or("?") });
    }
    return rows;
}

// (Time, Value) of the master envelope's events, checking that the Ids count from 0.
using Events = std::vector<std::pair<std::string, std::string>>;

// Finds the parameter under LiveSet and then reads the envelope that automationEnvelopeOf resolves
// for it from the root. Two events at one beat stay separate rows, because a jump in tempo is
// written as two of them.
Events masterEvents(LoadedSet& set, const char* parameter)
{
    const XMLElement root = set.doc().root();
    XMLElement element;
    root.firstChild("LiveSet").forEachDescendant(parameter, [&](const XMLElement& e) {
        if (e.firstChild("AutomationTarget"))
            element = e;
        return !element;
    });
    Events events;
    int id = 0;
    for (const XMLElement& event : automationEnvelopeOf(element, root).element("Automation/Events").childElements()) {
        EXPECT_EQ(event.attributeValue("Id"), std::to_string(id++));
        events.emplace_back(event.attributeValue("Time").value_or("?"), event.attributeValue("Value").value_or("?"));
    }
    return events;
}

// Reads the value the parameter holds outside its envelope. The fills write this and the envelope
// separately, so the tests check both.
std::string masterManual(LoadedSet& set, const char* parameter)
{
    return set.doc().liveSet().element(std::string("MainTrack/DeviceChain/Mixer/") + parameter + "/Manual").value("").value_or("?");
}

// Runs the write and turns its BuildError into text. Other exceptions pass through and fail the
// test, and a write that succeeds gives "no error", which then mismatches the expected message.
std::string buildErrorText(const std::function<void()>& write)
{
    try {
        write();
    } catch (const BuildError& e) {
        return e.description().toStdString();
    }
    return "no error";
}

// A point opens a segment that runs to the next point, or to the end for the last one. With points
// 0:120 and 16:90 and end 64, the lane gets clips 0 to 16 and 16 to 64. The envelope gets 120 from
// far before the start, 120 and then 90 at 16 so that the tempo jumps instead of sliding, and 90
// again at 64.
TEST(TempoLanes, TempoSegmentsAndMasterTempo)
{
    struct Case {
        std::vector<TempoPoint> points;
        double end;
        double tempo;
        std::vector<ClipRow> clips;
        Events events;
    };
    // Without points, one segment covers 0 to 64 at the given tempo. A first point at 8 starts its
    // clip at 8, yet its tempo already holds from the envelope's first event, so beats 0 to 8 have
    // a tempo but no clip.
    const Case cases[] {
        { {}, 64, 120, { { "1", "0", "64", "120 BPM" } }, { { "-63072000", "120" }, { "64", "120" } } },
        { { { 0, 120 }, { 16, 90 } }, 64, 120, { { "1", "0", "16", "120 BPM" }, { "2", "16", "64", "90 BPM" } },
            { { "-63072000", "120" }, { "16", "120" }, { "16", "90" }, { "64", "90" } } },
        { { { 8, 100 } }, 32, 100, { { "1", "8", "32", "100 BPM" } }, { { "-63072000", "100" }, { "32", "100" } } },
        // A last point at the end makes no clip and uses no Id; the step still reaches the envelope.
        { { { 0, 87.5 }, { 32, 140 } }, 32, 87.5, { { "1", "0", "32", "87.5 BPM" } },
            { { "-63072000", "87.5" }, { "32", "87.5" }, { "32", "140" }, { "32", "140" } } },
    };
    for (const Case& c : cases) {
        LoadedSet set(lanefixture::load());
        set.fillTempoTrack(c.points, true, c.end, c.tempo);
        EXPECT_EQ(laneClips(set, "TEMPO"), c.clips);
        EXPECT_EQ(masterEvents(set, "Tempo"), c.events);
        EXPECT_EQ(masterManual(set, "Tempo"), tressom::formatNumber(c.tempo));
    }
}

// Meter changes are written as one event each, with no doubled event at the change and no closing
// event at the end, unlike the tempo envelope. The first event again lies far before beat 0.
TEST(TempoLanes, MeterSegmentsAndMasterMeter)
{
    LoadedSet set(lanefixture::load());
    set.fillTimeSigTrack({ { 0, 201 }, { 32, 200 } }, true, 96);
    EXPECT_EQ(masterEvents(set, "TimeSignature"), (Events { { "-63072000", "201" }, { "32", "200" } }));
    EXPECT_EQ(masterManual(set, "TimeSignature"), "201");
    EXPECT_EQ(laneClips(set, "TIME SIG"), (std::vector<ClipRow> { { "1", "0", "32", "4/4" }, { "2", "32", "96", "3/4" } }));
    const std::vector<XMLElement> clips = set.trackNamed("TIME SIG").arrangerEvents().childElements();
    // The loop values count from the clip's own start, not from the song's. The second clip runs
    // from 32 to 96, so its LoopEnd and OutMarker are 96 - 32 = 64.
    for (const auto& [clip, length] : { std::pair { clips[0], "32" }, std::pair { clips[1], "64" } }) {
        EXPECT_EQ(clip.value("Loop/LoopEnd"), length);
        EXPECT_EQ(clip.value("Loop/OutMarker"), length);
        EXPECT_EQ(clip.value("Loop/LoopStart"), "0"); // as the palette has it
    }

    LoadedSet plain(lanefixture::load());
    plain.fillTimeSigTrack({}, true, 48);
    EXPECT_EQ(masterManual(plain, "TimeSignature"), "201");
    EXPECT_EQ(masterEvents(plain, "TimeSignature"), (Events { { "-63072000", "201" } }));
    EXPECT_EQ(laneClips(plain, "TIME SIG"), (std::vector<ClipRow> { { "1", "0", "48", "4/4" } }));
}

TEST(TempoLanes, WrittenSetsReadBackAndPassLivesRules)
{
    QTemporaryDir dir;
    LoadedSet set(lanefixture::load());
    set.fillTempoTrack({ { 0, 120 }, { 16, 90 } }, true, 64, 120);
    set.fillTimeSigTrack({ { 0, 302 }, { 32, 201 } }, true, 64);
    // The expected meter and tempo are those at beat 0: 302 comes back as 6:8 and the tempo as
    // 120, although both lanes change later.
    EXPECT_EQ(readTimeSigAutomation(set.doc().root()), (TimeSigAutomation { "6:8", 120.0, 1 }));
    EXPECT_EQ(testsupport::savedSetFindings(set.doc(), dir.filePath("Song.als")), "");

    // The clips copied from the palette point at the template project relative to it.
    const XMLElement fileRef = set.trackNamed("TEMPO").arrangerEvents().firstDescendant("FileRef");
    EXPECT_EQ(fileRef.value("RelativePathType"), "1");
    EXPECT_EQ(fileRef.value("RelativePath"), "../../../LIVE PLAYING/Tracks Template Project/Samples/Blank Audio File (Tempo).aif");
}

// A fill replaces the lane's clips and the master events and numbers them from the start again. If
// it appended or kept counting Ids, the whole-document comparison after the second round would
// differ.
TEST(TempoLanes, SecondCallAndClipSwitch)
{
    LoadedSet once(lanefixture::load());
    once.fillTempoTrack({ { 0, 120 }, { 16, 90 } }, true, 64, 120);
    once.fillTimeSigTrack({ { 0, 201 }, { 32, 200 } }, true, 96);
    const std::string first = once.doc().xmlText();
    once.fillTempoTrack({ { 0, 120 }, { 16, 90 } }, true, 64, 120);
    once.fillTimeSigTrack({ { 0, 201 }, { 32, 200 } }, true, 96);
    EXPECT_EQ(once.doc().xmlText(), first);

    // Switching the clips off also clears the clip that the fixture's lane held, while the master
    // values and events are written as usual.
    LoadedSet off(lanefixture::load());
    off.fillTempoTrack({ { 0, 100 } }, false, 64, 100);
    off.fillTimeSigTrack({ { 0, 200 } }, false, 64);
    EXPECT_TRUE(laneClips(off, "TEMPO").empty());
    EXPECT_TRUE(laneClips(off, "TIME SIG").empty());
    EXPECT_EQ(masterManual(off, "Tempo"), "100");
    EXPECT_EQ(masterEvents(off, "Tempo"), (Events { { "-63072000", "100" }, { "64", "100" } }));
    EXPECT_EQ(masterManual(off, "TimeSignature"), "200");
}

// A lane's palette clip is looked up by clip type as well as by track: TEMPO holds an AudioClip,
// TIME SIG a MidiClip, and asking for the other type on TIME SIG gives an empty element.
TEST(TempoLanes, TempoClipFromThePalette)
{
    auto doc = lanefixture::load();
    const XMLElement palette = paletteClip(trackNamed(doc->root(), "TEMPO"), "AudioClip");
    ASSERT_TRUE(palette);
    EXPECT_EQ(paletteClip(trackNamed(doc->root(), "TIME SIG"), "MidiClip").value("Name"), "4/4");
    EXPECT_FALSE(paletteClip(trackNamed(doc->root(), "TIME SIG"), "AudioClip"));

    struct Case {
        double tempo;
        const char* name;
        // The expected times follow beat * 60 / tempo for a marker at beat 0.03125: at 87.5 that
        // is 1.875 / 87.5 = 0.0214..., at 120 it is 0.015625 and at 0.9375 exactly 2.
        const char* secTime; // of the marker whose BeatTime is not 0
    };
    const Case cases[] {
        { 87.5, "87.5 BPM", "0.02142857142857143" },
        { 0.9375, "0.9375 BPM", "2.0" }, // whole seconds keep their ".0"
        { 120, "120 BPM", "0.015625" },
        // A tempo of 0 (a corrupt set) has no time per beat: the markers keep the palette's.
        { 0, "0 BPM", "0.015625" },
    };
    for (const Case& c : cases) {
        const XMLElement clip = makeTempoClip(*doc, palette, c.tempo, 4, 12.5);
        EXPECT_TRUE(doc->isDetached(clip));
        EXPECT_EQ(clip.attributeValue("Time"), "4");
        EXPECT_EQ(clip.value("CurrentStart"), "4");
        EXPECT_EQ(clip.value("CurrentEnd"), "12.5");
        EXPECT_EQ(clip.value("Name"), c.name);
        // The copy is made a tempo leader although the palette clip is not one; the check after
        // the loop shows that the flag was set on the copy alone.
        EXPECT_EQ(clip.value("IsSongTempoLeader"), "true");
        const std::vector<XMLElement> markers = clip.descendants("WarpMarker");
        ASSERT_EQ(markers.size(), 2u);
        EXPECT_EQ(markers[0].attributeValue("SecTime"), "0");
        EXPECT_EQ(markers[1].attributeValue("SecTime"), c.secTime) << c.tempo;
    }
    // The palette itself is never touched.
    EXPECT_EQ(palette.value("Name"), "120 BPM");
    EXPECT_EQ(palette.value("IsSongTempoLeader"), "false");
}

// Points with a NaN or infinite beat or value are dropped before the segments are built, so their
// neighbours join up as if those points had not been given.
TEST(TempoLanes, NumbersThatAreNoNumbersNeverReachTheSet)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    LoadedSet set(lanefixture::load());
    // Leaves 0:120 and 16:90. The first segment ends at the second point and gets its clip; the
    // second would end at infinity and gets none.
    set.fillTempoTrack({ { 0, 120 }, { nan, 90 }, { 8, inf }, { 16, 90 } }, true, inf, nan);
    set.fillTimeSigTrack({ { 0, 201 }, { inf, 200 }, { 32, 302 } }, true, nan);
    // The last segments have no end: no clip and no closing event.
    EXPECT_EQ(laneClips(set, "TEMPO"), (std::vector<ClipRow> { { "1", "0", "16", "120 BPM" } }));
    EXPECT_EQ(masterEvents(set, "Tempo"), (Events { { "-63072000", "120" }, { "16", "120" }, { "16", "90" } }));
    EXPECT_EQ(masterManual(set, "Tempo"), "120"); // the fixture's own: a tempo of NaN is not written
    EXPECT_EQ(laneClips(set, "TIME SIG"), (std::vector<ClipRow> { { "1", "0", "32", "4/4" } }));
    const std::string text = set.doc().xmlText();
    EXPECT_EQ(text.find("nan"), std::string::npos);
    // The quote limits the search to values that end in inf, since the letters alone could occur
    // inside ordinary words. The plain search for nan needs a fixture whose text does not contain
    // it.
    EXPECT_EQ(text.find("inf\""), std::string::npos);

    // No usable point and no usable tempo: the envelope keeps what it had.
    LoadedSet none(lanefixture::load());
    const Events before = masterEvents(none, "Tempo");
    none.fillTempoTrack({ { nan, 120 } }, true, 64, inf);
    EXPECT_TRUE(laneClips(none, "TEMPO").empty());
    EXPECT_EQ(masterEvents(none, "Tempo"), before);
}

// The two fills fail differently. The tempo fill finds its track and palette clip before it
// changes the document, so those errors leave it untouched; the meter fill writes the master
// before it looks for its lane.
TEST(TempoLanes, Failures)
{
    auto without = [](const char* trackName) {
        auto doc = lanefixture::load();
        doc->detach(trackNamed(doc->root(), QString::fromLatin1(trackName)));
        return std::make_unique<LoadedSet>(std::move(doc));
    };

    // No TEMPO track: nothing changes.
    std::unique_ptr<LoadedSet> noTempo = without("TEMPO");
    const std::string untouched = noTempo->doc().xmlText();
    EXPECT_EQ(buildErrorText([&] { noTempo->fillTempoTrack({}, true, 64, 90); }), "Template track \u201cTEMPO\u201d not found.");
    EXPECT_EQ(noTempo->doc().xmlText(), untouched);

    // No palette clip: nothing changes either, the lane keeps its old clip.
    LoadedSet noPalette(lanefixture::load());
    noPalette.doc().detach(paletteClip(noPalette.trackNamed("TEMPO"), "AudioClip"));
    const std::string before = noPalette.doc().xmlText();
    // The message names the palette clip, so it can be told from the missing lane container below,
    // whose text has the track name alone.
    EXPECT_EQ(buildErrorText([&] { noPalette.fillTempoTrack({}, true, 64, 90); }),
        "Clip container for track \u201cTEMPO palette clip\u201d not found.");
    EXPECT_EQ(noPalette.doc().xmlText(), before);

    LoadedSet noContainer(lanefixture::load());
    noContainer.doc().detach(noContainer.trackNamed("TEMPO").element("DeviceChain/MainSequencer/Sample"));
    EXPECT_EQ(buildErrorText([&] { noContainer.fillTempoTrack({}, true, 64, 90); }),
        "Clip container for track \u201cTEMPO\u201d not found.");

    // No TIME SIG track: the master meter is written first.
    std::unique_ptr<LoadedSet> noTimeSig = without("TIME SIG");
    EXPECT_EQ(buildErrorText([&] { noTimeSig->fillTimeSigTrack({ { 0, 302 } }, true, 64); }),
        "Template track \u201cTIME SIG\u201d not found.");
    EXPECT_EQ(masterManual(*noTimeSig, "TimeSignature"), "302");
    EXPECT_EQ(masterEvents(*noTimeSig, "TimeSignature"), (Events { { "-63072000", "302" } }));

    // A TIME SIG track without its palette clip is no error: the master is written, the lane kept.
    LoadedSet noMidiPalette(lanefixture::load());
    noMidiPalette.doc().detach(paletteClip(noMidiPalette.trackNamed("TIME SIG"), "MidiClip"));
    noMidiPalette.fillTimeSigTrack({ { 0, 302 } }, true, 64);
    EXPECT_EQ(masterManual(noMidiPalette, "TimeSignature"), "302");
    // Id 0 shows that this is the fixture's own clip, as clips written by the fill count from 1.
    EXPECT_EQ(laneClips(noMidiPalette, "TIME SIG"), (std::vector<ClipRow> { { "0", "0", "32", "4/4" } }));
}

// Compares whole documents, so Ids, number formatting and the order of elements must match too,
// not just the lanes and the master.
TEST(TempoLanes, OneWalkFillWritesWhatTheTwoFillsWrite)
{
    struct Case {
        std::vector<TempoPoint> tempo;
        bool tempoClips;
        std::vector<MeterPoint> meters;
        bool meterClips;
        double endBeat;
    };
    // The rows switch clips on for both lanes, for neither and for one at a time, so a mix-up of
    // the two flags would show.
    const Case cases[] = {
        { { { 0, 120 }, { 16, 90 }, { 40, 140 } }, true, { { 0, 302 }, { 32, 201 } }, true, 64 },
        { {}, false, {}, false, 96 },
        { { { 0, 100 } }, true, { { 0, 200 } }, false, 32 },
        { { { 0, 100 } }, false, { { 0, 201 }, { 8, 302 } }, true, 48 },
    };
    for (const Case& c : cases) {
        LoadedSet two(lanefixture::load());
        // 110 is no point's tempo, so it would show if one fill took the master tempo from the
        // argument and the other from the first point.
        two.fillTempoTrack(c.tempo, c.tempoClips, c.endBeat, 110);
        two.fillTimeSigTrack(c.meters, c.meterClips, c.endBeat);
        LoadedSet one(lanefixture::load());
        one.fillTempoAndTimeSigTracks(c.tempo, c.tempoClips, 110, c.meters, c.meterClips, c.endBeat);
        EXPECT_EQ(one.doc().xmlText(), two.doc().xmlText()) << c.tempo.size() << " tempo points, end " << c.endBeat;
    }

    // The same failures, in the same order: a missing TIME SIG track after the master meter.
    auto noTimeSig = [] {
        auto doc = lanefixture::load();
        doc->detach(trackNamed(doc->root(), QStringLiteral("TIME SIG")));
        return std::make_unique<LoadedSet>(std::move(doc));
    };
    std::unique_ptr<LoadedSet> two = noTimeSig();
    // Runs outside buildErrorText because it must succeed: it stands for the tempo half that the
    // combined fill finishes before the meter half fails.
    two->fillTempoTrack({ { 0, 120 } }, true, 64, 120);
    EXPECT_EQ(buildErrorText([&] { two->fillTimeSigTrack({ { 0, 302 } }, true, 64); }), "Template track \u201cTIME SIG\u201d not found.");
    std::unique_ptr<LoadedSet> one = noTimeSig();
    EXPECT_EQ(buildErrorText([&] { one->fillTempoAndTimeSigTracks({ { 0, 120 } }, true, 120, { { 0, 302 } }, true, 64); }),
        "Template track \u201cTIME SIG\u201d not found.");
    EXPECT_EQ(one->doc().xmlText(), two->doc().xmlText());
}

} // namespace
