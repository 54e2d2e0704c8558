/*
 * Checks the stored and displayed forms of song transitions and audio outputs. A transition is
 * written as an object with one member named after its case, and decoding reverses that, reporting
 * bad input through a typed error with a kind, a description and a path. An audio output has a
 * short raw form for storage, labels for people and a routing target. The rows compare exact text,
 * so a change to any of these formats shows up here.
 */
#include "document/AudioOutput.h"
#include "document/SongTransition.h"
#include "foundation/Json.h"
#include "foundation/JsonDecoding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using tressom::json::DecodingError;

namespace {

using testsupport::jsonObject;

QByteArray encoded(const SongTransition& t)
{
    // An encoding failure becomes a marker that matches none of the expected texts, so it fails
    // the comparison instead of ending the test.
    return tressom::json::encodeCompact(t.toJson()).value_or(QByteArray("<unencodable>"));
}

} // namespace

TEST(SongTransitionJson, EncodesOneCaseMemberAndReadsItBack)
{
    const struct {
        SongTransition value;
        const char* json;
    } cases[] = {
        { SongTransition::gap(2), R"({"gap":{"bars":2}})" },
        { SongTransition::gap(-1), R"({"gap":{"bars":-1}})" },
        { SongTransition::overlap(4, true), R"({"overlap":{"bars":4,"crossfade":true}})" },
        { SongTransition::overlap(1, false), R"({"overlap":{"bars":1,"crossfade":false}})" },
        { SongTransition::autoLink(), R"({"autoLink":{}})" },
    };
    // Each row runs both ways: the value must give exactly this text, and the text must decode to
    // an equal value. The empty object of autoLink shows that a case without payload still needs
    // its member.
    for (const auto& c : cases) {
        EXPECT_EQ(encoded(c.value), QByteArray(c.json));
        EXPECT_EQ(SongTransition::fromJson(jsonObject(c.json)), c.value) << c.json;
    }
}

TEST(SongTransitionJson, NeedsExactlyOneKnownMember)
{
    // Two known members, no members and a lone unknown member all fail with the same error,
    // because only known names are counted.
    for (const char* json : { R"({"gap":{"bars":1},"overlap":{"bars":2,"crossfade":true}})",
             R"({"gap":{"bars":1},"autoLink":{}})", R"({})", R"({"pause":{"bars":1}})" }) {
        try {
            // The second argument is the path of the enclosing value. The error must hand it back
            // unchanged, since the failure concerns this object and not one of its members.
            SongTransition::fromJson(jsonObject(json), { "items", "transition" });
            ADD_FAILURE() << "decoded " << json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind, DecodingError::Kind::typeMismatch) << json;
            EXPECT_EQ(e.description, QStringLiteral("Invalid number of keys found, expected one.")) << json;
            EXPECT_EQ(e.codingPath, (QStringList { "items", "transition" }));
        }
    }
    // Unknown members are neither counted nor an error.
    EXPECT_EQ(SongTransition::fromJson(jsonObject(R"({"gap":{"bars":3},"note":"x"})")), SongTransition::gap(3));
    // Extra inner members are ignored.
    EXPECT_EQ(SongTransition::fromJson(jsonObject(R"({"autoLink":{"bars":2}})")), SongTransition::autoLink());
}

TEST(SongTransitionJson, InnerMembersAreRequired)
{
    // The kinds keep three faults apart: an absent member is keyNotFound, an explicit null is
    // valueNotFound, and a value of the wrong type is typeMismatch. Types are strict, so "2" and
    // 1.5 are no bar counts and 1 is no boolean.
    const struct {
        const char* json;
        DecodingError::Kind kind;
    } cases[] = {
        { R"({"gap":{}})", DecodingError::Kind::keyNotFound },
        { R"({"gap":{"bars":"2"}})", DecodingError::Kind::typeMismatch },
        { R"({"gap":{"bars":1.5}})", DecodingError::Kind::typeMismatch },
        { R"({"gap":{"bars":null}})", DecodingError::Kind::valueNotFound },
        { R"({"overlap":{"bars":2}})", DecodingError::Kind::keyNotFound },
        { R"({"overlap":{"bars":2,"crossfade":1}})", DecodingError::Kind::typeMismatch },
        { R"({"autoLink":true})", DecodingError::Kind::typeMismatch },
        { R"({"gap":null})", DecodingError::Kind::valueNotFound },
    };
    for (const auto& c : cases) {
        try {
            SongTransition::fromJson(jsonObject(c.json));
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind, c.kind) << c.json;
            // Several rows share the typeMismatch kind with the member count error, so the
            // description proves that decoding got past the count. A member holding null still
            // counts as present, which is why {"gap":null} belongs here.
            EXPECT_NE(e.description, QStringLiteral("Invalid number of keys found, expected one.")) << c.json;
        }
    }
    // A bare string is rejected too, even when it spells a known case name.
    EXPECT_THROW(SongTransition::fromJson(QJsonValue(QStringLiteral("gap"))), DecodingError);
}

