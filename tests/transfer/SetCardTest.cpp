/*
 * Pins down the card's JSON form and the small path helpers around it. Most tests build a card
 * from the entry helpers below, encode it and decode it again, relying on equality to notice a
 * lost field; the decoding tests instead start from a hand-made JSON object and alter single keys.
 * Encoding and decoding both report failure through an empty optional, so a result has to be
 * checked before it is dereferenced. The remaining tests cover reading the card from a project
 * folder, finding that folder from a set, and turning paths into url text and back.
 */
#include "transfer/SetCard.h"

#include "support/CardPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <limits>
#include <gtest/gtest.h>

using TemplateSongBuilder::ArrangedSection;

namespace {

// Fills url, copy, transition, sections and the plain fields with distinct values, so that a field
// dropped on the way through JSON breaks the equality check. The key, the click loop and the
// left-out mark stay unset, and tests that need them add them.
SetCard::Entry songEntry(const QString& name)
{
    SetCard::Entry e;
    e.url = "file:///Songs/" + name + "/" + name + ".als";
    e.copy = "ZelkCore/Songs/" + name + "/" + name + ".als";
    e.transpose = -2;
    e.transition = SongTransition::overlap(2, true);
    e.arrangement = "Short";
    e.sections = { ArrangedSection(3, 1, 0, true, 2, "Out", false, 0.25, 0.5) };
    e.viaAbleSet = true;
    e.titleOverride = name + " (live)";
    return e;
}

// The counterpart of songEntry: url and copy stay absent, which is how a click loop differs from a
// song in the written text.
SetCard::Entry clickLoopEntry()
{
    SetCard::Entry e;
    e.transition = SongTransition::gap(1);
    e.clickLoop = ArrangedSection::makeClickLoop(4);
    return e;
}

// The base that the decoding tests alter one key at a time. It carries a url and a click loop
// together, which no entry built by the helpers above does, so that both can be tested from a
// single object. It has to decode as it stands, or the failing cases would prove nothing.
QJsonObject validEntryObject()
{
    return QJsonObject {
        { "url", "file:///a/A.als" },
        { "copy", "ZelkCore/Songs/A/A.als" },
        { "transpose", 1 },
        { "transition", QJsonObject { { "gap", QJsonObject { { "bars", 2 } } } } },
        { "arrangement", "" },
        { "sections", QJsonArray {} },
        { "viaAbleSet", false },
        { "clickLoop", ArrangedSection::makeClickLoop(2).toJson() },
        { "titleOverride", "" },
    };
}

QJsonObject validCardObject(const QJsonObject& entry)
{
    return QJsonObject { { "version", 1 }, { "setName", "Gig" }, { "entries", QJsonArray { entry } } };
}

QByteArray bytesOf(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(SetCard, WritesKeysInFixedOrderWithoutNullsAndReadsBackEqual)
{
    const SetCard card = SetCard::init("Gig “Night”", { songEntry("Song A"), clickLoopEntry() });
    const std::optional<QByteArray> bytes = card.encode();
    ASSERT_TRUE(bytes);
    // The card is a single compact line, so the text comparisons below can match it without
    // allowing for white space.
    EXPECT_FALSE(bytes->contains('\n'));
    EXPECT_FALSE(bytes->contains("null"));
    EXPECT_TRUE(bytes->startsWith("{\"version\":1,\"setName\":\"Gig “Night”\",\"entries\":[{\"url\":"));

    // The entry keys appear in the table's order; the click loop has no url or copy.
    const QByteArray text = *bytes;
    // Each search starts at the previous hit, so a key in the wrong place isn't found again and
    // indexOf gives -1. As the position is never negative, the strict comparison fails both for a
    // missing key and for one out of order.
    qsizetype at = text.indexOf("\"entries\"");
    for (const char* key : { "\"url\"", "\"copy\"", "\"transpose\"", "\"transition\"", "\"arrangement\"",
             "\"sections\"", "\"viaAbleSet\"", "\"titleOverride\"" }) {
        const qsizetype next = text.indexOf(key, at);
        ASSERT_GT(next, at) << key;
        at = next;
    }
    // With no url or copy, a click loop entry opens with transpose. This text therefore marks the
    // border between the two entries, and everything after it belongs to the loop.
    const QByteArray loop = text.mid(text.indexOf("},{\"transpose\""));
    EXPECT_FALSE(loop.contains("\"url\""));
    EXPECT_FALSE(loop.contains("\"copy\""));
    EXPECT_TRUE(loop.contains("\"clickLoop\""));
    EXPECT_LT(loop.indexOf("\"viaAbleSet\""), loop.indexOf("\"clickLoop\""));
    EXPECT_LT(loop.indexOf("\"clickLoop\""), loop.indexOf("\"titleOverride\""));

    const std::optional<SetCard> back = SetCard::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, card);
}

TEST(SetCard, EmptyRunningOrderWritesAnEmptyList)
{
    const std::optional<QByteArray> bytes = SetCard::init("", {}).encode();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray("{\"version\":1,\"setName\":\"\",\"entries\":[]}"));
}

