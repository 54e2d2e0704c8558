/*
 * Compares each bridge file among the application's resources with its namesake in the
 * installation folder; the first missing, unreadable or differing file settles the answer as
 * false.
 */
#include "live/BridgeCopy.h"

#include "foundation/Files.h"
#include "live/ZelkLiveModel.h"

#include <QFile>

namespace {

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll can return only part of the data when a read fails, so the error state is checked
    // before the bytes are taken for the whole file.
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
        // An installed file larger than ours differs: it is not read whole.
        const std::optional<QByteArray> installed = tressom::readFile(folder + QLatin1Char('/') + name, qint64(carried->size()));
        if (!installed || *installed != *carried)
            return false;
    }
    return true;
}

} // namespace BridgeCopy
