// The mel fingerprint matcher: loading at 16 kHz, trimming, mel frames and the filter bank, the
// sliding match with its peak picking, and the shipped template resource.
#include "sound/GuideCueMatcher.h"

#include "sound/PerfCueFingerprints.h"
#include "support/TestAudio.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>

namespace {

using namespace GuideCueMatcher;

class MatcherFiles : public ::testing::Test {
protected:
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// A loud burst in a quiet stretch between silent ends: [0, lead) and [lead + loud, end) are 0.
QString noiseBurst(const QString& path, int64_t lead, int64_t loud, int64_t tail, bool floats = false)
{
    return testsupport::writeFrames(path, sampleRate, 1, lead + loud + tail, [=](int64_t f, int) {
        if (f < lead || f >= lead + loud)
            return 0.0f;
        // Every sample well above 3 % of the peak, so the trim keeps exactly the burst.
        return float((f % 2 ? 0.5 : -0.5) * (0.6 + 0.4 * std::sin(double(f) * 1.3)));
    }, floats);
}

TEST_F(MatcherFiles, FrameCountsAndTheSmallestUsableSizes)
{
    struct Case {
        int64_t samples;
        size_t frames;
        bool fingerprint;
    };
    for (const Case& c : { Case { 511, 1, false }, Case { 512, 1, false }, Case { 1151, 4, false }, Case { 1152, 5, true } }) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples");
        const QString path = noiseBurst(file("g.wav"), 0, c.samples, 0);
        const std::optional<std::vector<float>> loaded = loadMono16k(path);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(melFrames(*loaded).size(), c.frames * bands);
        EXPECT_EQ(fingerprint(path).has_value(), c.fingerprint);
    }
    // A trim to 831 samples gives 2 frames and no template; 832 give 3 frames (120 values).
    EXPECT_FALSE(templateMel(noiseBurst(file("t1.wav"), 300, 831, 400)));
    const std::optional<std::vector<float>> smallest = templateMel(noiseBurst(file("t2.wav"), 300, 832, 400));
    ASSERT_TRUE(smallest);
    EXPECT_EQ(smallest->size(), 120u);
}

TEST(MelAnalysis, FilterBankBinsAndPower)
{
    EXPECT_EQ(melBinPoints(), (std::vector<int> { 1, 3, 4, 6, 8, 9, 11, 14, 16, 18, 21, 23, 26, 29, 33, 36, 40, 43, 48, 52, 57,
                                  61, 67, 72, 78, 84, 91, 98, 105, 113, 122, 130, 140, 150, 161, 172, 184, 197, 210, 225, 240, 256 }));
    // Each triangle: 0 at its left point, 1 at its centre, its right point left at 0.
    const std::vector<float>& bank = melFilterBank();
    ASSERT_EQ(bank.size(), size_t(bands) * powerBins);
    EXPECT_EQ(bank[0 * powerBins + 1], 0.0f);
    EXPECT_EQ(bank[0 * powerBins + 3], 1.0f);
    EXPECT_EQ(bank[0 * powerBins + 4], 0.0f);
    EXPECT_EQ(bank[39 * powerBins + 240], 1.0f);

    // The power is 4·|X[k]|² of the plain DFT of the windowed frame.
    std::vector<float> frame(frameLength);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1, 1);
    for (float& x : frame)
        x = uniform(random);
    const std::vector<float> power = powerSpectrum(frame.data());
    ASSERT_EQ(power.size(), size_t(powerBins));
    for (int k : { 0, 1, 17, 100, 255, 256 }) {
        std::complex<double> sum = 0;
        for (int n = 0; n < frameLength; ++n) {
            const double w = 0.8165 * (1 - std::cos(2 * std::numbers::pi * n / frameLength));
            sum += double(frame[size_t(n)]) * w * std::polar(1.0, -2 * std::numbers::pi * k * n / frameLength);
        }
        EXPECT_NEAR(power[size_t(k)], 4 * std::norm(sum), 1e-3 * (1 + 4 * std::norm(sum))) << k;
    }
}

