#pragma once
// The figures a merge is judged by, measured in one run so that machine noise cancels: the merge's
// wall and CPU time (median of several runs, the first of them cold), its peak RSS, the built
// XML's size and SHA-256; the parallel floor of its inputs (each file inflated, parsed, serialised
// and deflated once, on as many threads as the process may run on), the single-thread floor and
// the project's own load and save of them; and the ratios. Included once, after SongGenerator.h.
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "foundation/ParallelWork.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <pugixml.hpp>
#include <sys/resource.h>

namespace {

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string inflatedFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return tressom::inflateAuto(bytes.constData(), size_t(bytes.size()));
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each input inflated, parsed, serialised and deflated once, spread over `threads` threads, each
// file's deflate on its own thread; the wall seconds.
double floorSeconds(const std::vector<QString>& inputs, size_t threads, const QString& scratchFolder)
{
    const auto start = std::chrono::steady_clock::now();
    tressom::forEachIndexInParallel(inputs.size(), threads, [&](size_t i) {
        saveOnOneThread(ALSDocument(inputs[i]), QDir(scratchFolder).filePath(QStringLiteral("floor-%1.als").arg(i % threads)));
    });
    return seconds(start);
}

// The project's own load and save of every input, one after the other, as the application saves.
double ownLoadSaveSeconds(const std::vector<QString>& inputs, const QString& scratchFolder)
{
    const auto start = std::chrono::steady_clock::now();
    const QString scratch = QDir(scratchFolder).filePath(QStringLiteral("own.als"));
    for (const QString& input : inputs) {
        ALSDocument document(input);
        document.save(scratch);
    }
    return seconds(start);
}

struct ElementCounts {
    double megabytes = 0;
    size_t elements = 0, attributes = 0, tracks = 0, devices = 0, envelopes = 0, clips = 0;
};

ElementCounts countElements(const std::string& xml)
{
    ElementCounts c;
    c.megabytes = double(xml.size()) / 1e6;
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size()))
        return c;
    struct Walker : pugi::xml_tree_walker {
        ElementCounts* c;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() != pugi::node_element)
                return true;
            ++c->elements;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                ++c->attributes;
            const std::string_view name = node.name();
            if (name == "AudioTrack" || name == "MidiTrack" || name == "GroupTrack" || name == "ReturnTrack")
                ++c->tracks;
            else if (name == "AutomationEnvelope")
                ++c->envelopes;
            else if (name == "AudioClip" || name == "MidiClip")
                ++c->clips;
            else if (name == "Devices")
                for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
                    c->devices += child.type() == pugi::node_element;
            return true;
        }
    } walker;
    walker.c = &c;
    document.traverse(walker);
    return c;
}

void printCounts(const char* what, const ElementCounts& c)
{
    const double mb = std::max(c.megabytes, 1e-9);
    std::printf("  %-34s %6.2f MB; per MB: elements %6.0f, attributes %6.0f, tracks %5.1f, devices %5.1f, envelopes %5.1f, clips %5.1f\n",
        what, c.megabytes, c.elements / mb, c.attributes / mb, c.tracks / mb, c.devices / mb, c.envelopes / mb, c.clips / mb);
}

struct MergeRun {
    double wall = 0;
    double cpu = 0;
    double peakMB = 0;
};

// Runs `merge(n)` for n songs `runs` times (the first cold) and prints every figure and ratio for
// the inputs `inputs(n)`; then the time per song for each of `counts`. `step` names what is timed
// ("merge", "build").
template <class Merge>
void printRatios(const char* what, int count, int runs, const std::vector<QString>& inputs, const QString& output,
    const QString& scratchFolder, Merge&& merge, const std::vector<int>& counts, const char* step = "merge")
{
    auto once = [&](int n) {
        MergeRun run;
        resetPeak();
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        merge(n);
        run.wall = seconds(start);
        run.cpu = processCpuSeconds() - cpu;
        run.peakMB = peakMB();
        return run;
    };
    std::vector<MergeRun> merges;
    for (int r = 0; r < std::max(runs, 1); ++r)
        merges.push_back(once(count));
    // No runs asked: one merge alone, for a profiler.
    if (runs <= 0) {
        std::printf("%s: %s of %d songs: wall %.2f s, CPU %.2f s, peak RSS %.0f MB\n", what, step, count, merges.front().wall,
            merges.front().cpu, merges.front().peakMB);
        return;
    }
    const std::string xml = inflatedFile(output);
    const QByteArray hash = QCryptographicHash::hash(QByteArrayView(xml.data(), qsizetype(xml.size())), QCryptographicHash::Sha256).toHex();

    const size_t cores = tressom::usableCores();
    std::vector<double> parallel, single, own;
    for (int r = 0; r < runs; ++r) {
        parallel.push_back(floorSeconds(inputs, cores, scratchFolder));
        single.push_back(floorSeconds(inputs, 1, scratchFolder));
        own.push_back(ownLoadSaveSeconds(inputs, scratchFolder));
    }
    std::vector<double> walls, cpus, peaks;
    for (const MergeRun& m : merges) {
        walls.push_back(m.wall);
        cpus.push_back(m.cpu);
        peaks.push_back(m.peakMB);
    }
    const double wall = medianOf(walls);
    const double builtMB = double(xml.size()) / 1e6;
    const double floor = medianOf(parallel);
    std::printf("%s: %s of %d songs, median of %d runs: wall %.2f s, CPU %.2f s (%.1f cores busy of %zu); cold run %.2f s\n", what,
        step, count, runs, wall, medianOf(cpus), medianOf(cpus) / wall, cores, merges.front().wall);
    std::printf("  parallel floor (%zu threads, each input once): %.2f s; single-thread floor %.2f s; own load and save %.2f s\n",
        cores, floor, medianOf(single), medianOf(own));
    std::printf("  %s / parallel floor %.2f; %s / own load and save %.2f; %s / single-thread floor %.2f\n", step, wall / floor, step,
        wall / medianOf(own), step, wall / medianOf(single));
    std::printf("  peak RSS %.0f MB (cold %.0f MB); built XML %.1f MB; peak RSS / built XML %.2f (cold %.2f)\n", medianOf(peaks),
        merges.front().peakMB, builtMB, medianOf(peaks) / builtMB, merges.front().peakMB / builtMB);
    std::printf("  SHA-256 of the built XML: %s\n", hash.constData());
    std::printf("  time per song (median of %d):\n", runs);
    for (int n : counts) {
        if (n > count)
            continue;
        std::vector<double> t;
        for (int r = 0; r < runs; ++r)
            t.push_back(once(n).wall);
        std::printf("    %3d songs: %.2f s, %.3f s per song\n", n, medianOf(t), medianOf(t) / n);
    }
}

} // namespace
