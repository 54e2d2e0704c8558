/*
 * Checks how rewriteTempoLane changes the clips on tempo and time signature tracks to match a
 * click loop that has its own tempo or meter. Each test builds a small set, runs the rewrite with
 * a hand-made plan whose loop covers output beats 64 to 80, and reads the clips back. Clips are
 * picked by track name and by where they start, so those outside the loop must come through
 * unchanged.
 */
#include "render/RenderTempoLanes.h"

#include "document/ALSDocument.h"
#include "document/SectionSplice.h"
#include "support/RenderedTracks.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

using testsupport::clipsOf;

// A click loop whose window covers output beats 64 to 80.
Plan loopAt64(std::optional<double> bpm, std::optional<TimeSignature> meter)
{
    Plan plan;
    // The source window 48 to 64 is 16 beats long, and placed at 64 it ends at 80. The plain
    // window before it gives the tests a stretch that must stay untouched.
    plan.segments = { Segment { 0, 64, 0 }, Segment { 48, 64, 64, true, bpm, meter, false } };
    return plan;
}

// A TEMPO clip with markers (0 beats, 0 s) and (16 beats, 8 s).
ClipSpec tempoClip(double start, const std::string& name = "120")
{
    ClipSpec c = ClipSpec::spanning(start, start + 16, name);
    // Each marker is given as seconds, then beats, so 16 beats in 8 seconds is 120 BPM.
    c.warpMarkers = { { 0, 0 }, { 8, 16 } };
    return c;
}

std::string secondMarker(const XMLElement& clip)
{
    const std::vector<XMLElement> markers = clip.descendants("WarpMarker");
    return markers.size() < 2 ? "none" : markers[1].attributeValue("SecTime").value_or("?");
}

TEST(RenderTempoLanes, TempoClipsInsideALoopPlayItsTempo)
{
    struct Case {
        double bpm;
        const char* name;
        const char* secTime;
    };
    // The second marker stays at beat 16 and only its time changes: 16 * 60 / 90 = 10.67 seconds,
    // and 16 * 60 / 92.5 = 10.38.
    for (const Case& c : { Case { 90, "90 BPM", "10.666666666666666" }, Case { 92.5, "92.5 BPM", "10.378378378378379" } }) {
        LiveSetBuilder b;
        b.audio("TEMPO").withClip(tempoClip(64));
        const std::unique_ptr<ALSDocument> doc = b.document();
        rewriteTempoLane(doc->root(), loopAt64(c.bpm, std::nullopt), std::nullopt);
        const XMLElement clip = clipsOf(*doc, "TEMPO").front();
        EXPECT_EQ(clip.value("Name"), c.name);
        EXPECT_EQ(secondMarker(clip), c.secTime);
        // The first marker is where the tempo starts from.
        EXPECT_EQ(clip.descendants("WarpMarker").front().attributeValue("SecTime"), "0");
    }
}

TEST(RenderTempoLanes, WhichClipsAndLanesTheLoopsTempoReaches)
{
    LiveSetBuilder b;
    // A start within 5e-7 beats of an edge counts as on it. The first clip is therefore inside the
    // loop although it starts before 64, and the second is outside although it starts before 80.
    b.audio("TEMPO")
        .withClip(tempoClip(64 - 5e-7, "just before the start"))
        .withClip(tempoClip(80 - 5e-7, "just before the end"))
        .withClip(tempoClip(80, "at the end"));
    b.midi("TEMPO midi").withClip(ClipSpec::spanning(64, 80, "midi"));
    // The track name has to begin with "tempo" in either case: "Tempo map" is reached and "My
    // tempo" is not.
    b.audio("Tempo map").withClip(tempoClip(64, "map"));
    b.audio("My tempo").withClip(tempoClip(64, "mine"));
    ClipSpec single = tempoClip(70, "single");
    single.warpMarkers.resize(1);
    b.audio("TEMPO single").withClip(single);
    const std::unique_ptr<ALSDocument> doc = b.document();
    XMLElement leader = clipsOf(*doc, "TEMPO single").front().firstChild("IsSongTempoLeader");
    leader.setAttribute("Value", "true");
    const std::string midiBefore = clipsOf(*doc, "TEMPO midi").front().value("Name").value();

    rewriteTempoLane(doc->root(), loopAt64(90, std::nullopt), std::nullopt);

    std::vector<std::string> names;
    for (const XMLElement& c : clipsOf(*doc, "TEMPO"))
        names.push_back(c.value("Name").value_or("?"));
    EXPECT_EQ(names, (std::vector<std::string> { "90 BPM", "just before the end", "at the end" }));
    EXPECT_EQ(clipsOf(*doc, "TEMPO midi").front().value("Name"), midiBefore);
    EXPECT_EQ(clipsOf(*doc, "Tempo map").front().value("Name"), "90 BPM");
    EXPECT_EQ(clipsOf(*doc, "My tempo").front().value("Name"), "mine");
    // One marker gives no tempo of its own: the clip stops leading the song's tempo instead.
    const XMLElement one = clipsOf(*doc, "TEMPO single").front();
    EXPECT_EQ(one.value("Name"), "single");
    EXPECT_EQ(one.value("IsSongTempoLeader"), "false");
    EXPECT_EQ(one.descendants("WarpMarker").size(), 1u);
}

TEST(RenderTempoLanes, TimeSigClipsOfAnyKindInsideALoopNameItsMeter)
{
    LiveSetBuilder b;
    b.midi("TIME SIG").withClip(ClipSpec::spanning(0, 64, "4/4")).withClip(ClipSpec::spanning(64, 80, "4/4"));
    // A time signature clip on an audio track is renamed too, whereas the tempo rewrite above
    // leaves a MIDI track alone.
    b.audio("Time Sig audio").withClip(ClipSpec::spanning(72, 80, "4/4"));
    const std::unique_ptr<ALSDocument> doc = b.document();

    rewriteTempoLane(doc->root(), loopAt64(std::nullopt, TimeSignature { 7, 8 }), std::nullopt);

    EXPECT_EQ(clipsOf(*doc, "TIME SIG")[0].value("Name"), "4/4");
    EXPECT_EQ(clipsOf(*doc, "TIME SIG")[1].value("Name"), "7/8");
    EXPECT_EQ(clipsOf(*doc, "Time Sig audio")[0].value("Name"), "7/8");
}

} // namespace
