/*
 * Checks how a Live set is recognised as a MultiTracks download, how its root tag and Live version
 * are read, and how a download folder's name is split up. Most tests build a temporary folder,
 * write a set into it as gzip, zlib or plain bytes, and ask for a verdict through isDownload,
 * which compares two entry points on every call. Variants come from one Live 8 fixture whose
 * Creator and MajorVersion are rewritten by resaved. The verdict depends on the files around the
 * set as well as its contents, so the order in which a test creates files matters. One test runs
 * over real sets and is skipped where they are absent.
 */
#include "QtPrinters.h"
#include "library/MultiTracksDetector.h"

#include "FolderTree.h"
#include "document/ALSDocument.h"
#include "document/SetHeader.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace foldertree;

namespace {

std::string live8Set()
{
    return testsupport::readFixture("library/live8-download.xml");
}

// An empty argument removes that attribute altogether instead of leaving it blank. Only the first
// match is replaced, and a text that is not found changes nothing without any error, so the
// fixture must keep these exact spellings of Creator and MajorVersion.
std::string resaved(const std::string& creator, const std::string& major)
{
    std::string xml = live8Set();
    auto replace = [&xml](const std::string& from, const std::string& to) {
        const size_t at = xml.find(from);
        if (at != std::string::npos)
            xml.replace(at, from.size(), to);
    };
    replace("Creator=\"Ableton Live 8.4\"", creator.empty() ? "" : "Creator=\"" + creator + "\"");
    replace("MajorVersion=\"4\"", major.empty() ? "" : "MajorVersion=\"" + major + "\"");
    return xml;
}

// Asked both ways: from the path alone, and with the header the library's look read first.
bool isDownload(const QString& set)
{
    const bool alone = MultiTracksDetector::isMultiTracksSet(set);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns bool.
    EXPECT_EQ(MultiTracksDetector::isMultiTracksSetWithHeader(set, SetHeader::check(set)), alone) << set.toStdString();
    return alone;
}

} // namespace

TEST(MultiTracksDetector, TellsDownloadsFromOrdinarySets)
{
    QTemporaryDir tmp;
    const QString download = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/Goodness.als", live8Set());
    // This audio serves every set written to the same folder below, so the refusals that follow
    // come from the set's contents and not from missing audio. The upper-case extension has to
    // count too.
    touch(tmp.path(), "Goodness - Ab - 68bpm/MultiTracks/Click.WAV");
    EXPECT_TRUE(isDownload(download));

    const QString live12 = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/Goodness 12.als", resaved("Ableton Live 12.0.5", "5"));
    EXPECT_FALSE(isDownload(live12));

    // MajorVersion 4 alone counts; an absent Creator goes straight to it.
    const QString major4 = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/Ten.als", resaved("Ableton Live 10.1", "4"));
    EXPECT_TRUE(isDownload(major4));
    // Same Creator as the set before, with only MajorVersion changed from 4 to 5, so that
    // attribute alone turns the answer.
    const QString major5 = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/Ten5.als", resaved("Ableton Live 10.1", "5"));
    EXPECT_FALSE(isDownload(major5));
    const QString noCreator = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/Bare.als", resaved("", "4"));
    EXPECT_TRUE(isDownload(noCreator));
    const QString nothing = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/None.als", resaved("", ""));
    EXPECT_FALSE(isDownload(nothing));

    // zlib-wrapped data and plain XML open as well; junk does not.
    const QString zlib = testsupport::writeBytes(tmp.path() + "/Goodness - Ab - 68bpm/Zlib.als", testsupport::zlibCompress(live8Set()));
    EXPECT_TRUE(isDownload(zlib));
    const QString plain = testsupport::writeBytes(tmp.path() + "/Goodness - Ab - 68bpm/Plain.als", QByteArray::fromStdString(live8Set()));
    EXPECT_TRUE(isDownload(plain));
    const QString junk = testsupport::writeBytes(tmp.path() + "/Goodness - Ab - 68bpm/Junk.als", QByteArray("junk"));
    EXPECT_FALSE(isDownload(junk));
    const QString empty = touch(tmp.path(), "Goodness - Ab - 68bpm/Empty.als");
    EXPECT_FALSE(isDownload(empty));

    // A root tag past the header's first look: the header alone does not tell.
    std::string noise;
    // The fixed seed gives the same noise on each run. Random letters compress badly: at about 4.7
    // bits each, 200000 of them still take over 100 KB after gzip, where one repeated letter would
    // shrink to almost nothing and leave the root tag near the start of the file. Letters alone
    // also cannot form a "--" that would break the XML comment.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i)
        noise += char('a' + random() % 26);
    std::string late = live8Set();
    // Goes in after the first line, since an XML declaration may stand only at the very start of a
    // document.
    late.insert(late.find('\n') + 1, "<!--" + noise + "-->\n");
    const QString lateRoot = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/Late.als", late);
    // Without this precondition the next check could pass on the header alone and prove nothing
    // about a root tag it missed.
    ASSERT_FALSE(SetHeader::check(lateRoot).rootSeen);
    EXPECT_TRUE(isDownload(lateRoot));

    // A Live 8 root tag is not enough: the whole set must inflate and parse.
    QFile whole(download);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Cutting 40 bytes takes the 8-byte gzip trailer and the end of the compressed data, while the
    // start with the root tag stays readable, as the next assertion confirms.
    const QString truncated = testsupport::writeBytes(tmp.path() + "/Goodness - Ab - 68bpm/Truncated.als", bytes.left(bytes.size() - 40));
    ASSERT_TRUE(MultiTracksDetector::readRootAttributes(truncated));
    EXPECT_FALSE(isDownload(truncated));
    // The root tag carries accepted values, but Tracks is still open when LiveSet closes, so only
    // a parse of the body can refuse it.
    const QString unparsable = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/Unparsable.als",
        R"(<Ableton Creator="Ableton Live 8.4" MajorVersion="4"><LiveSet><Tracks></LiveSet></Ableton>)");
    EXPECT_FALSE(isDownload(unparsable));
}

