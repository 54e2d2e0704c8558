// Song title texts: the braces part written and read back, small text operations and the
// title settings.
#include "document/SetTitles.h"

#include "foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using SetTitles::TitleParts;

// The fields stand in the order artist, key, tempo, time.
const SongTitleFields allOn { true, true, true, true };
const SongTitleFields allOff { false, false, false, false };

// composeTitle writes its parts in a fixed order, whatever is left out: click loop, artist, extra
// parts, key, tempo, time, joined by " / " inside one pair of braces. With nothing to write the
// braces remain, as "{}".
TEST(SetTitlesTest, ComposeTitle)
{
    struct Case {
        std::optional<QString> artist;
        std::optional<QString> key;
        std::optional<double> tempo;
        std::optional<TimeSignature> time;
        // Overrides two of the fields: the key is written even when switched off, and the artist
        // is left out even when switched on.
        bool clickLoop;
        // Extra parts are written as given, even empty ones: "Live" and "" after Band give "{Band
        // / Live /  / …".
        QStringList extra;
        SongTitleFields fields;
        QString expected;
    };
    const TimeSignature fourFour { 4, 4 };
    // Blank text and a tempo of zero or less count as absent. A tempo is rounded to at most two
    // decimals without trailing zeros: 128.125 gives 128.13, 120.5 stays and 72.0 gives 72.
    const Case cases[] = {
        { "Band", "Amaj", 72.0, fourFour, false, {}, allOff, "{}" },
        { "Band", std::nullopt, 72.0, fourFour, true, {}, allOff, "{Click loop}" },
        { "Band", "Amaj", std::nullopt, std::nullopt, true, {}, allOff, "{Click loop / Key: Amaj}" },
        { "Band", "Amaj", 72.0, fourFour, false, {}, allOn, "{Band / Key: Amaj / Tempo: 72 BPM / Time: 4/4}" },
        { std::nullopt, std::nullopt, 128.125, std::nullopt, false, {}, allOn, "{Tempo: 128.13 BPM}" },
        { std::nullopt, std::nullopt, 120.5, std::nullopt, false, {}, allOn, "{Tempo: 120.5 BPM}" },
        { "   ", " ", 0.0, TimeSignature { 6, 8 }, false, {}, allOn, "{Time: 6/8}" },
        { " Band ", " Emin ", -3.0, std::nullopt, false, { "Live", "" }, allOn, "{Band / Live /  / Key: Emin}" },
        { "Band", "Amaj", std::nullopt, std::nullopt, true, { "Live" }, allOn, "{Click loop / Live / Key: Amaj}" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetTitles::composeTitle(c.artist, c.key, c.tempo, c.time, c.clickLoop, c.extra, c.fields), c.expected)
            << c.expected.toStdString();
}

TEST(SetTitlesTest, ParseTitle)
{
    struct Case {
        const char* name;
        // No value means that the name has no braces part, which is different from "{}", whose
        // parts are all empty. The members stand in the order title, click loop, artist, key,
        // extra parts, text after the braces.
        std::optional<TitleParts> expected;
    };
    // The braces part runs from the first "{" to the last "}", so "{a / b} {c}" is split as "a"
    // and "b} {c". A plain part is the artist only when it stands first; after a key or a click
    // loop it is an extra part. Labels match in either case, and an empty key or an empty part is
    // dropped. The title is trimmed, but the text after the braces keeps its spaces.
    const Case cases[] = {
        { "Mercy", std::nullopt },
        { "Mercy }{", std::nullopt },
        { "{}", TitleParts {} },
        { "Mercy {Band / Key: Amaj / Tempo: 72 BPM / Time: 4/4} x", TitleParts { "Mercy", false, "Band", "Amaj", {}, " x" } },
        { "Song {Key: C / Someone}", TitleParts { "Song", false, std::nullopt, "C", { "Someone" }, "" } },
        { "Song {A / B}", TitleParts { "Song", false, "A", std::nullopt, { "B" }, "" } },
        { "Song {CLICK LOOP / A}", TitleParts { "Song", true, std::nullopt, std::nullopt, { "A" }, "" } },
        { "Song {Key: }", TitleParts { "Song", false, std::nullopt, std::nullopt, {}, "" } },
        { "Song {key:Dmin}", TitleParts { "Song", false, std::nullopt, "Dmin", {}, "" } },
        { "Song {a / b} {c}", TitleParts { "Song", false, "a", std::nullopt, { "b} {c" }, "" } },
        // A later key replaces an earlier one; tempo and time parts are skipped wherever they stand.
        { "\tSong  { Key: C / tempo: 1 / Key: D /  / x }", TitleParts { "Song", false, std::nullopt, "D", { "x" }, "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetTitles::parseTitle(QString::fromUtf8(c.name)), c.expected) << c.name;
}

// Writing and reading back is not lossless, so each case states what survives instead of expecting
// its input again.
TEST(SetTitlesTest, RoundTrip)
{
    struct Case {
        std::optional<QString> artist;
        std::optional<QString> key;
        bool clickLoop;
        QStringList extra;
        SongTitleFields fields;
        TitleParts expected;
    };
    const Case cases[] = {
        // Tempo and time are dropped.
        { "Band", "Amaj", false, { "Live" }, allOn, { "Mercy", false, "Band", "Amaj", { "Live" }, "" } },
        // No artist written: the first extra part comes back as the artist.
        { "Band", "Amaj", false, { "Live", "Acoustic" }, { false, true, true, true }, { "Mercy", false, "Live", "Amaj", { "Acoustic" }, "" } },
        // A click loop keeps its key with the key off and never takes an artist.
        { "Band", "E", true, { "Live" }, allOff, { "Mercy", true, std::nullopt, "E", { "Live" }, "" } },
        // Plain parts that look like other parts are read as what they look like.
        { "Key: X", std::nullopt, false, {}, allOn, { "Mercy", false, std::nullopt, "X", {}, "" } },
    };
    for (const Case& c : cases) {
        // Each case passes a tempo and a meter, so with those fields on the parser has them to
        // skip. The first case reads " Mercy {Band / Live / Key: Amaj / Tempo: 72.5 BPM / Time:
        // 3/4}", and the spaces around the title have to go.
        const QString text = QStringLiteral(" Mercy ")
            + SetTitles::composeTitle(c.artist, c.key, 72.5, TimeSignature { 3, 4 }, c.clickLoop, c.extra, c.fields);
        EXPECT_EQ(SetTitles::parseTitle(text), c.expected) << text.toStdString();
    }
}

TEST(SetTitlesTest, SmallTextOperations)
{
    EXPECT_TRUE(SetTitles::isTitleLocatorName("Mercy {}"));
    // A leading ">" rules a title out even when the name has braces.
    EXPECT_FALSE(SetTitles::isTitleLocatorName(">Verse {x}"));
    EXPECT_FALSE(SetTitles::isTitleLocatorName("Verse"));

    // Leading ">" signs and spaces go in any mix, a wide Unicode space included, while a ">"
    // inside the title stays. Braces become parentheses, since a "{" in a title would be read as
    // the start of the braces part.
    const std::pair<const char*, const char*> cleaned[] = {
        { " >> {Live} ", "(Live)" }, { ">", "" }, { "Mercy > Grace", "Mercy > Grace" }, { "\u2003> >x}", "x)" } };
    for (const auto& [text, expected] : cleaned)
        EXPECT_EQ(SetTitles::cleanTitle(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;

    // The cut is at the last " - ", so only the final piece goes. "Mercy -" has no space after the
    // dash and stays whole.
    const std::pair<const char*, const char*> leading[] = {
        { "Mercy", "Mercy" }, { "Mercy - Live - 2", "Mercy - Live" }, { "Mercy - ", "Mercy" }, { "Mercy -", "Mercy -" } };
    for (const auto& [text, expected] : leading)
        EXPECT_EQ(SetTitles::leadingTitle(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(SetTitlesTest, Settings)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // No such file exists yet, so the checks below see the defaults: artist and key on, tempo and
    // time off.
    tressom::UserDefaults empty(tmp.filePath("empty.json"));
    EXPECT_EQ(SongTitleFields(empty), (SongTitleFields { true, true, false, false }));
    EXPECT_TRUE(SetTitles::tagsInTitles(empty));
    EXPECT_TRUE(SetTitles::laneMatchesTitle(empty));

    tressom::UserDefaults old(tmp.filePath("old.json"));
    // The combined key alone turns on both tempo and time; artist and key are on by default, which
    // together makes allOn.
    ASSERT_TRUE(old.setBool(SetTitles::tempoAndTimeKey, true));
    EXPECT_EQ(SongTitleFields(old), allOn);

    // A value of another type counts as absent.
    tressom::UserDefaults mistyped(tmp.filePath("mistyped.json"));
    // The text "false" would switch the field off if it were converted, so a result of true shows
    // that the default was used. The real bool below does take effect.
    ASSERT_TRUE(mistyped.setString(SongTitleFields::keyKey, "false"));
    ASSERT_TRUE(mistyped.setString(SetTitles::tagsKey, "false"));
    ASSERT_TRUE(mistyped.setBool(SetTitles::laneMatchesTitleKey, false));
    EXPECT_TRUE(SongTitleFields(mistyped).key);
    EXPECT_TRUE(SetTitles::tagsInTitles(mistyped));
    EXPECT_FALSE(SetTitles::laneMatchesTitle(mistyped));

    // Saving writes the four keys, never the old combined one, and reads back from a fresh store.
    const SongTitleFields chosen { false, true, false, true };
    // This store still holds the combined key as true, while tempo is off in the chosen fields.
    // Reading them back unchanged shows that a field's own key wins over the combined one.
    chosen.save(old);
    // A second store on the same file sees only what has reached the disk, not what the first one
    // holds in memory.
    tressom::UserDefaults reread(tmp.filePath("old.json"));
    EXPECT_EQ(SongTitleFields(reread), chosen);
    // Checks that a value is present, not that it is true, because a field that is off has to be
    // written too.
    for (const QString& key : { SongTitleFields::artistKey, SongTitleFields::keyKey, SongTitleFields::tempoKey, SongTitleFields::timeKey })
        EXPECT_TRUE(reread.boolValue(key).has_value()) << key.toStdString();
    // An untouched store is needed here, as the combined key was set by hand in the other one.
    tressom::UserDefaults fresh(tmp.filePath("fresh.json"));
    SongTitleFields().save(fresh);
    EXPECT_FALSE(fresh.contains(SetTitles::tempoAndTimeKey));

    EXPECT_EQ(SongTitleFields::readerVersion, "1.4.0");
    // A newer reader is needed once the key is off or tempo or time is on. Switching the artist
    // off alone does not require it.
    const std::pair<SongTitleFields, bool> newer[] = {
        { { false, true, false, false }, false }, { { true, true, false, false }, false }, { { true, false, false, false }, true },
        { { true, true, true, false }, true }, { { true, true, false, true }, true } };
    for (const auto& [fields, expected] : newer)
        EXPECT_EQ(fields.needsNewerReader(), expected);
}

} // namespace
