#include "sound/PocketSphinxGuideTranscriber.h"

#ifdef TRESSOM_WITH_POCKETSPHINX

#include "sound/GuideCueMatcher.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <ckd_alloc.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>

namespace {

constexpr double kFramesPerSecond = 100;
// Keyphrase detection threshold: permissive, since the matcher after it sorts out what counts.
constexpr const char* kKeyphraseThreshold = "1e-20";

struct ModelFiles {
    QByteArray acoustic;
    QByteArray languageModel;
    QByteArray dictionary;
};

std::optional<ModelFiles> modelFiles()
{
    const QString folder = QStringLiteral(TRESSOM_POCKETSPHINX_MODEL_DIR);
    const ModelFiles files { (folder + QStringLiteral("/en-us")).toLocal8Bit(),
        (folder + QStringLiteral("/en-us.lm.bin")).toLocal8Bit(), (folder + QStringLiteral("/cmudict-en-us.dict")).toLocal8Bit() };
    if (QFileInfo(QString::fromLocal8Bit(files.acoustic)).isDir() && QFileInfo::exists(QString::fromLocal8Bit(files.languageModel))
        && QFileInfo::exists(QString::fromLocal8Bit(files.dictionary)))
        return files;
    static std::once_flag warned;
    std::call_once(warned, [&] { qWarning() << "pocketsphinx: no en-us model in" << folder; });
    return std::nullopt;
}

bool isFiller(const QString& word)
{
    return word.isEmpty() || word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('['))
        || word.startsWith(QLatin1String("++"));
}

// "read(2)" -> "read".
QString withoutVariant(QString word)
{
    static const QRegularExpression variant(QStringLiteral("\\(\\d+\\)$"));
    return word.remove(variant);
}

struct Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    ~Decoder()
    {
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }
};

// The keyphrase list of the contextual strings whose every word the dictionary knows; false
// when none does, and the language model then decodes everything.
bool spotKeyphrases(ps_decoder_t* ps, const QStringList& contextualStrings, const QTemporaryDir& dir)
{
    QByteArray list;
    for (const QString& phrase : contextualStrings) {
        const QStringList words = phrase.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const bool known = std::all_of(words.begin(), words.end(), [&](const QString& w) {
            char* pron = ps_lookup_word(ps, w.toUtf8().constData());
            const bool found = pron != nullptr;
            ckd_free(pron);
            return found;
        });
        if (known)
            list += words.join(QLatin1Char(' ')).toUtf8() + " /" + kKeyphraseThreshold + "/\n";
    }
    if (list.isEmpty() || !dir.isValid())
        return false;
    QFile file(dir.filePath(QStringLiteral("keyphrases.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size())
        return false;
    file.close();
    return ps_set_kws(ps, "cues", file.fileName().toLocal8Bit().constData()) == 0 && ps_set_search(ps, "cues") == 0;
}

std::optional<std::vector<SpokenToken>> decode(const QString& path, const QStringList& contextualStrings)
{
    const std::optional<ModelFiles> model = modelFiles();
    if (!model)
        return std::nullopt;
    const std::optional<std::vector<float>> samples = GuideCueMatcher::loadMono16k(path);
    if (!samples)
        return std::nullopt;
    std::vector<int16_t> pcm(samples->size());
    std::transform(samples->begin(), samples->end(), pcm.begin(),
        [](float s) { return int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)); });

    Decoder d;
    d.config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model->acoustic.constData(), "-lm", model->languageModel.constData(),
        "-dict", model->dictionary.constData(), "-logfn", "/dev/null", nullptr);
    if (!d.config)
        return std::nullopt;
    d.ps = ps_init(d.config);
    if (!d.ps)
        return std::nullopt;
    const QTemporaryDir dir;
    const bool spotting = spotKeyphrases(d.ps, contextualStrings, dir);

    if (ps_start_utt(d.ps) < 0)
        return std::nullopt;
    if (!pcm.empty() && ps_process_raw(d.ps, pcm.data(), pcm.size(), FALSE, TRUE) < 0) {
        ps_end_utt(d.ps);
        return std::nullopt;
    }
    if (ps_end_utt(d.ps) < 0)
        return std::nullopt;

    std::vector<SpokenToken> tokens;
    for (ps_seg_t* seg = ps_seg_iter(d.ps); seg; seg = ps_seg_next(seg)) {
        const QString word = withoutVariant(QString::fromUtf8(ps_seg_word(seg)));
        if (isFiller(word))
            continue;
        int first = 0;
        int last = 0;
        ps_seg_frames(seg, &first, &last);
        const double start = std::max(0, first) / kFramesPerSecond;
        // A spotted keyphrase is one segment; its words become tokens of the same start.
        const QStringList words = spotting ? word.split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList { word };
        for (const QString& w : words)
            tokens.push_back({ w, start });
    }
    // Spotted keyphrases come out phrase by phrase, not in spoken order.
    std::stable_sort(tokens.begin(), tokens.end(), [](const SpokenToken& a, const SpokenToken& b) { return a.start < b.start; });
    return tokens;
}

} // namespace

std::optional<std::vector<SpokenToken>> PocketSphinxGuideTranscriber::transcribe(const QString& path, const QStringList& contextualStrings)
{
    try {
        return decode(path, contextualStrings);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

#endif
