#pragma once
// What one song-folder or session name says, as texts; an empty text means the name does not say.
#include <QString>
#include <QStringList>

namespace LibraryScanner {

struct ParsedName {
    QString title;
    QString artist;
    // Normal form: root letter, "#", "b" or nothing, then "maj" or "min" ("F#min").
    QString key;
    QString endKey;
    // The digits as written ("72", "96.5").
    QString bpm;
    // Numerator "/" denominator without blanks ("6/8").
    QString timesig;
    // Hashtags without "#", case as written.
    QStringList tags;
    // Recognised bracketed attributes, brackets included, as written.
    QStringList attributes;

    friend bool operator==(const ParsedName&, const ParsedName&) = default;
};

} // namespace LibraryScanner
