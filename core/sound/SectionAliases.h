#pragma once
// Section names of charts: the canonical English names and the Spanish, French and Portuguese
// words that stand for them, derived from the cue-word table. They sit with the cue words so
// that both the chart import and the per-song builder's section colours can read them.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ChartParser {

// The 18 canonical names, upper case with hyphens ("PRE-CHORUS"), in their fixed order.
const QStringList& canonicalSectionNames();

struct SectionAlias {
    QString alias; // upper case, "-" written as a space
    QString canonical; // one of the canonical names
    bool operator==(const SectionAlias&) const = default;
};

// Aliases that the cue-word table does not give.
const QList<SectionAlias>& extraSectionAliases();
// Every alias in the order it was derived: the cue-word translations by language (es, fr, pt)
// and canonical name, then the extra aliases.
const QList<SectionAlias>& localizedSectionAliases();
// The same table as a lookup: alias -> canonical name.
const QHash<QString, QString>& sectionNameTranslations();

} // namespace ChartParser
