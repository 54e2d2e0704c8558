// Confirming a guide lane's cues in a spoken guide recording: on committed recordings (a
// family's words and two 12-second guides), and the scoring steps on made-up detections.
#include "sound/GuideCueScan.h"

#include "sound/PerfCueFingerprints.h"
#include "audio/AudioFile.h"
#include "document/UserLibrary.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/ShippedPacks.h"
#include "sound/StockCueTable.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace GuideCueScan;
using GuideCueMatcher::CueTemplate;
using GuideCueMatcher::Detection;

using testsupport::soundFixture;

// The family's samples are the fixture words; the guides speak at 120 bpm, so beat = 2 × seconds.
const std::vector<GuidePack::CueSample>& words()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<GuidePack::CueSample> list {
        { "CHORUS", soundFixture("word-chorus.wav") },
        { "VERSE 2", soundFixture("word-verse-two.wav") },
        { "ALL IN", soundFixture("word-all-in.wav") },
        { "BRIDGE", soundFixture("word-bridge.wav") },
        { "DRUMS IN", soundFixture("word-drums-in.wav") },
        { "KEY CHANGE UP", soundFixture("word-key-change-up.wav") },
    };
    return list;
}
// One tempo point is enough for a steady 120 bpm: beat 16 falls at 8 seconds.
const TempoPoints tempo { { 0.0, 120.0 } };
const std::vector<Cue> spoken { { 2.0, "CHORUS" }, { 8.0, "VERSE 2" }, { 13.8, "ALL IN" }, { 19.6, "BRIDGE" } };

// Scans without a pack, so there is no family from which further cues could be drawn. The 4.0 is
// the distance in beats a cue may be off, two seconds at this tempo, and 0.8 is the score needed
// to confirm it.
std::vector<float> scan(const QString& guide, const std::vector<Cue>& cues)
{
    return detectCues(guide, tempo, cues, words(), nullptr, QString(), 4.0, 0.8f);
}

TEST(CueDetectionOnRecordings, GuideAConfirmsItsCues)
{
    std::vector<std::pair<int, int>> progress;
    const std::vector<float> scores = detectCues(soundFixture("guideA.wav"), tempo, spoken, words(), nullptr, QString(), 4.0, 0.8f,
        [&](int done, int count) { progress.emplace_back(done, count); });
    // Progress is reported once after each cue, starting at 1 and ending at the full count.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>> { { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 } }));
    // Scores line up with cues by position, so the sizes must agree before the loop indexes both.
    ASSERT_EQ(scores.size(), spoken.size());
    for (size_t i = 0; i < scores.size(); ++i)
        EXPECT_GE(scores[i], 0.8f) << spoken[i].second.toStdString();
}

TEST(CueDetectionOnRecordings, OnlyTheSpokenCueAtItsPlace)
{
    // "all in" is spoken at beat 13.8, but the lane says DRUMS IN there; nothing is said at 22.
    const std::vector<float> scores = scan(soundFixture("guideA.wav"), { { 13.8, "DRUMS IN" }, { 23.0, "CHORUS" }, { 2.0, "KEY CHANGE UP" } });
    // An unconfirmed cue comes out as exactly 0 and not as its low score, so an exact comparison
    // works.
    EXPECT_EQ(scores, (std::vector<float> { 0.0f, 0.0f, 0.0f }));
}

TEST(CueDetectionOnRecordings, AnotherVoiceStaysBelowTheThreshold)
{
    // The lane and words stay the same and only the guide's speaker differs, so the scores may be
    // above zero but must not reach the threshold.
    for (float score : scan(soundFixture("guideB.wav"), spoken))
        EXPECT_LT(score, 0.8f);
}

TEST(CueDetectionOnRecordings, AacCopyScoresLikeTheWav)
{
    const std::vector<float> wav = scan(soundFixture("guideA.wav"), spoken);
    const std::vector<float> m4a = scan(soundFixture("guideA.m4a"), spoken);
    ASSERT_EQ(m4a.size(), wav.size());
    // AAC is lossy and alters the samples slightly, hence a tolerance in place of equality.
    for (size_t i = 0; i < wav.size(); ++i)
        EXPECT_NEAR(m4a[i], wav[i], 0.03f) << spoken[i].second.toStdString();
}

