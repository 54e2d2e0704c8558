/*
 * Checks how the model keeps a list of remembered running orders in a JSON file and turns its
 * entries back into rows. Most tests either call rememberRecent() and look at the file and the
 * list, or write the file by hand and see what a model makes of it. The file lies in the fixture's
 * folder and is shared by the models of one test, so it must be in place before the model that
 * should read it is built. Reopening looks songs up in the library, which therefore has to be set
 * first. The last test covers the text that sums up missing songs and stems.
 */
#include "ModelTestSupport.h"

#include "foundation/Files.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace modeltest;

namespace {

// A plain row with transpose 0 and no arrangement or sections, so that whatever a test sets on it
// stands out in the saved entry.
SetItem itemOf(const Song& s, SongTransition t = SongTransition::gap(1))
{
    return SetItem(s, 0, t, {}, {}, false, std::nullopt);
}

// Builds a draft by hand instead of through the model's own writer, so the reading tests do not
// lean on it. The entries carry just url and transpose, which the reader has to accept. Without
// withSavedAt the field is absent, not null.
QByteArray draftJson(const QString& setName, const QStringList& urls, bool withSavedAt = true)
{
    QJsonArray entries;
    for (const QString& url : urls)
        entries.append(QJsonObject { { "url", url }, { "transpose", 0 } });
    QJsonObject o { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces) }, { "setName", setName }, { "entries", entries } };
    if (withSavedAt)
        o.insert("savedAt", 700000000.5);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Joins the texts without parsing them, so a draft with a missing or wrong field can sit in an
// otherwise good list.
QByteArray listJson(const QList<QByteArray>& drafts)
{
    return "[" + drafts.join(",") + "]";
}

} // namespace

