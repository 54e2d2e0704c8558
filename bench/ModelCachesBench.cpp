// Times the model's per-song caches on generated song folders, half of them with song cards:
// the cold pass, a refresh in which no card changed (its worker and its apply on the model's
// thread), and counts the publications when 30 songs join the running order at once. Each set
// is a small Live set; one in ten is no set at all, as a songs folder may hold.
// Usage: bench_model_caches [songs=5000]
#include "BenchArguments.h"
#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/Compression.h"
#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

void report(const char* what, double ms, double target)
{
    if (target > 0)
        std::printf("%-52s %9.2f ms  (target %.0f ms)%s\n", what, ms, target, ms > target ? "  OVER" : "");
    else
        std::printf("%-52s %9.2f ms\n", what, ms);
}

bool waitForWork(ZelkModel& model)
{
    return QTest::qWaitFor([&] { return model.workUnderWay() == 0; }, 600000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = countArgument(argc, argv, 1, 5000);
    QTemporaryDir tmp;
    GuidePack::setUserLibraryOverride(tmp.path() + "/User Library");
    TemplateSongBuilder::setCardsFolderOverride(tmp.path() + "/Cards");

    // Song folders, each a set; every other song has a tagged card.
    const std::string smallSet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 11.3\">"
                                 "<LiveSet><Tracks><AudioTrack Id=\"8\"><Name><EffectiveName Value=\"Bass\" /></Name></AudioTrack>"
                                 "<MidiTrack Id=\"9\"><Name><EffectiveName Value=\"Keys\" /></Name></MidiTrack></Tracks></LiveSet></Ableton>\n";
    const QByteArray setBytes = tressom::deflateGzip(smallSet.data(), smallSet.size());
    std::vector<Song> songs;
    songs.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString title = QString("Song %1").arg(i);
        const QString set = tmp.path() + "/Songs/" + title + "/" + title + ".als";
        QDir().mkpath(QFileInfo(set).absolutePath());
        QFile file(set);
        file.open(QIODevice::WriteOnly);
        file.write(i % 10 == 9 ? QByteArray("not a set") : setBytes);
        file.close();
        if (i % 2 == 0) {
            TemplateSongBuilder::SongCard card;
            card.version = TemplateSongBuilder::SongCard::currentVersion;
            card.liveMajor = 12;
            card.setTags({ QString("tag%1").arg(i % 30), "live" });
            card.setColor(QString("red"));
            TemplateSongBuilder::writeCard(*card.encoded(), set);
        }
        songs.emplace_back(QUrl::fromLocalFile(set), title, title);
    }
    std::printf("%d songs, %d with cards\n", count, (count + 1) / 2);

    tressom::UserDefaults defaults(tmp.path() + "/user-defaults.json");
    ZelkModel::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = tmp.path() + "/support";
    std::atomic<int> checks { 0 };
    env.core.checkGuideConflicts = [&checks](const SongGuideProfile& profile, const QString& voice, const GuidePack::Pack* pack) {
        ++checks;
        return SetGuideConflicts::check(profile, voice, pack);
    };
    ZelkModel model(env);

    QElapsedTimer timer;
    timer.start();
    model.setSongs(songs);
    waitForWork(model);
    report("cold pass (cards, versions, guide kinds)", timer.nsecsElapsed() / 1e6, 0);

    // A refresh with no card changed: the worker reads dates only.
    std::vector<QUrl> urls;
    for (const Song& s : model.songs())
        urls.push_back(s.id);
    const ZelkModel::CardTagResults cache = model.cardTagCache();
    timer.restart();
    {
        ZelkModel::CardTagResults results;
        for (const QUrl& url : urls) {
            const std::optional<QString> card = TemplateSongBuilder::cardURL(url.toLocalFile());
            if (!card)
                continue;
            const auto date = tressom::modificationTime(*card);
            if (date && cache.contains(url) && cache.value(url).date == *date)
                results.insert(url, cache.value(url));
        }
    }
    report("refresh with no card changed (worker's reads)", timer.nsecsElapsed() / 1e6, 150);

    QSignalSpy songsSpy(&model, &ZelkModel::songsChanged);
    timer.restart();
    model.setSongs(model.songs());
    const double assign = timer.nsecsElapsed() / 1e6;
    waitForWork(model);
    report("refresh with no card changed (assignment to idle)", timer.nsecsElapsed() / 1e6, 150);
    report("  of which the assignment on the model's thread", assign, 5);
    timer.restart();
    model.applyCardTagResults(urls, model.cardTagCache());
    report("applying an unchanged refresh on the model's thread", timer.nsecsElapsed() / 1e6, 5);
    std::printf("%-52s %9lld (target 1)\n", "publications of songs in that refresh", (long long)songsSpy.count());

    // 30 songs join the running order at once.
    QSignalSpy midi(&model, &ZelkModel::midiAvailChanged);
    QSignalSpy profiles(&model, &ZelkModel::guideProfilesChanged);
    QSignalSpy conflicts(&model, &ZelkModel::guideConflictsChanged);
    // Songs that can be read: the sets that are none stay out of the running order.
    std::vector<Song> thirty;
    for (const Song& song : model.songs())
        if (thirty.size() < 30 && !song.title.endsWith(QLatin1Char('9')))
            thirty.push_back(song);
    timer.restart();
    model.addSongs(thirty);
    if (!QTest::qWaitFor([&] { return model.probesUnderWay() == 0 && model.guideProfiles().size() == int(thirty.size()); }, 600000)
        || !QTest::qWaitFor([&] { return checks >= int(thirty.size()) && !model.conflictsPassUnderWay(); }, 600000)) {
        std::fprintf(stderr, "the probes and checks of 30 songs did not end within 10 minutes\n");
        return 1;
    }
    waitForWork(model);
    report("30 songs probed and checked", timer.nsecsElapsed() / 1e6, 0);
    std::printf("%-52s %9lld (target <= 2)\n", "publications of midiAvail", (long long)midi.count());
    std::printf("%-52s %9lld (target <= 2)\n", "publications of guideProfiles", (long long)profiles.count());
    std::printf("%-52s %9.1f (target 1)\n", "conflict passes (checks / songs)", double(checks) / double(thirty.size()));
    return 0;
}
