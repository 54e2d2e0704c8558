/*
 * Checks what a plan does to one track's arrangement clips: repeated sections, lyric and title
 * lanes, click lanes and a group. Each test builds a small set with LiveSetBuilder, takes a Plan
 * filled in by hand or made by buildPlan, runs rewriteTrack on a track found by name and reads the
 * clips back as text through laneOf. A segment gives a source start, a source end and the output
 * beat it lands on, while placed sections are given in output beats, so a change to one usually
 * needs a matching change to the other. The crossfade and click tests also expect savedSetFindings
 * to come back empty.
 */
#include "render/TrackRewrite.h"
#include "render/CopiedElements.h"

#include "document/ALSDocument.h"
#include "document/SectionSplice.h"
#include "support/RenderedTracks.h"
#include "support/LiveSetBuilder.h"
#include "support/SavedSetChecks.h"
#include "document/SectionRecords.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

using testsupport::trackNamed;

// "start-end name fadeOut/crossfadeIn" per clip, in lane order.
std::vector<std::string> laneOf(const XMLElement& track)
{
    // Values are compared as stored text, so "0" and "0.0" count as different. A MIDI clip has no
    // fades to read and ends in "?/?".
    std::vector<std::string> out;
    for (const XMLElement& c : SectionSplice::arrangementClips(track))
        out.push_back(c.value("CurrentStart").value_or("?") + "-" + c.value("CurrentEnd").value_or("?") + " "
            + c.value("Name").value_or("?") + " " + c.value("Fades/FadeOutLength").value_or("?") + "/"
            + c.value("Fades/CrossfadeInState").value_or("?"));
    return out;
}

PlacedSection rewriteSection(double beat, double end, std::optional<SeamCrossfade> crossfade, int64_t mapIndex = 0)
{
    // srcBeat simply repeats the output beat, whatever source range the plan's segments name. A
    // negative mapIndex marks a section that is not from the song's map, and its srcBeat becomes
    // -1.
    PlacedSection p;
    p.name = QStringLiteral("S");
    p.beat = beat;
    p.endBeat = end;
    p.mapIndex = mapIndex;
    p.srcBeat = mapIndex < 0 ? -1 : beat;
    p.crossfade = crossfade;
    return p;
}

ClipSpec clip(double start, double end, const std::string& name, bool warped = true)
{
    // ClipSpec::at takes a start and a length, while the callers here give a start and an end.
    ClipSpec c = ClipSpec::at(start, end - start);
    c.name = name;
    c.warped = warped;
    return c;
}

TEST(TrackRewrite, RepeatedSectionsAreCutAndCrossfaded)
{
    struct Case {
        const char* what;
        bool warped;
        std::optional<SeamCrossfade> crossfade;
        std::vector<std::string> expected;
    };
    // The crossfade reaches 0.125 beat before the seam at 16 and 1 beat after it. The first clip
    // therefore ends at 17, the second starts there, and the fade is 1.125 long. The unwarped clip
    // has the same cut but a fade of 0.5625, which is 1.125 beats in seconds at half a second a
    // beat.
    const std::vector<Case> cases {
        { "warped", true, SeamCrossfade { 0.125, 1 }, { "0-17.0 A 1.125/0", "17.0-32.0 A 0/1" } },
        { "unwarped", false, SeamCrossfade { 0.125, 1 }, { "0-17.0 A 0.5625/0", "17.0-32.0 A 0/1" } },
        { "no crossfade", true, std::nullopt, { "0-16.0 A 0/0", "16.0-32.0 A 0/0" } },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        LiveSetBuilder b;
    b.nextPointeeId(100000);
        b.nextPointeeId(100000);
        b.audio("Gtr").withClip(clip(0, 32, "A", c.warped));
        std::unique_ptr<ALSDocument> doc = b.document();
        Plan plan;
        plan.segments = { { 0, 16, 0 }, { 0, 16, 16 } };
        // The seam at 16 follows the crossfade of the section that starts there, so only the
        // second one varies. The first section has one in every case, yet its clip keeps a
        // CrossfadeInState of 0 because nothing plays before it.
        plan.placed = { rewriteSection(0, 16, SeamCrossfade { 0.125, 1 }), rewriteSection(16, 32, c.crossfade) };
        plan.outputEnd = 32;
        const XMLElement track = trackNamed(*doc, "Gtr");

        rewriteTrack(track, plan, TempoMap {});

        const std::vector<XMLElement> clips = SectionSplice::arrangementClips(track);
        EXPECT_EQ(laneOf(track), c.expected) << c.what;
        ASSERT_EQ(clips.size(), 2u);
        // Both pieces come from the one source clip, so the copy must be given an Id of its own.
        EXPECT_NE(clips[0].attributeValue("Id"), clips[1].attributeValue("Id")) << c.what;
        EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("out.als")), "") << c.what;
    }
}

