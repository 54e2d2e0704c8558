// Packs and unpacks a generated transfer: songs with their stems, against a plain copy of the
// same files, and the peak resident size. Every song names its stems "Stem 0.wav" to "Stem 7.wav"
// and refers to them 300 times by their relative paths, with absolute paths of another computer;
// the built set plays them all by this computer's paths. The reference pass (every reference of
// the songs' sets resolved; every reference of a built set from another computer relinked
// through the transfer's map) is timed on its own.
// Usage: bench_transfer [songs] [MB of stems per song] [rounds] [zlib|pclmul|avx2|avx512: the CRC-32 method]
//
// The copy is what a user's copy does: each file read into a 1 MiB buffer and written out
// (read/write loop), folders made on the way, no sync. Every step of a round starts alike:
// the sources are in the page cache, the outputs of the steps before are gone, as much as a
// transfer's size has just been written and removed (on a virtual machine, memory the guest has
// not touched lately costs far more to fill, and a step that follows a removal would otherwise
// win), and dirty pages have been flushed, so no step pays for another's writeback. The best of
// the rounds counts, as the machine may be busy.
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/SampleResolver.h"
#include "document/SetItem.h"
#include "foundation/Crc32.h"
#include "foundation/Files.h"
#include "transfer/SetCard.h"
#include "transfer/AudioRelinker.h"
#include "transfer/SetTransfer.h"
#include "transfer/TransferMap.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

long peakKB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void writeFile(const QString& path, const QByteArray& bytes, int64_t size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (int64_t left = size; left > 0; left -= bytes.size())
        f.write(bytes.constData(), std::min<int64_t>(left, bytes.size()));
}

struct Reference {
    QString type;
    QString relative;
    QString path;
    int64_t size = 0;
};

void writeSet(const QString& path, const std::vector<Reference>& references)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks>";
    for (const Reference& r : references)
        xml += "<AudioClip><SampleRef><FileRef><RelativePathType Value=\"" + r.type.toStdString() + "\" /><RelativePath Value=\""
            + r.relative.toStdString() + "\" /><Path Value=\"" + r.path.toStdString() + "\" /><OriginalFileSize Value=\""
            + std::to_string(r.size) + "\" /></FileRef></SampleRef></AudioClip>";
    xml += "</Tracks></LiveSet></Ableton>\n";
    const QByteArray bytes = tressom::deflateGzip(xml.data(), xml.size());
    writeFile(path, bytes, bytes.size());
}

constexpr int referencesPerSong = 300;
constexpr int stemsPerSong = 8;

// The reference pass: every reference of every song's set resolved, then a built set from
// another computer, whose paths name nothing here, relinked through the transfer's map into the
// songs' folders. Times without reading and writing the sets.
void referencePass(const QString& library, const QStringList& sets, const QString& scratch, int songs, int64_t stemSize)
{
    std::vector<std::unique_ptr<ALSDocument>> documents;
    for (const QString& set : sets)
        documents.push_back(std::make_unique<ALSDocument>(set));
    const int64_t queries = SampleResolver::queryCount();
    const int64_t indexes = SampleResolver::indexCount();
    QElapsedTimer timer;
    timer.start();
    int64_t references = 0;
    int64_t resolved = 0;
    for (size_t i = 0; i < documents.size(); ++i) {
        SampleResolver resolver(sets[qsizetype(i)]);
        documents[i]->root().forEachDescendant("FileRef", [&](XMLElement fileRef) {
            ++references;
            resolved += resolver.resolve(fileRef) ? 1 : 0;
        });
    }
    const qint64 resolveNs = timer.nsecsElapsed();
    std::printf("reference pass, resolve: %lld references of %d songs in %.3f s, %lld found, %.2f file queries a reference, %lld project indexes\n",
        (long long)references, songs, double(resolveNs) / 1e9, (long long)resolved,
        double(SampleResolver::queryCount() - queries) / double(std::max<int64_t>(references, 1)),
        (long long)(SampleResolver::indexCount() - indexes));

    // Computer B: the project came in, its set names computer A's paths.
    const QString project = scratch + "/B Project";
    QDir().mkpath(project + "/Ableton Project Info");
    TransferMap map;
    QMap<QString, QString> songFolders;
    std::vector<Reference> built;
    for (int s = 0; s < songs; ++s) {
        const QString name = QStringLiteral("Song %1").arg(s);
        const QString from = QStringLiteral("/Other Computer/Songs/") + name;
        map.songs.push_back({ name, from, from + "/" + name + ".als" });
        songFolders.insert(name, library + "/" + name);
        for (int r = 0; r < referencesPerSong; ++r)
            built.push_back({ "0", "", QStringLiteral("%1/_MultiTracks/Stem %2.wav").arg(from).arg(r % stemsPerSong), stemSize });
    }
    writeSet(project + "/Gig.als", built);
    ALSDocument document(project + "/Gig.als");
    const AudioRelinker relinker(project, map, songFolders, {});
    const int64_t relinkQueries = SampleResolver::queryCount();
    const int64_t relinkIndexes = SampleResolver::indexCount();
    timer.restart();
    const AudioRelinker::Result result = relinker.relink(document.root(), project + "/Gig.als");
    const qint64 relinkNs = timer.nsecsElapsed();
    std::printf("reference pass, relink: %zu references in %.3f s, %lld missing, %.2f file queries a reference, %lld project indexes\n",
        built.size(), double(relinkNs) / 1e9, (long long)result.missing.size(),
        double(SampleResolver::queryCount() - relinkQueries) / double(built.size()), (long long)(SampleResolver::indexCount() - relinkIndexes));
    std::printf("reference pass:   %.3f s for %d songs x %d references (target under 0.5 s)\n", double(resolveNs + relinkNs) / 1e9, songs,
        referencesPerSong);
    std::filesystem::remove_all(tressom::fsPath(project));
}

