/*
 * Checks how the running order changes when songs are added, dropped, moved or removed, and what
 * each change sets off. The tests act on a model directly and read back titles, transitions and
 * the status line. Many also count itemsChanged signals, so a needless or doubled write shows as a
 * wrong number. The spies are created or cleared after the setup writes, except where those writes
 * are what is being counted.
 */
#include "ModelTestSupport.h"

#include "foundation/Files.h"

#include <QSignalSpy>

using namespace modeltest;

namespace {

// The path is made from the title, so a song built elsewhere with the same title but another path
// is a different song.
SetItem songItem(const QString& title, SongTransition t = SongTransition::gap(1))
{
    return SetItem(song("/songs/" + title + ".als", title), 0, t, {}, {}, false, std::nullopt);
}

// Puts the transition in after the loop is made, so a test can hand the model a loop with an
// overlap and watch it being replaced.
SetItem loopItem(SongTransition t)
{
    SetItem item = SetItem::makeClickLoop(loopSection(), QUuid::createUuid());
    item.transition = t;
    return item;
}

} // namespace

// Adding and dropping without a position check the song's Live version; inserting at a position
// does not and takes the same song.
TEST_F(ModelTest, ATooNewSongIsRefusedOnlyWhereTheCheckApplies)
{
    auto model = makeModel();
    const Song rock = song("/songs/Rock_Roll.als", "Rock_Roll");
    model->setSongs({ rock });
    // Tags are looked up by song id. Both the tag and the Live version must be set before the add,
    // or there is nothing to compare.
    model->setVersionTags({ { rock.id, "12" } });
    model->setLiveVersion(LiveVersion::live11);

    QSignalSpy itemsSpy(model.get(), &ZelkModel::itemsChanged);
    model->addSong(rock);
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(itemsSpy.count(), 0);
    // The status shows the title "Rock_Roll" with a slash in place of the underscore.
    EXPECT_EQ(model->status(), "⚠️ Rock/Roll is a Live 12 song. A Live 11 set can't take it.");

    // Cleared so that a filled status below can only come from the second refusal.
    model->setStatus("");
    // True means the text was recognised as a song, not that it was added: the order stays empty.
    EXPECT_TRUE(model->insertDroppedSong(ZelkModel::urlText(rock.id)));
    EXPECT_TRUE(model->items().empty());
    EXPECT_FALSE(model->status().isEmpty());

    model->insertSong(rock, 0);
    EXPECT_TRUE(model->insertDroppedSongURL(ZelkModel::urlText(rock.id), 0));
    EXPECT_EQ(model->items().size(), 2u);
    EXPECT_FALSE(model->insertDroppedSongURL("file:///nowhere.als", 0));
    EXPECT_FALSE(model->insertDroppedSong("not a song"));

    model->setItems({});
    model->setLiveVersion(LiveVersion::live12);
    model->setDefaultGapBars(3);
    model->addSong(rock);
    model->addSong(rock);
    ASSERT_EQ(model->items().size(), 2u);
    // The same song may stand in the order twice, and each entry gets its own id, which moving and
    // removing rely on.
    EXPECT_NE(model->items()[0].id, model->items()[1].id);
    EXPECT_EQ(model->items()[0].transition, SongTransition::gap(3));
    EXPECT_EQ(model->items()[0].song, rock);
}

TEST_F(ModelTest, AddAllSkipsSongsPresentAndTooNewInOneWrite)
{
    auto model = makeModel();
    const Song a = song("/s/a.als", "A");
    const Song b = song("/s/b.als", "B");
    const Song c = song("/s/c.als", "C");
    const Song newer = song("/s/n.als", "Newer");
    model->setVersionTags({ { newer.id, "12" } });
    model->setLiveVersion(LiveVersion::live11);
    SetItem loop = SetItem::makeClickLoop(loopSection(), QUuid::createUuid());
    model->setItems({ songItem("A"), loop });
    // Built from song a itself: songItem("A") has the path /songs/A.als and would not count as a
    // being present.
    model->setItems({ SetItem(a, 0, SongTransition::gap(1), {}, {}, false, std::nullopt), loop });

    QSignalSpy itemsSpy(model.get(), &ZelkModel::itemsChanged);
    // Presence is judged against the order before the call, so a is skipped while b, listed twice,
    // goes in twice. The loop stays where it was.
    model->addSongs({ a, b, newer, c, b });
    EXPECT_EQ(itemsSpy.count(), 1);
    EXPECT_EQ(titles(model->items()), QStringList({ "A", "loop", "B", "C", "B" }));

    itemsSpy.clear();
    // With nothing left to add, the items are not written at all.
    model->addSongs({ a, newer });
    EXPECT_EQ(itemsSpy.count(), 0);
}

// -3 goes to the front and 99 to the end, giving X, A, B, Y; position 2 then puts Z between A and
// B.
TEST_F(ModelTest, InsertingClampsThePosition)
{
    auto model = makeModel();
    model->setItems({ songItem("A"), songItem("B") });
    model->insertSong(song("/s/x.als", "X"), -3);
    model->insertSong(song("/s/y.als", "Y"), 99);
    model->insertSong(song("/s/z.als", "Z"), 2);
    EXPECT_EQ(titles(model->items()), QStringList({ "X", "A", "Z", "B", "Y" }));
}

