// Places you play: the list and the active place, removing a final, applying a place.
#include "ModelTestSupport.h"
#include "foundation/Files.h"

using namespace modeltest;
using Direct = ALSMerger::ReturnPlan::Direct;
using Place = ZelkModel::ReturnDefault;

namespace {

class PlacesTest : public ModelTest {
protected:
    QJsonArray storedPlaces() const
    {
        // A missing value is read as empty bytes, which parse to an empty array, so a count of 0
        // covers both nothing stored and an empty list stored.
        return QJsonDocument::fromJson(defaults->dataValue(QStringLiteral("returnDefaults")).value_or(QByteArray())).array();
    }
};

// Makes finals R0, R1 and so on, each on the stereo output of the same number, so a final's name
// still tells its original position after others are removed. Zero gives a place with no finals.
Place place(int finals)
{
    Place p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Church");
    for (int i = 0; i < finals; ++i)
        p.finals.push_back({ QStringLiteral("R%1").arg(i), AudioOutput::stereo(i).routingTarget(), AudioOutput::stereo(i).label() });
    return p;
}

// The row starts away from its defaults, on return 1 instead of 0 and with a direct routing, so a
// test can tell whether applying a place resets both.
ZelkModel::SongTrackRow songGroupRow(const QString& name)
{
    ZelkModel::SongTrackRow row;
    row.id = QUuid::createUuid();
    row.trackName = name;
    row.defaultReturnLocal = 0;
    row.returnLocal = 1;
    row.direct = Direct::songGroup;
    return row;
}

} // namespace

TEST_F(PlacesTest, AddingWithoutFinals)
{
    auto model = makeModel();
    const QUuid id = model->addReturnDefault(QStringLiteral("Church"));
    ASSERT_EQ(model->returnDefaults().size(), 1u);
    // A place is never added empty: without finals it gets a single one, TRACKS on the main
    // output.
    EXPECT_EQ(model->returnDefaults().front().finals, (std::vector<Place::F> { { "TRACKS", "AudioOut/Main", "Main" } }));
    EXPECT_EQ(model->activeReturnDefaultID(), id);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("activeReturnDefault")), tressom::uuidText(id));
    // A second model on the same settings shows that the list and the active id were stored at
    // once, without a separate save.
    auto reread = makeModel();
    EXPECT_EQ(reread->returnDefaults(), model->returnDefaults());
    EXPECT_EQ(reread->activeReturnDefaultID(), id);
}

TEST_F(PlacesTest, DeletingAndTheActivePlace)
{
    auto model = makeModel();
    const QUuid a = model->addReturnDefault(QStringLiteral("A"));
    const QUuid b = model->addReturnDefault(QStringLiteral("B"));
    const QUuid c = model->addReturnDefault(QStringLiteral("C"));
    // C, added last, is the active one, so removing B must not touch it. Removing C then moves the
    // choice to A.
    model->deleteReturnDefault(b);
    EXPECT_EQ(model->activeReturnDefaultID(), c) << "another place stays active";
    model->deleteReturnDefault(c);
    EXPECT_EQ(model->activeReturnDefaultID(), a);
    model->setActiveReturnDefaultID(QUuid::createUuid());
    // The id and the place are looked up differently: an id matching no place is still held, but
    // asking for the active place then gives the first in the list.
    EXPECT_EQ(model->activeReturnDefault()->id, a) << "an unknown id reads as the first place";
    model->setActiveReturnDefaultID(a);
    model->deleteReturnDefault(a);
    EXPECT_EQ(model->activeReturnDefaultID(), std::nullopt);
    EXPECT_FALSE(defaults->stringValue(QStringLiteral("activeReturnDefault")));
    EXPECT_EQ(model->activeReturnDefault(), std::nullopt);
    EXPECT_EQ(storedPlaces().size(), 0);
}

