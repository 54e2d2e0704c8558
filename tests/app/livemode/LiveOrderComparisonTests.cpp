// The running order against the set open in Live: what differs, what Live doesn't hold yet,
// what the order no longer holds, and the edits addressed by title.
#include "livemode/LiveOrderComparison.h"

#include "document/Song.h"

#include "ViewTestMain.h"

#include <QTest>
#include <QUrl>

namespace {

using namespace LiveOrderComparison;
using Section = TemplateSongBuilder::ArrangedSection;

// Checks how a running order is compared with the set open in Live, using small orders and scenes
// built in memory. A World owns the items, the scene and the sets, and state() lends pointers to
// them, so the World must outlive the State. The table test puts dirty, pending and removed to one
// World after another; the other two tests cover loop items in removed and the lookups by title.
SetItem comparedItem(const QString& title, std::optional<double> bpm = std::nullopt)
{
    return SetItem(Song(QUrl::fromLocalFile("/songs/" + title), title, title, std::nullopt, std::nullopt, std::nullopt, bpm), 0,
        SongTransition(), QString(), {}, false, std::nullopt);
}

SetItem comparedLoop()
{
    Section loop;
    loop.clickLoopBars = 4;
    loop.clickLoopBPM = 120;
    loop.clickLoopNumerator = 4;
    loop.clickLoopDenominator = 4;
    return SetItem::makeClickLoop(loop, QUuid::createUuid());
}

LiveSongInfo liveSong(const QString& name, const QString& loc = QString())
{
    LiveSongInfo s;
    s.n = name;
    s.loc = loc;
    return s;
}

struct World {
    bool liveMode = true;
    bool connected = true;
    std::optional<LiveScene> scene = LiveScene {};
    std::vector<SetItem> items;
    QSet<QUuid> rebuild;
    QSet<QString> unmatched;
    QMap<QString, QString> aliases;

    // Writes through scene, which relies on the member initializer having filled the optional
    // before this body runs.
    World(std::vector<QString> titles, std::vector<LiveSongInfo> songs)
    {
        for (const QString& t : titles)
            items.push_back(comparedItem(t));
        scene->songs = std::move(songs);
    }
    // The pointers are taken at the call, so a World copied into a Case lends its own members, not
    // those of the original.
    State state() const { return State { liveMode, connected, &scene, &items, &rebuild, &unmatched, aliases }; }
    std::vector<QString> pendingTitles() const
    {
        std::vector<QString> out;
        for (const SetItem& i : pending(state()))
            out.push_back(i.song.title);
        return out;
    }
};

} // namespace