TEST_F(MatcherFiles, LoadingAtSixteenKilohertz)
{
    // A 16 kHz mono file comes back sample for sample.
    const QString mono = testsupport::writeFrames(file("m.wav"), 16000, 1, 4000, [](int64_t f, int) { return float(f % 200) / 400.0f; }, true);
    const std::optional<std::vector<float>> same = loadMono16k(mono);
    ASSERT_TRUE(same);
    ASSERT_EQ(same->size(), 4000u);
    for (int64_t f = 0; f < 4000; ++f)
        ASSERT_EQ((*same)[size_t(f)], float(f % 200) / 400.0f) << f;

    // 44.1 kHz stereo with a tone on the left only: the left channel, not a mix of both.
    const int64_t n = 44100;
    const QString stereo = testsupport::writeFrames(file("s.wav"), 44100, 2, n, [](int64_t f, int c) {
        return c == 0 ? float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(f) / 44100)) : 0.0f;
    });
    const std::optional<std::vector<float>> left = loadMono16k(stereo);
    ASSERT_TRUE(left);
    EXPECT_NEAR(double(left->size()), double(n) * 16000 / 44100, 2.0);
    double energy = 0;
    double along = 0;
    for (size_t i = 1000; i < 15000; ++i) {
        energy += double((*left)[i]) * (*left)[i];
        along += double((*left)[i]) * 0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / 16000);
    }
    EXPECT_NEAR(std::sqrt(energy / 14000), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(along / 14000, 0.125, 0.005); // in phase with the left tone

    // Nothing from a missing, empty or non-audio file, nor from samples that are not finite.
    EXPECT_FALSE(loadMono16k(file("missing.wav")));
    EXPECT_FALSE(loadMono16k(testsupport::writeFrames(file("empty.wav"), 16000, 1, 0, [](int64_t, int) { return 0.0f; })));
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }) {
        const QString path = testsupport::writeFrames(file("bad.wav"), 44100, 1, 5000, [bad](int64_t f, int) { return f == 2500 ? bad : 0.1f; }, true);
        EXPECT_FALSE(loadMono16k(path));
        EXPECT_FALSE(fingerprint(path));
    }
}

TEST(MelAnalysis, SilenceTrimAndAllZeros)
{
    EXPECT_EQ(trimSilence({ 0.0f, 0.03f, 0.5f, -1.0f, 0.02f, 0.0f }), (std::vector<float> { 0.5f, -1.0f }));
    EXPECT_EQ(trimSilence({ 0.0f, 0.0f }), (std::vector<float> { 0.0f, 0.0f }));
    EXPECT_TRUE(trimSilence({}).empty());
    // All zeros: every frame's values are 0 after the mean comes off; as a template it is flat
    // and skipped.
    const std::vector<float> zeros(4000, 0.0f);
    const std::vector<float> mel = melFrames(trimSilence(zeros));
    EXPECT_EQ(mel, std::vector<float>(mel.size(), 0.0f));
    std::vector<float> guide(100 * bands);
    for (size_t i = 0; i < guide.size(); ++i)
        guide[i] = float(std::sin(double(i)));
    EXPECT_TRUE(match(*fingerprintOf(guide), { { "Z", mel } }, nullptr, -10.0f, 0.5).empty());
}

// Synthetic mel arrays for the matcher.
struct MelGuide {
    std::vector<float> mel;
    explicit MelGuide(int frames, unsigned seed = 1) : mel(size_t(frames) * bands)
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(-1, 1);
        for (float& v : mel)
            v = float(pick(random));
    }
    void put(const std::vector<float>& t, int at) { std::copy(t.begin(), t.end(), mel.begin() + std::ptrdiff_t(at) * bands); }
};

std::vector<float> pattern(int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(-2, 2);
    std::vector<float> t(size_t(frames) * bands);
    for (float& v : t)
        v = float(pick(random));
    return t;
}

