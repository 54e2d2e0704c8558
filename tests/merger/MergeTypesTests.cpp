/*
 * Pins down how the merger's value types behave: how a TemplateTarget is written to JSON and read
 * back, how equality and hashing tell values apart, and which texts a MergeError carries. The
 * first half parses its literals with the project's own parser and checks exact bytes, error kinds
 * and the coding path. The second half goes through QJsonDocument, so it can feed in bare strings
 * and numbers too, and adds ReturnPlan, Placement and SongSpec.
 */
#include "foundation/Json.h"
#include "foundation/JsonDecoding.h"
#include "merger/MergeTypes.h"

#include <gtest/gtest.h>

using ALSMerger::MergeError;
using ALSMerger::TemplateTarget;
using tressom::json::DecodingError;

namespace {
// A literal that does not parse records a failure but does not stop the test: the caller goes on
// with an empty object, which TemplateTarget::fromJson then rejects for having no case key.
QJsonObject object(const char* json)
{
    auto o = tressom::json::parseObject(QByteArray(json));
    EXPECT_TRUE(o) << json;
    return o.value_or(QJsonObject {});
}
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
    for (const auto& c : cases) {
        // Compared as bytes, so whitespace or a renamed payload key "_0" would fail here even if
        // decoding still accepted it.
        EXPECT_EQ(tressom::json::encodeCompact(c.target.toJson()), QByteArray(c.json));
        EXPECT_EQ(TemplateTarget::fromJson(object(c.json)), c.target) << c.json;
    }
    // Contents of the payload-less cases and unknown outer keys are ignored.
    EXPECT_EQ(TemplateTarget::fromJson(object(R"({"stay":{"x":1}})")), TemplateTarget::stay());
    // Two outer keys, yet it decodes: the "expected one" rule counts recognised case names, here
    // just "track".
    EXPECT_EQ(TemplateTarget::fromJson(object(R"({"track":{"_0":"A","x":1},"other":{}})")), TemplateTarget::track("A"));
}

TEST(TemplateTargetJson, Failures)
{
    // Recognised keys number zero, two and zero. "Track" differs from "track" in case, so it
    // counts as unknown.
    for (const char* json : { R"({})", R"({"track":{"_0":"a"},"stay":{}})", R"({"Track":{"_0":"a"}})" }) {
        try {
            // The second argument is the path of the enclosing value. The error concerns the
            // object itself, so the path comes back with nothing appended.
            TemplateTarget::fromJson(object(json), { "map", "k" });
            ADD_FAILURE() << "decoded " << json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind, DecodingError::Kind::typeMismatch);
            EXPECT_EQ(e.description, QStringLiteral("Invalid number of keys found, expected one."));
            EXPECT_EQ(e.codingPath, (QStringList { "map", "k" }));
        }
    }
    // Here one case name is present, so the key count passes and the payload fails instead. A null
    // payload is told apart from one of the wrong type, and even the cases without a payload need
    // an object as their value.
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
            TemplateTarget::fromJson(object(c.json));
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind, c.kind) << c.json;
        }
    }
}

TEST(TemplateTargetValue, CaseMattersForEqualityAndHash)
{
    EXPECT_NE(TemplateTarget::track("a"), TemplateTarget::group("a"));
    // Unequal values may share a hash in general; this requires the case to be mixed in, since the
    // names are the same.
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
    // Catching by the base class shows that MergeError derives from std::exception and that its
    // text is reached through the virtual what().
    try {
        throw MergeError::badDocument();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "A song file was not a readable Live set.");
    }
}

#include <QJsonDocument>
#include <QJsonDocument>

using namespace ALSMerger;
using tressom::json::DecodingError;

