// Title passes benchmark: merges generated songs (25 by default, 100+ MB of XML out), then times
// retitle and applyTitleOverrides on the loaded output next to the bare load and save of that
// file, and the file form of applyTitleOverrides (load, pass, save) as a whole. Not a test: run
// it by hand.
//
//   bench_titles [songs=25] [folder]
#include "document/ALSDocument.h"
#include "document/SetItem.h"
#include "library/SetRetitling.h"
#include "library/TitleOverrides.h"
#include "merger/MergeDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

#include "BenchArguments.h"
#include "SongGenerator.h"

// Generates a template and the song files, merges them into one set, and runs two timing loops on
// the result. The same song loop fills the merge request, the title rows and the set items, so the
// three lists stay in the same order and describe the same songs. The first loop times load,
// retitle, overrides and save separately on a document in memory; the second times the path-based
// override call on a fresh copy. Each figure printed is the fastest of three runs.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = countArgument(argc, argv, 1, 25);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 2, temporary);

    ALSMerger::MergeRequest request;
    request.liveVersion = LiveVersion::live12;
    request.routing = OutputRouting::standard();
    request.templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    request.output = QDir(folder).filePath(QStringLiteral("Built.als"));
    writeGzip(*request.templatePath, templateXML());
    std::vector<SetTitles::SongRow> rows;
    std::vector<SetItem> items;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Song %1").arg(i + 1);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".als"));
        writeGzip(path, songXML(i));
        // Every third song (i = 2, 5, 8, ...) gets an overlap and the others a gap, so the merged
        // set holds both kinds of transition.
        request.songs.push_back(ALSMerger::SongSpec(path, 0, name, QStringLiteral("C"),
                                                    i % 3 == 2 ? SongTransition::overlap(1, true) : SongTransition::gap(1)));
        rows.push_back({ name, QStringLiteral("Artist %1").arg(i + 1), QStringLiteral("Dm") });
        SetItem item(Song(QUrl::fromLocalFile(path), name, name), 0, SongTransition {}, QString(), {}, false, std::nullopt);
        // Only even indexes get an override: with 25 songs that is 13 items, and the other 12 keep
        // theirs unset.
        if (i % 2 == 0)
            item.titleOverride = QStringLiteral("Opening %1").arg(i + 1);
        items.push_back(item);
    }
    ALSMerger::merge(request);
    const QString built = request.output;

    const int runs = 3;
    // The start values are far above any real timing, so the first run always replaces them in
    // std::min.
    double load = 1e9, save = 1e9, retitle = 1e9, overrides = 1e9, overridesFile = 1e9;
    int64_t renamed = 0, overridden = 0;
    size_t xmlBytes = 0;
    const QString scratch = QDir(folder).filePath(QStringLiteral("Scratch.als"));
    for (int r = 0; r < runs; ++r) {
        auto t = std::chrono::steady_clock::now();
        // Loaded anew in each round, because both passes change the document in memory and a
        // reused one would already carry the new titles.
        ALSDocument document(built);
        load = std::min(load, seconds(t));
        t = std::chrono::steady_clock::now();
        renamed = SetTitles::retitle(document.root(), SongTitleFields { true, true, true, true }, rows, true, {}, true, {});
        retitle = std::min(retitle, seconds(t));
        t = std::chrono::steady_clock::now();
        overridden = SetTitles::applyTitleOverrides(document.root(), items);
        overrides = std::min(overrides, seconds(t));
        t = std::chrono::steady_clock::now();
        document.save(scratch);
        save = std::min(save, seconds(t));
        // Read after the save timing has ended, so building the text is not counted in any figure.
        if (r == 0)
            xmlBytes = document.xmlText().size();
    }
    for (int r = 0; r < runs; ++r) {
        // QFile::copy does not overwrite an existing file, and the first loop leaves its last save
        // under this name. Removing and copying stay outside the timed part.
        QFile::remove(scratch);
        QFile::copy(built, scratch);
        const auto t = std::chrono::steady_clock::now();
        SetTitles::applyTitleOverrides(scratch, items);
        overridesFile = std::min(overridesFile, seconds(t));
    }

    // The two minimums may come from different rounds. As an example, load 1.5 s and save 0.5 s
    // give 2 s, so a retitle of 0.05 s prints as 2.50%.
    const double bare = load + save;
    std::printf("merged %d songs: %.1f MB of XML, %.1f MB gzip\n", count, double(xmlBytes) / 1e6, QFileInfo(built).size() / 1e6);
    std::printf("bare load + save: %.3f s (load %.3f, save %.3f)\n", bare, load, save);
    std::printf("retitle (in memory, %lld names changed): %.4f s, %.2f%% of bare\n", static_cast<long long>(renamed), retitle,
                100 * retitle / bare);
    std::printf("applyTitleOverrides (in memory, %lld items): %.4f s, %.2f%% of bare; from the file (load + pass + save): %.3f s\n",
                static_cast<long long>(overridden), overrides, 100 * overrides / bare, overridesFile);
    std::printf("both passes in memory: %.2f%% of bare (target under 10%%); peak RSS %.0f MB\n", 100 * (retitle + overrides) / bare,
                peakKB() / 1024.0);
    return 0;
}
