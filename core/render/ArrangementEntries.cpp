/*
 * Unpacks a named arrangement into the separate name, sections and viaAbleSet arguments of the
 * planner, and edits loop flags and lyric markers in names. Rendering needs the finished plan, so
 * renderArrangement calls planArrangement first.
 */
#include "render/ArrangementEntries.h"

#include "card/AbleSetFlags.h"
#include "render/RenderDriver.h"
#include "render/SongPlan.h"

#include <QRegularExpression>

namespace ArrangementRenderer {

Plan buildArrangementPlan(const std::vector<TemplateSongBuilder::MapSection>& map,
    const TemplateSongBuilder::NamedArrangement& arrangement, const BarMap& barMap, double endBeat,
    const QStringList& guidePads)
{
    return buildPlan(map, arrangement.name, arrangement.sections, arrangement.viaAbleSet, barMap, endBeat, guidePads);
}

Plan planArrangement(const QString& sourcePath, const TemplateSongBuilder::NamedArrangement& arrangement)
{
    return plan(sourcePath, arrangement.name, arrangement.sections, arrangement.viaAbleSet);
}

Plan renderArrangement(const QString& sourcePath, const QString& outputPath,
    const TemplateSongBuilder::NamedArrangement& arrangement)
{
    Plan result = planArrangement(sourcePath, arrangement);
    // The warnings of the render join those of the plan, so the caller finds both in the returned
    // plan.
    result.warnings += renderFile(sourcePath, outputPath, result);
    return result;
}

TemplateSongBuilder::NamedArrangement defaultArrangement(const QString& name,
    const std::vector<TemplateSongBuilder::MapSection>& map)
{
    TemplateSongBuilder::NamedArrangement arrangement;
    arrangement.name = name;
    for (size_t i = 0; i < map.size(); ++i) {
        TemplateSongBuilder::ArrangedSection section;
        section.mapIndex = int64_t(i);
        arrangement.sections.push_back(section);
    }
    return arrangement;
}

QString loopFlaggedName(const QString& name, int64_t count)
{
    if (count < 1)
        return name;
    const QString flag = count == 1 ? QStringLiteral("+LOOP") : QStringLiteral("+LOOP:") + QString::number(count);
    // The flag goes in front of everything from the first brace on. Trimming both sides leaves one
    // space around it, so "Verse  {a}" with 1 gives "Verse +LOOP {a}".
    const qsizetype brace = name.indexOf(QLatin1Char('{'));
    if (brace < 0)
        return name + QLatin1Char(' ') + flag;
    return name.left(brace).trimmed() + QLatin1Char(' ') + flag + QLatin1Char(' ') + name.mid(brace).trimmed();
}

QString withLoopCount(const QString& name, int64_t count)
{
    // Read from the name first, so that skip and jump go back in with the new count.
    const SectionFlags flags = SectionFlags::parse(name);
    return AbleSetName::applyFlags(name, count, flags.skip, flags.jump);
}

QString stripLyricMarkers(const QString& text)
{
    // Static, so the pattern is compiled once; "[<] Hey [>]" becomes "Hey".
    static const QRegularExpression markers(QStringLiteral("\\[[<>]\\]"));
    QString stripped = text;
    stripped.remove(markers);
    return stripped.trimmed();
}

} // namespace ArrangementRenderer
