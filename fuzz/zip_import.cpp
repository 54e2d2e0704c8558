// The transfer import on a zip made from the input, entry by entry, so names, kinds and sizes
// can be anything a zip can say. One entry per header line, its data the bytes up to the next:
//   "@@F<flags> name"          a file
//   "@@D<flags> name"          a folder
//   "@@L<flags> name -> dest"  a symbolic link to dest
//   "@@P<flags> name"          a named pipe
//   "@@T n"                    the archive cut after n bytes
// Flags: u name marked UTF-8, x name given in a Unicode path field (the header's own with "_"
// for every byte above 127), z deflated, c wrong CRC, b declared one byte short, B declared
// 2 GiB, l local header declaring seven bytes more than the directory, e marked encrypted,
// w made on DOS (no Unix mode). Data of a ".als" file that is not gzip is gzipped.
// The songs folder holds a song already, a link to a folder outside; the library knows a song
// elsewhere. Promise: only Failure or a file-system error comes out; nothing outside the songs
// folder and the destination changes; nothing already in the songs folder changes; no import
// folder stays behind; no link is made; a finished import's set lies in the destination.
#include "FuzzSupport.h"

#include "foundation/Files.h"
#include "sound/ClickFamilies.h"
#include "transfer/SetTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Only entries that are stored count towards the limit; cut lines and empty headers do not. Input
// after the 64th entry is ignored.
constexpr size_t kMaxEntries = 64;

// One entry as the input describes it, before any zip rule is applied. The strings can hold any
// byte, zero included. The link is filled only for kind L, and zipOf then stores it in place of
// the data.
struct Entry {
    char kind = 'F';
    std::string flags;
    std::string name;
    std::string link;
    std::string data;

    bool has(char flag) const { return flags.find(flag) != std::string::npos; }
};

// The parsed input. With several "@@T" lines the last one sets the cut; without one the archive
// stays whole.
struct Description {
    std::vector<Entry> entries;
    std::optional<size_t> cut;
};

Description describe(std::string_view input)
{
    Description description;
    size_t at = 0;
    if (!input.starts_with("@@")) {
        // Leading bytes are the data of a file named by nothing.
        const size_t header = input.find("\n@@");
        // No entry is made from the leading bytes. The position moves to the first header line, or
        // to the end if there is none, which gives an archive without entries.
        at = header == std::string_view::npos ? input.size() : header + 1;
    }
    while (at < input.size() && description.entries.size() < kMaxEntries) {
        const size_t lineEnd = std::min(input.find('\n', at), input.size());
        // The position is at an "@@" each time round, so skipping two characters stays inside the
        // input.
        const std::string_view header = input.substr(at + 2, lineEnd - at - 2);
        // The search begins at the newline that ends the header, because that newline may also be
        // the one before the next "@@". In "@@F a\n@@F b" both are at 5 and the first entry has no
        // data.
        const size_t next = std::min(input.find("\n@@", lineEnd), input.size());
        // The newline before the next header belongs to no entry. For "@@F a\nhi\n@@F b" the line
        // ends at 5 and the next break is at 8, so the data is the 2 bytes from 6, "hi", and the
        // next header starts at 9.
        const std::string_view data = lineEnd < next ? input.substr(lineEnd + 1, next - lineEnd - 1) : std::string_view();
        at = next + 1;
        // A bare "@@" is dropped together with its data, and the reads of header[0] below depend
        // on that.
        if (header.empty())
            continue;
        if (header[0] == 'T') {
            // The copy gives strtoull the terminating zero that a view lacks. Text that is no
            // number reads as 0, which cuts the archive to nothing.
            description.cut = size_t(std::strtoull(std::string(header.substr(1)).c_str(), nullptr, 10));
            continue;
        }
        Entry entry;
        // An unknown kind letter turns into a file, so "@@Qz a" is a deflated file named "a".
        entry.kind = std::string_view("FDLP").find(header[0]) != std::string_view::npos ? header[0] : 'F';
        const size_t space = header.find(' ');
        // In "Fzu a.als" the space is at 3, so the flags are the 2 characters from 1, "zu".
        // Without a space the whole rest is flags and the name is empty.
        entry.flags = std::string(header.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1));
        std::string_view name = space == std::string_view::npos ? std::string_view() : header.substr(space + 1);
        if (entry.kind == 'L') {
            // The first arrow splits the line, and later ones stay in the destination. Without an
            // arrow the whole text is the name and the link points to nothing.
            const size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) {
                entry.link = std::string(name.substr(arrow + 4));
                name = name.substr(0, arrow);
            }
        }
        entry.name = std::string(name);
        entry.data = std::string(data);
        description.entries.push_back(std::move(entry));
    }
    return description;
}

