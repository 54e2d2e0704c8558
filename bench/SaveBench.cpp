// Save benchmark: generates a Live-like set of about 100 MB of XML, loads it, and saves it
// with the document's own writer and, for comparison, with pugixml's printer into the same
// gzip stream (the way sets were saved before). Reports MB of XML per second for the whole save
// and for the serialisation alone, in processor time of the calling thread; then the save with
// deflate in one stream against deflate in blocks on worker threads, in wall time and processor
// time of the whole process, with the compressed sizes. Not a test: run it by hand on an
// optimised build.
//
//   bench_save [MB of XML=100] [runs=3] [folder]
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "support/XmlTextWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <time.h>

namespace {

using Writer = testsupport::XmlTextWriter;

std::string attr(const char* name, const std::string& value)
{
    return std::string(name) + "=\"" + testsupport::xmlEscape(value) + "\"";
}

void noteClip(Writer& w, int track, int clip, uint32_t& seed)
{
    w.open("MidiClip", attr("Id", std::to_string(clip)) + " " + attr("Time", std::to_string(clip * 16)));
    w.value("LomId", "0");
    w.value("Name", "Clip " + std::to_string(track) + "." + std::to_string(clip) + " \"verse\" & more");
    w.value("Annotation", "");
    w.open("Notes");
    w.open("KeyTracks");
    for (int key = 0; key < 8; ++key) {
        w.open("KeyTrack", attr("Id", std::to_string(key)));
        w.open("Notes");
        for (int n = 0; n < 40; ++n) {
            seed = seed * 1103515245u + 12345u;
            w.empty("MidiNoteEvent", attr("Time", std::to_string(n * 0.25)) + " " + attr("Duration", "0.25") + " "
                                         + attr("Velocity", std::to_string(60 + seed % 60)) + " " + attr("OffVelocity", "64") + " "
                                         + attr("NoteId", std::to_string(seed % 100000)));
        }
        w.close("Notes");
        w.value("MidiKey", std::to_string(36 + key));
        w.close("KeyTrack");
    }
    w.close("KeyTracks");
    w.close("Notes");
    w.close("MidiClip");
}

void envelope(Writer& w, int id, uint32_t& seed)
{
    w.open("AutomationEnvelope", attr("Id", std::to_string(id)));
    w.open("EnvelopeTarget");
    w.value("PointeeId", std::to_string(1000 + id));
    w.close("EnvelopeTarget");
    w.open("Automation");
    w.open("Events");
    for (int e = 0; e < 200; ++e) {
        seed = seed * 1103515245u + 12345u;
        w.empty("FloatEvent", attr("Id", std::to_string(e)) + " " + attr("Time", std::to_string(e)) + " "
                                  + attr("Value", std::to_string(double(seed % 1000) / 1000.0)));
    }
    w.close("Events");
    w.close("Automation");
    w.close("AutomationEnvelope");
}

std::string setXML(size_t targetBytes)
{
    Writer w;
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    w.open("Ableton", "MajorVersion=\"5\" MinorVersion=\"12.0_12049\" SchemaChangeCount=\"12\" Creator=\"Ableton Live 12.0.25\"");
    w.open("LiveSet");
    w.open("Tracks");
    uint32_t seed = 7;
    for (int track = 0; w.out.size() < targetBytes; ++track) {
        w.open("MidiTrack", attr("Id", std::to_string(track)));
        w.value("ViewData", R"({"push-instrument-selected-notes": [36], "push-note-repeat-rate": 0.5})");
        w.open("Name");
        w.value("EffectiveName", "Track " + std::to_string(track) + " <keys>");
        w.close("Name");
        w.open("Events");
        for (int clip = 0; clip < 8; ++clip)
            noteClip(w, track, clip, seed);
        w.close("Events");
        w.open("AutomationEnvelopes");
        w.open("Envelopes");
        for (int e = 0; e < 4; ++e)
            envelope(w, track * 4 + e, seed);
        w.close("Envelopes");
        w.close("AutomationEnvelopes");
        w.open("Buffer");
        w.line(std::string(80, 'A'));
        w.close("Buffer");
        w.close("MidiTrack");
    }
    w.close("Tracks");
    w.close("LiveSet");
    w.close("Ableton");
    return std::move(w.out);
}

// Processor time of this thread: on a busy machine the wall clock also counts the waits.
double elapsed(const std::function<void()>& run)
{
    auto now = [] {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double start = now();
    run();
    return now() - start;
}

// The best time of each of two ways, run in turns so that a busy machine treats both alike.
std::pair<double, double> bestOfTurns(const std::function<void()>& first, const std::function<void()>& second, int runs)
{
    double a = 1e9, b = 1e9;
    for (int i = 0; i < runs; ++i) {
        a = std::min(a, elapsed(first));
        b = std::min(b, elapsed(second));
    }
    return { a, b };
}

// The way a save was written before: pugixml's printer, declaration first, a final break.
struct PrintWriter : pugi::xml_writer {
    std::function<void(const char*, size_t)> sink;
    void write(const void* data, size_t size) override { sink(static_cast<const char*>(data), size); }
};

void printed(const ALSDocument& doc, const std::function<void(const char*, size_t)>& sink)
{
    PrintWriter writer;
    writer.sink = sink;
    const std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    writer.write(declaration.data(), declaration.size());
    for (pugi::xml_node n = doc.xml().first_child(); n; n = n.next_sibling())
        n.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    writer.write("\n", 1);
}

void savePrinted(const ALSDocument& doc, const QString& path)
{
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    tressom::GzipStream gzip([&](const char* data, size_t size) { file.write(data, qint64(size)); }, 1);
    printed(doc, [&](const char* data, size_t size) { gzip.write(data, size); });
    gzip.finish();
    file.commit();
}

// The document's own save with a chosen number of deflate threads (1: one stream, as before).
void saveWithThreads(const ALSDocument& doc, const QString& path, unsigned threads)
{
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    tressom::GzipStream gzip([&](const char* data, size_t size) { file.write(data, qint64(size)); }, threads);
    doc.writeXml([&](const char* data, size_t size) { gzip.write(data, size); });
    gzip.finish();
    file.commit();
}

// Wall and whole-process processor seconds of the best of some runs (by wall time).
std::pair<double, double> bestWall(const std::function<void()>& run, int runs)
{
    auto processTime = [] {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    std::pair<double, double> best { 1e9, 0 };
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processTime();
        run();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (wall < best.first)
            best = { wall, processTime() - cpu };
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const size_t megabytes = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 100;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir temporary;
    const QDir folder(argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path());
    const QString input = folder.filePath("input.als");

    std::string xml = setXML(megabytes * 1000 * 1000);
    const double mb = double(xml.size()) / 1e6;
    {
        const QByteArray gz = tressom::deflateGzip(xml.data(), xml.size());
        QSaveFile file(input);
        file.open(QIODevice::WriteOnly);
        file.write(gz);
        file.commit();
    }
    std::printf("generated %.1f MB of XML; best of %d runs\n", mb, runs);

    std::unique_ptr<ALSDocument> doc;
    double load = 1e9;
    for (int i = 0; i < runs; ++i)
        load = std::min(load, elapsed([&] { doc = ALSDocument::load(input); }));
    std::printf("load (inflate + parse):                             %7.1f MB/s  (%.2f s)\n", mb / load, load);

    size_t counted = 0;
    auto count = [&](const char*, size_t size) { counted += size; };
    const QString savedNew = folder.filePath("new.als");
    const QString savedOld = folder.filePath("old.als");
    auto compare = [&](const ALSDocument& d, const char* what) {
        std::printf("%s:\n", what);
        const auto [writeOnly, printOnly] = bestOfTurns([&] { d.writeXml(count); }, [&] { printed(d, count); }, runs * 3);
        std::printf("  serialise only, Live writer:                                   %7.1f MB/s  (%.3f s)\n", mb / writeOnly, writeOnly);
        std::printf("  serialise only, pugixml print:                                 %7.1f MB/s  (%.3f s)\n", mb / printOnly, printOnly);
        const auto [saveNew, saveOld] = bestOfTurns([&] { saveWithThreads(d, savedNew, 1); }, [&] { savePrinted(d, savedOld); }, runs);
        std::printf("  save (serialise + one-stream deflate + write), Live writer:   %7.1f MB/s  (%.2f s)\n", mb / saveNew, saveNew);
        std::printf("  save (serialise + one-stream deflate + write), pugixml print: %7.1f MB/s  (%.2f s)\n", mb / saveOld, saveOld);
    };
    compare(*doc, "the loaded set");
    // A tree copied from another document holds its own copies of the names and values, as a
    // merged set does; those are not read from the loaded text.
    pugi::xml_document copy;
    copy.append_copy(doc->root().node());
    const ALSDocument copied(std::move(copy));
    compare(copied, "the same set copied into a new document");

    std::printf("save of the loaded set, deflate in one stream or in %zu KB blocks (wall / processor s of all threads):\n",
                tressom::GzipStream::kBlockBytes >> 10);
    for (unsigned threads : { 1u, 2u, 4u, 8u }) {
        const auto [wall, cpu] = bestWall([&] { saveWithThreads(*doc, savedNew, threads); }, runs);
        std::printf("  %u thread%s %s %7.1f MB/s  (%.2f / %.2f s); %lld bytes gzip\n", threads, threads == 1 ? " " : "s",
                    threads == 1 ? "(one stream):  " : "(blocks):      ", mb / wall, wall, cpu, static_cast<long long>(QFileInfo(savedNew).size()));
    }
    const auto [wall, cpu] = bestWall([&] { doc->save(savedNew); }, runs);
    std::printf("  ALSDocument::save (%u threads):   %7.1f MB/s  (%.2f / %.2f s); %lld bytes gzip\n", tressom::GzipStream::defaultThreads(),
                mb / wall, wall, cpu, static_cast<long long>(QFileInfo(savedNew).size()));

    counted = 0;
    printed(*doc, count);
    std::printf("XML written: Live writer %.1f MB, pugixml print %.1f MB (Live writes \" />\")\n", mb, double(counted) / 1e6);

    const std::string back = doc->xmlText();
    std::printf("saved XML equals the generated XML: %s\n", back == xml ? "yes" : "no");
    return back == xml ? 0 : 1;
}