// The offset names a gap in the list as it is before the item is taken out. Moving A to 2 means in
// front of C and gives B, A, C; 0 and 1 are the gaps on either side of A and change nothing.
// Offsets outside the list are clamped.
TEST_F(ModelTest, MovingADraggedItem)
{
    struct Row {
        int64_t offset;
        QStringList expected;
    };
    const std::vector<Row> rows {
        { 2, { "B", "A", "C" } },
        { 3, { "B", "C", "A" } },
        { 0, { "A", "B", "C" } },
        { 1, { "A", "B", "C" } },
        { 1000, { "B", "C", "A" } },
        { -4, { "A", "B", "C" } },
    };
    auto model = makeModel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        model->setItems({ songItem("A"), songItem("B"), songItem("C") });
        QSignalSpy itemsSpy(model.get(), &ZelkModel::itemsChanged);
        EXPECT_TRUE(model->dropItemPayload(ZelkModel::itemPayload(model->items()[0].id), row.offset));
        EXPECT_EQ(titles(model->items()), row.expected);
        // Holds for the rows that keep the order too: a valid drop writes once even if nothing
        // moves.
        EXPECT_EQ(itemsSpy.count(), 1);
    }

    model->setItems({ songItem("A"), songItem("B") });
    const QUuid removed = model->items()[1].id;
    model->removeItem(removed);
    const QString first = ZelkModel::itemPayload(model->items()[0].id);
    EXPECT_TRUE(first.startsWith("tressom-item:"));
    // The prefix is 13 characters long; the id after it is written in upper case.
    EXPECT_EQ(first.mid(13), first.mid(13).toUpper());
    // Refused in turn: a malformed id, the id of an item no longer there, a prefix in the wrong
    // letter case, and text without the prefix.
    for (const QString& text : { QString("tressom-item:nope"), ZelkModel::itemPayload(removed), QString("TRESSOM-ITEM:") + first.mid(13),
             QString("something else") }) {
        SCOPED_TRACE(text.toStdString());
        QSignalSpy itemsSpy(model.get(), &ZelkModel::itemsChanged);
        EXPECT_FALSE(model->dropItemPayload(text, 0));
        EXPECT_EQ(itemsSpy.count(), 0);
    }
    // The id in lower case is still the item's.
    EXPECT_TRUE(model->dropItemPayload(first.toLower().replace("tressom-item:", "tressom-item:"), 0));
}

// An overlap becomes the default gap if the item is a loop or follows one. A comes first and keeps
// its overlap although a loop is next; B and C follow loops and get gap(2). Auto links and plain
// gaps stay.
TEST_F(ModelTest, TheObserverKeepsOverlapsAwayFromClickLoops)
{
    auto model = makeModel();
    // Set before the items, because the repair takes its gap from this value.
    model->setDefaultGapBars(2);
    QSignalSpy itemsSpy(model.get(), &ZelkModel::itemsChanged);
    model->setItems({ songItem("A", SongTransition::overlap(1, true)), loopItem(SongTransition::overlap(2, false)),
        songItem("B", SongTransition::overlap(1, true)), loopItem(SongTransition::autoLink()),
        songItem("C", SongTransition::overlap(1, true)), songItem("D", SongTransition::gap(5)) });
    const std::vector<SongTransition> expected { SongTransition::overlap(1, true), SongTransition::gap(2), SongTransition::gap(2),
        SongTransition::autoLink(), SongTransition::gap(2), SongTransition::gap(5) };
    ASSERT_EQ(model->items().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model->items()[i].transition, expected[i]) << i;
    // The write and the one repair.
    EXPECT_EQ(itemsSpy.count(), 2);

    itemsSpy.clear();
    // Removing an unknown id still writes the list once. The count stays at one because the
    // repaired list needs no second repair.
    model->removeItem(QUuid::createUuid());
    EXPECT_EQ(itemsSpy.count(), 1);
    EXPECT_EQ(model->items().size(), expected.size());
}

// Song a is removed and added twice more, yet is warmed only at its first add: what was warmed is
// remembered beyond the item's removal.
TEST_F(ModelTest, EachSongIsWarmedOncePerRun)
{
    auto model = makeModel();
    const Song a = song("/s/a.als", "A");
    const Song b = song("/s/b.als", "B");
    model->addSong(a);
    model->setItems({ model->items()[0], loopItem(SongTransition::gap(1)) });
    model->addSong(b);
    model->removeItem(model->items()[0].id);
    model->addSong(a);
    model->addSong(a);
    EXPECT_EQ(warmer->warmed, QStringList({ "/s/a.als", "/s/b.als" }));
}

// songItems leaves the loop out and keeps the order of the rest. The row context carries the
// default gap as a ready transition.
TEST_F(ModelTest, SongItemsAndRowContext)
{
    auto model = makeModel();
    model->setItems({ songItem("A"), loopItem(SongTransition::gap(1)), songItem("B") });
    EXPECT_EQ(titles(model->songItems()), QStringList({ "A", "B" }));
    model->setLiveVersion(LiveVersion::live11);
    model->setDefaultGapBars(2);
    const ZelkModel::RowContext context = model->rowContext();
    EXPECT_EQ(context.liveVersion, LiveVersion::live11);
    EXPECT_EQ(context.defaultTransition, SongTransition::gap(2));
    EXPECT_FALSE(context.crossfadeForced);
}
