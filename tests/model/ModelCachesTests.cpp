// Per-song caches: the card values copied into library songs and running-order items, the Live
// version and MultiTracks mark, the guide kinds, and the lyric-source choices.
#include "ModelTestSupport.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/SetReadWatch.h"
#include "foundation/Files.h"
#include "library/LibraryProbes.h"
#include "library/LibraryScanner.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace modeltest;
using TemplateSongBuilder::SongCard;

namespace {

class CachesTest : public ModelTest {
protected:
    ZelkModel::Environment environment()
    {
        ZelkModel::Environment env = ModelTest::environment();
        env.core.loadGuideKind = [this](const QString& path) {
            ++profileReads;
            return SongGuideProfile::kindOf(path);
        };
        return env;
    }
    std::unique_ptr<ZelkModel> makeModel() { return std::make_unique<ZelkModel>(environment()); }

    // A launch on the one song gives its version tag and guide kind after `reads` reads of the set.
    void expectLaunch(const Song& song, const char* tag, TemplateSongBuilder::GuideLaneKind kind, int reads)
    {
        const int before = profileReads;
        auto model = makeModel();
        model->setSongs({ song });
        ASSERT_TRUE(settle(*model));
        EXPECT_EQ(model->versionTags().value(song.id), tag);
        EXPECT_EQ(model->guideKinds().value(song.id), kind);
        EXPECT_EQ(profileReads, before + reads);
    }

    // A song folder with a set of these bytes (a small Live set by default); the set's time is
    // fixed.
    Song songOnDisk(const QString& name, const std::optional<QByteArray>& setBytes = std::nullopt, const QString& fileName = {})
    {
        static const std::string smallSet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks /></LiveSet></Ableton>\n";
        const QString set = tmp.path() + "/Songs/" + name + "/" + (fileName.isEmpty() ? name + ".als" : fileName);
        writeFile(set, setBytes.value_or(tressom::deflateGzip(smallSet.data(), smallSet.size())));
        tressom::setModificationTime(set, base);
        return song(set, name);
    }
    static QString setPath(const Song& s) { return tressom::localPath(s.id); }

    // Writes the song's card and dates it `offset` after the set.
    QString writeCard(const Song& s, SongCard card, std::chrono::seconds offset = std::chrono::seconds(10))
    {
        if (card.version == 0)
            card.version = SongCard::currentVersion;
        EXPECT_TRUE(TemplateSongBuilder::writeCard(*card.encoded(), setPath(s)));
        const QString file = *TemplateSongBuilder::cardURL(setPath(s));
        tressom::setModificationTime(file, base + offset);
        return file;
    }
    static SongCard tagged(const QStringList& tags, std::optional<QString> color = std::nullopt, bool inTitle = true)
    {
        SongCard card;
        card.setTags(tags);
        card.setColor(color);
        card.setTagsInTitle(inTitle);
        return card;
    }

    bool settle(ZelkModel& model) { return QTest::qWaitFor([&] { return model.workUnderWay() == 0; }, 2000); }

    const std::filesystem::file_time_type base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::atomic<int> profileReads { 0 };
};

} // namespace

TEST_F(CachesTest, CardValuesFollowTheCardFiles)
{
    auto model = makeModel();
    const Song alpha = songOnDisk("Alpha");
    writeCard(alpha, tagged({ "worship" }, "red", false));
    model->setSongs({ alpha });
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(model->songs().size(), 1u);
    EXPECT_EQ(model->songs()[0].cardTags, QStringList { "worship" });
    EXPECT_FALSE(model->songs()[0].tagsInTitle);
    EXPECT_EQ(model->songs()[0].cardColor, "red");
    model->addSong(model->songs()[0]);

    // The card gains a tag: after the next assignment the song and its item show it.
    const QString card = writeCard(alpha, tagged({ "worship", "fast" }, "red", false), std::chrono::seconds(20));
    model->setSongs(model->songs());
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->songs()[0].cardTags, (QStringList { "worship", "fast" }));
    EXPECT_EQ(model->items()[0].song.cardTags, (QStringList { "worship", "fast" }));
    EXPECT_EQ(model->cardTagCache().value(alpha.id).date, *tressom::modificationTime(card));

    // Touched with the same values: the new date is kept, nothing is assigned.
    tressom::setModificationTime(card, base + std::chrono::seconds(30));
    model->setSongs(model->songs());
    QSignalSpy songs(model.get(), &ZelkModel::songsChanged);
    QSignalSpy items(model.get(), &ZelkModel::itemsChanged);
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->cardTagCache().value(alpha.id).date, base + std::chrono::seconds(30));
    EXPECT_EQ(songs.count(), 0);
    EXPECT_EQ(items.count(), 0);

    // Removed: the entry goes, the song shows nothing, the item keeps its values.
    ASSERT_TRUE(QFile::remove(card));
    model->setSongs(model->songs());
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(model->cardTagCache().contains(alpha.id));
    EXPECT_TRUE(model->songs()[0].cardTags.isEmpty());
    EXPECT_TRUE(model->songs()[0].tagsInTitle);
    EXPECT_FALSE(model->songs()[0].cardColor);
    EXPECT_EQ(model->items()[0].song.cardTags, (QStringList { "worship", "fast" }));
    EXPECT_EQ(model->items()[0].song.cardColor, "red");
}

