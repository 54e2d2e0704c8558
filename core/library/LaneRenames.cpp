#include "library/LaneRenames.h"

#include "document/ALSDocument.h"
#include "document/LaneToolkit.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "library/SongBackup.h"

#include <memory>

namespace SetlistLanes {

int64_t renameLanes(const QStringList& setPaths, const QString& oldName, const QString& newName, const QString& kind)
{
    const QString name = newName.trimmed();
    if (name.isEmpty() || name == oldName)
        return 0;
    const std::string element = kind.toStdString();
    int64_t rewritten = 0;
    for (const QString& path : setPaths) {
        try {
            std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(path);
            if (!doc)
                continue;
            const XMLElement tracks = doc->liveSet().firstChild("Tracks");
            if (!tracks)
                continue;
            bool matched = false;
            for (const XMLElement& track : tracks.childElements()) {
                if (track.is(element) && TemplateSongBuilder::trackName(track) == oldName) {
                    MultiTracksImporter::setTrackName(track, name);
                    matched = true;
                }
            }
            if (!matched)
                continue;
            // Without its backup the set stays as it is: the caller promises the user one.
            SongBackup::backUp(path);
            // A set saved as plain XML stays so.
            doc->save(path, doc->storage());
            ++rewritten;
        } catch (const std::exception&) {
            // Unreadable, not backed up, or not written (the old file stays): passed over.
        }
    }
    return rewritten;
}

} // namespace SetlistLanes
