/*
 * Builds the spoken names of set items; the row and junction names both take their title from the
 * same function, so an item is called the same in each.
 */
#include "SpokenNames.h"

namespace SpokenNames {

QString title(const SetItem& item)
{
    if (item.isClickLoop()) {
        // Missing loop data and a name made only of blanks both lead to the plain wording.
        const QString name = item.clickLoop ? item.clickLoop->clickLoopName.trimmed() : QString();
        return name.isEmpty() ? QStringLiteral("click loop") : QStringLiteral("click loop ") + name;
    }
    return item.titleOverride.isEmpty() ? item.song.titleWithSlashes() : item.titleOverride;
}

QString row(int number, int count, const SetItem& item)
{
    QString name = QString::number(number) + QStringLiteral(" of ") + QString::number(count) + QStringLiteral(": ") + title(item);
    if (!item.isClickLoop()) {
        // Either label may be absent, and the name then ends after the title.
        const std::optional<QString> key = item.transpose != 0 ? item.song.transposedKeyLabel(item.transpose) : item.song.keyLabel();
        if (key)
            name += QStringLiteral(", ") + *key;
    }
    return name;
}

QString junction(const SetItem& from, const SetItem& to)
{
    return QStringLiteral("from ") + title(from) + QStringLiteral(" to ") + title(to);
}

} // namespace SpokenNames
