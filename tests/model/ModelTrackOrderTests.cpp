// Track categories and the track order: the built-in table, the comparison, the upkeep of the
// stored order and the drags of the Returns page.
#include "ModelTestSupport.h"

using namespace modeltest;

namespace {

class TrackOrderTest : public ModelTest {
protected:
    // Counts the writes of one property.
    template <class Signal>
    std::shared_ptr<int> count(ZelkModel& model, Signal signal)
    {
        // The counter is shared with the connection, so it stays valid whichever goes first, the
        // caller's copy or the model. The model is also the context object, so the connection ends
        // with it.
        auto n = std::make_shared<int>(0);
        QObject::connect(&model, signal, &model, [n] { ++*n; });
        return n;
    }
};

// The first five are the built-in categories in their built-in order, and the tests compare them
// as plain text. "Ungrouped" is not in that list: it is the answer for a name that no category
// claims.
const QString drums = QStringLiteral("Drums / Perc");
const QString guitars = QStringLiteral("Guitars");
const QString keyboards = QStringLiteral("Keyboards");
const QString synth = QStringLiteral("Synth / Aux");
const QString vocals = QStringLiteral("Vocals");
const QString ungrouped = QStringLiteral("Ungrouped");

} // namespace

TEST_F(TrackOrderTest, BuiltInCategories)
{
    auto model = makeModel();
    // A trailing number, a bracketed addition, a "Group" suffix and the case of the letters do not
    // matter. "Synth Bass" goes to the synths although it also contains "Bass", and a name the
    // table does not know, the empty one included, is ungrouped.
    const struct {
        QString name;
        QString category;
    } cases[] = {
        { QStringLiteral("Bass 2"), guitars },
        { QStringLiteral("Bass (DI)"), guitars },
        { QStringLiteral("bass"), guitars },
        { QStringLiteral("Lead Vox"), ungrouped },
        { QStringLiteral("Synth Bass"), synth },
        { QStringLiteral("Drums [noshift]"), drums },
        { QStringLiteral("Choir Group"), vocals },
        { QStringLiteral(""), ungrouped },
    };
    for (const auto& c : cases)
        EXPECT_EQ(model->category(c.name), c.category) << c.name.toStdString();
}

TEST_F(TrackOrderTest, UserAssignmentWinsAndCanBeRemoved)
{
    auto model = makeModel();
    // The built-in table puts "drums" under drums, so the answer "Vocals" can only come from the
    // assignment.
    model->setTrackGroup(QStringLiteral("drums"), vocals);
    EXPECT_EQ(model->category(QStringLiteral("drums")), vocals);
    // A new model on the same defaults gives the same answer, which shows that the assignment was
    // stored and not just held in memory.
    EXPECT_EQ(makeModel()->category(QStringLiteral("drums")), vocals);
    // Passing no category deletes the assignment, in memory and in the store, and the built-in
    // answer shows through again.
    model->setTrackGroup(QStringLiteral("drums"), std::nullopt);
    EXPECT_EQ(model->category(QStringLiteral("drums")), drums);
    EXPECT_EQ(makeModel()->category(QStringLiteral("drums")), drums);
}

TEST_F(TrackOrderTest, AddCategory)
{
    const QStringList builtIn = ZelkModel::builtInCategories();
    // Blank names, "Ungrouped" and names already listed leave the list as it is. " Horns " is
    // trimmed and goes to the end, so the existing categories keep their places.
    const struct {
        QString name;
        QStringList expected;
    } cases[] = {
        { QStringLiteral("   "), builtIn },
        { ungrouped, builtIn },
        { guitars, builtIn },
        { QStringLiteral(" Horns "), builtIn + QStringList { QStringLiteral("Horns") } },
    };
    for (const auto& c : cases) {
        auto model = makeModel();
        // The cases share one defaults file, so the list is reset before each one. It also puts a
        // stored list there for the cases that change nothing.
        model->setFamilyOrderPref(builtIn);
        model->addCategory(c.name);
        EXPECT_EQ(model->familyOrderPref(), c.expected) << c.name.toStdString();
        EXPECT_EQ(defaults->stringListValue(QStringLiteral("familyOrderPref")), c.expected);
    }
}