// Zip numbers are little-endian, so the low byte goes first whatever the host's byte order. Bits
// above the sixteenth are dropped.
void put16(std::string& out, uint32_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

// The low half goes first: 0x04034b50 comes out as the bytes 50 4b 03 04, "PK" and two more.
void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Raw deflate (window bits -15), or gzip (31).
std::string deflated(const std::string& data, int windowBits)
{
    z_stream z {};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the largest size the output can reach, so a single deflate call with
    // Z_FINISH is enough and needs no loop. The string is then shortened to what was written.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t crcOf(std::string_view bytes)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Builds the archive and its central directory side by side, one record in each per entry, then
// appends the directory and the end record. The flags bend single fields on the way, so the two
// records of an entry can contradict each other or the data.
std::string zipOf(const Description& description)
{
    std::string archive;
    std::string directory;
    uint32_t count = 0;
    for (const Entry& entry : description.entries) {
        std::string name = entry.name;
        // A trailing slash is how a zip name says folder.
        if (entry.kind == 'D' && !name.ends_with('/'))
            name.push_back('/');
        // Unix zips keep a link's destination as the entry's data. A folder has none, whatever the
        // input gave it, while a named pipe keeps its bytes.
        std::string payload = entry.kind == 'L' ? entry.link : entry.kind == 'D' ? std::string() : entry.data;
        // Data that already starts with the two gzip magic bytes stays as it is, so a damaged gzip
        // stream can still reach the import.
        if (entry.kind == 'F' && name.ends_with(".als") && !payload.starts_with("\x1f\x8b"))
            payload = deflated(payload, 31);
        const bool compressed = entry.has('z');
        const std::string stored = compressed ? deflated(payload, -15) : payload;
        // Checksum and size describe the payload before deflate but after the gzip step, as a
        // reader sees it once the entry is unpacked.
        uint32_t crc = crcOf(payload);
        if (entry.has('c'))
            crc ^= 0x5A5A5A5A;
        uint32_t declared = uint32_t(payload.size());
        // A payload of 5 bytes is declared as 4. An empty one cannot go lower and is declared as
        // 1. With both flags set, the 2 GiB below wins.
        if (entry.has('b'))
            declared = declared > 0 ? declared - 1 : 1;
        if (entry.has('B'))
            declared = 0x80000000u;
        uint16_t flags = 0;
        if (entry.has('u'))
            flags |= 1 << 11;
        // Only the encryption bit is set; the data itself stays plain.
        if (entry.has('e'))
            flags |= 1;
        std::string headerName = name;
        std::string extra;
        if (entry.has('x')) {
            // The checksum in the field covers the name as the header has it, and a reader uses it
            // to tell whether the field still belongs to that name. So the underscores go in
            // first: a two-byte "é" becomes "__" in the header, and the field keeps the real
            // bytes.
            for (char& c : headerName)
                if (uint8_t(c) > 127)
                    c = '_';
            std::string field;
            field.push_back(1);
            put32(field, crcOf(headerName));
            field += name;
            put16(extra, 0x7075);
            // The length covers the version byte, the checksum and the name, but not the four
            // bytes of the field's own id and length.
            put16(extra, uint32_t(field.size()));
            extra += field;
        }
        // Unix modes in octal: the leading digits give the type (regular file, folder, link or
        // pipe) and the last three the permissions.
        uint32_t mode = 0100644;
        if (entry.kind == 'D')
            mode = 040755;
        else if (entry.kind == 'L')
            mode = 0120777;
        else if (entry.kind == 'P')
            mode = 010644;
        const bool dos = entry.has('w');
        // The Unix mode sits in the upper 16 bits, so a link's 0120777 becomes 0xA1FF0000; 0x10 is
        // the DOS folder bit. With "w" the mode is left out, and nothing in the attributes tells a
        // link or pipe from a file.
        const uint32_t external = dos ? (entry.kind == 'D' ? 0x10 : 0) : (mode << 16) | (entry.kind == 'D' ? 0x10 : 0);

        // Taken before the local header is appended, since the directory has to point at its first
        // byte.
        const uint32_t offset = uint32_t(archive.size());
        // The run of fields that both headers share, in the order the format fixes. Only the
        // unpacked size is passed in, so that the local header can differ from the directory.
        const auto common = [&](std::string& out, uint32_t size) {
            put16(out, 20);
            put16(out, flags);
            put16(out, compressed ? 8 : 0);
            put16(out, 0);
            put16(out, 0x2821); // 2000-01-01
            put32(out, crc);
            put32(out, uint32_t(stored.size()));
            put32(out, size);
            put16(out, uint32_t(headerName.size()));
            put16(out, uint32_t(extra.size()));
        };
        put32(archive, 0x04034b50);
        // With "l", a payload of 5 bytes is 12 in the local header and 5 in the directory.
        common(archive, entry.has('l') ? declared + 7 : declared);
        archive += headerName;
        archive += extra;
        archive += stored;

        put32(directory, 0x02014b50);
        // The high byte names the system that made the entry, 3 for Unix and 0 for DOS, and so
        // tells a reader how to take the attributes.
        put16(directory, (dos ? 0 : 3 << 8) | 20);
        common(directory, declared);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, external);
        put32(directory, offset);
        directory += headerName;
        directory += extra;
        ++count;
    }
    // The directory's start has to be noted before it is appended, because the end record points
    // to it.
    const uint32_t directoryAt = uint32_t(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, count);
    put16(archive, count);
    put32(archive, uint32_t(directory.size()));
    put32(archive, directoryAt);
    put16(archive, 0);
    // The cut comes last, so it can take away the end record, the directory or part of an entry. A
    // number at or past the end changes nothing.
    if (description.cut && *description.cut < archive.size())
        archive.resize(*description.cut);
    return archive;
}

void makeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fuzzing::violated("zip_import", "cannot lay out the sandbox");
}

