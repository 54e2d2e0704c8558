/*
 * Turns a guide recording into words with start times, using pocketsphinx and its model files on
 * disk. decode loads the audio, converts it to 16-bit samples, sets up a decoder and runs the
 * recording through it as a single utterance, then walks the recognised segments and drops the
 * markers that are not speech. Before the utterance starts, listenForCues tries to narrow the
 * search to a grammar of the expected phrases; if that fails, the language model given at setup
 * stays in charge. Each call builds and frees its own decoder.
 */
#include "sound/PocketSphinxGuideTranscriber.h"

#ifdef TRESSOM_WITH_POCKETSPHINX

#include "sound/GuideCueMatcher.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

#include <ckd_alloc.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>

namespace {

// The configuration sets no frame rate, so pocketsphinx's default of 100 frames a second holds and
// frame 250 is 2.5 s. Passing another -frate means changing this too.
constexpr double kFramesPerSecond = 100;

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

// Silence and noise come back as segments of their own, such as "<sil>" or "[NOISE]", and must not
// become tokens.
bool isFiller(const QString& word)
{
    // "(NULL)" marks a grammar's empty transitions.
    return word.isEmpty() || word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('['))
        || word.startsWith(QLatin1Char('(')) || word.startsWith(QLatin1String("++"));
}

// "read(2)" -> "read".
QString withoutVariant(QString word)
{
    // The dictionary numbers a word's alternative pronunciations this way. Only digits in the
    // brackets match, so "(NULL)" stays whole for isFiller to recognise.
    static const QRegularExpression variant(QStringLiteral("\\(\\d+\\)$"));
    return word.remove(variant);
}

// Owns both handles, so every early return and any exception in decode frees what was made so far.
// It must not be copied, since both copies would free the same handles.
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

// A contextual string as the dictionary spells it: lower case, "-" a blank, a lone digit its
// word ("VERSE 2" -> "verse two"); empty when a word is not plain letters.
QStringList dictionaryWords(const QString& phrase)
{
    static const QStringList digits { "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine" };
    static const QRegularExpression plain(QStringLiteral("^[a-z']+$"));
    QStringList words = QString(phrase).replace(QLatin1Char('-'), QLatin1Char(' ')).toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words) {
        if (word.size() == 1 && word.at(0).isDigit())
            word = digits.at(word.at(0).digitValue());
        // One bad word discards the whole phrase: "VERSE 12" is dropped because only a lone digit
        // is spelled out. The test also keeps characters with a meaning in the grammar, such as
        // "|" or ")", out of its text.
        if (!plain.match(word).hasMatch())
            return {};
    }
    return words;
}

// A grammar of the contextual strings whose every word the dictionary knows, said any number of
// times between silences: a guide says its cues and little else, and a grammar hears them where
// spotting each phrase against a threshold misses short ones and finds phrases in others. False
// when no string is known, and the language model then decodes everything.
bool listenForCues(ps_decoder_t* ps, const QStringList& contextualStrings)
{
    QStringList phrases;
    for (const QString& phrase : contextualStrings) {
        const QStringList words = dictionaryWords(phrase);
        if (words.isEmpty())
            continue;
        // A word without a pronunciation would make pocketsphinx refuse the whole grammar, so its
        // phrase is left out beforehand. The returned string belongs to the caller, hence the
        // ckd_free.
        const bool known = std::all_of(words.begin(), words.end(), [&](const QString& w) {
            char* pron = ps_lookup_word(ps, w.toUtf8().constData());
            const bool found = pron != nullptr;
            ckd_free(pron);
            return found;
        });
        const QString joined = words.join(QLatin1Char(' '));
        if (known && !phrases.contains(joined))
            phrases << joined;
    }
    if (phrases.isEmpty())
        return false;
    // "VERSE 2" and "CHORUS" give ( verse two | chorus )*, where the star allows any number of
    // cues, or none.
    const QByteArray grammar = "#JSGF V1.0;\ngrammar cues;\npublic <cues> = ( " + phrases.join(QStringLiteral(" | ")).toUtf8() + " )* ;\n";
    return ps_set_jsgf_string(ps, "cues", grammar.constData()) == 0 && ps_set_search(ps, "cues") == 0;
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
    // Clamping comes first because a sample beyond full scale would not fit 16 bits: 1.5 becomes
    // 32767 instead of wrapping round.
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
    // The result can be ignored: on false the search made from the -lm argument is still the
    // active one.
    listenForCues(d.ps, contextualStrings);

    if (ps_start_utt(d.ps) < 0)
        return std::nullopt;
    // The last two arguments ask for the search to run now and announce the block as the complete
    // utterance, so the call must get all samples at once.
    if (!pcm.empty() && ps_process_raw(d.ps, pcm.data(), pcm.size(), FALSE, TRUE) < 0) {
        ps_end_utt(d.ps);
        return std::nullopt;
    }
    if (ps_end_utt(d.ps) < 0)
        return std::nullopt;

    std::vector<SpokenToken> tokens;
    // ps_seg_next frees the iterator when it passes the last segment; leaving this loop early
    // would need ps_seg_free.
    for (ps_seg_t* seg = ps_seg_iter(d.ps); seg; seg = ps_seg_next(seg)) {
        const QString word = withoutVariant(QString::fromUtf8(ps_seg_word(seg)));
        if (isFiller(word))
            continue;
        int first = 0;
        int last = 0;
        ps_seg_frames(seg, &first, &last);
        const double start = std::max(0, first) / kFramesPerSecond;
        tokens.push_back({ word, start });
    }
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
