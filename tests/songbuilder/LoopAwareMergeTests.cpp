// The song's stems merged into the song group from a stems folder: which stems, where they go,
// warped and unwarped clips, the clip offset and the copies.
#include "songbuilder/LoopAwareMerge.h"

#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"
#include "support/TrackLookups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

// Merges stem files from a temporary folder into a small in-memory Live set, then reads back the
// tracks, the clips and the copied files. Each merge starts from a new set made by this builder:
// one lane before the song group, one placeholder audio track inside it and one lane after, so
// lost or misplaced tracks show up. The fixture supplies the folders and a basic input; a test
// writes its stems first, changes the input, merges and compares. The folders last for a whole
// test, so merges run in one test share their samples folder.
LiveSetBuilder loopTemplateBuilder()
{
    LiveSetBuilder t;
    t.nextPointeeId(100000);
    t.midi("SECTIONS +CC");
    auto& group = t.group("Song").withColor(7);
    ClipSpec clip = ClipSpec::at(0, 16);
    clip.name = "placeholder";
    t.audio("Track", group.id).withColor(7).routedTo("AudioOut/GroupTrack", "Group").withClip(clip);
    t.midi("After");
    return t;
}

using testsupport::valueText;

class LoopAwareMergeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString stems() const { return dir.filePath("Stems"); }
    QString samples() const { return dir.filePath("Project/_MultiTracks"); }
    void stem(const QString& name, double seconds = 1) { testsupport::writeWav(stems() + "/" + name, seconds); }

    LoopMergeInput input() const
    {
        LoopMergeInput in;
        in.stemsFolder = stems();
        in.samplesFolder = samples();
        in.song.title = "Grace";
        in.song.bpm = 120;
        // Channels count from one here but from zero in the routing targets: mono(3) shows up as
        // AudioOut/External/M2 and mono(4) as M3.
        in.clickOutput = AudioOutput::mono(3);
        in.guideOutput = AudioOutput::mono(4);
        return in;
    }

    // "name target speaker" of every track after the group.
    static std::vector<std::string> view(LoadedSet& set)
    {
        std::vector<std::string> out;
        for (const XMLElement& track : set.doc().liveSet().firstChild("Tracks").childElements())
            out.push_back(tressom::ss(trackName(track)) + " " + valueText(track, "DeviceChain/AudioOutputRouting/Target") + " "
                + valueText(track, "DeviceChain/Mixer/Speaker/Manual"));
        return out;
    }
    static XMLElement clipOf(LoadedSet& set, const QString& name)
    {
        // The first track with exactly this name counts. If there is none the result is an empty
        // element, so a caller has to test it before reading values.
        for (const XMLElement& track : set.doc().liveSet().firstChild("Tracks").childElements())
            if (trackName(track) == name)
                return track.firstDescendant("AudioClip");
        return {};
    }
};

