#pragma once
// Where the product's name splits into the wordmark's two parts; the header and the About
// window use the same split.
#include <QString>

namespace Brand {
inline QString lead() { return QStringLiteral("Tres"); }
inline QString tail() { return QStringLiteral("som"); }
} // namespace Brand
