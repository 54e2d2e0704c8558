// Times the cue analysis on a generated 4-minute guide (44.1 kHz stereo 16-bit): 60 cues of 20
// stock names on a 120 bpm grid, spoken by the installed stock voice over a click and low noise.
//   (a) GuideCueScan::detectCues for "Stock/English", window 4 beats, threshold 0.8, all loading
//       included;
//   (b) GuideCueMatcher::matchTemplates of 40 shipped templates over the whole guide;
//   (c) TemplateSongBuilder::placeSectionCues without speech, 30 markers, the stock family's
//       cues as the per-song builder passes them (threshold 0.85, no family name).
// Each is the median of 5 runs on one thread; peak RSS is printed at the end.
// Usage: bench_cue_scan [guide file]    another recording of the same cues (an m4a made from the
//                                       written guide, say) timed instead
//        bench_cue_scan --write <wav>   writes the generated guide there and stops
#include "document/UserLibrary.h"
#include "sound/GuideCueScan.h"
#include "sound/PerfCueFingerprints.h"
#include "sound/SectionCuePlacement.h"
#include "sound/ShippedPacks.h"
#include "sound/StockCueTable.h"
#include "audio/AudioFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr int rate = 44100;
constexpr double seconds = 240;
constexpr double beatSeconds = 0.5;

double median(const std::function<void()>& run)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

// The guide, written a second at a time so it is never held whole.
bool writeGuide(const QString& path, const std::vector<GuideCueScan::Cue>& cues, const QString& userLibrary)
{
    std::vector<std::vector<float>> words;
    std::vector<int64_t> starts;
    for (const auto& [beat, name] : cues) {
        const std::unique_ptr<AudioFile> file = AudioFile::open(QDir(userLibrary).filePath(StockCueTable::guideSampleRelativePath(name.toStdString())));
        if (!file)
            return false;
        words.push_back(*file->readFloat(0, file->format().frames));
        starts.push_back(int64_t(beat * beatSeconds * rate));
    }
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!out)
        return false;
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    const int64_t total = int64_t(seconds * rate);
    std::vector<float> chunk(size_t(rate) * 2);
    for (int64_t at = 0; at < total; at += rate) {
        const int64_t n = std::min<int64_t>(rate, total - at);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t f = at + i;
            const int64_t sinceBeat = f % int64_t(beatSeconds * rate);
            float x = noise(random);
            if (sinceBeat < rate / 100)
                x += 0.02f * float(std::sin(2 * M_PI * 1500 * double(sinceBeat) / rate));
            for (size_t w = 0; w < words.size(); ++w)
                if (f >= starts[w] && f < starts[w] + int64_t(words[w].size()))
                    x += words[w][size_t(f - starts[w])];
            chunk[size_t(i) * 2] = x;
            chunk[size_t(i) * 2 + 1] = x * 0.5f;
        }
        sf_writef_float(out, chunk.data(), n);
    }
    return sf_close(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir tmp;
    const QString userLibrary = tmp.filePath("User Library");
    GuidePack::setUserLibraryOverride(userLibrary);
    if (GuidePack::installBundledGuidePacks(userLibrary).isEmpty()) {
        std::fprintf(stderr, "the shipped guide pack did not install\n");
        return 1;
    }
    const QString family = QString::fromUtf8(StockCueTable::guideFamily.data(), qsizetype(StockCueTable::guideFamily.size()));
    const std::optional<GuidePack::Pack> pack = GuidePack::init(GuidePack::guideSamplesURL(userLibrary));

    // 60 cues of 20 names, one every 8 beats from beat 4.
    std::vector<GuideCueScan::Cue> cues;
    for (int i = 0; i < 60; ++i) {
        const StockCueTable::Cue& cue = StockCueTable::guideCues()[size_t(i % 20) * 3];
        cues.emplace_back(4.0 + 8.0 * i, QString::fromUtf8(cue.name.data(), qsizetype(cue.name.size())));
    }
    QString guide = tmp.filePath("Guide.wav");
    if (argc > 2 && std::string(argv[1]) == "--write")
        return writeGuide(QString::fromLocal8Bit(argv[2]), cues, userLibrary) ? 0 : 1;
    if (argc > 1) {
        guide = QString::fromLocal8Bit(argv[1]);
    } else if (!writeGuide(guide, cues, userLibrary)) {
        std::fprintf(stderr, "cannot write the guide\n");
        return 1;
    }
    const double length = AudioFile::open(guide) ? AudioFile::open(guide)->duration().value_or(seconds) : seconds;
    const GuideCueScan::TempoPoints tempo { { 0.0, 120.0 } };
    const std::vector<GuidePack::CueSample> samples = pack->cueList(family);

    std::vector<float> scores;
    const double a = median([&] { scores = GuideCueScan::detectCues(guide, tempo, cues, samples, &*pack, family, 4.0, 0.8f); });
    const long confirmed = std::count_if(scores.begin(), scores.end(), [](float s) { return s >= 0.8f; });
    std::printf("(a) detectCues, %zu cues:          %.3f s  %6.0f x real time  (%ld confirmed)\n", cues.size(), a, length / a, confirmed);

    std::vector<GuideCueMatcher::CueTemplate> shipped = PerfCueFingerprints::templates();
    shipped.resize(std::min<size_t>(40, shipped.size()));
    size_t detections = 0;
    const double b = median([&] { detections = GuideCueMatcher::matchTemplates(guide, shipped, 0.8f, 0.5).size(); });
    std::printf("(b) matchTemplates, %zu templates: %.3f s  %6.0f x real time  (%zu detections)\n", shipped.size(), b, length / b, detections);

    // 30 markers, one every 16 beats from beat 8.
    const QStringList sectionNames { "Intro", "Verse 1", "Pre-Chorus", "Chorus", "Verse 2", "Bridge" };
    std::vector<std::pair<double, QString>> markers;
    for (int i = 0; i < 30; ++i)
        markers.emplace_back(8.0 + 16.0 * i, sectionNames[i % sectionNames.size()]);
    size_t placed = 0;
    const double c = median([&] {
        placed = TemplateSongBuilder::placeSectionCues(guide, tempo, markers, { { 0.0, 201 } }, false, samples, 0.85f, {},
            QStringLiteral("en"), &*pack, QString())
                     .size();
    });
    std::printf("(c) placeSectionCues, 30 markers:  %.3f s  %6.0f x real time  (%zu cues placed)\n", c, length / c, placed);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
