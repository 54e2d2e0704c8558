/*
 * Escapes ampersands for menu texts; escaping twice would show doubled ones.
 */
#include "ui/MenuText.h"

namespace MenuText {

QString shownAsIs(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace MenuText
