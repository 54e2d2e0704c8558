#pragma once
// A song's title, artist, key, tempo and meter, and the names and lines made from them: the
// short name (title and artist initials), the one-line summary, tempo texts, file-safe titles.
#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace LibraryConverter {

struct Meta {
    QString title;
    QString artist;
    // As shown ("Ebmaj"); empty when there is none.
    QString key;
    double bpm = 0;
    QString timeSig;

    // Title, " - " and the artist's initials; the title alone when there are none.
    QString shortName() const;
    // "Grace - Chris | Ebmaj | 72.5 BPM | 3/4"
    QString summaryLine() const;

    QJsonObject toJson() const;
    // All five keys are required.
    static std::optional<Meta> fromJson(const QJsonObject& object);

    friend bool operator==(const Meta&, const Meta&) = default;
};

// Rounded to hundredths (halves away from zero); whole values without a point, else at most two
// decimals without trailing zeros, always with ".".
QString formatBPM(double bpm);
// The first character of every blank-separated word, upper-cased ("Reed & Vale" -> "R&V").
QString artistInitials(const QString& artist);
// The user's initials for the artist from the User Library, else artistInitials.
QString initials(const QString& artist);
// "/" becomes "_", then spaces and tabs are trimmed.
QString fileSafeName(const QString& title);
// "_" becomes "/".
QString titleFromFileName(const QString& name);

// Title, key and tempo from the download folder's name; meter from the set's master track
// ("4:4" when it cannot be read); tempo 120 when the name has none. Never fails.
Meta multiTracksMeta(const QString& setPath);
// The same on the shared thread pool.
QFuture<Meta> multiTracksMetaAsync(const QString& setPath);

} // namespace LibraryConverter
