// Placing a song's guide cues: count-in and section cues from markers, hits heard in composed
// guides by the real matcher and a scripted transcriber, and the placing steps on made-up hits.
#include "sound/SectionCuePlacement.h"

#include "sound/GuideCueMatcher.h"
#include "sound/GuideTranscriber.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

namespace {

using namespace TemplateSongBuilder;
using Points = std::vector<std::pair<double, double>>;
using Markers = std::vector<std::pair<double, QString>>;
using Meters = std::vector<std::pair<double, int64_t>>;

// Places cues on a guide with a steady 120 beats a minute, so a beat lasts 0.5 s and second 6.0 is
// beat 12. Marker cases run the whole placement through placeOn. The Steps cases feed made-up data
// to one step at a time: audio hits are chosen, spoken hits added to them, hits placed on phrases,
// and phrases left over become unnamed cues. The composed guides then take real samples through
// these steps together.
const Points tempo120 { { 0.0, 120.0 } };
// A meter is handed over as one encoded number; the expected cues show 201 giving bars of four
// beats and 200 bars of three.
constexpr int64_t fourFour = 201;
constexpr int64_t threeFour = 200;

using testsupport::soundFixture;

// A scripted transcriber, set through the factory's override for one test.
struct ScriptedTranscriber : GuideTranscriber {
    // Handed back as the transcript whatever guide path is asked for, so a test decides what is
    // heard and when.
    std::vector<SpokenToken> words;
    int calls = 0;
    QStringList context;
    std::optional<std::vector<SpokenToken>> transcribe(const QString&, const QStringList& contextualStrings) override
    {
        // The count shows whether speech ran at all, and the kept context shows which words it was
        // told to expect.
        ++calls;
        context = contextualStrings;
        return words;
    }
};
// Installs the script for as long as the object lives. The factory's function holds its own shared
// pointer to the same transcriber, so the calls and context a test reads here are those of the one
// the placement used.
struct Scripted {
    std::shared_ptr<ScriptedTranscriber> transcriber = std::make_shared<ScriptedTranscriber>();
    explicit Scripted(std::vector<SpokenToken> words)
    {
        transcriber->words = std::move(words);
        GuideTranscriberFactory::setOverride([t = transcriber] { return t; });
    }
    // An empty function takes the override away, so that a later test does not get this script.
    ~Scripted() { GuideTranscriberFactory::setOverride({}); }
};

// Runs the whole placement with the settings these tests share, the steady tempo and a threshold
// of 0.85. Speech is off and the sample family is empty unless a test passes them, which leaves
// the marker cues alone.
std::vector<PlacedCue> placeOn(const QString& guide, const Markers& markers, const Meters& meters, bool speech = false,
    const std::vector<GuidePack::CueSample>& family = {}, const CueProgress& progress = {})
{
    return placeSectionCues(guide, tempo120, markers, meters, speech, family, 0.85f, {}, QStringLiteral("en"), nullptr, QString(),
        progress);
}

using Placed = std::vector<std::pair<QString, double>>;
// Keeps the cues in the order they came, so comparing the result checks that order too.
Placed namesAndBeats(const std::vector<PlacedCue>& cues)
{
    Placed out;
    for (const PlacedCue& c : cues)
        out.emplace_back(c.label, c.beat);
    return out;
}

TEST(SectionCuePlacement, CountInAndSectionsFromMarkers)
{
    QTemporaryDir dir;
    // With no guide to read, the markers are the one source of cues, and they must be placed all
    // the same.
    const QString unreadable = dir.filePath("missing.wav");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Markers markers;
        Meters meters;
        Placed expected;
    };
    // The first section gets a count-in over the two bars before it. For a marker at 16 in 4/4,
    // ONE is at 16 - 8 = 8, TWO half a bar later at 10, the name at 12 and the other counts on the
    // beats after it. Later sections get just their name a bar ahead: 48 - 4 = 44. In 3/4 half a
    // bar is 1.5 beats, so TWO falls on 7.5. With a first marker at 4, ONE and TWO would land on
    // -4 and -2. After the change at 28, Chorus at 40 is named at 37, not 36.
    const std::vector<Case> cases {
        { "4/4", { { 16, "Verse" }, { 48, "Chorus" } }, { { 0, fourFour } },
            { { "ONE", 8 }, { "TWO", 10 }, { "VERSE", 12 }, { "TWO", 13 }, { "THREE", 14 }, { "FOUR", 15 }, { "CHORUS", 44 } } },
        { "3/4", { { 12, "Verse" } }, { { 0, threeFour } },
            { { "ONE", 6 }, { "TWO", 7.5 }, { "VERSE", 9 }, { "TWO", 10 }, { "THREE", 11 } } },
        { "no meter points read as 4/4", { { 16, "Verse" } }, {},
            { { "ONE", 8 }, { "TWO", 10 }, { "VERSE", 12 }, { "TWO", 13 }, { "THREE", 14 }, { "FOUR", 15 } } },
        { "count cues before 0 are dropped", { { 4, "Intro" } }, { { 0, fourFour } },
            { { "INTRO", 0 }, { "TWO", 1 }, { "THREE", 2 }, { "FOUR", 3 } } },
        { "'Count of', beat 0 and beats that are no number are ignored",
            { { 0, "Intro" }, { 8, "COUNT OF" }, { nan, "Bridge" }, { 16, "Verse" }, { 20, "  " } }, { { 0, fourFour } },
            { { "ONE", 8 }, { "TWO", 10 }, { "VERSE", 12 }, { "TWO", 13 }, { "THREE", 14 }, { "FOUR", 15 } } },
        { "markers are taken in beat order", { { 48, "Chorus" }, { 16, "Verse" } }, { { 0, fourFour } },
            { { "ONE", 8 }, { "TWO", 10 }, { "VERSE", 12 }, { "TWO", 13 }, { "THREE", 14 }, { "FOUR", 15 }, { "CHORUS", 44 } } },
        // A corrupt set: the meter decodes to a zero numerator, or a zero denominator.
        { "zero numerator counts as 4/4", { { 16, "Verse" } }, { { 0, -1 } },
            { { "ONE", 8 }, { "TWO", 10 }, { "VERSE", 12 }, { "TWO", 13 }, { "THREE", 14 }, { "FOUR", 15 } } },
        { "zero denominator counts as 4/4", { { 16, "Verse" } }, { { 0, 99 * 63 } },
            { { "ONE", 8 }, { "TWO", 10 }, { "VERSE", 12 }, { "TWO", 13 }, { "THREE", 14 }, { "FOUR", 15 } } },
        { "a section after a meter change takes the bar before it", { { 16, "Verse" }, { 40, "Chorus" } },
            { { 0, fourFour }, { 28, threeFour } },
            { { "ONE", 8 }, { "TWO", 10 }, { "VERSE", 12 }, { "TWO", 13 }, { "THREE", 14 }, { "FOUR", 15 }, { "CHORUS", 37 } } },
        { "no markers, nothing", {}, { { 0, fourFour } }, {} },
    };
    for (const Case& c : cases) {
        const std::vector<PlacedCue> cues = placeOn(unreadable, c.markers, c.meters);
        EXPECT_EQ(namesAndBeats(cues), c.expected) << c.what;
        for (const PlacedCue& cue : cues) {
            EXPECT_TRUE(cue.source == "count" || cue.source == "section") << c.what;
            EXPECT_GE(cue.start, 0.0) << c.what;
            EXPECT_GE(cue.end, cue.start + 0.05) << c.what;
        }
    }
}

