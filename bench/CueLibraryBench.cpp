// Times the cue library on a generated "Guide Samples" tree of 40 families of 150 empty
// recordings (10 of them with answers), offscreen: loading a family against a compare family of
// 150 cues, applying the result to the sheet, one search keystroke, and reading a 64-pad drum
// rack whose samples are found under a search folder of 20,000 files.
// Usage: bench_cue_library [families] [recordings per family] [search files]
#include "BenchArguments.h"
#include "cues/CueLibrarySheet.h"
#include "document/Compression.h"
#include "document/CueNameSets.h"
#include "document/UserLibrary.h"
#include "sound/FamilyAliases.h"
#include "sound/GuideRackImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Missing parent folders are made first, since QFile creates a file but not the folders above it.
// With no bytes given the result is an empty file, which is all the generated recordings are. A
// file that can't be opened is passed over without a message.
void touch(const QString& path, const QByteArray& bytes = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Keeps the fastest of the runs, in milliseconds, so a run disturbed by other load on the machine
// doesn't count. The huge starting value is replaced by the first run; with zero runs it would be
// returned as it is.
template<typename F>
double best(int runs, F&& f)
{
    double least = 1e12;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        least = std::min(least, ms(t));
    }
    return least;
}

// A missed target only adds OVER to the printed line; the exit code stays 0.
void report(const char* what, double measured, double target)
{
    std::printf("%-52s %8.2f ms  (target %.0f ms)%s\n", what, measured, target, measured <= target ? "" : "  OVER");
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication is constructed, because Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int families = countArgument(argc, argv, 1, 40);
    const int recordings = countArgument(argc, argv, 2, 150);
    const int searchFiles = countArgument(argc, argv, 3, 20000);
    QTemporaryDir tmp;
    const QString userLibrary = tmp.filePath("User Library");
    GuidePack::setUserLibraryOverride(userLibrary);
    const QString root = GuidePack::guideSamplesURL(userLibrary);

    // Sorted so that index r stands for the same cue name in every family and in every run of the
    // bench.
    QStringList known = TemplateSongBuilder::knownCueNames().values();
    std::sort(known.begin(), known.end());
    for (int f = 0; f < families; ++f) {
        const QString family = QStringLiteral("Vendor/Voice %1").arg(f);
        for (int r = 0; r < recordings; ++r) {
            // Odd families hold the names in lower case, so families 0 and 1 differ in case alone
            // where both use known names. Indexes past the known names become "Phrase r". Every
            // tenth recording goes to _Imported: 15 of 150, the other 135 to MAIN.
            const QString name = r < known.size() ? (f % 2 ? known[r].toLower() : known[r]) : QStringLiteral("Phrase %1").arg(r);
            touch(root + "/" + family + (r % 10 == 0 ? "/_Imported/" : "/MAIN/") + name + ".wav");
        }
        // The first ten families get the aliases BRIDGE 10 to BRIDGE 29, pointing at the first 20
        // sorted names, so at least 20 known names are needed.
        if (f < 10)
            for (int a = 0; a < 20; ++a)
                GuidePack::saveAliases(family, QStringLiteral("BRIDGE %1").arg(a + 10), known[a], userLibrary);
    }
    // These are the families generated for f = 0 and f = 1, so the first argument has to be at
    // least 2 for both to exist on disk.
    const QString family = "Vendor/Voice 0";
    const QString compare = "Vendor/Voice 1";

    // Keeps the result of the last timed run, which the sheet's load service hands out below.
    CueLibraryModel::Loaded loaded;
    report("loadFamily with a compare family", best(5, [&] { loaded = CueLibraryModel::loadFamily(family, root, compare); }), 40);
    std::printf("  %zu recordings, %zu compare rows, %zu cue rows\n", loaded.recordings.size(), loaded.rows.size(),
        CueLibraryModel::allCueRows(loaded).size());

    // The result handed over as it is, so the wait is the GUI thread's work alone.
    CueLibrarySheet::Services services;
    services.load = [loaded](const QString&, const QString&, const QString&) { return loaded; };
    services.listFamilies = [=] { return QStringList { family, compare }; };
    CueLibrarySheet sheet(std::nullopt, family, std::nullopt, services);
    sheet.show();
    // Runs a nested event loop until the sheet reports loadApplied. The signal has to arrive after
    // the connection is made, or the loop would wait forever. The connection ends with the loop,
    // so repeated calls don't pile up.
    auto waitApplied = [&] {
        QEventLoop loop;
        QObject::connect(&sheet, &CueLibrarySheet::loadApplied, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Lets the sheet's first load finish, so that its signal can't end the wait of the first timed
    // reload.
    waitApplied();
    double apply = 1e12;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        sheet.reload();
        waitApplied();
        apply = std::min(apply, ms(t));
    }
    report("reload applied, Cues tab (incl. pool hop)", apply, 10);
    // The tab is switched outside the timer; only the reloads that follow are measured.
    sheet.setTab(CueLibraryModel::Tab::otherFamily);
    apply = 1e12;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        sheet.reload();
        waitApplied();
        apply = std::min(apply, ms(t));
    }
    report("reload applied, comparison tab (incl. pool hop)", apply, 10);
    sheet.setTab(CueLibraryModel::Tab::cues);

    // Two words typed letter by letter. setText emits textChanged before it returns, so the timer
    // covers what the connected slots do directly, not work they leave to the event loop. The
    // maximum is kept, unlike the minimum above, so one slow text is enough to show.
    const char* typed[] = { "c", "ch", "cho", "chor", "", "v", "ve", "ver", "" };
    double keystroke = 0;
    for (const char* text : typed) {
        QElapsedTimer t;
        t.start();
        sheet.searchField()->setText(QString::fromLatin1(text));
        keystroke = std::max(keystroke, ms(t));
    }
    report("one search keystroke (worst)", keystroke, 5);

    // A 64-pad rack whose samples moved: every one is found by name below the search folder.
    const QString search = tmp.filePath("Search");
    // 40 and 7 share no factor, so the files spread over 280 folders. File 300, for example, lands
    // in d20/s6 as "take 300.wav".
    for (int i = 0; i < searchFiles; ++i)
        touch(QStringLiteral("%1/d%2/s%3/take %4.wav").arg(search).arg(i % 40).arg(i % 7).arg(i));
    QByteArray xml = "<?xml version=\"1.0\"?><Ableton><GroupDevicePreset><BranchPresets>";
    // Pad p asks for take p * 300, so the last pad wants take 18900, which exists among the
    // default 20,000 files. With 10,000 files only pads 0 to 33 have a file to find. One arg(p)
    // fills both places marked %1.
    for (int p = 0; p < 64; ++p)
        xml += QStringLiteral("<DrumBranchPreset Id=\"%1\"><Name Value=\"Pad %1\" /><MultiSamplePart><SampleStart Value=\"0\" />"
                              "<SampleEnd Value=\"0\" /><SampleRef><FileRef><Path Value=\"/gone/take %2.wav\" /></FileRef></SampleRef>"
                              "</MultiSamplePart></DrumBranchPreset>")
                   .arg(p)
                   .arg(p * 300)
                   .toUtf8();
    xml += "</BranchPresets></GroupDevicePreset></Ableton>";
    const QString rack = tmp.filePath("Rack.adg");
    touch(rack, tressom::deflateGzip(xml.constData(), size_t(xml.size())));
    size_t found = 0;
    // The count of pads with a source is taken inside the timed run, and the value printed is the
    // last run's.
    report("reading a 64-pad rack against the search folder", best(3, [&] {
        const auto r = GuideRackImport::readPads(rack, std::nullopt, { search }, {});
        found = size_t(std::count_if(r.pads.begin(), r.pads.end(), [](const auto& p) { return p.hasSource(); }));
    }), 300);
    std::printf("  %zu of 64 pads found among %d files\n", found, searchFiles);
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
