/*
 * Checks what is read out of a Live set: its returns, which returns its tracks send to, its
 * grouped tracks, its end, and the preview of songs placed on a template. Sets are built in memory
 * with LiveSetBuilder and either read straight from their root element or written to a temporary
 * folder and read back by path. The later preview tests pass those paths as songs to
 * templatePreview, then compare its rows (the tracks shown) and its placements (where a song's
 * tracks land).
 */
#include "document/ALSDocument.h"
#include "merger/PlacementKeys.h"
#include "merger/SongReaders.h"
#include "support/LiveSetBuilder.h"
#include "support/PlacementKeyTexts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

// Only "A-Reverb" loses its letter prefix here; "A-" has nothing after the dash and stays whole,
// as do "M-Delay" and "a-Delay".
TEST(SongReaders, ReturnInfos)
{
    LiveSetBuilder b;
    b.returnTrack("A-Reverb", "AudioOut/External/S2").withDevice("Reverb");
    b.returnTrack("A-");
    b.returnTrack("M-Delay", "AudioOut/Master");
    b.returnTrack("a-Delay").writeOutputRouting = false;
    // A return written without a name, which still has to be listed, under the fallback name
    // "Return".
    b.track("ReturnTrack", std::nullopt);
    auto doc = b.document();
    std::vector<ReturnInfo> infos = returnInfos(doc->root());
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(infos.size(), 5u);
    // The stereo pair in S2 counts from 0, so its channels are 2 * 2 + 1 = 5 and 6.
    EXPECT_EQ(infos[0], (ReturnInfo { "Reverb", "AudioOut/External/S2", "Ext. Out 5/6", true }));
    // AudioOut/Main here and AudioOut/Master in the next row both read as "Main", while the raw
    // target is kept as written.
    EXPECT_EQ(infos[1], (ReturnInfo { "A-", "AudioOut/Main", "Main", false }));
    EXPECT_EQ(infos[2], (ReturnInfo { "M-Delay", "AudioOut/Master", "Main", false }));
    // With no output routing in the set, target and label are both empty instead of falling back
    // to "Main".
    EXPECT_EQ(infos[3], (ReturnInfo { "a-Delay", "", "", false }));
    EXPECT_EQ(infos[4].name, "Return");
    EXPECT_TRUE(returnInfos(LiveSetBuilder().withoutTracks().document()->root()).empty());
}

TEST(SongReaders, ReturnsInUse)
{
    LiveSetBuilder b;
    TrackSpec& g = b.group("G");
    // A group's own send counts as use: this "1" is what marks R3, since the third send of "A" is
    // off.
    g.withSends({ kSendOff, kSendOff, "1" });
    b.audio("A", g.id).withSends({ "0", kSendOff, kSendOff, "1" });
    b.audio("Missing");
    b.returnTrack("R1");
    b.returnTrack("R2");
    // The only send to R2 comes from another return, so R2 must come out as unused.
    b.returnTrack("R3").withSends({ kSendOff, "1", kSendOff });
    auto doc = b.document();
    // A send of 0 is in use (only the exact send-off text is off); holders beyond the
    // returns and the returns' own sends do not count.
    EXPECT_EQ(returnsInUse(doc->root()), (std::vector<bool> { true, false, true }));
    EXPECT_TRUE(returnsInUse(LiveSetBuilder().withoutLiveSet().document()->root()).empty());
}

