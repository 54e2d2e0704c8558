/*
 * Pins the JSON form of TemplateTarget, its equality and hash, and the fixed texts of MergeError.
 * A target is written as an object with one key that names the case; a payload sits below that key
 * under _0, and a case without payload holds an empty object. Reading first needs exactly one
 * known key and then decodes what is below it, so the failure tests come in two groups with
 * different errors.
 */
#include "foundation/Json.h"
#include "foundation/JsonDecoding.h"
#include "document/MergeTypes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using ALSMerger::MergeError;
using ALSMerger::TemplateTarget;
using tressom::json::DecodingError;

namespace {
using testsupport::jsonObject;
} // namespace

TEST(TemplateTargetJson, RoundTrip)
{
    const struct {
        TemplateTarget target;
        const char* json;
    } cases[] = {
        { TemplateTarget::track(QStringLiteral("Key")), R"({"track":{"_0":"Key"}})" },
        { TemplateTarget::group(QStringLiteral("Band/Keys")), R"({"group":{"_0":"Band/Keys"}})" },
        { TemplateTarget::leaveOut(), R"({"leaveOut":{}})" },
        { TemplateTarget::stay(), R"({"stay":{}})" },
    };
    // Each row is checked in both directions: encoding must give exactly these bytes, and decoding
    // the same text must give back an equal target.
    for (const auto& c : cases) {
        EXPECT_EQ(tressom::json::encodeCompact(c.target.toJson()), QByteArray(c.json));
        EXPECT_EQ(TemplateTarget::fromJson(jsonObject(c.json)), c.target) << c.json;
    }
    // Contents of the payload-less cases and unknown outer keys are ignored.
    EXPECT_EQ(TemplateTarget::fromJson(jsonObject(R"({"stay":{"x":1}})")), TemplateTarget::stay());
    // Only known keys count towards the one that is expected, so other beside track does no harm,
    // nor does x beside _0.
    EXPECT_EQ(TemplateTarget::fromJson(jsonObject(R"({"track":{"_0":"A","x":1},"other":{}})")), TemplateTarget::track("A"));
}

TEST(TemplateTargetJson, Failures)
{
    // No known key, two known keys, and Track, which counts as none because keys are matched with
    // case.
    for (const char* json : { R"({})", R"({"track":{"_0":"a"},"stay":{}})", R"({"Track":{"_0":"a"}})" }) {
        try {
            // The second argument is the path to the object being decoded; the error must carry it
            // unchanged so that a bad entry in a larger file can be found.
            TemplateTarget::fromJson(jsonObject(json), { "map", "k" });
            ADD_FAILURE() << "decoded " << json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind, DecodingError::Kind::typeMismatch);
            EXPECT_EQ(e.description, QStringLiteral("Invalid number of keys found, expected one."));
            EXPECT_EQ(e.codingPath, (QStringList { "map", "k" }));
        }
    }
    // Here the single key is valid and the fault lies below it. The kinds differ: a missing _0 is
    // keyNotFound, a null in place of the object is valueNotFound, and a value of another type is
    // typeMismatch, even for the cases that have no payload.
    const struct {
        const char* json;
        DecodingError::Kind kind;
    } decoderErrors[] = {
        { R"({"track":{}})", DecodingError::Kind::keyNotFound },
        { R"({"group":{"_0":3}})", DecodingError::Kind::typeMismatch },
        { R"({"track":"a"})", DecodingError::Kind::typeMismatch },
        { R"({"stay":null})", DecodingError::Kind::valueNotFound },
        { R"({"leaveOut":[]})", DecodingError::Kind::typeMismatch },
    };
    for (const auto& c : decoderErrors) {
        try {
            TemplateTarget::fromJson(jsonObject(c.json));
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind, c.kind) << c.json;
        }
    }
}

TEST(TemplateTargetValue, CaseMattersForEqualityAndHash)
{
    EXPECT_NE(TemplateTarget::track("a"), TemplateTarget::group("a"));
    // The payload is the same in both, so the hash has to include the case as well.
    EXPECT_NE(qHash(TemplateTarget::track("a")), qHash(TemplateTarget::group("a")));
    EXPECT_EQ(qHash(TemplateTarget::group("a")), qHash(TemplateTarget::group("a")));
    EXPECT_EQ(TemplateTarget(), TemplateTarget::stay());
}

TEST(MergeErrorText, FixedTexts)
{
    EXPECT_STREQ(MergeError::empty().what(), "No songs to merge.");
    EXPECT_EQ(MergeError::empty().description().size(), 18);
    EXPECT_STREQ(MergeError::badDocument().what(), "A song file was not a readable Live set.");
    EXPECT_EQ(MergeError::badDocument(), MergeError(MergeError::Kind::badDocument));
    EXPECT_NE(MergeError::badDocument(), MergeError::empty());
    try {
        // Caught as std::exception, the error must still give its own text through what().
        throw MergeError::badDocument();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "A song file was not a readable Live set.");
    }
}
