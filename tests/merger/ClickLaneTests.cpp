// The click lanes of a built set: MIDI click notes re-keyed from the meter lane, and click and
// guide audio cut at overlap starts.
#include "document/ALSDocument.h"
#include "document/MasterTrackReaders.h"
#include "merger/MergeClickLanes.h"
#include "merger/MergePasses.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <gtest/gtest.h>

#include <map>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Keyed = std::map<std::string, std::vector<std::string>>;

XMLElement meterLane(const ALSDocument& doc)
{
    return masterTempoAndMeterEvents(doc.root()).meter;
}

ClipSpec notesAt(double time, std::vector<std::vector<double>> keyTracks)
{
    ClipSpec c = ClipSpec::at(time, 16);
    int key = 60;
    for (const std::vector<double>& times : keyTracks) {
        KeyTrackSpec k { key++, {} };
        for (double t : times)
            k.notes.push_back({ t, 0.25, 100 });
        c.keyTracks.push_back(k);
    }
    return c;
}

// MIDI key → note times of one clip, with the KeyTrack Ids in order.
Keyed keyed(const XMLElement& clip, std::vector<std::string>* ids = nullptr)
{
    Keyed out;
    for (const XMLElement& k : clip.element("Notes/KeyTracks").children("KeyTrack")) {
        if (ids)
            ids->push_back(k.attributeValue("Id").value_or("?"));
        std::vector<std::string>& times = out[k.value("MidiKey").value_or("?")];
        for (const XMLElement& n : k.firstChild("Notes").children("MidiNoteEvent"))
            times.push_back(n.attributeValue("Time").value_or("?"));
    }
    return out;
}

Keyed rekeyedUnder(int meter, std::vector<double> times)
{
    LiveSetBuilder b;
    b.meter(meter);
    b.midi("Click").withClip(notesAt(0, { times }));
    std::unique_ptr<ALSDocument> doc = b.document();
    rekeyClickNotes(tracksElement(*doc), meterLane(*doc));
    return keyed(firstLaneClips(trackNamed(*doc, "Click")).front());
}

} // namespace

TEST(RekeyClickNotes, FourFour)
{
    LiveSetBuilder b;
    b.meter(201);
    // Notes spread over two KeyTracks, out of time order.
    b.midi("Click").withClip(notesAt(0, { { 4, 1, 5.25 }, { 0, 2, 3, 4.5 } }));
    std::unique_ptr<ALSDocument> doc = b.document();
    rekeyClickNotes(tracksElement(*doc), meterLane(*doc));
    const XMLElement clip = firstLaneClips(trackNamed(*doc, "Click")).front();
    std::vector<std::string> ids;
    EXPECT_EQ(keyed(clip, &ids), (Keyed { { "36", { "0", "4" } }, { "37", { "1", "2", "3" } }, { "38", { "4.5" } }, { "39", { "5.25" } } }));
    EXPECT_EQ(ids, (std::vector<std::string> { "1", "2", "3", "4" }));
    // Each KeyTrack holds its Notes, then its MidiKey; the notes keep every attribute.
    const XMLElement first = clip.element("Notes/KeyTracks/KeyTrack");
    EXPECT_EQ(first.childElements().size(), 2u);
    EXPECT_TRUE(first.childElements()[0].is("Notes"));
    EXPECT_EQ(first.element("Notes/MidiNoteEvent").attributeValue("Duration"), "0.25");
    EXPECT_EQ(first.element("Notes/MidiNoteEvent").attributeValue("NoteId"), "4");
    // Live's NoteIdGenerator beside the KeyTracks stays.
    EXPECT_TRUE(clip.element("Notes/NoteIdGenerator"));
}

