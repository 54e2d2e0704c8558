// Writes the seed corpora of the fuzz targets from the project's test fixtures:
//   fuzz_seeds <tests/fixtures folder> <corpus folder>
// Each target gets a folder of its own. Sets come gzipped and as plain XML, cards are built from
// the song fixtures, user defaults and folder trees come from their fixtures. A transfer is packed
// from fixture sets and written as the zip import's entry lines; chart texts come as they are and
// in the other encodings, and drawn as PDF pages; the bridge's replies come as OSC datagrams; the
// rack is the rack fixture; sound libraries are written by the library itself. Recent sets are a
// running order of the fixture songs with their arrangements, written by its own encoder; the
// track rules are the fixture songs' track names with their colours and kinds. Audio files are
// written short (a twentieth of a second) in every format the readers take: libsndfile writes
// WAV, AIFF, FLAC, OGG and MP3, FFmpeg's own encoder the m4a. The PDF helper's answers are the
// chart fixtures parsed and framed as the helper frames them.
#include "FuzzSupport.h"

#include "audio/AudioFile.h"
#include "chart/ChartParse.h"
#include "chart/ChartPatterns.h"
#include "chart/PdfReaderProtocol.h"
#include "setbuild/CardBuild.h"
#include "document/Compression.h"
#include "document/Draft.h"
#include "document/SetItem.h"
#include "foundation/UserDefaults.h"
#include "library/LibraryProbes.h"
#include "live/OSCClient.h"
#include "sound/SoundLibrary.h"
#include "transfer/SetCard.h"
#include "transfer/SetTransfer.h"

#include "support/aac/TestAacWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <sndfile.h>


#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

// 32,768 bytes of plain XML, not of the gzipped set; a fixture of exactly this size still goes in.
constexpr qsizetype kMergeSeedBytes = 32 * 1024;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

