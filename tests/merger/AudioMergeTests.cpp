#include "document/ALSDocument.h"
#include "merger/AudioClipFixtures.h"
#include "merger/ClipFitting.h"
#include "merger/MergeDriver.h"
#include "merger/NativeTempo.h"
#include "merger/Transposition.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace audiofixtures;
using namespace testsupport;

namespace {

XMLElement clipStartingAt(const XMLElement& track, double start)
{
    for (const XMLElement& clip : audioClipsOf(track))
        if (std::abs(number(clip.value("CurrentStart")) - start) < 1e-9)
            return clip;
    return {};
}

} // namespace

// Three songs on a grouped template whose tracks the songs share. The second overlaps the first
// by two bars with a crossfade; the first song's stems, cut at its SONG END, fade out over the
// zone and the second's start where they end. The third overlaps the second by two bars: the
// second song's Keys run on past the third song's start and keep their speed there; the third
// song's Keys were switched to warped for a pitch shift and end with their 6 s sample. The built
// set keeps no mark and every marker list ascends.
TEST(AudioMerge, CrossfadeAndHeldClipsOnAGroupedTemplate)
{
    MergeRun run;
    const QString samples = QDir(run.folder()).filePath(QStringLiteral("Samples/"));
    const std::string keys = writeWav(samples + "Keys.wav", 60).toStdString();
    const std::string pad = writeWav(samples + "Pad.wav", 60).toStdString();
    const std::string vox = writeWav(samples + "Vox.wav", 6).toStdString();

    LiveSetBuilder layout;
    const int64_t band = layout.group("Band").id;
    layout.audio("Keys", band);
    layout.audio("Pad", band);
    layout.returnTrack("A-Reverb");

    LiveSetBuilder first;
    first.tempo(120);
    int64_t group = first.group("Band").id;
    first.audio("Keys", group).withClip(warpedClip(0, 40, keys));
    first.audio("Pad", group).withClip(unwarpedClip(0, 40, pad));
    first.locator(0, "Intro").locator(32, "SONG END");

    LiveSetBuilder second;
    second.tempo(100);
    group = second.group("Band").id;
    // A marker on the bar line where the zone ends: the cut lands on it.
    ClipSpec secondKeys = warpedClip(0, 40, keys);
    secondKeys.warpMarkers = { { 0, 0 }, { 4, 8 }, { 20, 40 } };
    second.audio("Keys", group).withClip(secondKeys);
    second.audio("Pad", group).withClip(unwarpedClip(0, 32, pad));
    second.locator(0, "Intro").locator(32, "Outro");

    LiveSetBuilder third;
    third.tempo(140);
    group = third.group("Band").id;
    third.audio("Keys", group).withClip(warpedClip(16, 32, vox));
    third.locator(0, "Intro").locator(32, "Outro");
    std::string thirdXml = third.xml();
    const size_t clipAt = thirdXml.find("<AudioClip ");
    ASSERT_NE(clipAt, std::string::npos);
    thirdXml.insert(clipAt + 11, std::string(nativeWarpMark) + "=\"0\" ");

    MergeRequest r;
    r.templatePath = run.write(layout, "Grouped");
    r.templateSharesTracks = true;
    r.songs.push_back(SongSpec(run.write(first, "One"), 0, QStringLiteral("One"), std::nullopt, SongTransition::gap(0)));
    r.songs.push_back(SongSpec(run.write(second, "Two"), 0, QStringLiteral("Two"), std::nullopt, SongTransition::overlap(2, true)));
    r.songs.push_back(SongSpec(writeGzip(QDir(run.folder()).filePath("Three.als"), thirdXml), 0, QStringLiteral("Three"),
                               std::nullopt, SongTransition::overlap(2, false)));
    std::unique_ptr<ALSDocument> set = run.merge(r, true);
    const XMLElement tracks = set->liveSet().firstChild("Tracks");
    const XMLElement keysTrack = trackNamed(*set, "Keys");
    const XMLElement padTrack = trackNamed(*set, "Pad");
    ASSERT_TRUE(keysTrack);
    ASSERT_TRUE(padTrack);

    // Song two starts at 24: the zone runs from 24 to 32.
    const XMLElement keysOut = clipStartingAt(keysTrack, 0);
    const XMLElement padOut = clipStartingAt(padTrack, 0);
    ASSERT_TRUE(keysOut && padOut);
    EXPECT_EQ(number(keysOut.value("CurrentEnd")), 32);
    EXPECT_EQ(number(padOut.value("CurrentEnd")), 32);
    EXPECT_EQ(number(fadeValue(keysOut, "FadeOutLength")), 8);
    // Eight beats at song two's 100 bpm.
    EXPECT_NEAR(number(fadeValue(padOut, "FadeOutLength")), 4.8, 1e-9);
    const XMLElement keysIn = clipStartingAt(keysTrack, 32);
    const XMLElement padIn = clipStartingAt(padTrack, 32);
    ASSERT_TRUE(keysIn && padIn);
    for (const XMLElement& in : { keysIn, padIn }) {
        EXPECT_EQ(fadeValue(in, "FadeInLength"), "0");
        EXPECT_EQ(fadeValue(in, "CrossfadeInState"), "1");
    }

    // Song two ends with its clips at 64; song three starts two bars before, at 56, inside song
    // two's Keys clip: held there.
    const std::vector<std::pair<double, double>> held = markerTimes(keysIn);
    EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](const auto& m) { return std::abs(m.second - 24) < 1e-9; }));
    EXPECT_EQ(number(keysIn.value("CurrentEnd")), 64);

    // The marked clip at 72 ends with its 6 s sample at 140 bpm: 14 beats.
    const XMLElement marked = clipStartingAt(keysTrack, 72);
    ASSERT_TRUE(marked);
    EXPECT_NEAR(number(marked.value("CurrentEnd")), 86, 1e-9);
    EXPECT_EQ(set->xmlText().find(nativeWarpMark), std::string::npos);
}

