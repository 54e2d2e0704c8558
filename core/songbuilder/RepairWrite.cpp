#include "songbuilder/RepairWrite.h"

#include "library/SongBackup.h"

namespace TemplateSongBuilder {

void writeRepairedSet(const ALSDocument& doc, const QString& setPath)
{
    SongBackup::backUp(setPath);
    doc.save(setPath);
}

} // namespace TemplateSongBuilder