TEST_F(CachesTest, ManyChangedCardsArePublishedInOneAssignment)
{
    auto model = makeModel();
    std::vector<Song> songs;
    for (const char* name : { "A", "B", "C", "D" }) {
        songs.push_back(songOnDisk(name));
        writeCard(songs.back(), tagged({ QString(name).toLower() }));
    }
    QSignalSpy published(model.get(), &ZelkModel::songsChanged);
    model->setSongs(songs);
    ASSERT_TRUE(settle(*model));
    // The assignment, then every song brought in line at once.
    EXPECT_EQ(published.count(), 2);
    for (size_t i = 0; i < songs.size(); ++i)
        EXPECT_EQ(model->songs()[i].cardTags.size(), 1);
}

TEST_F(CachesTest, AnUndecodableCardIsCachedAsNoValues)
{
    auto model = makeModel();
    const Song alpha = songOnDisk("Alpha");
    const QString card = writeCard(alpha, tagged({ "x" }));
    writeFile(card, "{ not json");
    tressom::setModificationTime(card, base + std::chrono::seconds(10));
    model->setSongs({ alpha });
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->cardTagCache().contains(alpha.id));
    EXPECT_TRUE(model->cardTagCache().value(alpha.id).tags.isEmpty());
    EXPECT_TRUE(model->songs()[0].tagsInTitle);
}

TEST_F(CachesTest, VersionTagsAndMultiTracksMarks)
{
    const auto creatorSet = [](const char* creator) {
        return QByteArray::fromStdString(std::string("<?xml version=\"1.0\"?><Ableton Creator=\"") + creator + "\"><LiveSet/></Ableton>");
    };
    struct Row {
        const char* name;
        QString fileName;
        bool gzipCreator;
        const char* creator;
        std::optional<SongCard> card;
        std::chrono::seconds cardOffset;
        QString tag;
        bool multiTracks;
    };
    SongCard live12;
    live12.liveMajor = 12;
    SongCard version9;
    version9.version = 9;
    version9.liveMajor = 11;
    version9.isMultiTracks = false;
    SongCard version10 = version9;
    version10.version = 10;
    version10.isMultiTracks = true;
    const std::vector<Row> rows {
        // The set is garbage: the card alone gives the tag.
        { "current card", {}, false, "", live12, std::chrono::seconds(10), "12", false },
        { "version-9 card, detector's mark", "multitrack.als", false, "", version9, std::chrono::seconds(10), "11", true },
        { "version-10 card's own mark", {}, false, "", version10, std::chrono::seconds(10), "11", true },
        { "card older than its set", {}, false, "", live12, std::chrono::seconds(-10), "", false },
        { "creator of Live 11", {}, true, "Ableton Live 11.3", std::nullopt, {}, "11", false },
        { "creator naming no version", {}, true, "Ableton Live 7.0", std::nullopt, {}, "", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = makeModel();
        const QString name = QString::fromLatin1(row.name).replace(' ', '_').replace(',', '_').replace('\'', '_');
        Song s = songOnDisk(name, "garbage", row.fileName);
        if (row.gzipCreator) {
            testsupport::writeGzip(setPath(s), creatorSet(row.creator).toStdString());
            tressom::setModificationTime(setPath(s), base);
        }
        if (row.card)
            writeCard(s, *row.card, row.cardOffset);
        model->setSongs({ s });
        ASSERT_TRUE(settle(*model));
        ASSERT_TRUE(model->versionTags().contains(s.id));
        EXPECT_EQ(model->versionTags().value(s.id), row.tag);
        EXPECT_EQ(model->mtFlag(s.id), row.multiTracks);

        // Looked at once per run: a later assignment reads nothing again.
        QSignalSpy tags(model.get(), &ZelkModel::versionTagsChanged);
        const int reads = profileReads;
        model->setSongs(model->songs());
        ASSERT_TRUE(settle(*model));
        EXPECT_EQ(tags.count(), 0);
        EXPECT_EQ(profileReads, reads);
    }
}

namespace {

// A Live set saved by that Live with `count` tracks (3000 give its gzip some 20 KB).
std::string liveSetText(const char* creator, int count = 3000)
{
    std::string tracks;
    for (int i = 0; i < count; ++i)
        tracks += "<AudioTrack Id=\"" + std::to_string(i) + "\"><Name><EffectiveName Value=\"Take " + std::to_string(i * 7919 % 10007)
            + "\" /></Name></AudioTrack>\n";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"") + creator
        + "\">\n<LiveSet>\n<Tracks>\n" + tracks + "</Tracks>\n</LiveSet>\n</Ableton>\n";
}

QByteArray gzipped(const std::string& text)
{
    return tressom::deflateGzip(text.data(), text.size());
}

} // namespace