TEST(TrackRewrite, LanesOfEachKind)
{
    struct Case {
        const char* what;
        std::string track;
        std::vector<ClipSpec> clips;
        std::optional<QString> titleOverride;
        std::vector<std::string> expected;
    };
    // The segments below move source 8-24 by -8 and source 32-48 by -16. "held" at 12-20 thus
    // lands on 4-12 and "line" at 36-40 on 20-24. The tiny clip lies inside the second window and
    // would land on 24, so its length alone removes it.
    const std::vector<Case> cases {
        { "a lyric clip from before a window gives no slice there", "Lyrics +LYRICS",
            { clip(12, 20, "held"), clip(36, 40, "line") }, std::nullopt, { "4.0-12.0 held ?/?", "20.0-24.0 line ?/?" } },
        { "a clip of 1/64 beat goes", "Pad", { clip(40, 40.015625, "tiny") }, std::nullopt, {} },
        { "a title clip ends at the output end", "SONG TITLE", { clip(0, 300, "Mercy") }, std::nullopt,
            { "0-48.0 Mercy ?/?" } },
        { "a title override keeps the first title clip", "SONG TITLE",
            { clip(0, 20, "Mercy"), clip(20, 300, "Later") }, QStringLiteral("Intro Vamp"), { "0-20 INTRO VAMP ?/?" } },
    };
    for (const Case& c : cases) {
        LiveSetBuilder b;
    b.nextPointeeId(100000);
        b.nextPointeeId(100000);
        testsupport::TrackSpec& t = b.midi(c.track);
        for (const ClipSpec& spec : c.clips)
            t.withClip(spec);
        std::unique_ptr<ALSDocument> doc = b.document();
        Plan plan;
        // Source 8..24 plays first, then 32..48.
        plan.segments = { { 8, 24, 0 }, { 32, 48, 16 } };
        plan.placed = { rewriteSection(0, 16, std::nullopt), rewriteSection(16, 32, std::nullopt) };
        // The output runs on past the last section, which ends at 32. The title clip has to reach
        // 48, so an end taken from the sections would fail here.
        plan.outputEnd = 48;
        plan.sourceEnd = 280;
        plan.titleOverride = c.titleOverride;
        const XMLElement track = trackNamed(*doc, c.track);
        rewriteTrack(track, plan, TempoMap {});
        EXPECT_EQ(laneOf(track), c.expected) << c.what;
    }
}

TEST(TrackRewrite, ClickLanesGetCountInClicksAndLoopCopies)
{
    QTemporaryDir dir;
    LiveSetBuilder b;
    b.nextPointeeId(100000);
    // A one-bar loop stretched over 60 beats, followed by a plain clip that crosses the segment
    // border at 64.
    ClipSpec loop = clip(0, 60, "4/4 Acc");
    loop.loopOn = true;
    loop.loopEnd = 4;
    ClipSpec late = clip(60, 68, "late");
    b.midi("CLICK").withClip(loop).withClip(late);
    const int64_t band = b.group("Band").id;
    b.audio("Bass", band);
    std::unique_ptr<ALSDocument> doc = b.document();
    Plan plan;
    // Six beats are two bars of 6/8, so the loop fills output 64-70 and the next segment starts at
    // 70. Its source range 60-66 overlaps "late", which still must not sound there: the lane gets
    // a 6/8 click clip instead.
    Segment vamp { 60, 66, 64, true };
    vamp.meterOverride = TimeSignature { 6, 8 };
    plan.segments = { { 0, 64, 0 }, vamp, { 64, 80, 70 } };
    // Source 64-68 of "late" lands on 70-74, so this count bar already has a click and gets no
    // second one. The bar at 80-84 has no clip under it and is given one.
    PlacedSection countIn = rewriteSection(70, 74, std::nullopt, -1);
    countIn.countBar = TimeSignature { 4, 4 };
    PlacedSection uncovered = rewriteSection(80, 84, std::nullopt, -1);
    uncovered.countBar = TimeSignature { 4, 4 };
    plan.placed = { rewriteSection(0, 64, std::nullopt), rewriteSection(64, 70, std::nullopt, -1), countIn, uncovered };
    plan.outputEnd = 86;
    const XMLElement track = trackNamed(*doc, "CLICK");
    // A group track has no arrangement clips of its own, so rewriting it must leave its XML
    // exactly as it was.
    const std::string groupBefore = xmlTextOf(trackNamed(*doc, "Band"));

    rewriteTrack(track, plan, TempoMap {});
    rewriteTrack(trackNamed(*doc, "Band"), plan, TempoMap {});

    const std::vector<XMLElement> clips = SectionSplice::arrangementClips(track);
    EXPECT_EQ(laneOf(track), (std::vector<std::string> { "0-60 4/4 Acc ?/?", "60-64.0 late ?/?", "64-70 6/8 Acc ?/?",
                                 "70.0-74.0 late ?/?", "80.0-84.0 6/8 Acc ?/?" }));
    ASSERT_EQ(clips.size(), 5u);
    EXPECT_EQ(clips[2].value("Color"), "13");
    EXPECT_EQ(xmlTextOf(trackNamed(*doc, "Band")), groupBefore);
    EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("out.als")), "");
}

