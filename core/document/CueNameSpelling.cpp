/*
 * Cuts a name into lead, core and tail, normalizes the core alone and joins them again: "> Pre
 * Chorus +LOOP {red}" becomes "> PRE-CHORUS +LOOP {red}".
 */
#include "document/CueNameSpelling.h"

#include "document/SectionKinds.h"
#include "foundation/Text.h"

namespace CueNameSpelling {

QString canonicalSectionName(const QString& name)
{
    qsizetype i = 0;
    while (i < name.size() && name.at(i) == QLatin1Char('>'))
        ++i;
    while (i < name.size() && name.at(i) == QLatin1Char(' '))
        ++i;
    const QString lead = name.left(i);
    QString rest = name.mid(i);

    // The tag is cut first, so a "+LOOP" inside the braces stays part of it.
    QString tag;
    if (qsizetype brace = rest.indexOf(QLatin1Char('{')); brace >= 0) {
        tag = QLatin1Char(' ') + tressom::trimSpacesTabs(rest.mid(brace));
        rest.truncate(brace);
    }
    QString tail = tag;
    if (qsizetype loop = rest.indexOf(QStringLiteral("+LOOP")); loop >= 0) {
        tail = QLatin1Char(' ') + tressom::trimSpacesTabs(rest.mid(loop)) + tag;
        rest.truncate(loop);
    }

    const QString core = tressom::trimSpacesTabs(rest);
    // A name of only marks, loop part or tag has nothing to respell.
    if (core.isEmpty())
        return name;
    const QString normal = TemplateSongBuilder::normalizedCueName(core);
    if (normal == core.toUpper())
        return name;
    return lead + normal + tail;
}

bool needsRespelling(const QString& name)
{
    return canonicalSectionName(name) != name;
}

} // namespace CueNameSpelling
