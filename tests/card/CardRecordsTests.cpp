// Strict marker records, lenient track/return/control-lane records, and the tag keys read alone.
#include "card/CardRecords.h"
#include "document/ControlLanes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace TemplateSongBuilder;

namespace {

// Checks how card records are read from JSON values and written back. A helper turns literal text
// into one JSON value, which goes to a record's fromJson. Strict records give nothing when a key
// is absent or of the wrong type, while lenient ones put a default in place of the bad key and
// fail when the value is no object. Encoding is checked by its key list and by reading the result
// back. The tags reader takes the raw text itself, so it needs no helper.
QJsonValue jsonValue(const char* text)
{
    QJsonParseError error;
    // A JSON document holds only an array or an object at its top, so the brackets let a bare
    // value through: 3 becomes [3] and element 0 is the number 3.
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    // A mistyped literal would come back as an undefined value, and a case that expects a refusal
    // would then pass for the wrong reason.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.array().at(0);
}

TEST(CardRecords, StrictRecordsNeedEveryKeyInItsForm)
{
    struct Case {
        const char* json;
        bool reads;
    };
    // A number must be whole where the record stores an integer: 300 reads and 300.5 does not. One
    // bad element fails the whole record, such as the 1 among the lyric lines or the clip without
    // a length.
    const std::vector<std::pair<const char*, std::vector<Case>>> table {
        { "cue", { { R"({"beat":4})", false }, { R"({"beat":"4","name":"x"})", false }, { R"({"beat":4,"name":"any"})", true },
                     { R"({"beat":4.5,"name":null})", false }, { R"([])", false } } },
        { "tempo", { { R"({"beat":0,"bpm":120.5})", true }, { R"({"beat":0})", false } } },
        { "meter point", { { R"({"beat":0,"encoded":300.5})", false }, { R"({"beat":0,"encoded":300})", true } } },
        { "meter", { { R"({"beat":1,"label":"4/4"})", true }, { R"({"beat":1,"label":4})", false } } },
        { "lyric lane", { { R"({"name":"L","lines":["a","b"]})", true }, { R"({"name":"L","lines":["a",1]})", false } } },
        { "map lane", { { R"({"name":"+GUIDE","isCustom":false,"clips":[{"beat":0,"name":"A","length":4}]})", true },
                          { R"({"name":"+GUIDE","isCustom":false,"clips":[{"beat":0,"name":"A"}]})", false },
                          { R"({"name":"+GUIDE","isCustom":0,"clips":[]})", false } } },
    };
    for (const auto& [record, cases] : table) {
        for (const Case& c : cases) {
            const QJsonValue v = jsonValue(c.json);
            bool read = false;
            // The names are C strings, so they are compared as std::string; a plain == would
            // compare pointers. The last branch takes every name not listed above it, so a new row
            // needs its own branch or it is read as a map lane.
            if (std::string(record) == "cue")
                read = CueRec::fromJson(v).has_value();
            else if (std::string(record) == "tempo")
                read = TempoRec::fromJson(v).has_value();
            else if (std::string(record) == "meter point")
                read = MeterPointRec::fromJson(v).has_value();
            else if (std::string(record) == "meter")
                read = MeterRec::fromJson(v).has_value();
            else if (std::string(record) == "lyric lane")
                read = LaneRec::fromJson(v).has_value();
            else
                read = MapLaneRec::fromJson(v).has_value();
            EXPECT_EQ(read, c.reads) << record << " " << c.json;
        }
    }
    // The table only asks whether a record reads; these two lines check the values it holds.
    EXPECT_EQ(CueRec::fromJson(jsonValue(R"({"beat":4,"name":"X"})"))->beat, 4.0);
    EXPECT_EQ(MeterPointRec::fromJson(jsonValue(R"({"beat":0,"encoded":300})"))->encoded, 300);
}

TEST(CardRecords, LenientRecordsTakeDefaultsKeyByKey)
{
    auto track = TrackRec::fromJson(jsonValue(R"({"name":"Bass","color":"red","extra":1})"));
    ASSERT_TRUE(track);
    // The color is text where a number belongs, so it becomes -1 and the name beside it survives.
    // The unknown key is ignored.
    EXPECT_EQ(*track, TrackRec(QStringLiteral("Bass"), -1, QStringLiteral("AudioTrack"), 0, QString()));
    EXPECT_EQ(*TrackRec::fromJson(jsonValue("{}")), TrackRec());
    EXPECT_FALSE(TrackRec::fromJson(jsonValue("3")));

    auto ret = ReturnRec::fromJson(jsonValue(R"({"stems":"Bass","hasDevice":1,"name":"Reverb"})"));
    ASSERT_TRUE(ret);
    // A string is no list of stems and 1 is no boolean, so both keys fall back while the name is
    // kept.
    EXPECT_EQ(*ret, ReturnRec(QStringLiteral("Reverb"), QString(), {}, QString(), false));

    auto lane = SetlistLanes::ControlLane::fromJson(jsonValue(R"({"name":"Click","isTopLevel":null,"hostsRack":"yes"})"));
    ASSERT_TRUE(lane);
    EXPECT_EQ(lane->name, QStringLiteral("Click"));
    EXPECT_EQ(lane->kind, QStringLiteral("AudioTrack"));
    // Null counts as missing here, and a missing isTopLevel means true.
    EXPECT_TRUE(lane->isTopLevel);
    // A flag of the wrong type stays unset and does not turn into false.
    EXPECT_FALSE(lane->hostsRack.has_value());
    EXPECT_FALSE(lane->hostsPlugin.has_value());
    EXPECT_FALSE(SetlistLanes::ControlLane::fromJson(jsonValue(R"("Click")")));
}

TEST(CardRecords, EncodingWritesEveryKeyAndOptionalFlagsOnlyWhenPresent)
{
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical, not in field
    // order.
    EXPECT_EQ(TrackRec().toJson().keys(), (QStringList { "color", "kind", "name", "rawName", "returnIndex" }));
    EXPECT_EQ(ReturnRec().toJson().keys(), (QStringList { "hasDevice", "name", "output", "outputTarget", "stems" }));

    SetlistLanes::ControlLane lane;
    lane.name = QStringLiteral("+GUIDE");
    EXPECT_EQ(lane.toJson().keys(), (QStringList { "isTopLevel", "kind", "name" }));
    // False is a present value and must be written; only an unset flag leaves its key out.
    lane.hostsRack = false;
    lane.hostsPlugin = true;
    EXPECT_EQ(lane.toJson().keys(), (QStringList { "hostsPlugin", "hostsRack", "isTopLevel", "kind", "name" }));
    EXPECT_EQ(SetlistLanes::ControlLane::fromJson(lane.toJson()), lane);

    MapLaneRec mapLane { QStringLiteral("+GUIDE"), false, { { 1.5, QStringLiteral("VERSE"), 4 } } };
    EXPECT_EQ(MapLaneRec::fromJson(mapLane.toJson()), mapLane);
    MeterPointRec point { 4, 300 };
    EXPECT_TRUE(point.toJson().value(QStringLiteral("encoded")).isDouble());
    EXPECT_EQ(MeterPointRec::fromJson(point.toJson()), point);
}

TEST(CardRecords, TagsOnlyKeepsWhatItReadsAndFailsOnWrongForms)
{
    auto kept = TagsOnly::fromJson(R"({"tags":[],"tagsInTitle":true,"version":18})");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tags, QStringList());
    EXPECT_EQ(kept->tagsInTitle, true);
    EXPECT_FALSE(kept->color.has_value());

    auto empty = TagsOnly::fromJson("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, TagsOnly {});
    // Null reads like an absent key, so the result equals the one for an empty object.
    auto nulls = TagsOnly::fromJson(R"({"tags":null,"tagsInTitle":null,"color":null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, TagsOnly {});

    // Unlike the lenient records, one key of the wrong type fails the whole read; even 0 does not
    // pass for false.
    EXPECT_FALSE(TagsOnly::fromJson(R"({"tags":"rock"})"));
    EXPECT_FALSE(TagsOnly::fromJson(R"({"tagsInTitle":0})"));
    EXPECT_FALSE(TagsOnly::fromJson(R"({"color":5})"));
    EXPECT_FALSE(TagsOnly::fromJson("[]"));
}

} // namespace