// Copies every file below `from` to the same place below `to`; the bytes copied.
int64_t plainCopy(const QString& from, const QString& to)
{
    std::vector<char> buffer(1 << 20);
    int64_t bytes = 0;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ssize_t n = 0;
        while (in >= 0 && out >= 0 && (n = ::read(in, buffer.data(), buffer.size())) > 0) {
            if (::write(out, buffer.data(), size_t(n)) != n) {
                std::perror("copy");
                std::exit(1);
            }
            bytes += n;
        }
        ::close(in);
        ::close(out);
    }
    return bytes;
}

void remove(const QString& path) { std::filesystem::remove_all(tressom::fsPath(path)); }

// The same start for every step: a file of the given size written and removed, then a sync.
void levelStart(const QString& scratch, int64_t bytes)
{
    std::vector<char> buffer(4 << 20, 's');
    const int out = ::open(QFile::encodeName(scratch).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (int64_t left = bytes; out >= 0 && left > 0; left -= int64_t(buffer.size()))
        if (::write(out, buffer.data(), size_t(std::min<int64_t>(left, int64_t(buffer.size())))) < 0)
            break;
    ::close(out);
    ::unlink(QFile::encodeName(scratch).constData());
    ::sync();
}

// User and system time of the process (all threads), in nanoseconds.
qint64 cpuNs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

double rate(int64_t bytes, qint64 ns) { return ns > 0 ? double(bytes) / 1e6 / (double(ns) / 1e9) : 0; }

// Each CRC-32 method this processor runs over a 1 MiB block, as the zip code hands them over.
void crcRates(const QByteArray& block)
{
    using tressom::Crc32::Method;
    const std::pair<Method, const char*> methods[] = { { Method::zlib, "zlib" }, { Method::pclmul, "pclmul" }, { Method::avx2, "avx2" }, { Method::avx512, "avx512" } };
    std::printf("CRC-32 of a 1 MiB block, best of 5 runs of 256:");
    for (const auto& [method, name] : methods) {
        if (!tressom::Crc32::supported(method))
            continue;
        qint64 fastest = 0;
        uint32_t crc = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < 256; ++i)
                crc = tressom::Crc32::updateWith(method, crc, block.constData(), size_t(block.size()));
            const qint64 ns = timer.nsecsElapsed();
            fastest = fastest == 0 ? ns : std::min(fastest, ns);
        }
        std::printf(" %s %.0f MB/s%s", name, rate(int64_t(block.size()) * 256, fastest),
            method == tressom::Crc32::current() ? " (used)" : "");
        // Keeps the loop from being left out.
        if (crc == 0x12345678)
            std::printf("!");
    }
    std::printf("\n");
}

