/*
 * Splits a section name into base, flags and tag, and puts one together again. `parse` and
 * `baseName` look only before the first `{`, so flag-like text inside the tag is ignored.
 * `applyFlags` takes base and tag from the old name and lets `compose` write the new flags between
 * them.
 */
#include "card/AbleSetFlags.h"

#include "document/LoopNames.h"
#include "foundation/Text.h"

#include <QStringList>

using tressom::trimSpacesTabs;

namespace {

// The part of a name that can carry flags: everything before its first "{".
QString flagText(const QString& name)
{
    const qsizetype brace = name.indexOf(QLatin1Char('{'));
    return brace < 0 ? name : name.left(brace);
}

QString cutBefore(const QString& text, const QString& marker)
{
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.left(at);
}

} // namespace

SectionFlags SectionFlags::parse(const QString& name)
{
    const QString text = flagText(name);
    SectionFlags flags;
    // Loop flags count only in capitals, while "+skip" is accepted in any case.
    flags.loopCount = ArrangementRenderer::loopCount(text);
    flags.skip = text.contains(QStringLiteral("+SKIP"), Qt::CaseInsensitive);
    const qsizetype arrow = text.indexOf(QStringLiteral(">>>"));
    if (arrow >= 0) {
        // The target ends at the next ` +`, so `>>> Bridge +SKIP` jumps to `Bridge`.
        const QString target = cutBefore(trimSpacesTabs(text.mid(arrow + 3)), QStringLiteral(" +"));
        // A bare `>>>` leaves `jump` unset.
        if (!target.isEmpty())
            flags.jump = target;
    }
    return flags;
}

namespace AbleSetName {

QString baseName(const QString& name)
{
    // The space is part of the marker, so a name like `A+B` stays whole. `Chorus +LOOP:4 >>>
    // Bridge {x}` gives `Chorus`.
    QString text = cutBefore(flagText(name), QStringLiteral(" +"));
    text = cutBefore(text, QStringLiteral(">>>"));
    return trimSpacesTabs(text);
}

QString tagPart(const QString& name)
{
    const qsizetype brace = name.indexOf(QLatin1Char('{'));
    return brace < 0 ? QString() : trimSpacesTabs(name.mid(brace));
}

QString compose(const QString& base, int64_t loopCount, bool skip, const std::optional<QString>& jump, const QString& tag)
{
    QStringList words { trimSpacesTabs(base) };
    // Counts of 0 or less add no word.
    if (loopCount == 1)
        words << QStringLiteral("+LOOP");
    else if (loopCount >= 2)
        words << QStringLiteral("+LOOP:") + QString::number(loopCount);
    if (skip)
        words << QStringLiteral("+SKIP");
    if (jump && !jump->isEmpty())
        words << QStringLiteral(">>> ") + *jump;
    const QString trimmedTag = trimSpacesTabs(tag);
    if (!trimmedTag.isEmpty())
        words << trimmedTag;
    return words.join(QLatin1Char(' '));
}

QString applyFlags(const QString& name, int64_t loopCount, bool skip, const std::optional<QString>& jump)
{
    return compose(baseName(name), loopCount, skip, jump, tagPart(name));
}

} // namespace AbleSetName