// Rows come only from tracks inside a group, so "Loose Keys" and the group itself are left out.
// Click and guide tracks are dropped too, whatever the case of their names.
TEST(SongReaders, SongTracks)
{
    LiveSetBuilder b;
    b.audio("Loose Keys");
    TrackSpec& g = b.group("Band");
    // With two returns in the set, the first send is off, the second counts and the third is
    // beyond them, which gives a count of 1.
    b.audio("Keys", g.id).withColor(5).withSends({ kSendOff, "1", "1" });
    b.midi("Bass", g.id).withSends({ kSendOff, kSendOff });
    b.audio("Click Track", g.id);
    b.audio("guide", g.id);
    // No name is written, so the row falls back to "Track".
    b.track("AudioTrack", std::nullopt, g.id).withSends({ kSendOff, kSendOff, "1" });
    b.audio("Odd colour", g.id).color = std::nullopt;
    b.returnTrack("R1");
    b.returnTrack("R2");
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    // Index 7 is "Odd colour", counting Loose Keys as 0 and Band as 1. A colour that is not a
    // number must read as -1, the same as a track with no colour.
    tracks[7].setValue("Color", "x");
    std::vector<SongTrack> rows = readSongTracks(doc->root());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (SongTrack { "Keys", 1, 5, "AudioTrack" }));
    EXPECT_EQ(rows[1], (SongTrack { "Bass", 0, -1, "MidiTrack" }));
    // A send beyond the return count is ignored.
    EXPECT_EQ(rows[2], (SongTrack { "Track", 0, -1, "AudioTrack" }));
    EXPECT_EQ(rows[3], (SongTrack { "Odd colour", 0, -1, "AudioTrack" }));

    LiveSetBuilder ungrouped;
    ungrouped.audio("Keys");
    ungrouped.midi("Bass");
    // Without a group there are no rows at all, though the set has tracks; templatePreview treats
    // such a song differently and makes a group for it.
    EXPECT_TRUE(readSongTracks(ungrouped.document()->root()).empty());
}

