// Return signatures and the routings remembered under them.
#include "ModelTestSupport.h"
#include "support/LiveSetBuilder.h"

using namespace modeltest;
using Direct = ALSMerger::ReturnPlan::Direct;

namespace {

// Works on the stored JSON as well as through the model, so a test can check what was written and
// plant text the model cannot read.
class SavedPlansTest : public ModelTest {
protected:
    SetItem item(const QString& path)
    {
        return SetItem(song(path, QFileInfo(path).completeBaseName()), 0, SongTransition::gap(1), QString(), {}, false, std::nullopt);
    }
    // A missing key becomes empty bytes, which parse to an empty object, so the caller sees no
    // plans instead of an error.
    QJsonObject storedPlans() const
    {
        return QJsonDocument::fromJson(defaults->dataValue(QStringLiteral("returnPlans4")).value_or(QByteArray())).object();
    }
};

// Leaves the redirect and the direct road unset, so the row counts as default routing until a case
// edits it. Song index 1 matches the return rows used below.
ZelkModel::SongTrackRow savedPlanRow(const QString& name)
{
    ZelkModel::SongTrackRow row;
    row.id = QUuid::createUuid();
    row.songIndex = 1;
    row.trackName = name;
    return row;
}

} // namespace

// A signature joins, per song, the file name and the outputs of its returns. Ballad has no returns
// and keeps the bar with nothing behind it.
TEST_F(SavedPlansTest, Signature)
{
    testsupport::LiveSetBuilder intro;
    intro.audio("Click");
    intro.returnTrack("A-Reverb", "AudioOut/Main");
    intro.returnTrack("B-Delay", "AudioOut/External/S1");
    const QString introPath = intro.write(tmp.path() + QStringLiteral("/Intro/Intro.als"));
    testsupport::LiveSetBuilder ballad;
    ballad.audio("Pad");
    const QString balladPath = ballad.write(tmp.path() + QStringLiteral("/Ballad/Ballad.als"));

    // Has Ballad's path but is a loop, so it must leave no trace between the two songs.
    SetItem loop = item(balladPath);
    loop.clickLoop = loopSection();
    EXPECT_EQ(ZelkModel::returnSignature({ item(introPath), loop, item(balladPath) }),
        QStringLiteral("Intro.als|AudioOut/Main,AudioOut/External/S1;Ballad.als|"));
    // Loops alone give an empty signature, under which no routing is remembered.
    EXPECT_EQ(ZelkModel::returnSignature({ loop }), QString());
    // A set that cannot be read has no returns.
    EXPECT_EQ(ZelkModel::returnSignature({ item(tmp.path() + QStringLiteral("/Gone.als")) }), QStringLiteral("Gone.als|"));
}

// Only what departs from the default is stored for a track; a row with nothing to tell gets no
// entry.
TEST_F(SavedPlansTest, TrackEntries)
{
    const QUuid kept = QUuid::createUuid();
    // Never put among the finals, so a row that points at it stands for one whose final has been
    // deleted.
    const QUuid removed = QUuid::createUuid();
    using Edit = std::function<void(ZelkModel::SongTrackRow&)>;
    using T = ZelkModel::SavedReturnPlan::T;
    // A redirect is stored as the position of its final, here 0, because ids are not part of the
    // plan. If that final is gone, the redirect is dropped and the rest of the entry is kept; if
    // nothing else is left, no entry is written.
    const struct {
        const char* what;
        Edit edit;
        std::optional<T> stored;
    } cases[] = {
        { "default routing", [](auto&) {}, std::nullopt },
        { "redirect with noShift", [&](auto& r) { r.redirectFinalID = kept; r.noShift = true; }, T { 1, "Pad", std::nullopt, 0, true, std::nullopt } },
        { "default with noShift", [](auto& r) { r.noShift = true; }, T { 1, "Pad", std::nullopt, std::nullopt, true, std::nullopt } },
        { "removed redirect with direct", [&](auto& r) { r.redirectFinalID = removed; r.direct = Direct::songGroup; },
            T { 1, "Pad", std::nullopt, std::nullopt, std::nullopt, Direct::songGroup } },
        { "removed redirect alone", [&](auto& r) { r.redirectFinalID = removed; }, std::nullopt },
        { "other return of its song", [](auto& r) { r.returnLocal = 2; }, T { 1, "Pad", 2, std::nullopt, std::nullopt, std::nullopt } },
    };
    // The model is new for each case but the stored defaults are not; every case replaces the plan
    // under the same signature.
    for (const auto& c : cases) {
        auto model = makeModel();
        model->setFinalReturns({ { kept, QStringLiteral("Reverb"), QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), true } });
        model->setSongReturnRows({ { QUuid::createUuid(), 1, QStringLiteral("Song"), 0, QStringLiteral("Reverb"), {}, {}, false, kept },
            { QUuid::createUuid(), 1, QStringLiteral("Song"), 1, QStringLiteral("Delay"), {}, {}, false, removed } });
        ZelkModel::SongTrackRow row = savedPlanRow(QStringLiteral("Pad"));
        c.edit(row);
        model->setSongTrackRows({ row });
        // Set by hand in place of a prepare, and before remembering, since the signature is the
        // key the plan is stored under.
        model->setCurrentReturnSignature(QStringLiteral("Song.als|AudioOut/Main"));
        model->rememberReturnPlan();

        const std::optional<ZelkModel::SavedReturnPlan> plan = model->savedReturnPlan(QStringLiteral("Song.als|AudioOut/Main"));
        ASSERT_TRUE(plan) << c.what;
        EXPECT_EQ(plan->finals, (std::vector<ZelkModel::SavedReturnPlan::F> { { "Reverb", "AudioOut/Main", "Main", true } })) << c.what;
        // The row on a removed final is left out.
        EXPECT_EQ(plan->rows, (std::vector<ZelkModel::SavedReturnPlan::R> { { 1, 0, 0 } })) << c.what;
        // Without exceptions the list is present and empty, which differs from a plan stored
        // without any list.
        EXPECT_EQ(plan->tracks, c.stored ? std::vector<T> { *c.stored } : std::vector<T> {}) << c.what;
        // Looks at the raw text: members without a value are left out, not written as null.
        EXPECT_FALSE(defaults->dataValue(QStringLiteral("returnPlans4"))->contains("null")) << c.what;
        // Letter case counts.
        EXPECT_FALSE(model->savedReturnPlan(QStringLiteral("song.als|AudioOut/Main"))) << c.what;
    }
}

