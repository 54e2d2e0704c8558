/*
 * Exercises the song model and the set entries built on it. The song tests fill in title,
 * attributes, tags, keys and tempo, then check the text and colour derived from them, as well as
 * equality and hashing. The click loop tests turn an arranged section into a pseudo song, wrap
 * that song in a set entry, and update the entry in place. Two identities run through them: the
 * song's location, which entries for one loop share, and the entry's own id, which differs between
 * entries.
 */
#include "document/SetItem.h"
#include "document/Song.h"

#include <gtest/gtest.h>

using TemplateSongBuilder::ArrangedSection;

namespace {

Song song(const char* title = "Song")
{
    // Both %1 marks take the same title, so "Song" gives /songs/Song/Song.als. Songs built with
    // the same title therefore share a location, which the equality test relies on.
    return Song(QUrl::fromLocalFile(QStringLiteral("/songs/%1/%1.als").arg(QString::fromUtf8(title))),
        QString::fromUtf8(title), QString::fromUtf8(title));
}

MusicalKey key(int pc, MusicalKey::Mode mode = MusicalKey::Mode::major) { return MusicalKey(pc, mode); }

} // namespace

TEST(SongModel, ConstructorLeavesCardFieldsEmpty)
{
    Song s = song();
    EXPECT_FALSE(s.cardColor);
    EXPECT_TRUE(s.nameTags.isEmpty() && s.nameAttributes.isEmpty() && s.cardTags.isEmpty());
    EXPECT_TRUE(s.tagsInTitle);
}

// Card colour has three states: unset leaves the choice to the folder's attributes, empty forces
// no colour, and text wins over the attributes. In the "folder colour" row, "[ Ro se\t]" is passed
// over because of its inner space, while "[ Blue ]" is trimmed and lowercased to "blue". A card
// colour keeps its case, so "Teal" stays "Teal" and takes the place of "[red]" in the title.
TEST(SongModel, ColourAndTitleWithAttributes)
{
    const struct {
        const char* name;
        std::optional<QString> cardColor;
        QStringList attributes;
        std::optional<QString> color;
        const char* title;
    } cases[] = {
        // An empty card colour means no colour: the folder's colour attribute goes too.
        { "empty card colour", QString(""), { "[red]", "[live]" }, std::nullopt, "Song [live]" },
        // Without a card colour the attribute decides, and the title keeps every attribute as written.
        { "folder colour", std::nullopt, { "[ Ro se\t]", "[ Blue ]", "[acoustic]" }, QString("blue"),
            "Song [ Ro se\t] [ Blue ] [acoustic]" },
        { "card colour wins", QString("Teal"), { "[red]", "[acoustic]" }, QString("Teal"), "Song [Teal] [acoustic]" },
        { "no colour anywhere", std::nullopt, { "[acoustic]" }, std::nullopt, "Song [acoustic]" },
        { "no attributes", std::nullopt, {}, std::nullopt, "Song" },
        { "short attribute", std::nullopt, { "[", "[]" }, std::nullopt, "Song [ []" },
    };
    for (const auto& c : cases) {
        Song s = song();
        s.cardColor = c.cardColor;
        s.nameAttributes = c.attributes;
        EXPECT_EQ(s.color(), c.color) << c.name;
        EXPECT_EQ(s.titleWithAttributes(), QString::fromUtf8(c.title)) << c.name;
    }
}

TEST(SongModel, DisplayNameAndSetTitle)
{
    Song s = song("My_Song");
    s.nameAttributes = { "[red]" };
    s.nameTags = { "slow", "ballad" };
    s.cardTags = { "encore" };
    // The display name joins title, attributes and name tags in that order. The card tag "encore"
    // is set but does not appear, because card tags stay out of the name.
    EXPECT_EQ(s.displayName(), QStringLiteral("My_Song [red] #slow #ballad"));
    EXPECT_EQ(s.titleWithSlashes(), QStringLiteral("My/Song"));
    EXPECT_EQ(s.setTitle(true), s.displayName());
    EXPECT_EQ(s.setTitle(false), QStringLiteral("My_Song [red]"));
    // The song's own flag overrides the argument: with it off, asking for tags still gives the
    // title without them.
    s.tagsInTitle = false;
    EXPECT_EQ(s.setTitle(true), QStringLiteral("My_Song [red]"));
}

