// Which transcriber the factory gives, the default build's silence, and (only in a build with
// pocketsphinx) a real transcription of a committed guide.
#include "sound/GuideTranscriber.h"

#include "sound/PocketSphinxGuideTranscriber.h"
#include "support/TestSupport.h"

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

QString guideA() { return testsupport::fixturePath(QStringLiteral("sound/guideA.wav")); }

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

TEST(PocketSphinxTranscriber, TranscribesTheCommittedGuide)
{
    if (!builtWithSpeech())
        GTEST_SKIP() << "built without speech recognition";
    EXPECT_EQ(GuideTranscriberFactory::make(QStringLiteral("es_ES")), nullptr) << "US English only";
    const std::shared_ptr<GuideTranscriber> t = GuideTranscriberFactory::make(QStringLiteral("en_US"));
    for (const QStringList& context : { QStringList { "chorus", "verse two", "all in", "bridge" }, QStringList {} }) {
        const std::optional<std::vector<SpokenToken>> tokens = t->transcribe(guideA(), context);
        ASSERT_TRUE(tokens.has_value()) << context.join(',').toStdString();
        EXPECT_FALSE(tokens->empty()) << context.join(',').toStdString();
        for (const SpokenToken& token : *tokens) {
            EXPECT_GE(token.start, 0.0);
            EXPECT_LT(token.start, 12.0);
            EXPECT_FALSE(token.text.startsWith('<') || token.text.startsWith('[') || token.text.endsWith(')')) << token.text.toStdString();
        }
    }
    QTemporaryDir dir;
    EXPECT_EQ(t->transcribe(dir.filePath("missing.wav"), { "chorus" }), std::nullopt);
}

} // namespace