// The pass looks at the start of every set: the empty one, one of no known format and one that
// is no Live set are marked with their reasons and can't be added by any road; a set saved as
// plain XML is an ordinary song with its version.
TEST_F(CachesTest, SetsThatCannotBeReadAreMarkedAndNotAdded)
{
    auto model = makeModel();
    const Song good = songOnDisk("Good", gzipped(liveSetText("Ableton Live 12.0.5")));
    const Song empty = songOnDisk("Empty", QByteArray());
    const Song noise = songOnDisk("Noise", QByteArray::fromHex("9c3e5f0a7b11d24e8f6a0c33"));
    const Song root = songOnDisk("Root", gzipped("<root/>"));
    const Song plain = songOnDisk("Plain", QByteArray::fromStdString(liveSetText("Ableton Live 11.3")));
    model->setSongs({ good, empty, noise, root, plain });
    ASSERT_TRUE(settle(*model));

    const struct {
        Song song;
        std::optional<ReadReason::Kind> reason;
        const char* text;
        const char* version;
    } rows[] = {
        { good, std::nullopt, "", "12" },
        { empty, ReadReason::Kind::empty, "the file is empty", "" },
        { noise, ReadReason::Kind::unknownFormat, "not a Live set (unknown format)", "" },
        { root, ReadReason::Kind::notLiveSet, "not a Live set", "" },
        { plain, std::nullopt, "", "11" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.song.title.toStdString());
        const std::optional<ReadReason> reason = model->unreadableReason(row.song.id);
        EXPECT_EQ(reason ? std::optional(reason->kind) : std::nullopt, row.reason);
        const ZelkModel::LibraryRow libraryRow = model->libraryRow(row.song);
        EXPECT_EQ(libraryRow.unreadable.value_or(QString()), row.text);
        EXPECT_EQ(libraryRow.version ? libraryRow.version->text : QString(), row.version);
        if (row.reason) {
            // The mark keeps the file as it was judged.
            EXPECT_EQ(model->headerFailures().value(row.song.id).stamp, ZelkModel::FileStamp::of(setPath(row.song)));
        }
    }

    // One at a time: refused, with the reason.
    model->addSong(empty);
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(model->status(), "⚠️ Song Empty can't be read: the file is empty.");
    // Dropped on the list, at its end or between rows: refused the same way.
    EXPECT_TRUE(model->insertDroppedSong(ZelkModel::urlText(noise.id)));
    EXPECT_TRUE(model->insertDroppedSongURL(ZelkModel::urlText(root.id), 0));
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(model->status(), "⚠️ Song Root can't be read: not a Live set.");
    // Add all takes the readable ones only.
    model->addSongs(model->songs());
    EXPECT_EQ(titles(model->items()), QStringList({ "Good", "Plain" }));
    EXPECT_TRUE(model->insertDroppedSongURL(ZelkModel::urlText(plain.id), 0));
    EXPECT_EQ(titles(model->items()), QStringList({ "Plain", "Good", "Plain" }));
}