// A drum clip that loops a 16-beat bar pattern (an 8 s file at 120 bpm) over 64 beats plays the
// loop to its end in the built set: alone, as the outgoing or the incoming clip of a crossfade,
// and unwarped in a transposed song, where it is warped at the tempo at its start.
TEST(AudioMerge, LoopedClipsKeepLoopingOverTheirSpan)
{
    struct Song {
        bool looped;
        bool warped;
        double clipStart;
    };
    struct Looped {
        double start;
        double end;
        double loopBeats;
    };
    struct Case {
        const char* what;
        std::vector<Song> songs;
        int64_t semitones;
        // A tempo step from 120 to 150 bpm at beat 32 of every song, when set.
        bool tempoStep;
        std::vector<Looped> looped;
    };
    const Case cases[] = {
        { "alone", { { true, true, 0 } }, 0, false, { { 0, 64, 16 } } },
        { "outgoing in a crossfade", { { true, true, 0 }, { false, true, 0 } }, 0, false, { { 0, 64, 16 } } },
        { "incoming in a crossfade", { { false, true, 0 }, { true, true, 0 } }, 0, false, { { 64, 120, 16 } } },
        { "unwarped at +2", { { true, false, 0 } }, 2, false, { { 0, 64, 16 } } },
        // 8 s at 150 bpm are 20 beats.
        { "unwarped at +2 after a tempo step", { { true, false, 32 } }, 2, true, { { 32, 96, 20 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergeRun run;
        const QString samples = QDir(run.folder()).filePath(QStringLiteral("Samples/"));
        const std::string drums = writeWav(samples + "Drums.wav", 8).toStdString();
        const std::string minute = writeWav(samples + "Minute.wav", 60).toStdString();

        LiveSetBuilder layout;
        layout.audio("Drums", layout.group("Band").id);
        MergeRequest r;
        r.templatePath = run.write(layout, "Grouped");
        r.templateSharesTracks = true;
        for (size_t i = 0; i < c.songs.size(); ++i) {
            const Song& song = c.songs[i];
            const double end = song.clipStart + 64;
            ClipSpec clip = warpedClip(song.clipStart, end, minute);
            if (song.looped) {
                clip.path = drums;
                clip.loopOn = true;
                clip.warped = song.warped;
                clip.loopEnd = song.warped ? 16 : 8;
                clip.warpMarkers = song.warped ? std::vector<WarpMarkerSpec> { { 0, 0 }, { 8, 16 } } : std::vector<WarpMarkerSpec> {};
            }
            LiveSetBuilder set;
            set.tempo(120);
            if (c.tempoStep)
                set.tempoEvent(32, 150);
            set.audio("Drums", set.group("Band").id).withClip(clip);
            set.locator(0, "Intro").locator(end, "End");
            const QString name = QString::number(i + 1);
            r.songs.push_back(SongSpec(run.write(set, name), c.semitones, name, std::nullopt,
                                       i == 0 ? SongTransition::gap(0) : SongTransition::overlap(2, true)));
        }
        std::unique_ptr<ALSDocument> set = run.merge(r, true);
        const XMLElement drumsTrack = trackNamed(*set, "Drums");
        ASSERT_TRUE(drumsTrack);
        for (const Looped& l : c.looped) {
            const XMLElement clip = clipStartingAt(drumsTrack, l.start);
            ASSERT_TRUE(clip) << "no clip at " << l.start;
            EXPECT_EQ(number(clip.value("CurrentEnd")), l.end);
            EXPECT_EQ(clip.value("IsWarped"), "true");
            EXPECT_EQ(clip.value("Loop/LoopOn"), "true");
            EXPECT_EQ(number(clip.value("Loop/LoopStart")), 0);
            for (const char* end : { "LoopEnd", "OutMarker", "HiddenLoopEnd" })
                EXPECT_NEAR(number(clip.firstChild("Loop").value(end)), l.loopBeats, 1e-9) << end;
            // The loop is the whole file at its own speed: second 0 at its start, 8 at its end.
            const MarkerPairs markers = readWarpMarkersByBeat(clip);
            ASSERT_GE(markers.size(), 2u);
            EXPECT_NEAR(markerSecondsAtBeat(markers, 0), 0, 1e-9);
            EXPECT_NEAR(markerSecondsAtBeat(markers, l.loopBeats), 8, 1e-9);
            EXPECT_TRUE(isLoopingClip(clip));
        }
        if (c.songs.size() == 2) {
            // The zone runs from 56 to 64: the outgoing clip fades out over it, the incoming one
            // starts at its end.
            const XMLElement out = clipStartingAt(drumsTrack, 0);
            const XMLElement in = clipStartingAt(drumsTrack, 64);
            ASSERT_TRUE(out && in);
            EXPECT_EQ(number(out.value("CurrentEnd")), 64);
            EXPECT_EQ(number(fadeValue(out, "FadeOutLength")), 8);
            EXPECT_EQ(fadeValue(in, "CrossfadeInState"), "1");
        }
        EXPECT_EQ(set->xmlText().find(nativeWarpMark), std::string::npos);
    }
}
