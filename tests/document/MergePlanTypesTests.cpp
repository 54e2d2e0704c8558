/*
 * Checks the JSON form of ReturnPlan::Direct and how the plan records compare, hash and default.
 * The helpers json and compact turn text into a bare JSON value and back, so that single strings
 * and numbers can be tested without an object around them.
 */
#include "foundation/Json.h"
#include "foundation/JsonDecoding.h"
#include "document/MergeTypes.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace ALSMerger;
using tressom::json::DecodingError;

namespace {

// The text is wrapped in an array and element 0 taken out again, since a QJsonDocument holds only
// an array or an object at its top level: 3 is parsed as [3].
QJsonValue json(const char* text)
{
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().at(0);
}

// The reverse of json: the value is written as a one-element array, then the two brackets are cut
// off.
QString compact(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

TEST(MergePlanTypes, ReturnPlanDirectJson)
{
    using Direct = ReturnPlan::Direct;
    EXPECT_EQ(compact(ReturnPlan::toJson(Direct::songGroup)), R"("songGroup")");
    EXPECT_EQ(ReturnPlan::directFromJson(ReturnPlan::toJson(Direct::nothing)), Direct::nothing);
    EXPECT_EQ(ReturnPlan::directFromRawValue("songGroup"), Direct::songGroup);
    // Raw values are matched with case, and an unknown one gives nullopt here, while
    // directFromJson throws for it.
    EXPECT_EQ(ReturnPlan::directFromRawValue("SongGroup"), std::nullopt);
    try {
        ReturnPlan::directFromJson(json(R"("loud")"));
        ADD_FAILURE();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind, DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.description, "Cannot initialize Direct from invalid String value loud");
    }
    EXPECT_THROW(ReturnPlan::directFromJson(json("3")), DecodingError);
    // The hash of a case equals that of its raw string.
    EXPECT_EQ(qHash(Direct::songGroup), qHash(QStringLiteral("songGroup")));
}

TEST(MergePlanTypes, PlansAndRecords)
{
    ReturnPlan a;
    a.finals = { { "Reverb", "AudioOut/Main", 5 } };
    a.map[0][0] = 0;
    a.trackDirect[1]["Pad"] = ReturnPlan::Direct::songGroup;
    ReturnPlan b = a;
    EXPECT_EQ(a, b);
    // Only a value two levels down in trackDirect changes, so equality has to compare the nested
    // maps by content.
    b.trackDirect[1]["Pad"] = ReturnPlan::Direct::nothing;
    EXPECT_NE(a, b);

    Placement p { 0, "s", "Keys", "AudioTrack", QString("t"), true, false, false, false, std::nullopt };
    Placement q = p;
    EXPECT_EQ(qHash(p), qHash(q));
    q.target.reset();
    EXPECT_NE(p, q);
    // Unequal values may share a hash in general; this line demands that target takes part in it.
    EXPECT_NE(qHash(p), qHash(q));

    SongSpec spec("/a.als", 2, QString("A"), std::nullopt, SongTransition::autoLink());
    EXPECT_FALSE(spec.isClickLoop);
    EXPECT_FALSE(spec.templateMap);
}
