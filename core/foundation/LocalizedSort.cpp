#include "foundation/LocalizedSort.h"

#include "foundation/Text.h"

#include <algorithm>

namespace AbleSetFolder {

void sortLocalized(QStringList& names)
{
    // One collator for the whole sort: building one per comparison would dominate the cost.
    const QCollator collator = tressom::localizedCollator();
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

} // namespace AbleSetFolder