int run(int argc, char** argv)
{
    const int songs = argc > 1 ? std::atoi(argv[1]) : 25;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 40;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);
    if (argc > 4) {
        using tressom::Crc32::Method;
        const std::string name = argv[4];
        const Method method = name == "avx512" ? Method::avx512 : name == "avx2" ? Method::avx2 : name == "pclmul" ? Method::pclmul : Method::zlib;
        if (!tressom::Crc32::supported(method)) {
            std::fprintf(stderr, "bench_transfer: this processor does not run %s\n", argv[4]);
            return 1;
        }
        tressom::Crc32::use(method);
    }
    QTemporaryDir tmp;
    const QString library = tmp.filePath("Songs");
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 7919) >> 3);
    std::vector<SetItem> items;
    QStringList sets;
    std::vector<Reference> built;
    const int64_t stemSize = int64_t(megabytes) * (1 << 20) / stemsPerSong;
    for (int s = 0; s < songs; ++s) {
        const QString folder = QStringLiteral("%1/Song %2").arg(library).arg(s);
        for (int k = 0; k < stemsPerSong; ++k)
            writeFile(QStringLiteral("%1/_MultiTracks/Stem %2.wav").arg(folder).arg(k), block, stemSize);
        // Same stem names in every song; the Paths another computer's, the relative paths right.
        std::vector<Reference> references;
        for (int r = 0; r < referencesPerSong; ++r) {
            const QString relative = QStringLiteral("_MultiTracks/Stem %1.wav").arg(r % stemsPerSong);
            references.push_back({ "1", relative, QStringLiteral("C:/Users/old/Music/Song %1/").arg(s) + relative, stemSize });
            built.push_back({ "0", "", folder + "/" + relative, stemSize });
        }
        const QString set = QStringLiteral("%1/Song %2.als").arg(folder).arg(s);
        writeSet(set, references);
        sets << set;
        items.emplace_back(Song(QUrl::fromLocalFile(set), QStringLiteral("Song %1").arg(s), QStringLiteral("Song %1").arg(s)), 0,
            SongTransition(), QString(), std::vector<TemplateSongBuilder::ArrangedSection> {}, false, std::nullopt);
    }
    const QString project = tmp.filePath("Out/Gig Project");
    QDir().mkpath(project + "/Ableton Project Info");
    writeSet(project + "/Gig.als", built);
    SetCard::write(project + "/Gig.als", project, items, "Gig", {});

    const QString zip = tmp.filePath("Gig.zip");
    qint64 copyNs = 0, packNs = 0, unpackNs = 0;
    // The same in processor time: less swayed by other work on the machine.
    qint64 copyCpu = 0, packCpu = 0, unpackCpu = 0;
    int64_t total = 0;
    int64_t zipBytes = 0;
    qsizetype added = 0;
    int missing = 0;
    const auto best = [](qint64& kept, qint64 ns) { kept = kept == 0 ? ns : std::min(kept, ns); };
    const QString scratch = tmp.filePath("scratch");
    int64_t sourceBytes = 0;
    for (QDirIterator it(tmp.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        sourceBytes += it.fileInfo().size();
    }
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        levelStart(scratch, sourceBytes);
        qint64 cpu = cpuNs();
        timer.start();
        // The same files the zip holds: the song folders and the project.
        total = plainCopy(library, tmp.filePath("Copy/Songs")) + plainCopy(project, tmp.filePath("Copy/Gig Project"));
        const qint64 copy = timer.nsecsElapsed();
        best(copyCpu, cpuNs() - cpu);
        remove(tmp.filePath("Copy"));

        remove(zip);
        levelStart(scratch, sourceBytes);
        cpu = cpuNs();
        timer.restart();
        const SetTransfer::Packed packed = SetTransfer::pack(project, items, zip, tmp.filePath("User Library"));
        const qint64 pack = timer.nsecsElapsed();
        best(packCpu, cpuNs() - cpu);
        zipBytes = packed.bytes;
        missing = packed.missingStems;

        levelStart(scratch, sourceBytes);
        cpu = cpuNs();
        timer.restart();
        const SetTransfer::Imported imported = SetTransfer::unpack(zip, tmp.filePath("B/Songs"), tmp.filePath("B/Out"), {}, {});
        const qint64 unpack = timer.nsecsElapsed();
        best(unpackCpu, cpuNs() - cpu);
        added = imported.added.size();
        remove(tmp.filePath("B"));

        std::printf("round %d: copy %.0f MB/s, pack %.0f MB/s, unpack %.0f MB/s\n", round + 1, rate(total, copy), rate(total, pack),
            rate(total, unpack));
        best(copyNs, copy);
        best(packNs, pack);
        best(unpackNs, unpack);
    }

    std::printf("%d songs, %.0f MB copied, zip %.0f MB, %lld songs added; best of %d rounds:\n", songs, double(total) / 1e6,
        double(zipBytes) / 1e6, (long long)added, rounds);
    const auto line = [&](const char* name, qint64 ns, qint64 cpu) {
        std::printf("%-11s %5.0f MB/s (%3.0f%% of the copy); per processor second %5.0f MB (%3.0f%%)\n", name, rate(total, ns),
            100.0 * double(copyNs) / double(ns), rate(total, cpu), 100.0 * double(copyCpu) / double(cpu));
    };
    crcRates(block);
    std::printf("plain copy is a read/write loop with a 1 MiB buffer\n");
    line("plain copy:", copyNs, copyCpu);
    line("pack:", packNs, packCpu);
    line("unpack:", unpackNs, unpackCpu);
    std::printf("pack: %d stems not found\n", missing);
    referencePass(library, sets, tmp.path(), songs, stemSize);
    std::printf("peak RSS:   %.1f MB\n", double(peakKB()) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Caught, so the generated files are removed when a step fails (a full disk, say).
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_transfer: %s\n", e.what());
        return 1;
    }
}
