#pragma once
// One output choice of a build's routing, stored by its raw text ("main", "s<n>", "m<n>"),
// and the outputs of the stems, click and guide.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class AudioOutput {
public:
    enum class Kind { stereo, mono, main };

    // The main output.
    AudioOutput() = default;
    // The n-th stereo pair / mono channel, counted from 0.
    static AudioOutput stereo(int64_t n) { return AudioOutput(Kind::stereo, n); }
    static AudioOutput mono(int64_t n) { return AudioOutput(Kind::mono, n); }
    static AudioOutput main() { return AudioOutput(Kind::main, 0); }

    // "main", "s" + n or "m" + n; nothing for any other text (n must be 0 or more).
    static std::optional<AudioOutput> fromRawValue(const QString& raw);
    QString rawValue() const;

    Kind kind() const { return m_kind; }
    // The pair or channel number from 0; 0 for main.
    int64_t number() const { return m_number; }

    // "Main", "Ext. Out 3/4", "Ext. Out 1": labels count from 1.
    QString label() const;
    QString groupLabel() const;
    QString channelLabel() const;
    // Live's routing target; keeps n counted from 0 ("AudioOut/External/S0").
    QString routingTarget() const;

    // main, then stereo pairs 0..pairs-1, then mono channels 0..channels-1.
    static QList<AudioOutput> choices(int64_t pairs, int64_t channels);

    friend bool operator==(const AudioOutput& a, const AudioOutput& b) { return a.m_kind == b.m_kind && a.m_number == b.m_number; }
    friend bool operator!=(const AudioOutput& a, const AudioOutput& b) { return !(a == b); }

private:
    AudioOutput(Kind kind, int64_t n) : m_kind(kind), m_number(n) {}

    Kind m_kind = Kind::main;
    int64_t m_number = 0;
};

size_t qHash(const AudioOutput& output, size_t seed = 0);

struct OutputRouting {
    AudioOutput stems;
    AudioOutput click;
    AudioOutput guide;

    // Stems to main, click to channel 3, guide to channel 4.
    static OutputRouting standard() { return { AudioOutput::main(), AudioOutput::mono(2), AudioOutput::mono(3) }; }

    friend bool operator==(const OutputRouting& a, const OutputRouting& b)
    {
        return a.stems == b.stems && a.click == b.click && a.guide == b.guide;
    }
    friend bool operator!=(const OutputRouting& a, const OutputRouting& b) { return !(a == b); }
};
