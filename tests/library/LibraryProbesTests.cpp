// The library pass's kept answers: what is written reads back the same, and any file that is
// not exactly such a file reads as nothing (it is then replaced, never half used).
#include "library/LibraryProbes.h"

#include <gtest/gtest.h>

using TemplateSongBuilder::GuideLaneKind;

namespace {

// Builds a file time from a raw count of the clock's own unit, so the tests can pick exact values
// without rounding through seconds.
std::filesystem::file_time_type ticks(int64_t count)
{
    return std::filesystem::file_time_type(std::filesystem::file_time_type::duration(count));
}

// Two records that together cover the optional parts. `plain` fills just the stamp of the set and
// leaves the other stamps and the failures at their defaults; `full` has three stamps and both
// failures but no version tag.
LibraryProbes sample()
{
    LibraryProbes probes;
    LibraryProbes::Record plain;
    // A time far from the epoch: more digits than a JSON number holds exactly.
    plain.files.set = { 5'123'456, ticks(-4'734'215'624'123'456'789) };
    plain.versionTag = QStringLiteral("12");
    plain.guideKind = GuideLaneKind::ableSetCues;
    // Records are keyed by the file URL of the set.
    probes.records.emplace(QStringLiteral("file:///Songs/Plain/Plain.als"), plain);

    LibraryProbes::Record full;
    // Size 0 is an existing empty file and must stay distinct from no file, whose stamp has size
    // -1.
    full.files.set = { 0, ticks(1) };
    full.files.card = { 731, ticks(1'700'000'000'123'456'789) };
    // A negative time close to zero, so the sign is tested on short numbers as well as on long
    // ones.
    full.files.stems = { 0, ticks(-2) };
    full.multiTracks = true;
    full.guideKind = GuideLaneKind::audioEmpty;
    full.headerFailure = ReadReason::of(ReadReason::Kind::empty);
    full.readFailure = ReadReason::xmlDamagedAt(12);
    // The key contains percent escapes, among them an escaped "%" and "#". It has to come back as
    // written; decoding it once would give a different key.
    probes.records.emplace(QStringLiteral("file:///Songs/%C3%A9t%C3%A9%20%231/Full%25.als"), full);
    return probes;
}

} // namespace

TEST(LibraryProbes, WhatIsWrittenReadsBackTheSame)
{
    const LibraryProbes probes = sample();
    const QByteArray bytes = probes.encode();
    const std::optional<LibraryProbes> decoded = LibraryProbes::decode(bytes);
    // The following checks dereference the result, so the test must stop here if decoding failed.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, probes);
    // Encoding the decoded value must give the same bytes, so equal content has one written form.
    EXPECT_EQ(decoded->encode(), bytes);
    // No set at all is a file too.
    EXPECT_EQ(LibraryProbes::decode(LibraryProbes().encode()), LibraryProbes());
}

TEST(LibraryProbes, FilesThatAreNotExactlySuchAFileReadAsNothing)
{
    // The members of a valid record without its braces, so that rows can add members before or
    // after it. Sizes and times are text because a JSON number read as a double cannot hold 64-bit
    // integers exactly.
    const char* const set = R"("set":{"size":"10","modified":"5"},"version":"11","multiTracks":false,"guide":"none")";
    // Wraps a record into a complete file; the closing braces end the record, the sets and the
    // file.
    const auto file = [&](const std::string& record) {
        return QByteArray::fromStdString(R"({"format":1,"sets":{"file:///a.als":{)" + record + "}}}");
    };
    // The one record these variants are made from reads.
    ASSERT_TRUE(LibraryProbes::decode(file(set)));
    // Each row departs from a valid file in one respect. Numbers must have the exact spelling that
    // encoding produces: "+10" and "010" would both mean 10 but are rejected. Defaults must be
    // left out rather than written, so a size of "-1" and a failure on line "0" are refused too.
    // Unknown members are refused at the top, in a record, in a stamp and in a failure, so adding
    // a member to the format means that older readers drop the whole file.
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        { "empty", QByteArray() },
        { "not JSON", "{ not json" },
        { "an array", "[]" },
        { "cut short", file(set).left(40) },
        { "another format", R"({"format":2,"sets":{}})" },
        { "no format", R"({"sets":{}})" },
        { "a member more at the top", R"({"format":1,"sets":{},"more":1})" },
        { "sets as a list", R"({"format":1,"sets":[]})" },
        { "a record that is no object", R"({"format":1,"sets":{"file:///a.als":3}})" },
        { "no version", file(R"("set":{"size":"10","modified":"5"},"multiTracks":false,"guide":"none")") },
        { "a number as version", file(R"("set":{"size":"10","modified":"5"},"version":11,"multiTracks":false,"guide":"none")") },
        { "no mark", file(R"("set":{"size":"10","modified":"5"},"version":"11","guide":"none")") },
        { "a text as mark", file(R"("set":{"size":"10","modified":"5"},"version":"11","multiTracks":"no","guide":"none")") },
        { "an unknown guide kind", file(R"("set":{"size":"10","modified":"5"},"version":"11","multiTracks":false,"guide":"Audio")") },
        { "no guide kind", file(R"("set":{"size":"10","modified":"5"},"version":"11","multiTracks":false)") },
        { "a size as number", file(R"("set":{"size":10,"modified":"5"},"version":"11","multiTracks":false,"guide":"none")") },
        { "a size below -1", file(R"("set":{"size":"-2","modified":"5"},"version":"11","multiTracks":false,"guide":"none")") },
        { "a size with a plus", file(R"("set":{"size":"+10","modified":"5"},"version":"11","multiTracks":false,"guide":"none")") },
        { "a size with a leading zero", file(R"("set":{"size":"010","modified":"5"},"version":"11","multiTracks":false,"guide":"none")") },
        { "a time past 64 bits", file(R"("set":{"size":"10","modified":"99999999999999999999"},"version":"11","multiTracks":false,"guide":"none")") },
        { "a time with a fraction", file(R"("set":{"size":"10","modified":"5.5"},"version":"11","multiTracks":false,"guide":"none")") },
        { "a stamp without size", file(R"("set":{"modified":"5"},"version":"11","multiTracks":false,"guide":"none")") },
        { "the stamp of no file written out", file(R"("set":{"size":"-1"},"version":"11","multiTracks":false,"guide":"none")") },
        { "a stamp with a member more", file(R"("set":{"size":"10","modified":"5","x":"1"},"version":"11","multiTracks":false,"guide":"none")") },
        { "a stamp that is a text", file(R"("card":"x",)" + std::string(set)) },
        { "a record with a member more", file(std::string(set) + R"(,"kind":"none")") },
        { "an unknown failure", file(std::string(set) + R"(,"header":{"kind":"gone"})") },
        { "a failure without kind", file(std::string(set) + R"(,"read":{"line":"3"})") },
        { "a failure with a member more", file(std::string(set) + R"(,"read":{"kind":"damaged","why":"x"})") },
        { "a failure on line 0 written out", file(std::string(set) + R"(,"read":{"kind":"xmlDamaged","line":"0"})") },
        { "a failure that is a text", file(std::string(set) + R"(,"header":"empty")") },
        { "a key with a lone surrogate", R"({"format":1,"sets":{"\udc80":{)" + QByteArray(set) + "}}}" },
    };
    for (const auto& row : rows) {
        // The check itself would print just a boolean, so the trace supplies the name of the
        // failing row.
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(LibraryProbes::decode(row.bytes));
    }
}