// A whole read that fails (here the add-time probe of a set cut short since the pass looked at
// it) marks the song in the library and the running order with the file's size and time; the
// mark goes once the file is written again.
TEST_F(CachesTest, AFailedReadMarksTheSongUntilItsFileChanges)
{
    auto model = makeModel();
    const QByteArray whole = gzipped(liveSetText("Ableton Live 12.0.5"));
    ASSERT_GT(whole.size(), 10000);
    const Song cut = songOnDisk("Cut", whole);
    model->setSongs({ cut });
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(model->unreadableReason(cut.id));

    writeFile(setPath(cut), whole.left(5000));
    tressom::setModificationTime(setPath(cut), base + std::chrono::seconds(60));
    model->addSong(cut);
    ASSERT_EQ(model->items().size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->readFailures().contains(cut.id); }, 10000));
    const ZelkModel::ReadFailure failure = model->readFailures().value(cut.id);
    EXPECT_EQ(failure.reason.kind, ReadReason::Kind::cutShort);
    EXPECT_EQ(failure.stamp.size, 5000);
    EXPECT_EQ(failure.stamp.modified, base + std::chrono::seconds(60));
    EXPECT_EQ(model->libraryRow(cut).unreadable, "the file is cut short");
    EXPECT_EQ(model->unreadableReason(model->items()[0].song.id)->kind, ReadReason::Kind::cutShort);
    model->addSong(cut);
    EXPECT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->status(), "⚠️ Song Cut can't be read: the file is cut short.");

    // Reads of files that are no song of the library or the running order are not kept.
    const QString stranger = tmp.path() + "/Elsewhere/Stranger.als";
    writeFile(stranger, whole.left(5000));
    EXPECT_THROW(ALSDocument document(stranger), DocumentError);

    // Saved again: the next pass sees the new size and time, and the song reads.
    writeFile(setPath(cut), whole);
    tressom::setModificationTime(setPath(cut), base + std::chrono::seconds(120));
    model->setSongs(model->songs());
    ASSERT_TRUE(settle(*model));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->unreadableReason(cut.id));
    EXPECT_TRUE(model->readFailures().isEmpty());
    // A read of the file cut short that ends only now (a probe slower than the save) says
    // nothing of the file there now.
    SetReadWatch::tell(setPath(cut), ReadReason::of(ReadReason::Kind::cutShort), failure.stamp);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->readFailures().isEmpty());
    model->addSong(cut);
    EXPECT_EQ(model->items().size(), 2u);
}

// A read that failed while the set was being saved again, told before the save's time was set,
// goes with the next look at the file as saved.
TEST_F(CachesTest, AReadFailedDuringASaveGoesWithTheNextLook)
{
    auto model = makeModel();
    const QByteArray whole = gzipped(liveSetText("Ableton Live 12.0.5"));
    const Song cut = songOnDisk("Cut", whole);
    model->setSongs({ cut });
    ASSERT_TRUE(settle(*model));
    writeFile(setPath(cut), whole.left(5000));
    tressom::setModificationTime(setPath(cut), base + std::chrono::seconds(60));
    model->addSong(cut);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->readFailures().contains(cut.id); }, 10000));
    ASSERT_TRUE(settle(*model));

    writeFile(setPath(cut), whole);
    tressom::setModificationTime(setPath(cut), base + std::chrono::seconds(90));
    SetReadWatch::tell(setPath(cut), ReadReason::of(ReadReason::Kind::cutShort), ZelkModel::FileStamp::of(setPath(cut)));
    tressom::setModificationTime(setPath(cut), base + std::chrono::seconds(120));
    model->setSongs(model->songs());
    ASSERT_TRUE(settle(*model));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->unreadableReason(cut.id));
    EXPECT_TRUE(model->readFailures().isEmpty());
}

TEST_F(CachesTest, AMissingSetGetsNoGuideKindUntilItIsThere)
{
    auto model = makeModel();
    const QString set = tmp.path() + "/Songs/Later/Later.als";
    const Song later = song(set, "Later");
    model->setSongs({ later });
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(model->guideKinds().contains(later.id));
    EXPECT_EQ(profileReads, 0);

    writeFile(set, "not a set");
    model->setSongs(model->songs());
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->guideKinds().value(later.id), TemplateSongBuilder::GuideLaneKind::none);
    EXPECT_EQ(profileReads, 1);
}