TEST(PlaceFinals, RemoveFinal)
{
    // Removing index 1 of three keeps x at 0, drops y, which pointed at it, and moves z from 2 to
    // 1; a fallback of 2 becomes 1, while a fallback of 1 becomes 0. An index past the end changes
    // nothing. Nor does removing the only final, even where the maps point beyond it.
    const struct {
        const char* what;
        int finals;
        std::optional<int64_t> fallback;
        int64_t index;
        int remaining;
        QMap<QString, int64_t> byTrack;
        std::optional<int64_t> fallbackAfter;
    } cases[] = {
        { "middle", 3, 2, 1, 2, { { "x", 0 }, { "z", 1 } }, 1 },
        { "the fallback itself", 3, 1, 1, 2, { { "x", 0 }, { "z", 1 } }, 0 },
        { "past the end", 3, 2, 3, 3, { { "x", 0 }, { "y", 1 }, { "z", 2 } }, 2 },
        { "the only final", 1, 2, 0, 1, { { "x", 0 }, { "y", 1 }, { "z", 2 } }, 2 },
    };
    for (const auto& c : cases) {
        Place p = place(c.finals);
        p.byTrack = { { "x", 0 }, { "y", 1 }, { "z", 2 } };
        // Both maps start out equal because they must be shifted by the same rule.
        p.byGroup = p.byTrack;
        p.fallback = c.fallback;
        p.removeFinal(c.index);
        EXPECT_EQ(int(p.finals.size()), c.remaining) << c.what;
        EXPECT_EQ(p.byTrack, c.byTrack) << c.what;
        EXPECT_EQ(p.byGroup, c.byTrack) << c.what;
        EXPECT_EQ(p.fallback, c.fallbackAfter) << c.what;
    }
    Place p = place(3);
    p.removeFinal(1);
    EXPECT_EQ(p.finals[1].name, QStringLiteral("R2"));
    p.byGroup = QMap<QString, int64_t> { { "Vocals", 2 } };
    // The index 2 was valid for three finals, but two are left, so the lookup gives no value
    // instead of an index past the end.
    EXPECT_EQ(p.groupFinalIndex(QStringLiteral("Vocals")), std::nullopt);
}

TEST_F(PlacesTest, Applying)
{
    const struct {
        const char* what;
        // A fallback of 7 is clamped to 2, the last of three finals, and without a fallback the
        // song returns feed final 0.
        std::optional<int64_t> fallback;
        std::optional<Direct> rest;
        // Final position each track is redirected to, or its direct routing.
        std::optional<int64_t> leadVox, keys, pad;
        std::optional<Direct> padDirect;
        // Position of the final that the song returns feed. In the first case Keys resolves to 2
        // as well, so it needs no redirect; in the second the returns feed 0, so it does. When the
        // rest goes to nothing, Keys keeps its redirect to 2 although the returns feed 2.
        int64_t fed;
    } cases[] = {
        { "fallback clamped", 7, std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt, 2 },
        { "no fallback", std::nullopt, std::nullopt, 1, 2, std::nullopt, std::nullopt, 0 },
        { "rest nothing", 2, Direct::nothing, 1, 2, std::nullopt, Direct::nothing, 2 },
    };
    for (const auto& c : cases) {
        auto model = makeModel();
        model->setFinalReturns({ { QUuid::createUuid(), QStringLiteral("Old"), QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), true } });
        model->setSongReturnRows({ { QUuid::createUuid(), 0, QStringLiteral("Song"), 0, QStringLiteral("Old"), {}, {}, true, {} },
            { QUuid::createUuid(), 1, QStringLiteral("Song 2"), 0, QStringLiteral("Old"), {}, {}, true, {} } });
        // Names are matched in lower case without spaces or the bracketed tag, so the first row is
        // found under "leadvox". Pad is in neither map and shows what happens to the rest.
        model->setSongTrackRows({ songGroupRow(QStringLiteral("Lead Vox [noshift]")), songGroupRow(QStringLiteral("Keys")), songGroupRow(QStringLiteral("Pad")) });
        // The plan is saved under this signature, which the last check reads back.
        model->setCurrentReturnSignature(QStringLiteral("Song.als|"));

        Place p = place(3);
        p.fallback = c.fallback;
        p.rest = c.rest;
        // "keys" points past the finals and falls back to its category.
        p.byTrack = { { "leadvox", 1 }, { "keys", 9 } };
        p.byGroup = QMap<QString, int64_t> { { "Keyboards", 2 } };
        model->applyReturnDefault(p);

        const auto& finals = model->finalReturns();
        ASSERT_EQ(finals.size(), 3u) << c.what;
        // The old final with a device is replaced, not merged into the new ones.
        EXPECT_FALSE(finals[0].hasDevice) << c.what;
        for (const auto& row : model->songReturnRows())
            EXPECT_EQ(row.finalID, finals[size_t(c.fed)].id) << c.what;
        // Turns a redirect's id into its position among the finals; a row without a redirect gives
        // no value.
        auto position = [&](const ZelkModel::SongTrackRow& row) -> std::optional<int64_t> {
            for (size_t i = 0; i < finals.size(); ++i)
                if (row.redirectFinalID == finals[i].id)
                    return int64_t(i);
            return std::nullopt;
        };
        const auto& rows = model->songTrackRows();
        EXPECT_EQ(position(rows[0]), c.leadVox) << c.what;
        EXPECT_EQ(position(rows[1]), c.keys) << c.what;
        EXPECT_EQ(position(rows[2]), c.pad) << c.what;
        EXPECT_EQ(rows[2].direct, c.padDirect) << c.what;
        for (const auto& row : rows)
            EXPECT_EQ(row.returnLocal, row.defaultReturnLocal) << c.what;
        // The place was never added to the model's list; applying it is enough to make its id the
        // active one.
        EXPECT_EQ(model->activeReturnDefaultID(), p.id) << c.what;
        EXPECT_TRUE(model->savedReturnPlan(QStringLiteral("Song.als|"))) << c.what;
    }
}