TEST_F(TrackOrderTest, Comparison)
{
    auto model = makeModel();
    model->setFamilyOrderPref(ZelkModel::builtInCategories());
    // Only two names are listed, so the pairs below can set a listed name against another listed
    // one and against one that is not.
    model->setMemberOrderPref({ QStringLiteral("Keys"), QStringLiteral("Piano") });
    // The category decides first: "Claps 2" precedes "Bass" because drums come before guitars.
    // Within a category the member order comes next, with listed names before unlisted ones, then
    // the word order of the table. Numbers compare by value, so 2 comes before 10, and ungrouped
    // names come last.
    const struct {
        QString a;
        QString b;
    } precedes[] = {
        { QStringLiteral("Drums"), QStringLiteral("Claps") },
        { QStringLiteral("Claps 2"), QStringLiteral("Bass") },
        { QStringLiteral("Track 2"), QStringLiteral("Track 10") },
        { QStringLiteral("track 3"), QStringLiteral("Track 10") },
        // The member order beats the table's word order.
        { QStringLiteral("Keys"), QStringLiteral("Piano") },
        { QStringLiteral("Piano"), QStringLiteral("Organ") },
        { QStringLiteral("Choir"), QStringLiteral("Lead Vox") },
    };
    for (const auto& c : precedes) {
        // Both directions are checked because a sort needs a strict order. A comparison that said
        // yes both ways would pass the first check and still break sorting.
        EXPECT_TRUE(model->trackOrderPrecedes(c.a, c.b)) << c.a.toStdString() << " before " << c.b.toStdString();
        EXPECT_FALSE(model->trackOrderPrecedes(c.b, c.a)) << c.b.toStdString() << " after " << c.a.toStdString();
    }

    // The sort with its ranks worked out once agrees with the comparison.
    QStringList names { QStringLiteral("Track 10"), QStringLiteral("Lead Vox"), QStringLiteral("Organ"), QStringLiteral("Claps"),
        QStringLiteral("Keys"), QStringLiteral("Drums"), QStringLiteral("Track 2"), QStringLiteral("Bass 2"), QStringLiteral("Pad"),
        QStringLiteral("Piano"), QStringLiteral("Choir") };
    // A stable sort leaves names that compare equal in their given order, so the two results can
    // be compared item by item. The list mixes categories, listed members and numbered names to
    // exercise each rule.
    QStringList bySingleComparison = names;
    std::stable_sort(bySingleComparison.begin(), bySingleComparison.end(),
        [&](const QString& a, const QString& b) { return model->trackOrderPrecedes(a, b); });
    EXPECT_EQ(model->sortedByTrackOrder(names), bySingleComparison);
}

TEST_F(TrackOrderTest, BuiltInOrderOnFirstStart)
{
    // Nothing is stored yet, so the order comes entirely from the built-in names.
    auto model = makeModel();
    const QStringList order = model->trackOrder();
    // The checks below take the first six names and the last one, so the test stops here if the
    // list has another length.
    ASSERT_EQ(order.size(), 36);
    EXPECT_EQ(order.mid(0, 6), (QStringList { QStringLiteral("drums"), QStringLiteral("aux drums"), QStringLiteral("perc"),
                                   QStringLiteral("percussion"), QStringLiteral("claps"), QStringLiteral("loop") }));
    EXPECT_EQ(order.last(), QStringLiteral("vox fx"));
    // Ungrouped names sort behind the listed categories, which is why the last entry is one of
    // them although its name mentions vox.
    EXPECT_EQ(model->category(order.last()), ungrouped);
}

TEST_F(TrackOrderTest, StartUpJoinsCaseTwinsInTheSimplerSpelling)
{
    // The twins are joined while the model starts, so the stored values have to be in place before
    // it is made. "BaSS" and "Bass" are one pair, "Pad" and "PAD" the other, and "Drums" has no
    // twin.
    defaults->setStringList(QStringLiteral("trackOrder"), { QStringLiteral("Drums"), QStringLiteral("BaSS"), QStringLiteral("Pad"),
                                                              QStringLiteral("Bass"), QStringLiteral("PAD") });
    defaults->setData(QStringLiteral("nameColorDefault"), QByteArray(R"({"BaSS": 5, "PAD": 9})"));
    defaults->setData(QStringLiteral("trackGroupAssign"), QByteArray(R"({"BaSS": "Vocals"})"));
    auto model = makeModel();
    // "Bass" has fewer mixed-case words than "BaSS"; "Pad" and "PAD" tie, so the first stays.
    EXPECT_EQ(model->trackOrder(), (QStringList { QStringLiteral("Drums"), QStringLiteral("Bass"), QStringLiteral("Pad") }));
    // Colours and categories follow the spelling that stays. The 5 moves from "BaSS" to "Bass" and
    // the 9 from "PAD" to "Pad"; left under the old spelling, they would no longer belong to a
    // name in the order.
    EXPECT_EQ(model->nameColorDefault(), (ZelkModel::NameNumbers { { QStringLiteral("Bass"), 5 }, { QStringLiteral("Pad"), 9 } }));
    EXPECT_EQ(model->trackGroupAssign(), (ZelkModel::NameTexts { { QStringLiteral("Bass"), vocals } }));
    // The joined order is written back at once, so the next start finds no twins.
    EXPECT_EQ(defaults->stringListValue(QStringLiteral("trackOrder")), model->trackOrder());
}

