// Forgetting the never-transposed decisions as a whole.
#include "model/ZelkModel.h"

#include "foundation/UserDefaults.h"

void ZelkModel::clearNoShiftNames()
{
    setNoShiftByName({});
    defaults().remove(QStringLiteral("noShiftByName"));
}
