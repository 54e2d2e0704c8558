/*
 * Turns Spanish, French and Portuguese section words into the canonical English names. The alias
 * list is derived from the cue-word table on first use, and the lookup is then filled from that
 * list. Each table is a function-local static returned by reference, so it is built once and
 * callers share it. The list holds no alias twice, so filling the lookup never overwrites an
 * entry.
 */
#include "sound/SectionAliases.h"

#include "foundation/Text.h"
#include "sound/CueWords.h"

#include <QSet>

namespace ChartParser {

const QStringList& canonicalSectionNames()
{
    static const QStringList names { "INTRO", "VERSE", "CHORUS", "POST-CHORUS", "PRE-CHORUS", "BRIDGE", "REFRAIN", "TAG",
        "ENDING", "OUTRO", "INTERLUDE", "INSTRUMENTAL", "VAMP", "TURNAROUND", "BREAKDOWN", "BREAK", "CODA", "ACAPELLA" };
    return names;
}

const QList<SectionAlias>& extraSectionAliases()
{
    static const QList<SectionAlias> aliases { { "BAJE INTENSIDAD", "BREAKDOWN" }, { "BAJA INTENSIDAD", "BREAKDOWN" } };
    return aliases;
}

const QList<SectionAlias>& localizedSectionAliases()
{
    static const QList<SectionAlias> aliases = [] {
        QList<SectionAlias> list;
        QSet<QString> seen;
        // Hyphens become spaces here as they do in the aliases; otherwise "PRE-CHORUS" would not
        // be recognised as the alias "PRE CHORUS".
        QSet<QString> canonicalSpaced;
        for (const QString& name : canonicalSectionNames())
            canonicalSpaced.insert(QString(name).replace(QLatin1Char('-'), QLatin1Char(' ')));
        const auto& table = GuidePack::cueWordTable();
        for (const char* language : { "es", "fr", "pt" }) {
            const auto words = table.find(QString::fromLatin1(language));
            if (words == table.end())
                continue;
            for (const QString& name : canonicalSectionNames()) {
                const auto word = words->second.constFind(name);
                if (word == words->second.constEnd())
                    continue;
                // NFC gives composed and decomposed accents the same spelling, so that the set
                // tests below and later lookups compare equal text.
                const QString alias = tressom::trimSpacesTabs(tressom::nfc(word->toUpper()).replace(QLatin1Char('-'), QLatin1Char(' ')));
                // A word that is itself a canonical name (French "REFRAIN") keeps its own meaning;
                // an earlier language keeps a word that two languages share.
                if (alias.isEmpty() || canonicalSpaced.contains(alias) || seen.contains(alias))
                    continue;
                seen.insert(alias);
                list.append({ alias, name });
            }
        }
        // The extras come last, so a translation from the table wins over an extra with the same
        // alias.
        for (const SectionAlias& extra : extraSectionAliases())
            if (!seen.contains(extra.alias)) {
                seen.insert(extra.alias);
                list.append(extra);
            }
        return list;
    }();
    return aliases;
}

const QHash<QString, QString>& sectionNameTranslations()
{
    static const QHash<QString, QString> lookup = [] {
        QHash<QString, QString> map;
        for (const SectionAlias& alias : localizedSectionAliases())
            map.insert(alias.alias, alias.canonical);
        return map;
    }();
    return lookup;
}

} // namespace ChartParser