TEST(RekeyClickNotes, CompoundAndOddMeters)
{
    // 6/8: a bar of 3 beats counted in dotted quarters.
    EXPECT_EQ(rekeyedUnder(302, { 0, 1.5, 3, 4.5, 0.5, 1.0, 0.25 }),
              (Keyed { { "36", { "0", "3" } }, { "37", { "1.5", "4.5" } }, { "38", { "0.5", "1" } }, { "39", { "0.25" } } }));
    // A remainder a hair below the bar length is the next bar line, not a beat.
    EXPECT_EQ(rekeyedUnder(302, { 2.9999999999999996, 5.9999999 }), (Keyed { { "36", { "2.9999999999999996", "5.9999999" } } }));
    // 7/8: a bar of 3.5 beats counted in quarters.
    EXPECT_EQ(rekeyedUnder(303, { 3.5, 1, 3.25 }), (Keyed { { "36", { "3.5" } }, { "37", { "1" } }, { "39", { "3.25" } } }));
    // Unreadable times count as 0.
    LiveSetBuilder b;
    b.midi("Click").withClip(notesAt(0, { { 1, 2 } }));
    std::unique_ptr<ALSDocument> doc = b.document();
    const XMLElement clip = firstLaneClips(trackNamed(*doc, "Click")).front();
    clip.firstDescendant("MidiNoteEvent").setAttribute("Time", "nan");
    clip.firstDescendant("MidiNoteEvent").nextElement().setAttribute("Time", " 2");
    rekeyClickNotes(tracksElement(*doc), meterLane(*doc));
    EXPECT_EQ(keyed(clip), (Keyed { { "36", { "nan", " 2" } } }));
}

TEST(RekeyClickNotes, MeterAtTheClipStart)
{
    LiveSetBuilder b;
    b.meter(201).meterEvent(32, 302);
    b.midi("Click").withClip(notesAt(31.9999995, { { 1.5 } })).withClip(notesAt(31.99, { { 1.5 } }));
    std::unique_ptr<ALSDocument> doc = b.document();
    rekeyClickNotes(tracksElement(*doc), meterLane(*doc));
    const std::vector<XMLElement> clips = firstLaneClips(trackNamed(*doc, "Click"));
    EXPECT_EQ(keyed(clips[0]), (Keyed { { "37", { "1.5" } } }));
    EXPECT_EQ(keyed(clips[1]), (Keyed { { "38", { "1.5" } } }));
}

TEST(RekeyClickNotes, OnlyTopLevelMidiClicks)
{
    LiveSetBuilder b;
    b.meter(201);
    const int64_t group = b.group("Band").id;
    b.midi("Click", group).withClip(notesAt(0, { { 1 } }));
    b.midi("click track").withClip(notesAt(0, { { 1 } }));
    b.midi("Metronome Click").withClip(notesAt(0, { { 1 } }));
    b.midi("CLICK 2").withClip(notesAt(0, { {} })).withClip(ClipSpec::at(16, 4));
    b.track("MidiTrack", std::nullopt).withClip(notesAt(0, { { 1 } }));
    std::unique_ptr<ALSDocument> doc = b.document();
    rekeyClickNotes(tracksElement(*doc), meterLane(*doc));
    EXPECT_EQ(keyed(firstLaneClips(trackNamed(*doc, "Click")).front()), (Keyed { { "60", { "1" } } }));
    EXPECT_EQ(keyed(firstLaneClips(trackNamed(*doc, "click track")).front()), (Keyed { { "37", { "1" } } }));
    EXPECT_EQ(keyed(firstLaneClips(trackNamed(*doc, "Metronome Click")).front()), (Keyed { { "60", { "1" } } }));
    // A clip without notes, or without KeyTracks, stays as it is.
    const std::vector<XMLElement> empty = firstLaneClips(trackNamed(*doc, "CLICK 2"));
    EXPECT_EQ(keyed(empty[0]), (Keyed { { "60", {} } }));
    EXPECT_TRUE(keyed(empty[1]).empty());
    const XMLElement nameless = doc->liveSet().firstChild("Tracks").childElements().back();
    EXPECT_EQ(keyed(firstLaneClips(nameless).front()), (Keyed { { "60", { "1" } } }));
}

