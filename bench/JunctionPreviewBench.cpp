// Junction preview benchmark: two songs of 16 five-minute stems (48 kHz 24-bit, one of them an
// m4a), read the way a preview reads them: the earlier song's end from its locators, then from
// its audio (a tempo-less song, whose stems end in 20 s of silence), and the ±3 semitone shift of
// both excerpts. Best of three runs, after one untimed run (files in the page cache). Not a
// test: run it by hand.
//
//   bench_junction_preview [folder]
#include "runningorder/JunctionAudio.h"
#include "audio/AudioFile.h"
#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "BenchArguments.h"

namespace {

double best(const std::function<void()>& run)
{
    run();
    double fastest = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest * 1000;
}

// 16 stems of one song: four distinct 24-bit WAVs (each also hard-linked three times under other
// names, so 16 files open) and, for the earlier song, one m4a in place of one of them.
QString writeSong(const QString& folder, const QString& name, bool withM4a, bool silentEnd)
{
    const int rate = 48000;
    const int64_t frames = int64_t(300) * rate;
    const int64_t loud = silentEnd ? int64_t(280) * rate : frames;
    testsupport::LiveSetBuilder set;
    set.tempo(120);
    set.locator(0, "Start");
    set.locator(560, "End");
    for (int i = 0; i < 4; ++i) {
        std::vector<float> samples(static_cast<size_t>(frames), 0.0f);
        for (int64_t f = 0; f < loud; ++f)
            samples[size_t(f)] = float(0.3 * std::sin(2 * 3.14159265358979 * (110.0 * (i + 1)) * double(f) / rate));
        const QString first = QDir(folder).filePath(QStringLiteral("%1/Stem %2-0.wav").arg(name).arg(i));
        QDir().mkpath(QFileInfo(first).path());
        AudioFile::write(first, AudioFile::wav24(rate, 1), samples);
        for (int copy = 0; copy < 4; ++copy) {
            QString path = QDir(folder).filePath(QStringLiteral("%1/Stem %2-%3.wav").arg(name).arg(i).arg(copy));
            if (copy > 0)
                std::filesystem::create_hard_link(first.toStdString(), path.toStdString());
            if (withM4a && i == 3 && copy == 3)
                if (auto m4a = testsupport::writeAacM4a(QDir(folder).filePath(name + QStringLiteral("/Stem.m4a")), 300, rate))
                    path = *m4a;
            testsupport::ClipSpec clip = testsupport::ClipSpec::at(0, 600);
            clip.path = path.toStdString();
            set.audio(QStringLiteral("Stem %1-%2").arg(i).arg(copy).toStdString()).withClip(clip);
        }
    }
    return set.write(QDir(folder).filePath(name + QStringLiteral("/") + name + QStringLiteral(".als")));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 1, temporary);
    std::printf("writing two songs of 16 five-minute stems...\n");
    const QString earlier = writeSong(folder, QStringLiteral("Earlier"), true, true);
    const QString later = writeSong(folder, QStringLiteral("Later"), false, false);

    JunctionAudio::Request request;
    request.earlierSet = earlier;
    request.laterSet = later;
    request.earlierTempo = 120;
    request.window = JunctionAudio::window(Song(QUrl::fromLocalFile(earlier), {}, {}, std::nullopt, std::nullopt, std::nullopt, 120.0),
        SongTransition::gap(2));
    JunctionAudio::Excerpts excerpts;
    const double located = best([&] { excerpts = JunctionAudio::load(request); });
    std::printf("load, end from the locators:  %7.1f ms (limit 250)\n", located);

    request.earlierTempo = 0;
    const double searched = best([&] { excerpts = JunctionAudio::load(request); });
    std::printf("load, end from the audio:     %7.1f ms (limit 400)\n", searched);

    const double shifted = best([&] {
        JunctionAudio::Excerpts both = excerpts;
        JunctionAudio::shiftBoth(both, 3, -3);
    });
    std::printf("shift of both excerpts by 3:  %7.1f ms (limit 400)\n", shifted);
    return 0;
}