TEST(Matching, TemplateLengthAgainstTheGuide)
{
    MelGuide g(30);
    const std::vector<float> t = pattern(29, 2);
    g.put(t, 1);
    const GuideFingerprint print = *fingerprintOf(g.mel);
    // As long as the guide: skipped, even at a threshold everything passes.
    EXPECT_TRUE(match(print, { { "T", g.mel } }, nullptr, -10.0f, 0.0).empty());
    // One frame shorter: two positions, and the copy is found at the second.
    const std::vector<Detection> found = match(print, { { "T", t } }, nullptr, -10.0f, 0.0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_DOUBLE_EQ(found[0].seconds, 0.01);
    EXPECT_DOUBLE_EQ(found[0].duration, 0.29);
}

TEST(Matching, PeakPicking)
{
    const std::vector<float> t = pattern(20, 3);
    std::vector<float> worse = t;
    worse[5] = -worse[5] + 1;
    struct Case {
        const char* what;
        std::vector<float> first; // at frame 100
        std::vector<float> second; // at frame 130 (0.3 s later)
        double expected;
    };
    for (const Case& c : { Case { "the higher one", worse, t, 1.30 }, Case { "equal scores: the earlier", t, t, 1.00 } }) {
        SCOPED_TRACE(c.what);
        MelGuide g(300);
        g.put(c.first, 100);
        g.put(c.second, 130);
        const std::vector<Detection> found = match(*fingerprintOf(g.mel), { { "T", t } }, nullptr, 0.9f, 0.5);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_DOUBLE_EQ(found[0].seconds, c.expected);
        EXPECT_EQ(found[0].score, 1.0f);
    }
}

TEST(Matching, LongTemplatesKeepTheirOwnLengthApart)
{
    const MelGuide g(1000, 4);
    const std::vector<Detection> found = match(*fingerprintOf(g.mel), { { "T", pattern(80, 5) } }, nullptr, -10.0f, 0.5);
    ASSERT_GT(found.size(), 5u);
    for (size_t i = 0; i < found.size(); ++i)
        for (size_t j = i + 1; j < found.size(); ++j)
            ASSERT_GE(std::fabs(found[i].seconds - found[j].seconds), 0.8 - 1e-9);
}

TEST(Matching, ThresholdIsInclusiveAndScoresStopAtOne)
{
    MelGuide g(200, 6);
    const std::vector<float> t = pattern(10, 7);
    std::vector<float> near = t;
    near[0] = -near[0] + 1;
    g.put(near, 50);
    const Windows at50 { { "T", { { 0.5, 0.5 } } } };
    const float score = match(*fingerprintOf(g.mel), { { "T", t } }, &at50, 0.5f, 0.5).at(0).score;
    ASSERT_GT(score, 0.5f);
    ASSERT_LT(score, 1.0f);
    EXPECT_EQ(match(*fingerprintOf(g.mel), { { "T", t } }, &at50, score, 0.5).size(), 1u);
    EXPECT_TRUE(match(*fingerprintOf(g.mel), { { "T", t } }, &at50, std::nextafter(score, 2.0f), 0.5).empty());

    // Exact copies of templates with fractional values: the quotient may round past 1, the
    // score never does.
    std::mt19937 random(8);
    std::uniform_real_distribution<float> uniform(-3, 3);
    std::vector<float> guide(400 * bands);
    for (float& v : guide)
        v = uniform(random);
    std::vector<CueTemplate> copies;
    for (int k = 0; k < 30; ++k)
        copies.push_back({ QStringLiteral("C%1").arg(k), std::vector<float>(guide.begin() + k * 10 * bands, guide.begin() + (k * 10 + 7) * bands) });
    for (const Detection& d : match(*fingerprintOf(guide), copies, nullptr, 0.9999f, 0.5)) {
        EXPECT_LE(d.score, 1.0f);
    }
}

TEST(Matching, SearchRanges)
{
    const Windows w { { "T", { { 1000.0, 1001.0 }, { -5.0, 0.05 }, { 0.2, 0.1 }, { 0.3, 1e300 } } }, { "E", {} } };
    // Past the end: nothing; before 0: from 0; reversed: nothing; a huge end: to the last position.
    EXPECT_EQ(searchRanges("T", 10, 100, &w), (std::vector<std::pair<int, int>> { { 0, 6 }, { 30, 91 } }));
    // No windows, another name, or an empty list: every position.
    for (const Windows* windows : { static_cast<const Windows*>(nullptr), &w })
        EXPECT_EQ(searchRanges("X", 10, 100, windows), (std::vector<std::pair<int, int>> { { 0, 91 } }));
    EXPECT_EQ(searchRanges("E", 10, 100, &w), (std::vector<std::pair<int, int>> { { 0, 91 } }));
}

TEST(Matching, ProgressCountsSkippedTemplatesToo)
{
    const MelGuide g(50);
    std::vector<std::pair<int, int>> calls;
    match(*fingerprintOf(g.mel), { { "short", pattern(2, 1) }, { "long", pattern(60, 1) }, { "ok", pattern(5, 1) } }, nullptr, 0.5f,
        0.5, [&](int done, int count) { calls.emplace_back(done, count); });
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>> { { 1, 3 }, { 2, 3 }, { 3, 3 } }));
}

TEST(ShippedTemplates, Decoding)
{
    const std::vector<CueTemplate> good = PerfCueFingerprints::decode(R"({"version":1,"templates":[{"name":"chorus","mel":[1,2.5]},{"name":"X","mel":[]}]})");
    ASSERT_EQ(good.size(), 2u);
    EXPECT_EQ(good[0].name, "chorus");
    EXPECT_TRUE(good[0].mel.empty()); // 2 values are no whole frame
    struct Case {
        const char* what;
        const char* json;
    };
    for (const Case c : { Case { "version 2", R"({"version":2,"templates":[{"name":"A","mel":[]}]})" },
             Case { "a template without mel", R"({"version":1,"templates":[{"name":"A","mel":[]},{"name":"B"}]})" },
             Case { "a value that is no number", R"({"version":1,"templates":[{"name":"A","mel":["1"]}]})" },
             Case { "no templates list", R"({"version":1})" }, Case { "not JSON", "{" } })
        EXPECT_TRUE(PerfCueFingerprints::decode(c.json).empty()) << c.what;

    // 41 values keep their one whole frame; nine significant digits bring every float back.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> uniform(-30, 30);
    CueTemplate t { "A \"quoted\" name", std::vector<float>(81) };
    for (float& v : t.mel)
        v = uniform(random);
    t.mel[3] = 1e-7f;
    t.mel[4] = -0.0f;
    const std::vector<CueTemplate> back = PerfCueFingerprints::decode(PerfCueFingerprints::encode({ t }));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, t.name);
    EXPECT_EQ(back[0].mel, std::vector<float>(t.mel.begin(), t.mel.begin() + 80));
}

} // namespace
