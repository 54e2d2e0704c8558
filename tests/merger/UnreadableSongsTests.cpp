// Reading a set, one table through the document, the header check and root-tag reader, and the
// merge: a set saved as plain XML reads as its gzip twin; every set that cannot be read is named
// with its one reason, and the merge leaves it out while the songs around it join up. A file
// larger than any set's is refused before it is read.
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/SetHeader.h"
#include "library/MultiTracksDetector.h"
#include "merger/MergeDriver.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

// A song whose one MIDI lane plays `key`, so the built set tells the songs apart, and whose
// stems make its gzip several times 5000 bytes.
LiveSetBuilder keyedSong(int key)
{
    LiveSetBuilder b;
    b.tempo(120).meter(201);
    const int64_t band = b.group("Band").id;
    ClipSpec notes = ClipSpec::at(0, 32);
    notes.keyTracks.push_back({ key, { { 0, 1, 100 }, { 8, 1, 90 }, { 16, 2, 80 } } });
    b.midi("Keys", band).withClip(notes);
    for (int i = 0; i < 90; ++i)
        b.midi("Stem " + std::to_string((i * 7919 + key) % 10007), band).withClip(noteClip(4 * (i % 8), 4));
    b.locator(0, "Intro").locator(32, "SONG END");
    return b;
}

std::string gzipOf(std::string_view text)
{
    const QByteArray packed = tressom::deflateGzip(text.data(), text.size());
    return packed.toStdString();
}

QString writeText(const QString& path, const std::string& bytes)
{
    return writeBytes(path, QByteArray::fromStdString(bytes));
}

std::string canonical(const ALSDocument& set)
{
    return ALSDocument::exactText({ set.root() }).value_or("(not exact)");
}

} // namespace

