// Merge benchmark: generates song sets of 3–5 MB of XML each (thousands of MIDI notes, many
// clips with warp markers, automation), merges them onto a template and reports the wall time
// and peak memory, next to the bare cost of the same input (inflate + parse + serialise +
// deflate of every song). Also merges the first 5 and 10 songs, so that growth in the number of
// songs shows. The preview mode instead times the template preview of the songs against one
// parse of them. The passes mode merges onto a grouped template whose tracks the songs share
// (every overlap a crossfade), every other song transposed, with MIDI clicks, grooves and about
// 40 audio clips a song over 40 generated WAVs; it times the set-up, the song passes and the
// global passes and counts the sample files opened. Not a test: run it by hand.
//
//   bench_merge [--preview | --passes] [songs=25] [folder]
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"
#include "merger/MergeDriver.h"
#include "merger/MergeState.h"
#include "merger/SongReaders.h"
#include "support/TestAudio.h"
#include "support/XmlTextWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <set>
#include <string>
#include <sys/resource.h>
#include <time.h>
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

void clipHead(Song& s, double start, double end, const std::string& name, int grooveId = -1)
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
    s.w.value("GrooveId", std::to_string(grooveId));
    s.w.close("GrooveSettings");
}

void midiClip(Song& s, double start, double length, int notes, int seed, int grooveId = -1)
{
    s.w.open("MidiClip", s.nextId() + " Time=\"" + num(start) + "\"");
    clipHead(s, start, start + length, "Part", grooveId);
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

// `full` writes what the audio passes read: the warp mode, fades and pitch.
void audioClip(Song& s, double start, double length, const std::string& path, bool warped = true, bool full = false)
{
    s.w.open("AudioClip", s.nextId() + " Time=\"" + num(start) + "\"");
    clipHead(s, start, start + length, "Stem");
    s.w.value("IsWarped", warped ? "true" : "false");
    s.w.open("SampleRef");
    s.w.open("FileRef");
    s.w.value("RelativePathType", "0");
    s.w.value("RelativePath", "");
    s.w.value("Path", path);
    s.w.close("FileRef");
    s.w.close("SampleRef");
    if (full) {
        s.w.value("WarpMode", "0");
        s.w.value("Fade", "true");
        s.w.open("Fades");
        s.w.value("FadeInLength", "0");
        s.w.value("FadeOutLength", "0");
        s.w.value("ClipFadesAreInitialized", "true");
        s.w.value("CrossfadeInState", "0");
        s.w.value("IsDefaultFadeIn", "true");
        s.w.value("IsDefaultFadeOut", "true");
        s.w.close("Fades");
        s.w.value("PitchCoarse", "0");
        s.w.value("PitchFine", "0");
    }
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

void setTail(Song& s, int returns, const std::vector<std::pair<double, std::string>>& locators,
             const std::vector<int>& grooves = {})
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
    if (grooves.empty()) {
        s.w.empty("Grooves");
    } else {
        s.w.open("Grooves");
        for (int id : grooves) {
            s.w.open("Groove", "Id=\"" + std::to_string(id) + "\"");
            s.w.value("LomId", "0");
            s.w.value("Name", "Swing " + std::to_string(id));
            s.w.close("Groove");
        }
        s.w.close("Grooves");
    }
    s.w.close("GroovePool");
    s.w.empty("LinkedTrackGroups");
}

std::string header()
{
    const LiveVersions::Header& h = LiveVersions::header(LiveVersion::live12);
    return std::string("MajorVersion=\"") + h.majorVersion + "\" MinorVersion=\"" + h.minorVersion + "\" SchemaChangeCount=\""
        + h.schemaChangeCount + "\" Creator=\"" + h.creator + "\" Revision=\"" + h.revision + "\"";
}

// What the passes mode adds to a song: real samples (some unwarped), grooves.
struct Extras {
    bool on = false;
    // The generated WAVs; a song's stems take seven of them in turn.
    std::vector<std::string> wavs;
};

std::string songXML(int index, const Extras& extras = {})
{
    Song s;
    const double length = 256;
    const int notesPerClip = 560 + (index % 5) * 90;
    const int returns = 2;
    // Two grooves a song: one all songs share, one its own.
    const int sharedGroove = 1 + index % 4;
    const int ownGroove = 100 + index;
    auto wav = [&](int slot) { return extras.wavs[size_t(index * 7 + slot) % extras.wavs.size()]; };
    s.w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s.w.open("Ableton", header());
    s.w.open("LiveSet");
    s.w.value("NextPointeeId", "0");
    s.w.open("Tracks");
    track(s, "MidiTrack", "Click", -1, returns, 0, [&] { midiClip(s, 0, length, 1024, index, extras.on ? sharedGroove : -1); });
    track(s, "AudioTrack", "Guide", -1, returns, 0, [&] {
        const int clips = extras.on ? 4 : 16;
        for (int c = 0; c < clips; ++c)
            audioClip(s, c * (length / clips), length / clips, extras.on ? wav(6) : "/samples/guide.wav", true, extras.on);
    });
    const int64_t group = s.id;
    track(s, "GroupTrack", "Band", -1, returns, 0, [] {});
    for (int t = 0; t < 6; ++t)
        track(s, "MidiTrack", "Synth " + std::to_string(t + 1), group, returns, 256, [&] {
            for (int c = 0; c < 8; ++c)
                midiClip(s, c * 32.0, 32, notesPerClip, index + t + c, extras.on ? (c % 2 ? ownGroove : sharedGroove) : -1);
        });
    for (int t = 0; t < 6; ++t)
        track(s, "AudioTrack", "Stem " + std::to_string(t + 1), group, returns, 128, [&] {
            const int clips = extras.on ? 6 : 24;
            for (int c = 0; c < clips; ++c)
                // Half the stems unwarped: in a transposed song they go to the native-tempo pass.
                audioClip(s, c * (length / clips), length / clips, extras.on ? wav(t) : "/samples/stem" + std::to_string(t) + ".wav",
                          !extras.on || t < 3, extras.on);
        });
    track(s, "ReturnTrack", "A-Reverb", -1, returns, 0, [] {});
    track(s, "ReturnTrack", "B-Delay", -1, returns, 0, [] {});
    s.w.close("Tracks");
    mainTrack(s, 100 + index, { { 64, 100.0 + index + 4 }, { 128, 100.0 + index } });
    setTail(s, returns, { { 0, "Count Off" }, { 16, "Verse" }, { 80, "Chorus" }, { length, "SONG END" } },
            extras.on ? std::vector<int> { sharedGroove, ownGroove } : std::vector<int> {});
    s.w.close("LiveSet");
    s.w.close("Ableton");
    return std::move(s.w.out);
}

// `grouped`: the songs' band group and its tracks are there too, for the songs to share.
std::string templateXML(bool grouped = false)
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
    if (grouped) {
        const int64_t group = s.id;
        track(s, "GroupTrack", "Band", -1, returns, 0, [] {});
        for (int t = 0; t < 6; ++t)
            track(s, "MidiTrack", "Synth " + std::to_string(t + 1), group, returns, 0, [] {});
        for (int t = 0; t < 6; ++t)
            track(s, "AudioTrack", "Stem " + std::to_string(t + 1), group, returns, 0, [] {});
    }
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

// Wall and CPU seconds since a start: on a loaded machine the CPU time is the steadier one.
struct Span {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    static double cpuSeconds()
    {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    std::pair<double, double> elapsed() const { return { seconds(wall), cpuSeconds() - cpu }; }
};

// One merge through the driver's three stages, each timed (wall, CPU); the sample files it opened.
struct StagedMerge {
    std::pair<double, double> setUp;
    std::vector<std::pair<double, double>> songPasses;
    std::pair<double, double> globalPasses;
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
                    "song passes %.2f / %.2f (first %ld %.3f / %.3f each, last %ld %.3f / %.3f each); global passes %.2f / %.2f\n",
                    n, state, t.total.first, t.total.second, t.total.first / n, t.total.second / n, t.setUp.first, t.setUp.second,
                    all.first * double(passes.size()), all.second * double(passes.size()), edge, first.first, first.second, edge,
                    last.first, last.second, t.globalPasses.first, t.globalPasses.second);
        std::printf("  %lld sample files opened (the songs use %zu); peak RSS %.0f MB\n", static_cast<long long>(t.filesOpened),
                    samples.size(), peakKB() / 1024.0);
        int fatal = 0;
        for (const LiveVersionRules::Violation& v : LiveVersionRules::check(r.output, LiveVersion::live12))
            if (v.fatal) {
                ++fatal;
                std::printf("  fatal: %s: %s\n", qPrintable(v.rule), qPrintable(v.detail));
            }
        std::printf("fatal findings of the Live 12 check: %d\n", fatal);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool previewMode = mode == "--preview";
    const bool passesMode = mode == "--passes";
    if (previewMode || passesMode) {
        --argc;
        ++argv;
    }
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(folder);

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
            // Warm: the process already holds the memory the first merge touched.
            std::printf("merge of %d songs, warm: %.2f s (%.3f s per song)\n", n, t, t / n);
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