// Makes the folder on first use, so a target's corpus folder needs no setup. The name must hold no
// slash, as no subfolder is made for it, which is why seedName flattens paths. An existing file of
// that name is replaced.
void put(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// "merger/live11-song.xml" → "merger-live11-song".
QString seedName(const QString& relative)
{
    // Cuts exactly the four characters of .xml, so it fits only the names main collects with its
    // *.xml filter.
    QString name = relative;
    name.chop(4);
    return name.replace(QLatin1Char('/'), QLatin1Char('-'));
}

QByteArray gzipped(const QByteArray& bytes)
{
    return tressom::deflateGzip(bytes.constData(), size_t(bytes.size()));
}

// A real transfer, packed from fixture sets, as the zip import's entry lines; sets as their XML.
QByteArray transferLines(const QDir& fixtures)
{
    // The gig and its song are laid out in an emptied scratch folder, packed into a zip there, and
    // the zip is read back entry by entry. The song set must be written before packing, because
    // the card and the set item both point to it.
    fuzzing::clearScratch();
    const QDir root(fuzzing::scratch());
    const QString songSet = root.filePath(QStringLiteral("Songs/Song A/Song A.als"));
    QDir().mkpath(root.filePath(QStringLiteral("Songs/Song A/_MultiTracks")));
    // The length is given because the bytes hold zeros; read as a plain C string they would end
    // after five.
    put(root.filePath(QStringLiteral("Songs/Song A/_MultiTracks")), QStringLiteral("Bass.wav"), QByteArray("RIFF\x24\0\0\0WAVE", 12));
    put(root.filePath(QStringLiteral("Songs/Song A")), QStringLiteral("Song A.als"),
        gzipped(readAll(fixtures.filePath(QStringLiteral("readers/live8-song-set.xml")))));
    const QString project = root.filePath(QStringLiteral("Out/Gig Project"));
    QDir().mkpath(project + QStringLiteral("/Ableton Project Info"));
    put(project, QStringLiteral("Gig.als"), gzipped(readAll(fixtures.filePath(QStringLiteral("readers/two-songs.xml")))));
    SetCard::Entry entry;
    entry.url = SetCard::urlText(songSet);
    entry.copy = QStringLiteral("ZelkCore/Songs/Song A/Song A.als");
    const std::optional<QByteArray> card = SetCard::init(QStringLiteral("Gig"), { entry }).encode();
    if (!card) {
        std::fprintf(stderr, "cannot encode a set card\n");
        std::exit(1);
    }
    put(project + QStringLiteral("/ZelkCore"), QStringLiteral("Set Card.json"), *card);
    const std::vector<SetItem> items { SetItem(Song(QUrl::fromLocalFile(songSet), QStringLiteral("Song A"), QStringLiteral("Song A")), 0,
        SongTransition(), QString(), {}, false, std::nullopt) };
    const QString zip = root.filePath(QStringLiteral("Gig.zip"));
    SetTransfer::pack(project, items, zip, root.filePath(QStringLiteral("Library")));

    QByteArray lines;
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    if (archive_read_open_filename(reader, QFile::encodeName(zip).constData(), 1 << 16) != ARCHIVE_OK) {
        std::fprintf(stderr, "cannot read the packed transfer\n");
        std::exit(1);
    }
    archive_entry* entry2 = nullptr;
    // Any result but ARCHIVE_OK ends the loop, the end of the archive as well as an error. The
    // name is copied, since libarchive reuses the entry.
    while (archive_read_next_header(reader, &entry2) == ARCHIVE_OK) {
        const QByteArray name = archive_entry_pathname_utf8(entry2);
        if (archive_entry_filetype(entry2) == AE_IFDIR) {
            lines += "@@D " + name + '\n';
            continue;
        }
        QByteArray data;
        char block[8192];
        // The read gives 0 at the end of the entry and a negative number on an error; both stop
        // the loop.
        for (la_ssize_t n; (n = archive_read_data(reader, block, sizeof block)) > 0;)
            data.append(block, qsizetype(n));
        // Sets go in as XML instead of gzip bytes, so the fuzzer can change their text and the
        // name replacements in transferSeeds reach inside them too.
        if (name.endsWith(".als")) {
            const std::string xml = tressom::inflateAuto(data.constData(), size_t(data.size()));
            data = QByteArray(xml.data(), qsizetype(xml.size()));
        }
        // The added newline makes the next entry marker start a line even when the data ends
        // without one.
        lines += "@@F " + name + '\n' + data + '\n';
    }
    archive_read_free(reader);
    return lines;
}

// The transfer with one change to its entry lines.
void transferSeeds(const QString& folder, const QByteArray& lines)
{
    // The variants below replace in a copy, because QByteArray::replace edits in place and the
    // next variant needs the lines as packed.
    put(folder, QStringLiteral("transfer.txt"), lines);
    // Names in code page 437 and in false UTF-8, both unmarked and marked.
    put(folder, QStringLiteral("cp437-name.txt"), QByteArray(lines).replace("Song A", "Song \x84"));
    // The byte FF occurs in no valid UTF-8 text. The marker is matched with its trailing space, so
    // a file line changes once and folder lines, which start with @@D, keep theirs.
    put(folder, QStringLiteral("false-utf8-name.txt"), QByteArray(lines).replace("Song A", "Bad\xff Song").replace("@@F ", "@@Fu "));
    put(folder, QStringLiteral("unicode-path-field.txt"), QByteArray(lines).replace("Song A", "Song \xc3\xa4").replace("@@F ", "@@Fx "));
    put(folder, QStringLiteral("deflated.txt"), QByteArray(lines).replace("@@F ", "@@Fz "));
    put(folder, QStringLiteral("size-short.txt"), QByteArray(lines).replace("@@F ", "@@Fb "));
    put(folder, QStringLiteral("size-claimed.txt"), QByteArray(lines).replace("@@F ", "@@FB "));
    put(folder, QStringLiteral("local-size.txt"), QByteArray(lines).replace("@@F ", "@@Fl "));
    put(folder, QStringLiteral("wrong-crc.txt"), QByteArray(lines).replace("@@F ", "@@Fc "));
    put(folder, QStringLiteral("encrypted.txt"), QByteArray(lines).replace("@@F ", "@@Fe "));
    put(folder, QStringLiteral("dos.txt"), QByteArray(lines).replace("@@F ", "@@Fw ").replace("@@D ", "@@Dw "));
    put(folder, QStringLiteral("link.txt"), lines + "@@L Gig Transfer/Songs/Song A/Stems -> /etc\n");
    put(folder, QStringLiteral("pipe.txt"), lines + "@@P Gig Transfer/Songs/Song A/fifo\n");
    // The two steps up undo Songs and Gig Transfer, so the path comes out as escape.txt beside the
    // transfer's own folder. The x is the file's content.
    put(folder, QStringLiteral("outside.txt"), lines + "@@F Gig Transfer/Songs/../../escape.txt\nx\n");
    put(folder, QStringLiteral("absolute.txt"), lines + "@@F /tmp/escape.txt\nx\n");
    // Repeats the first entry: the text up to and including the newline before the second marker.
    // With a single entry indexOf gives -1, so left(0) adds nothing.
    put(folder, QStringLiteral("duplicate.txt"), lines + lines.left(lines.indexOf("\n@@") + 1));
    put(folder, QStringLiteral("cut.txt"), lines + "@@T 200\n");
    put(folder, QStringLiteral("known-song.txt"), QByteArray(lines).replace("Song A", "Known Song"));
    put(folder, QStringLiteral("linked-song.txt"), QByteArray(lines).replace("Song A", "Outside Link"));
}

// Chart fixture texts with the vendor's domains in place.
QList<QPair<QString, QByteArray>> chartTexts(const QDir& fixtures)
{
    QList<QPair<QString, QByteArray>> texts;
    const QDir charts(fixtures.filePath(QStringLiteral("chart")));
    for (const QString& name : charts.entryList({ QStringLiteral("*.txt") }, QDir::Files, QDir::Name)) {
        QByteArray text = readAll(charts.filePath(name));
        // The placeholders are filled from the parser's own constants, so the seeds follow when
        // these change and the fixtures can stay as they are.
        text.replace("@VENDOR_DOMAIN@", ChartParser::chartVendorDomain).replace("@VENDOR_SPANISH_DOMAIN@", ChartParser::chartVendorSpanishDomain);
        texts.append({ QFileInfo(name).completeBaseName(), text });
    }
    return texts;
}

QByteArray pdfLiteral(const QByteArray& bytes)
{
    QByteArray out = "(";
    for (const char c : bytes) {
        // In a PDF string these three characters have a meaning of their own, so each gets a
        // backslash: C(add9) is written as (C\(add9\)).
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ')';
}

// A filled flat 5 wide and 10 high at (x, y), and a sharp 6 wide and 9 high.
QByteArray flatPath(int x, int y)
{
    // A stem one unit wide from y to y + 10, then a bowl up to y + 4 that a curve closes on the
    // right. For x = 46 and y = 760 it spans 46 to 51 and 760 to 770.
    return QStringLiteral("%1 %2 m %1 %3 l %4 %3 l %4 %5 l %6 %5 l %7 %5 %7 %2 %7 %2 c %4 %2 l h f\n")
        .arg(x).arg(y).arg(y + 10).arg(x + 1).arg(y + 4).arg(x + 3).arg(x + 5).toUtf8();
}

QByteArray sharpPath(int x, int y)
{
    // Three closed rectangles under one fill: uprights at x to x + 1 and x + 5 to x + 6, and a
    // single crossbar from y + 3 to y + 4 across the full width.
    return QStringLiteral("%1 %2 m %1 %3 l %4 %3 l %4 %2 l h %5 %2 m %5 %3 l %6 %3 l %6 %2 l h %1 %7 m %6 %7 l %6 %8 l %1 %8 l h f\n")
        .arg(x).arg(y).arg(y + 9).arg(x + 1).arg(x + 5).arg(x + 6).arg(y + 3).arg(y + 4).toUtf8();
}

// A chart drawn as a PDF page in the scanner's input: one-byte text with a range map, two-byte
// text in arrays with a character map, or one-byte text with drawn accidentals beside its chords.
QByteArray chartPage(const QByteArray& text, int style)
{
    const QList<QByteArray> lines = text.split('\n');
    QByteArray out;
    if (style == 1) {
        // Only the printable characters that occur get a map entry; other bytes are still written
        // in the page text but have no mapping. There are at most 95 of them, below the 100
        // entries one bfchar block may hold.
        QSet<char> used;
        for (const char c : text)
            if (uchar(c) >= 0x20 && uchar(c) < 0x7F)
                used.insert(c);
        QList<char> codes(used.begin(), used.end());
        // A QSet has no fixed order; sorting makes the same text give the same seed on each run.
        std::sort(codes.begin(), codes.end());
        out += "%%font0 F1\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + QByteArray::number(codes.size()) + " beginbfchar\n";
        for (const char c : codes)
            out += QStringLiteral("<%1> <%1>\n").arg(int(uchar(c)), 4, 16, QLatin1Char('0')).toUtf8();
        out += "endbfchar\n";
    } else {
        // One range covers the printable characters: code 41 lies 21 above the first code 20, so
        // it maps to 0041, all in hexadecimal.
        out += "%%font F1\n1 begincodespacerange <00> <FF> endcodespacerange\n1 beginbfrange\n<20> <7E> <0020>\nendbfrange\n";
    }
    out += "%%page\n";
    int y = 760;
    for (const QByteArray& line : lines) {
        // Lines start at 760 and step down by 14, so 52 fit: the last stands at 46, and the next,
        // at 32, opens a new page.
        if (y < 40) {
            out += "%%page\n";
            y = 760;
        }
        if (style == 1) {
            QByteArray hex;
            // Four hex digits for each byte, so A becomes 0041. Without the cast, bytes above 7F
            // could turn negative where char is signed.
            for (const char c : line)
                hex += QStringLiteral("%1").arg(int(uchar(c)), 4, 16, QLatin1Char('0')).toUtf8();
            // Tm sets the line's absolute position, where the one-byte styles use Td; both count
            // from BT, which resets the text matrix.
            out += "BT /F1 11 Tf 1 0 0 1 40 " + QByteArray::number(y) + " Tm [<" + hex + "> -120 <0020>] TJ ET\n";
        } else {
            out += "BT /F1 11 Tf 40 " + QByteArray::number(y) + " Td " + pdfLiteral(line) + " Tj ET\n";
        }
        // A line counts as chords when it starts with a letter from A to G, so a lyric line such
        // as Every day gets the signs too. The empty test must come first, because at(0) needs a
        // character.
        if (style == 2 && !line.isEmpty() && QByteArray("ABCDEFG").contains(line.at(0))) {
            out += flatPath(46, y);
            out += sharpPath(60, y);
        }
        y -= 14;
    }
    return out;
}

QByteArray oscString(const QByteArray& text)
{
    QByteArray out = text;
    // OSC strings end with at least one zero and fill up to a multiple of four. The 11 bytes of
    // /zelk/scene get one zero, the 2 of ,s get two, and a text of 4 bytes gets four.
    out.append(4 - text.size() % 4, '\0');
    return out;
}

constexpr int kSeedRate = 8000;
constexpr int kSeedFrames = kSeedRate / 20;

// A tone of a twentieth of a second, each channel a little higher than the one before.
std::vector<float> toneFrames(int channels)
{
    // Samples are interleaved: in stereo, frame 2 of channel 1 lies at index 2 * 2 + 1 = 5. The
    // sixth channel sounds at 990 Hz, well under half the 8000 Hz rate; the factor 0.5 keeps the
    // samples off full scale.
    std::vector<float> frames(size_t(kSeedFrames) * size_t(channels));
    for (int f = 0; f < kSeedFrames; ++f)
        for (int c = 0; c < channels; ++c)
            frames[size_t(f) * size_t(channels) + size_t(c)] = 0.5f * float(std::sin(2 * M_PI * (440.0 + 110.0 * c) * f / kSeedRate));
    return frames;
}

// The tone as libsndfile writes it in that format; nothing when this libsndfile cannot.
std::optional<QByteArray> soundFile(int format, int channels)
{
    const AudioFile::WriteSettings settings { format, kSeedRate, channels };
    // Asked first because libsndfile builds differ in their codecs: a format this one lacks is
    // passed over without a message, while a write that fails prints its reason. Both give nothing
    // and the run goes on.
    if (!AudioFile::canWrite(settings))
        return std::nullopt;
    const QString path = QDir(fuzzing::scratch()).filePath(QStringLiteral("seed.audio"));
    QString error;
    if (!AudioFile::write(path, settings, toneFrames(channels), &error)) {
        std::fprintf(stderr, "cannot write a seed of format %x: %s\n", format, qPrintable(error));
        return std::nullopt;
    }
    return readAll(path);
}

// The tests' tone as an AAC m4a through FFmpeg's own encoder; nothing when this FFmpeg has none.
std::optional<QByteArray> m4aFile()
{
    const QString path = QDir(fuzzing::scratch()).filePath(QStringLiteral("seed.m4a"));
    const double seconds = double(kSeedFrames) / kSeedRate;
    if (!tressomTestWriteAacM4a(QFile::encodeName(path).constData(), seconds, kSeedRate, seconds))
        return std::nullopt;
    return readAll(path);
}

// Seeds for both audio readers; how many were written.
int audioSeeds(const QString& sndfile, const QString& ffmpeg)
{
    int written = 0;
    // Drops a missing seed and counts only what is written, so main's check on the count tells
    // whether any format worked.
    const auto keep = [&](const QString& folder, const QString& name, const std::optional<QByteArray>& bytes) {
        if (!bytes)
            return;
        put(folder, name, *bytes);
        ++written;
    };
    const std::optional<QByteArray> wav = soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1);
    keep(sndfile, QStringLiteral("tone.wav"), wav);
    keep(sndfile, QStringLiteral("stereo-24.wav"), soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2));
    keep(sndfile, QStringLiteral("float.wav"), soundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1));
    keep(sndfile, QStringLiteral("eight-bit.wav"), soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1));
    keep(sndfile, QStringLiteral("surround.wav"), soundFile(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6));
    keep(sndfile, QStringLiteral("tone.rf64"), soundFile(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1));
    keep(sndfile, QStringLiteral("tone.aiff"), soundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1));
    keep(sndfile, QStringLiteral("float.aifc"), soundFile(SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1));
    keep(sndfile, QStringLiteral("tone.flac"), soundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2));
    keep(sndfile, QStringLiteral("tone.ogg"), soundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1));
    keep(sndfile, QStringLiteral("tone.opus"), soundFile(SF_FORMAT_OGG | SF_FORMAT_OPUS, 1));
    const std::optional<QByteArray> mp3 = soundFile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1);
    keep(sndfile, QStringLiteral("tone.mp3"), mp3);
    if (wav && wav->size() > 44) {
        // A header stating 1,024 channels, refused before a frame is read.
        QByteArray many = *wav;
        // Bytes 22 and 23 of a plain WAV header hold the channel count, low byte first: 00 04
        // reads as 0x0400, which is 1,024. The rest of the header still describes one channel.
        many[22] = char(0x00);
        many[23] = char(0x04);
        keep(sndfile, QStringLiteral("many-channels.wav"), many);
    }
    keep(ffmpeg, QStringLiteral("tone.m4a"), m4aFile());
    keep(ffmpeg, QStringLiteral("tone.mp3"), mp3);
    keep(ffmpeg, QStringLiteral("tone.wav"), wav);
    return written;
}

