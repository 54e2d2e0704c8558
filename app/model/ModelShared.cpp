#include "model/ZelkModel.h"

#include <QPointer>

namespace {

QPointer<ZelkModel>& registered()
{
    static QPointer<ZelkModel> model;
    return model;
}

} // namespace

ZelkModel& ZelkModel::shared()
{
    if (ZelkModel* model = registered())
        return *model;
    // Nothing registered one: made on first use and kept until the process ends.
    static ZelkModel* fallback = new ZelkModel();
    return *fallback;
}

void ZelkModel::setShared(ZelkModel* model) { registered() = model; }