TEST(ClickMeters, LookupAndBars)
{
    std::unique_ptr<ALSDocument> doc = ALSDocument::fromXMLText(
        "<Events><EnumEvent Time=\"32\" Value=\"302\"/><EnumEvent Time=\"-63072000\" Value=\"201\"/>"
        "<EnumEvent Time=\"nan\" Value=\"200\"/><EnumEvent Time=\"16\" Value=\"x\"/><EnumEvent Time=\"8\" Value=\"200\"/>"
        "<EnumEvent Time=\"8\" Value=\"303\"/><EnumEvent Value=\"200\"/></Events>");
    const MeterList meters = readMeterList(doc->root());
    EXPECT_EQ(meters, (MeterList { { -63072000, 201 }, { 8, 200 }, { 8, 303 }, { 32, 302 } }));
    EXPECT_EQ(meterValueAt(meters, -1e9), 201);
    EXPECT_EQ(meterValueAt(meters, 0), 201);
    EXPECT_EQ(meterValueAt(meters, 8), 303);
    EXPECT_EQ(meterValueAt(meters, 31.999), 303);
    EXPECT_EQ(meterValueAt(meters, 1e9), 302);
    EXPECT_EQ(meterValueAt({ { 4, 302 } }, 0), 302);
    EXPECT_EQ(meterValueAt({}, 0), 201);

    struct Bar {
        int64_t value;
        double length;
        double unit;
    };
    const Bar bars[] = {
        { 201, 4, 1 }, { 302, 3, 1.5 }, { 303, 3.5, 1 }, { 299, 1.5, 1.5 }, { 401, 1.5, 1 }, { 100, 4, 1 }, { 5, 24, 1 },
        // Values beyond what Live writes still give a bar (a denominator of 1 past 2^63).
        { -5, -16, 1 }, { 99 * 64 + 3, 16, 1 },
    };
    for (const Bar& bar : bars) {
        EXPECT_EQ(clickBarOf(bar.value).length, bar.length) << bar.value;
        EXPECT_EQ(clickBarOf(bar.value).beatUnit, bar.unit) << bar.value;
    }
    // Remainders below 0 wrap into the bar; a bar of no positive length is not wrapped.
    EXPECT_EQ(clickNoteKey(-1, clickBarOf(201)), 37);
    EXPECT_EQ(clickNoteKey(-0.0000005, clickBarOf(201)), 36);
    EXPECT_EQ(clickNoteKey(3.9999995, clickBarOf(201)), 36);
    EXPECT_EQ(clickNoteKey(3.99, clickBarOf(201)), 39);
    EXPECT_EQ(clickNoteKey(4.5, clickBarOf(-5)), 38);
}