// The helper's answers: every chart fixture parsed, the answer for a file that is no PDF, and
// frames a broken helper might write.
int pdfAnswerSeeds(const QString& folder, const QList<QPair<QString, QByteArray>>& texts)
{
    int written = 0;
    for (const auto& [name, text] : texts) {
        put(folder, name + QStringLiteral(".frame"), PdfReaderProtocol::frame({ ChartParser::parse(QString::fromUtf8(text)) }));
        ++written;
    }
    const QByteArray unopenable = PdfReaderProtocol::frame({});
    put(folder, QStringLiteral("unopenable.frame"), unopenable);
    put(folder, QStringLiteral("cut.frame"), unopenable.left(unopenable.size() - 3));
    put(folder, QStringLiteral("trailing.frame"), unopenable + "{}");
    put(folder, QStringLiteral("header-only.frame"), unopenable.left(unopenable.indexOf('\n') + 1));
    // The four frames written without a chart are added by hand, so adding or removing one needs
    // this number changed, and the check at the end of main with it.
    return written + 4;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds <fixtures folder> <corpus folder>\n");
        return 2;
    }
    // This program has its own main, so nothing calls LLVMFuzzerInitialize for it. The sandbox
    // must stand before the first scratch file is written.
    fuzzing::setUpSandbox();
    // Made absolute because file URLs are built from it further down, and those need a full path.
    const QDir fixtures(QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath());
    const QDir out(QFile::decodeName(argv[2]));
    auto folder = [&](const char* target) { return out.filePath(QString::fromUtf8(target)); };

    QStringList sets;
    QDirIterator it(fixtures.path(), { QStringLiteral("*.xml") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sets << fixtures.relativeFilePath(it.next());
    // The directory iterator promises no order, and the order decides which song gets which
    // transposition and transition below and which track wins when names repeat.
    sets.sort();
    int cards = 0;
    // The fixture songs as a running order, and their tracks.
    Draft gig;
    // A fixed id and a fixed time keep these fields the same from run to run; the half second and
    // the accented name give the encoder a fraction and text beyond ASCII.
    gig.id = QUuid(QStringLiteral("{6F1C2A9E-0B7D-4C8E-9A3F-1D2E3F4A5B6C}"));
    gig.setName = QStringLiteral("Gig \u00e9t\u00e9");
    gig.savedAt = Draft::fromReferenceSeconds(725760000.5);
    QJsonObject noShift, colours, groups;
    for (const QString& relative : sets) {
        const QByteArray xml = readAll(fixtures.filePath(relative));
        const QString name = seedName(relative);
        put(folder("set_load"), name + QStringLiteral(".als"), tressom::deflateGzip(xml.constData(), size_t(xml.size())));
        put(folder("set_load"), name + QStringLiteral(".xml"), xml);
        put(folder("version_rules"), name + QStringLiteral(".xml"), xml);
        // The merge runs twice a song per input: only the smaller sets keep it quick.
        if (xml.size() <= kMergeSeedBytes)
            put(folder("merge"), name + QStringLiteral(".xml"), xml);

        // The card of every fixture that is a song set.
        fuzzing::clearScratch();
        // The set is written into a scratch folder emptied just before, so buildCard meets no
        // files left from the previous fixture.
        const QString set = fuzzing::writeScratchGzip(QStringLiteral("Song.als"), std::string_view(xml.constData(), size_t(xml.size())));
        const TemplateSongBuilder::SongCard card = TemplateSongBuilder::buildCard(set);
        if (card.version > 0)
            if (std::optional<QByteArray> bytes = card.encoded()) {
                put(folder("card_decode"), name + QStringLiteral(".json"), *bytes);
                ++cards;
            }
        if (card.version > 0) {
            Draft::Entry entry;
            entry.url = QUrl::fromLocalFile(fixtures.filePath(relative)).toString();
            // The index before adding runs through -2, -1, 0, 1, 2 and through the three
            // transitions in turn. Since 5 and 3 share no factor, all 15 pairs come up over 15
            // songs: song 0 gets -2 with a gap, song 5 gets -2 with an automatic link.
            entry.transpose = int64_t(gig.entries.size() % 5) - 2;
            const int64_t kind = int64_t(gig.entries.size() % 3);
            entry.transition = kind == 0 ? SongTransition::gap(2) : kind == 1 ? SongTransition::overlap(1, true) : SongTransition::autoLink();
            if (!card.arrangements.empty()) {
                entry.arrangement = card.arrangements.front().name;
                entry.sections = card.arrangements.front().sections;
                entry.viaAbleSet = card.arrangements.front().viaAbleSet;
            }
            gig.entries.push_back(std::move(entry));
            for (const TemplateSongBuilder::TrackRec& track : card.tracks) {
                // This map is keyed by rawName, the two below by name. A key met again is
                // overwritten, so the last fixture in sorted order wins.
                noShift.insert(track.rawName, track.rawName.contains(QStringLiteral("noshift"), Qt::CaseInsensitive));
                if (track.color >= 0)
                    colours.insert(track.name, qint64(track.color));
                groups.insert(track.name, track.kind);
            }
        }
    }
    {
        Draft::Entry loop;
        loop.url = QStringLiteral("tressom-click-loop:6F1C2A9E");
        TemplateSongBuilder::ArrangedSection section;
        section.clickLoopBars = 4;
        section.clickLoopBPM = 132.5;
        section.clickLoopNumerator = 7;
        section.clickLoopDenominator = 8;
        section.clickLoopCountIn = true;
        section.clickLoopName = QStringLiteral("Intro Loop");
        loop.clickLoop = section;
        loop.titleOverride = QStringLiteral("Opener");
        // Goes in second, or first when no song was found, since min(1, 0) is 0. After this the
        // list is not empty, which the front() below relies on.
        gig.entries.insert(gig.entries.begin() + qsizetype(std::min<size_t>(1, gig.entries.size())), loop);
        Draft short_;
        short_.id = QUuid(QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}"));
        short_.setName = QString();
        short_.entries = { gig.entries.front() };
        put(folder("recent_sets"), QStringLiteral("RecentSets.json"), Draft::encode({ gig, short_ }));
        put(folder("recent_sets"), QStringLiteral("empty.json"), Draft::encode({}));
        put(folder("track_rules"), QStringLiteral("noShiftByName.json"), QJsonDocument(noShift).toJson(QJsonDocument::Compact));
        put(folder("track_rules"), QStringLiteral("nameColorDefault.json"), QJsonDocument(colours).toJson(QJsonDocument::Compact));
        put(folder("track_rules"), QStringLiteral("trackGroupAssign.json"), QJsonDocument(groups).toJson(QJsonDocument::Compact));
    }

    {
        // The library pass's kept answers: a plain record and one with every member.
        LibraryProbes probes;
        LibraryProbes::Record plain;
        // A negative count is a time before the clock's epoch. The number has too many digits for
        // a double to hold exactly, so a detour through one would change it.
        plain.files.set = { 4096, std::filesystem::file_time_type(std::filesystem::file_time_type::duration(-4734215624123456789)) };
        plain.versionTag = QStringLiteral("11");
        probes.records.emplace(QStringLiteral("file:///Songs/Plain/Plain.als"), plain);
        LibraryProbes::Record full = plain;
        full.files.card = { 120, plain.files.set.modified };
        full.files.stems = { 0, plain.files.set.modified };
        full.multiTracks = true;
        full.guideKind = TemplateSongBuilder::GuideLaneKind::drumRack;
        full.headerFailure = ReadReason::of(ReadReason::Kind::notLiveSet);
        full.readFailure = ReadReason::xmlDamagedAt(7);
        probes.records.emplace(QStringLiteral("file:///Songs/F%C3%BCll/F%C3%BCll.als"), full);
        put(folder("library_probes"), QStringLiteral("LibraryProbes.json"), probes.encode());
        put(folder("library_probes"), QStringLiteral("empty.json"), LibraryProbes().encode());
    }

    put(folder("user_defaults"), QStringLiteral("fixture.json"), readAll(fixtures.filePath(QStringLiteral("foundation/user-defaults.json"))));
    {
        // The same types as the store itself writes them.
        const QString path = QDir(fuzzing::scratch()).filePath(QStringLiteral("written.json"));
        // The store writes into the scratch folder. The file is read while the store still exists,
        // so the setters must have put their values on disk by then.
        tressom::UserDefaults defaults(path);
        defaults.setBool(QStringLiteral("flag"), true);
        // 2 to the 53rd plus 1, negated: the first whole number of that sign a double cannot hold,
        // so a detour through one would show.
        defaults.setInteger(QStringLiteral("count"), -9007199254740993LL);
        defaults.setDouble(QStringLiteral("ratio"), 0.1);
        defaults.setDouble(QStringLiteral("unbounded"), -std::numeric_limits<double>::infinity());
        defaults.setString(QStringLiteral("name"), QStringLiteral("Gr\u00fc\u00dfe"));
        defaults.setStringList(QStringLiteral("recent"), { QStringLiteral("/a/b.als"), QString() });
        // The length 3 is given because the first byte is zero, and FE is no valid UTF-8, so the
        // bytes cannot pass as plain text.
        defaults.setData(QStringLiteral("bookmark"), QByteArray("\x00\x01\xfe", 3));
        put(folder("user_defaults"), QStringLiteral("written.json"), readAll(path));
    }

    // Folder trees: blocks separated by a blank line.
    const QList<QByteArray> trees = readAll(fixtures.filePath(QStringLiteral("library/trees.txt"))).split('\n');
    QByteArray tree;
    int treeCount = 0;
    // Writes the block gathered so far and starts afresh. An empty block is passed over, so
    // several blank lines in a row make no empty seed and leave no gap in the numbers.
    auto flush = [&] {
        if (!tree.isEmpty())
            put(folder("library_scan"), QStringLiteral("tree-%1.txt").arg(++treeCount), tree);
        tree.clear();
    };
    for (const QByteArray& line : trees) {
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        tree += line + '\n';
    }
    // The last block may have no blank line after it; without this call it would be lost.
    flush();

    transferSeeds(folder("zip_import"), transferLines(fixtures));

    int chartSeeds = 0;
    const QList<QPair<QString, QByteArray>> texts = chartTexts(fixtures);
    const int answers = pdfAnswerSeeds(folder("pdf_answer"), texts);
    for (const auto& [name, text] : texts) {
        put(folder("chart_text"), name + QStringLiteral(".txt"), text);
        const QString decoded = QString::fromUtf8(text);
        // Made anew for each text, because an encoder writes the byte order mark only with its
        // first output.
        QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        put(folder("chart_text"), name + QStringLiteral("-utf16le.txt"), le.encode(decoded));
        put(folder("chart_text"), name + QStringLiteral("-utf16be.txt"), be.encode(decoded));
        // Windows-1252: curly quotes and a dash, which are no UTF-8.
        put(folder("chart_text"), name + QStringLiteral("-cp1252.txt"), text + "\r\n\x93" "Caf\xe9\x94 \x96 na\xef" "ve\r\n");
        for (int style = 0; style < 3; ++style)
            put(folder("pdf_scanner"), name + QStringLiteral("-%1.txt").arg(style), chartPage(text, style));
        ++chartSeeds;
    }

    QDir live(fixtures.filePath(QStringLiteral("live")));
    for (const QString& name : live.entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name)) {
        const QByteArray json = readAll(live.filePath(name));
        // The datagram is put together by hand: address, type tag and one text, each padded by
        // oscString. The tag ,s says that a single string follows.
        put(folder("osc_decode"), QFileInfo(name).completeBaseName() + QStringLiteral(".osc"),
            oscString("/zelk/scene") + oscString(",s") + oscString(json));
    }
    put(folder("osc_decode"), QStringLiteral("arguments.osc"),
        OSCClient::encode(QStringLiteral("/zelk/section"), { OSCClient::Arg::integer(-7), OSCClient::Arg::real(1.5f),
            OSCClient::Arg::text(QStringLiteral("{\"open\":1,\"message\":\"Save changes?\",\"buttons\":3}")) }));
    put(folder("osc_decode"), QStringLiteral("sections.osc"),
        OSCClient::encode(QStringLiteral("/zelk/sections"), { OSCClient::Arg::text(QStringLiteral(
            "[{\"n\":\"Verse {x2}\",\"s\":0,\"e\":16,\"loc\":\"Song\",\"num\":4,\"den\":4,\"bpm\":120}]")) }));

    {
        QByteArray rack = readAll(fixtures.filePath(QStringLiteral("sound/Guides.xml")));
        put(folder("adg_rack"), QStringLiteral("Guides.xml"), rack);
        put(folder("adg_rack"), QStringLiteral("Guides.adg"), gzipped(rack));
    }

    {
        SoundLibrary library;
        library.packPath = QStringLiteral("/Users/a/Guide Samples");
        library.guideVoice = QStringLiteral("English");
        library.clickFamily = QStringLiteral("Classic");
        library.clickPadFamilies = { { QStringLiteral("ACCENT"), QStringLiteral("Wood") } };
        library.clickPitches = { { QStringLiteral("ACCENT"), 2 }, { QStringLiteral("BEAT"), -1 } };
        library.clickPadMutes = { { QStringLiteral("SUB"), true } };
        library.guidePadOrder = { QStringLiteral("VERSE"), QStringLiteral("CHORUS") };
        library.ableSet.source = QStringLiteral("/Users/a/AbleSet");
        library.ableSet.partSources = { { QStringLiteral("canvases"), QStringLiteral("/Users/a/Canvases") } };
        library.ableSet.canvasNames = { QStringLiteral("Main.json") };
        const QByteArray encoded = library.encode();
        put(folder("sound_library"), QStringLiteral("library.json"), encoded);
        put(folder("sound_library"), QStringLiteral("defaults.json"), SoundLibrary().encode());
        // Values of the wrong type or out of range, and a key a newer version wrote.
        put(folder("sound_library"), QStringLiteral("wrong-values.json"),
            QByteArray(encoded).replace("\"ACCENT\": 2", "\"ACCENT\": 3.5").replace("\"BEAT\": -1", "\"BEAT\": 1e400")
                .replace("\"English\"", "7").replace("\"guidePadOrder\"", "\"newerKey\": {\"a\": [1]},\n    \"guidePadOrder\""));
    }

    const int sounds = audioSeeds(folder("audio_sndfile"), folder("audio_ffmpeg"));

    std::printf("seeds: %lld sets, %d cards, %d trees, %d charts, %d PDF answers, %d audio files\n", static_cast<long long>(sets.size()),
        cards, treeCount, chartSeeds, answers, sounds);
    // Succeeds only when each of these groups produced something. Answers must exceed 4 because
    // the four fixed frames are written even without a chart; the sets need no test of their own,
    // as the cards come from them.
    return cards > 0 && treeCount > 0 && chartSeeds > 0 && answers > 4 && sounds > 0 ? 0 : 1;
}
