#pragma once
// Every setting of one set build, carried from the application model through the set build
// into the merge. Made once per build; never stored.
#include "document/AudioOutput.h"
#include "document/MergeTypes.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct MergeOptions {
    QString setName;
    OutputRouting routing;
    // Transpose through an AUPitch device instead of clip pitch.
    bool useAUPitch;
    bool preserveColors;
    // Present only when the same tracks of all songs fold into one group.
    std::optional<ALSMerger::ConsolidationPlan> consolidation;
    // Merged tracks follow the base set's own top-level track order.
    bool matchTrackOrder;
    // Song-numbered keys (song number, name, element name joined by U+0001) of song tracks taken
    // out of their group and routed to Main.
    QSet<QString> promote;
    bool collapseToOneGroup;
    // Live colour index by merged track name.
    QMap<QString, int64_t> trackColors;
    QStringList trackOrder;
    QMap<QString, QString> trackRenames;
    // Track names never transposed.
    QMap<QString, bool> noShiftTag;
    QStringList controlOrder;
    // The set the build starts from; absent builds on the first song's set.
    std::optional<QString> setTemplate;
    QMap<QString, ALSMerger::TemplateTarget> templateMap;
    // Per song, keyed by the path of the song's set file.
    QMap<QString, QMap<QString, ALSMerger::TemplateTarget>> templateSongMaps;
    bool keepLocatorNames;
    // Several songs' tracks may land on the same template track.
    bool templateSharesTracks;
    bool tagsInTitles;
    // The song-title lane's clip names follow the song titles.
    bool laneMatchesTitle;

    MergeOptions(QString setName, OutputRouting routing, bool useAUPitch, bool preserveColors,
        std::optional<ALSMerger::ConsolidationPlan> consolidation, bool matchTrackOrder, QSet<QString> promote,
        bool collapseToOneGroup, QMap<QString, int64_t> trackColors, QStringList trackOrder,
        QMap<QString, QString> trackRenames, QMap<QString, bool> noShiftTag, QStringList controlOrder,
        std::optional<QString> setTemplate, QMap<QString, ALSMerger::TemplateTarget> templateMap,
        QMap<QString, QMap<QString, ALSMerger::TemplateTarget>> templateSongMaps, bool keepLocatorNames,
        bool templateSharesTracks, bool tagsInTitles, bool laneMatchesTitle)
        : setName(std::move(setName))
        , routing(routing)
        , useAUPitch(useAUPitch)
        , preserveColors(preserveColors)
        , consolidation(std::move(consolidation))
        , matchTrackOrder(matchTrackOrder)
        , promote(std::move(promote))
        , collapseToOneGroup(collapseToOneGroup)
        , trackColors(std::move(trackColors))
        , trackOrder(std::move(trackOrder))
        , trackRenames(std::move(trackRenames))
        , noShiftTag(std::move(noShiftTag))
        , controlOrder(std::move(controlOrder))
        , setTemplate(std::move(setTemplate))
        , templateMap(std::move(templateMap))
        , templateSongMaps(std::move(templateSongMaps))
        , keepLocatorNames(keepLocatorNames)
        , templateSharesTracks(templateSharesTracks)
        , tagsInTitles(tagsInTitles)
        , laneMatchesTitle(laneMatchesTitle)
    {
    }
};
