#include "songbuilder/RepairWrite.h"

#include "library/SongBackup.h"

#include <QFileInfo>

namespace TemplateSongBuilder {

void writeRepairedSet(const ALSDocument& doc, const QString& setPath)
{
    try {
        SongBackup::backUp(setPath);
    } catch (const SongBackup::CopyError& error) {
        // Without the copy of the set as it was, the set is not rewritten.
        throw SongBackup::CopyError(QStringLiteral("“%1” was left as it was: its backup could not be made (%2).")
                                        .arg(QFileInfo(setPath).fileName(), QString::fromUtf8(error.what())),
            error.code, error.path);
    }
    doc.save(setPath);
}

} // namespace TemplateSongBuilder
