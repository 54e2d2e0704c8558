// Merge benchmark: generates song sets of 3–5 MB of XML each (thousands of MIDI notes, many
// clips with warp markers, automation), merges them onto a template and reports the wall time
// and peak memory, next to the bare cost of the same input (inflate + parse + serialise +
// deflate of every song). Also merges the first 5 and 10 songs, so that growth in the number of
// songs shows. The preview mode instead times the template preview of the songs against one
// parse of them. The passes mode merges onto a grouped template whose tracks the songs share
// (every overlap a crossfade), every other song transposed, with MIDI clicks, grooves and about
// 40 audio clips a song over 40 generated WAVs; it times the set-up, the song passes and the
// global passes and counts the sample files opened. The heavy mode merges songs as heavy as
// produced songs (8–12 MB of XML each), the produced mode songs shaped as a heavy real song
// (plug-ins with their saved state, several hundred clips; see producedSongXML) and the real mode
// the largest real set of TRESSOM_REAL_SETS once per song; each prints the merge against the
// floors of its own inputs and, for 5, 10, 25 and 50 songs, against the own load and save of
// its inputs, wall and CPU, with its peak memory against the XML it built (see MergeRatios.h),
// and how the songs' element counts compare with the real sets'. With --cores, the mode named
// after it runs three times: on one core, on two and on all (taskset). Not a test: run it by hand.
//
//   bench_merge [--preview | --passes | --heavy | --produced | --real] [songs=25] [folder] [runs=5; 0: one merge alone, to profile]
//   bench_merge --cores (--heavy | --produced | --real) [songs=25] [folder] [runs=5]
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"
#include "merger/MergeDriver.h"
#include "merger/MergeState.h"
#include "merger/SongReaders.h"
#include "support/TestAudio.h"
#include "support/XmlTextWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <sched.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <zlib.h>

#include "BenchArguments.h"
#include "SongGenerator.h"
#include "MergeRatios.h"

namespace {

// The fatal findings of the Live 12 check of a built set, each, and their number.
void printFatalFindings(const QString& output)
{
    int fatal = 0;
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(output, LiveVersion::live12))
        if (v.fatal) {
            ++fatal;
            std::printf("  fatal: %s: %s\n", qPrintable(v.rule), qPrintable(v.detail));
        }
    std::printf("fatal findings of the Live 12 check: %d\n", fatal);
}

int previewBench(const std::vector<QString>& songs, const QString& templatePath)
{
    std::vector<ALSMerger::SongSpec> specs;
    for (size_t i = 0; i < songs.size(); ++i)
        specs.push_back(ALSMerger::SongSpec(songs[i], 0, QStringLiteral("Song %1").arg(i + 1), std::nullopt, SongTransition::gap(1)));
    size_t rows = 0;
    auto parseAll = [&] {
        for (const QString& song : songs)
            ALSDocument document(song);
    };
    auto preview = [&] {
        std::optional<ALSMerger::TemplatePreview> p = ALSMerger::templatePreview(templatePath, specs, {}, false);
        rows = p ? p->rows.size() : 0;
    };
    // The first runs pay for the allocator's first touch of its memory; the rounds after one
    // untimed run of each are interleaved and the best of each kept, as other work on the
    // machine only ever adds time.
    parseAll();
    preview();
    double bestParse = 1e300;
    double bestPreview = 1e300;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        parseAll();
        bestParse = std::min(bestParse, seconds(start));
        start = std::chrono::steady_clock::now();
        preview();
        bestPreview = std::min(bestPreview, seconds(start));
    }
    std::printf("one parse of %zu songs: %.3f s\n", songs.size(), bestParse);
    std::printf("template preview of %zu songs: %.3f s (%zu rows), %.2f x the parse; peak RSS %.0f MB\n", songs.size(),
                bestPreview, rows, bestPreview / bestParse, peakKB() / 1024.0);
    return 0;
}

// One merge through the driver's three stages, each timed (wall, CPU); the sample files it opened.
struct StagedMerge {
    std::pair<double, double> setUp;
    std::vector<std::pair<double, double>> songPasses;
    std::pair<double, double> globalPasses;
    std::pair<double, double> save;
    std::pair<double, double> total;
    int64_t filesOpened = 0;
};

StagedMerge stagedMerge(const ALSMerger::MergeRequest& request)
{
    using namespace ALSMerger::driver;
    StagedMerge timing;
    const Span whole;
    MergeState state;
    state.options = request;
    state.leftOut.resize(request.songs.size());
    Span span;
    setUp(state);
    timing.setUp = span.elapsed();
    for (size_t i = state.baseIsFirstSong ? 1 : 0; i < state.options.songs.size(); ++i) {
        span = Span();
        songPass(state, i);
        timing.songPasses.push_back(span.elapsed());
    }
    span = Span();
    globalPasses(state);
    timing.globalPasses = span.elapsed();
    span = Span();
    state.document->save(request.output);
    timing.save = span.elapsed();
    timing.filesOpened = state.sampleLengths.filesOpened();
    timing.total = whole.elapsed();
    return timing;
}

