/*
 * Climbs from a set file's folder towards the root until a folder holds the project's marker
 * entry.
 */
#include "document/ProjectRoot.h"

#include <QDir>
#include <QFileInfo>

namespace ALSMerger {

QString projectRoot(const QString& setFilePath)
{
    const QString own = QFileInfo(setFilePath).absolutePath();
    QString folder = QDir::cleanPath(own);
    while (folder != QLatin1String("/") && !folder.isEmpty()) {
        if (QFileInfo::exists(folder + QStringLiteral("/Ableton Project Info")))
            return folder;
        // cleanPath resolves the "..", so "/a/b/.." becomes "/a" and the climb ends at "/".
        folder = QDir::cleanPath(folder + QStringLiteral("/.."));
    }
    return own;
}

} // namespace ALSMerger
