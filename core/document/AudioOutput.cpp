/*
 * Converts an output choice between its stored text, its on-screen labels and its routing target.
 * Parsing accepts only text that rawValue can write back, apart from how the number is spelled.
 * The stored number counts from 0 everywhere; channelLabel alone shifts it to count from 1, and
 * label builds on that.
 */
#include "document/AudioOutput.h"

#include "foundation/Numbers.h"

#include <QHashFunctions>

namespace {

std::optional<int64_t> nonNegativeNumber(const QString& rest)
{
    if (rest.isEmpty())
        return std::nullopt;
    auto value = tressom::parseInt64(rest);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<AudioOutput> AudioOutput::fromRawValue(const QString& raw)
{
    // Tested before the "m" prefix, which "main" shares; further down it would be read as a mono
    // channel numbered "ain".
    if (raw == QLatin1String("main"))
        return main();
    if (raw.startsWith(QLatin1Char('s'))) {
        if (auto n = nonNegativeNumber(raw.mid(1)))
            return stereo(*n);
        return std::nullopt;
    }
    if (raw.startsWith(QLatin1Char('m'))) {
        if (auto n = nonNegativeNumber(raw.mid(1)))
            return mono(*n);
    }
    return std::nullopt;
}

QString AudioOutput::rawValue() const
{
    switch (m_kind) {
    case Kind::stereo: return QLatin1Char('s') + tressom::decimalText(m_number);
    case Kind::mono: return QLatin1Char('m') + tressom::decimalText(m_number);
    case Kind::main: break;
    }
    return QStringLiteral("main");
}

QString AudioOutput::label() const
{
    if (m_kind == Kind::main)
        return QStringLiteral("Main");
    return QStringLiteral("Ext. Out ") + channelLabel();
}

QString AudioOutput::groupLabel() const
{
    return m_kind == Kind::main ? QStringLiteral("Main") : QStringLiteral("Ext. Out");
}

QString AudioOutput::channelLabel() const
{
    // Widened to 128 bits because 2 * n + 2 can pass the int64 range for a large stored number.
    // Stereo 1 gives "3/4", mono 2 gives "3".
    const __int128 n = m_number;
    switch (m_kind) {
    case Kind::stereo: return tressom::decimalText(2 * n + 1) + QLatin1Char('/') + tressom::decimalText(2 * n + 2);
    case Kind::mono: return tressom::decimalText(n + 1);
    case Kind::main: break;
    }
    return QString();
}

QString AudioOutput::routingTarget() const
{
    switch (m_kind) {
    case Kind::stereo: return QStringLiteral("AudioOut/External/S") + tressom::decimalText(m_number);
    case Kind::mono: return QStringLiteral("AudioOut/External/M") + tressom::decimalText(m_number);
    case Kind::main: break;
    }
    return QStringLiteral("AudioOut/Main");
}

QList<AudioOutput> AudioOutput::choices(int64_t pairs, int64_t channels)
{
    QList<AudioOutput> out { main() };
    // A count of 0 or less adds nothing, so the list then holds main alone.
    for (int64_t i = 0; i < pairs; ++i)
        out.append(stereo(i));
    for (int64_t i = 0; i < channels; ++i)
        out.append(mono(i));
    return out;
}

// Equal outputs have equal raw text, so the hash agrees with operator==.
size_t qHash(const AudioOutput& output, size_t seed)
{
    return qHash(output.rawValue(), seed);
}
