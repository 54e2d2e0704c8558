// Times the guide sample library on a generated "Guide Samples" tree: 40 families of 100 empty
// recordings (every fourth family Spanish-named, every family with aliases), then the lookups the
// card build and lane writers make, and one sound-library load and save.
// Usage: bench_guide_pack [families] [samples per family]
#include "document/UserLibrary.h"
#include "sound/FamilyAliases.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SoundLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

// Opening for writing is enough to create an empty file, and the QFile destructor closes it. The
// parent folders have to exist first.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// Shared by the generator and the lookups so that both spell a family alike: 0 gives
// "Vendor/Spanish 0", 1 gives "Vendor/Voice 1".
QString familyName(int f) { return f % 4 == 0 ? QString("Vendor/Spanish %1").arg(f) : QString("Vendor/Voice %1").arg(f); }

} // namespace

int main(int argc, char** argv)
{
    const int families = argc > 1 ? std::atoi(argv[1]) : 40;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 100;
    QTemporaryDir tmp;
    const QString userLibrary = tmp.filePath("User Library");
    GuidePack::setUserLibraryOverride(userLibrary);
    const QString root = GuidePack::guideSamplesURL(userLibrary);
    static const char* const spanish[] = { "CORO", "VERSO", "PUENTE", "FINAL", "PAUSA" };
    for (int f = 0; f < families; ++f) {
        const QString family = familyName(f);
        for (int s = 0; s < samples; ++s) {
            // In every fourth family the first five recordings carry the Spanish words and the
            // rest go on from "Cue 5". Sample 0 of family 0 becomes _Imported/Voice 0 - CORO.wav.
            const QString cue = f % 4 == 0 && s < 5 ? QString(spanish[s]) : QString("Cue %1").arg(s);
            touch(QDir(root).filePath(family + (s % 10 == 0 ? "/_Imported/" : "/MAIN/") + QString("Voice %1 - %2.wav").arg(f).arg(cue)));
        }
        GuidePack::saveAliases(family, "CHORUS 1", QString("Cue 1"), userLibrary);
        GuidePack::saveAliases(family, "VERSE 2", QString("Cue 2"), userLibrary);
    }

    // Built once untimed, so the builds measured below find the folder tree already in the
    // system's file cache.
    GuidePack::init(root); // cold
    QElapsedTimer timer;
    timer.start();
    const int builds = 5;
    std::optional<GuidePack::Pack> pack;
    // The last pack built stays in use for the lookups below. The figure printed is the mean of
    // the five builds, not the best.
    for (int i = 0; i < builds; ++i)
        pack = GuidePack::init(root);
    std::printf("pack build, warm: %.2f ms\n", timer.nsecsElapsed() / 1e6 / builds);

    const QString es = familyName(0);
    const int lookups = 20000;
    timer.restart();
    int found = 0;
    // Alternates two English cue names in a Spanish family. Each hit adds 1, so 20000 found means
    // that no lookup failed.
    for (int i = 0; i < lookups; ++i)
        found += pack->sampleURL(i % 2 ? "Chorus" : "Verse 2", es).has_value();
    std::printf("sampleURL in a Spanish family: %.2f us per lookup (%d found)\n", timer.nsecsElapsed() / 1e3 / lookups, found);

    timer.restart();
    // Timed as a single call, because an average over many would hide any work done only on first
    // use.
    const QString canonical = pack->canonicalCueName("Voice 1 - Cue 1", familyName(1));
    std::printf("first canonicalCueName: %.2f ms (%s)\n", timer.nsecsElapsed() / 1e6, qPrintable(canonical));

    // An untimed load and save first, so the timed rounds start from a library that has already
    // been saved.
    SoundLibrary library = SoundLibrary::load(userLibrary);
    library.save(userLibrary);
    timer.restart();
    const int rounds = 20;
    for (int i = 0; i < rounds; ++i) {
        library = SoundLibrary::load(userLibrary);
        // A new value each round, so what is saved differs from the round before.
        library.guideVoice = QString::number(i);
        library.save(userLibrary);
    }
    std::printf("sound library load and save: %.2f ms\n", timer.nsecsElapsed() / 1e6 / rounds);
    // Loads alone over the same number of rounds; the difference from the figure above is roughly
    // the cost of a save.
    timer.restart();
    for (int i = 0; i < rounds; ++i)
        library = SoundLibrary::load(userLibrary);
    std::printf("  of which load: %.2f ms\n", timer.nsecsElapsed() / 1e6 / rounds);
    return 0;
}