TEST(SectionCuePlacement, CountAndFirstSectionSpans)
{
    QTemporaryDir dir;
    const std::vector<PlacedCue> cues = placeOn(dir.filePath("missing.wav"), { { 16, "Verse" }, { 48, "Chorus" } }, { { 0, fourFour } });
    ASSERT_EQ(cues.size(), 7u);
    // ONE and TWO last a second; the counts and the first section last one beat (0.5 s at 120).
    const std::vector<std::pair<double, double>> spans { { 4.0, 5.0 }, { 5.0, 6.0 }, { 6.0, 6.5 }, { 6.5, 7.0 }, { 7.0, 7.5 },
        { 7.5, 8.0 }, { 22.0, 23.0 } };
    // Seconds are beats halved: ONE on beat 8 starts at 4.0 and CHORUS on beat 44 at 22.0.
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_DOUBLE_EQ(cues[i].start, spans[i].first) << i;
        EXPECT_DOUBLE_EQ(cues[i].end, spans[i].second) << i;
    }
}

TEST(SectionCuePlacementSteps, AudioAndSpokenHits)
{
    using GuideCueMatcher::Detection;
    // BUILD and DRUMS IN are too close to both stay, so the better score decides. HITS misses the
    // threshold by 0.01, while KEYS sits right on it.
    const std::vector<GuideHit> audio = audioHits(
        { { "BUILD", 10.0, 0.90f, 0.5 }, { "DRUMS IN", 10.4, 0.95f, 0.5 }, { "HITS", 20.0, 0.84f, 0.5 }, { "KEYS", 30.0, 0.85f, 0.5 } },
        0.85f);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0], (GuideHit { "DRUMS IN", 10.4, 0.5, "audio", 0.95f })) << "of two 0.4 s apart, the higher";
    EXPECT_EQ(audio[1].name, "KEYS") << "at the threshold is enough";

    struct Case {
        const char* what;
        double spokenAt;
        const char* name;
        bool kept;
    };
    // The audio hits stand at 10.4 and 30.0, so just the first is near. At 0.5 s a beat, 1.5 s is
    // 3 beats, too close for the same cue, and 2.5 s is 5 beats, far enough. Another cue is free
    // to follow after 1.5 s, but 0.69 s falls under the gap asked of all hits.
    const std::vector<Case> cases {
        { "3 beats after an audio hit of the same cue", 10.4 + 1.5, "DRUMS IN", false },
        { "5 beats after it", 10.4 + 2.5, "DRUMS IN", true },
        { "a name agreeing word for word with the audio hit", 10.4 + 1.5, "DRUMS", false },
        { "another cue 3 beats after", 10.4 + 1.5, "BUILD", true },
        { "closer than 0.7 s to any hit", 10.4 + 0.69, "BUILD", false },
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, since addSpokenHits adds to the list it is given.
        std::vector<GuideHit> hits = audio;
        addSpokenHits(hits, { { QString::fromLatin1(c.name), c.spokenAt } }, tempo120);
        EXPECT_EQ(hits.size(), audio.size() + (c.kept ? 1 : 0)) << c.what;
        // A spoken hit has no match score, so it carries 0, and it gets a length of 0.8 s.
        if (c.kept)
            EXPECT_EQ(hits.back(), (GuideHit { c.name, c.spokenAt, 0.8, "speech", 0 })) << c.what;
    }
}

