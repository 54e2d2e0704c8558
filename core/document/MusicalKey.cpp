/*
 * Reads and writes musical keys as text and does the semitone arithmetic on them. The constructor
 * passes its pitch class through reduce, so parse and transposed may hand it values outside 0-11
 * and still get a normal key. A value written straight to the public field skips that step.
 */
#include "document/MusicalKey.h"

#include "foundation/Text.h"

namespace {
int reduce(int64_t pc)
{
    // The remainder takes the sign of the dividend: -1 % 12 is -1, and adding 12 gives 11 (B).
    int64_t r = pc % 12;
    if (r < 0)
        r += 12;
    return int(r);
}
} // namespace

MusicalKey::MusicalKey(int64_t pc, Mode m) : pitchClass(reduce(pc)), mode(m) {}

const QStringList& MusicalKey::names()
{
    static const QStringList list { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    return list;
}

QString MusicalKey::modeRawValue(Mode m)
{
    return m == Mode::major ? QStringLiteral("major") : QStringLiteral("minor");
}

std::optional<MusicalKey::Mode> MusicalKey::modeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("major"))
        return Mode::major;
    if (raw == QLatin1String("minor"))
        return Mode::minor;
    return std::nullopt;
}

QString MusicalKey::description() const
{
    // The field is public: reduce again rather than trust it.
    return names().at(reduce(pitchClass)) + (mode == Mode::major ? QStringLiteral("maj") : QStringLiteral("min"));
}

MusicalKey MusicalKey::transposed(int64_t semitones) const
{
    // Reduce first so the sum cannot overflow.
    return MusicalKey(int64_t(pitchClass) + semitones % 12, mode);
}

int MusicalKey::shortestShift(const MusicalKey& a, const MusicalKey& b)
{
    // The difference is folded to the nearer direction: B to C is 11, which becomes -1, and C to B
    // is -11, which becomes 1. A tritone keeps its sign, so both 6 and -6 can come back.
    int d = a.pitchClass - b.pitchClass;
    int r = d % 12;
    if (r >= 7)
        r -= 12;
    if (r < -6)
        r += 12;
    return r;
}

std::optional<MusicalKey> MusicalKey::parse(const QString& input)
{
    const QString text = tressom::trimSpacesTabs(input);
    if (text.isEmpty())
        return std::nullopt;
    // First character (a whole code point) upper-cased.
    qsizetype pos = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    // Only the note letter ignores case; the accidental after it must be exactly "#" or a small
    // "b". So "bb" reads as B, then flat: 11 - 1 = 10.
    const QString first = text.left(pos).toUpper();
    int pc;
    if (first == QLatin1String("C")) pc = 0;
    else if (first == QLatin1String("D")) pc = 2;
    else if (first == QLatin1String("E")) pc = 4;
    else if (first == QLatin1String("F")) pc = 5;
    else if (first == QLatin1String("G")) pc = 7;
    else if (first == QLatin1String("A")) pc = 9;
    else if (first == QLatin1String("B")) pc = 11;
    else return std::nullopt;
    if (pos < text.size()) {
        if (text.at(pos) == QLatin1Char('#')) {
            // The sum may leave 0-11 here: "B#" gives 12 and "Cb" gives -1, which the constructor
            // turns into 0 and 11.
            pc += 1;
            ++pos;
        } else if (text.at(pos) == QLatin1Char('b')) {
            pc -= 1;
            ++pos;
        }
    }
    const QString rest = text.mid(pos).toLower();
    Mode mode;
    // "maj" is tested before the lone "m", which it also starts with; the other order would read
    // major keys as minor.
    if (rest.isEmpty() || rest.startsWith(QLatin1String("maj")))
        mode = Mode::major;
    else if (rest.startsWith(QLatin1Char('m')))
        mode = Mode::minor;
    else
        return std::nullopt;
    return MusicalKey(pc, mode);
}