TEST_F(TrackOrderTest, RememberTrackNames)
{
    auto model = makeModel();
    model->setTrackOrder({ QStringLiteral("Drums"), QStringLiteral("BaSS"), QStringLiteral("Track 10") });
    model->setNameColorDefault(QStringLiteral("BaSS"), 4);
    // Connected after the order has been set up, so only changes made by remembering names are
    // counted.
    auto writes = count(*model, &ZelkModel::trackOrderChanged);

    // None of these adds a name. The blank one is skipped, the tagged one reduces to "Drums", and
    // "BAss" is no simpler than the stored "BaSS", so the stored spelling stays.
    model->rememberTrackNames({ QStringLiteral("Drums"), QStringLiteral("  "), QStringLiteral("Drums [noshift]"), QStringLiteral("BAss") });
    EXPECT_EQ(*writes, 0) << "nothing new";

    // Without its tag the second name is "Bass", a simpler spelling that replaces "BaSS" in place
    // of joining it. "Claps" is given twice and enters once.
    model->rememberTrackNames({ QStringLiteral("Track 2"), QStringLiteral("Bass  [noshift]"), QStringLiteral("Claps"), QStringLiteral("Claps") });
    // The whole batch counts as one change, so listeners refresh once and not once per name.
    EXPECT_EQ(*writes, 1);
    // The new names are sorted in and not appended: "Claps" goes behind "Drums" in the same
    // category, and "Track 2" before "Track 10" by number.
    EXPECT_EQ(model->trackOrder(), (QStringList { QStringLiteral("Drums"), QStringLiteral("Claps"), QStringLiteral("Bass"),
                                       QStringLiteral("Track 2"), QStringLiteral("Track 10") }));
    // The colour chosen for "BaSS" moves along with the change of spelling.
    EXPECT_EQ(model->nameColorDefault(), (ZelkModel::NameNumbers { { QStringLiteral("Bass"), 4 } }));
    EXPECT_EQ(defaults->stringListValue(QStringLiteral("trackOrder")), model->trackOrder());
}

