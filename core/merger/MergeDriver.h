#pragma once
// The merge: a running order of song sets laid one after the other onto one base set (the
// template, or the first song's own set), every song at its place on the timeline with its tempo
// and meter, its tracks placed, returns and sends rebuilt, every Id unique, stamped for the chosen
// Live version and saved once at the end.
#include "document/AudioOutput.h"
#include "document/LiveVersion.h"
#include "document/MergeTypes.h"

class ALSDocument;

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ALSMerger {

// The merge's arguments in the set build's order.
struct MergeRequest {
    std::vector<SongSpec> songs;
    QString output;
    LiveVersion liveVersion = LiveVersion::live12;
    OutputRouting routing;
    // Output routing target → name for a return track.
    QMap<QString, QString> returnNames;
    std::optional<ReturnPlan> returnPlan;
    bool useAUPitch = false;
    bool preserveColors = false;
    std::optional<ConsolidationPlan> consolidation;
    bool matchTrackOrder = false;
    QSet<QString> promote;
    bool collapseToOneGroup = false;
    QMap<QString, int64_t> trackColors;
    QStringList trackOrder;
    QMap<QString, QString> trackRenames;
    QMap<QString, bool> noShiftTag;
    QStringList controlOrder;
    // The set to build on; none builds on the first song's set.
    std::optional<QString> templatePath;
    QMap<QString, TemplateTarget> templateMap;
    bool keepLocatorNames = false;
    bool templateSharesTracks = false;
};

// A song the merge left out because its set cannot be read (or the set build said so).
struct LeftOutSong {
    // Its index in the request's songs.
    size_t song = 0;
    // Why, in the words of ReadReason ("the file is cut short").
    QString reason;
    friend bool operator==(const LeftOutSong&, const LeftOutSong&) = default;
};

// A merge refused because a set it cannot do without cannot be read: the template, or every
// song (click loops apart). Nothing is written.
class ReadRefusal : public std::runtime_error {
public:
    // "The template “<file name>” can't be read: <reason>."
    static ReadRefusal unreadableTemplate(const QString& path, const QString& reason);
    // "No song can be read: <song> (<reason>), …" with each song's display name.
    static ReadRefusal noReadableSong(std::vector<LeftOutSong> songs, const std::vector<SongSpec>& specs);
    // Every song with its reason when no song can be read; empty for the template.
    std::vector<LeftOutSong> songs;

private:
    ReadRefusal(const QString& text, std::vector<LeftOutSong> songs);
};

// A song whose set cannot be read (DocumentError with a ReadReason) is left out: the survey and
// its own pass skip it before they touch the built set, the songs after it join the song before
// it, and without a template the first readable song is the base. Throws ReadRefusal when the
// template or every song cannot be read, MergeError (no songs, a base that is not a Live set),
// the loader's memory errors, the section clips' BuildError, the master transplant's error and
// IdRangeError; the output file is only written when everything succeeded.
void merge(const MergeRequest& request);
// The built set, stamped and not saved, the warning lines the merge gave for the build report,
// and the songs it left out, in running order.
struct MergeResult {
    std::unique_ptr<ALSDocument> document;
    QStringList warnings;
    std::vector<LeftOutSong> leftOut;
};

// The same merge without the save, for steps that edit the set before the one save to
// `request.output`. Throws what merge throws, bar the save's error.
MergeResult mergeDocument(const MergeRequest& request);
// The same with the songs' device lists held as text beside the tree (ALSDocument::heldLists),
// which its save writes in place: for callers that edit only what no held list holds (locators,
// track names, clips) or put back first what they read (ALSDocument::restoreHeld).
MergeResult mergeHeldDocument(const MergeRequest& request);

void merge(const std::vector<SongSpec>& songs, const QString& output, LiveVersion liveVersion,
           const OutputRouting& routing, const QMap<QString, QString>& returnNames,
           const std::optional<ReturnPlan>& returnPlan, bool useAUPitch, bool preserveColors,
           const std::optional<ConsolidationPlan>& consolidation, bool matchTrackOrder, const QSet<QString>& promote,
           bool collapseToOneGroup, const QMap<QString, int64_t>& trackColors, const QStringList& trackOrder,
           const QMap<QString, QString>& trackRenames, const QMap<QString, bool>& noShiftTag,
           const QStringList& controlOrder, const std::optional<QString>& templatePath,
           const QMap<QString, TemplateTarget>& templateMap, bool keepLocatorNames, bool templateSharesTracks);

} // namespace ALSMerger