namespace {

// Leaves an empty file, enough where only the file's name matters. A failed ASSERT returns from
// this helper alone, so the calling test goes on.
void touch(const QString& path)
{
    // QFile does not create missing folders, so the parent path has to exist before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The part of a preview row that shows the tree's shape, so that a whole preview compares in one
// expectation. GoogleTest finds PrintTo by its argument type and prints a failing row as, for
// example, "Bass@1 T".
struct RowView {
    QString name;
    int64_t depth;
    bool fromTemplate;
    friend bool operator==(const RowView&, const RowView&) = default;
    friend void PrintTo(const RowView& r, std::ostream* os) { *os << r.name.toStdString() << "@" << r.depth << (r.fromTemplate ? " T" : ""); }
};

std::vector<RowView> rowViews(const TemplatePreview& preview)
{
    std::vector<RowView> out;
    for (const TemplatePreview::Row& row : preview.rows)
        out.push_back({ row.name, row.depth, row.fromTemplate });
    return out;
}

// A template of one group, Band, holding one audio track, Bass.
QString bandTemplate(const QTemporaryDir& dir)
{
    LiveSetBuilder t;
    TrackSpec& band = t.group("Band");
    t.audio("Bass", band.id);
    return t.write(QDir(dir.path()).filePath("Template.als"));
}

// Without a name the song goes by its file name in the preview, as "Second Song" does below.
SongSpec specOf(const QString& path, std::optional<QString> name = std::nullopt)
{
    return SongSpec(path, 0, std::move(name), std::nullopt, SongTransition::gap(1));
}

} // namespace

TEST(SongReaders, ReadersOfSetFiles)
{
    QTemporaryDir dir;
    LiveSetBuilder b;
    TrackSpec& g = b.group("Band");
    b.audio("Keys", g.id).withColor(5).withSends({ kSendOff, "0" });
    b.returnTrack("A-Reverb");
    b.returnTrack("B-Delay");
    b.locator(0, "Intro").locator(96, "SONG END");
    const QString song = b.write(QDir(dir.path()).filePath("Song.als"));
    // Reading by path must give the same as reading the document in memory, so the detailed cases
    // above hold for files too.
    EXPECT_EQ(songReturns(song), returnInfos(b.document()->root()));
    EXPECT_EQ(songReturns(song).at(0).name, "Reverb");
    EXPECT_EQ(songReturnsInUse(song), (std::vector<bool> { false, true }));
    EXPECT_EQ(songTracks(song), (std::vector<SongTrack> { { "Keys", 1, 5, "AudioTrack" } }));
    // The end is the position of the "SONG END" locator, not of the first one.
    EXPECT_EQ(songLocators(song), 96.0);
    // A reader of any list.
    EXPECT_EQ(readSetRoot(song, [](const XMLElement& root) { return root.firstChild("LiveSet").firstChild("Tracks").childElements(); }).size(), 4u);

    // A set that ends at 0 has no end.
    LiveSetBuilder empty;
    empty.audio("Keys");
    EXPECT_FALSE(songLocators(empty.write(QDir(dir.path()).filePath("Empty.als"))).has_value());

    // Three ways to fail: no file, bytes that are not gzip, and gzip whose XML breaks off. Each
    // gives an empty result without throwing, so a caller cannot tell an unreadable set from one
    // with no returns.
    for (const QString& unreadable : { QDir(dir.path()).filePath("Missing.als"),
                                       testsupport::writeBytes(QDir(dir.path()).filePath("Junk.als"), "junk"),
                                       testsupport::writeGzip(QDir(dir.path()).filePath("Cut.als"), "<Ableton><LiveSet>") }) {
        EXPECT_TRUE(songReturns(unreadable).empty());
        EXPECT_TRUE(songReturnsInUse(unreadable).empty());
        EXPECT_TRUE(songTracks(unreadable).empty());
        EXPECT_FALSE(songLocators(unreadable).has_value());
    }
}

TEST(SongReaders, MultiTracksDownloadListsItsStems)
{
    QTemporaryDir dir;
    const QString set = testsupport::writeGzip(QDir(dir.path()).filePath("Goodness/Goodness.als"),
                                               testsupport::readFixture("library/live8-download.xml"));
    // The click and guide stems are left out, whatever their extension. Order goes by the full
    // file name: a space sorts before a dot, so "Bass 2 (DI).wav" and "Bass Guitar.wav" come
    // before "Bass.wav".
    for (const char* stem : { "Bass.wav", "Bass 2 (DI).wav", "Bass Guitar.wav", "click.wav", "Guide.m4a" })
        touch(QDir(dir.path()).filePath(QStringLiteral("Goodness/MultiTracks/") + stem));
    // The set's own tracks (a Click) are not read; the stems come in file-name order.
    EXPECT_EQ(songTracks(set), (std::vector<SongTrack> { { "Bass 2 (DI)", 0, 65, "AudioTrack" },
                                                          { "Bass Guitar", 0, -1, "AudioTrack" },
                                                          { "Bass", 0, 65, "AudioTrack" } }));
}

TEST(SongReaders, DefaultColorIndexByTheWholeNormalisedName)
{
    // A known word inside a longer name is not enough: "Bass 2 (DI)" gives 65 but "Bass Gtr"
    // nothing. Plurals are distinct too, "BGVs" being 15 and "BGV" 17. The 0 of "Perc Group" is a
    // real index, so no colour has to be nullopt.
    const std::vector<std::pair<QString, std::optional<int64_t>>> cases {
        { "Vox FX", 16 }, { "Lead Vox", std::nullopt }, { "Bass 2 (DI)", 65 }, { "Bass Gtr", std::nullopt },
        { "Drums (Live) 2", 14 }, { "AUX DRUMS", 14 }, { "Synth Loop Track", 67 }, { "Perc Group", 0 },
        { "BGVs", 15 }, { "BGV", 17 }, { "Sop", 57 }, { "Dulcimer", 18 }, { "", std::nullopt }, { "Click", std::nullopt },
    };
    for (const auto& [name, color] : cases)
        EXPECT_EQ(defaultColorIndex(name), color) << name.toStdString();
}

TEST(TemplatePreview, TemplateAloneAndUnreadableSets)
{
    QTemporaryDir dir;
    LiveSetBuilder t;
    t.midi("Click");
    TrackSpec& band = t.group("Band");
    t.audio("Bass", band.id).withColor(65);
    t.returnTrack("A-Reverb");
    const QString templatePath = t.write(QDir(dir.path()).filePath("Template.als"));

    std::optional<TemplatePreview> alone = templatePreview(templatePath, {}, {}, false);
    ASSERT_TRUE(alone.has_value());
    // Unlike readSongTracks, the preview keeps the click, the group and tracks outside groups; the
    // return gets no row.
    EXPECT_EQ(rowViews(*alone), (std::vector<RowView> { { "Click", 0, true }, { "Band", 0, true }, { "Bass", 1, true } }));
    EXPECT_EQ(alone->rows[2].id, pathKey("Band", "Bass", "AudioTrack"));
    EXPECT_EQ(alone->rows[2].kind, "AudioTrack");
    EXPECT_EQ(alone->rows[2].color, 65);
    EXPECT_TRUE(alone->placements.empty());

    // An unreadable song is left out; the others still land.
    LiveSetBuilder song;
    TrackSpec& g = song.group("Band");
    song.audio("Bass", g.id);
    const QString songPath = song.write(QDir(dir.path()).filePath("Song.als"));
    std::optional<TemplatePreview> skipping = templatePreview(
        templatePath, { specOf(QDir(dir.path()).filePath("Missing.als")), specOf(songPath) }, {}, false);
    ASSERT_TRUE(skipping.has_value());
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(skipping->placements.empty());
    // Song numbers are positions in the list passed in. The missing song keeps 0, so the readable
    // one stays 1 and is not renumbered.
    for (const Placement& p : skipping->placements)
        EXPECT_EQ(p.song, 1);

    // With no usable template there is no preview at all, even when the song itself can be read.
    EXPECT_FALSE(templatePreview(LiveSetBuilder().withoutTracks().write(QDir(dir.path()).filePath("NoTracks.als")), {}, {}, false));
    EXPECT_FALSE(templatePreview(QDir(dir.path()).filePath("Missing.als"), { specOf(songPath) }, {}, false));
}

TEST(TemplatePreview, SongWithoutGroupsShowsAsAGroupNamedAfterIt)
{
    QTemporaryDir dir;
    const QString templatePath = bandTemplate(dir);
    LiveSetBuilder song;
    song.audio("Keys").withColor(5);
    song.midi("Lead");
    const QString named = song.write(QDir(dir.path()).filePath("Song.als"));
    const QString unnamed = song.write(QDir(dir.path()).filePath("Second Song.als"));

    std::optional<TemplatePreview> preview = templatePreview(templatePath, { specOf(named, "My Song"), specOf(unnamed) }, {}, false);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(rowViews(*preview), (std::vector<RowView> { { "Band", 0, true }, { "Bass", 1, true }, { "My Song", 0, false },
                                                           { "Keys", 1, false }, { "Lead", 1, false }, { "Second Song", 0, false },
                                                           { "Keys", 1, false }, { "Lead", 1, false } }));
    EXPECT_EQ(preview->rows[3].id, pathKey("My Song", "Keys", "AudioTrack"));
    EXPECT_EQ(preview->rows[3].color, 5);
    // Two songs of one group and two tracks each make 2 * 3 = 6, in song order: 0 to 2 belong to
    // the first song, 3 is the second song's group and 4 its "Keys".
    ASSERT_EQ(preview->placements.size(), 6u);
    EXPECT_EQ(preview->placements[0].kind, "GroupTrack");
    EXPECT_TRUE(preview->placements[0].added);
    EXPECT_EQ(preview->placements[1].target, pathKey("My Song", "Keys", "AudioTrack"));
    EXPECT_EQ(preview->placements[4].song, 1);
}

TEST(TemplatePreview, TemplateSharesTracksDecidesWhetherSongsMeetOnOneTrack)
{
    QTemporaryDir dir;
    const QString templatePath = bandTemplate(dir);
    LiveSetBuilder song;
    TrackSpec& g = song.group("Band");
    song.audio("Bass", g.id);
    const QString first = song.write(QDir(dir.path()).filePath("First.als"));
    const QString second = song.write(QDir(dir.path()).filePath("Second.als"));
    const QString bass = pathKey("Band", "Bass", "AudioTrack");

    // Not sharing, the first song takes the template's "Bass" and the second gets a new row beside
    // it, marked as added and not from the template.
    std::optional<TemplatePreview> own = templatePreview(templatePath, { specOf(first), specOf(second) }, {}, false);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(rowViews(*own), (std::vector<RowView> { { "Band", 0, true }, { "Bass", 1, true }, { "Bass", 1, false } }));
    std::vector<Placement> tracks;
    // The songs' "Band" groups have placements as well, so only the audio tracks are kept for the
    // count.
    for (const Placement& p : own->placements)
        if (p.kind == "AudioTrack")
            tracks.push_back(p);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_FALSE(tracks[0].added);
    EXPECT_TRUE(tracks[1].added);

    // Sharing, both songs land on the template's own "Bass", so the rows stay those of the
    // template and no track is added.
    std::optional<TemplatePreview> shared = templatePreview(templatePath, { specOf(first), specOf(second) }, {}, true);
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(rowViews(*shared), (std::vector<RowView> { { "Band", 0, true }, { "Bass", 1, true } }));
    for (const Placement& p : shared->placements)
        if (p.kind == "AudioTrack") {
            EXPECT_EQ(p.target, bass);
            EXPECT_FALSE(p.added);
        }
}