TEST(CueDetectionOnRecordings, NothingToMatchOrNoGuideGivesZeros)
{
    QTemporaryDir dir;
    EXPECT_TRUE(detectCues(soundFixture("guideA.wav"), tempo, {}, words(), nullptr, QString(), 4.0, 0.8f).empty());
    // An unreadable guide still gives one zero for each cue, so callers can go on matching scores
    // to cues by position.
    EXPECT_EQ(detectCues(dir.filePath("missing.wav"), tempo, spoken, words(), nullptr, QString(), 4.0, 0.8f),
        std::vector<float>(4, 0.0f));
    // A blank name scores 0 and costs nothing.
    EXPECT_EQ(scan(soundFixture("guideA.wav"), { { 2.0, "  " } }), std::vector<float> { 0.0f });
}

TEST(CueDetectionOnRecordings, MatchersSmoke)
{
    const std::vector<Detection> bySamples =
        GuideCueMatcher::matchSamples(soundFixture("guideA.wav"), { { "CHORUS", soundFixture("word-chorus.wav") } }, 0.8f, 0.5);
    ASSERT_EQ(bySamples.size(), 1u);
    // CHORUS is spoken at beat 2, which is 1.0 second.
    EXPECT_NEAR(bySamples[0].seconds, 1.0, 0.25);
    // The same guide is searched again with a template computed beforehand, to cover the second
    // way into the matcher. BRIDGE is due at beat 19.6, or 9.8 seconds.
    const std::vector<float> bridge = *GuideCueMatcher::templateMel(soundFixture("word-bridge.wav"));
    const std::vector<Detection> byTemplates = GuideCueMatcher::matchTemplates(soundFixture("guideA.wav"), { { "BRIDGE", bridge } }, 0.8f, 0.5);
    ASSERT_EQ(byTemplates.size(), 1u);
    EXPECT_NEAR(byTemplates[0].seconds, 9.8, 0.25);
}

// The scoring steps, with a matcher that hands out made-up detections.
struct FakeMatch {
    // What one matching pass was asked for, kept so that a test can check the number of passes and
    // their thresholds afterwards.
    struct Call {
        std::vector<QString> names;
        GuideCueMatcher::Windows windows;
        float threshold;
    };
    std::vector<Call> calls;
    // Per pass: the detections given back.
    std::vector<std::vector<Detection>> answers;
    // The returned function holds a pointer to this object, so the object must outlive it, and the
    // answers must be in place before it is called.
    Matcher matcher()
    {
        // The answer depends only on how many calls came before. Names, windows and threshold are
        // recorded but not applied, so unsuitable detections reach the scoring code, which has to
        // drop them itself.
        return [this](const std::vector<CueTemplate>& list, const GuideCueMatcher::Windows& w, float theta, const GuideCueMatcher::Progress&) {
            Call call { {}, w, theta };
            for (const CueTemplate& t : list)
                call.names.push_back(t.name);
            calls.push_back(call);
            // The call has already been stored, so the first one sees a size of 1 and takes answer
            // 0. Calls beyond the prepared answers find nothing.
            return calls.size() <= answers.size() ? answers[calls.size() - 1] : std::vector<Detection> {};
        };
    }
};

// A guide made of the stock voice's own words: CHORUS at 3.2 s, PRE-CHORUS at 9.6 s and VERSE 2
// at 16 s. A lane cue confirms only where its own cue is said, not inside a longer one.
TEST(CueDetectionOnRecordings, ACueInsideALongerOneIsNotConfirmed)
{
    QTemporaryDir dir;
    const QString userLibrary = dir.filePath("User Library");
    // The override is not tied to an object and outlasts this test's locals, so a second call
    // follows once the scan is done.
    GuidePack::setUserLibraryOverride(userLibrary);
    ASSERT_EQ(GuidePack::installBundledGuidePacks(userLibrary), QStringList { "Stock" });
    // Twenty seconds of mono silence at 44100 frames a second; the words are added into it.
    std::vector<float> guide(44100 * 20);
    for (const auto& [name, seconds] : std::vector<std::pair<const char*, double>> { { "CHORUS", 3.2 }, { "PRE-CHORUS", 9.6 }, { "VERSE 2", 16.0 } }) {
        const std::unique_ptr<AudioFile> word = AudioFile::open(QDir(userLibrary).filePath(StockCueTable::guideSampleRelativePath(name)));
        ASSERT_TRUE(word) << name;
        // The samples are added one by one to a mono buffer, so interleaved stereo would come out
        // stretched and garbled.
        ASSERT_EQ(word->format().channels, 1) << name;
        const std::vector<float> frames = *word->readFloat(0, word->format().frames);
        // Adds the word from its start time on and stops at the end of the buffer. VERSE 2 begins
        // at sample 16 × 44100 = 705600 of 882000.
        for (size_t i = 0; i < frames.size() && size_t(seconds * 44100) + i < guide.size(); ++i)
            guide[size_t(seconds * 44100) + i] += frames[i];
    }
    const QString guideFile = dir.filePath("Guide.wav");
    ASSERT_TRUE(AudioFile::write(guideFile, AudioFile::wav16(44100, 1), guide));
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    ASSERT_TRUE(pack);
    const QString family = QStringLiteral("Stock/English");
    // Beats are twice the seconds, so the words lie at 6.4, 19.2 and 32. The lane also claims
    // CHORUS where PRE-CHORUS is said, and VERSE where VERSE 2 is said.
    const std::vector<Cue> lane { { 6.4, "CHORUS" }, { 19.2, "CHORUS" }, { 19.2, "PRE-CHORUS" }, { 32.0, "VERSE" }, { 32.0, "VERSE 2" } };
    // The pack and family are passed this time, so that the family's longer cues can compete for a
    // detection.
    const std::vector<float> scores = detectCues(guideFile, tempo, lane, pack->cueList(family), &*pack, family, 4.0, 0.8f);
    GuidePack::setUserLibraryOverride(QString());
    ASSERT_EQ(scores.size(), lane.size());
    // In lane order: the two false entries are the short names heard inside longer cues.
    const std::vector<bool> confirmed { true, false, true, false, true };
    for (size_t i = 0; i < lane.size(); ++i) {
        if (confirmed[i])
            EXPECT_GE(scores[i], 0.8f) << lane[i].second.toStdString() << " at " << lane[i].first;
        else
            EXPECT_EQ(scores[i], 0.0f) << lane[i].second.toStdString() << " at " << lane[i].first;
    }
}

