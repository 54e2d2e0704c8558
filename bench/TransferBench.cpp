// Packs and unpacks a generated transfer: songs with their stems, against a plain copy of the
// same files, and the peak resident size.
// Usage: bench_transfer [songs] [MB of stems per song]
#include "document/Compression.h"
#include "document/SetItem.h"
#include "foundation/Files.h"
#include "transfer/SetCard.h"
#include "transfer/SetTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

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

void writeSet(const QString& path, const QStringList& stems)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet>";
    for (const QString& stem : stems)
        xml += "<FileRef><RelativePathType Value=\"0\" /><RelativePath Value=\"\" /><Path Value=\"" + stem.toStdString() + "\" /></FileRef>";
    xml += "</LiveSet></Ableton>\n";
    const QByteArray bytes = tressom::deflateGzip(xml.data(), xml.size());
    writeFile(path, bytes, bytes.size());
}

double rate(int64_t bytes, qint64 ns) { return ns > 0 ? double(bytes) / 1e6 / (double(ns) / 1e9) : 0; }

} // namespace

int main(int argc, char** argv)
{
    const int songs = argc > 1 ? std::atoi(argv[1]) : 25;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 40;
    QTemporaryDir tmp;
    const QString library = tmp.filePath("Songs");
    const QByteArray block(1 << 20, 'a');
    std::vector<SetItem> items;
    int64_t total = 0;
    for (int s = 0; s < songs; ++s) {
        const QString folder = QStringLiteral("%1/Song %2").arg(library).arg(s);
        QStringList stems;
        for (int k = 0; k < 8; ++k) {
            const QString stem = QStringLiteral("%1/_MultiTracks/Stem %2.wav").arg(folder).arg(k);
            writeFile(stem, block, int64_t(megabytes) * (1 << 20) / 8);
            stems << stem;
        }
        total += int64_t(megabytes) * (1 << 20) / 8 * 8;
        const QString set = QStringLiteral("%1/Song %2.als").arg(folder).arg(s);
        writeSet(set, stems);
        items.emplace_back(Song(QUrl::fromLocalFile(set), QStringLiteral("Song %1").arg(s), QStringLiteral("Song %1").arg(s)), 0,
            SongTransition(), QString(), std::vector<TemplateSongBuilder::ArrangedSection> {}, false, std::nullopt);
    }
    const QString project = tmp.filePath("Out/Gig Project");
    QDir().mkpath(project + "/Ableton Project Info");
    writeSet(project + "/Gig.als", {});
    SetCard::write(project + "/Gig.als", project, items, "Gig", {});

    QElapsedTimer timer;
    timer.start();
    std::filesystem::copy(tressom::fsPath(library), tressom::fsPath(tmp.filePath("Copy")), std::filesystem::copy_options::recursive);
    const qint64 copyNs = timer.nsecsElapsed();
    std::filesystem::remove_all(tressom::fsPath(tmp.filePath("Copy")));

    const QString zip = tmp.filePath("Gig.zip");
    timer.restart();
    const SetTransfer::Packed packed = SetTransfer::pack(project, items, zip, tmp.filePath("User Library"));
    const qint64 packNs = timer.nsecsElapsed();

    SetTransfer::ImportOptions options;
    timer.restart();
    const SetTransfer::Imported imported = SetTransfer::unpack(zip, tmp.filePath("B/Songs"), tmp.filePath("B/Out"), {}, options);
    const qint64 unpackNs = timer.nsecsElapsed();

    std::printf("%d songs, %.0f MB of stems, zip %.0f MB, %lld songs added\n", songs, double(total) / 1e6, double(packed.bytes) / 1e6,
        (long long)imported.added.size());
    std::printf("plain copy: %.0f MB/s\n", rate(total, copyNs));
    std::printf("pack:       %.0f MB/s (%.0f%% of the copy)\n", rate(total, packNs), 100.0 * rate(total, packNs) / rate(total, copyNs));
    std::printf("unpack:     %.0f MB/s (%.0f%% of the copy)\n", rate(total, unpackNs), 100.0 * rate(total, unpackNs) / rate(total, copyNs));
    std::printf("peak RSS:   %.1f MB\n", double(peakKB()) / 1024.0);
    return 0;
}