TEST(SongModel, TagsMergeCardTagsWithoutCaseDuplicates)
{
    Song s = song();
    s.nameTags = { "Rock" };
    EXPECT_EQ(s.tags(), QStringList { "Rock" });
    s.cardTags = { "rock", "live" };
    // Name tags come first and keep their spelling, so the card's "rock" is dropped as a repeat of
    // "Rock" and only "live" is added. The extra card tags are just that added part.
    EXPECT_EQ(s.tags(), (QStringList { "Rock", "live" }));
    EXPECT_EQ(s.extraCardTags(), QStringList { "live" });

    // Setting tags replaces the name tags alone; the card tags keep both entries, including the
    // "rock" that was hidden as a duplicate before.
    s.setTags({ "new" });
    EXPECT_EQ(s.nameTags, QStringList { "new" });
    EXPECT_EQ(s.cardTags, (QStringList { "rock", "live" }));
}

TEST(SongModel, KeyLabels)
{
    using M = MusicalKey::Mode;
    const QString arrow = QString(QChar(0x2192));
    // Transposing adds semitones to the pitch class and wraps at 12: A minor is 9, and 9 + 3 = 12
    // becomes 0, so C minor; 10 - 2 = 8 gives Ab. With an end key both sides move, so A minor to C
    // major goes up 1 to Bb minor and Db major. An end key equal in pitch and mode is left out of
    // the label, and an end key without a start key gives no label.
    const struct {
        std::optional<MusicalKey> key;
        std::optional<MusicalKey> endKey;
        int semitones;
        std::optional<QString> label;
        std::optional<QString> transposed;
    } cases[] = {
        { key(9, M::minor), std::nullopt, 3, QString("Amin"), QString("Cmin") },
        { key(10), std::nullopt, -2, QString("Bbmaj"), QString("Abmaj") },
        { key(9, M::minor), key(0), 12, "Amin" + arrow + "Cmaj", "Amin" + arrow + "Cmaj" },
        { key(9, M::minor), key(0), 1, "Amin" + arrow + "Cmaj", "Bbmin" + arrow + "Dbmaj" },
        { key(4), key(4), 0, QString("Emaj"), QString("Emaj") },
        { key(4), key(4, M::minor), 0, "Emaj" + arrow + "Emin", "Emaj" + arrow + "Emin" },
        { std::nullopt, key(4), 2, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        Song s = song();
        s.key = c.key;
        s.endKey = c.endKey;
        EXPECT_EQ(s.keyLabel(), c.label);
        EXPECT_EQ(s.transposedKeyLabel(c.semitones), c.transposed);
    }
}

TEST(SongModel, EqualityCoversCardFields)
{
    Song a = song();
    Song b = song();
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.cardColor = QStringLiteral("red");
    EXPECT_NE(a, b);
    b = a;
    b.bpm = 120;
    EXPECT_NE(a, b);
    a.bpm = 120.0;
    EXPECT_EQ(a, b);
    // Zero and negative zero compare equal but have different bit patterns, so the hash must not
    // depend on the raw bits, or equal songs would land in different buckets.
    a.bpm = 0.0;
    b.bpm = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(ClickLoopSong, PseudoSongFromLoop)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("12345678-9abc-def0-1234-56789abcdef0"));
    ArrangedSection loop = ArrangedSection::makeClickLoop(4);
    // The surrounding spaces, braces and plus sign are stripped from the name, which leaves
    // "Intro" as the title.
    loop.clickLoopName = QStringLiteral(" {Intro+} ");
    loop.clickLoopKey = QStringLiteral("F#m");
    loop.clickLoopBPM = 96;
    loop.clickLoopNumerator = 6;
    loop.clickLoopDenominator = 8;

    Song s = Song::makeClickLoop(loop, uuid);
    // The location spells the UUID in upper case and without braces, whatever case it was parsed
    // from. Comparing the full text pins that spelling.
    EXPECT_EQ(s.id.toString(), QStringLiteral("tressom://click-loop/12345678-9ABC-DEF0-1234-56789ABCDEF0"));
    EXPECT_EQ(s.title, QStringLiteral("Intro"));
    EXPECT_EQ(s.key, MusicalKey(6, MusicalKey::Mode::minor));
    EXPECT_EQ(s.bpm, 96.0);
    EXPECT_EQ(s.timeSignature, (TimeSignature { 6, 8 }));
    EXPECT_TRUE(s.folderName.isEmpty());
    EXPECT_FALSE(s.artist || s.endKey || s.coLocatedProjectCount || s.cardColor);

    // Nothing usable: "LOOP", no key, no tempo, no meter.
    ArrangedSection bare = ArrangedSection::makeClickLoop(1);
    // Each field falls back on its own. Stripping "{+>}" leaves nothing, so the title becomes
    // "LOOP"; "H" is not read as a key; and a numerator of 0 voids the meter even though the
    // denominator is 4. The tempo is left as the section was made.
    bare.clickLoopName = QStringLiteral("{+>}");
    bare.clickLoopKey = QStringLiteral("H");
    bare.clickLoopNumerator = 0;
    bare.clickLoopDenominator = 4;
    Song b = Song::makeClickLoop(bare, uuid);
    EXPECT_EQ(b.title, QStringLiteral("LOOP"));
    EXPECT_FALSE(b.key || b.bpm || b.timeSignature);
}

