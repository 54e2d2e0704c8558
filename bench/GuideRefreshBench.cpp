// Guide and click refresh benchmark: merges the generated songs of bench_merge onto the shipped
// tracks template, then runs the refresh of a finished build (updateGuideRacks and the Simpler
// volume of the guide lanes) on the loaded set with a User Library holding the template's 80
// stock cues. Reports the refresh time (the template's read included) against the merge time,
// and the peak memory the refresh adds to the loaded set. Not a test: run it by hand.
//
//   bench_guide_refresh [songs=25] [rounds=3] [folder]
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"
#include "document/TemplateResources.h"
#include "document/UserLibrary.h"
#include "lanes/GuideRackPads.h"
#include "lanes/GuideRacks.h"
#include "merger/MergeDriver.h"
#include "sound/SoundLibrary.h"
#include "support/TestAudio.h"
#include "support/XmlTextWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>

#include "BenchArguments.h"
#include "SongGenerator.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = countArgument(argc, argv, 1, 25);
    const int rounds = countArgument(argc, argv, 2, 3);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 3, temporary);

    std::vector<QString> songs;
    for (int i = 0; i < count; ++i) {
        songs.push_back(QDir(folder).filePath(QStringLiteral("Song %1.als").arg(i + 1, 2, 10, QLatin1Char('0'))));
        writeGzip(songs.back(), songXML(i));
    }

    // The User Library: one short recording per pad of the template's guide rack, and the
    // default cue groups.
    const QString userLibrary = QDir(folder).filePath(QStringLiteral("User Library"));
    const QString voice = QStringLiteral("Stock/English");
    const QString main = GuidePack::familyMainURL(userLibrary, voice);
    int cues = 0;
    for (const QString& name : TemplateSongBuilder::defaultGuidePadOrder()) {
        QString file = name;
        file.replace(QLatin1Char('/'), QLatin1Char('-'));
        testsupport::writeTone(QDir(main).filePath(file + QStringLiteral(".wav")), 0.05, 44100);
        ++cues;
    }
    SoundLibrary library;
    library.guideVoice = voice;
    library.save(userLibrary);

    ALSMerger::MergeRequest request;
    request.liveVersion = LiveVersion::live12;
    request.routing = OutputRouting::standard();
    request.templatePath = MultiTracksImporter::tracksTemplateURL();
    request.output = QDir(folder).filePath(QStringLiteral("Built.als"));
    for (int i = 0; i < count; ++i)
        request.songs.push_back(ALSMerger::SongSpec(songs[size_t(i)], 0, QStringLiteral("Song %1").arg(i + 1), std::nullopt,
            i % 3 == 2 ? SongTransition::overlap(1, true) : SongTransition::gap(1)));
    const Span mergeSpan;
    ALSMerger::merge(request);
    const auto [mergeWall, mergeCpu] = mergeSpan.elapsed();
    std::printf("merge of %d songs onto the shipped tracks template: %.2f s wall / %.2f s CPU; output %.1f MB gzip\n", count,
        mergeWall, mergeCpu, QFileInfo(request.output).size() / 1e6);

    const TemplateSongBuilder::GuideRefreshSources sources { userLibrary, MultiTracksImporter::tracksTemplateURL() };
    double bestWall = 1e300;
    double bestCpu = 1e300;
    double setMB = 0;
    double peakMB = 0;
    int64_t lanes = 0;
    std::string xml;
    for (int round = 0; round < rounds; ++round) {
        auto document = ALSDocument::load(request.output);
        resetPeak();
        const double loaded = statusMB("VmRSS");
        const Span span;
        lanes = TemplateSongBuilder::updateGuideRacks(*document, voice, library.guidePadOrder, library.clickPadFamilies,
            library.clickPitches, library.clickPadMutes, { voice }, sources);
        TemplateSongBuilder::setSimplerVolume(document->root(), { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, 0);
        const auto [wall, cpu] = span.elapsed();
        if (wall < bestWall) {
            bestWall = wall;
            bestCpu = cpu;
        }
        if (round == 0) {
            setMB = loaded;
            peakMB = statusMB("VmHWM");
            document->save(QDir(folder).filePath(QStringLiteral("Refreshed.als")));
        }
    }
    std::printf("guide refresh (%d stock cues, %lld lanes refreshed), best of %d: %.3f s wall / %.3f s CPU = %.1f%% of the merge "
                "(wall), %.1f%% (CPU)\n",
        cues, static_cast<long long>(lanes), rounds, bestWall, bestCpu, 100 * bestWall / mergeWall, 100 * bestCpu / mergeCpu);
    std::printf("resident with the set loaded: %.0f MB; peak during the refresh: %.0f MB (%.0f MB beyond the set)\n", setMB, peakMB,
        peakMB - setMB);
    {
        // What the tracks template's tree alone takes, for the memory beyond the set.
        resetPeak();
        const double before = statusMB("VmRSS");
        const auto templateSet = ALSDocument::load(MultiTracksImporter::tracksTemplateURL());
        std::printf("the tracks template's tree alone: %.0f MB\n", statusMB("VmRSS") - before);
    }
    int fatal = 0;
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(QDir(folder).filePath(QStringLiteral("Refreshed.als")), LiveVersion::live12))
        if (v.fatal) {
            ++fatal;
            std::printf("  fatal: %s: %s\n", qPrintable(v.rule), qPrintable(v.detail));
        }
    std::printf("fatal findings of the Live 12 check on the refreshed set: %d\n", fatal);
    return 0;
}
