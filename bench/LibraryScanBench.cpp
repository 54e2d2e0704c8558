// Times the library scan of a generated songs folder: 1,000 song folders in the layouts real
// libraries have (one-folder and project-folder songs, copies, backups, stems, samples).
// Usage: bench_library_scan [song folders] [runs]
#include "document/UserLibrary.h"
#include "library/LibraryScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int filesWritten = 0;

// Opening the file for writing is enough to create it empty, and the destructor closes it. A
// failed open is not counted, so the total main prints can be lower than the number of calls.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        ++filesWritten;
}

// The number i alone decides the tree, so the same count gives the same names. i % 4 picks the
// folder's name and i % 2 the layout. Number 6, for example, gives "06 Song 6 [blue]" in the
// one-folder layout: a project file, a set, its copy, three backups, five samples and eight stems,
// 19 files.
void makeSong(const QString& songs, int i)
{
    static const char* const keys[] = { "C", "Dm", "Eb", "F#m", "G", "Ab", "Bb", "Bm" };
    static const char* const stems[] = { "Click", "Guide", "Drums", "Bass", "Keys", "Pad", "Gtr", "Vox" };
    const QString title = QString("Song %1").arg(i);
    const QString artist = QString("Artist %1").arg(i % 37);
    const QString key = keys[i % 8];
    const int bpm = 60 + i % 100;
    QString folder;
    switch (i % 4) {
    case 0:
        folder = QString("%1 - %2 - %3 - %4bpm 4:4").arg(title, artist, key).arg(bpm);
        break;
    case 1:
        folder = QString("%1 - %2 | %3 BPM | %4 #live").arg(title, artist).arg(bpm).arg(key);
        break;
    case 2:
        folder = QString("%1 %2 [blue]").arg(i % 100, 2, 10, QChar('0')).arg(title);
        break;
    default:
        folder = title;
        break;
    }
    const QString song = songs + "/" + folder;
    if (i % 2 == 0) {
        // One-folder layout with a copy and Live's backups.
        touch(song + "/Ableton Project Info/Project8_1.cfg");
        touch(song + "/" + title + ".als");
        if (i % 6 == 0)
            touch(song + "/" + title + " (Copy 2).als");
        for (int b = 0; b < 3; ++b)
            touch(song + QString("/Backup/%1 [2024-01-0%2 120000].als").arg(title).arg(b + 1));
        for (int s = 0; s < 5; ++s)
            touch(song + QString("/Samples/Imported/%1 %2.wav").arg(stems[s]).arg(i));
    } else {
        // Project-folder layout with the stems beside the project folder.
        const QString project = song + "/" + title + " Project";
        touch(project + "/Ableton Project Info/Project8_1.cfg");
        touch(project + "/" + title + " #acoustic.als");
        touch(project + "/Samples/Recorded/take.wav");
        // Only odd numbers get here, so this holds for 1, 11, 21 and so on: one song in ten has a
        // second set, beside the project folder instead of in it.
        if (i % 5 == 1)
            touch(song + "/" + title + " old.als");
    }
    for (const char* stem : stems)
        touch(song + QString("/_MultiTracks/%1 | %2.wav").arg(stem, title));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    // atoi gives 0 for text that is not a number, and the floor of 1 keeps times from being empty,
    // which front() and the median index below need.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir tmp;
    // path() is empty when the folder could not be made, and the song tree would then go to /Songs
    // at the root.
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    // Keep the artist-initials lookups inside the temporary folder.
    GuidePack::setUserLibraryOverride(tmp.path() + "/User Library");
    const QString songs = tmp.path() + "/Songs";
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        makeSong(songs, i);
    std::printf("generated %d song folders (%d files) in %.0f ms\n", count, filesWritten, double(timer.nsecsElapsed()) / 1e6);

    std::vector<double> times;
    size_t found = 0;
    for (int r = 0; r < runs; ++r) {
        timer.restart();
        const std::vector<Song> library = LibraryScanner::scanFolder(songs);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        found = library.size();
    }
    // A copy is sorted because times.front() must stay the first run, which is printed apart. With
    // 5 runs the median is the third value; with 4 it is the upper of the middle two.
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("scanFolder: %zu songs; first run %.1f ms, median %.1f ms, best %.1f ms over %d runs\n", found, times.front(),
        sorted[sorted.size() / 2], sorted.front(), runs);
    return 0;
}