TEST_F(LoopAwareMergeTest, WhichStemsAndWhere)
{
    // The name decides what is a stem: .DS_Store and notes.txt are written by the same helper as
    // the rest, yet no expected list has them.
    for (const char* name : { "Bass.wav", "click.wav", "Guide.aif", ".DS_Store", "notes.txt", "Click Guide.wav" })
        stem(name);
    struct Case {
        const char* what;
        std::optional<StemKeep> clickKeep;
        std::optional<StemKeep> guideKeep;
        bool leaveOutClick;
        bool leaveOutGuide;
        std::vector<std::string> tracks;
    };
    // Click Guide fits both words, and the settings decide. Without a guide keep it goes with the
    // click: muted on M2 in the first case, dropped in the next two. With a guide keep it is an
    // ordinary stem, so it stays in the group even where click stems are left out. Stems with a
    // keep stand ahead of the ordinary ones.
    const std::vector<Case> cases {
        { "click kept muted", StemKeep::muted, std::nullopt, false, false,
            { "SECTIONS +CC AudioOut/Main true", "Grace AudioOut/None true", "Click Guide AudioOut/External/M2 false",
                "click AudioOut/External/M2 false", "Bass AudioOut/GroupTrack true", "Guide AudioOut/GroupTrack true",
                "After AudioOut/Main true" } },
        { "click left out by its keep", StemKeep::leaveOut, std::nullopt, false, false,
            { "SECTIONS +CC AudioOut/Main true", "Grace AudioOut/None true", "Bass AudioOut/GroupTrack true",
                "Guide AudioOut/GroupTrack true", "After AudioOut/Main true" } },
        { "leave-out switches without keeps", std::nullopt, std::nullopt, true, true,
            { "SECTIONS +CC AudioOut/Main true", "Grace AudioOut/None true", "Bass AudioOut/GroupTrack true", "After AudioOut/Main true" } },
        { "a guide keep: Click Guide is an ordinary stem", std::nullopt, StemKeep::playing, true, false,
            { "SECTIONS +CC AudioOut/Main true", "Grace AudioOut/None true", "Guide AudioOut/External/M3 true",
                "Bass AudioOut/GroupTrack true", "Click Guide AudioOut/GroupTrack true", "After AudioOut/Main true" } },
    };
    for (const Case& c : cases) {
        LoadedSet set(loopTemplateBuilder().document());
        LoopMergeInput in = input();
        in.clickKeep = c.clickKeep;
        in.guideKeep = c.guideKeep;
        in.leaveOutClickStems = c.leaveOutClick;
        in.leaveOutGuideStems = c.leaveOutGuide;
        mergeSongTracksWithLoops(set, in);
        EXPECT_EQ(view(set), c.tracks) << c.what;
        EXPECT_EQ(testsupport::liveInvariantFindings(set.doc()), "") << c.what;
    }
    // Only the chosen stems were copied.
    QStringList copied = QDir(samples()).entryList(QDir::Files);
    // The four cases share one folder, so the list is the union of their copies; click comes from
    // the first case alone. The sort is case-sensitive, which puts the lower-case click last.
    copied.sort();
    EXPECT_EQ(copied, (QStringList { "Bass | Grace.wav", "Click Guide | Grace.wav", "Guide | Grace.aif", "click | Grace.wav" }));
}