TEST(SetCard, NonFiniteNumberIsNotEncoded)
{
    SetCard::Entry e = clickLoopEntry();
    // JSON can't express infinity. One such number, even nested inside a click loop, makes encode
    // give up on the whole card.
    e.clickLoop->clickLoopBPM = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(SetCard::init("Gig", { e }).encode());
}

TEST(SetCard, DecodingIsWholeOrNothing)
{
    // Key -> new value; nothing removes the key.
    using Changes = std::vector<std::pair<const char*, std::optional<QJsonValue>>>;
    // Both change lists are applied to a fresh valid card, and reads tells whether the result
    // should still decode.
    struct Case {
        const char* name;
        Changes entryChanges;
        Changes cardChanges;
        bool reads;
    };
    // An empty optional means that the key is taken out, while QJsonValue::Null is a real value
    // that gets inserted. The two must stay apart, because the table tests a missing key and a
    // null one separately.
    const std::optional<QJsonValue> remove;
    // The rules behind the table: transpose, arrangement, sections, viaAbleSet and titleOverride
    // must be present in an entry, as must version, setName and entries in the card. The url,
    // copy, transition, clickLoop and key may be missing, and a null url, copy, clickLoop or key
    // counts as absent, but a value of the wrong type still fails the card. Unknown keys and a
    // higher version number are accepted, so a card with additions can still be read.
    const std::vector<Case> cases = {
        { "valid", {}, {}, true },
        { "no transpose", { { "transpose", remove } }, {}, false },
        { "no arrangement", { { "arrangement", remove } }, {}, false },
        { "no sections", { { "sections", remove } }, {}, false },
        { "no viaAbleSet", { { "viaAbleSet", remove } }, {}, false },
        { "no titleOverride", { { "titleOverride", remove } }, {}, false },
        { "null transpose", { { "transpose", QJsonValue::Null } }, {}, false },
        { "transpose not whole", { { "transpose", 1.5 } }, {}, false },
        { "transpose a string", { { "transpose", "1" } }, {}, false },
        { "url a number", { { "url", 5 } }, {}, false },
        { "copy an object", { { "copy", QJsonObject {} } }, {}, false },
        { "viaAbleSet a number", { { "viaAbleSet", 1 } }, {}, false },
        { "a section not an object", { { "sections", QJsonArray { 3 } } }, {}, false },
        { "transition with two cases",
            { { "transition", QJsonObject { { "gap", QJsonObject { { "bars", 1 } } }, { "autoLink", QJsonObject {} } } } }, {}, false },
        { "clickLoop a string", { { "clickLoop", "x" } }, {}, false },
        { "key a number", { { "key", 5 } }, {}, false },
        { "a key", { { "key", "Dmin" } }, {}, true },
        { "null key", { { "key", QJsonValue::Null } }, {}, true },
        { "no url", { { "url", remove } }, {}, true },
        { "null copy", { { "copy", QJsonValue::Null } }, {}, true },
        { "no transition", { { "transition", remove } }, {}, true },
        { "null clickLoop", { { "clickLoop", QJsonValue::Null } }, {}, true },
        { "extra entry key", { { "colour", "red" } }, {}, true },
        { "version 2", {}, { { "version", 2 } }, true },
        { "extra card key", {}, { { "later", QJsonArray { 1 } } }, true },
        { "no version", {}, { { "version", remove } }, false },
        { "version a string", {}, { { "version", "1" } }, false },
        { "no setName", {}, { { "setName", remove } }, false },
        { "null setName", {}, { { "setName", QJsonValue::Null } }, false },
        { "no entries", {}, { { "entries", remove } }, false },
        { "entries an object", {}, { { "entries", QJsonObject {} } }, false },
    };
    const auto apply = [](QJsonObject& o, const Changes& changes) {
        for (const auto& [key, value] : changes) {
            // Insert replaces a value that is already there, so one list can both change and add
            // keys.
            if (value)
                o.insert(key, *value);
            else
                o.remove(key);
        }
    };
    for (const Case& c : cases) {
        QJsonObject entry = validEntryObject();
        apply(entry, c.entryChanges);
        // The entry has to be changed before this call, since the card takes its own copy of it
        // and later changes to entry wouldn't reach the card.
        QJsonObject card = validCardObject(entry);
        apply(card, c.cardChanges);
        EXPECT_EQ(SetCard::decode(bytesOf(card)).has_value(), c.reads) << c.name;
    }
}