TEST_F(ModelTest, ARememberedOrderIsWrittenAsCompactJson)
{
    auto model = makeModel();
    SetItem alpha = itemOf(song("/songs/Alpha/Alpha.als", "Alpha"));
    alpha.transpose = 2;
    const SetItem loop = SetItem::makeClickLoop(loopSection(), QUuid::createUuid());
    model->setItems({ alpha, loop });
    model->setSetName("Gig");
    model->rememberRecent();

    QFile file(recentsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('\n'));
    // An optional value that is not set is left out of the file instead of being written as null.
    EXPECT_FALSE(bytes.contains("null"));
    const QJsonArray list = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject draft = list[0].toObject();
    EXPECT_EQ(draft["savedAt"].toDouble(), 725760000.0);
    EXPECT_EQ(draft["setName"].toString(), "Gig");
    // Upper case without braces. QUuid::toString() gives lower-case digits, so the model has to
    // convert them.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(draft["id"].toString()).hasMatch());
    const QJsonArray entries = draft["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject songEntry = entries[0].toObject();
    EXPECT_EQ(songEntry["url"].toString(), "file:///songs/Alpha/Alpha.als");
    EXPECT_EQ(songEntry["transpose"].toInt(), 2);
    EXPECT_EQ(songEntry["transition"].toObject(), SongTransition::gap(1).toJson());
    // An empty arrangement and an empty section list are written out. The comparison also covers
    // the type, so a missing field would not pass as an empty one. The title and the click loop
    // below are left out when unset.
    EXPECT_EQ(songEntry["arrangement"], QJsonValue(""));
    EXPECT_EQ(songEntry["sections"], QJsonValue(QJsonArray()));
    EXPECT_EQ(songEntry["viaAbleSet"], QJsonValue(false));
    EXPECT_FALSE(songEntry.contains("titleOverride"));
    EXPECT_FALSE(songEntry.contains("clickLoop"));
    const QJsonObject loopEntry = entries[1].toObject();
    EXPECT_TRUE(loopEntry["clickLoop"].isObject());
    // A loop entry has a url as well, made from the id of the loop's own song.
    EXPECT_EQ(loopEntry["url"].toString(), ZelkModel::urlText(loop.song.id));

    // Read back whole by the next model.
    auto next = makeModel();
    ASSERT_EQ(next->recents().size(), 1u);
    // Compares whole drafts, so a field lost on the way through the file would show here.
    EXPECT_EQ(next->recents()[0], model->recents()[0]);
}

TEST_F(ModelTest, OrdersWithTheSameSongsShareOneEntry)
{
    auto model = makeModel();
    const Song a = song("/s/a.als", "A");
    const Song b = song("/s/b.als", "B");
    const Song c = song("/s/c.als", "C");
    // Each call makes a loop with a new id, so two loops cannot match by their identity.
    auto loop = [] { return SetItem::makeClickLoop(loopSection(), QUuid::createUuid()); };

    model->setItems({ itemOf(a), itemOf(b) });
    model->setSetName("First");
    model->rememberRecent();
    const QUuid firstId = model->recents()[0].id;

    // The same two songs in another order with a loop between them: neither the order nor the loop
    // makes this a different entry.
    model->setItems({ itemOf(b), loop(), itemOf(a) });
    model->setSetName("Second");
    model->rememberRecent();
    ASSERT_EQ(model->recents().size(), 1u);
    // The entry keeps its id while its name and rows are replaced by the later ones.
    EXPECT_EQ(model->recents()[0].id, firstId);
    EXPECT_EQ(model->recents()[0].setName, "Second");
    EXPECT_EQ(model->recents()[0].entries[0].url, ZelkModel::urlText(b.id));

    // A third song makes this another set of songs, so it gets an entry of its own.
    model->setItems({ itemOf(a), itemOf(b), itemOf(c) });
    model->rememberRecent();
    EXPECT_EQ(model->recents().size(), 2u);

    model->setItems({ loop() });
    model->setSetName("Loops");
    model->rememberRecent();
    // Orders made of loops alone have no songs to tell them apart, so one loop and two loops share
    // an entry. That makes three: A and B, A to C, and the loops.
    model->setItems({ loop(), loop() });
    model->setSetName("More loops");
    model->rememberRecent();
    ASSERT_EQ(model->recents().size(), 3u);
    EXPECT_EQ(model->recents()[0].setName, "More loops");

    // Twenty different songs give twenty new entries on top of the three. The list is cut to 20
    // with the newest in front, so the three older ones drop off and Order 0 is last.
    for (int i = 0; i < 20; ++i) {
        model->setItems({ itemOf(song(QString("/s/n%1.als").arg(i), "N")) });
        model->setSetName(QString("Order %1").arg(i));
        model->rememberRecent();
    }
    ASSERT_EQ(model->recents().size(), 20u);
    EXPECT_EQ(model->recents()[0].setName, "Order 19");
    EXPECT_EQ(model->recents()[19].setName, "Order 0");

    model->setSuppressRemember(true);
    model->rememberRecent();
    EXPECT_EQ(model->recents()[0].setName, "Order 19");
}

TEST_F(ModelTest, TheRecentsFileIsReadWholeOrNotAtAll)
{
    // More drafts than the 20 the model keeps when it writes.
    QList<QByteArray> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(draftJson(QString("Set %1").arg(i), { QString("file:///s/%1.als").arg(i) }));
    writeFile(recentsPath(), listJson(thirty));
    {
        auto model = makeModel();
        // Reading does not shorten the list; the cut to 20 comes with the next remembered order,
        // when 30 and 1 make 31.
        EXPECT_EQ(model->recents().size(), 30u);
        model->setItems({ itemOf(song("/s/new.als", "New")) });
        model->rememberRecent();
        EXPECT_EQ(model->recents().size(), 20u);
    }
    EXPECT_EQ(Draft::decode(*tressom::readFile(recentsPath()))->size(), 20u);

    // A draft without a saved time is still valid and reads with savedAt unset.
    writeFile(recentsPath(), listJson({ draftJson("No date", { "file:///s/a.als" }, false) }));
    {
        auto model = makeModel();
        ASSERT_EQ(model->recents().size(), 1u);
        EXPECT_FALSE(model->recents()[0].savedAt);
    }

    struct Bad {
        const char* name;
        QByteArray bytes;
    };
    // A single bad draft voids the whole list: the first row also holds the good draft Fine, yet
    // nothing is read. In the last row 17 MB of spaces follow the opening bracket, where JSON
    // allows them, so the size alone is the reason to refuse it.
    const std::vector<Bad> bad {
        { "no setName", listJson({ draftJson("Fine", { "file:///a.als" }), R"({"id":"8C2E2D35-6A0B-4D0E-9F8E-1D2C3B4A5F60","entries":[]})" }) },
        { "not JSON", "{[" },
        { "transpose a text", R"([{"id":"8C2E2D35-6A0B-4D0E-9F8E-1D2C3B4A5F60","setName":"x","entries":[{"url":"u","transpose":"2"}]}])" },
        { "id no UUID", R"([{"id":"nope","setName":"x","entries":[]}])" },
        { "savedAt a text", R"([{"id":"8C2E2D35-6A0B-4D0E-9F8E-1D2C3B4A5F60","setName":"x","entries":[],"savedAt":"then"}])" },
        { "key a number", R"([{"id":"8C2E2D35-6A0B-4D0E-9F8E-1D2C3B4A5F60","setName":"x","entries":[{"url":"u","transpose":0,"key":5}]}])" },
        // Valid JSON, but larger than any file this application writes.
        { "over 16 MB", listJson({ draftJson("Big", { "file:///a.als" }) }).insert(1, QByteArray(17 * 1024 * 1024, ' ')) },
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.name);
        writeFile(recentsPath(), row.bytes);
        auto model = makeModel();
        EXPECT_TRUE(model->recents().empty());
        // Reading a bad file does not change it, so its content is still there after the launch.
        EXPECT_EQ(*tressom::readFile(recentsPath()), row.bytes);
    }

    // Lower-case ids read too.
    writeFile(recentsPath(), R"([{"id":"8c2e2d35-6a0b-4d0e-9f8e-1d2c3b4a5f60","setName":"x","entries":[],"savedAt":null}])");
    auto model = makeModel();
    ASSERT_EQ(model->recents().size(), 1u);
    // Parsing ignores the case of the id, and the text made from it is upper case again. A savedAt
    // of null is accepted as well.
    EXPECT_EQ(tressom::uuidText(model->recents()[0].id), "8C2E2D35-6A0B-4D0E-9F8E-1D2C3B4A5F60");
}

