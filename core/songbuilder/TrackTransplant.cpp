/*
 * Completes one Live set with named tracks from another, and builds the texts of an external
 * stereo output. The copy reads both sets, indexes their track names, then changes set A in memory
 * alone until the last step saves it, so an early return leaves the disk as it was.
 */
#include "songbuilder/TrackTransplant.h"

#include "document/ALSDocument.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/SongBackup.h"
#include "songbuilder/BuilderRecords.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace TemplateSongBuilder {

namespace {

// The flag tells a track without a name value from one whose name is empty, as both return an
// empty string.
QString effectiveName(const XMLElement& track, bool& named)
{
    const std::optional<std::string> name = track.value("Name/EffectiveName");
    named = name.has_value();
    return name ? tressom::qs(*name) : QString();
}

} // namespace

AudioOutput AudioOutput::external(int64_t channel)
{
    // Channel 3 gives "S1" and "3/4"; zero and negative channels count as 1. The sum is taken in
    // 128 bits because the largest int64_t plus one would overflow.
    const int64_t first = std::max<int64_t>(channel, 1);
    return { QStringLiteral("AudioOut/External/S") + QString::number((first - 1) / 2), QStringLiteral("Ext. Out"),
        QString::number(first) + QLatin1Char('/') + tressom::decimalText(__int128(first) + 1) };
}

void copyMissingTracks(const QString& setA, const QString& setB, const QStringList& names, const QString& output)
{
    ALSDocument a(setA);
    const ALSDocument b(setB);
    const XMLElement liveA = a.liveSet();
    const XMLElement liveB = b.liveSet();
    const XMLElement tracksB = liveB.firstChild("Tracks");
    if (!liveA || !tracksB)
        return;

    bool named = false;
    QSet<QString> namesOfA;
    for (const XMLElement& track : liveA.firstChild("Tracks").childElements()) {
        const QString name = effectiveName(track, named);
        if (named)
            namesOfA.insert(name);
    }
    // When several tracks of B share a name, the first in track order is lent.
    QHash<QString, XMLElement> firstOfB;
    for (const XMLElement& track : tracksB.childElements()) {
        const QString name = effectiveName(track, named);
        if (named && !firstOfB.contains(name))
            firstOfB.insert(name, track);
    }

    for (const QString& name : names) {
        if (namesOfA.contains(name))
            continue;
        const auto lender = firstOfB.constFind(name);
        if (lender != firstOfB.constEnd())
            transplantTrack(a.copyIn(*lender), liveA, 0);
    }

    // The backup must come before the save, which replaces the file.
    if (QFileInfo::exists(output))
        SongBackup::backUp(output);
    a.save(output);
}

} // namespace TemplateSongBuilder