TEST(CutClickAudio, AtOverlapStarts)
{
    const auto guideClip = [](double start, double end, bool warped, double loopStart) {
        ClipSpec c = ClipSpec::at(start, end - start);
        c.warped = warped;
        c.loopStart = loopStart;
        c.loopEnd = loopStart + end - start;
        return c;
    };
    ClipSpec longLoop = guideClip(130, 140, true, 0);
    longLoop.loopEnd = 60;
    LiveSetBuilder b;
    b.audio("Guide").withClip(guideClip(60, 120, true, 0));
    b.audio("Click").withClip(guideClip(91.5, 120, true, 0)).withClip(longLoop);
    b.audio("click (unwarped)").withClip(guideClip(60, 120, false, 10));
    b.audio("Bass").withClip(guideClip(60, 120, true, 0));
    b.audio("Guide Late").withClip(guideClip(60, 92.5, true, 0));
    b.audio("Guide", b.group("Band").id).withClip(guideClip(60, 120, true, 0));
    std::unique_ptr<ALSDocument> doc = b.document();
    const XMLElement tracks = tracksElement(*doc);

    // No overlap: nothing changes, even out markers past a clip's end.
    const std::string before = doc->xmlText();
    cutClickAudioAtOverlaps(tracks, {}, { { 0, 120 } });
    EXPECT_EQ(doc->xmlText(), before);

    cutClickAudioAtOverlaps(tracks, { 92 }, { { initialEventTime, 120 } });
    const XMLElement guide = firstLaneClips(trackNamed(*doc, "Guide")).front();
    EXPECT_EQ(guide.value("CurrentEnd"), "92.0");
    EXPECT_EQ(guide.attributeValue("Time"), "60");
    EXPECT_EQ(guide.value("Loop/OutMarker"), "32.0");
    EXPECT_EQ(guide.value("Loop/LoopEnd"), "32.0");
    EXPECT_EQ(guide.value("Loop/HiddenLoopEnd"), "32.0");
    EXPECT_EQ(guide.value("Loop/LoopStart"), "0");
    // Unwarped: 32 beats at 120 BPM are 16 seconds of the sample after its loop start.
    const XMLElement unwarped = firstLaneClips(trackNamed(*doc, "click (unwarped)")).front();
    EXPECT_EQ(unwarped.value("CurrentEnd"), "92.0");
    EXPECT_EQ(unwarped.value("Loop/OutMarker"), "26.0");
    EXPECT_EQ(unwarped.value("Loop/LoopEnd"), "26.0");
    // Within a beat of the overlap start on either side, a clip is not cut, and its markers
    // already fit.
    const std::vector<XMLElement> click = firstLaneClips(trackNamed(*doc, "Click"));
    EXPECT_EQ(click[0].value("CurrentEnd"), "120");
    EXPECT_EQ(click[0].value("Loop/OutMarker"), "28.5");
    EXPECT_EQ(firstLaneClips(trackNamed(*doc, "Guide Late")).front().value("CurrentEnd"), "92.5");
    EXPECT_EQ(firstLaneClips(trackNamed(*doc, "Guide Late")).front().value("Loop/OutMarker"), "32.5");
    EXPECT_EQ(firstLaneClips(trackNamed(*doc, "Guide Late")).front().value("Loop/LoopEnd"), "32.5");
    // A later clip not cut still has its out and loop markers pulled in to its length.
    EXPECT_EQ(click[1].value("CurrentEnd"), "140");
    EXPECT_EQ(click[1].value("Loop/OutMarker"), "10.0");
    EXPECT_EQ(click[1].value("Loop/LoopEnd"), "10.0");
    // Other tracks and grouped guides stay.
    EXPECT_EQ(firstLaneClips(trackNamed(*doc, "Bass")).front().value("CurrentEnd"), "120");
    EXPECT_EQ(firstLaneClips(doc->liveSet().firstChild("Tracks").childElements().back()).front().value("CurrentEnd"), "120");
}

TEST(CutClickAudio, SecondsAcrossTempoChanges)
{
    LiveSetBuilder b;
    ClipSpec c = ClipSpec::at(60, 60);
    c.warped = false;
    c.loopStart = 1;
    c.loopEnd = 61;
    b.audio("Guide").withClip(c);
    std::unique_ptr<ALSDocument> doc = b.document();
    // 120 BPM up to beat 80, then 60 BPM: beats 60 to 92 are 10 + 12 seconds. A point with a
    // beat below 0 or a tempo of 0 counts for nothing.
    cutClickAudioAtOverlaps(tracksElement(*doc), { 92 }, { { 80, 60 }, { -4, 30 }, { 0, 120 }, { 100, 0 } });
    const XMLElement guide = firstLaneClips(trackNamed(*doc, "Guide")).front();
    EXPECT_EQ(guide.value("CurrentEnd"), "92.0");
    EXPECT_EQ(guide.value("Loop/OutMarker"), "23.0");

    // Unreadable times count as 0: the clip is not cut and its end lies before its start.
    guide.firstChild("CurrentEnd").setAttribute("Value", "inf");
    guide.element("Loop/OutMarker").setAttribute("Value", "nan");
    cutClickAudioAtOverlaps(tracksElement(*doc), { 92 }, {});
    EXPECT_EQ(guide.value("CurrentEnd"), "inf");
    EXPECT_EQ(guide.value("Loop/OutMarker"), "nan");
}