TEST(UnreadableSongs, EveryReaderGivesTheSameReasonAndPlainXmlReadsAsGzip)
{
    MergeRun run;
    const QDir folder(run.folder());
    const std::string twin = keyedSong(62).xml();
    const std::string packed = gzipOf(twin);
    ASSERT_GT(packed.size(), 10000u) << "the set is too small to cut at 5000 bytes";
    const QString twinPath = writeText(folder.filePath("Twin.als"), packed);
    const std::string twinText = canonical(ALSDocument(twinPath));

    // The text without its declaration, and with CR LF line ends.
    const size_t declarationEnd = twin.find("?>") + 2;
    std::string crlf;
    for (const char c : twin) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    // XML that breaks off inside a tag name, past the middle: the parser stops on that line.
    const size_t cutAt = twin.find("<", twin.size() * 3 / 5) + 3;
    const std::string brokenOff = twin.substr(0, cutAt);
    const int64_t brokenLine = int64_t(std::count(brokenOff.begin(), brokenOff.end(), '\n')) + 1;
    std::string corrupt = packed;
    std::fill(corrupt.begin() + std::ptrdiff_t(corrupt.size() / 2), corrupt.begin() + std::ptrdiff_t(corrupt.size() / 2 + 64), '\xA5');

    struct Row {
        const char* what;
        std::function<QString(const QString& path)> write;
        // The reason every reader gives; none for a set that reads.
        const char* reason;
        // What the header check tells (a cut-short or damaged file needs a full read).
        std::optional<ReadReason::Kind> header;
        // The root tag's version label.
        const char* label;
    };
    using K = ReadReason::Kind;
    const Row rows[] = {
        { "plain XML", [&](const QString& p) { return writeText(p, twin); }, nullptr, std::nullopt, "12" },
        { "plain XML without a declaration", [&](const QString& p) { return writeText(p, twin.substr(declarationEnd + 1)); }, nullptr,
          std::nullopt, "12" },
        { "plain XML after a byte-order mark", [&](const QString& p) { return writeText(p, "\xEF\xBB\xBF" + twin); }, nullptr,
          std::nullopt, "12" },
        { "plain XML with CR LF", [&](const QString& p) { return writeText(p, crlf); }, nullptr, std::nullopt, "12" },
        { "no file", [](const QString& p) { return p; }, "the file is missing", K::missing, "" },
        { "a link to nothing", [&](const QString& p) { QFile::link(folder.filePath("gone.als"), p); return p; }, "the file is missing",
          K::missing, "" },
        { "0 bytes", [](const QString& p) { return writeBytes(p, QByteArray()); }, "the file is empty", K::empty, "" },
        { "12 random bytes", [](const QString& p) { return writeBytes(p, QByteArray("\x8f\x12\xa0\x33\xd7\x01\x5c\xee\x90\x2b\x77\x04", 12)); },
          "not a Live set (unknown format)", K::unknownFormat, "" },
        { "gzip of <root/>", [](const QString& p) { return writeGzip(p, "<root/>"); }, "not a Live set", K::notLiveSet, "" },
        { "gzip of an Ableton root without LiveSet",
          [](const QString& p) {
              return writeGzip(p, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton Creator=\"Ableton Live 12.1\">\n\t<Other />\n</Ableton>\n");
          },
          "not a Live set", K::notLiveSet, "12" },
        { "the first 5000 bytes of a gzipped set", [&](const QString& p) { return writeText(p, packed.substr(0, 5000)); },
          "the file is cut short", std::nullopt, "12" },
        { "gzip corrupted midway", [&](const QString& p) { return writeText(p, corrupt); }, "the file is damaged", std::nullopt, "12" },
        // Its start a set's, the rest a hole no disk holds: read whole, it would take a gigabyte.
        { "a set's start in a file larger than any set's",
          [&](const QString& p) {
              const QString path = writeText(p, packed.substr(0, 5000));
              QFile::resize(path, tressom::kMaxSetFileBytes + 1);
              return path;
          },
          "too large to read", std::nullopt, "12" },
        { "gzip of XML that breaks off", [&](const QString& p) { return writeText(p, gzipOf(brokenOff)); }, nullptr, std::nullopt, "12" },
    };
    const std::string brokenReason = "its XML is damaged (line " + std::to_string(brokenLine) + ")";

    const QString before = run.write(keyedSong(60), "Before");
    const QString after = run.write(keyedSong(64), "After");
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = row.write(folder.filePath(QStringLiteral("Song %1.als").arg(++n)));
        const bool brokenRow = std::string_view(row.what) == "gzip of XML that breaks off";
        const std::optional<std::string> reason = brokenRow ? std::optional<std::string>(brokenReason)
                                                            : row.reason ? std::optional<std::string>(row.reason) : std::nullopt;

        // The document, with the memory its read takes: far less than the gigabyte a file too
        // large for any set would take read whole (room left for a sanitizer's quarantine).
        constexpr long long kReadRoomKb = 512 * 1024;
        const bool peakKept = resetPeakResident();
        const std::optional<long long> residentBefore = peakResidentKb();
        try {
            const std::unique_ptr<ALSDocument> set = ALSDocument::loadLiveSet(path);
            EXPECT_FALSE(reason) << "read, though " << *reason;
            EXPECT_EQ(canonical(*set), twinText);
            EXPECT_EQ(set->storage(), ALSDocument::Storage::plainXml);
        } catch (const DocumentError& error) {
            ASSERT_TRUE(reason) << error.what();
            EXPECT_EQ(error.reason().toStdString(), *reason);
            // The error names the file, then the reason; raw words may only follow.
            EXPECT_EQ(std::string(error.what()).rfind("The file \"" + path.toStdString() + "\" can't be read: " + *reason, 0), 0u)
                << error.what();
        }
        if (peakKept && residentBefore)
            EXPECT_LT(*peakResidentKb() - *residentBefore, kReadRoomKb) << "KiB more held while the set was read";

        // The header check and the root-tag reader.
        const SetHeader::Header header = SetHeader::check(path);
        EXPECT_EQ(header.problem ? std::optional<ReadReason::Kind>(header.problem->kind) : std::nullopt, row.header);
        if (header.problem)
            EXPECT_EQ(header.problem->text(), *reason);
        EXPECT_EQ(header.versionLabel(), QString::fromLatin1(row.label));
        EXPECT_EQ(MultiTracksDetector::liveVersionLabel(path), QString::fromLatin1(row.label));

        // The merge: the song is surveyed after the base; left out, it takes no place and the
        // song after it joins the one before (the playback check holds both to that).
        MergeRequest request;
        request.songs.push_back(SongSpec(before, 0, QStringLiteral("Before"), std::nullopt, SongTransition::gap(1)));
        request.songs.push_back(SongSpec(path, 0, QStringLiteral("Middle"), std::nullopt, SongTransition::gap(1)));
        request.songs.push_back(SongSpec(after, 0, QStringLiteral("After"), std::nullopt, SongTransition::gap(2)));
        request.output = folder.filePath(QStringLiteral("Built %1.als").arg(n));
        std::vector<LeftOutSong> leftOut;
        const bool mergePeakKept = resetPeakResident();
        const std::optional<long long> mergeBefore = peakResidentKb();
        run.merge(request, false, &leftOut);
        if (mergePeakKept && mergeBefore)
            EXPECT_LT(*peakResidentKb() - *mergeBefore, kReadRoomKb) << "KiB more held while the songs were merged";
        const std::vector<LeftOutSong> expected = reason ? std::vector<LeftOutSong> { { 1, QString::fromStdString(*reason) } }
                                                         : std::vector<LeftOutSong> {};
        EXPECT_EQ(leftOut, expected);
    }
}
