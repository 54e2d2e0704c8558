// Clean-up of a built set: solos off, the MIDI click lanes removed when the click is audio, and
// which guide and click lanes remain.
#include "document/SetlistCleanup.h"

#include "document/ALSDocument.h"
#include "document/TrackLookup.h"
#include "support/LiveSetBuilder.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using testsupport::LiveSetBuilder;

namespace {

QStringList trackNames(const ALSDocument& doc)
{
    QStringList names;
    for (const XMLElement& track : doc.liveSet().firstChild("Tracks").childElements())
        names << TemplateSongBuilder::trackName(track);
    return names;
}

std::unique_ptr<ALSDocument> cleanupSet()
{
    LiveSetBuilder b;
    b.midi("click");
    b.midi("Click 2");
    b.midi("+guide");
    b.audio("Click");
    b.group("Drums").id = 50;
    b.midi("Click", 50);
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    // Solo with a Value, with "true", and without a Value at all.
    tracks[1].addChild("Solo").setAttribute("Value", "true");
    tracks[3].addChild("Mixer").addChild("Solo");
    doc->liveSet().firstChild("MainTrack").addChild("Solo").setAttribute("Value", "true");
    return doc;
}

TEST(SetlistCleanup, RemovesOnlyTopLevelMidiClickLanes)
{
    auto doc = cleanupSet();
    const std::string before = doc->xmlText();
    SetlistGuideMode::apply(doc->root(), false);
    EXPECT_EQ(doc->xmlText(), before);
    EXPECT_EQ(SetlistGuideMode::detect(doc->root()), (SetlistGuideMode::Lanes { true, true }));

    SetlistGuideMode::apply(doc->root(), true);
    EXPECT_EQ(trackNames(*doc), (QStringList { "Click 2", "+guide", "Click", "Drums", "Click" }));
    EXPECT_EQ(SetlistGuideMode::detect(doc->root()), (SetlistGuideMode::Lanes { true, false }));
}

TEST(SetlistCleanup, GuideLaneIsTheWholeName)
{
    for (const auto& [name, guide] : std::vector<std::pair<const char*, bool>> {
             { "+GUIDE", true }, { "+Guide", true }, { "+LOOPGUIDE", false }, { "+GUIDE Drums", false } }) {
        LiveSetBuilder b;
        b.midi(name);
        b.audio("+GUIDE");
        b.midi("+GUIDE", 7);
        EXPECT_EQ(SetlistGuideMode::detect(b.document()->root()).guide, guide) << name;
    }
}

// The set plays an audio click when an audio track named with "click" has a clip, in a group or
// not; a click lane with nothing on it, or clips on other tracks, are no click.
TEST(SetlistCleanup, AnAudioClickIsATrackThatPlaysOne)
{
    struct Case {
        const char* what;
        std::function<void(LiveSetBuilder&)> tracks;
        bool audioClick;
    };
    const Case cases[] = {
        { "an empty click lane", [](LiveSetBuilder& b) { b.audio("Click"); }, false },
        { "a click with a clip", [](LiveSetBuilder& b) { b.audio("Click").withClip(testsupport::ClipSpec::at(0, 16)); }, true },
        { "in a song's group", [](LiveSetBuilder& b) {
             b.group("Song").id = 40;
             b.audio("CLICK TRACK", 40).withClip(testsupport::ClipSpec::at(0, 16));
         }, true },
        { "clips on other tracks", [](LiveSetBuilder& b) {
             b.audio("Drums").withClip(testsupport::ClipSpec::at(0, 16));
             b.audio("Click");
             b.midi("Click").withClip(testsupport::noteClip(0, 4));
         }, false },
    };
    for (const Case& c : cases) {
        LiveSetBuilder b;
        c.tracks(b);
        EXPECT_EQ(SetlistGuideMode::detect(b.document()->root()).audioClick, c.audioClick) << c.what;
    }
}

// With the click as audio, the MIDI click gives way only where an audio click plays: a click
// loop of its own meter between two songs, or a song clicked only by MIDI, keeps its MIDI clip,
// and no stretch clicks twice.
TEST(SetlistCleanup, TheAudioClickTakesOverOnlyWhereItPlays)
{
    using testsupport::ClipSpec;
    using testsupport::noteClip;
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> audio;
        // The MIDI click lane's clips, and those left (none: the lane is gone).
        std::vector<std::pair<double, double>> midi;
        std::vector<std::pair<double, double>> left;
    };
    const Case cases[] = {
        { "a loop between two songs", { { 0, 16 }, { 24, 40 } }, { { 0, 16 }, { 16, 24 }, { 24, 40 } }, { { 16, 24 } } },
        { "a song clicked only by MIDI", { { 0, 16 } }, { { 0, 16 }, { 16, 32 } }, { { 16, 32 } } },
        { "a count-in reaching into a song", { { 8, 24 } }, { { 4, 10 } }, {} },
        { "every clip under the audio", { { 0, 64 } }, { { 0, 16 }, { 16, 32 } }, {} },
        { "no audio clip at all", {}, { { 0, 16 } }, { { 0, 16 } } },
        { "a long audio clip before short ones", { { 0, 100 }, { 10, 12 } }, { { 50, 60 }, { 100, 104 } }, { { 100, 104 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSetBuilder b;
        b.group("Song").id = 40;
        auto& audio = b.audio("Click Track", 40);
        for (const auto& [start, end] : c.audio)
            audio.withClip(ClipSpec::at(start, end - start));
        auto& midi = b.midi("CLICK");
        for (const auto& [start, end] : c.midi)
            midi.withClip(noteClip(start, end - start));
        auto doc = b.document();
        SetlistGuideMode::apply(doc->root(), true);
        XMLElement lane;
        for (const XMLElement& track : doc->liveSet().firstChild("Tracks").childElements())
            if (track.is("MidiTrack"))
                lane = track;
        const bool laneLeft = bool(lane);
        ASSERT_EQ(laneLeft, !c.left.empty());
        if (!laneLeft)
            continue;
        std::vector<std::pair<double, double>> left;
        for (const XMLElement& clip : lane.arrangerEvents().childElements())
            left.emplace_back(std::stod(*clip.value("CurrentStart")), std::stod(*clip.value("CurrentEnd")));
        EXPECT_EQ(left, c.left);
    }
}

TEST(SetlistCleanup, ClearSoloInsideTracksOnly)
{
    auto doc = cleanupSet();
    SetlistCleanup::clearSolo(doc->root());
    int solos = 0;
    for (const XMLElement& track : doc->liveSet().firstChild("Tracks").childElements())
        for (const XMLElement& solo : track.descendants("Solo")) {
            EXPECT_EQ(solo.attributeValue("Value"), "false");
            ++solos;
        }
    EXPECT_EQ(solos, 2);
    EXPECT_EQ(doc->liveSet().firstChild("MainTrack").firstChild("Solo").attributeValue("Value"), "true");
}

TEST(SetlistCleanup, ASetWithoutTracksIsLeftAlone)
{
    for (bool withoutLiveSet : { false, true }) {
        LiveSetBuilder b;
        if (withoutLiveSet)
            b.withoutLiveSet();
        else
            b.withoutTracks();
        auto doc = b.document();
        const std::string before = doc->xmlText();
        SetlistCleanup::clearSolo(doc->root());
        SetlistGuideMode::apply(doc->root(), true);
        EXPECT_EQ(doc->xmlText(), before);
        EXPECT_EQ(SetlistGuideMode::detect(doc->root()), (SetlistGuideMode::Lanes { false, false }));
    }
}

} // namespace