TEST(SetCard, MissingOrNullOptionalsReadAsAbsent)
{
    QJsonObject entry = validEntryObject();
    entry.remove("url");
    entry.insert("copy", QJsonValue::Null);
    entry.remove("transition");
    entry.insert("clickLoop", QJsonValue::Null);
    QJsonObject card = validCardObject(entry);
    card.insert("version", 2);
    const std::optional<SetCard> read = SetCard::decode(bytesOf(card));
    ASSERT_TRUE(read);
    // The version is kept as read; it isn't reset to the 1 that init writes.
    EXPECT_EQ(read->version, 2);
    ASSERT_EQ(read->entries.size(), 1u);
    const SetCard::Entry& e = read->entries[0];
    EXPECT_FALSE(e.url);
    EXPECT_FALSE(e.copy);
    EXPECT_FALSE(e.transition);
    EXPECT_FALSE(e.clickLoop);
    // The transpose from the base entry shows that the absent fields didn't cost the entry its
    // other values.
    EXPECT_EQ(e.transpose, 1);
}

TEST(SetCard, EqualityFollowsEveryFieldAndEntryOrder)
{
    const SetCard card = SetCard::init("Gig", { songEntry("A"), songEntry("B") });
    SetCard swapped = card;
    std::swap(swapped.entries[0], swapped.entries[1]);
    EXPECT_NE(card, swapped);

    SetCard noCopy = card;
    noCopy.entries[0].copy.reset();
    EXPECT_NE(card, noCopy);
    SetCard emptyCopy = card;
    // The optional now holds an empty string, which has to differ from holding nothing: no copy
    // and an empty copy are two states.
    emptyCopy.entries[0].copy = QString();
    EXPECT_NE(noCopy, emptyCopy);

    SetCard otherVersion = card;
    otherVersion.version = 2;
    EXPECT_NE(card, otherVersion);
    SetCard otherSection = card;
    // Reaches into a section of the second entry, so equality has to go through the nested values
    // and beyond the first entry.
    otherSection.entries[1].sections[0].loopCount = 3;
    EXPECT_NE(card, otherSection);
    EXPECT_EQ(card, SetCard(card));
}

// A key set on a row is the entry's last key, written only when there is one.
TEST(SetCard, AnEntryKeepsARowKeyOnlyWhenItHasOne)
{
    SetCard::Entry keyed = songEntry("A");
    keyed.key = "Dmin";
    const SetCard card = SetCard::init("Gig", { keyed, songEntry("B") });
    const std::optional<QByteArray> bytes = card.encode();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->count("\"key\""), 1);
    // The closing brace is part of the searched text, which proves that nothing follows the key in
    // its entry.
    EXPECT_TRUE(bytes->contains("\"titleOverride\":\"A (live)\",\"key\":\"Dmin\"}"));
    const std::optional<SetCard> back = SetCard::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, card);
    EXPECT_EQ(back->entries[0].key, std::optional<QString>("Dmin"));
    EXPECT_FALSE(back->entries[1].key);
    SetCard unkeyed = card;
    unkeyed.entries[0].key.reset();
    EXPECT_NE(card, unkeyed);
}

