// Whole merges of songs whose tracks carry automation: a later song's mixer and device envelopes
// play at its own bars in the built set, as its clips do.
#include "document/ALSDocument.h"
#include "merger/MergeDriver.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Events = std::vector<std::pair<double, double>>;
using Times = std::vector<std::string>;

constexpr double kInitial = -63072000;
constexpr double kOff = 0.0003162277571;

// The second song: a group "Band" switched off at 12–14, in it "Bass" faded out at 4–8 with a
// reverb switched off at 2–3, and a top-level "Click" lane faded out at 8–12.
LiveSetBuilder automatedSong(Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(120).meter(201);
    TrackSpec& click = b.audio("Click");
    click.withClip(ClipSpec::at(0, 16));
    TrackSpec& band = b.group("Band");
    TrackSpec& bass = b.audio("Bass", band.id).withDevice("Reverb").withClip(ClipSpec::at(0, 16));
    b.locator(0, "Intro").locator(16, "End");

    const Events volume { { kInitial, 1 }, { 4, 1 }, { 4, kOff }, { 8, kOff }, { 8, 1 } };
    const Events onOff { { kInitial, 1 }, { 2, 0 }, { 3, 1 } };
    const Events speaker { { kInitial, 1 }, { 12, 0 }, { 14, 1 } };
    const Events clickVolume { { kInitial, 1 }, { 8, kOff }, { 12, kOff }, { 12, 1 } };
    // A track numbers its envelope events before its mixer and devices: the envelopes go in
    // first, the targets' Ids are read from a write, then pointed at (the Ids stay put).
    bass.withEnvelope({ 0, volume }).withEnvelope({ 0, onOff, false, true });
    band.withEnvelope({ 0, speaker, false, true });
    click.withEnvelope({ 0, clickVolume });
    b.xml();
    bass.envelopes[0].pointeeId = bass.volumeTargetId;
    bass.envelopes[1].pointeeId = bass.deviceOnTargetIds.at(0);
    band.envelopes[0].pointeeId = band.speakerTargetId;
    click.envelopes[0].pointeeId = click.volumeTargetId;
    return b;
}

LiveSetBuilder plainSong(Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(120).meter(201);
    b.audio("Drums").withClip(ClipSpec::at(0, 16));
    b.locator(0, "Intro").locator(16, "End");
    return b;
}

// The Time texts of each envelope of the track, in order.
std::vector<Times> envelopeTimes(const XMLElement& track)
{
    std::vector<Times> out;
    for (const XMLElement& envelope : track.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope")) {
        Times times;
        for (const XMLElement& event : envelope.element("Automation/Events").childElements())
            times.push_back(event.attributeValue("Time").value_or("?"));
        out.push_back(times);
    }
    return out;
}

XMLElement songTrack(const ALSDocument& set, const std::string& name, const char* kind)
{
    // The song's own copy: the one that carries envelopes (a template track of that name has none).
    for (const XMLElement& t : tracksNamed(set, name))
        if (t.is(kind) && !t.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope").empty())
            return t;
    return {};
}

} // namespace

// Song 2 starts at beat 20 (song 1 ends at 16, then a bar's gap): every event of its envelopes,
// a BoolEvent as a FloatEvent, on a group, a grouped track, a device and a loose lane, moves by
// 20; the initial events stay. The equivalence of every merge checks that the fade and the
// switched-off group fall in song 2's own bars.
TEST(TrackAutomationMerge, EnvelopesMoveWithTheirSong)
{
    for (LiveVersion version : LiveVersions::allCases) {
        SCOPED_TRACE(LiveVersions::rawValue(version).toStdString());
        const Spelling spelling = version == LiveVersion::live11 ? Spelling::live11 : Spelling::live12;
        MergeRun run;
        MergeRequest r;
        r.liveVersion = version;
        r.songs.push_back(SongSpec(run.write(plainSong(spelling), "One"), 0, QStringLiteral("One"), std::nullopt, SongTransition::gap(1)));
        r.songs.push_back(SongSpec(run.write(automatedSong(spelling), "Two"), 0, QStringLiteral("Two"), std::nullopt, SongTransition::gap(1)));
        std::unique_ptr<ALSDocument> set = run.merge(r);

        const std::string initial = "-63072000";
        EXPECT_EQ(envelopeTimes(songTrack(*set, "Bass", "AudioTrack")),
                  (std::vector<Times> { { initial, "24.0", "24.0", "28.0", "28.0" }, { initial, "22.0", "23.0" } }));
        EXPECT_EQ(envelopeTimes(songTrack(*set, "Band", "GroupTrack")), (std::vector<Times> { { initial, "32.0", "34.0" } }));
        EXPECT_EQ(envelopeTimes(songTrack(*set, "Click", "AudioTrack")), (std::vector<Times> { { initial, "28.0", "32.0", "32.0" } }));
    }
}