// A click loop of its own meter between two sections, on a click lane of either kind: a MIDI
// lane gets a click clip of that meter; an audio lane, which cannot play one, gets none, keeps
// the click of the sections around the loop whole and says the loop has no click.
TEST(TrackRewrite, MeterClickLoopBesideAnAudioOrMidiClickLane)
{
    using TemplateSongBuilder::ArrangedSection;
    const std::vector<TemplateSongBuilder::MapSection> map { { QStringLiteral("Verse"), 0, 16, 1, 4 },
        { QStringLiteral("Chorus"), 16, 32, 5, 4 } };
    ArrangedSection verse;
    verse.mapIndex = 0;
    ArrangedSection vamp;
    vamp.mapIndex = -1;
    // Two bars of 6/8 are 2 x 3 = 6 beats. The loop follows the verse at 16-22 and pushes the
    // chorus from 16-32 to 22-38.
    vamp.clickLoopBars = 2;
    vamp.clickLoopNumerator = 6;
    vamp.clickLoopDenominator = 8;
    vamp.clickLoopName = QStringLiteral("Vamp");
    ArrangedSection chorus;
    chorus.mapIndex = 1;
    const Plan plan = buildPlan(map, QStringLiteral("With vamp"), { verse, vamp, chorus }, false, BarMap {}, 32, {});

    struct Case {
        const char* what;
        bool midi;
        std::string name;
        double clipEnd;
        std::vector<std::string> lane;
        QStringList warnings;
    };
    const std::vector<Case> cases {
        { "audio", false, "Click", 32, { "0-16.0 Click 0/0", "22.0-38.0 Click 0/0" },
            { QStringLiteral("the click loop \"Vamp\" has no click on the audio track \"Click\"") } },
        { "MIDI", true, "CLICK", 32, { "0-16.0 Click ?/?", "16-22 6/8 Acc ?/?", "22.0-38.0 Click ?/?" }, {} },
        // The verse's piece rings on into the window (nothing of the lane's plays there): it is
        // cut at the window, not dropped.
        { "MIDI ringing on", true, "CLICK", 20, { "0-16.0 Click ?/?", "16-22 6/8 Acc ?/?", "22.0-26.0 Click ?/?" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        LiveSetBuilder b;
        b.nextPointeeId(100000);
        (c.midi ? b.midi(c.name) : b.audio(c.name)).withClip(clip(0, c.clipEnd, "Click"));
        std::unique_ptr<ALSDocument> doc = b.document();
        const XMLElement track = trackNamed(*doc, c.name);

        const QStringList warnings = rewriteTrack(track, plan, TempoMap {});

        EXPECT_EQ(laneOf(track), c.lane);
        EXPECT_EQ(warnings, c.warnings);
        // The audio lane must not end up holding a MIDI clip, and the MIDI lane must hold some.
        EXPECT_EQ(track.descendants("MidiClip").empty(), !c.midi);
        EXPECT_EQ(testsupport::savedSetFindings(*doc, dir.filePath("out.als")), "");
    }
}

} // namespace
