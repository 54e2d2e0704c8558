#pragma once
// Menu titles, actions and button texts read "&" as the mark of a shortcut letter ("Rock & Roll"
// would show as "Rock  Roll"). A name the user gave goes through here to show as it is.
#include <QString>

namespace MenuText {

// The text with each "&" doubled, which those widgets draw as one "&".
QString shownAsIs(QString text);

} // namespace MenuText
