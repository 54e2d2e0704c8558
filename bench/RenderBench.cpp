// Render benchmark: generates one song set of about 5 MB of XML (about 100 tracks, 2000 clips,
// the CLICK, SECTIONS, guide, lyric and TEMPO lanes) with its card beside it, plans an
// arrangement of its 12 sections with two repeats and two click loops, and renders it. Reports
// the render's wall time next to the bare cost of the same file (inflate + parse + serialise +
// deflate: a document load and save), and where the render's time goes. Not a test: run it by
// hand.
//
//   bench_render [rounds=10] [folder]
#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "document/TempoMap.h"
#include "render/CopiedElements.h"
#include "render/RenderDriver.h"
#include "render/SongPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <malloc.h>
#include <optional>

#include "BenchArguments.h"
#include "SongGenerator.h"

namespace {

constexpr int sectionCount = 12;
constexpr double sectionBeats = 32;
constexpr double songBeats = sectionCount * sectionBeats;
constexpr int returns = 2;

const char* const sectionNames[sectionCount] = { "Intro", "Verse 1", "Pre 1", "Chorus 1", "Verse 2", "Pre 2", "Chorus 2",
    "Bridge", "Solo", "Chorus 3", "Tag", "Outro" };

// A MIDI clip with a name and a few notes at clip times; `loopLength` makes it a looping clip.
void namedClip(SongXml& s, double start, double end, const std::string& name, const std::vector<std::pair<int, double>>& notes = {},
               std::optional<double> loopLength = std::nullopt)
{
    s.w.open("MidiClip", s.nextId() + " Time=\"" + xmlNumber(start) + "\"");
    s.w.value("LomId", "0");
    s.w.value("CurrentStart", xmlNumber(start));
    s.w.value("CurrentEnd", xmlNumber(end));
    s.w.open("Loop");
    s.w.value("LoopStart", "0");
    s.w.value("LoopEnd", xmlNumber(loopLength.value_or(end - start)));
    s.w.value("StartRelative", "0");
    s.w.value("LoopOn", loopLength ? "true" : "false");
    s.w.value("OutMarker", xmlNumber(loopLength.value_or(end - start)));
    s.w.value("HiddenLoopStart", "0");
    s.w.value("HiddenLoopEnd", xmlNumber(loopLength.value_or(end - start)));
    s.w.close("Loop");
    s.w.value("Name", name);
    s.w.value("Color", "5");
    s.w.open("Notes");
    s.w.open("KeyTracks");
    int noteId = 1;
    for (size_t k = 0; k < notes.size(); ++k) {
        s.w.open("KeyTrack", "Id=\"" + std::to_string(k) + "\"");
        s.w.open("Notes");
        s.w.empty("MidiNoteEvent", "Time=\"" + xmlNumber(notes[k].second) + "\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" IsEnabled=\"true\" NoteId=\""
                                       + std::to_string(noteId++) + "\"");
        s.w.close("Notes");
        s.w.value("MidiKey", std::to_string(notes[k].first));
        s.w.close("KeyTrack");
    }
    s.w.close("KeyTracks");
    s.w.open("NoteIdGenerator");
    s.w.value("NextId", std::to_string(noteId));
    s.w.close("NoteIdGenerator");
    s.w.close("Notes");
    s.w.close("MidiClip");
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The song: control lanes first, then two groups of 45 stems each (audio and MIDI alternating,
// a third of the audio unwarped), 20 to 24 clips a track over the whole song, and two returns.
std::string renderSongXML()
{
    SongXml s;
    s.w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s.w.open("Ableton", header());
    s.w.open("LiveSet");
    s.w.value("NextPointeeId", "0");
    s.w.open("Tracks");
    track(s, "MidiTrack", "CLICK", -1, returns, 0, [&] {
        namedClip(s, 0, songBeats, "4/4 Acc", { { 36, 0 }, { 37, 1 }, { 37, 2 }, { 37, 3 } }, 4.0);
    });
    track(s, "MidiTrack", "SECTIONS +CC", -1, returns, 0, [&] {
        for (int i = 0; i < sectionCount; ++i)
            namedClip(s, i * sectionBeats, (i + 1) * sectionBeats, sectionNames[i]);
    });
    track(s, "MidiTrack", "+GUIDE", -1, returns, 0, [&] {
        for (int i = 1; i < sectionCount; ++i)
            namedClip(s, i * sectionBeats - 4, i * sectionBeats - 3, upper(sectionNames[i]), { { 36 + i % 10, 0 } });
    });
    track(s, "MidiTrack", "Lyrics +LYRICS", -1, returns, 0, [&] {
        for (int i = 1; i < sectionCount; ++i)
            for (int line = 0; line < 6; ++line)
                namedClip(s, i * sectionBeats + line * 5, i * sectionBeats + line * 5 + 4, "Line " + std::to_string(i) + "." + std::to_string(line));
    });
    track(s, "AudioTrack", "TEMPO", -1, returns, 0, [&] { audioClip(s, 0, songBeats, "/samples/tempo.wav", true, true); });

    int stem = 0;
    for (const char* groupName : { "Band", "Keys" }) {
        const int64_t group = s.id;
        track(s, "GroupTrack", groupName, -1, returns, 0, [] {});
        for (int t = 0; t < 45; ++t, ++stem) {
            const int clips = 20 + stem % 5;
            const double length = songBeats / clips;
            const std::string name = std::string(groupName) + " " + std::to_string(t + 1);
            if (stem % 2 == 0)
                track(s, "AudioTrack", name, group, returns, 32, [&] {
                    for (int c = 0; c < clips; ++c)
                        audioClip(s, c * length, length, "/samples/stem" + std::to_string(stem) + ".wav", stem % 3 != 0, true);
                });
            else
                track(s, "MidiTrack", name, group, returns, 32, [&] {
                    for (int c = 0; c < clips; ++c)
                        midiClip(s, c * length, length, 8, stem + c);
                });
        }
    }
    track(s, "ReturnTrack", "A-Reverb", -1, returns, 0, [] {});
    track(s, "ReturnTrack", "B-Delay", -1, returns, 0, [] {});
    s.w.close("Tracks");
    mainTrack(s, 120, { { 7 * sectionBeats, 124 }, { 9 * sectionBeats, 120 } });
    std::vector<std::pair<double, std::string>> locators { { 0, "Bench {Band / Key: C}" } };
    for (int i = 1; i < sectionCount; ++i)
        locators.push_back({ i * sectionBeats, std::string("> ") + sectionNames[i] });
    locators.push_back({ songBeats, "SONG END" });
    setTail(s, returns, locators);
    s.w.close("LiveSet");
    s.w.close("Ableton");
    return std::move(s.w.out);
}

// The project folder: the set, its card beside it, and "Ableton Project Info".
QString writeSongFolder(const QString& parent)
{
    const QString folder = QDir(parent).filePath(QStringLiteral("Bench"));
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Ableton Project Info")));
    const QString setPath = QDir(folder).filePath(QStringLiteral("Bench.als"));
    writeGzip(setPath, renderSongXML());

    TemplateSongBuilder::SongCard card;
    card.version = 12;
    for (int i = 0; i < sectionCount; ++i) {
        TemplateSongBuilder::MapSection m;
        m.name = QString::fromUtf8(sectionNames[i]);
        m.beat = i * sectionBeats;
        m.endBeat = (i + 1) * sectionBeats;
        m.bar = 1 + int64_t(i * sectionBeats / 4);
        m.barCount = int64_t(sectionBeats / 4);
        card.songMap.push_back(m);
        card.guidePads.push_back(QString::fromStdString(upper(sectionNames[i])));
    }
    QFile file(QDir(folder).filePath(QStringLiteral("Bench.zelkcore.json")));
    if (file.open(QIODevice::WriteOnly))
        file.write(card.encoded().value_or(QByteArray()));
    return setPath;
}

TemplateSongBuilder::ArrangedSection clickLoop(const char* name, int64_t bars, int64_t numerator, int64_t denominator, double bpm)
{
    TemplateSongBuilder::ArrangedSection loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(bars);
    loop.clickLoopNumerator = numerator;
    loop.clickLoopDenominator = denominator;
    loop.clickLoopBPM = bpm;
    loop.clickLoopCountIn = true;
    loop.clickLoopCountInBars = 1;
    loop.clickLoopName = QString::fromUtf8(name);
    return loop;
}

// Every map section in order, Chorus 2 and Chorus 3 played twice, a click loop after Chorus 1 and
// one after the Solo.
std::vector<TemplateSongBuilder::ArrangedSection> arrangement()
{
    std::vector<TemplateSongBuilder::ArrangedSection> sections;
    for (int64_t i = 0; i < sectionCount; ++i) {
        TemplateSongBuilder::ArrangedSection section;
        section.mapIndex = i;
        sections.push_back(section);
        if (i == 6 || i == 9)
            sections.push_back(section);
        if (i == 3)
            sections.push_back(clickLoop("Vamp", 4, 6, 8, 90));
        if (i == 8)
            sections.push_back(clickLoop("Break", 2, 4, 4, 100));
    }
    return sections;
}

// The best wall and CPU time of one measure over the counted rounds.
struct Measure {
    double wall = 1e9;
    double cpu = 1e9;
    void add(const Span& span, bool counted)
    {
        if (!counted)
            return;
        const auto [w, c] = span.elapsed();
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

size_t clipCount(const XMLElement& root)
{
    size_t clips = 0;
    root.forEachElement([&](const XMLElement& e) {
        const std::string_view name = e.name();
        clips += (name == "AudioClip" || name == "MidiClip") && std::string_view(e.node().parent().name()) == "Events";
    });
    return clips;
}

} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process: otherwise whether a load reuses warm pages or faults in
    // fresh ones depends on the allocator's trimming, and that swamps what is measured.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QCoreApplication app(argc, argv);
    const int rounds = countArgument(argc, argv, 1, 10, 2);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 2, temporary);
    const QString source = writeSongFolder(folder);
    const QString output = QDir(folder).filePath(QStringLiteral("Bench [render].als"));
    const QString scratch = QDir(folder).filePath(QStringLiteral("Scratch.als"));
    const std::vector<TemplateSongBuilder::ArrangedSection> sections = arrangement();

    size_t xmlBytes = 0, tracks = 0, clips = 0, outputClips = 0, outputBytes = 0;
    {
        ALSDocument document(source);
        xmlBytes = document.xmlText().size();
        tracks = document.liveSet().firstChild("Tracks").childElements().size();
        clips = clipCount(document.root());
    }

    // Rounds interleave every measure and keep the best of each: other work on the machine only
    // ever adds time. The first round is not counted (the allocator's first touch of its memory).
    Measure load, save, planTime, render, stepLoad, stepTempo, stepRewrite, stepRefs, stepSave;
    ArrangementRenderer::Plan plan;
    for (int r = 0; r < rounds; ++r) {
        const bool counted = r > 0;
        {
            Span span;
            ALSDocument document(source);
            load.add(span, counted);
            span = Span();
            document.save(scratch);
            save.add(span, counted);
        }

        Span span;
        plan = ArrangementRenderer::plan(source, QStringLiteral("Bench"), sections, false);
        planTime.add(span, counted);
        span = Span();
        ArrangementRenderer::renderFile(source, output, plan);
        render.add(span, counted);

        // renderFile's steps one by one, to show where its time goes.
        span = Span();
        ALSDocument document(source);
        stepLoad.add(span, counted);
        span = Span();
        const TempoMap tempo = TempoMap::fromRoot(document.root(), 120);
        stepTempo.add(span, counted);
        span = Span();
        ArrangementRenderer::rewriteDocument(plan, document.root(), tempo);
        stepRewrite.add(span, counted);
        span = Span();
        ArrangementRenderer::finishWorkFile(document.root(), source);
        stepRefs.add(span, counted);
        span = Span();
        document.save(scratch);
        stepSave.add(span, counted);
        if (r + 1 == rounds) {
            outputClips = clipCount(document.root());
            outputBytes = document.xmlText().size();
        }
    }

    const double bareWall = load.wall + save.wall;
    const double bareCpu = load.cpu + save.cpu;
    std::printf("song: %.1f MB of XML, %.1f MB gzip, %zu tracks, %zu arrangement clips\n", double(xmlBytes) / 1e6,
                QFileInfo(source).size() / 1e6, tracks, clips);
    std::printf("arrangement: %zu entries, %zu windows, %zu placed sections; output %.0f of %.0f beats, %zu clips, %.1f MB of XML\n",
                sections.size(), plan.segments.size(), plan.placed.size(), plan.outputEnd, songBeats, outputClips,
                double(outputBytes) / 1e6);
    std::printf("best of %d rounds, wall (CPU) seconds\n", rounds - 1);
    std::printf("bare load + save: %.3f (%.3f); load %.3f, save %.3f\n", bareWall, bareCpu, load.wall, save.wall);
    std::printf("renderFile: %.3f (%.3f), %.2f x bare (%.2f x by CPU); target at most 2 x\n", render.wall, render.cpu,
                render.wall / bareWall, render.cpu / bareCpu);
    std::printf("  load %.3f, tempo map %.3f, rewrite %.3f, file refs + next Id %.3f, save %.3f\n", stepLoad.wall,
                stepTempo.wall, stepRewrite.wall, stepRefs.wall, stepSave.wall);
    std::printf("plan (card + set read): %.3f; plan + renderFile %.3f, %.2f x bare; peak RSS %.0f MB\n", planTime.wall,
                planTime.wall + render.wall, (planTime.wall + render.wall) / bareWall, peakKB() / 1024.0);
    return 0;
}
