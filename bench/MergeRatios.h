#pragma once
// The figures a merge is judged by, measured in one run so that machine noise cancels: the merge's
// wall and CPU time (user and system, every thread), its peak RSS, the built XML's size and
// SHA-256; the parallel and single-thread floors of its inputs (each file inflated, parsed,
// serialised and deflated once, on as many threads as the process may run on, or on one); and,
// for each song count, the merge paired run by run with the project's own load and save of the
// same inputs, wall and CPU, and its peak RSS against the XML it built. Included once, after
// SongGenerator.h.
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "foundation/FreeMemory.h"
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

// Wall and CPU seconds (user and system, every thread of the process) of some work.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

template <class Work>
Cost costOf(Work&& work)
{
    const double cpu = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return { seconds(start), processCpuSeconds() - cpu };
}

// The project's own load and save of every input, one after the other, as the application saves.
// It starts from the memory state each merge starts from, the free memory given back: run on the
// pages the merge before it left, it would be spared the page faults the merge pays.
Cost ownLoadSave(const std::vector<QString>& inputs, const QString& scratchFolder)
{
    const QString scratch = QDir(scratchFolder).filePath(QStringLiteral("own.als"));
    tressom::releaseFreeMemory();
    return costOf([&] {
        for (const QString& input : inputs) {
            ALSDocument document(input);
            document.save(scratch);
        }
    });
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
// the inputs: the built set of all `count` songs against the floors of its inputs, then for each
// of `counts` the merge of the first n songs paired run by run with the project's own load and
// save of the same inputs (`inputs(n)`), wall and CPU, and its peak RSS against the XML it built
// (`outputOf(n)`). `step` names what is timed ("merge", "build").
template <class Merge, class Inputs, class OutputOf>
void printRatios(const char* what, int count, int runs, Inputs&& inputs, OutputOf&& outputOf, const QString& scratchFolder, Merge&& merge,
    const std::vector<int>& counts, const char* step = "merge")
{
    auto once = [&](int n) {
        MergeRun run;
        resetPeak();
        const Cost cost = costOf([&] { merge(n); });
        run.wall = cost.wall;
        run.cpu = cost.cpu;
        run.peakMB = peakMB();
        return run;
    };
    const size_t cores = tressom::usableCores();
    const MergeRun cold = once(count);
    // No runs asked: one merge alone, for a profiler.
    if (runs <= 0) {
        std::printf("%s: %s of %d songs on %zu cores: wall %.2f s, CPU %.2f s, peak RSS %.0f MB\n", what, step, count, cores, cold.wall,
            cold.cpu, cold.peakMB);
        return;
    }
    // The built XML is let go of once hashed: held, it would count in every peak measured after.
    const QByteArray hash = [&] {
        const std::string xml = inflatedFile(outputOf(count));
        return QCryptographicHash::hash(QByteArrayView(xml.data(), qsizetype(xml.size())), QCryptographicHash::Sha256).toHex();
    }();
    std::vector<double> parallel, single;
    for (int r = 0; r < runs; ++r) {
        parallel.push_back(floorSeconds(inputs(count), cores, scratchFolder));
        single.push_back(floorSeconds(inputs(count), 1, scratchFolder));
    }
    std::printf("%s on %zu cores: %s of %d songs cold: wall %.2f s, CPU %.2f s, peak RSS %.0f MB\n", what, cores, step, count, cold.wall,
        cold.cpu, cold.peakMB);
    std::printf("  floors of the %d songs' inputs (each inflated, parsed, written and deflated once, median of %d): on %zu threads "
                "%.2f s, on one %.2f s\n",
        count, runs, cores, medianOf(parallel), medianOf(single));
    std::printf("  SHA-256 of the built XML of %d songs: %s\n", count, hash.constData());
    std::printf("  median of %d runs, each %s paired with the own load and save of its inputs:\n", runs, step);
    std::printf("    %5s %14s %14s %14s %14s %8s %10s %10s %8s\n", "songs", (std::string(step) + " wall").c_str(),
        (std::string(step) + " CPU").c_str(), "own wall", "own CPU", "wall x", "CPU x", "peak MB", "built MB");
    for (int n : counts) {
        if (n > count)
            continue;
        std::vector<double> walls, cpus, ownWalls, ownCpus, wallRatios, cpuRatios, peaks;
        for (int r = 0; r < runs; ++r) {
            const MergeRun m = once(n);
            const Cost own = ownLoadSave(inputs(n), scratchFolder);
            walls.push_back(m.wall);
            cpus.push_back(m.cpu);
            ownWalls.push_back(own.wall);
            ownCpus.push_back(own.cpu);
            wallRatios.push_back(m.wall / own.wall);
            cpuRatios.push_back(m.cpu / own.cpu);
            peaks.push_back(m.peakMB);
        }
        const double builtMB = double(inflatedFile(outputOf(n)).size()) / 1e6;
        std::printf("    %5d %14.2f %14.2f %14.2f %14.2f %8.2f %10.2f %10.0f %8.1f  (peak / built XML %.2f)\n", n, medianOf(walls),
            medianOf(cpus), medianOf(ownWalls), medianOf(ownCpus), medianOf(wallRatios), medianOf(cpuRatios), medianOf(peaks), builtMB,
            medianOf(peaks) / builtMB);
    }
}

} // namespace