TEST_F(ModelTest, AnUnreadableRecentsFileIsKeptAsideBeforeTheFirstWrite)
{
    // The draft has no setName, which makes the list unreadable.
    const QByteArray old = listJson({ R"({"id":"8C2E2D35-6A0B-4D0E-9F8E-1D2C3B4A5F60","entries":[]})" });
    // A copy from an earlier time is already there, to show that it gives way to the newer one.
    writeFile(recentsPath() + ".bad", "older");
    writeFile(recentsPath(), old);
    auto model = makeModel();
    EXPECT_TRUE(model->recents().empty());
    model->setItems({ itemOf(song("/s/a.als", "A")) });
    model->rememberRecent();
    // The unreadable bytes were moved aside before the new list took their place.
    EXPECT_EQ(*tressom::readFile(recentsPath() + ".bad"), old);
    EXPECT_EQ(Draft::decode(*tressom::readFile(recentsPath()))->size(), 1u);

    // The file is good by now, so a second write must not set it aside over the kept copy.
    model->setItems({ itemOf(song("/s/b.als", "B")) });
    model->rememberRecent();
    EXPECT_EQ(*tressom::readFile(recentsPath() + ".bad"), old);
    EXPECT_EQ(Draft::decode(*tressom::readFile(recentsPath()))->size(), 2u);
}