TEST(SectionCuePlacementSteps, PlacingHitsOnPhrases)
{
    const std::vector<GuideSlicer::Phrase> phrases { { 10.3, 13.0 }, { 20.0, 20.6 }, { 30.0, 31.0 } };
    struct Case {
        const char* what;
        GuideHit hit;
        std::vector<double> reserved;
        std::optional<std::pair<double, double>> span; // start, end when placed
    };
    // On a phrase, a cue ends 2 s after its start or with the phrase, whichever comes first: from
    // 10.3 that is 12.3, but from 11.2 it is 13.0, since 13.2 lies beyond the phrase. An audio hit
    // 0.5 s into the phrase moves back to its start; one 0.9 s in stays put. Reserved values are
    // beats, not seconds: 40.0 s is beat 80, so 80.9 is too near and 81.0 is a full beat off.
    const std::vector<Case> cases {
        { "spoken inside a phrase: at its start, 2 s at most", { "BUILD", 10.5, 0.8, "speech", 0 }, {}, { { 10.3, 12.3 } } },
        { "audio near the phrase start: at the start", { "BUILD", 10.8, 0.5, "audio", 0.9f }, {}, { { 10.3, 12.3 } } },
        { "audio well inside: its own time", { "BUILD", 11.2, 0.5, "audio", 0.9f }, {}, { { 11.2, 13.0 } } },
        { "the phrase end is the limit", { "BUILD", 20.1, 0.8, "speech", 0 }, {}, { { 20.0, 20.6 } } },
        { "no phrase near: its own duration", { "BUILD", 40.0, 0.8, "speech", 0 }, {}, { { 40.0, 40.8 } } },
        { "no phrase, a duration too short: one second", { "BUILD", 40.0, 0.01, "audio", 0.9f }, {}, { { 40.0, 41.0 } } },
        { "a phrase start 1 s away snaps", { "BUILD", 29.0, 0.8, "speech", 0 }, {}, { { 30.0, 31.0 } } },
        { "within a beat of a reserved beat", { "BUILD", 40.0, 0.8, "speech", 0 }, { 80.9 }, std::nullopt },
        { "a beat from a reserved beat is far enough", { "BUILD", 40.0, 0.8, "speech", 0 }, { 81.0 }, { { 40.0, 40.8 } } },
    };
    for (const Case& c : cases) {
        std::vector<PlacedCue> cues;
        const std::vector<double> used = placeHits(cues, c.reserved, { c.hit }, phrases, tempo120);
        if (!c.span) {
            EXPECT_TRUE(cues.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(cues.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(cues[0].start, c.span->first) << c.what;
        EXPECT_DOUBLE_EQ(cues[0].end, c.span->second) << c.what;
        EXPECT_EQ(cues[0].source, c.hit.source) << c.what;
    }

    // A second hit of one name within 4 beats is dropped; the hits are placed in time order.
    std::vector<PlacedCue> cues;
    // Taken by time, 29.9 comes first and snaps to the phrase at 30.0, which is beat 60. The hit
    // at 31.0 follows about two beats later and is dropped although it is spelled Build, so case
    // must not tell names apart. The hit at 40.0 has no phrase near and stays on beat 80.
    placeHits(cues, {}, { { "Build", 31.0, 0.8, "speech", 0 }, { "BUILD", 40.0, 0.8, "speech", 0 }, { "BUILD", 29.9, 0.8, "speech", 0 } },
        phrases, tempo120);
    EXPECT_EQ(namesAndBeats(cues), (Placed { { "BUILD", 60 }, { "BUILD", 80 } }));
}

TEST(SectionCuePlacementSteps, UnnamedPhrases)
{
    std::vector<PlacedCue> cues { { 5.0, 6.0, 10.0, "BUILD", "speech", 0 } };
    // At 120 bpm a beat is 0.5 s.
    const std::vector<GuideSlicer::Phrase> phrases { { 0.1, 1.0 }, { 2.0, 2.5 }, { 2.85, 3.2 }, { 3.3, 3.4 }, { 5.5, 5.9 }, { 8.0, 8.5 },
        { 8.85, 9.3 }, { 12.0, 12.5 } };
    // The gap between phrases is counted in beats: 2.85 - 2.0 = 0.85 s is 1.7 beats. The phrase at
    // 8.0 is far from the last one taken and becomes beat 16.
    addUnnamedPhrases(cues, phrases, { 12.0 }, 0.2, tempo120);
    // 0.1: before the start; 2.85 and 8.85: under 2 beats after the one before; 3.3: too
    // short; 5.5: under a cue; 12.0: a phrase already used by a hit.
    EXPECT_EQ(namesAndBeats(cues), (Placed { { "BUILD", 10 }, { "", 4 }, { "", 16 } }));
    // New cues go behind those already in the list and are not sorted in, so BUILD stays first and
    // the phrase at 2.0 is the second entry.
    EXPECT_EQ(cues[1].source, "none");
    EXPECT_DOUBLE_EQ(cues[1].end, 2.5);
}

// A 16 kHz guide of quiet noise with the given recordings placed at the given seconds.
QString composeGuide(const QString& path, double seconds, const std::vector<std::pair<double, QString>>& words)
{
    std::vector<float> samples(size_t(seconds * 16000));
    // A fixed seed gives the same noise on each run, so phrase detection and matching work on the
    // same samples.
    uint32_t noise = 12345;
    for (float& s : samples) {
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits make a fraction from 0 to just under 1; centred and scaled, the noise
        // stays within 0.001 of zero.
        s = 0.002f * (float(noise >> 8) / float(1u << 24) - 0.5f);
    }
    for (const auto& [at, file] : words) {
        const std::vector<float> word = *GuideCueMatcher::loadMono16k(file);
        // The word is added onto the noise from its own sample on, 6.0 s being sample 96000, and
        // what would run past the end of the guide is cut off.
        for (size_t i = 0; i < word.size() && size_t(at * 16000) + i < samples.size(); ++i)
            samples[size_t(at * 16000) + i] += word[i];
    }
    return testsupport::writeFrames(path, 16000, 1, int64_t(samples.size()), [&](int64_t f, int) { return samples[size_t(f)]; });
}

TEST(SectionCuePlacement, FindsDrumsInInAComposedGuide)
{
    QTemporaryDir dir;
    const QString guide = composeGuide(dir.filePath("guide.wav"), 24.0, { { 6.0, soundFixture("word-drums-in.wav") } });
    // DRUMS IN is the very recording laid into the guide; the other sample is a word that is not
    // in it and must not be reported.
    const std::vector<GuidePack::CueSample> family { { "DRUMS IN", soundFixture("word-drums-in.wav") }, { "VERSE", soundFixture("word-chorus.wav") } };
    // The marker at beat 40 puts its first count on beat 32, 16 s in, so no marker cue reserves a
    // beat near the word at 6 s.
    const std::vector<PlacedCue> cues = placeOn(guide, { { 40, "Verse" } }, { { 0, fourFour } }, false, family);
    std::vector<PlacedCue> heard;
    for (const PlacedCue& c : cues)
        if (c.source == "audio")
            heard.push_back(c);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].label, "DRUMS IN");
    EXPECT_GE(heard[0].score, 0.85f);
    const std::vector<GuideSlicer::Phrase> phrases = GuideSlicer::detectPhrases(guide);
    ASSERT_FALSE(phrases.empty());
    // The hit snaps to the detected phrase, so the two starts are equal; the detection itself may
    // lie up to 0.3 s from where the recording was laid.
    EXPECT_DOUBLE_EQ(heard[0].start, phrases[0].start);
    EXPECT_NEAR(heard[0].start, 6.0, 0.3);
    for (const PlacedCue& c : cues)
        EXPECT_NE(c.source, "none") << "no unnamed phrases without speech";
}

TEST(SectionCuePlacement, SpeechFillsCuesAndUnnamedPhrases)
{
    QTemporaryDir dir;
    // Phrases at 6 s (spoken "build"), 10 s and just after (unnamed, the second too close), 14 s.
    const QString guide = composeGuide(dir.filePath("guide.wav"), 24.0,
        { { 6.0, soundFixture("word-bridge.wav") }, { 10.0, soundFixture("word-bridge.wav") }, { 10.8, soundFixture("word-bridge.wav") },
            { 14.0, soundFixture("word-verse-two.wav") } });
    const std::vector<GuideSlicer::Phrase> phrases = GuideSlicer::detectPhrases(guide);
    ASSERT_EQ(phrases.size(), 4u);

    // Intro at beat 4 keeps the marker cues on beats 0 to 3, over by 2 s and clear of the first
    // phrase.
    const Markers markers { { 4, "Intro" } };
    {
        // A transcriber is at hand with fitting words, yet with speech off it must not be asked.
        // The block takes this override away before the second script sets its own.
        Scripted script({ { "build", phrases[0].start + 0.2 }, { "verse", phrases[3].start } });
        const std::vector<PlacedCue> without = placeOn(guide, markers, { { 0, fourFour } }, false);
        EXPECT_EQ(script.transcriber->calls, 0);
        for (const PlacedCue& c : without)
            EXPECT_TRUE(c.source == "count" || c.source == "section") << c.label.toStdString();
    }

    // The callback can be entered from the matching thread, so it appends to the list under this
    // lock.
    std::mutex lock;
    std::vector<std::pair<QString, double>> reports;
    // This time no word is scripted for the last phrase, so it must turn up unnamed like the one
    // at 10 s.
    Scripted script({ { "build", phrases[0].start + 0.2 } });
    const std::vector<PlacedCue> cues = placeOn(guide, markers, { { 0, fourFour } }, true, {}, [&](const QString& text, double f) {
        std::lock_guard guard(lock);
        reports.emplace_back(text, f);
    });
    EXPECT_EQ(script.transcriber->calls, 1);
    EXPECT_TRUE(script.transcriber->context.contains("BUILD"));
    EXPECT_FALSE(script.transcriber->context.contains("INTRO")) << "sections come from the markers";
    EXPECT_FALSE(script.transcriber->context.contains("TWO"));

    std::vector<std::pair<QString, QString>> heard;
    for (const PlacedCue& c : cues)
        if (c.source == "speech" || c.source == "none")
            heard.emplace_back(c.label, c.source);
    EXPECT_EQ(heard, (std::vector<std::pair<QString, QString>> { { "BUILD", "speech" }, { "", "none" }, { "", "none" } }));
    const auto build = std::find_if(cues.begin(), cues.end(), [](const PlacedCue& c) { return c.label == "BUILD"; });
    ASSERT_NE(build, cues.end());
    EXPECT_DOUBLE_EQ(build->start, phrases[0].start);

    // The progress texts in order; the matching reports come from their own thread.
    QStringList texts;
    for (const auto& [text, f] : reports) {
        // Matching reports carry a changing tail, so they are cut to one name; repeats in a row
        // then fold into a single step.
        const QString step = text.startsWith("Matching cues ") ? QStringLiteral("Matching cues") : text;
        if (texts.isEmpty() || texts.back() != step)
            texts << step;
    }
    EXPECT_EQ(texts, (QStringList { "Analyzing guide…", "Placing section cues…", "Matching cues", "Transcribing guide…", "Placing cues…",
                         "Done" }));
    const std::vector<std::pair<QString, double>> fixed { { "Analyzing guide…", 0.02 }, { "Placing section cues…", 0.05 },
        { "Transcribing guide…", 0.75 }, { "Placing cues…", 0.9 }, { "Done", 1.0 } };
    for (const auto& step : fixed)
        EXPECT_NE(std::find(reports.begin(), reports.end(), step), reports.end()) << step.first.toStdString();
    double last = 0;
    for (const auto& [text, f] : reports) {
        // Two reports may share a fraction, but the progress must not run backwards.
        EXPECT_GE(f, last) << text.toStdString();
        last = f;
    }
}

} // namespace
