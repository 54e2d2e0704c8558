/*
 * Synthesises a spoken guide pack, a click pack and a set of cue fingerprints into an output
 * folder, then proves them by reading them back. Speech goes from espeak-ng through resampling,
 * trimming, levelling and fading to 16-bit WAV files in a scratch folder, while clicks are
 * computed directly. The folders are zipped only if every sound succeeded, and the archives are
 * then unpacked and queried through the GuidePack lookups. Failures are appended to one shared
 * problems string, whose growth decides whether the next stage runs and whether the results are
 * kept.
 */
#include "Sounds.h"

#include "audio/AudioFile.h"
#include "audio/AudioResample.h"
#include "document/UserLibrary.h"
#include "foundation/ZipArchive.h"
#include "sound/ClickFamilies.h"
#include "sound/GuideCueMatcher.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/PerfCueFingerprints.h"
#include "sound/StockCueTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <vector>

namespace resources {

namespace {

// Rate of every WAV written here; the fade, padding and click lengths are derived from it by
// integer division, so 3 ms is 132 samples.
constexpr int packRate = 44100;
constexpr int speechRate = 22050;

// Passes the size explicitly because a string_view need not end in a null character.
QString text(std::string_view view) { return QString::fromUtf8(view.data(), qsizetype(view.size())); }

// Shared by the steps of one run. It holds a reference to the caller's problems string, so a
// finding is visible outside at once, and makeSounds notices failure only through text added by
// fail.
struct Work {
    QDir temp;
    std::string& problems;
    void fail(const QString& what, const QString& why) { problems += (what + QStringLiteral(": ") + why + QLatin1Char('\n')).toStdString(); }
};

// espeak-ng's 22,050 Hz speech of the words, as floats; nothing after a finding.
std::optional<std::vector<float>> speak(Work& work, const QString& espeak, const QString& words, int index)
{
    // The index keeps each utterance in its own file, so a failed run cannot pick up speech left
    // by an earlier one.
    const QString wav = work.temp.filePath(QStringLiteral("speech-%1.wav").arg(index));
    QProcess process;
    process.setProgram(espeak);
    // The words travel as one list element without a shell, so spaces and punctuation in them need
    // no quoting.
    process.setArguments({ QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("170"),
        QStringLiteral("-w"), wav, words });
    process.start();
    // waitForFinished also returns false when the program could not start, so a missing espeak-ng
    // ends here as well as a timeout after 60 seconds.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        work.fail(words, QStringLiteral("espeak-ng failed: ") + QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    const std::unique_ptr<AudioFile> file = AudioFile::open(wav);
    // shapedWords resamples on the assumption of speechRate, so speech at another rate would come
    // out with the wrong pitch and length.
    if (!file || file->format().sampleRate != speechRate || file->format().channels != 1) {
        work.fail(words, QStringLiteral("espeak-ng wrote no 22,050 Hz mono speech"));
        return std::nullopt;
    }
    std::optional<std::vector<float>> samples = file->readFloat(0, file->format().frames);
    if (!samples || samples->empty()) {
        work.fail(words, QStringLiteral("the speech could not be read"));
        return std::nullopt;
    }
    return samples;
}

// The speech at the pack's rate without its silent ends.
std::optional<std::vector<float>> shapedWords(Work& work, const QString& espeak, const QString& words, int index)
{
    const std::optional<std::vector<float>> speech = speak(work, espeak, words, index);
    if (!speech)
        return std::nullopt;
    const std::optional<std::vector<float>> resampled = AudioResample::resample(*speech, speechRate, packRate);
    if (!resampled) {
        work.fail(words, QStringLiteral("the speech could not be resampled"));
        return std::nullopt;
    }
    // With the silence gone, a count word starts right at its offset in the bar, and the lead and
    // tail added by finished are the same for each recording.
    return GuideCueMatcher::trimSilence(*resampled);
}

// Peak at -3 dBFS, a 3 ms fade-in and a 20 ms fade-out, then 10 ms of lead and 50 ms of tail.
std::vector<float> finished(std::vector<float> samples)
{
    float peak = 0;
    for (float x : samples)
        peak = std::max(peak, std::fabs(x));
    // Silent or empty input has no peak to divide by and keeps its level. Otherwise a peak of 0.5,
    // for example, gets a gain of 0.708 / 0.5, about 1.42.
    if (peak > 0) {
        const float gain = float(std::pow(10.0, -3.0 / 20.0) / peak);
        for (float& x : samples)
            x *= gain;
    }
    // Both fades are capped at the sample count, so very short or empty input is never indexed out
    // of range; on short input the two may overlap.
    const size_t fadeIn = std::min(samples.size(), size_t(packRate * 3 / 1000));
    const size_t fadeOut = std::min(samples.size(), size_t(packRate * 20 / 1000));
    for (size_t i = 0; i < fadeIn; ++i)
        samples[i] *= float(i) / float(fadeIn);
    for (size_t i = 0; i < fadeOut; ++i)
        samples[samples.size() - 1 - i] *= float(i) / float(fadeOut);
    // The padding comes after the fades, so they act on the sound itself. It adds 441 samples in
    // front and 2205 behind; empty input therefore becomes 2646 samples of silence.
    std::vector<float> out(size_t(packRate * 10 / 1000), 0.0f);
    out.insert(out.end(), samples.begin(), samples.end());
    out.resize(out.size() + size_t(packRate * 50 / 1000), 0.0f);
    return out;
}

// A failure is only recorded and the caller carries on; makeSounds later refuses to pack because
// problems has grown.
void writeWav16(Work& work, const QString& path, const std::vector<float>& samples)
{
    QString error;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !AudioFile::write(path, AudioFile::wav16(packRate, 1), samples, &error))
        work.fail(path, QStringLiteral("cannot write: ") + error);
}

// A decaying sine of 100 ms with a 1 ms attack, its peak at the level.
std::vector<float> click(double frequency, double dbfs)
{
    const double level = std::pow(10.0, dbfs / 20.0);
    // 4410 frames, the same count Resources.cpp gives each click pad, so the two have to change
    // together.
    const int frames = packRate / 10;
    const int attack = packRate / 1000;
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / packRate;
        // The attack rises linearly over 44 frames while the decay, with a time constant of 18 ms,
        // already runs; by 100 ms the envelope is down to about 0.004, so the click ends without
        // an audible step.
        const double envelope = (i < attack ? double(i) / attack : 1.0) * std::exp(-t / 0.018);
        samples[size_t(i)] = float(envelope * std::sin(2.0 * std::numbers::pi * frequency * t));
    }
    // The level is the click's peak.
    float peak = 0;
    for (float x : samples)
        peak = std::max(peak, std::fabs(x));
    // Attack and decay leave the raw peak below 1, so the samples are scaled by the measured peak.
    // At -12 dBFS the loudest one becomes about 0.251.
    for (float& x : samples)
        x = float(x * level / peak);
    return samples;
}

