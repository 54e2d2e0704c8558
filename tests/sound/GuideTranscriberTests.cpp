// Which transcriber the factory gives, the default build's silence, and (only in a build with
// pocketsphinx) a real transcription of a committed guide.
#include "sound/GuideTranscriber.h"

#include "sound/GuideSpeechCues.h"
#include "sound/PocketSphinxGuideTranscriber.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct FixedTranscriber : GuideTranscriber {
    std::optional<std::vector<SpokenToken>> transcribe(const QString&, const QStringList&) override
    {
        return std::vector<SpokenToken> { { "chorus", 1.0 } };
    }
};

// Restores an empty override however the test ends.
struct OverrideGuard {
    ~OverrideGuard() { GuideTranscriberFactory::setOverride({}); }
};

bool builtWithSpeech()
{
    return dynamic_cast<NullGuideTranscriber*>(GuideTranscriberFactory::make(QStringLiteral("en_US")).get()) == nullptr;
}

// Read straight from the fixtures folder: the speech build links this file without the test support.
QString guideA() { return QDir(QStringLiteral(TRESSOM_TEST_FIXTURES)).filePath(QStringLiteral("sound/guideA.wav")); }

const char* const speechNotBuilt
    = "speech recognition not built: install libpocketsphinx-dev and pocketsphinx-en-us and configure with -DTRESSOM_WITH_POCKETSPHINX=ON";

TEST(GuideTranscriberFactory, OverrideFirstThenBuiltIn)
{
    OverrideGuard guard;
    const auto fake = std::make_shared<FixedTranscriber>();
    GuideTranscriberFactory::setOverride([fake] { return fake; });
    EXPECT_EQ(GuideTranscriberFactory::make(QStringLiteral("en_US")), fake);

    GuideTranscriberFactory::setOverride([] { return std::shared_ptr<GuideTranscriber>(); });
    const std::shared_ptr<GuideTranscriber> fallback = GuideTranscriberFactory::make(QStringLiteral("en_US"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(dynamic_cast<FixedTranscriber*>(fallback.get()), nullptr);
    EXPECT_EQ(typeid(*fallback), typeid(*GuideTranscriberFactory::make(QStringLiteral("en_US"))));
}

TEST(GuideTranscriberFactory, DefaultBuildHearsNothing)
{
    if (builtWithSpeech())
        GTEST_SKIP() << "built with speech recognition";
    for (const char* locale : { "en_US", "es_ES" }) {
        const std::shared_ptr<GuideTranscriber> t = GuideTranscriberFactory::make(QString::fromLatin1(locale));
        ASSERT_NE(t, nullptr) << locale;
        // Nothing: no transcription at all, which an empty list (heard no word) is not.
        EXPECT_EQ(t->transcribe(guideA(), { "chorus" }), std::nullopt) << locale;
    }
}

// The committed guide says "chorus", "verse two", "all in" and "bridge" in files placed at 1.0,
// 4.0, 6.9 and 9.8 s; the words start a little after (espeak's lead-in). Transcribed with the cue
// words as context and matched to cue names, each is found once, near its place.
TEST(PocketSphinxTranscriber, TranscribesTheCommittedGuide)
{
    if (!builtWithSpeech())
        GTEST_SKIP() << speechNotBuilt;
    EXPECT_EQ(GuideTranscriberFactory::make(QStringLiteral("es_ES")), nullptr) << "US English only";
    const std::shared_ptr<GuideTranscriber> t = GuideTranscriberFactory::make(QStringLiteral("en_US"));
    // The cue names as the placement passes them.
    const std::optional<std::vector<SpokenToken>> tokens = t->transcribe(guideA(), { "ALL IN", "BRIDGE", "CHORUS", "PRE-CHORUS", "VERSE 2" });
    ASSERT_TRUE(tokens.has_value());
    for (const SpokenToken& token : *tokens)
        EXPECT_FALSE(token.text.startsWith('<') || token.text.startsWith('[') || token.text.endsWith(')')) << token.text.toStdString();
    const std::vector<GuideSpeechCues::TimedName> found
        = GuideSpeechCues::matchCues(*tokens, { "CHORUS", "PRE-CHORUS", "VERSE 2", "ALL IN", "BRIDGE" }, false, QStringLiteral("en"), 2.0);
    const std::vector<std::pair<QString, double>> placed { { "CHORUS", 1.0 }, { "VERSE 2", 4.0 }, { "ALL IN", 6.9 }, { "BRIDGE", 9.8 } };
    ASSERT_EQ(found.size(), placed.size());
    // Measured on this guide: each word is heard 0.04 to 0.06 s after its file's place; the
    // tolerance leaves room for another model build.
    constexpr double tolerance = 0.3;
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(found[i].first, placed[i].first);
        EXPECT_GE(found[i].second, placed[i].second - 0.1) << placed[i].first.toStdString();
        EXPECT_LE(found[i].second, placed[i].second + tolerance) << placed[i].first.toStdString();
    }
    QTemporaryDir dir;
    EXPECT_EQ(t->transcribe(dir.filePath("missing.wav"), { "chorus" }), std::nullopt);
}

} // namespace
