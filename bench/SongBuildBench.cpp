// Per-song build benchmark: generates, once, a song folder with a song set of about 5 MB of XML
// and 12 four-minute stems (44.1 kHz, 16-bit mono), builds the song on the shipped template five
// times and prints the median wall time, split into stem copying and the rest, and the peak
// memory, next to the bare cost of the same input: inflating and parsing the song set and the
// template once, serialising and deflating the result, and one read of the click stem. Not a
// test: run it by hand. Then the count-in build of the same stems folder, and one repair
// (conformSongSet) of the set it wrote next to the bare load and save of that set. The SHA-256
// of the built XML shows when a speed change alters the bytes written (the paths in it depend on
// the folder, so compare runs in the same named folder).
//
//   bench_song_build [runs=5] [folder]
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/TemplateResources.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "library/StemProbe.h"
#include "songbuilder/CountInBuild.h"
#include "songbuilder/SongBuild.h"
#include "songbuilder/SongSetRepairs.h"
#include "support/TestAudio.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchArguments.h"
#include "SongGenerator.h"

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray builtXmlHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const std::string xml = tressom::inflateAuto(bytes.constData(), size_t(bytes.size()));
    return QCryptographicHash::hash(QByteArrayView(xml.data(), qsizetype(xml.size())), QCryptographicHash::Sha256).toHex();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = countArgument(argc, argv, 1, 5);
    QTemporaryDir temporary;
    const QString root = folderArgument(argc, argv, 2, temporary);
    GuidePack::setUserLibraryOverride(root + "/User Library");

    // The song folder, made once.
    const QString songFolder = root + "/Incoming/Bench Song";
    const QString songSet = songFolder + "/Bench Song.als";
    const QString stems = songFolder + "/MultiTracks";
    if (!QFileInfo::exists(songSet)) {
        QDir().mkpath(stems);
        writeGzip(songSet, songXML(3));
        const char* names[] = { "Click", "Guide", "Drums", "Bass", "Keys", "Pad", "Lead", "BGVs", "Strings", "Perc", "EG", "AG" };
        for (const char* name : names) {
            const bool click = std::string(name) == "Click";
            testsupport::writeFrames(stems + "/" + name + ".wav", 44100, 1, int64_t(240) * 44100, [&](int64_t frame, int) {
                if (click)
                    return frame < 230 * 44100 && (frame / 4410) % 5 == 0 ? 0.8f : 0.0f;
                return testsupport::toneSample(frame, 44100) * 0.5f;
            });
        }
    }
    std::printf("song set: %.1f MB of XML\n", double(ALSDocument(songSet).xmlText().size()) / 1e6);

    TemplateSongBuilder::SongBuildRequest request;
    request.songSetURL = songSet;
    request.templateURL = MultiTracksImporter::tracksTemplateURL();
    request.meta = { "Bench Song", "Reed Vale", "E", 100, "4/4" };
    request.guideEntries = { { "Verse", 16, std::nullopt }, { "Chorus", 80, std::nullopt } };

    // Each run builds into a fresh songs folder, then again into the same one: the second build
    // finds every stem copied already (the merge never replaces a copy), so it is the build
    // without stem copying.
    std::vector<double> totals;
    std::vector<double> rests;
    QString built;
    for (int run = 0; run < runs; ++run) {
        request.songsRoot = root + QStringLiteral("/Songs-%1").arg(run);
        Span span;
        built = TemplateSongBuilder::buildSong(request);
        totals.push_back(span.elapsed().first);
        Span again;
        TemplateSongBuilder::buildSong(request);
        rests.push_back(again.elapsed().first);
        std::printf("run %d: %.3f s, without stem copying %.3f s\n", run + 1, totals.back(), rests.back());
        QDir(request.songsRoot).removeRecursively();
    }

    // The bare cost of the same input.
    request.songsRoot = root + "/Songs-bare";
    built = TemplateSongBuilder::buildSong(request);
    std::vector<double> bare;
    const ALSDocument result(built);
    for (int run = 0; run < runs; ++run) {
        Span span;
        { ALSDocument song(songSet); }
        { ALSDocument templateSet(request.templateURL); }
        const double loaded = span.elapsed().first;
        Span save;
        result.save(root + "/bare.als");
        const double saved = save.elapsed().first;
        Span click;
        StemProbe::lastLoudTime(stems + "/Click.wav", 0.12f, 0.05);
        bare.push_back(loaded + saved + click.elapsed().first);
    }

    const double total = median(totals);
    const double rest = median(rests);
    const double copy = std::max(0.0, total - rest);
    const double bareCost = median(bare);
    std::printf("median build: %.3f s (stem copying %.3f s, the rest %.3f s)\n", total, copy, rest);
    std::printf("bare cost (inflate+parse song set and template, serialise+deflate result, click read): %.3f s\n", bareCost);
    std::printf("rest / bare: %.2f (figure to reach: 2.00)\n", rest / bareCost);
    std::printf("SHA-256 of the built XML: %s\n", builtXmlHash(built).constData());

    // The count-in build of the same stems, and one repair of the set it writes.
    TemplateSongBuilder::CountInBuildRequest countIn;
    countIn.stemsFolder = stems;
    countIn.templateURL = request.templateURL;
    countIn.meta = request.meta;
    countIn.songSections = { { 0, "Intro" }, { 16, "Verse" }, { 80, "Chorus" } };
    countIn.countIn = true;
    countIn.countInBars = 2;
    countIn.countInBeats = 8;
    std::vector<double> countInTimes;
    QString countInSet;
    for (int run = 0; run < runs; ++run) {
        countIn.songsRoot = root + QStringLiteral("/CountIn-%1").arg(run);
        Span span;
        countInSet = TemplateSongBuilder::buildSongWithCountIn(countIn);
        countInTimes.push_back(span.elapsed().first);
        if (run + 1 < runs)
            QDir(countIn.songsRoot).removeRecursively();
    }
    TemplateSongBuilder::ConformInput conform;
    conform.sectionCues = { { 0, "COUNT-IN" }, { 8, "Intro" }, { 24, "Verse" }, { 88, "Chorus" } };
    conform.songEnd = 400;
    conform.meterPoints = { { 0, 201 } };
    conform.guideEntries = { { "Verse", 20, std::nullopt }, { "Chorus", 84, std::nullopt } };
    std::vector<double> repairs;
    std::vector<double> loadSaves;
    for (int run = 0; run < runs; ++run) {
        Span span;
        TemplateSongBuilder::conformSongSet(countInSet, conform);
        repairs.push_back(span.elapsed().first);
        Span bareSpan;
        ALSDocument(countInSet).save(countInSet);
        loadSaves.push_back(bareSpan.elapsed().first);
    }
    std::printf("median count-in build: %.3f s\n", median(countInTimes));
    std::printf("median conform repair: %.3f s, bare load and save of that set %.3f s, ratio %.2f (figure to reach: 1.50)\n",
        median(repairs), median(loadSaves), median(repairs) / median(loadSaves));
    std::printf("peak memory: %.1f MB\n", double(peakKB()) / 1024.0);
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
