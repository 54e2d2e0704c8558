#include "document/AudioOutput.h"

#include "foundation/Numbers.h"

#include <QHashFunctions>

namespace {

// Decimal text of a value that may exceed 64 bits (labels count from 1 and pairs double n).
QString decimal(__int128 v)
{
    if (v == 0)
        return QStringLiteral("0");
    bool negative = v < 0;
    unsigned __int128 u = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    QString digits;
    while (u > 0) {
        digits.prepend(QChar(char16_t(u'0' + int(u % 10))));
        u /= 10;
    }
    if (negative)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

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
    case Kind::stereo: return QLatin1Char('s') + decimal(m_number);
    case Kind::mono: return QLatin1Char('m') + decimal(m_number);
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
    const __int128 n = m_number;
    switch (m_kind) {
    case Kind::stereo: return decimal(2 * n + 1) + QLatin1Char('/') + decimal(2 * n + 2);
    case Kind::mono: return decimal(n + 1);
    case Kind::main: break;
    }
    return QString();
}

QString AudioOutput::routingTarget() const
{
    switch (m_kind) {
    case Kind::stereo: return QStringLiteral("AudioOut/External/S") + decimal(m_number);
    case Kind::mono: return QStringLiteral("AudioOut/External/M") + decimal(m_number);
    case Kind::main: break;
    }
    return QStringLiteral("AudioOut/Main");
}

QList<AudioOutput> AudioOutput::choices(int64_t pairs, int64_t channels)
{
    QList<AudioOutput> out { main() };
    for (int64_t i = 0; i < pairs; ++i)
        out.append(stereo(i));
    for (int64_t i = 0; i < channels; ++i)
        out.append(mono(i));
    return out;
}

size_t qHash(const AudioOutput& output, size_t seed)
{
    return qHash(output.rawValue(), seed);
}