// Turns an exception from the archive writer into a finding, so that makeSounds still reaches its
// clean-up.
void zip(Work& work, const QString& folder, const QString& archive)
{
    try {
        tressom::ZipArchive::write(archive, tressom::ZipArchive::folderEntries(folder), tressom::ZipArchive::Compression::deflate);
    } catch (const std::exception& e) {
        work.fail(archive, QString::fromUtf8(e.what()));
    }
}

// Unpacks the archive into a scratch library and asks for each cue the way GuidePack resolves it.
// A failed extraction or an unreadable pack ends the check; later findings accumulate so that one
// run reports them all.
void checkGuidePack(Work& work, const QString& archive)
{
    const QString library = work.temp.filePath(QStringLiteral("check-guides"));
    // The samples folder is derived from the library, so the lookups that take the library and
    // those that take the samples folder see the same files.
    const QString samples = GuidePack::guideSamplesURL(library);
    try {
        tressom::ZipArchive::extract(archive, samples);
    } catch (const std::exception& e) {
        return work.fail(archive, QString::fromUtf8(e.what()));
    }
    const std::optional<GuidePack::Pack> pack = GuidePack::init(samples);
    if (!pack)
        return work.fail(archive, QStringLiteral("holds no recording"));
    const QString family = text(StockCueTable::guideFamily);
    if (!GuidePack::familyFolders(library).contains(family))
        work.fail(archive, QStringLiteral("has no family ") + family);
    std::vector<std::string_view> names;
    for (const StockCueTable::Cue& cue : StockCueTable::guideCues())
        names.push_back(cue.name);
    for (const StockCueTable::CountIn& countIn : StockCueTable::countIns())
        names.push_back(countIn.name);
    for (std::string_view name : names) {
        const std::optional<QString> url = pack->sampleURL(text(name), family);
        // Getting some file is not enough: its base name must be the one the table gives, which
        // catches a name that resolves to another cue's recording.
        if (!url || QFileInfo(*url).completeBaseName() != StockCueTable::sampleBaseName(name))
            work.fail(archive, QStringLiteral("lacks the cue ") + text(name));
    }
    for (const GuidePack::CueSample& sample : pack->cueList(family))
        if (QFileInfo(sample.url).fileName().contains(QStringLiteral(" - ")))
            work.fail(archive, QStringLiteral("has a name holding \" - \": ") + sample.url);
    if (QFileInfo::exists(QDir(GuidePack::familyFolderURL(library, family)).filePath(QStringLiteral("aliases.json"))))
        work.fail(archive, QStringLiteral("holds an aliases.json"));
}

