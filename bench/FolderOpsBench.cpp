// Session path rewrites over a songs folder: rewriteMovedPaths with apply off over generated song
// folders, each with one session of a few hundred kB holding some FileRefs, against the bare read
// and inflate of every session. One session in ten mentions a moved folder. Not a test: run it
// by hand on an optimised build.
//
//   bench_folder_ops [songs=1000] [kB of XML per session=300] [runs=3] [folder]
#include "document/Compression.h"
#include "foundation/Files.h"
#include "library/SessionPathRewrites.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

double seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Tracks are added whole until the text reaches the asked size, so a session overshoots by up to
// one track plus the closing tags. The seed is the caller's and moves on with every number, so
// successive sessions hold different values yet the folder comes out the same on each run.
std::string session(int song, size_t kilobytes, bool mentionsMove, uint32_t& seed)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.0\">\n<LiveSet>\n<Tracks>\n";
    int clip = 0;
    while (xml.size() < kilobytes * 1024) {
        xml += "<AudioTrack Id=\"" + std::to_string(clip) + "\"><Name><EffectiveName Value=\"Stem " + std::to_string(clip) + "\" /></Name>\n";
        for (int n = 0; n < 40; ++n) {
            // A linear congruential step; the unsigned arithmetic wraps at 32 bits by definition.
            // From seed 1 the next seed is 1103527590, so the first event written has the value
            // 27590. Varied digits keep gzip from shrinking the repeated markup to almost nothing.
            seed = seed * 1103515245u + 12345u;
            xml += "<FloatEvent Time=\"" + std::to_string(n * 0.25) + "\" Value=\"" + std::to_string(seed % 100000) + "\" />\n";
        }
        // In a session that mentions the move, clips 0, 4, 8 and so on point into the old folder.
        // Clip 0 is among them, so a single track is enough for a mention.
        const std::string folder = mentionsMove && clip % 4 == 0 ? "/Volumes/Gigs/Old Songs/" : "/Volumes/Gigs/Songs/";
        xml += "<AudioClip><Name Value=\"Stem " + std::to_string(clip) + "\" /><SampleRef><FileRef><RelativePathType Value=\"1\" />"
               "<RelativePath Value=\"_MultiTracks/Stem " + std::to_string(clip) + ".wav\" /><Path Value=\"" + folder + "Song "
            + std::to_string(song) + "/_MultiTracks/Stem " + std::to_string(clip) + ".wav\" /></FileRef></SampleRef></AudioClip>\n</AudioTrack>\n";
        ++clip;
    }
    return xml + "</Tracks>\n</LiveSet>\n</Ableton>\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int songs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const size_t kilobytes = argc > 2 ? size_t(std::atoi(argv[2])) : 300;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    // The fourth argument names the parent folder. QTemporaryDir replaces the XXXXXX with a unique
    // ending and removes the folder when main returns.
    QTemporaryDir tmp(argc > 4 ? QString::fromLocal8Bit(argv[4]) + "/bench-XXXXXX" : QDir::tempPath() + "/bench-XXXXXX");
    const QString root = tmp.path() + "/Songs";

    uint32_t seed = 1;
    QStringList sessions;
    qint64 compressed = 0;
    // Songs 0, 10, 20 and so on mention the moved folder, which makes 100 of the default 1000.
    for (int i = 0; i < songs; ++i) {
        const QString folder = root + QString("/Song %1/Song %1 Project").arg(i);
        QDir().mkpath(folder);
        const std::string xml = session(i, kilobytes, i % 10 == 0, seed);
        const QByteArray gz = tressom::deflateGzip(xml.data(), xml.size());
        compressed += gz.size();
        sessions << folder + QString("/Song %1.als").arg(i);
        tressom::writeFileAtomically(sessions.last(), gz);
    }
    std::printf("%d sessions, %zu kB of XML each, %.1f MB compressed in all\n", songs, kilobytes, compressed / 1e6);

    double bare = 1e9, rewrite = 1e9;
    size_t listed = 0;
    for (int r = 0; r < runs; ++r) {
        // The baseline does the reading and inflating that any look into a session needs. An empty
        // result aborts the bench, so a failed inflate can't pass for a fast run.
        bare = std::min(bare, seconds([&] {
            for (const QString& s : sessions) {
                const std::optional<QByteArray> bytes = tressom::readFile(s);
                const std::string xml = tressom::inflateAuto(bytes->constData(), size_t(bytes->size()));
                if (xml.empty())
                    std::abort();
            }
        }));
        // The old prefix is the one session() writes for moved clips. With apply off the sessions
        // stay as generated, so every run plans over the same input, and the count printed is the
        // last run's.
        rewrite = std::min(rewrite, seconds([&] {
            listed = SongLayout::rewriteMovedPaths(root, { { "/Volumes/Gigs/Old Songs", "/Volumes/Gigs/Songs" } }, false).size();
        }));
    }
    // Both times are the best of their runs. The target is only printed beside the ratio and
    // doesn't affect the exit code.
    std::printf("bare read and inflate: %.3f s\nrewriteMovedPaths (plan): %.3f s, %zu sessions listed\nratio: %.2f (target at most 1.5)\n",
        bare, rewrite, listed, rewrite / bare);
    return 0;
}