namespace {

// The text is wrapped in brackets because a bare scalar is not accepted as a document by every Qt
// version: 3 becomes [3] and element 0 is taken. Malformed text yields an undefined value with no
// failure recorded here, unlike object().
QJsonValue json(const char* text)
{
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().at(0);
}

QString compact(const QJsonValue& v)
{
    // A QJsonDocument holds an array or an object, so the value travels in a one-element array
    // whose brackets are then cut off: ["songGroup"] becomes "songGroup", quotes included.
    return QString::fromUtf8(QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

TEST(MergeTypes, TemplateTargetJson)
{
    EXPECT_EQ(TemplateTarget::fromJson(json(R"({"stay": {}})")), TemplateTarget::stay());
    EXPECT_EQ(TemplateTarget::fromJson(json(R"({"stay": {"x": 1}})")), TemplateTarget::stay());
    TemplateTarget track = TemplateTarget::fromJson(json(R"({"track": {"_0": "Key"}})"));
    EXPECT_EQ(track, TemplateTarget::track("Key"));
    EXPECT_EQ(compact(track.toJson()), R"({"track":{"_0":"Key"}})");
    EXPECT_EQ(compact(TemplateTarget::leaveOut().toJson()), R"({"leaveOut":{}})");
    EXPECT_EQ(TemplateTarget::fromJson(TemplateTarget::group("G").toJson()), TemplateTarget::group("G"));
    for (const char* bad : { "{}", R"({"track": {"_0": "a"}, "stay": {}})" }) {
        try {
            TemplateTarget::fromJson(json(bad));
            ADD_FAILURE() << bad;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind, DecodingError::Kind::typeMismatch);
            EXPECT_EQ(e.description, "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW(TemplateTarget::fromJson(json(R"({"track": {"_0": 5}})")), DecodingError);
    EXPECT_THROW(TemplateTarget::fromJson(json(R"({"group": {}})")), DecodingError);
    EXPECT_NE(TemplateTarget::track("k"), TemplateTarget::group("k"));
    EXPECT_NE(qHash(TemplateTarget::track("k")), qHash(TemplateTarget::group("k")));
}

TEST(MergeTypes, ReturnPlanDirectJson)
{
    using Direct = ReturnPlan::Direct;
    EXPECT_EQ(compact(ReturnPlan::toJson(Direct::songGroup)), R"("songGroup")");
    EXPECT_EQ(ReturnPlan::directFromJson(ReturnPlan::toJson(Direct::nothing)), Direct::nothing);
    EXPECT_EQ(ReturnPlan::directFromRawValue("songGroup"), Direct::songGroup);
    // An unknown raw value gives nullopt here, while directFromJson below throws for one. Matching
    // is case-sensitive.
    EXPECT_EQ(ReturnPlan::directFromRawValue("SongGroup"), std::nullopt);
    // A string of the right type with an unknown value is dataCorrupted, and the message quotes
    // the rejected text.
    try {
        ReturnPlan::directFromJson(json(R"("loud")"));
        ADD_FAILURE();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind, DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.description, "Cannot initialize Direct from invalid String value loud");
    }
    EXPECT_THROW(ReturnPlan::directFromJson(json("3")), DecodingError);
    // The hash is that of the raw string, so hashing the enum's number instead would break this.
    EXPECT_EQ(qHash(Direct::songGroup), qHash(QStringLiteral("songGroup")));
}

TEST(MergeTypes, ErrorsPlansAndRecords)
{
    EXPECT_STREQ(MergeError::empty().what(), "No songs to merge.");
    EXPECT_EQ(MergeError::badDocument().description(), "A song file was not a readable Live set.");

    ReturnPlan a;
    a.finals = { { "Reverb", "AudioOut/Main", 5 } };
    a.map[0][0] = 0;
    a.trackDirect[1]["Pad"] = ReturnPlan::Direct::songGroup;
    ReturnPlan b = a;
    EXPECT_EQ(a, b);
    // Changing the copy must leave the original alone, down to the nested map; shared contents
    // would keep the two equal.
    b.trackDirect[1]["Pad"] = ReturnPlan::Direct::nothing;
    EXPECT_NE(a, b);

    // The values are positional and four bools sit side by side, so reordering those fields would
    // still compile while changing what is set.
    Placement p { 0, "s", "Keys", "AudioTrack", QString("t"), true, false, false, false, std::nullopt };
    Placement q = p;
    EXPECT_EQ(qHash(p), qHash(q));
    q.target.reset();
    EXPECT_NE(p, q);
    EXPECT_NE(qHash(p), qHash(q));

    SongSpec spec("/a.als", 2, QString("A"), std::nullopt, SongTransition::autoLink());
    EXPECT_FALSE(spec.isClickLoop);
    EXPECT_FALSE(spec.templateMap);
}
