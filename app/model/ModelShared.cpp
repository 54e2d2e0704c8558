#include "model/ZelkModel.h"

#include "live/ZelkLiveModel.h"
#include "model/ZelkLiveLink.h"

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
    // Nothing registered one: made on first use and kept until the process ends, with the Live
    // mode model it talks to Live through.
    static ZelkModel* fallback = [] {
        Environment environment;
        environment.live = std::make_shared<ZelkLiveLink>(ZelkLiveModel::create());
        return new ZelkModel(std::move(environment));
    }();
    return *fallback;
}

void ZelkModel::setShared(ZelkModel* model) { registered() = model; }