// A set whose folder and file are named in bytes that are not UTF-8 (a Latin-1 "é"), as the
// library scan finds it: it is there, and gets its version and guide kind.
TEST_F(CachesTest, ASetNamedInBytesThatAreNotUtf8GetsItsVersionAndGuideKind)
{
    const QByteArray folder = QFile::encodeName(tmp.path()) + "/Songs/Caf\xe9";
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton Creator=\"Ableton Live 11.3\"><LiveSet><Tracks /></LiveSet></Ableton>\n";
    testsupport::writeBytesNamed(folder + "/Caf\xe9.als", tressom::deflateGzip(text.data(), text.size()));
    // The temporary folder's own removal reads names as UTF-8 and would leave these behind.
    const auto removed = qScopeGuard([&] {
        ::unlink((folder + "/Caf\xe9.als").constData());
        ::rmdir(folder.constData());
    });
    const std::vector<Song> songs = LibraryScanner::songsOfFolder(tressom::decodeFileName(folder));
    ASSERT_EQ(songs.size(), 1u);
    expectLaunch(songs[0], "11", TemplateSongBuilder::GuideLaneKind::none, 1);
}

TEST_F(CachesTest, LyricSourceChoices)
{
    auto model = makeModel();
    const Song both = song("/songs/Holy_Water/Holy_Water.als", "Holy_Water");
    const Song library = song("/songs/Other/Other.als", "Other");
    model->setSongs({ library, both });
    TemplateSongBuilder::ArrangedSection verse;
    verse.renameTo = "Verse";
    SetItem item(both, 0, SongTransition::gap(1), QString(), { verse }, false, std::nullopt);
    model->setItems({ SetItem::makeClickLoop(loopSection(), QUuid::createUuid()), item });

    const auto choices = model->lyricsSongChoices(both);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0], std::make_pair(QString("/songs/Holy_Water/Holy_Water.als"), QString("Holy/Water")));
    EXPECT_EQ(choices[1].first, "/songs/Other/Other.als");

    const auto arrangements = model->lyricsArrangementChoices("/songs/Holy_Water/Holy_Water.als");
    ASSERT_EQ(arrangements.size(), 1u);
    EXPECT_EQ(arrangements[0].first, "As in this set");
    EXPECT_TRUE(model->lyricsArrangementChoices("/songs/Other/Other.als").empty());

    // A named item: the card's arrangement of the same name is left out, the others follow.
    const Song carded = songOnDisk("Carded");
    SongCard card;
    TemplateSongBuilder::ArrangedSection chorus;
    chorus.renameTo = "Chorus";
    card.arrangements = { { "Short", { verse }, {}, false }, { "Long", { verse, chorus }, {}, false } };
    writeCard(carded, card);
    SetItem named(carded, 0, SongTransition::gap(1), "Short", { chorus }, false, std::nullopt);
    model->setItems({ named });
    const auto cardChoices = model->lyricsArrangementChoices(setPath(carded));
    ASSERT_EQ(cardChoices.size(), 2u);
    EXPECT_EQ(cardChoices[0].first, "Short");
    EXPECT_EQ(cardChoices[0].second.size(), 1u);
    EXPECT_EQ(cardChoices[0].second[0].renameTo, "Chorus");
    EXPECT_EQ(cardChoices[1].first, "Long");
}

TEST_F(CachesTest, RealSetsGetTheirLiveVersionsAndGuideKinds)
{
    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "real sets are not available";
    const struct {
        const char* file;
        const char* tag;
    } rows[] = { { "live12/group.als", "12" }, { "live11/Fascination.als", "11" }, { "live10/example-120.als", "10" } };
    std::vector<Song> songs;
    for (const auto& row : rows)
        songs.push_back(song(folder + "/" + row.file, row.file));
    auto model = makeModel();
    model->setSongs(songs);
    ASSERT_TRUE(settle(*model));
    for (size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE(rows[i].file);
        EXPECT_EQ(model->versionTags().value(songs[i].id), rows[i].tag);
        EXPECT_FALSE(model->mtFlag(songs[i].id));
        EXPECT_TRUE(model->guideKinds().contains(songs[i].id));
        EXPECT_FALSE(model->unreadableReason(songs[i].id));
        // Read only: no card is written for a set that has none.
        EXPECT_FALSE(model->cardTagCache().contains(songs[i].id));
    }
}

namespace {

// A plain-XML Live set saved by that Live, with one audio track of that name: a track named
// "Guide" gives the set an empty guide lane. The same length for names of the same length.
QByteArray namedTrackSet(const char* creator, const char* track)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"") + creator
        + "\"><LiveSet><Tracks><AudioTrack Id=\"1\"><Name><EffectiveName Value=\"" + track
        + "\" /></Name></AudioTrack></Tracks></LiveSet></Ableton>\n";
}

} // namespace