bool anyLink(const fuzzing::Tree& tree)
{
    for (const auto& [name, what] : tree)
        if (what.starts_with("link:"))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::clearScratch();
    const QDir root(fuzzing::scratch());
    const QString songs = root.filePath(QStringLiteral("Songs"));
    const QString destination = root.filePath(QStringLiteral("Projects"));
    makeFile(root.filePath(QStringLiteral("Songs/Known Song/Known Song.als")), QByteArray("known"));
    makeFile(root.filePath(QStringLiteral("Outside/secret.txt")), QByteArray("secret"));
    makeFile(root.filePath(QStringLiteral("Elsewhere/Library Song/Library Song.als")), QByteArray("library"));
    // The target is relative to the songs folder, so the link leads to the folder with
    // "secret.txt". An import that writes through it shows up as a change outside.
    if (::symlink("../Outside", QFile::encodeName(root.filePath(QStringLiteral("Songs/Outside Link"))).constData()) != 0)
        fuzzing::violated("zip_import", "cannot lay out the sandbox");
    const QMap<QString, QString> library { { QStringLiteral("library song"), root.filePath(QStringLiteral("Elsewhere/Library Song")) } };

    const std::string zip = zipOf(describe(std::string_view(reinterpret_cast<const char*>(data), size)));
    const QString zipPath = fuzzing::writeScratchFile(QStringLiteral("Transfer.zip"), QByteArray(zip.data(), qsizetype(zip.size())));

    // Taken after the sandbox and the zip are in place, so a later difference comes from the
    // import.
    const fuzzing::Tree before = fuzzing::snapshot(root.path());
    // Stays empty when the import is refused. The checks on the folders still run then, since a
    // refusal has to leave them intact too.
    std::optional<SetTransfer::Imported> imported;
    try {
        imported = SetTransfer::unpack(zipPath, songs, destination, library);
    } catch (const SetTransfer::Failure&) {
    } catch (const GuidePack::FileSystemError&) {
    } catch (const std::exception& e) {
        fuzzing::violated("zip_import", std::string("an unexpected exception: ") + e.what());
    }

    const fuzzing::Tree after = fuzzing::snapshot(root.path(), { songs, destination });
    // The earlier snapshot covers the whole root, so the two folders that the import may write to
    // are taken out before the comparison.
    const fuzzing::Tree outsideBefore = [&] {
        fuzzing::Tree tree;
        for (const auto& [name, what] : before)
            if (!name.starts_with("Songs") && !name.starts_with("Projects"))
                tree.emplace(name, what);
        return tree;
    }();
    if (const std::string change = fuzzing::firstChange(outsideBefore, after); !change.empty())
        fuzzing::violated("zip_import", "outside the songs folder and the destination: " + change);

    const fuzzing::Tree songsAfter = fuzzing::snapshot(songs);
    for (const auto& [name, what] : before) {
        if (!name.starts_with("Songs/"))
            continue;
        // Dropping the six characters of "Songs/" gives the name relative to the songs folder, as
        // songsAfter has it: "Songs/Known Song" is looked up as "Known Song".
        const auto now = songsAfter.find(name.substr(6));
        if (now == songsAfter.end() || now->second != what)
            fuzzing::violated("zip_import", "a song already there changed: " + name);
    }
    for (const auto& [name, what] : songsAfter) {
        if (name.starts_with(".Tressom Import"))
            fuzzing::violated("zip_import", "an import folder stayed behind: " + name);
        if (what.starts_with("link:") && name != "Outside Link")
            fuzzing::violated("zip_import", "a link was made: " + name);
    }
    if (anyLink(fuzzing::snapshot(destination)))
        fuzzing::violated("zip_import", "a link was made in the destination");

    if (imported) {
        // The slash at the end keeps a neighbour such as "Projects2" from passing as inside.
        const QString inside = destination + QLatin1Char('/');
        if (!imported->project.startsWith(inside) || !imported->als.startsWith(imported->project + QLatin1Char('/'))
            || !QFileInfo(imported->als).isFile())
            fuzzing::violated("zip_import", "the imported set is not in the destination: " + imported->als.toStdString());
        for (const QString& song : imported->added)
            if (!songsAfter.count(tressom::fsPath(song).string()))
                fuzzing::violated("zip_import", "an added song is not in the songs folder: " + song.toStdString());
    }
    return 0;
}