TEST(MultiTracksDetector, NeedsAudioBesideTheSet)
{
    QTemporaryDir tmp;
    const QString alone = testsupport::writeGzip(tmp.path() + "/A/Song.als", live8Set());
    EXPECT_FALSE(isDownload(alone)) << "no MultiTracks folder";
    touch(tmp.path(), "A/MultiTracks/._song.wav");
    touch(tmp.path(), "A/MultiTracks/notes.txt");
    folder(tmp.path(), "A/MultiTracks/sub.wav.d");
    // The same path is asked again as its folder fills up, so an answer remembered per path would
    // fail here or at the last check.
    EXPECT_FALSE(isDownload(alone)) << "only resource forks and other files";
    touch(tmp.path(), "A/MultiTracks/song.aiff");
    EXPECT_TRUE(isDownload(alone));

    touch(tmp.path(), "B/_MultiTracks/song.wav");
    const QString renamed = testsupport::writeGzip(tmp.path() + "/B/Song.als", live8Set());
    EXPECT_FALSE(isDownload(renamed)) << "only a folder named MultiTracks counts";
}

TEST(MultiTracksDetector, ANamedMultitrackSetIsADownloadWhateverItHolds)
{
    QTemporaryDir tmp;
    EXPECT_TRUE(isDownload(touch(tmp.path(), "X/MultiTrack.als", "junk")));
    // This file is never created: the name decides without the file being opened, and letter case
    // is ignored. The plural on the next line does not match.
    EXPECT_TRUE(isDownload(tmp.path() + "/missing/multitrack.ALS"));
    EXPECT_FALSE(isDownload(tmp.path() + "/missing/multitracks.als"));
}

