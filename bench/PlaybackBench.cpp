// Playback model benchmark: a set built once from generated songs (the songs and running order of
// bench_set_build), then one load of it on this thread against the playback model of the loaded
// document: time (best of three for the model) and heap held by each. Not a test: run it by hand.
//
//   bench_playback [songs=25] [folder]
#include "setbuild/SetlistBuilder.h"
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "document/SetItem.h"
#include "support/PlaybackEquivalence.h"
#include "support/PlaybackModel.h"
#include "transfer/SetCard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>

#include "BenchArguments.h"
#include "SetBuildOrder.h"
#include "SongGenerator.h"

namespace {

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Bytes the allocator hands out now: what a structure holds, apart from pages kept for reuse.
double heapMB()
{
    return double(mallinfo2().uordblks) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = countArgument(argc, argv, 1, 25);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 2, temporary);

    std::vector<QString> songs;
    for (int i = 0; i < count; ++i) {
        Extras extras;
        extras.sectionsLane = true;
        songs.push_back(benchSongPath(folder, i));
        writeGzip(songs.back(), songXML(i, extras));
        writeCard(songs.back());
    }
    const QString templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    writeGzip(templatePath, templateXML());
    const QString output = QDir(folder).filePath(QStringLiteral("Built/Built.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const auto building = std::chrono::steady_clock::now();
    const std::vector<SetItem> order = benchRunningOrderOfSets(songs);
    SetlistBuilder::build(order, output, benchMergeOptions(templatePath), std::nullopt, QDir(folder).filePath(QStringLiteral("Work")),
        LiveVersion::live12, {}, std::nullopt, SetlistBuilder::Services::standard());
    std::printf("built a set of %d songs (%.1f MB gzip) in %.2f s\n", count, QFileInfo(output).size() / 1e6, seconds(building));

    malloc_trim(0);
    const double heapBefore = heapMB();
    const double rssBefore = currentMB();
    const auto loading = std::chrono::steady_clock::now();
    const double loadCpu = threadCpuSeconds();
    auto document = std::make_unique<ALSDocument>(output);
    const double load = seconds(loading);
    const double loadThread = threadCpuSeconds() - loadCpu;
    const double documentMB = heapMB() - heapBefore;
    const double documentRss = currentMB() - rssBefore;

    // The model, measured apart from the document; the best of three times.
    double model = 1e9;
    double modelThread = 1e9;
    double modelMB = 0;
    double modelRss = 0;
    size_t segments = 0;
    size_t tracks = 0;
    size_t files = 0;
    size_t notes = 0;
    for (int round = 0; round < 3; ++round) {
        malloc_trim(0);
        const double before = heapMB();
        const double rss = currentMB();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadCpuSeconds();
        std::optional<playback::PlaybackModel> built = playback::PlaybackModel::fromDocument(*document, output);
        model = std::min(model, seconds(start));
        modelThread = std::min(modelThread, threadCpuSeconds() - cpu);
        modelMB = heapMB() - before;
        modelRss = currentMB() - rss;
        segments = built->segments().size();
        tracks = built->tracks().size();
        files = built->files().size();
        notes = built->notes().size();
    }

    std::printf("load (one thread): %.3f s (thread CPU %.3f s), document heap %.1f MB (resident %.1f MB more)\n", load, loadThread,
        documentMB, documentRss);
    std::printf("model: %.3f s (thread CPU %.3f s), heap %.2f MB (resident %.2f MB more); %zu tracks, %zu segments, %zu sample files, "
                "%zu notes\n",
        model, modelThread, modelMB, modelRss, tracks, segments, files, notes);
    std::printf("model / load: %.3f time (thread CPU %.3f), %.4f memory\n", model / load, modelThread / loadThread, modelMB / documentMB);

    // The equivalence as the check mode runs it: the set card's songs, each song's model, the
    // comparison. Its time per song should not grow with the number of songs.
    SetCard::writeCardFile(order, QStringLiteral("Bench"), QFileInfo(output).absolutePath());
    std::string error;
    const std::optional<playback::ProjectChoices> choices = playback::choicesOfProject(QFileInfo(output).absolutePath(), &error);
    if (!choices) {
        std::printf("equivalence: %s\n", error.c_str());
        return 1;
    }
    const playback::PlaybackModel builtModel = playback::PlaybackModel::fromDocument(*document, output);
    const auto comparing = std::chrono::steady_clock::now();
    const double compareCpu = threadCpuSeconds();
    const playback::Report report = playback::checkEquivalence(builtModel, choices->choices);
    const double compare = seconds(comparing);
    std::printf("equivalence of %zu songs: %.3f s (thread CPU %.3f s), %.4f s per song; %zu findings, %zu notes\n",
        choices->choices.songs.size(), compare, threadCpuSeconds() - compareCpu, compare / double(std::max<size_t>(1, choices->choices.songs.size())),
        report.findings.size(), report.notes.size());
    std::fputs(report.text().c_str(), stdout);
    return 0;
}