TEST(SetItemModel, ConstructionAndFlags)
{
    // The entry has sections but no click loop in the last argument, so it counts as arranged and
    // not as a loop. The id is not passed in, yet comes out non-null.
    SetItem item(song(), 2, SongTransition::overlap(1, true), QStringLiteral("Short"),
        { ArrangedSection(), ArrangedSection(1, 0, 0, false, 0, {}, true, 0.125, 1.0) }, true, std::nullopt);
    EXPECT_FALSE(item.id.isNull());
    EXPECT_TRUE(item.isArranged());
    EXPECT_FALSE(item.isClickLoop());
    EXPECT_TRUE(item.titleOverride.isEmpty());
    EXPECT_EQ(item.arrangement, QStringLiteral("Short"));
    EXPECT_EQ(item.sections.size(), 2u);

    SetItem copy = item;
    EXPECT_EQ(copy, item);
    EXPECT_EQ(qHash(copy), qHash(item));
    // A change deep inside one section must reach the entry's equality, otherwise an edited
    // arrangement would pass for an unchanged one.
    copy.sections[1].trimEndBars = 1;
    EXPECT_NE(copy, item);
}

TEST(SetItemModel, ClickLoopEntries)
{
    const QUuid uuid = QUuid::createUuid();
    ArrangedSection loop = ArrangedSection::makeClickLoop(8);
    // Two entries made from one loop and one UUID share the song location but get separate ids, so
    // the same loop can stand twice in a set and still be told apart. The UUID goes into the
    // location only, not into the entry's id.
    SetItem a = SetItem::makeClickLoop(loop, uuid);
    SetItem b = SetItem::makeClickLoop(loop, uuid);
    EXPECT_TRUE(a.isClickLoop());
    EXPECT_FALSE(a.isArranged());
    EXPECT_EQ(a.transition, SongTransition::gap(1));
    EXPECT_EQ(a.transpose, 0);
    EXPECT_EQ(a.song.id, Song::clickLoopLocation(uuid));
    EXPECT_NE(a.id, uuid);
    EXPECT_EQ(a.song.id, b.song.id);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
}

TEST(SetItemModel, UpdateClickLoopKeepsIdentities)
{
    SetItem item = SetItem::makeClickLoop(ArrangedSection::makeClickLoop(4), QUuid::createUuid());
    // These four values fall into two groups. Transpose and title override belong to the entry and
    // survive the update; the colour and name tag sit on the song and are cleared by it.
    item.transpose = 3;
    item.titleOverride = QStringLiteral("Walk-in");
    item.song.cardColor = QStringLiteral("red");
    item.song.nameTags = { "x" };
    const QString location = item.song.id.toString();
    const QUuid id = item.id;

    ArrangedSection changed = ArrangedSection::makeClickLoop(2);
    changed.clickLoopName = QStringLiteral("Vamp");
    changed.clickLoopBPM = 120;
    changed.clickLoopKey = QStringLiteral("Eb");
    changed.clickLoopNumerator = 3;
    changed.clickLoopDenominator = 4;
    // The update refreshes the song's title, key, tempo and meter from the new section, with "Eb"
    // read as pitch class 3 major. Location and entry id stay as they were, so whatever refers to
    // the entry by either one still finds it.
    item.updateClickLoop(changed);

    EXPECT_EQ(item.song.id.toString(), location);
    EXPECT_EQ(item.id, id);
    EXPECT_EQ(item.clickLoop, changed);
    EXPECT_EQ(item.song.title, QStringLiteral("Vamp"));
    EXPECT_EQ(item.song.key, MusicalKey(3, MusicalKey::Mode::major));
    EXPECT_EQ(item.song.bpm, 120.0);
    EXPECT_EQ(item.song.timeSignature, (TimeSignature { 3, 4 }));
    EXPECT_FALSE(item.song.cardColor);
    EXPECT_TRUE(item.song.nameTags.isEmpty());
    EXPECT_EQ(item.transpose, 3);
    EXPECT_EQ(item.titleOverride, QStringLiteral("Walk-in"));
}