// A later launch on the same data folder takes what the pass learnt of each set whose files are
// as they were (here a set rewritten with other words but the same size and time keeps its old
// answers, so it was not read), and reads again a set whose size or time changed, or whose card
// came, went or changed.
TEST_F(CachesTest, ALaterLaunchReadsOnlyTheSetsWhoseFilesChanged)
{
    using Kind = TemplateSongBuilder::GuideLaneKind;
    const Song song = songOnDisk("Kept", namedTrackSet("Ableton Live 11.3", "Guide"));
    expectLaunch(song, "11", Kind::audioEmpty, 1);
    ASSERT_TRUE(QFileInfo::exists(supportFolder() + "/LibraryProbes.json"));

    const QByteArray other = namedTrackSet("Ableton Live 12.3", "Gxide");
    ASSERT_EQ(other.size(), namedTrackSet("Ableton Live 11.3", "Guide").size());
    writeFile(setPath(song), other);
    tressom::setModificationTime(setPath(song), base);
    expectLaunch(song, "11", Kind::audioEmpty, 0);

    const struct {
        const char* name;
        std::function<void()> change;
        const char* tag;
        Kind kind;
    } rows[] = {
        { "the set's time", [&] { tressom::setModificationTime(setPath(song), base + std::chrono::seconds(60)); }, "12", Kind::none },
        { "the set's size", [&] {
             writeFile(setPath(song), namedTrackSet("Ableton Live 11.3", "Bass12"));
             tressom::setModificationTime(setPath(song), base + std::chrono::seconds(60));
         },
            "11", Kind::none },
        { "a card came", [&] {
             SongCard card;
             card.liveMajor = 10;
             writeCard(song, card, std::chrono::seconds(70));
         },
            "10", Kind::none },
        { "the card's time", [&] {
             tressom::setModificationTime(*TemplateSongBuilder::cardURL(setPath(song)), base + std::chrono::seconds(80));
             // The card's answer stays; the set under it changed with other words but the same size and time.
             writeFile(setPath(song), namedTrackSet("Ableton Live 11.3", "Guide2"));
             tressom::setModificationTime(setPath(song), base + std::chrono::seconds(60));
         },
            "10", Kind::audioEmpty },
        { "the card went", [&] { ASSERT_TRUE(QFile::remove(*TemplateSongBuilder::cardURL(setPath(song)))); }, "11", Kind::audioEmpty },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        expectLaunch(song, row.tag, row.kind, 1);
    }
}

// The marks of sets that can't be read come back at a later launch without a read: one whose
// start is empty, one whose whole read fails.
TEST_F(CachesTest, ALaterLaunchKeepsTheMarksOfUnreadableSets)
{
    const QByteArray whole = gzipped(liveSetText("Ableton Live 12.0.5"));
    const Song empty = songOnDisk("Empty", QByteArray());
    const Song cut = songOnDisk("Cut", whole.left(whole.size() / 2));
    const Song good = songOnDisk("Good", whole);
    const auto expectMarks = [&](ZelkModel& model) {
        ASSERT_TRUE(model.unreadableReason(empty.id));
        EXPECT_EQ(model.unreadableReason(empty.id)->kind, ReadReason::Kind::empty);
        ASSERT_TRUE(model.unreadableReason(cut.id));
        EXPECT_EQ(model.unreadableReason(cut.id)->kind, ReadReason::Kind::cutShort);
        EXPECT_EQ(model.libraryRow(cut).unreadable, "the file is cut short");
        EXPECT_FALSE(model.unreadableReason(good.id));
    };
    {
        auto model = makeModel();
        model->setSongs({ empty, cut, good });
        ASSERT_TRUE(settle(*model));
        QCoreApplication::processEvents();
        expectMarks(*model);
    }
    const int reads = profileReads;
    auto model = makeModel();
    model->setSongs({ empty, cut, good });
    ASSERT_TRUE(settle(*model));
    expectMarks(*model);
    EXPECT_EQ(profileReads, reads);
    // The cut set saved whole: it is read again and its mark goes.
    writeFile(setPath(cut), whole);
    tressom::setModificationTime(setPath(cut), base + std::chrono::seconds(60));
    model->setSongs(model->songs());
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(model->unreadableReason(cut.id));
    EXPECT_EQ(profileReads, reads + 1);
}

