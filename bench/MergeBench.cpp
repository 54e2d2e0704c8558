// Merge benchmark: generates song sets of 3–5 MB of XML each (thousands of MIDI notes, many
// clips with warp markers, automation), merges them onto a template and reports the wall time
// and peak memory, next to the bare cost of the same input (inflate + parse + serialise +
// deflate of every song). Also merges the first 5 and 10 songs, so that growth in the number of
// songs shows. The preview mode instead times the template preview of the songs against one
// parse of them. Not a test: run it by hand.
//
//   bench_merge [--preview] [songs=25] [folder]
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"
#include "merger/MergeDriver.h"
#include "merger/SongReaders.h"
#include "support/XmlTextWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <zlib.h>

namespace {

using Writer = testsupport::XmlTextWriter;

std::string num(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

struct Song {
    Writer w;
    int64_t id = 100;
    int scenes = 8;
    std::string nextId() { return "Id=\"" + std::to_string(id++) + "\""; }
};

void target(Song& s, const char* name, int64_t fixedId = -1)
{
    s.w.open(name, fixedId >= 0 ? "Id=\"" + std::to_string(fixedId) + "\"" : s.nextId());
    s.w.value("LockEnvelope", "0");
    s.w.close(name);
}

void parameter(Song& s, const char* name, const std::string& manual, int64_t targetId = -1)
{
    s.w.open(name);
    s.w.value("LomId", "0");
    s.w.value("Manual", manual);
    target(s, "AutomationTarget", targetId);
    target(s, "ModulationTarget");
    s.w.close(name);
}

void routing(Song& s, const char* name, const std::string& target, const std::string& upper)
{
    s.w.open(name);
    s.w.value("Target", target);
    s.w.value("UpperDisplayString", upper);
    s.w.value("LowerDisplayString", "");
    s.w.close(name);
}

void slotList(Song& s)
{
    s.w.open("ClipSlotList");
    for (int i = 0; i < s.scenes; ++i) {
        s.w.open("ClipSlot", "Id=\"" + std::to_string(i) + "\"");
        s.w.value("LomId", "0");
        s.w.open("ClipSlot");
        s.w.empty("Value");
        s.w.close("ClipSlot");
        s.w.value("HasStop", "true");
        s.w.close("ClipSlot");
    }
    s.w.close("ClipSlotList");
}

void clipHead(Song& s, double start, double end, const std::string& name)
{
    s.w.value("LomId", "0");
    s.w.value("CurrentStart", num(start));
    s.w.value("CurrentEnd", num(end));
    s.w.open("Loop");
    s.w.value("LoopStart", "0");
    s.w.value("LoopEnd", num(end - start));
    s.w.value("LoopOn", "false");
    s.w.close("Loop");
    s.w.value("Name", name);
    s.w.value("Color", "5");
    s.w.open("GrooveSettings");
    s.w.value("GrooveId", "-1");
    s.w.close("GrooveSettings");
}

void midiClip(Song& s, double start, double length, int notes, int seed)
{
    s.w.open("MidiClip", s.nextId() + " Time=\"" + num(start) + "\"");
    clipHead(s, start, start + length, "Part");
    s.w.open("Notes");
    s.w.open("KeyTracks");
    const int keys = 8;
    int noteId = 1;
    for (int k = 0; k < keys; ++k) {
        s.w.open("KeyTrack", "Id=\"" + std::to_string(k) + "\"");
        s.w.open("Notes");
        const int perKey = notes / keys;
        for (int n = 0; n < perKey; ++n) {
            const double t = length * double(n) / perKey;
            s.w.empty("MidiNoteEvent", "Time=\"" + num(t) + "\" Duration=\"0.25\" Velocity=\"" + std::to_string(60 + (n * 7 + seed) % 60)
                                           + "\" OffVelocity=\"64\" IsEnabled=\"true\" NoteId=\"" + std::to_string(noteId++) + "\"");
        }
        s.w.close("Notes");
        s.w.value("MidiKey", std::to_string(36 + k * 3 + seed % 5));
        s.w.close("KeyTrack");
    }
    s.w.close("KeyTracks");
    s.w.open("NoteIdGenerator");
    s.w.value("NextId", std::to_string(noteId));
    s.w.close("NoteIdGenerator");
    s.w.close("Notes");
    s.w.close("MidiClip");
}

void audioClip(Song& s, double start, double length, const std::string& path)
{
    s.w.open("AudioClip", s.nextId() + " Time=\"" + num(start) + "\"");
    clipHead(s, start, start + length, "Stem");
    s.w.value("IsWarped", "true");
    s.w.open("SampleRef");
    s.w.open("FileRef");
    s.w.value("RelativePathType", "0");
    s.w.value("RelativePath", "");
    s.w.value("Path", path);
    s.w.close("FileRef");
    s.w.close("SampleRef");
    s.w.open("WarpMarkers");
    for (int m = 0; m < 4; ++m)
        s.w.empty("WarpMarker", "Id=\"" + std::to_string(m) + "\" SecTime=\"" + num(m * length / 8) + "\" BeatTime=\"" + num(m * length / 4) + "\"");
    s.w.close("WarpMarkers");
    s.w.value("IsSongTempoLeader", "false");
    s.w.close("AudioClip");
}

// A track of any kind; `clips` writes its arrangement clips.
template <class Clips>
void track(Song& s, const char* kind, const std::string& name, int64_t groupId, int returns, int automationPoints, Clips&& clips)
{
    const bool sequencer = std::string(kind) == "AudioTrack" || std::string(kind) == "MidiTrack";
    s.w.open(kind, s.nextId());
    s.w.value("LomId", "0");
    s.w.open("Name");
    s.w.value("EffectiveName", name);
    s.w.value("UserName", name);
    s.w.close("Name");
    s.w.value("Color", "3");
    // Envelopes come before the mixer in Live's layout: the volume target's Id is taken first.
    const int64_t volumeId = s.id++;
    s.w.open("AutomationEnvelopes");
    s.w.open("Envelopes");
    if (automationPoints > 0) {
        s.w.open("AutomationEnvelope", "Id=\"0\"");
        s.w.open("EnvelopeTarget");
        s.w.value("PointeeId", std::to_string(volumeId));
        s.w.close("EnvelopeTarget");
        s.w.open("Automation");
        s.w.open("Events");
        s.id += automationPoints;
        for (int p = 0; p < automationPoints; ++p)
            s.w.empty("FloatEvent", "Id=\"" + std::to_string(s.id - automationPoints + p) + "\" Time=\"" + num(p * 1.0) + "\" Value=\"" + num(0.5 + 0.4 * ((p % 7) / 7.0)) + "\"");
        s.w.close("Events");
        s.w.close("Automation");
        s.w.close("AutomationEnvelope");
    }
    s.w.close("Envelopes");
    s.w.close("AutomationEnvelopes");
    s.w.value("TrackGroupId", std::to_string(groupId));
    s.w.value("LinkedTrackGroupId", "-1");
    if (std::string(kind) == "GroupTrack") {
        s.w.open("Slots");
        for (int i = 0; i < s.scenes; ++i) {
            s.w.open("GroupTrackSlot", "Id=\"" + std::to_string(i) + "\"");
            s.w.value("LomId", "0");
            s.w.close("GroupTrackSlot");
        }
        s.w.close("Slots");
    }
    s.w.open("DeviceChain");
    routing(s, "AudioOutputRouting", groupId >= 0 ? "AudioOut/GroupTrack" : std::string(kind) == "GroupTrack" ? "AudioOut/None" : "AudioOut/Main",
            groupId >= 0 ? "Group" : "Main");
    s.w.open("Mixer");
    s.w.value("LomId", "0");
    parameter(s, "On", "true");
    s.w.open("Sends");
    for (int r = 0; r < returns; ++r) {
        s.w.open("TrackSendHolder", "Id=\"" + std::to_string(r) + "\"");
        parameter(s, "Send", r == 0 ? "0.5" : "0.0003162277571");
        s.w.value("EnabledByUser", "true");
        s.w.close("TrackSendHolder");
    }
    s.w.close("Sends");
    parameter(s, "Pan", "0");
    parameter(s, "Volume", "1", volumeId);
    s.w.close("Mixer");
    if (sequencer) {
        s.w.open("MainSequencer");
        slotList(s);
        const char* container = std::string(kind) == "AudioTrack" ? "Sample" : "ClipTimeable";
        s.w.open(container);
        s.w.open("ArrangerAutomation");
        s.w.open("Events");
        clips();
        s.w.close("Events");
        s.w.close("ArrangerAutomation");
        s.w.close(container);
        s.w.close("MainSequencer");
    }
    s.w.open("FreezeSequencer");
    slotList(s);
    s.w.close("FreezeSequencer");
    s.w.close("DeviceChain");
    s.w.close(kind);
}

void mainTrack(Song& s, double bpm, const std::vector<std::pair<double, double>>& tempoChanges)
{
    s.w.open("MainTrack");
    s.w.value("LomId", "0");
    s.w.open("AutomationEnvelopes");
    s.w.open("Envelopes");
    s.w.open("AutomationEnvelope", "Id=\"0\"");
    s.w.open("EnvelopeTarget");
    s.w.value("PointeeId", "8");
    s.w.close("EnvelopeTarget");
    s.w.open("Automation");
    s.w.open("Events");
    s.w.empty("FloatEvent", s.nextId() + " Time=\"-63072000\" Value=\"" + num(bpm) + "\"");
    for (const auto& [t, v] : tempoChanges)
        s.w.empty("FloatEvent", s.nextId() + " Time=\"" + num(t) + "\" Value=\"" + num(v) + "\"");
    s.w.close("Events");
    s.w.close("Automation");
    s.w.close("AutomationEnvelope");
    s.w.open("AutomationEnvelope", "Id=\"1\"");
    s.w.open("EnvelopeTarget");
    s.w.value("PointeeId", "10");
    s.w.close("EnvelopeTarget");
    s.w.open("Automation");
    s.w.open("Events");
    s.w.empty("EnumEvent", s.nextId() + " Time=\"-63072000\" Value=\"201\"");
    s.w.close("Events");
    s.w.close("Automation");
    s.w.close("AutomationEnvelope");
    s.w.close("Envelopes");
    s.w.close("AutomationEnvelopes");
    s.w.value("TrackGroupId", "-1");
    s.w.open("DeviceChain");
    routing(s, "AudioOutputRouting", "AudioOut/External/S0", "Ext. Out");
    s.w.open("Mixer");
    s.w.empty("Sends");
    s.w.open("Tempo");
    s.w.value("Manual", num(bpm));
    s.w.open("AutomationTarget", "Id=\"8\"");
    s.w.value("LockEnvelope", "0");
    s.w.close("AutomationTarget");
    s.w.open("ModulationTarget", "Id=\"9\"");
    s.w.value("LockEnvelope", "0");
    s.w.close("ModulationTarget");
    s.w.close("Tempo");
    s.w.open("TimeSignature");
    s.w.value("Manual", "201");
    s.w.open("AutomationTarget", "Id=\"10\"");
    s.w.value("LockEnvelope", "0");
    s.w.close("AutomationTarget");
    s.w.close("TimeSignature");
    s.w.close("Mixer");
    s.w.close("DeviceChain");
    s.w.close("MainTrack");
}

void setTail(Song& s, int returns, const std::vector<std::pair<double, std::string>>& locators)
{
    s.w.open("SendsPre");
    for (int r = 0; r < returns; ++r)
        s.w.empty("SendPreBool", "Id=\"" + std::to_string(r) + "\" Value=\"false\"");
    s.w.close("SendsPre");
    s.w.open("Scenes");
    for (int i = 0; i < s.scenes; ++i) {
        s.w.open("Scene", "Id=\"" + std::to_string(i) + "\"");
        s.w.value("Name", "");
        s.w.close("Scene");
    }
    s.w.close("Scenes");
    s.w.open("Locators");
    s.w.open("Locators");
    for (const auto& [t, name] : locators) {
        s.w.open("Locator", s.nextId());
        s.w.value("LomId", "0");
        s.w.value("Time", num(t));
        s.w.value("Name", name);
        s.w.value("Annotation", "");
        s.w.value("IsSongStart", "false");
        s.w.close("Locator");
    }
    s.w.close("Locators");
    s.w.close("Locators");
    s.w.open("GroovePool");
    s.w.empty("Grooves");
    s.w.close("GroovePool");
    s.w.empty("LinkedTrackGroups");
}

std::string header()
{
    const LiveVersions::Header& h = LiveVersions::header(LiveVersion::live12);
    return std::string("MajorVersion=\"") + h.majorVersion + "\" MinorVersion=\"" + h.minorVersion + "\" SchemaChangeCount=\""
        + h.schemaChangeCount + "\" Creator=\"" + h.creator + "\" Revision=\"" + h.revision + "\"";
}

std::string songXML(int index)
{
    Song s;
    const double length = 256;
    const int notesPerClip = 560 + (index % 5) * 90;
    const int returns = 2;
    s.w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s.w.open("Ableton", header());
    s.w.open("LiveSet");
    s.w.value("NextPointeeId", "0");
    s.w.open("Tracks");
    track(s, "MidiTrack", "Click", -1, returns, 0, [&] { midiClip(s, 0, length, 1024, index); });
    track(s, "AudioTrack", "Guide", -1, returns, 0, [&] {
        for (int c = 0; c < 16; ++c)
            audioClip(s, c * 16.0, 16, "/samples/guide.wav");
    });
    const int64_t group = s.id;
    track(s, "GroupTrack", "Band", -1, returns, 0, [] {});
    for (int t = 0; t < 6; ++t)
        track(s, "MidiTrack", "Synth " + std::to_string(t + 1), group, returns, 256, [&] {
            for (int c = 0; c < 8; ++c)
                midiClip(s, c * 32.0, 32, notesPerClip, index + t + c);
        });
    for (int t = 0; t < 6; ++t)
        track(s, "AudioTrack", "Stem " + std::to_string(t + 1), group, returns, 128, [&] {
            for (int c = 0; c < 24; ++c)
                audioClip(s, c * (length / 24), length / 24, "/samples/stem" + std::to_string(t) + ".wav");
        });
    track(s, "ReturnTrack", "A-Reverb", -1, returns, 0, [] {});
    track(s, "ReturnTrack", "B-Delay", -1, returns, 0, [] {});
    s.w.close("Tracks");
    mainTrack(s, 100 + index, { { 64, 100.0 + index + 4 }, { 128, 100.0 + index } });
    setTail(s, returns, { { 0, "Count Off" }, { 16, "Verse" }, { 80, "Chorus" }, { length, "SONG END" } });
    s.w.close("LiveSet");
    s.w.close("Ableton");
    return std::move(s.w.out);
}

std::string templateXML()
{
    Song s;
    const int returns = 2;
    s.w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s.w.open("Ableton", header());
    s.w.open("LiveSet");
    s.w.value("NextPointeeId", "0");
    s.w.open("Tracks");
    track(s, "MidiTrack", "Click", -1, returns, 0, [] {});
    track(s, "AudioTrack", "Guide", -1, returns, 0, [] {});
    track(s, "ReturnTrack", "A-Reverb", -1, returns, 0, [] {});
    track(s, "ReturnTrack", "B-Delay", -1, returns, 0, [] {});
    s.w.close("Tracks");
    mainTrack(s, 120, {});
    setTail(s, returns, {});
    s.w.close("LiveSet");
    s.w.close("Ableton");
    return std::move(s.w.out);
}

void writeGzip(const QString& path, const std::string& text)
{
    gzFile f = gzopen(path.toLocal8Bit().constData(), "wb");
    gzwrite(f, text.data(), unsigned(text.size()));
    gzclose(f);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakKB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool previewMode = argc > 1 && std::string(argv[1]) == "--preview";
    if (previewMode) {
        --argc;
        ++argv;
    }
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(folder);

    auto begin = std::chrono::steady_clock::now();
    std::vector<QString> songs;
    double xmlBytes = 0;
    for (int i = 0; i < count; ++i) {
        const std::string xml = songXML(i);
        xmlBytes += double(xml.size());
        songs.push_back(QDir(folder).filePath(QStringLiteral("Song %1.als").arg(i + 1, 2, 10, QLatin1Char('0'))));
        writeGzip(songs.back(), xml);
    }
    const QString templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    writeGzip(templatePath, templateXML());
    std::printf("generated %d songs, %.1f MB of XML (%.2f MB per song) in %.2f s; peak RSS %.0f MB\n", count, xmlBytes / 1e6,
                xmlBytes / 1e6 / count, seconds(begin), peakKB() / 1024.0);
    if (previewMode)
        return previewBench(songs, templatePath);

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
    std::printf("merge of %d songs: %.2f s (%.3f s per song); peak RSS %.0f MB; output %.1f MB gzip\n", count, mergeTime,
                mergeTime / count, mergePeak / 1024.0, QFileInfo(output).size() / 1e6);
    int fatal = 0;
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(output, LiveVersion::live12))
        if (v.fatal) {
            ++fatal;
            std::printf("  fatal: %s: %s\n", qPrintable(v.rule), qPrintable(v.detail));
        }
    std::printf("fatal findings of the Live 12 check: %d\n", fatal);

    for (int n : { 5, 10 })
        if (n < count) {
            const double t = mergeSongs(n, QDir(folder).filePath(QStringLiteral("Built%1.als").arg(n)));
            std::printf("merge of %d songs: %.2f s (%.3f s per song)\n", n, t, t / n);
        }

    auto bare = std::chrono::steady_clock::now();
    const QString scratch = QDir(folder).filePath(QStringLiteral("scratch.als"));
    for (const QString& song : songs) {
        ALSDocument document(song);
        document.save(scratch);
    }
    std::printf("bare cost (inflate + parse + serialise + deflate of every song): %.2f s\n", seconds(bare));
    return 0;
}