TEST(MultiTracksDetector, ReadsTheRootTagAcrossChunksAndQuotes)
{
    QTemporaryDir tmp;
    // A root tag far longer than one read, with ">" inside a quoted value.
    const std::string padding(70000, 'x');
    // The ">" in the comment and the one in the single-quoted value must not end the tag early,
    // and Creator comes only after the 70000 characters of padding. The &amp; must come back
    // decoded.
    const std::string xml = "<?xml version=\"1.0\"?>\n<!-- a > comment -->\n<Ableton Pad='" + padding
        + " > y' Creator=\"Ableton Live 11.3 &amp; more\" MajorVersion=\"5\"><LiveSet/></Ableton>";
    const QString path = testsupport::writeGzip(tmp.path() + "/long.als", xml);
    const auto root = MultiTracksDetector::readRootAttributes(path);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->creator, "Ableton Live 11.3 & more");
    EXPECT_EQ(root->majorVersion, "5");
    EXPECT_EQ(MultiTracksDetector::liveVersionLabel(path), "11");

    EXPECT_FALSE(MultiTracksDetector::readRootAttributes(testsupport::writeGzip(tmp.path() + "/none.als", "<?xml version=\"1.0\"?>")));
    EXPECT_FALSE(MultiTracksDetector::readRootAttributes(testsupport::writeGzip(tmp.path() + "/text.als", "hello")));
    EXPECT_FALSE(MultiTracksDetector::readRootAttributes(tmp.path() + "/missing.als"));
}

TEST(MultiTracksDetector, NamesLiveVersions)
{
    QTemporaryDir tmp;
    // Each row is written with MajorVersion 5, so the label can only follow Creator: 12.0.5 gives
    // "12", while 8.2 and a missing Creator give an empty label.
    const std::pair<const char*, const char*> cases[] = {
        { "Ableton Live 12.0.5", "12" },
        { "Ableton Live 9.7.7", "9" },
        { "Ableton Live 8.2", "" },
        { "Ableton Live 10.1.30", "10" },
        { "", "" },
    };
    int n = 0;
    for (const auto& [creator, label] : cases) {
        const QString path = testsupport::writeGzip(tmp.path() + QString("/v%1.als").arg(n++), resaved(creator, "5"));
        EXPECT_EQ(MultiTracksDetector::liveVersionLabel(path), label) << creator;
    }
    EXPECT_EQ(MultiTracksDetector::liveVersionLabel(touch(tmp.path(), "junk.als", "junk")), "");
}

TEST(MultiTracksDetector, HeaderAgreesWithTheWholeDocumentOnRealSets)
{
    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "real sets are not available";
    QDirIterator it(folder, { "*.als" }, QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const ALSDocument doc(path);
        const auto root = MultiTracksDetector::readRootAttributes(path);
        ASSERT_TRUE(root) << path.toStdString();
        EXPECT_EQ(root->creator, doc.creator()) << path.toStdString();
        EXPECT_EQ(root->majorVersion, doc.majorVersion()) << path.toStdString();
        // Paths outside the live12 and live11 folders are taken to be Live 10 sets.
        const QString expected = path.contains("/live12/") ? "12" : path.contains("/live11/") ? "11" : "10";
        EXPECT_EQ(MultiTracksDetector::liveVersionLabel(path), expected) << path.toStdString();
        ++seen;
    }
    // Keeps a folder without any sets from passing with nothing compared.
    EXPECT_GT(seen, 0);
}

TEST(MultiTracksDetector, ParsesDownloadFolderNames)
{
    using P = MultiTracksDetector::ParsedFolderName;
    // The expected values are the first part, the part just before the tempo, and the tempo: "A -
    // B - C - 96.5 bpm" gives A, C and 96.5, dropping B. With two parts the first fills both
    // places, as in "Song - 120 BPM". A malformed number such as 1.2.3 loses only the tempo, and
    // en dashes do not separate parts, so that name stays whole apart from its trimmed outer
    // spaces.
    const std::pair<const char*, P> cases[] = {
        { "Goodness - Ab - 68bpm", { "Goodness", QString("Ab"), 68.0 } },
        { "Song - 120 BPM", { "Song", QString("Song"), 120.0 } },
        { "Song 72bpm", { "Song 72bpm", std::nullopt, 72.0 } },
        { "---", { "---", std::nullopt, std::nullopt } },
        { "Song - E - 1.2.3bpm", { "Song", QString("E"), std::nullopt } },
        { " Song \u2013 E \u2013 90bpm ", { "Song \u2013 E \u2013 90bpm", std::nullopt, 90.0 } },
        { "A - B - C - 96.5 bpm", { "A", QString("C"), 96.5 } },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(MultiTracksDetector::parseFolderName(QString::fromUtf8(name)), expected) << name;
}