TEST_F(PlacesTest, ApplyingAPlaceWithoutFinalsChangesNothing)
{
    auto model = makeModel();
    model->setSongTrackRows({ songGroupRow(QStringLiteral("Pad")) });
    // With no finals there is nothing to route to, so applying must stop before it clears the
    // row's direct routing or changes the active place.
    Place p = place(0);
    model->applyReturnDefault(p);
    EXPECT_EQ(model->songTrackRows().front().direct, Direct::songGroup);
    EXPECT_EQ(model->activeReturnDefaultID(), std::nullopt);
}

TEST_F(PlacesTest, StartUp)
{
    Place p = place(2);
    p.rest = Direct::nothing;
    p.byGroup = QMap<QString, int64_t> { { "Vocals", 1 } };
    // Indented on purpose: if the model writes the same list in its own layout, the bytes differ,
    // which is how the rewrite is detected below.
    const QByteArray spaced = QJsonDocument(QJsonArray { p.toJson() }).toJson(QJsonDocument::Indented);
    defaults->setData(QStringLiteral("returnDefaults"), spaced);
    defaults->setString(QStringLiteral("activeReturnDefault"), QStringLiteral("nope"));
    auto model = makeModel();
    ASSERT_EQ(model->returnDefaults().size(), 1u);
    EXPECT_EQ(model->returnDefaults().front(), p);
    // Stored again at once, and the unreadable active id is gone.
    EXPECT_NE(defaults->dataValue(QStringLiteral("returnDefaults")), spaced);
    EXPECT_FALSE(defaults->stringValue(QStringLiteral("activeReturnDefault")));
    // Optional fields without a value, such as this place's fallback, are left out of the stored
    // text and not written as null.
    EXPECT_FALSE(defaults->dataValue(QStringLiteral("returnDefaults"))->contains("null"));
}

TEST_F(PlacesTest, UnreadablePlacesAreKeptAsideBeforeTheFirstChange)
{
    // Valid JSON whose id can't be read as a UUID, so the failure lies in decoding the place and
    // not in parsing.
    const QByteArray broken = R"([{"id": "not-a-uuid", "name": "Church", "finals": [], "byTrack": {}}])";
    defaults->setData(QStringLiteral("returnDefaults"), broken);
    auto model = makeModel();
    EXPECT_TRUE(model->returnDefaults().empty());
    // Loading alone must not write here, unlike with a readable list, or the user's data would be
    // lost before a copy exists.
    EXPECT_EQ(defaults->dataValue(QStringLiteral("returnDefaults")), broken);
    model->addReturnDefault(QStringLiteral("Hall"));
    // The first change copies the old bytes to the second key before the new list, holding just
    // Hall, takes their place.
    EXPECT_EQ(defaults->dataValue(QStringLiteral("returnDefaults.bad")), broken);
    EXPECT_EQ(storedPlaces().size(), 1);
}