TEST_F(TrackOrderTest, DropTrackIntoCategory)
{
    auto model = makeModel();
    model->setFamilyOrderPref(ZelkModel::builtInCategories());
    model->setMemberOrderPref({});
    // The names as a view would pass them, deliberately out of order, so the expected lists show
    // that the drop also sorts.
    const QStringList shown { QStringLiteral("Pad"), QStringLiteral("Drums"), QStringLiteral("Claps"), QStringLiteral("Lead Vox"),
        QStringLiteral("Bass"), QStringLiteral("Track 1") };
    const struct {
        const char* what;
        QString name;
        QString category;
        // A target in the same category gives the exact place. For a target in another one, such
        // as "Bass" when dropping on drums, the name goes to the end of the category: Drums,
        // Claps, Lead Vox. Tags are ignored, so "Claps [noshift]" finds "Claps".
        std::optional<QString> before;
        QStringList expected;
    } cases[] = {
        { "before a name of the category", QStringLiteral("Lead Vox"), drums, QStringLiteral("Claps"),
            { QStringLiteral("Drums"), QStringLiteral("Lead Vox"), QStringLiteral("Claps"), QStringLiteral("Bass"), QStringLiteral("Pad"),
                QStringLiteral("Gone"), QStringLiteral("Track 1") } },
        { "before a name of another category", QStringLiteral("Lead Vox"), drums, QStringLiteral("Bass"),
            { QStringLiteral("Drums"), QStringLiteral("Claps"), QStringLiteral("Lead Vox"), QStringLiteral("Bass"), QStringLiteral("Pad"),
                QStringLiteral("Gone"), QStringLiteral("Track 1") } },
        { "within its own category", QStringLiteral("Claps"), drums, QStringLiteral("Drums"),
            { QStringLiteral("Claps"), QStringLiteral("Drums"), QStringLiteral("Bass"), QStringLiteral("Pad"), QStringLiteral("Gone"),
                QStringLiteral("Lead Vox"), QStringLiteral("Track 1") } },
        { "before a tagged name", QStringLiteral("Lead Vox"), drums, QStringLiteral("Claps [noshift]"),
            { QStringLiteral("Drums"), QStringLiteral("Lead Vox"), QStringLiteral("Claps"), QStringLiteral("Bass"), QStringLiteral("Pad"),
                QStringLiteral("Gone"), QStringLiteral("Track 1") } },
    };
    for (const auto& c : cases) {
        // One model serves all cases. Without these resets "Lead Vox" would still belong to drums
        // from the case before, and the old member order would decide the new places.
        model->setTrackGroupAssign({});
        model->setMemberOrderPref({});
        // "Gone" is not among the shown names. It has to survive the drop, and it sorts with the
        // other ungrouped names, before "Lead Vox".
        model->setTrackOrder({ QStringLiteral("Gone") });
        model->moveTrackToCategory(c.name, c.category, c.before, shown);
        EXPECT_EQ(model->category(c.name), c.category) << c.what;
        // The names the view passed and the remembered one it did not, sorted.
        EXPECT_EQ(model->trackOrder(), c.expected) << c.what;
        EXPECT_EQ(defaults->stringListValue(QStringLiteral("trackOrder")), c.expected) << c.what;
        // The member order holds the place within the category. If it were not stored, the order
        // would fall back to the table's word order at the next sort after a restart.
        EXPECT_EQ(defaults->stringListValue(QStringLiteral("memberOrderPref")), model->memberOrderPref()) << c.what;
    }
}

TEST_F(TrackOrderTest, DropCategory)
{
    const QStringList builtIn = ZelkModel::builtInCategories();
    const QStringList shown { QStringLiteral("Lead Vox"), QStringLiteral("Choir"), QStringLiteral("Drums"), QStringLiteral("Bass") };
    // The first three cases are refused outright: the categories stay as they are, and the order
    // keeps just "Gone", without the shown names joining. An unlisted target is different. The
    // dragged category still moves, to the end of the list.
    const struct {
        const char* what;
        QString category;
        QString before;
        QStringList families;
        QStringList order;
    } cases[] = {
        { "onto Ungrouped", vocals, ungrouped, builtIn, { QStringLiteral("Gone") } },
        { "onto itself", vocals, vocals, builtIn, { QStringLiteral("Gone") } },
        { "an unlisted category", QStringLiteral("Horns"), drums, builtIn, { QStringLiteral("Gone") } },
        { "before a listed one", vocals, drums, { vocals, drums, guitars, keyboards, synth },
            { QStringLiteral("Choir"), QStringLiteral("Drums"), QStringLiteral("Bass"), QStringLiteral("Gone"), QStringLiteral("Lead Vox") } },
        { "before an unlisted one", drums, QStringLiteral("Horns"), { guitars, keyboards, synth, vocals, drums },
            { QStringLiteral("Bass"), QStringLiteral("Choir"), QStringLiteral("Drums"), QStringLiteral("Gone"), QStringLiteral("Lead Vox") } },
    };
    for (const auto& c : cases) {
        // Each case gets a new model, but the defaults are shared, so the three setters below also
        // clear what the case before left there.
        auto model = makeModel();
        model->setFamilyOrderPref(builtIn);
        model->setMemberOrderPref({});
        model->setTrackOrder({ QStringLiteral("Gone") });
        // The track order is sorted again by the new category order. With vocals moved before
        // drums, "Choir" goes ahead of "Drums" and "Bass", while the ungrouped "Gone" and "Lead
        // Vox" stay last.
        model->moveCategory(c.category, c.before, shown);
        EXPECT_EQ(model->familyOrderPref(), c.families) << c.what;
        EXPECT_EQ(model->trackOrder(), c.order) << c.what;
        EXPECT_EQ(defaults->stringListValue(QStringLiteral("familyOrderPref")), c.families) << c.what;
    }
}