TEST_F(ModelTest, ReopeningEntries)
{
    const QString root = tmp.path() + "/Songs";
    const QString moved = root + "/Way Home/Way Home Project/Way Home.als";
    // The file has to exist on disk, since the search for a moved song further down depends on
    // what is there.
    writeFile(moved);
    auto model = makeModel();
    const Song wayHome = song(moved, "Way Home");
    const Song other = song(root + "/Other/Other.als", "Other");
    model->setSongs({ other, wayHome });
    // Differs from the gap expected below, which shows that an entry without a transition gets a
    // gap of 1 and not the current default.
    model->setDefaultGapBars(3);

    Draft::Entry plain;
    plain.url = ZelkModel::urlText(other.id);
    plain.transpose = -1;
    const std::optional<SetItem> item = model->itemFromDraftEntry(plain);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->song, other);
    EXPECT_EQ(item->transpose, -1);
    EXPECT_EQ(item->transition, SongTransition::gap(1));
    EXPECT_TRUE(item->sections.empty());
    EXPECT_TRUE(item->arrangement.isEmpty());
    EXPECT_FALSE(item->viaAbleSet);
    EXPECT_FALSE(item->isClickLoop());

    // The loop section decides what this entry becomes; its url matches no song. The transpose of
    // 5 is dropped, and without a saved transition a loop gets the automatic link.
    Draft::Entry loop;
    loop.url = "tressom://click-loop/whatever";
    loop.clickLoop = loopSection("Walk-in");
    loop.transpose = 5;
    const std::optional<SetItem> loopItem = model->itemFromDraftEntry(loop);
    ASSERT_TRUE(loopItem);
    EXPECT_TRUE(loopItem->isClickLoop());
    EXPECT_EQ(loopItem->transition, SongTransition::autoLink());
    EXPECT_EQ(loopItem->transpose, 0);
    EXPECT_EQ(loopItem->clickLoop->clickLoopName, "Walk-in");

    // Saved under another place inside its song folder since.
    const QString old = root + "/Way Home/Way Home.als";
    Draft::Entry renamed;
    renamed.url = ZelkModel::urlText(QUrl::fromLocalFile(old));
    // Nothing exists at the old path, so the library song inside the same song folder, Way Home,
    // takes its place.
    ASSERT_TRUE(model->itemFromDraftEntry(renamed));
    EXPECT_EQ(model->itemFromDraftEntry(renamed)->song, wayHome);
    // With a file at the old path the entry means that file, which is not in the library, so the
    // moved song no longer stands in for it.
    writeFile(old);
    EXPECT_FALSE(model->itemFromDraftEntry(renamed));

    // A text that is no valid URL, a file outside the library's folders and an address that is not
    // a file all give no row.
    for (const QString& text : { QString("http://[bad"), QString("file:///elsewhere/Gone.als"), QString("https://example.com/a.als") }) {
        SCOPED_TRACE(text.toStdString());
        Draft::Entry e;
        e.url = text;
        EXPECT_FALSE(model->itemFromDraftEntry(e));
    }

    // A song of a reopened set card.
    SetCard::Resolved resolved;
    // Not in the library, so it can be found through the set card alone.
    const Song copy = song("/card/Copy.als", "Copy");
    resolved.songs.emplace(0, copy);
    model->setSetCard(resolved);
    EXPECT_EQ(model->songForDraftURL(ZelkModel::urlText(copy.id)), copy);
}