// A kept-answers file that can't be read (not JSON, cut short, another format, too large) is
// passed over: every set is read, and the file is replaced by one that reads.
TEST_F(CachesTest, AKeptAnswersFileThatCannotBeReadIsReplaced)
{
    const Song song = songOnDisk("Song", namedTrackSet("Ableton Live 11.3", "Guide"));
    const QString file = supportFolder() + "/LibraryProbes.json";
    QByteArray valid;
    {
        auto model = makeModel();
        model->setSongs({ song });
        ASSERT_TRUE(settle(*model));
        valid = *tressom::readFile(file);
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        { "not JSON", "{ not json" },
        { "cut short", valid.left(valid.size() / 2) },
        { "another format", QByteArray(valid).replace("\"format\":1", "\"format\":7") },
        { "too large", valid + QByteArray(LibraryProbes::maximumFileBytes, ' ') },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file, row.bytes);
        expectLaunch(song, "11", TemplateSongBuilder::GuideLaneKind::audioEmpty, 1);
        const std::optional<QByteArray> written = tressom::readFile(file);
        ASSERT_TRUE(written);
        EXPECT_TRUE(LibraryProbes::decode(*written));
    }
}

namespace {

// Holds each guide-kind read once it is noted until a permit comes or the gate opens, so a test
// sees which songs were read, in which order, and how often.
struct ReadGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QString> taken;
    int permits = 0;
    bool open = false;
    void release(int n, bool all = false)
    {
        const std::lock_guard lock(mutex);
        permits += n;
        open = open || all;
        changed.notify_all();
    }
    size_t count()
    {
        const std::lock_guard lock(mutex);
        return taken.size();
    }
    qsizetype readsOf(const QString& title)
    {
        const std::lock_guard lock(mutex);
        return std::count(taken.begin(), taken.end(), title);
    }
    // The gate outlives the model's reads: each holds it.
    static std::function<TemplateSongBuilder::GuideLaneKind(const QString&)> guideKinds(const std::shared_ptr<ReadGate>& gate)
    {
        return [gate](const QString& path) {
            {
                std::unique_lock lock(gate->mutex);
                gate->taken.push_back(QFileInfo(path).completeBaseName());
                gate->changed.notify_all();
                gate->changed.wait(lock, [&] { return gate->open || gate->permits > 0; });
                if (!gate->open)
                    --gate->permits;
            }
            return SongGuideProfile::kindOf(path);
        };
    }
};

// Opens the gate when the test ends however it ends, so no read waits on a finished test.
struct GateOpener {
    std::shared_ptr<ReadGate> gate;
    ~GateOpener() { gate->release(0, true); }
};

// A model whose every guide-kind read waits at the gate.
std::unique_ptr<ZelkModel> modelReadingThrough(ZelkModel::Environment env, const std::shared_ptr<ReadGate>& gate)
{
    env.core.loadGuideKind = ReadGate::guideKinds(gate);
    return std::make_unique<ZelkModel>(env);
}

// Such a model with its gate, which opens before the model goes however the test ends: the model
// waits for its reads.
struct GatedModel {
    explicit GatedModel(const ZelkModel::Environment& env) : model(modelReadingThrough(env, gate)) { }
    std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
    std::unique_ptr<ZelkModel> model;
    GateOpener opener { gate };
};

} // namespace

// The library's pass reads the guide kinds of the running order's songs and of those in view
// before the rest; songs that come into view while it runs are read next.
TEST_F(CachesTest, GuideKindsOfTheRunningOrderAndTheSongsInViewComeFirst)
{
    const int threads = QThread::idealThreadCount();
    if (threads < 2)
        GTEST_SKIP() << "needs two threads";
    // Each read waits for a permit once it is noted, so the test sees which songs were taken.
    auto gate = std::make_shared<ReadGate>();
    const GateOpener opener { gate };
    auto model = modelReadingThrough(environment(), gate);
    std::vector<Song> songs;
    const int count = threads + 8;
    for (int i = 0; i < count; ++i)
        songs.push_back(songOnDisk(QString("S%1").arg(i, 3, 10, QLatin1Char('0'))));
    model->addSong(songs[size_t(count - 1)]);
    model->setSongsOnScreen({ songs[size_t(count - 2)].id });
    model->setSongs(songs);

    // Every thread holds one song: the running order's and the one in view among them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->count() == size_t(threads); }, 10000));
    {
        const std::lock_guard lock(gate->mutex);
        const auto has = [&](const Song& s) { return std::find(gate->taken.begin(), gate->taken.end(), s.title) != gate->taken.end(); };
        EXPECT_TRUE(has(songs[size_t(count - 1)]));
        EXPECT_TRUE(has(songs[size_t(count - 2)]));
    }
    // A song scrolled into view is the next one read.
    model->setSongsOnScreen({ songs[size_t(count - 3)].id });
    gate->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->count() == size_t(threads) + 1; }, 10000));
    {
        const std::lock_guard lock(gate->mutex);
        EXPECT_EQ(gate->taken.back(), songs[size_t(count - 3)].title);
    }
    gate->release(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->workUnderWay() == 0; }, 10000));
    EXPECT_EQ(model->guideKinds().size(), qsizetype(count));
    EXPECT_EQ(gate->count(), size_t(count));
}

