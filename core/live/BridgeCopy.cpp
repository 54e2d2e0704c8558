#include "live/BridgeCopy.h"

#include "live/ZelkLiveModel.h"

#include <QFile>

namespace {

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

namespace BridgeCopy {

bool identical(const ZelkLiveModel& live)
{
    const QString folder = live.installationFolder();
    for (const QString& name : ZelkLiveModel::bridgeFiles()) {
        const std::optional<QString> own = live.bridgeResourceFile(name);
        if (!own)
            return false;
        const std::optional<QByteArray> carried = readWhole(*own);
        if (!carried)
            return false;
        const std::optional<QByteArray> installed = readWhole(folder + QLatin1Char('/') + name);
        if (!installed || *installed != *carried)
            return false;
    }
    return true;
}

} // namespace BridgeCopy