// A key set on a row outlives the running order: remembered only when it differs from the
// library song's, and put back on the row (never on the library song) when reopened.
TEST_F(ModelTest, ARowKeyIsRememberedAndReopened)
{
    const Song plain = song(tmp.path() + "/Songs/Plain/Plain.als", "Plain");
    const Song keyed = song(tmp.path() + "/Songs/Keyed/Keyed.als", "Keyed", MusicalKey(2, MusicalKey::Mode::minor));
    const Song gone = song(tmp.path() + "/Songs/Gone/Gone.als", "Gone");
    auto model = makeModel();
    // The third song is deliberately not added, so its row can be remembered but not reopened.
    model->setSongs({ plain, keyed });

    struct Row {
        const char* what;
        Song song;
        std::optional<MusicalKey> key;
        // The key text expected in the file, or nothing when the entry must have no key field.
        std::optional<QString> kept;
    };
    const Row rows[] = {
        { "a key on a song without one", plain, MusicalKey(2, MusicalKey::Mode::minor), QString("Dmin") },
        { "the library song's own key", keyed, MusicalKey(2, MusicalKey::Mode::minor), std::nullopt },
        { "another key than the library's", keyed, MusicalKey(10, MusicalKey::Mode::major), QString("Bbmaj") },
        { "no key", plain, std::nullopt, std::nullopt },
        { "a song not in the library", gone, MusicalKey(9, MusicalKey::Mode::minor), QString("Amin") },
    };
    std::vector<SetItem> items;
    for (const Row& row : rows) {
        SetItem item = itemOf(row.song);
        // Changes the row's copy of the song, not the one in the library.
        item.song.key = row.key;
        items.push_back(item);
    }
    SetItem loop = SetItem::makeClickLoop(loopSection(), QUuid::createUuid());
    // A key on a loop is not written, as the last entry shows.
    loop.song.key = MusicalKey(0, MusicalKey::Mode::major);
    items.push_back(loop);
    model->setItems(items);
    model->rememberRecent();

    const QJsonArray entries = QJsonDocument::fromJson(*tressom::readFile(recentsPath())).array()[0].toObject()["entries"].toArray();
    ASSERT_EQ(entries.size(), 6);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        const QJsonObject entry = entries[qsizetype(i)].toObject();
        EXPECT_EQ(entry.contains("key"), rows[i].kept.has_value());
        if (rows[i].kept)
            EXPECT_EQ(entry["key"].toString(), *rows[i].kept);
    }
    EXPECT_FALSE(entries[5].toObject().contains("key"));

    // The next launch reopens the rows with their keys; the library keeps its own.
    auto next = makeModel();
    // Set before the draft is opened, because its entries are looked up among these songs.
    next->setSongs({ plain, keyed });
    ASSERT_EQ(next->recents().size(), 1u);
    next->openDraft(next->recents()[0]);
    ASSERT_EQ(next->items().size(), 5u) << "the song not in the library is left out";
    // The row of the missing song is gone, so the loop moves up from position 5 to 4.
    EXPECT_TRUE(next->items()[4].isClickLoop());
    EXPECT_EQ(next->items()[0].song.keyLabel(), std::optional<QString>("Dmin"));
    // The file held no key for this row, so it comes from the library song.
    EXPECT_EQ(next->items()[1].song.keyLabel(), std::optional<QString>("Dmin"));
    EXPECT_EQ(next->items()[2].song.keyLabel(), std::optional<QString>("Bbmaj"));
    EXPECT_FALSE(next->items()[3].song.key);
    // The first row was reopened with Dmin, but the library song still has no key.
    EXPECT_FALSE(next->songs()[0].key);
    EXPECT_EQ(next->songs()[1].keyLabel(), std::optional<QString>("Dmin"));

    // A key text that does not read leaves the song's own.
    Draft::Entry odd;
    odd.url = ZelkModel::urlText(keyed.id);
    odd.key = "H minor";
    EXPECT_EQ(next->itemFromDraftEntry(odd)->song.key, keyed.key);
}

TEST_F(ModelTest, MissingSummaries)
{
    struct Row {
        QStringList songs;
        QMap<QString, int> stems;
        QString expected;
    };
    // The stems are added up over the map's values, not its keys: 1 and 2 make 3. The advice about
    // collecting appears when stems are missing, not for songs alone, and with nothing missing the
    // text is empty.
    const std::vector<Row> rows {
        { { "A", "B" }, { { "x", 1 }, { "y", 2 } }, "2 songs not found, 3 stems not found, Collect All on the computer that built it" },
        { { "A" }, {}, "1 song not found" },
        { {}, { { "x", 1 } }, "1 stem not found, Collect All on the computer that built it" },
        { {}, {}, "" },
    };
    for (const Row& row : rows) {
        SetCard::Resolved resolved;
        resolved.missingSongs = row.songs;
        resolved.missingStems = row.stems;
        EXPECT_EQ(ZelkModel::missingSummary(resolved), row.expected);
    }
}