TEST_F(CachesTest, ALibraryChangedWhileItsSetsAreReadReadsEachSetOnce)
{
    // Every guide-kind read waits until the gate opens, so the second library arrives while the
    // first one's sets are being read.
    auto gate = std::make_shared<ReadGate>();
    const GateOpener opener { gate };
    auto model = modelReadingThrough(environment(), gate);
    std::vector<Song> songs;
    for (int i = 0; i < 12; ++i)
        songs.push_back(songOnDisk(QString("S%1").arg(i, 3, 10, QLatin1Char('0'))));
    model->setSongs(std::vector<Song>(songs.begin(), songs.end() - 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->count() > 0; }, 10000));
    // The library gains a song while the pass is held: only that song is read again.
    model->setSongs(songs);
    gate->release(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->workUnderWay() == 0; }, 10000));
    for (const Song& s : songs) {
        EXPECT_EQ(gate->readsOf(s.title), 1) << qPrintable(s.title);
        EXPECT_TRUE(model->guideKinds().contains(s.id)) << qPrintable(s.title);
        EXPECT_TRUE(model->versionTags().contains(s.id)) << qPrintable(s.title);
    }
}

// Kinds are read while the last set starts are still being looked at: the running order's song,
// the library's last, is among the first read; each set on disk is read once and the missing one
// never, and the sets whose starts can't be read are marked with their reasons.
TEST_F(CachesTest, KindsReadWhileTheLastSetsAreLookedAtReadEachSetOnce)
{
    const GatedModel gated(environment());
    ZelkModel* model = gated.model.get();
    ReadGate* gate = gated.gate.get();
    const int threads = QThread::idealThreadCount();
    std::vector<Song> songs;
    while (songs.size() < size_t(threads) + 8)
        songs.push_back(songOnDisk(QString("S%1").arg(songs.size(), 3, 10, QLatin1Char('0'))));
    const Song empty = songOnDisk("Empty", QByteArray());
    const Song noise = songOnDisk("Noise", QByteArray::fromHex("9c3e5f0a7b11d24e8f6a0c33"));
    const Song missing = song(tmp.path() + "/Songs/Missing/Missing.als", "Missing");
    // Its look reads it whole (a Live 8 set beside stems), so the other tasks reach the kinds first.
    const Song played = songOnDisk("Played", gzipped(liveSetText("Ableton Live 8.2.1", 100000)));
    writeFile(tmp.path() + "/Songs/Played/MultiTracks/Vox.wav", "");
    songs.insert(songs.end(), { empty, noise, missing, played });
    model->addSong(played);
    model->setSongs(songs);

    // Every thread holds one read: the running order's song among them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->count() == size_t(threads); }, 10000));
    EXPECT_EQ(gate->readsOf(played.title), 1);
    gate->release(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->workUnderWay() == 0; }, 10000));
    for (const Song& s : songs) {
        SCOPED_TRACE(s.title.toStdString());
        const bool onDisk = s.id != missing.id;
        EXPECT_EQ(gate->readsOf(s.title), onDisk ? 1 : 0);
        EXPECT_EQ(model->guideKinds().contains(s.id), onDisk);
        EXPECT_TRUE(model->versionTags().contains(s.id));
    }
    const ZelkModel::ReadFailures& marked = model->headerFailures();
    EXPECT_EQ(marked.size(), 2);
    EXPECT_EQ(marked.value(empty.id).reason.kind, ReadReason::Kind::empty);
    EXPECT_EQ(marked.value(noise.id).reason.kind, ReadReason::Kind::unknownFormat);
}