// Mean wall and CPU seconds of some song passes.
std::pair<double, double> meanOf(std::vector<std::pair<double, double>>::const_iterator from,
                                 std::vector<std::pair<double, double>>::const_iterator to)
{
    std::pair<double, double> sum;
    for (auto it = from; it != to; ++it) {
        sum.first += it->first;
        sum.second += it->second;
    }
    const double n = std::max<double>(1, double(to - from));
    return { sum.first / n, sum.second / n };
}

int passesBench(const std::vector<QString>& songs, const QString& templatePath, const QString& folder, const Extras& extras)
{
    auto run = [&](int n, const char* state) {
        ALSMerger::MergeRequest r;
        r.liveVersion = LiveVersion::live12;
        r.routing = OutputRouting::standard();
        r.templatePath = templatePath;
        r.templateSharesTracks = true;
        r.output = QDir(folder).filePath(QStringLiteral("Built%1.als").arg(n));
        for (int i = 0; i < n; ++i)
            r.songs.push_back(ALSMerger::SongSpec(songs[size_t(i)], i % 2 ? 2 : 0, QStringLiteral("Song %1").arg(i + 1), std::nullopt,
                                                  i % 3 == 2 ? SongTransition::overlap(1, true) : SongTransition::gap(1)));
        std::set<std::string> samples;
        for (int i = 0; i < n; ++i)
            for (int slot = 0; slot < 7; ++slot)
                samples.insert(extras.wavs[size_t(i * 7 + slot) % extras.wavs.size()]);
        const StagedMerge t = stagedMerge(r);
        const auto& passes = t.songPasses;
        const long edge = long(std::min<size_t>(5, passes.size()));
        const auto all = meanOf(passes.begin(), passes.end());
        const auto first = meanOf(passes.begin(), passes.begin() + edge);
        const auto last = meanOf(passes.end() - edge, passes.end());
        std::printf("passes merge of %d songs, %s (wall / CPU s): total %.2f / %.2f (%.3f / %.3f per song); set-up %.2f / %.2f; "
                    "song passes %.2f / %.2f (first %ld %.3f / %.3f each, last %ld %.3f / %.3f each); global passes %.2f / %.2f; save "
                    "%.2f / %.2f\n",
                    n, state, t.total.first, t.total.second, t.total.first / n, t.total.second / n, t.setUp.first, t.setUp.second,
                    all.first * double(passes.size()), all.second * double(passes.size()), edge, first.first, first.second, edge,
                    last.first, last.second, t.globalPasses.first, t.globalPasses.second, t.save.first, t.save.second);
        std::printf("  %lld sample files opened (the songs use %zu); peak RSS %.0f MB\n", static_cast<long long>(t.filesOpened),
                    samples.size(), peakKB() / 1024.0);
        printFatalFindings(r.output);
    };
    // The full size first, while the process is cold (its memory not yet touched); then the
    // smaller ones and the full size again, warm, for the growth with the song count.
    const int count = int(songs.size());
    run(count, "cold");
    for (int n : { 5, 10 })
        if (n < count)
            run(n, "warm");
    if (count > 5)
        run(count, "warm");
    return 0;
}