TEST_F(TrackOrderTest, TrackMovedToAnUnlistedCategoryGetsNoMemberPlace)
{
    auto model = makeModel();
    model->setMemberOrderPref({});
    model->setTrackOrder({});
    // "Horns" was not added as a category first, and no name to drop before is given.
    model->moveTrackToCategory(QStringLiteral("Bass"), QStringLiteral("Horns"), std::nullopt,
        { QStringLiteral("Bass"), QStringLiteral("Drums") });
    EXPECT_EQ(model->category(QStringLiteral("Bass")), QStringLiteral("Horns"));
    // The member order is built from the listed categories, so "Bass" has no place in it while
    // "Drums" enters although it was not dragged.
    EXPECT_EQ(model->memberOrderPref(), QStringList { QStringLiteral("Drums") });
    // A category outside the list sorts behind the listed ones, so "Bass" moves after "Drums".
    EXPECT_EQ(model->trackOrder(), (QStringList { QStringLiteral("Drums"), QStringLiteral("Bass") }));
}

// A drag on a page that shows some of the remembered names keeps the others: in the track order,
// sorted with the rest, and in the member order in their category's place.
TEST_F(TrackOrderTest, DragsKeepRememberedNamesTheViewDoesNotShow)
{
    auto model = makeModel();
    model->setFamilyOrderPref(ZelkModel::builtInCategories());
    // The stored order is deliberately unsorted and differs from the member order set next, so a
    // drag that sorts can be told from one that leaves it alone.
    model->setTrackOrder({ QStringLiteral("Bass"), QStringLiteral("Flute"), QStringLiteral("Keys"), QStringLiteral("Cello") });
    model->setMemberOrderPref({ QStringLiteral("Bass"), QStringLiteral("Keys"), QStringLiteral("Cello"), QStringLiteral("Flute") });
    // "Flute" and "Cello" are left out, as on a page that shows only the tracks of some songs.
    const QStringList shown { QStringLiteral("Bass"), QStringLiteral("Keys") };

    // The target category is asked from the model, so the drop lands in whatever category "Keys"
    // has, and "Bass" takes the place directly before it.
    model->moveTrackToCategory(QStringLiteral("Bass"), model->category(QStringLiteral("Keys")), QStringLiteral("Keys"), shown);
    EXPECT_EQ(model->category(QStringLiteral("Bass")), keyboards);
    // One list serves for both orders: "Bass" and "Keys" now share a category, and the two hidden
    // names follow in theirs. Losing a hidden name would shorten the list.
    const QStringList afterTrack { QStringLiteral("Bass"), QStringLiteral("Keys"), QStringLiteral("Cello"), QStringLiteral("Flute") };
    EXPECT_EQ(model->memberOrderPref(), afterTrack);
    EXPECT_EQ(model->trackOrder(), afterTrack);
    EXPECT_EQ(defaults->stringListValue(QStringLiteral("trackOrder")), afterTrack);
    EXPECT_EQ(defaults->stringListValue(QStringLiteral("memberOrderPref")), afterTrack);

    // Synths now come before keyboards. That carries the hidden "Cello" ahead of "Bass" and
    // "Keys", although it is not on the page.
    model->moveCategory(synth, keyboards, shown);
    EXPECT_EQ(model->trackOrder(), (QStringList { QStringLiteral("Cello"), QStringLiteral("Bass"), QStringLiteral("Keys"), QStringLiteral("Flute") }));
    // Moving a whole category changes nothing inside the categories, so the member order stays as
    // it was.
    EXPECT_EQ(model->memberOrderPref(), afterTrack);

    // A shown name the order does not hold yet joins it; one differing only by its tag does not.
    model->moveCategory(keyboards, synth, { QStringLiteral("Keys [noshift]"), QStringLiteral("Organ") });
    // Keyboards are back before synths. "Organ" follows "Bass" and "Keys" because it has no place
    // in the member order, and "Keys [noshift]" counts as the "Keys" already there.
    EXPECT_EQ(model->trackOrder(), (QStringList { QStringLiteral("Bass"), QStringLiteral("Keys"), QStringLiteral("Organ"), QStringLiteral("Cello"),
                                       QStringLiteral("Flute") }));
}