// A template of constant values with 40 numbers per frame. At 100 frames a second the default 50
// frames last half a second. The fake matcher does not look at the values, only the name and the
// length matter.
CueTemplate flat(const QString& name, size_t frames = 50) { return { name, std::vector<float>(frames * 40, 1.0f) }; }

TEST(CueScoringSteps, Table)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<Cue> cues;
        ScanTemplates templates;
        float threshold;
        // One inner list for each matching pass, in the order the passes are made.
        std::vector<std::vector<Detection>> answers;
        std::vector<float> scores;
        // The length of this list also fixes how many passes there may be.
        std::vector<float> thresholds; // of each matching pass
    };
    // Templates are listed as own, shipped and longer cues. Beat 16 is at 8 seconds and the 4
    // beats allow 2 seconds either way, so 10.01 just misses. A score of 0.9 is weak and starts a
    // pass over the shipped templates at 0.92, or at the given threshold if that is higher: 0.97
    // then replaces it, while 0.85 is below 0.92 and leaves it. Longer cues are tried at the
    // normal threshold, and 0.96 beats 0.955 where 0.9 does not.
    const std::vector<Case> cases {
        { "one template, two windows, each cue scored near its own beat", { { 16, "Chorus" }, { 48, " chorus " } },
            { { flat("CHORUS") }, {} }, 0.8f, { { { "CHORUS", 7.5, 0.97f, 0.5 }, { "CHORUS", 24.5, 0.95f, 0.5 } } },
            { 0.97f, 0.95f }, { 0.8f } },
        { "a detection of another name never counts", { { 16, "CHORUS" } }, { { flat("CHORUS") }, {} }, 0.8f,
            { { { "VERSE", 8.0, 0.99f, 0.5 } } }, { 0.0f }, { 0.8f } },
        { "0.95 is not weak: no second pass", { { 16, "CHORUS" } }, { { flat("CHORUS") }, { flat("CHORUS") } }, 0.8f,
            { { { "CHORUS", 8.0, 0.95f, 0.5 } } }, { 0.95f }, { 0.8f } },
        { "a weak cue rises with a shipped 0.97", { { 16, "CHORUS" } }, { { flat("CHORUS") }, { flat("CHORUS") } }, 0.8f,
            { { { "CHORUS", 8.0, 0.9f, 0.5 } }, { { "CHORUS", 8.1, 0.97f, 0.5 } } }, { 0.97f }, { 0.8f, 0.92f } },
        { "not with a shipped 0.85", { { 16, "CHORUS" } }, { { flat("CHORUS") }, { flat("CHORUS") } }, 0.8f,
            { { { "CHORUS", 8.0, 0.9f, 0.5 } }, { { "CHORUS", 8.1, 0.85f, 0.5 } } }, { 0.9f }, { 0.8f, 0.92f } },
        { "with theta 0.95 the second pass uses 0.95", { { 16, "CHORUS" } }, { {}, { flat("CHORUS") } }, 0.95f, {}, { 0.0f },
            { 0.95f } },
        { "a detection just outside the window does not count", { { 16, "CHORUS" } }, { { flat("CHORUS") }, {} }, 0.8f,
            { { { "CHORUS", 10.01, 0.99f, 0.5 } } }, { 0.0f }, { 0.8f } },
        { "a beat that is not a number scores 0", { { nan, "CHORUS" } }, { { flat("CHORUS") }, {} }, 0.8f,
            { { { "CHORUS", 0.0, 0.99f, 0.5 } } }, { 0.0f }, { 0.8f } },
        // CHORUS heard where the family's PRE-CHORUS is said at least as well is the longer cue.
        { "a longer cue said there takes the detection", { { 16, "CHORUS" } }, { { flat("CHORUS") }, {}, { flat("PRE-CHORUS") } }, 0.8f,
            { { { "CHORUS", 8.3, 0.955f, 0.5 } }, { { "PRE-CHORUS", 8.0, 0.96f, 0.8 } } }, { 0.0f }, { 0.8f, 0.8f } },
        { "a longer cue scoring lower leaves it", { { 16, "CHORUS" } }, { { flat("CHORUS") }, {}, { flat("PRE-CHORUS") } }, 0.8f,
            { { { "CHORUS", 8.3, 0.955f, 0.5 } }, { { "PRE-CHORUS", 8.0, 0.9f, 0.8 } } }, { 0.955f }, { 0.8f, 0.8f } },
        { "a longer cue said elsewhere leaves it", { { 16, "CHORUS" } }, { { flat("CHORUS") }, {}, { flat("PRE-CHORUS") } }, 0.8f,
            { { { "CHORUS", 8.3, 0.955f, 0.5 } }, { { "PRE-CHORUS", 3.0, 0.99f, 0.8 } } }, { 0.955f }, { 0.8f, 0.8f } },
        { "no longer cue holds VERSE 2's name", { { 16, "VERSE 2" } }, { { flat("VERSE 2") }, {}, { flat("PRE-CHORUS") } }, 0.8f,
            { { { "VERSE 2", 8.0, 0.97f, 0.5 } } }, { 0.97f }, { 0.8f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each row, as its answers are handed out by the number of calls so far.
        FakeMatch fake;
        fake.answers = c.answers;
        // The windows depend on the longest template, so they are worked out from the row's own
        // templates before scoring.
        const GuideCueMatcher::Windows windows = searchWindows(c.cues, tempo, 4.0, c.templates.longestSeconds());
        EXPECT_EQ(scoreCues(c.cues, tempo, 4.0, c.threshold, c.templates, windows, fake.matcher()), c.scores);
        // An extra or a missing pass shows here, before the loop reads the calls by index.
        ASSERT_EQ(fake.calls.size(), c.thresholds.size());
        for (size_t i = 0; i < c.thresholds.size(); ++i)
            EXPECT_EQ(fake.calls[i].threshold, c.thresholds[i]);
    }
}

TEST(CueScoringSteps, LongerCuesHoldingAName)
{
    // A hyphen separates words just as a space does.
    EXPECT_TRUE(holdsAsWords("PRE-CHORUS", "CHORUS"));
    EXPECT_TRUE(holdsAsWords("VERSE 2", "VERSE"));
    EXPECT_TRUE(holdsAsWords("KEY CHANGE UP", "KEY CHANGE"));
    // The name must be part of something longer, so a cue does not hold itself; otherwise it would
    // compete with its own detections.
    EXPECT_FALSE(holdsAsWords("CHORUS", "CHORUS"));
    // Only whole words count, not a shared beginning.
    EXPECT_FALSE(holdsAsWords("CHORUSES", "CHORUS"));
    EXPECT_FALSE(holdsAsWords("VERSE", "VERSE 2"));
    // An empty name is held by nothing.
    EXPECT_FALSE(holdsAsWords("ALL IN", ""));
}

TEST(CueScoringSteps, SearchWindows)
{
    // Two cues of one name: two windows under the one key; beat 0 starts at 0 seconds; the
    // window opens the longest template earlier and closes half a second later.
    const GuideCueMatcher::Windows w = searchWindows({ { 16, "Chorus" }, { 48, " chorus " }, { 0, "VERSE" } }, tempo, 4.0, 0.5);
    // Both spellings are filed under the trimmed name in capitals.
    ASSERT_EQ(w.value("CHORUS").size(), 2u);
    // Beat 16 is 8 seconds: 8 - 2 - 0.5 = 5.5 for the start and 8 + 2 + 0.5 = 10.5 for the end.
    EXPECT_EQ(w.value("CHORUS")[0], std::make_pair(5.5, 10.5));
    // Beat 48 is 24 seconds, which gives 21.5 to 26.5 in the same way.
    EXPECT_EQ(w.value("CHORUS")[1], std::make_pair(21.5, 26.5));
    // The start would be 2.5 seconds before the guide begins and is cut to 0.
    EXPECT_EQ(w.value("VERSE")[0], std::make_pair(0.0, 2.5));
    // A beat that is not a number gets a window that searches nothing, never the whole guide.
    const GuideCueMatcher::Windows none = searchWindows({ { std::nan(""), "BRIDGE" } }, tempo, 4.0, 0.5);
    ASSERT_EQ(none.value("BRIDGE").size(), 1u);
    EXPECT_TRUE(GuideCueMatcher::searchRanges("BRIDGE", 10, 1000, &none).empty());
    // Tempo points that begin after beat 0 can map a later beat to an earlier time: such a
    // window would end before it starts, and searches nothing.
    const GuideCueMatcher::Windows reversed = searchWindows({ { 101, "BRIDGE" } }, { { 100.0, 120.0 } }, 4.0, 0.5);
    ASSERT_EQ(reversed.value("BRIDGE").size(), 1u);
    EXPECT_TRUE(GuideCueMatcher::searchRanges("BRIDGE", 10, 100000, &reversed).empty());
}

TEST(CueScoringSteps, TemplatesOncePerNameAndShippedByName)
{
    // No pack and no samples: only the shipped templates, found under the cue's key.
    const std::vector<CueTemplate> shipped { flat("chorus", 30), flat("VERSE", 40), flat("CHORUS", 60) };
    // CHORUS is asked for by two cues, yet its templates must be collected once. BRIDGE has no
    // template and adds nothing.
    const ScanTemplates t = scanTemplates({ { 16, "Chorus" }, { 48, " chorus " }, { 8, "BRIDGE" } }, {}, nullptr, QString(), {}, shipped, {});
    EXPECT_TRUE(t.own.empty());
    // Both CHORUS templates stay, as a name may have several; VERSE is dropped because no cue asks
    // for it.
    ASSERT_EQ(t.shipped.size(), 2u);
    EXPECT_EQ(t.shipped[0].name, "CHORUS");
    // The sizes tell the two apart and show that they keep their order, 30 frames before 60.
    EXPECT_EQ(t.shipped[0].mel.size(), 30u * 40);
    EXPECT_EQ(t.shipped[1].mel.size(), 60u * 40);
    // The longest kept template has 60 frames, which last 0.6 seconds.
    EXPECT_DOUBLE_EQ(t.longestSeconds(), 0.6);

    // The family's own sample and an alternative recording; one equal to a shipped template is
    // left to the shipped pass.
    const std::vector<float> chorusMel = *GuideCueMatcher::templateMel(soundFixture("word-chorus.wav"));
    // This key is made from the very recording listed first among the alternatives below, so that
    // one counts as shipped already.
    const QSet<QString> keys { templateKey("CHORUS", chorusMel) };
    const ScanTemplates own = scanTemplates({ { 16, "chorus" } }, { { "Chorus", soundFixture("word-bridge.wav") } }, nullptr, QString(),
        { { "CHORUS", soundFixture("word-chorus.wav") }, { "chorus", soundFixture("word-verse-two.wav") }, { "VERSE", soundFixture("word-all-in.wav") } },
        {}, keys);
    // What remains is the family's own sample followed by the verse recording. The chorus
    // recording is in the key set, and no cue asks for VERSE.
    ASSERT_EQ(own.own.size(), 2u);
    EXPECT_EQ(own.own[0].mel, *GuideCueMatcher::templateMel(soundFixture("word-bridge.wav")));
    EXPECT_EQ(own.own[1].mel, *GuideCueMatcher::templateMel(soundFixture("word-verse-two.wav")));
}

TEST(CueScoringSteps, TemplateKeys)
{
    // The key is the name in capitals, the number of values and the values themselves, with ".0"
    // on whole numbers. Keys are looked up as text in a set, so any change in this format would
    // stop them from matching.
    EXPECT_EQ(templateKey("chorus", { 1.0f, -2.5f, 0.0f }), "CHORUS|3|1.0,-2.5,0.0");
    std::vector<float> many(200);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i) / 3.0f;
    // Only the first eight of the 200 values are written, in the shortest digits that give back
    // the same float. The count still separates templates that begin alike but differ in length.
    EXPECT_EQ(templateKey("X", many), "X|200|0.0,0.33333334,0.6666667,1.0,1.3333334,1.6666666,2.0,2.3333333");
}

} // namespace
