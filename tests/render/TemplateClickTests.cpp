// A click loop of its own meter that the song's audio click cannot play gets the tracks
// template's MIDI click lane; without a lane to lend, the set stays as it was and the loop is
// told of.
#include "render/TemplateClick.h"

#include "document/ALSDocument.h"
#include "document/TemplateResources.h"
#include "render/RenderDriver.h"
#include "support/LiveSetBuilder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ArrangementRenderer;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

PlacedSection placed(double beat, double end, int64_t mapIndex, const char* name)
{
    PlacedSection p;
    p.name = QString::fromLatin1(name);
    p.beat = beat;
    p.endBeat = end;
    p.mapIndex = mapIndex;
    p.srcBeat = mapIndex < 0 ? -1 : beat;
    return p;
}

// Intro 0-16, two bars of 6/8 ("Six") at 16, the Verse after them at 22.
Plan sixAfterTheIntro()
{
    Plan plan;
    Segment intro { 0, 16, 0 };
    Segment six { 10, 16, 16, true, std::nullopt, TimeSignature { 6, 8 } };
    Segment verse { 16, 1e9, 22 };
    plan.segments = { intro, six, verse };
    plan.placed = { placed(0, 16, 0, "Intro"), placed(16, 22, -1, "Six"), placed(22, 38, 1, "Verse") };
    plan.sourceEnd = 32;
    plan.outputEnd = 38;
    return plan;
}

// A song whose click is an audio clip that does not loop, and nothing else.
std::unique_ptr<ALSDocument> audioClickSong(const QString& folder)
{
    LiveSetBuilder b;
    b.audio("Click").withSends({ "1" }).withClip(ClipSpec::at(0, 32));
    b.returnTrack("Verb").withSends({ "1" });
    return ALSDocument::load(b.write(folder + QStringLiteral("/Song.als")));
}

// "<name> <start>-<end>" of each arrangement clip of the MIDI lanes named CLICK.
std::vector<std::string> midiClicks(const ALSDocument& document)
{
    std::vector<std::string> out;
    for (const XMLElement& track : document.liveSet().firstChild("Tracks").children("MidiTrack"))
        if (track.value("Name/EffectiveName") == std::optional<std::string>("CLICK"))
            for (const XMLElement& clip : track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events").childElements())
                out.push_back(clip.value("Name").value_or("") + " " + clip.value("CurrentStart").value_or("") + "-"
                    + clip.value("CurrentEnd").value_or(""));
    return out;
}

TEST(TemplateClick, TheLoopGetsTheTemplatesMidiClickOfItsMeter)
{
    QTemporaryDir dir;
    const std::unique_ptr<ALSDocument> song = audioClickSong(dir.path());
    const Plan plan = sixAfterTheIntro();
    EXPECT_EQ(rewriteDocument(plan, song->root(), TempoMap::constant(120)), QStringList {});
    EXPECT_EQ(midiClicks(*song), std::vector<std::string> { "6/8 Acc 16-22" });
    const std::vector<XMLElement> tracks = song->liveSet().firstChild("Tracks").childElements();
    // Before the returns, with a send for each.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_TRUE(tracks[1].is("MidiTrack"));
    EXPECT_EQ(tracks[1].element("DeviceChain/Mixer/Sends").children("TrackSendHolder").size(), 1u);
    EXPECT_TRUE(unclickedLoops(song->root(), plan, { { 1, QStringLiteral("Click") } }).empty());
}

TEST(TemplateClick, WithoutALaneToLendTheSetStaysAndTheLoopIsToldOf)
{
    QTemporaryDir dir;
    const std::unique_ptr<ALSDocument> song = audioClickSong(dir.path());
    const Plan plan = sixAfterTheIntro();
    // The audio click cut along the plan: nothing of it plays in the loop.
    const XMLElement click = song->liveSet().firstChild("Tracks").firstChild("AudioTrack");
    const std::vector<SilentClickLoop> silent = rewriteTrackClips(click, plan, TempoMap::constant(120));
    EXPECT_EQ(silent, (std::vector<SilentClickLoop> { { 1, QStringLiteral("Click") } }));
    EXPECT_EQ(unclickedLoops(song->root(), plan, silent), std::vector<size_t> { 1 });
    const QString before = QString::fromStdString(song->xmlText());
    // The song itself has no MIDI click lane; a file that is no set has none either.
    EXPECT_EQ(templateClickLane(dir.filePath(QStringLiteral("Song.als"))), nullptr);
    EXPECT_EQ(templateClickLane(dir.filePath(QStringLiteral("Missing.als"))), nullptr);
    EXPECT_FALSE(addTemplateClick(song->root(), plan, { 1 }, nullptr));
    EXPECT_EQ(QString::fromStdString(song->xmlText()), before);
    // A loop without a meter of its own takes no template click.
    Plan plain = plan;
    plain.segments[1].meterOverride.reset();
    EXPECT_FALSE(addTemplateClick(song->root(), plain, { 1 }, templateClickLane(MultiTracksImporter::tracksTemplateURL())));
    EXPECT_EQ(QString::fromStdString(song->xmlText()), before);
    EXPECT_EQ(silentClickLoopWarning(plan, { 1, QStringLiteral("Click") }),
        QStringLiteral("the click loop \"Six\" has no click on the audio track \"Click\""));
    EXPECT_TRUE(isSilentClickLoopWarning(silentClickLoopWarning(plan, { 1, QStringLiteral("Click") })));
    EXPECT_FALSE(isSilentClickLoopWarning(QStringLiteral("\"Six\" is trimmed away to nothing and was skipped")));
}

} // namespace