void checkClickPack(Work& work, const QString& archive)
{
    const QString samples = work.temp.filePath(QStringLiteral("check-clicks"));
    try {
        tressom::ZipArchive::extract(archive, samples);
    } catch (const std::exception& e) {
        return work.fail(archive, QString::fromUtf8(e.what()));
    }
    for (const StockCueTable::ClickPad& pad : StockCueTable::clickPads()) {
        const std::optional<QString> url = GuidePack::clickSoundURL(samples, text(StockCueTable::clickFamily), text(pad.kind));
        // The lookup goes by the pad's kind, so comparing file names shows that each kind leads to
        // its own pad's sample.
        if (!url || QFileInfo(*url).fileName() != text(pad.sample))
            work.fail(archive, QStringLiteral("gives no %1 sound in %2").arg(text(pad.kind), text(StockCueTable::clickFamily)));
    }
}

} // namespace

// Leaves either all three outputs or, after any finding past the scratch folder check, none of
// them; files of those names from an earlier run are removed too.
void makeSounds(const QString& out, const QString& espeak, std::string& problems)
{
    // Owns the folder behind work.temp and deletes it on return, so it has to outlive every step
    // that uses work.
    QTemporaryDir scratch;
    Work work { QDir(scratch.path()), problems };
    if (!scratch.isValid())
        return work.fail(QStringLiteral("temporary folder"), QStringLiteral("cannot be made"));
    const QString guides = work.temp.filePath(QStringLiteral("guides"));
    const QString main = QDir(guides).filePath(text(StockCueTable::guideFamily) + QStringLiteral("/MAIN"));
    const QString guideZip = QDir(out).filePath(QStringLiteral("GuidePacks.zip"));
    const QString clickZip = QDir(out).filePath(QStringLiteral("ClickPacks.zip"));
    const QString prints = QDir(out).filePath(QStringLiteral("PerfCueFingerprints.json"));
    // The caller's string may already hold findings from elsewhere, so success means it is
    // unchanged since here, not that it is empty.
    const std::string before = problems;

    // The stock voice: one recording per cue, fingerprinted from the file as installed.
    std::vector<GuideCueMatcher::CueTemplate> templates;
    // Runs on through the cues and the count words, failed ones included, so no two utterances
    // share a WAV name.
    int index = 0;
    for (const StockCueTable::Cue& cue : StockCueTable::guideCues()) {
        const std::optional<std::vector<float>> words = shapedWords(work, espeak, text(cue.spoken), index++);
        // Goes on with the next cue so that one run reports every failing cue; the finding already
        // rules out packing.
        if (!words)
            continue;
        const QString wav = QDir(main).filePath(StockCueTable::sampleBaseName(cue.name) + QStringLiteral(".wav"));
        writeWav16(work, wav, finished(*words));
        const std::optional<std::vector<float>> mel = GuideCueMatcher::templateMel(wav);
        if (!mel)
            work.fail(wav, QStringLiteral("gives no template"));
        else
            templates.push_back({ text(cue.name), *mel });
    }
    // The count-ins: their words half a second apart.
    for (const StockCueTable::CountIn& countIn : StockCueTable::countIns()) {
        std::vector<float> bar;
        const QStringList counted = text(countIn.spoken).split(QStringLiteral(", "));
        for (qsizetype i = 0; i < counted.size(); ++i) {
            const std::optional<std::vector<float>> word = shapedWords(work, espeak, counted.at(i), index++);
            if (!word)
                break;
            // Word i starts at i * 22050 samples, so the fourth word starts at 66150, or 1.5
            // seconds.
            const size_t at = size_t(i) * packRate / 2;
            // Grows the bar but never shortens it. If word 0 has 30000 samples and word 1 has
            // 20000, the bar ends at 42050 and samples 22050 to 29999 hold the sum of both.
            bar.resize(std::max(bar.size(), at + word->size()), 0.0f);
            for (size_t k = 0; k < word->size(); ++k)
                bar[at + k] += (*word)[k];
        }
        // Levelling the whole bar at once keeps the words' relative loudness and brings down
        // overlaps that sum above full scale. A bar cut short by a failed word is still written,
        // but never packed.
        writeWav16(work, QDir(main).filePath(StockCueTable::sampleBaseName(countIn.name) + QStringLiteral(".wav")), finished(bar));
    }

    const QString clicks = work.temp.filePath(QStringLiteral("clicks"));
    struct Tone {
        double frequency;
        double dbfs;
    };
    // Matched to clickPads() by position, so the order must follow the table, and a pad added
    // there needs a tone here.
    const Tone tones[] = { { 2000, -1 }, { 1500, -3 }, { 1200, -8 }, { 1000, -12 } };
    for (size_t i = 0; i < StockCueTable::clickPads().size(); ++i) {
        const StockCueTable::ClickPad& pad = StockCueTable::clickPads()[i];
        writeWav16(work, QDir(clicks).filePath(text(StockCueTable::clickFamily) + QLatin1Char('/') + text(pad.sample)),
            click(tones[i].frequency, tones[i].dbfs));
    }

    // Packs only when every recording and click succeeded, so an archive is never built from an
    // incomplete folder.
    if (problems == before) {
        zip(work, guides, guideZip);
        zip(work, clicks, clickZip);
        QFile file(prints);
        // The flush brings a delayed write error to light here, and the file closes at the end of
        // this block, before it is reopened for reading.
        if (!file.open(QIODevice::WriteOnly) || file.write(PerfCueFingerprints::encode(templates)) < 0 || !file.flush())
            work.fail(prints, QStringLiteral("cannot write"));
    }
    // Tested again because zipping or writing the fingerprints may have failed just above.
    if (problems == before) {
        checkGuidePack(work, guideZip);
        checkClickPack(work, clickZip);
        QFile file(prints);
        const std::vector<GuideCueMatcher::CueTemplate> read =
            file.open(QIODevice::ReadOnly) ? PerfCueFingerprints::decode(file.readAll()) : std::vector<GuideCueMatcher::CueTemplate> {};
        // The comparison is exact, so encode and decode must round-trip every value. The count is
        // checked separately, since a template missing from both sides would still compare equal;
        // an unopened file reads as an empty list.
        if (read != templates || templates.size() != StockCueTable::guideCues().size())
            work.fail(prints, QStringLiteral("does not read back as the templates written"));
    }
    // Some of these may not exist yet, depending on where the run failed; removing a missing file
    // does nothing.
    if (problems != before)
        for (const QString& path : { guideZip, clickZip, prints })
            QFile::remove(path);
}

} // namespace resources