TEST(SongTransitionValue, EqualityAndHashFollowCaseAndPayload)
{
    EXPECT_NE(SongTransition::gap(2), SongTransition::overlap(2, false));
    EXPECT_NE(SongTransition::overlap(2, false), SongTransition::overlap(2, true));
    EXPECT_EQ(qHash(SongTransition::overlap(2, true)), qHash(SongTransition::overlap(2, true)));
    // The case itself goes into the hash, so a gap of zero bars differs from a link that has no
    // bars at all.
    EXPECT_NE(qHash(SongTransition::gap(0)), qHash(SongTransition::autoLink()));
}

TEST(AudioOutputRaw, ParsesOnlyTheThreeForms)
{
    // The raw form is "main", or a lower-case s or m followed by a non-negative 64-bit index. A
    // leading plus is accepted, so "s+3" parses but is written back as "s3". The index
    // 9223372036854775807 is the largest that fits; one more is refused rather than clamped or
    // wrapped.
    const struct {
        const char* raw;
        std::optional<AudioOutput> expected;
    } cases[] = {
        { "main", AudioOutput::main() },
        { "s0", AudioOutput::stereo(0) },
        { "m12", AudioOutput::mono(12) },
        { "s+3", AudioOutput::stereo(3) },
        { "s9223372036854775807", AudioOutput::stereo(INT64_MAX) },
        { "S0", std::nullopt },
        { "m", std::nullopt },
        { "s", std::nullopt },
        { "s-1", std::nullopt },
        { "stereo", std::nullopt },
        { "main2", std::nullopt },
        { "m 1", std::nullopt },
        { "s9223372036854775808", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto parsed = AudioOutput::fromRawValue(QString::fromUtf8(c.raw));
        EXPECT_EQ(parsed, c.expected) << c.raw;
    }
    for (const AudioOutput& o : { AudioOutput::main(), AudioOutput::stereo(7), AudioOutput::mono(0) })
        EXPECT_EQ(AudioOutput::fromRawValue(o.rawValue()), o);
    EXPECT_EQ(AudioOutput::stereo(3).rawValue(), QStringLiteral("s3"));
}

TEST(AudioOutputText, LabelsCountFromOneAndTargetsFromZero)
{
    // Stereo index n covers channels 2n + 1 and 2n + 2, so index 1 reads "3/4"; mono index n reads
    // n + 1. For the largest stereo index the pair is 2^64 - 1 and 2^64, and the second no longer
    // fits an unsigned 64-bit integer, so plain integer arithmetic cannot produce this label.
    // Routing targets keep the stored index.
    const struct {
        AudioOutput output;
        const char* label;
        const char* group;
        const char* channel;
        const char* target;
    } cases[] = {
        { AudioOutput::main(), "Main", "Main", "", "AudioOut/Main" },
        { AudioOutput::stereo(0), "Ext. Out 1/2", "Ext. Out", "1/2", "AudioOut/External/S0" },
        { AudioOutput::stereo(1), "Ext. Out 3/4", "Ext. Out", "3/4", "AudioOut/External/S1" },
        { AudioOutput::mono(0), "Ext. Out 1", "Ext. Out", "1", "AudioOut/External/M0" },
        { AudioOutput::mono(11), "Ext. Out 12", "Ext. Out", "12", "AudioOut/External/M11" },
        // The largest stored pair still labels without wrapping round.
        { AudioOutput::stereo(INT64_MAX), "Ext. Out 18446744073709551615/18446744073709551616", "Ext. Out",
            "18446744073709551615/18446744073709551616", "AudioOut/External/S9223372036854775807" },
        { AudioOutput::mono(INT64_MAX), "Ext. Out 9223372036854775808", "Ext. Out", "9223372036854775808",
            "AudioOut/External/M9223372036854775807" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.output.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(c.output.groupLabel(), QString::fromUtf8(c.group));
        EXPECT_EQ(c.output.channelLabel(), QString::fromUtf8(c.channel));
        EXPECT_EQ(c.output.routingTarget(), QString::fromUtf8(c.target));
    }
}

TEST(AudioOutputChoices, MainThenPairsThenChannels)
{
    // Comparing raw values checks kind, index and order of the choices in one go.
    auto raws = [](const QList<AudioOutput>& list) {
        QStringList out;
        for (const AudioOutput& o : list)
            out << o.rawValue();
        return out;
    };
    EXPECT_EQ(raws(AudioOutput::choices(0, 0)), QStringList { "main" });
    // The first argument counts stereo pairs and the second mono channels, each numbered from 0.
    // Main is offered even when both are 0.
    EXPECT_EQ(raws(AudioOutput::choices(2, 3)), (QStringList { "main", "s0", "s1", "m0", "m1", "m2" }));
    EXPECT_EQ(raws(AudioOutput::choices(0, 2)), (QStringList { "main", "m0", "m1" }));
}

TEST(OutputRoutingValue, StandardPutsClickAndGuideOnChannelsThreeAndFour)
{
    const OutputRouting standard = OutputRouting::standard();
    EXPECT_EQ(standard.stems.rawValue(), QStringLiteral("main"));
    // Labels count from one, so "Ext. Out 3" is the mono output with index 2.
    EXPECT_EQ(standard.click.label(), QStringLiteral("Ext. Out 3"));
    EXPECT_EQ(standard.guide.label(), QStringLiteral("Ext. Out 4"));
    OutputRouting changed = standard;
    changed.guide = AudioOutput::stereo(1);
    EXPECT_NE(changed, standard);
}
