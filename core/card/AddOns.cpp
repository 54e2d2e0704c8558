/*
 * Reads the stored switch afresh on each call, keeping no copy.
 */
#include "card/AddOns.h"

#include "foundation/UserDefaults.h"

namespace AddOns {

bool ableSet()
{
    return tressom::UserDefaults::standard().boolValue(ableSetKey).value_or(true);
}

} // namespace AddOns
