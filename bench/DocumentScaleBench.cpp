// Document scale benchmark: the shipped Live 12 set template with N minimal audio tracks added,
// for N = 1,000 / 10,000 / 100,000 / 1,000,000. For each it times the load of the .als file,
// xmlText and the save, per track, against a bare pugixml parse of the same text; then checks
// that the cost per track grows by at most 1.5x from the smallest set to the largest and that
// xmlText stays within 2x of the bare parse. The same set saved as plain XML loads at least as
// fast as its gzip twin, and its load's peak memory is no higher. Not a test: run it by hand on an
// optimised build.
//
//   bench_document_scale [largest track count=1000000] [runs=3] [folder]
#include "BenchArguments.h"
#include "document/ALSDocument.h"
#include "document/Compression.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The template's text with `count` audio tracks of a few elements each in its track list.
std::string setWithTracks(const std::string& templateXml, size_t count)
{
    const std::string emptyList = "<Tracks />";
    const size_t empty = templateXml.find(emptyList);
    const size_t open = empty != std::string::npos ? empty : templateXml.find("<Tracks>");
    if (open == std::string::npos)
        return {};
    std::string tracks;
    tracks.reserve(count * 110);
    for (size_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(100000 + i);
        tracks += "\n\t\t\t<AudioTrack Id=\"" + id + "\">\n\t\t\t\t<Name>\n\t\t\t\t\t<EffectiveName Value=\"Track " + id
                  + "\" />\n\t\t\t\t</Name>\n\t\t\t</AudioTrack>";
    }
    std::string xml = templateXml.substr(0, open);
    xml += "<Tracks>";
    if (empty != std::string::npos) {
        xml += tracks + "\n\t\t</Tracks>";
        xml += templateXml.substr(empty + emptyList.size());
    } else {
        // The template's own tracks stay first.
        const size_t close = templateXml.find("</Tracks>", open);
        const size_t lastBreak = templateXml.rfind('\n', close);
        xml += templateXml.substr(open + 8, lastBreak - open - 8) + tracks + templateXml.substr(lastBreak);
    }
    return xml;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long long statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atoll(line.c_str() + field.size() + 1);
    return -1;
}

// How far the resident size rose above where it stood while the load ran, in MB; -1 when the
// kernel does not let the peak be reset. The freed heap is given back first, so each load
// starts from the same floor.
double loadPeakMegabytes(const QString& path)
{
    malloc_trim(0);
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    if (!reset)
        return -1;
    const long long before = statusKilobytes("VmRSS");
    {
        const ALSDocument document(path);
    }
    const long long peak = statusKilobytes("VmHWM");
    malloc_trim(0);
    return before < 0 || peak < 0 ? -1 : double(peak - before) / 1024.0;
}

