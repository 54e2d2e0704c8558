#include "library/StemNames.h"

#include "foundation/Text.h"

#include <QRegularExpression>

namespace MultiTracksImporter {

QString normalizedStemName(const QString& name)
{
    static const auto options = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression parenthesised(QStringLiteral("\\(.*?\\)"), options);
    static const QRegularExpression number(QStringLiteral("\\b\\d+\\b"), options);
    static const QRegularExpression groupOrTrack(QStringLiteral("\\b(group|track)\\b"), options | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), options);
    QString text = name;
    text.remove(parenthesised);
    text.remove(number);
    text.remove(groupOrTrack);
    text.replace(whiteSpace, QStringLiteral(" "));
    return tressom::trimSpacesTabs(text).toLower();
}

} // namespace MultiTracksImporter
