/*
 * Cuts playback flags already written in a section's name before composing them again, so that
 * they are not doubled.
 */
#include "render/SectionsLaneNames.h"

#include <algorithm>

namespace ArrangementRenderer {

QString ableSetLaneName(const PlacedSection& section)
{
    const int64_t loops = std::max(section.flags.loopCount, section.loopCount);
    if (loops == 0 && !section.flags.skip && !section.flags.jump)
        return section.name;
    // With a loop count set, "Verse >>> {x}" gives the base "Verse" and the tag "{x}". Cutting at
    // the brace first keeps the tag's text out of the flag searches below.
    const qsizetype brace = section.name.indexOf(QLatin1Char('{'));
    QString base = brace >= 0 ? section.name.left(brace) : section.name;
    if (const qsizetype flag = base.indexOf(QStringLiteral(" +")); flag >= 0)
        base.truncate(flag);
    if (const qsizetype jump = base.indexOf(QStringLiteral(">>>")); jump >= 0)
        base.truncate(jump);
    const QString tag = brace >= 0 ? section.name.mid(brace).trimmed() : QString();
    return AbleSetName::compose(base.trimmed(), loops, section.flags.skip, section.flags.jump, tag);
}

} // namespace ArrangementRenderer
