#pragma once
// Which song tracks become one track of the built set because their names say they carry the
// same part: Perc and Percussion, Gtr and Gtr 1, Keys and Keys (Live). Pure operations on names.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace TrackMergeDefaults {

struct FamilyAndNumber {
    // Lower case, synonyms applied ("percussion" -> "perc", "bgv" and "background vocals" -> "bgvs").
    QString family;
    std::optional<int64_t> number;
    friend bool operator==(const FamilyAndNumber&, const FamilyAndNumber&) = default;
};

// The name without "[noshift]", "[no shift]" and "(live)" (any case), runs of spaces made one,
// trimmed; a whole decimal integer after the last space is the number.
FamilyAndNumber familyAndNumber(const QString& name);

// Track name -> the name it merges into; only names that change. Names of one family merge
// into the one chosen by, in turn: no "(live)" tag, a trailing number, a family the synonyms do
// not rewrite, fewer characters; a full tie keeps the first name in input order. A family
// without a number joins its number 1 only. A group whose chosen name is kept separate gives
// nothing.
QMap<QString, QString> suggest(const QStringList& names, const QSet<QString>& keepSeparate);

// Words (split at spaces) whose letters after the first hold both an upper-case and a
// lower-case letter: AcGtr and BGVs count, Guitar and GUITAR do not.
int64_t mixedCaseWordCount(const QString& name);

// The second name when it has fewer mixed-case words than the first, else the first.
QString simplerName(const QString& first, const QString& second);

} // namespace TrackMergeDefaults