// There is a final worth saving, but without a signature there is no key for it, and the stored
// entry is not even created.
TEST_F(SavedPlansTest, NothingIsRememberedWithoutASignature)
{
    auto model = makeModel();
    model->setFinalReturns({ { QUuid::createUuid(), QStringLiteral("Reverb"), QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), false } });
    model->rememberReturnPlan();
    EXPECT_FALSE(defaults->dataValue(QStringLiteral("returnPlans4")));
}

TEST_F(SavedPlansTest, PlansGrowAndUnreadableOnesAreKeptAside)
{
    auto model = makeModel();
    model->setCurrentReturnSignature(QStringLiteral("A.als|"));
    model->rememberReturnPlan();
    model->setCurrentReturnSignature(QStringLiteral("B.als|"));
    model->rememberReturnPlan();
    // The second plan joined the first. QJsonObject sorts its keys, so this check does not depend
    // on the order of saving.
    EXPECT_EQ(storedPlans().keys(), (QStringList { QStringLiteral("A.als|"), QStringLiteral("B.als|") }));

    // Each text breaks one rule, and one bad plan makes the whole store unreadable; 0.5 as an
    // index is refused, not rounded.
    const struct {
        const char* what;
        QByteArray stored;
    } unreadable[] = {
        { "not JSON", "{not json" },
        { "a fractional index", R"({"X.als|": {"finals": [], "rows": [{"songIndex": 0, "localIndex": 0.5, "finalIndex": 0}]}})" },
        { "a null required member", R"({"X.als|": {"finals": null, "rows": []}})" },
        { "an unknown direct", R"({"X.als|": {"finals": [], "rows": [], "tracks": [{"songIndex": 0, "trackName": "P", "direct": "x"}]}})" },
    };
    // The signature is still B.als from above, so remembering writes that plan alone into a new
    // store. The unreadable bytes move unchanged to the ".bad" key, where each round replaces
    // those of the last.
    for (const auto& c : unreadable) {
        defaults->setData(QStringLiteral("returnPlans4"), c.stored);
        EXPECT_FALSE(model->savedReturnPlan(QStringLiteral("X.als|"))) << c.what;
        model->rememberReturnPlan();
        EXPECT_EQ(storedPlans().keys(), QStringList { QStringLiteral("B.als|") }) << c.what;
        EXPECT_EQ(defaults->dataValue(QStringLiteral("returnPlans4.bad")), c.stored) << c.what;
    }

    // Without "tracks" a plan has no track exceptions.
    defaults->setData(QStringLiteral("returnPlans4"), R"({"X.als|": {"finals": [], "rows": []}})");
    const auto plan = model->savedReturnPlan(QStringLiteral("X.als|"));
    ASSERT_TRUE(plan);
    // An absent list stays absent after reading and does not turn into an empty one.
    EXPECT_EQ(plan->tracks, std::nullopt);
}
