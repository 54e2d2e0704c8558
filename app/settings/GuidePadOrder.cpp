/*
 * Supplies the guide rack pads of the tracks template and puts pads into a wanted order.
 * templatePads() caches what it read, behind a mutex, until the file's path or date changes.
 * orderedCues() works on the pads it is given: listed names first, then the rest by note.
 */
#include "settings/GuidePadOrder.h"

#include "document/TemplateResources.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QMutex>

#include <algorithm>

namespace GuidePadOrder {

std::vector<Pad> templatePads()
{
    static QMutex mutex;
    static QString cachedPath;
    static QDateTime cachedDate;
    static std::vector<Pad> cached;
    const QString path = MultiTracksImporter::tracksTemplateURL();
    const QDateTime date = QFileInfo(path).lastModified();
    const QMutexLocker lock(&mutex);
    // An invalid date, as for a missing file, forces a new read on each call.
    if (path != cachedPath || date != cachedDate || !date.isValid()) {
        cached = TemplateSongBuilder::readGuideRackPads(path);
        cachedPath = path;
        cachedDate = date;
    }
    return cached;
}

std::vector<Pad> orderedCues(const std::vector<Pad>& pads, const QStringList& order)
{
    QMap<QString, Pad> index;
    for (const Pad& pad : pads) {
        const QString key = pad.name.toUpper();
        if (!index.contains(key))
            index.insert(key, pad);
    }
    std::vector<Pad> result;
    for (const QString& entry : order) {
        const auto it = index.find(entry);
        if (it == index.end())
            continue;
        result.push_back(*it);
        // Erasing a placed pad keeps a repeated entry from adding it twice and leaves in the index
        // the pads still to place.
        index.erase(it);
    }
    std::vector<Pad> rest;
    for (const Pad& pad : pads)
        if (index.contains(pad.name.toUpper()) && index.value(pad.name.toUpper()) == pad)
            rest.push_back(pad);
    std::stable_sort(rest.begin(), rest.end(), [](const Pad& a, const Pad& b) { return a.note < b.note; });
    result.insert(result.end(), rest.begin(), rest.end());
    return result;
}

} // namespace GuidePadOrder