// The real sets of TRESSOM_REAL_SETS, else of the shared fixtures beside the source tree.
std::vector<QString> realSets()
{
    QString folder = qEnvironmentVariable("TRESSOM_REAL_SETS");
    if (folder.isEmpty())
        folder = QStringLiteral(TRESSOM_SOURCE_DIR "/../shared/fixtures/real-sets");
    std::vector<QString> sets;
    QDirIterator it(folder, { QStringLiteral("*.als") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sets.push_back(it.next());
    std::sort(sets.begin(), sets.end());
    return sets;
}

enum class Profile { heavy, produced, real };

// The heavy, produced or real profile: the songs' element counts beside the real sets', then the
// ratios.
int heavyBench(Profile profile, int count, int runs, const QString& folder)
{
    const bool real = profile == Profile::real;
    const auto songXML = [profile](int i) { return profile == Profile::produced ? producedSongXML(i) : heavySongXML(i); };
    const char* what = real ? "real" : profile == Profile::produced ? "produced" : "heavy";
    const std::vector<QString> reals = realSets();
    std::printf("element counts (the %s profile's first songs and every real set):\n", real ? "heavy" : what);
    for (int i = 0; i < 3; ++i)
        printCounts(qPrintable(QStringLiteral("%1 song %2").arg(QLatin1String(real ? "heavy" : what)).arg(i + 1)), countElements(songXML(i)));
    QString largest;
    size_t largestSize = 0;
    for (const QString& set : reals) {
        const std::string xml = inflatedFile(set);
        printCounts(qPrintable(QFileInfo(set).fileName()), countElements(xml));
        if (xml.size() > largestSize) {
            largestSize = xml.size();
            largest = set;
        }
    }
    if (real && largestSize < 1000000) {
        std::printf("real: no real set of 1 MB of XML or more in the real sets; skipped\n");
        return 0;
    }

    const auto begin = std::chrono::steady_clock::now();
    std::vector<QString> songs;
    double xmlBytes = 0;
    double gzipBytes = 0;
    for (int i = 0; i < count; ++i) {
        songs.push_back(QDir(folder).filePath(QStringLiteral("Song %1.als").arg(i + 1, 2, 10, QLatin1Char('0'))));
        if (real) {
            QFile::remove(songs.back());
            QFile::copy(largest, songs.back());
            xmlBytes += double(largestSize);
            gzipBytes += double(QFileInfo(largest).size());
        } else {
            const std::string xml = songXML(i);
            xmlBytes += double(xml.size());
            writeGzip(songs.back(), xml);
            gzipBytes += double(QFileInfo(songs.back()).size());
        }
    }
    const QString templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    writeGzip(templatePath, templateXML());
    std::printf("%s: %d songs, %.1f MB of XML (%.2f MB per song, %.1f to 1 compressed) in %.2f s\n",
        real ? qPrintable(QFileInfo(largest).fileName()) : what, count, xmlBytes / 1e6, xmlBytes / 1e6 / count, xmlBytes / std::max(1.0, gzipBytes),
        seconds(begin));

    const QString output = QDir(folder).filePath(QStringLiteral("Built.als"));
    // The first n songs onto the template, every third overlapping the one before.
    auto request = [&](int n, const QString& to) {
        ALSMerger::MergeRequest r;
        r.liveVersion = LiveVersion::live12;
        r.routing = OutputRouting::standard();
        r.templatePath = templatePath;
        r.output = to;
        for (int i = 0; i < n; ++i)
            r.songs.push_back(ALSMerger::SongSpec(songs[size_t(i)], 0, QStringLiteral("Song %1").arg(i + 1), std::nullopt,
                                                  i % 3 == 2 ? SongTransition::overlap(1, true) : SongTransition::gap(1)));
        return r;
    };
    const auto outputOf = [&](int n) { return n == count ? output : QDir(folder).filePath(QStringLiteral("Built%1.als").arg(n)); };
    auto merge = [&](int n) { ALSMerger::merge(request(n, outputOf(n))); };
    const auto inputs = [&](int n) {
        std::vector<QString> first(songs.begin(), songs.begin() + n);
        first.push_back(templatePath);
        return first;
    };
    printRatios(what, count, runs, inputs, outputOf, folder, merge, { 5, 10, 25, 50 });
    if (runs > 0) {
        // Where the time goes: the driver's stages of one more merge, each timed apart.
        const StagedMerge t = stagedMerge(request(count, QDir(folder).filePath(QStringLiteral("Staged.als"))));
        double passes = 0;
        for (const auto& pass : t.songPasses)
            passes += pass.first;
        std::printf("  stages (wall / CPU s, songs read on this thread): set-up %.2f / %.2f; song passes %.2f; global passes "
                    "%.2f / %.2f; save %.2f / %.2f; total %.2f\n",
            t.setUp.first, t.setUp.second, passes, t.globalPasses.first, t.globalPasses.second, t.save.first, t.save.second,
            t.total.first);
    }
    printFatalFindings(output);
    return 0;
}

} // namespace

// The rest of the command line run again on one core, on two and on all the process may use,
// through taskset; each run prints its own figures.
int onEachCoreCount(int argc, char** argv)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
    std::vector<size_t> counts { 1, 2, cpus.size() };
    counts.erase(std::remove_if(counts.begin(), counts.end(), [&](size_t n) { return n > cpus.size(); }), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    int status = 0;
    for (const size_t n : counts) {
        QStringList list;
        for (size_t k = 0; k < n; ++k)
            list << QString::number(cpus[k]);
        QStringList arguments { QStringLiteral("-c"), list.join(QLatin1Char(',')), QCoreApplication::applicationFilePath() };
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        std::printf("==== on %zu core%s (taskset -c %s)\n", n, n == 1 ? "" : "s", qPrintable(list.join(QLatin1Char(','))));
        std::fflush(stdout);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QStringLiteral("taskset"), arguments);
        if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            std::printf("the run on %zu cores failed\n", n);
            status = 1;
        }
    }
    return status;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--cores")
        return onEachCoreCount(argc - 1, argv + 1);
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool previewMode = mode == "--preview";
    const bool passesMode = mode == "--passes";
    const bool heavyMode = mode == "--heavy";
    const bool producedMode = mode == "--produced";
    const bool realMode = mode == "--real";
    if (previewMode || passesMode || heavyMode || producedMode || realMode) {
        --argc;
        ++argv;
    }
    const int count = countArgument(argc, argv, 1, 25);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 2, temporary);
    if (heavyMode || producedMode || realMode)
        return heavyBench(realMode ? Profile::real : producedMode ? Profile::produced : Profile::heavy, count,
                          argc > 3 ? std::max(0, std::atoi(argv[3])) : 5, folder);

    auto begin = std::chrono::steady_clock::now();
    Extras extras;
    extras.on = passesMode;
    if (passesMode)
        // 12 to 36 s at 8 kHz: the shorter ones run out under their clips' warp markers.
        for (int w = 0; w < 40; ++w)
            extras.wavs.push_back(
                testsupport::writeWav(QDir(folder).filePath(QStringLiteral("Samples/Sample %1.wav").arg(w + 1, 2, 10, QLatin1Char('0'))),
                                      12.0 + (w % 5) * 6.0)
                    .toStdString());
    std::vector<QString> songs;
    double xmlBytes = 0;
    for (int i = 0; i < count; ++i) {
        const std::string xml = songXML(i, extras);
        xmlBytes += double(xml.size());
        songs.push_back(QDir(folder).filePath(QStringLiteral("Song %1.als").arg(i + 1, 2, 10, QLatin1Char('0'))));
        writeGzip(songs.back(), xml);
    }
    const QString templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    writeGzip(templatePath, templateXML(passesMode));
    std::printf("generated %d songs, %.1f MB of XML (%.2f MB per song) in %.2f s; peak RSS %.0f MB\n", count, xmlBytes / 1e6,
                xmlBytes / 1e6 / count, seconds(begin), peakKB() / 1024.0);
    if (previewMode)
        return previewBench(songs, templatePath);
    if (passesMode)
        return passesBench(songs, templatePath, folder, extras);

    auto mergeSongs = [&](int n, const QString& output) {
        ALSMerger::MergeRequest r;
        r.liveVersion = LiveVersion::live12;
        r.routing = OutputRouting::standard();
        r.templatePath = templatePath;
        r.output = output;
        for (int i = 0; i < n; ++i)
            r.songs.push_back(ALSMerger::SongSpec(songs[size_t(i)], 0, QStringLiteral("Song %1").arg(i + 1), std::nullopt,
                                                  i % 3 == 2 ? SongTransition::overlap(1, true) : SongTransition::gap(1)));
        auto start = std::chrono::steady_clock::now();
        ALSMerger::merge(r);
        return seconds(start);
    };

    const QString output = QDir(folder).filePath(QStringLiteral("Built.als"));
    const double mergeTime = mergeSongs(count, output);
    const long mergePeak = peakKB();
    std::printf("merge of %d songs, cold: %.2f s (%.3f s per song); peak RSS %.0f MB; output %.1f MB gzip\n", count, mergeTime,
                mergeTime / count, mergePeak / 1024.0, QFileInfo(output).size() / 1e6);
    printFatalFindings(output);

    for (int n : { 5, 10 })
        if (n < count) {
            const double t = mergeSongs(n, QDir(folder).filePath(QStringLiteral("Built%1.als").arg(n)));
            // Warm: the process already holds the memory the first merge touched.
            std::printf("merge of %d songs, warm: %.2f s (%.3f s per song)\n", n, t, t / n);
        }

    auto bare = std::chrono::steady_clock::now();
    const QString scratch = QDir(folder).filePath(QStringLiteral("scratch.als"));
    for (const QString& song : songs) {
        ALSDocument document(song);
        document.save(scratch);
    }
    const double bareTime = seconds(bare);
    // The same with the deflate on this thread: what one core does for the files alone.
    const auto single = std::chrono::steady_clock::now();
    for (const QString& song : songs)
        saveOnOneThread(ALSDocument(song), scratch);
    const double singleTime = seconds(single);
    std::printf("bare cost (inflate + parse + serialise + deflate of every song, deflating on %u threads): %.2f s; cold merge "
                "%.2f x that\n",
        tressom::GzipStream::defaultThreads(), bareTime, mergeTime / bareTime);
    std::printf("single-thread bare cost (the same, deflating on this thread): %.2f s; cold merge %.2f x that\n", singleTime,
        mergeTime / singleTime);
    return 0;
}