// A song the build left out is marked so, last in its entry and only then; a mark that is not a
// flag does not read.
TEST(SetCard, AnEntryLeftOutIsMarkedOnlyWhenItIs)
{
    SetCard::Entry leftOut = songEntry("A");
    leftOut.key = "Dmin";
    leftOut.leftOut = true;
    const SetCard card = SetCard::init("Gig", { leftOut, songEntry("B") });
    const std::optional<QByteArray> bytes = card.encode();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->count("\"leftOut\""), 1);
    // With both set, the mark comes after the key, so the key is last only in an entry that isn't
    // left out.
    EXPECT_TRUE(bytes->contains("\"key\":\"Dmin\",\"leftOut\":true}"));
    const std::optional<SetCard> back = SetCard::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, card);
    EXPECT_FALSE(back->entries[1].leftOut);
    SetCard kept = card;
    kept.entries[0].leftOut = false;
    EXPECT_NE(card, kept);
    QByteArray wrong = *bytes;
    // Swaps the flag for a string in otherwise valid bytes, so the mark is the sole reason for the
    // refusal.
    wrong.replace("\"leftOut\":true", "\"leftOut\":\"yes\"");
    EXPECT_FALSE(SetCard::decode(wrong));
}

TEST(SetCard, EntryFromItemLeavesUrlAndCopyToTheWriter)
{
    SetItem item(Song(QUrl::fromLocalFile("/s/A/A.als"), "A", "A"), 3, SongTransition::autoLink(), "Long",
        { ArrangedSection(1, 0, 0, false, 0, "", true, 0.125, 1.0) }, true, std::nullopt);
    item.titleOverride = "Other";
    // An item alone can't say where its song will be copied, so url and copy are filled in later,
    // when the card is written. The key is also absent here; it is handed to the writer
    // separately, by item id.
    const SetCard::Entry e = SetCard::Entry::fromItem(item);
    EXPECT_FALSE(e.url);
    EXPECT_FALSE(e.copy);
    EXPECT_EQ(e.transpose, 3);
    EXPECT_EQ(e.transition, SongTransition::autoLink());
    EXPECT_EQ(e.arrangement, "Long");
    EXPECT_EQ(e.sections, item.sections);
    EXPECT_TRUE(e.viaAbleSet);
    EXPECT_FALSE(e.clickLoop);
    EXPECT_EQ(e.titleOverride, "Other");
    EXPECT_FALSE(e.key);
}

TEST(SetCard, ReadsTheProjectsCardFile)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("Gig Project");
    EXPECT_FALSE(SetCard::read(project));
    EXPECT_EQ(SetCard::cardFileURL(project), project + "/ZelkCore/Set Card.json");

    const SetCard card = SetCard::init("Gig", { songEntry("A"), clickLoopEntry() });
    testsupport::writeBytes(SetCard::cardFileURL(project), *card.encode());
    const std::optional<SetCard> read = SetCard::read(project);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, card);

    // Cut off in the middle of the object: a file that exists but doesn't parse gives the same
    // empty result as no file.
    testsupport::writeBytes(SetCard::cardFileURL(project), "{\"version\":1,");
    EXPECT_FALSE(SetCard::read(project));

    // A valid card padded past 16 MB is no card.
    QByteArray big = *card.encode();
    // Trailing spaces are legal in JSON, so the content stays valid and only the size can be the
    // reason to refuse it. Adding the full maximum to a card that isn't empty puts the file over
    // the limit by the card's own length.
    big.append(QByteArray(SetCard::maximumFileBytes, ' '));
    testsupport::writeBytes(SetCard::cardFileURL(project), big);
    EXPECT_FALSE(SetCard::read(project));
}

TEST(SetCard, ProjectFolderOfSetNeedsProjectInfo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Gig Project");
    QDir().mkpath(folder);
    const QString set = folder + "/Gig.als";
    // Gig.als is never created in this test: the answer depends on the set's folder holding
    // "Ableton Project Info", not on the set itself.
    EXPECT_FALSE(SetCard::projectFolderOfSet(set));
    QDir().mkpath(folder + "/Ableton Project Info");
    EXPECT_EQ(SetCard::projectFolderOfSet(set), folder);
}

TEST(SetCard, UrlTextRoundTripsThePath)
{
    // The second path holds a letter outside ASCII and the characters # and %, which would be read
    // as a fragment or an escape if they went into the url unescaped.
    for (const QString& path : { QString("/a/Song A.als"), QString("/a/Canci\u00f3n #1%.als") }) {
        const QString url = SetCard::urlText(path);
        EXPECT_TRUE(url.startsWith("file:///")) << url.toStdString();
        EXPECT_FALSE(url.contains(' '));
        EXPECT_EQ(SetCard::pathOfUrlText(url), path);
    }
    EXPECT_FALSE(SetCard::pathOfUrlText("https://example.com/a.als"));
    // A bare file name has no scheme, so it is refused rather than taken as a relative path.
    EXPECT_FALSE(SetCard::pathOfUrlText("Song.als"));
}
