#pragma once
// A song's key: pitch class 0-11 (0 = C) and mode.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct MusicalKey {
    enum class Mode { major, minor };

    int pitchClass = 0;
    Mode mode = Mode::major;

    MusicalKey() = default;
    // Reduces any pitch class into 0-11.
    MusicalKey(int64_t pitchClass, Mode mode);

    static const QStringList& names();
    static QString modeRawValue(Mode mode);
    static std::optional<Mode> modeFromRawValue(const QString& raw);

    // "Bbmin", "Cmaj"
    QString description() const;
    MusicalKey transposed(int64_t semitones) const;
    // (a - b) folded into -6..+6; modes ignored.
    static int shortestShift(const MusicalKey& a, const MusicalKey& b);
    static std::optional<MusicalKey> parse(const QString& text);

    friend bool operator==(const MusicalKey& a, const MusicalKey& b) { return a.pitchClass == b.pitchClass && a.mode == b.mode; }
    friend bool operator!=(const MusicalKey& a, const MusicalKey& b) { return !(a == b); }
};
