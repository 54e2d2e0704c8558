#pragma once
// Song title texts of a built set: "Mercy {Band / Key: Amaj / Tempo: 72 BPM / Time: 4/4}". The
// braces part marks a locator as a song's title and carries what AbleSet shows with the song.
// Pure text, so every reader of titles (the regions reader included) can use it.
#include "document/TimeSignature.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tressom {
class UserDefaults;
}

struct SongTitleFields {
    bool artist = true;
    bool key = true;
    bool tempo = false;
    bool time = false;

    SongTitleFields() = default;
    SongTitleFields(bool artist, bool key, bool tempo, bool time)
        : artist(artist), key(key), tempo(tempo), time(time) {}
    // Read from a store; a missing value or one of another type counts as absent.
    explicit SongTitleFields(const tressom::UserDefaults& defaults);

    static inline const QString artistKey = QStringLiteral("titles.artist");
    static inline const QString keyKey = QStringLiteral("titles.key");
    static inline const QString tempoKey = QStringLiteral("titles.tempo");
    static inline const QString timeKey = QStringLiteral("titles.time");
    // The first release that reads titles holding more than the key.
    static inline const QString readerVersion = QStringLiteral("1.4.0");

    // False exactly when older releases can read the titles (key on, tempo and time off).
    bool needsNewerReader() const { return !(key && !tempo && !time); }

    static SongTitleFields current();
    // Writes the four keys; the old combined tempo-and-time key stays only as a default.
    void save(tressom::UserDefaults& defaults) const;

    friend bool operator==(const SongTitleFields&, const SongTitleFields&) = default;
};

namespace SetTitles {

struct TitleParts {
    QString title;
    bool clickLoop = false;
    std::optional<QString> artist;
    std::optional<QString> key;
    QStringList extra;
    // After the last "}", kept exactly.
    QString trailing;
    friend bool operator==(const TitleParts&, const TitleParts&) = default;
};

inline const QString tempoAndTimeKey = QStringLiteral("titles.tempoAndTime");
inline const QString tagsKey = QStringLiteral("titles.tags");
inline const QString laneMatchesTitleKey = QStringLiteral("titles.laneMatchesTitle");

// The braces part, "{" and "}" included; "{}" when nothing is shown.
QString composeTitle(const std::optional<QString>& artist, const std::optional<QString>& key,
    std::optional<double> tempo, std::optional<TimeSignature> time, bool clickLoop,
    const QStringList& extra, const SongTitleFields& fields);
// Nothing when the text has no braces part. Tempo and time are never read back.
std::optional<TitleParts> parseTitle(const QString& name);
// Not a section (">…") and holds "{".
bool isTitleLocatorName(const QString& name);
// A typed title made safe to stand before a braces part: no braces, no leading ">".
QString cleanTitle(const QString& text);
// The base name of a song's group track: the text before its last " - ", trimmed.
QString leadingTitle(const QString& name);
// "Tempo: 128.13 BPM" style text of a tempo: two decimals at most, no point for whole numbers.
QString tempoText(double bpm);

bool tagsInTitles(const tressom::UserDefaults& defaults);
bool laneMatchesTitle(const tressom::UserDefaults& defaults);

} // namespace SetTitles
