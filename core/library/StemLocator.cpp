#include "library/StemLocator.h"

#include "foundation/UserDefaults.h"

#include <QSet>

namespace StemLocator {

QStringList defaultSkipWords()
{
    return { QStringLiteral("click"), QStringLiteral("guide") };
}

QStringList normalizeSkipWords(const QStringList& words)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& word : words) {
        const QString normal = word.trimmed().toLower();
        if (normal.isEmpty() || seen.contains(normal))
            continue;
        seen.insert(normal);
        out.append(normal);
    }
    return out;
}

QStringList skipWords()
{
    const QStringList stored = normalizeSkipWords(tressom::UserDefaults::standard().stringListValue(skipWordsKey).value_or(QStringList()));
    return stored.isEmpty() ? defaultSkipWords() : stored;
}

} // namespace StemLocator