class LiveOrderComparisonTests : public QObject {
    Q_OBJECT
private slots:
    void orderAgainstTheOpenSet()
    {
    struct Case {
        const char* what;
        World world;
        bool dirty;
        std::vector<QString> pending;
        QSet<QString> removed;
    };
    const auto s = [](const char* n) { return liveSong(n); };
    // The expected values are dirty, pending and removed. Pending gives titles as the items spell
    // them, removed gives normalized Live keys. The rearranged order is dirty with both lists
    // empty, so dirty can't be derived from the other two.
    std::vector<Case> cases {
        { "equal up to case, _ and /, blanks and hashtags", World({ "Holy/Water", "Fly Away" }, { s("  holy_WATER #slow "), s("FLY AWAY\t") }), false,
            {}, {} },
        { "an item missing from the set", World({ "Holy/Water", "Fly Away", "Rock_Roll" }, { s("Holy_Water"), s("Fly Away") }), true,
            { "Rock_Roll" }, {} },
        { "a Live song gone from the order", World({ "Holy/Water" }, { s("Holy_Water"), s("Fly Away") }), true, {}, { "fly away" } },
        { "order rearranged", World({ "Fly Away", "Holy/Water" }, { s("Holy_Water"), s("Fly Away") }), true, {}, {} },
    };
    {
        World w({ "Fly Away" }, { s("Fly Away (live)") });
        // The alias is looked up by the normalized Live key, and its value must equal the item's
        // key: "Fly Away (live)" becomes "fly away (live)", then "fly away".
        w.aliases["fly away (live)"] = "fly away";
        cases.push_back({ "an alias maps a Live key to an item title", w, false, {}, {} });
    }
    {
        World w({ "Holy/Water" }, { s("Holy_Water"), s("Vamp") });
        w.unmatched = { "vamp" };
        cases.push_back({ "a Live song in unmatched", w, false, {}, {} });
    }
    {
        World w({ "Vamp" }, { s("Vamp") });
        // Vamp is not pending because Live holds it, yet the order is dirty.
        w.unmatched = { "vamp" };
        cases.push_back({ "unmatched still counts as present", w, true, {}, {} });
    }
    {
        World w({ "Holy/Water" }, { s("Holy_Water") });
        w.items.push_back(comparedLoop());
        cases.push_back({ "no click loop in the set: loop items ignored", w, false, {}, {} });
    }
    {
        // The loc text is what makes Vamp a click loop here. That brings the loop item into the
        // comparison, where it is pending; unmatched keeps Vamp itself out of removed.
        World w({ "Holy/Water" }, { s("Holy_Water"), liveSong("Vamp", "{Click loop / Key: G}") });
        w.unmatched = { "vamp" };
        w.items.push_back(comparedLoop());
        const QString loopTitle = w.items.back().song.title;
        cases.push_back({ "a click loop in the set: loop items compared", w, true, { loopTitle }, {} });
    }
    {
        World w({ "Holy/Water" }, { s("Holy_Water") });
        // Rebuilds go by item id, not title. The titles agree, so the id alone makes the order
        // dirty.
        w.rebuild = { w.items[0].id };
        cases.push_back({ "an id waiting for a rebuild", w, true, {}, {} });
    }
    {
        World w({ "Rock_Roll" }, { s("Holy_Water") });
        // Without a connection dirty is false, but pending and removed are still worked out from
        // the scene.
        w.connected = false;
        cases.push_back({ "not connected", w, false, { "Rock_Roll" }, { "holy/water" } });
    }
    {
        World w({ "Rock_Roll" }, {});
        // Must follow the constructor, which writes to the scene. With no scene nothing is
        // pending, rather than the whole order.
        w.scene.reset();
        cases.push_back({ "no scene yet", w, false, {}, {} });
    }
    {
        World w({ "Rock_Roll" }, { s("Holy_Water") });
        w.liveMode = false;
        cases.push_back({ "Live mode off", w, false, {}, {} });
    }
    for (const Case& c : cases) {
        QVERIFY2(dirty(c.world.state()) == c.dirty, c.what);
        QVERIFY2(c.world.pendingTitles() == c.pending, c.what);
        QVERIFY2(removed(c.world.state()) == c.removed, c.what);
    }
    }

    void removedLooksAtClickLoopItemsToo()
    {
    // No click loop in the set, so the loop item is left out of the comparison, but a Live song of
    // its title is still in the order.
    World w({ "Holy/Water" }, {});
    w.items.push_back(comparedLoop());
    w.scene->songs = std::vector<LiveSongInfo> { liveSong("Holy_Water"), liveSong(w.items.back().song.title) };
    QVERIFY(removed(w.state()).isEmpty());
    // Dirty because the order compares one key, holy/water, against two Live songs.
    QVERIFY(dirty(w.state()));
    }

    void titleEditsActOnTheFirstItemOfATitle()
    {
    // The last two titles share the key holy/water, so index 1 and 72 BPM must win over index 2
    // and 90.
    std::vector<SetItem> items { comparedItem("Intro", 70), comparedItem("Holy/Water", 72), comparedItem("holy_water", 90) };
    QCOMPARE(firstWithTitle(items, "holy/water"), std::optional<size_t>(1));
    QCOMPARE(bpmForTitle(items, "holy/water"), std::optional<double>(72));
    // Callers have to pass a normalized key: even the item's exact title finds nothing.
    QCOMPARE(bpmForTitle(items, "Holy/Water"), std::optional<double>()); // compared as given
    QCOMPARE(bpmForTitle(items, "nothing"), std::optional<double>());
    QCOMPARE(liveKey(" Holy_Water #slow #v2 ", {}), QStringLiteral("holy/water"));
    QCOMPARE(liveKey("Fly Away", { { "fly away", "Fly Away Home" } }), QStringLiteral("Fly Away Home")); // an alias is used as it is
    }
};

TRESSOM_VIEW_TEST(LiveOrderComparisonTests)

#include "LiveOrderComparisonTests.moc"
