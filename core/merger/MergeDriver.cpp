#include "merger/MergeDriver.h"

#include "document/Compression.h"
#include "document/ElementIds.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "foundation/FreeMemory.h"
#include "merger/MergeState.h"
#include "merger/SongReadAhead.h"
#include "merger/TrackNames.h"

#include <QFileInfo>
#include <algorithm>

namespace ALSMerger {

namespace driver {

QSet<QString> MergeState::noShiftNames(int64_t songIndex) const
{
    const QStringList names = noShiftTracks.value(songIndex);
    return QSet<QString>(names.begin(), names.end());
}

FreshIdSupplier MergeState::freshIds()
{
    return [this] { return nextId(counter); };
}

void leaveOut(MergeState& state, size_t songIndex, const DocumentError& error)
{
    if (!error.readReason)
        throw error;
    state.leftOut[songIndex] = error.reason();
}

void MergeState::insertBeforeReturns(const XMLElement& element)
{
    XMLElement before = firstReturn && firstReturn.node().parent() == tracks.node() ? firstReturn : tracks.firstChild("ReturnTrack");
    if (before && before != element)
        tracks.insertBefore(element, before);
    else
        tracks.append(element);
}

} // namespace driver

namespace {

// Starts the readers' placement chain where the set-up left the timeline.
void openPlacement(driver::MergeState& state, driver::SongReadAhead& songs, size_t from, bool preserveColors)
{
    driver::PlacementChain::Start start;
    start.timeline = state.timeline;
    start.songOffset = state.songOffset;
    start.baseIsFirstSong = state.baseIsFirstSong;
    start.songOnTemplate = state.songOnTemplate;
    start.crossfadeEveryOverlap = state.crossfadeEveryOverlap;
    start.sceneCount = state.sceneCount;
    start.live12 = state.live12();
    start.colors = preserveColors ? nullptr : &state.colors;
    std::vector<char> passedOver(state.leftOut.size());
    for (size_t i = 0; i < state.leftOut.size(); ++i)
        passedOver[i] = state.leftOut[i].has_value();
    songs.placement().open(start, from, passedOver);
}

// The pass of every song from `from` on, each as its read hands it over.
void passSongs(driver::MergeState& state, driver::SongReadAhead& songs, size_t from)
{
    for (size_t i = from; i < state.options.songs.size(); ++i) {
        if (state.leftOut[i])
            continue;
        driver::ReadSong read;
        try {
            read = songs.take(i);
        } catch (const DocumentError& error) {
            // Read before anything of it touches the built set.
            driver::leaveOut(state, i, error);
            continue;
        }
        driver::songPass(state, i, std::move(read));
    }
}

// The songs left out, with why; throws when no song of a show is left in.
std::vector<LeftOutSong> leftOutSongs(const driver::MergeState& state, const MergeRequest& request)
{
    std::vector<LeftOutSong> leftOut;
    for (size_t i = 0; i < state.leftOut.size(); ++i)
        if (state.leftOut[i])
            leftOut.push_back({ i, *state.leftOut[i] });
    // A set of click loops alone is no show when every song of it was left out.
    const auto isSong = [](const SongSpec& spec) { return !spec.isClickLoop; };
    const auto songLeftOut = [&](size_t i) { return state.leftOut[i].has_value(); };
    const bool anySong = std::any_of(request.songs.begin(), request.songs.end(), isSong);
    bool anySongIn = false;
    for (size_t i = 0; i < request.songs.size(); ++i)
        anySongIn = anySongIn || (isSong(request.songs[i]) && !songLeftOut(i));
    if (anySong && !anySongIn)
        throw ReadRefusal::noReadableSong(leftOut, request.songs);
    return leftOut;
}

// A deflate thread holds over 1 MB while the built set is saved (its compressor, the block it
// packs and what that packs to): a save takes one for every 6 MB of the songs' text, about the
// set's own, two at least. All of a small show's threads would add half its size to its peak.
unsigned deflateThreadsFor(const std::vector<SongSpec>& songs)
{
    constexpr size_t kTextPerThread = size_t(6) << 20;
    size_t text = 0;
    for (const SongSpec& song : songs)
        if (!song.leftOut && !song.url.isEmpty())
            text += driver::songTextBytes(song.url);
    return unsigned(std::clamp<size_t>(text / kTextPerThread, 2, tressom::GzipStream::defaultThreads()));
}

// The merge; with `holdLists`, the songs' device lists are held as text, which a save writes as
// it is.
MergeResult mergeHeld(const MergeRequest& request, bool holdLists)
{
    driver::MergeState state;
    state.options = request;
    state.leftOut.resize(request.songs.size());
    for (size_t i = 0; i < request.songs.size(); ++i)
        state.leftOut[i] = request.songs[i].leftOut;
    // The section clips' colours come from the tracks template, read before any song: its text and
    // tree, read beside the songs', would add to the peak of a session's first build (later builds
    // take the colours kept).
    state.sectionColors = [colors = TemplateSongBuilder::sectionColorsOfTemplate(MultiTracksImporter::tracksTemplateURL())] {
        return colors;
    };
    // Without a template the first song is the base set, read by the set-up. The reads ahead
    // start now so that the first ones overlap the set-up.
    const size_t first = request.templatePath ? 0 : 1;
    // The set-up waits for the survey, and the first song passes for the first reads: the survey
    // takes its threads first, the reads the rest.
    // Each set the survey inflates goes to its read: the read parses it without inflating it again.
    const auto inflated = std::make_shared<driver::InflatedTexts>(request.songs.size());
    state.returnSurvey = driver::beginReturnSurvey(request.songs, inflated);
    const size_t depth = holdLists ? driver::SongReadAhead::heldDepth(request.songs.size()) : driver::SongReadAhead::defaultDepth();
    driver::SongReadAhead songs(request.songs, first, depth, true, holdLists, inflated);
    driver::setUp(state);
    const size_t from = request.templatePath ? 0 : state.baseSong + 1;
    openPlacement(state, songs, from, request.preserveColors);
    passSongs(state, songs, from);
    MergeResult result;
    result.leftOut = leftOutSongs(state, request);
    // The pages the songs' trees leave for the next ones would lie beside the set through the
    // passes over all of it; the heap's free pages serve those passes.
    tressom::releaseTreeMemory();
    driver::globalPasses(state);
    // What the songs' reads and those passes freed would only lie beside the set while it is
    // saved.
    tressom::releaseFreeMemory();
    result.document = std::move(state.document);
    result.document->setDeflateThreads(deflateThreadsFor(request.songs));
    result.warnings = std::move(state.warnings);
    return result;
}

} // namespace

MergeResult mergeDocument(const MergeRequest& request)
{
    // Callers read and edit the whole tree: putting held lists back would cost more than never
    // taking them out.
    return mergeHeld(request, false);
}

MergeResult mergeHeldDocument(const MergeRequest& request)
{
    return mergeHeld(request, true);
}

ReadRefusal::ReadRefusal(const QString& text, std::vector<LeftOutSong> songs)
    : std::runtime_error(text.toStdString())
    , songs(std::move(songs))
{
}

ReadRefusal ReadRefusal::unreadableTemplate(const QString& path, const QString& reason)
{
    return ReadRefusal(QStringLiteral("The template “") + QFileInfo(path).fileName() + QStringLiteral("” can't be read: ") + reason
                           + QLatin1Char('.'),
                       {});
}

ReadRefusal ReadRefusal::noReadableSong(std::vector<LeftOutSong> songs, const std::vector<SongSpec>& specs)
{
    QStringList named;
    for (const LeftOutSong& song : songs)
        if (song.song < specs.size() && !specs[song.song].isClickLoop)
            named << songDisplayName(specs[song.song]) + QStringLiteral(" (") + song.reason + QLatin1Char(')');
    return ReadRefusal(QStringLiteral("No song can be read: ") + named.join(QStringLiteral(", ")) + QLatin1Char('.'), std::move(songs));
}

void merge(const MergeRequest& request)
{
    mergeHeldDocument(request).document->save(request.output);
}

void merge(const std::vector<SongSpec>& songs, const QString& output, LiveVersion liveVersion,
           const OutputRouting& routing, const QMap<QString, QString>& returnNames,
           const std::optional<ReturnPlan>& returnPlan, bool useAUPitch, bool preserveColors,
           const std::optional<ConsolidationPlan>& consolidation, bool matchTrackOrder, const QSet<QString>& promote,
           bool collapseToOneGroup, const QMap<QString, int64_t>& trackColors, const QStringList& trackOrder,
           const QMap<QString, QString>& trackRenames, const QMap<QString, bool>& noShiftTag,
           const QStringList& controlOrder, const std::optional<QString>& templatePath,
           const QMap<QString, TemplateTarget>& templateMap, bool keepLocatorNames, bool templateSharesTracks)
{
    MergeRequest request;
    request.songs = songs;
    request.output = output;
    request.liveVersion = liveVersion;
    request.routing = routing;
    request.returnNames = returnNames;
    request.returnPlan = returnPlan;
    request.useAUPitch = useAUPitch;
    request.preserveColors = preserveColors;
    request.consolidation = consolidation;
    request.matchTrackOrder = matchTrackOrder;
    request.promote = promote;
    request.collapseToOneGroup = collapseToOneGroup;
    request.trackColors = trackColors;
    request.trackOrder = trackOrder;
    request.trackRenames = trackRenames;
    request.noShiftTag = noShiftTag;
    request.controlOrder = controlOrder;
    request.templatePath = templatePath;
    request.templateMap = templateMap;
    request.keepLocatorNames = keepLocatorNames;
    request.templateSharesTracks = templateSharesTracks;
    merge(request);
}

} // namespace ALSMerger
