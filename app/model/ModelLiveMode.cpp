// The running order in Live mode: adopting the set open in Live.
#include "model/ZelkModel.h"

void ZelkModel::adoptHeldScene()
{
    // Adopting the open set comes with Live mode on the open set; until then nothing is adopted.
}