TEST_F(LoopAwareMergeTest, ClipsWarpedUnwarpedAndMoved)
{
    stem("Bass.wav", 10);
    struct Case {
        const char* what;
        std::vector<WarpMarker> markers;
        double bpm;
        // Seconds into the audio, while clipOffset is in beats and moves the clip's start and end
        // but not its loop.
        double startOffset;
        double clipOffset;
        std::string warped;
        std::string time;
        std::string currentEnd;
        // Loop bounds are in beats for a warped clip and in seconds for an unwarped one, so the
        // same ten-second stem ends at 20 or at 10.
        std::string loopStart;
        std::string loopEnd;
    };
    // A marker is a second and its beat. Past the last one the rate of the last two goes on:
    // second 1 at beat 1 and second 3 at beat 5 give 2 beats a second, so the 7 seconds left end
    // at 5 + 14 = 19. Unwarped clips go by the tempo: 10 seconds at 96 are 16 beats, from beat 8
    // to 24. Tempo 0 counts as 120, so the 7.5 seconds after the start offset make 15 beats.
    const std::vector<Case> cases {
        { "two markers", { { 0, 0 }, { 2, 4 } }, 120, 0, 0, "true", "0", "20", "0", "20" },
        { "the last two markers give the rate", { { 0, 0 }, { 1, 1 }, { 3, 5 } }, 120, 0, 0, "true", "0", "19", "0", "19" },
        { "no markers, tempo 0, start offset", {}, 0, 2.5, 0, "false", "0", "15", "2.5", "10" },
        { "a clip offset moves the clip", {}, 96, 0, 8, "false", "8", "24", "0", "10" },
        { "markers going back leave the clip unwarped", { { 0, 0 }, { 2, 4 }, { 1, 6 } }, 120, 0, 0, "false", "0", "20", "0", "10" },
        { "a marker that is not finite too", { { 0, 0 }, { NAN, 4 } }, 120, 0, 0, "false", "0", "20", "0", "10" },
    };
    for (const Case& c : cases) {
        LoadedSet set(loopTemplateBuilder().document());
        LoopMergeInput in = input();
        in.song.bpm = c.bpm;
        in.warpMarkers = c.markers;
        in.startOffset = c.startOffset;
        in.clipOffset = c.clipOffset;
        in.warpModes = { { "Bass", 6 } };
        mergeSongTracksWithLoops(set, in);
        const XMLElement clip = clipOf(set, "Bass");
        ASSERT_TRUE(clip) << c.what;
        EXPECT_EQ(valueText(clip, "IsWarped"), c.warped) << c.what;
        EXPECT_EQ(clip.attributeValue("Time").value_or("-"), c.time) << c.what;
        EXPECT_EQ(valueText(clip, "CurrentEnd"), c.currentEnd) << c.what;
        EXPECT_EQ(valueText(clip, "Loop/LoopStart"), c.loopStart) << c.what;
        EXPECT_EQ(valueText(clip, "Loop/HiddenLoopStart"), c.loopStart) << c.what;
        EXPECT_EQ(valueText(clip, "Loop/LoopEnd"), c.loopEnd) << c.what;
        if (c.warped == "true") {
            EXPECT_EQ(valueText(clip, "WarpMode"), "6") << c.what;
            EXPECT_EQ(clip.firstChild("WarpMarkers").children("WarpMarker").size(), c.markers.size()) << c.what;
        }
        EXPECT_EQ(testsupport::liveInvariantFindings(set.doc()), "") << c.what;
    }
}

TEST_F(LoopAwareMergeTest, ColoursNamesAndCopies)
{
    stem("Bass.wav");
    stem("Keys.wav");
    QDir().mkpath(samples());
    // A copy already there stays as it is, and the track gives its own size.
    {
        // The inner scope closes the file, so its four bytes are on disk before the merge reads
        // the size.
        QFile kept(samples() + "/Keys | AC_DC.wav");
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
    }
    LoadedSet set(loopTemplateBuilder().document());
    LoopMergeInput in = input();
    in.song.title = "AC/DC";
    // Both colours lie out of range and are pulled to the nearest end: -3 gives 0 and 80 gives 69.
    in.colors = { { "Bass", -3 }, { "Keys", 80 } };
    // Names are trimmed, and a blank one leaves the stem's own name, so Keys gains only the
    // no-shift tag.
    in.trackNames = { { "Bass", "  Low End " }, { "Keys", "  " } };
    in.noShiftStems = { "Keys" };
    mergeSongTracksWithLoops(set, in);
    QFile kept(samples() + "/Keys | AC_DC.wav");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    EXPECT_TRUE(QFileInfo::exists(samples() + "/Bass | AC_DC.wav"));

    std::map<std::string, std::string> seen;
    for (const XMLElement& track : set.doc().liveSet().firstChild("Tracks").childElements())
        seen[tressom::ss(trackName(track))] = valueText(track, "Color") + " " + valueText(track.firstDescendant("FileRef"), "OriginalFileSize") + " "
            + valueText(track.firstDescendant("FileRef"), "RelativePath") + " " + valueText(track.firstDescendant("AudioClip"), "Name");
    // Only the colour is compared. A missing track would give an empty entry here and fail the
    // check.
    EXPECT_EQ(seen["Low End"].substr(0, 2), "0 ");
    // The slash of the title becomes an underscore in the file name but stays in the clip's name.
    EXPECT_EQ(seen["Keys [noshift]"], "69 4 _MultiTracks/Keys | AC_DC.wav Keys | AC/DC");
}

} // namespace
