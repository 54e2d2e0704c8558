#pragma once
// Turning a spoken guide recording into recognised words with their start times. Recognition is
// pluggable: the default build hears nothing; a build with pocketsphinx recognises US English on
// the machine itself. Transcription blocks the caller's (worker) thread.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One recognised word: as the recogniser wrote it, and where it begins in seconds.
struct SpokenToken {
    QString text;
    double start = 0;
    friend bool operator==(const SpokenToken&, const SpokenToken&) = default;
};

class GuideTranscriber {
public:
    virtual ~GuideTranscriber() = default;
    // The words of the audio file in spoken order; nothing when no transcription could be made
    // (an empty list is a transcription that heard no word). Never throws.
    virtual std::optional<std::vector<SpokenToken>> transcribe(const QString& path, const QStringList& contextualStrings) = 0;
};

// The transcriber of a build without speech recognition: never a transcription.
class NullGuideTranscriber final : public GuideTranscriber {
public:
    std::optional<std::vector<SpokenToken>> transcribe(const QString& path, const QStringList& contextualStrings) override;
};

namespace GuideTranscriberFactory {

using Override = std::function<std::shared_ptr<GuideTranscriber>()>;

// Process-wide: when set, make() asks it first. Safe to read and replace from any thread.
Override override();
void setOverride(Override maker);

// The override's transcriber when it gives one; else the built-in one for the locale
// ("en_US" style): pocketsphinx when built with it (US English only), else the null one.
std::shared_ptr<GuideTranscriber> make(const QString& locale);

} // namespace GuideTranscriberFactory