struct Row {
    size_t tracks = 0;
    double megabytes = 0;
    double parse = 0, load = 0, text = 0, save = 0, plainLoad = 0; // seconds, the best of the runs
    double gzipPeak = 0, plainPeak = 0; // MB above the resident size before the load
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const size_t largest = size_t(countArgument(argc, argv, 1, 1000000, 1000));
    const int runs = countArgument(argc, argv, 2, 3);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 3, temporary);

    const std::string templateXml = ALSDocument(ZelkCore::requiredResource(QStringLiteral("SetTemplate.als"))).xmlText();
    std::vector<Row> rows;
    for (size_t tracks = 1000; tracks <= largest; tracks *= 10) {
        Row row;
        row.tracks = tracks;
        const std::string xml = setWithTracks(templateXml, tracks);
        if (xml.empty()) {
            std::fprintf(stderr, "The template has no track list.\n");
            return 1;
        }
        row.megabytes = double(xml.size()) / 1e6;
        const QString path = folder + QStringLiteral("/Scale.als");
        const QString saved = folder + QStringLiteral("/Saved.als");
        const QString plainPath = folder + QStringLiteral("/Scale plain.als");
        {
            const QByteArray gz = tressom::deflateGzip(xml.data(), xml.size());
            QFile file(path);
            QFile plain(plainPath);
            if (!file.open(QIODevice::WriteOnly) || file.write(gz) != gz.size() || !plain.open(QIODevice::WriteOnly)
                || plain.write(xml.data(), qint64(xml.size())) != qint64(xml.size())) {
                std::fprintf(stderr, "Couldn't write %s\n", qPrintable(path));
                return 1;
            }
        }
        row.gzipPeak = loadPeakMegabytes(path);
        row.plainPeak = loadPeakMegabytes(plainPath);
        row.parse = row.load = row.text = row.save = row.plainLoad = 1e300;
        for (int run = 0; run < runs; ++run) {
            auto start = std::chrono::steady_clock::now();
            {
                pugi::xml_document bare;
                bare.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi,
                                 pugi::encoding_utf8);
                row.parse = std::min(row.parse, seconds(start));
            }
            // Each twin is loaded alone, on the same heap.
            start = std::chrono::steady_clock::now();
            {
                const ALSDocument plain(plainPath);
                row.plainLoad = std::min(row.plainLoad, seconds(start));
            }
            start = std::chrono::steady_clock::now();
            const ALSDocument document(path);
            row.load = std::min(row.load, seconds(start));
            start = std::chrono::steady_clock::now();
            const std::string text = document.xmlText();
            row.text = std::min(row.text, seconds(start));
            if (text != xml) {
                std::fprintf(stderr, "%zu tracks: xmlText differs from the text loaded.\n", tracks);
                return 1;
            }
            start = std::chrono::steady_clock::now();
            document.save(saved);
            row.save = std::min(row.save, seconds(start));
        }
        rows.push_back(row);
        std::printf("%9zu tracks %8.1f MB   parse %6.3f us/track   load %6.3f   xmlText %6.3f   save %6.3f   (%.2f s in all)\n",
                    row.tracks, row.megabytes, 1e6 * row.parse / double(tracks), 1e6 * row.load / double(tracks),
                    1e6 * row.text / double(tracks), 1e6 * row.save / double(tracks), row.parse + row.load + row.text + row.save);
        std::fflush(stdout);
    }

    // Per track, the largest set against the smallest; xmlText against the bare parse.
    bool within = true;
    const Row& small = rows.front();
    const Row& large = rows.back();
    auto growth = [&](const char* what, double smallSeconds, double largeSeconds) {
        const double ratio = (largeSeconds / double(large.tracks)) / (smallSeconds / double(small.tracks));
        const bool ok = ratio <= 1.5;
        within = within && ok;
        std::printf("per track, %zu against %zu tracks: %-8s %5.2fx %s\n", large.tracks, small.tracks, what, ratio, ok ? "ok" : "OVER 1.5x");
    };
    growth("load", small.load, large.load);
    growth("xmlText", small.text, large.text);
    growth("save", small.save, large.save);
    for (const Row& row : rows) {
        const bool fast = row.plainLoad <= row.load;
        // Peaks within a megabyte are the same peak: the kernel counts whole pages.
        const bool lean = row.plainPeak < 0 || row.gzipPeak < 0 || row.plainPeak <= row.gzipPeak + 1.0;
        within = within && fast && lean;
        std::printf("%9zu tracks %8.1f MB: plain XML load %.3f s, gzip load %.3f s %s; peak above the floor %.1f MB plain, %.1f MB gzip %s\n",
                    row.tracks, row.megabytes, row.plainLoad, row.load, fast ? "ok" : "SLOWER THAN GZIP", row.plainPeak, row.gzipPeak,
                    lean ? "ok" : "MORE THAN GZIP");
    }
    for (const Row& row : rows) {
        const double ratio = row.text / row.parse;
        const bool ok = ratio <= 2.0;
        within = within && ok;
        std::printf("%9zu tracks: xmlText / parse %5.2fx %s\n", row.tracks, ratio, ok ? "ok" : "OVER 2x");
    }
    return within ? 0 : 2;
}
