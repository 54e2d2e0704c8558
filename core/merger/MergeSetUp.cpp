// The merge's set-up: options in force, the base set opened and cleared, the survey of return
// outputs and scenes, and the base set's own song when it is the first song.
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/ElementIds.h"
#include "document/SetHeader.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/FindText.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "merger/MergeState.h"
#include "merger/OutputRouting.h"
#include "merger/PlacementKeys.h"
#include "merger/SampleRefs.h"
#include "foundation/ParallelWork.h"
#include "merger/SongReadAhead.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace ALSMerger::driver {

using tressom::qs;

namespace {

// A grouped template takes its layout from the template itself.
void applyGroupedTemplateOptions(MergeRequest& o)
{
    o.controlOrder.clear();
    o.promote.clear();
    o.trackColors.clear();
    o.noShiftTag.clear();
    o.preserveColors = true;
    o.matchTrackOrder = false;
    o.trackOrder.clear();
    o.collapseToOneGroup = false;
    o.consolidation.reset();
    o.returnPlan.reset();
}

void removeNode(const XMLElement& e)
{
    e.node().parent().remove_child(e.node());
}

bool isExactlyInitial(const XMLElement& event)
{
    const char* text = event.attributeOrNull("Time");
    if (!text)
        return false;
    std::optional<double> t = tressom::parseDouble(std::string_view(text));
    return t && *t == initialEventTime;
}

// A template brings its tracks, devices and mixer, not its timeline.
void clearTemplate(MergeState& s)
{
    std::vector<XMLElement> clips;
    for (const XMLElement& track : s.tracks.childElements())
        track.forEachDescendant("ArrangerAutomation", [&](const XMLElement& automation) {
            automation.forEachElement([&](const XMLElement& e) {
                if (e.is("AudioClip") || e.is("MidiClip"))
                    clips.push_back(e);
            });
        });
    // Children first would leave dangling handles; remove outermost clips only.
    for (const XMLElement& clip : clips)
        if (!s.document->isDetached(clip) && clip.parent())
            s.detach(clip);
    for (const XMLElement& locator : s.locators.children("Locator"))
        removeNode(locator);
    for (const XMLElement& e : s.lanes.tempo.children("FloatEvent"))
        if (!isExactlyInitial(e))
            removeNode(e);
    for (const XMLElement& e : s.lanes.meter.children("EnumEvent"))
        if (!isExactlyInitial(e))
            removeNode(e);
}

std::optional<QString> returnKeyOf(const XMLElement& returnTrack)
{
    const bool named = returnTrack.element("Name/EffectiveName").attributeOrNull("Value")
        || returnTrack.element("Name/UserName").attributeOrNull("Value");
    if (!named)
        return std::nullopt;
    return returnMatchKey(returnTrack);
}

// What the survey finds of a song set: the output targets of its return tracks, or why the set
// cannot be read.
struct SongSurvey {
    std::vector<QString> targets;
    std::optional<ReadReason> unreadable;
};

// The reason a full read gives for a set the survey doubts; nothing when it reads after all (or
// fails for want of memory, which its own pass then meets).
std::optional<ReadReason> fullReadReason(const QString& path)
{
    try {
        ALSDocument::loadLiveSet(path);
    } catch (const DocumentError& error) {
        return error.readReason;
    }
    return std::nullopt;
}

// The return targets of a set read whole, for a set the survey doubted and that read after all.
std::vector<QString> returnTargetsOfSet(const QString& path)
{
    std::vector<QString> targets;
    try {
        const std::unique_ptr<ALSDocument> set = ALSDocument::loadLiveSet(path);
        for (const XMLElement& r : set->liveSet().firstChild("Tracks").children("ReturnTrack"))
            targets.push_back(surveyedOutputTarget(r));
    } catch (const DocumentError&) {
    }
    return targets;
}

// Whether inflated set text ends with the root's end tag, as whole XML of a set does.
bool endsWithRootEnd(std::string_view xml)
{
    size_t end = xml.size();
    while (end > 0 && (xml[end - 1] == ' ' || xml[end - 1] == '\t' || xml[end - 1] == '\r' || xml[end - 1] == '\n'))
        --end;
    static constexpr std::string_view close = "</Ableton>";
    return end >= close.size() && xml.compare(end - close.size(), close.size(), close) == 0;
}

// The output targets of a song set's return tracks, read without parsing the whole set: return
// tracks are the only ReturnTrack elements of a Live set and never nest, so each one is cut out
// of the inflated text and parsed alone. A set that does not inflate, holds no Live set or
// breaks off is read whole for the reason, which then decides. `xml` is the inflated text's
// memory, used again from song to song. With `inflated`, a set that inflates whole into a block of
// its own is inflated there, for its read to parse after; it is kept only when the survey succeeds.
SongSurvey surveyReturnTargets(const QString& path, std::string& xml, std::optional<ALSDocument::InflatedSet>* inflated)
{
    const auto doubted = [&path]() -> SongSurvey {
        if (std::optional<ReadReason> reason = fullReadReason(path))
            return { {}, reason };
        return { returnTargetsOfSet(path), std::nullopt };
    };
    const tressom::FileStamp stamp = tressom::FileStamp::of(path);
    // Read as its load reads it; why a read fails, the whole read that follows tells.
    const std::optional<QByteArray> read = ALSDocument::readSetBytes(path);
    if (!read || read->isEmpty())
        return doubted();
    const QByteArray& bytes = *read;
    std::optional<std::vector<QString>> targets;
    if (inflated && (*inflated = ALSDocument::inflateSet(bytes))) {
        (*inflated)->stamp = stamp;
        targets = returnTargetsOfText(std::string_view((*inflated)->text.get(), (*inflated)->size));
        if (!targets)
            inflated->reset();
    } else {
        try {
            tressom::inflateAutoInto(xml, bytes.constData(), size_t(bytes.size()));
        } catch (const tressom::CompressionError&) {
            return doubted();
        }
        targets = returnTargetsOfText(xml);
    }
    if (!targets)
        return doubted();
    return { std::move(*targets), std::nullopt };
}

} // namespace

std::optional<std::vector<QString>> returnTargetsOfText(std::string_view text)
{
    if (SetHeader::checkText(text) || !endsWithRootEnd(text))
        return std::nullopt;
    static constexpr std::string_view open = "<ReturnTrack";
    static constexpr std::string_view close = "</ReturnTrack>";
    std::vector<QString> targets;
    for (size_t at = tressom::findText(text, open); at != std::string::npos; at = tressom::findText(text, open, at + open.size())) {
        const char next = at + open.size() < text.size() ? text[at + open.size()] : '\0';
        if (next != ' ' && next != '>' && next != '\t' && next != '\n' && next != '\r' && next != '/')
            continue;
        size_t end = text.find('>', at);
        if (end != std::string::npos && text[end - 1] == '/') {
            // An empty return track; the next closing tag belongs to the next one.
            end += 1;
        } else {
            end = tressom::findText(text, close, at);
            end = end == std::string::npos ? text.size() : end + close.size();
        }
        // Parsed from a copy: a read may parse the text after.
        pugi::xml_document fragment;
        if (fragment.load_buffer(text.data() + at, end - at, pugi::parse_default, pugi::encoding_utf8).status != pugi::status_ok)
            return std::nullopt;
        targets.push_back(surveyedOutputTarget(XMLElement(fragment.document_element())));
        at = end - open.size();
    }
    return targets;
}

// Each song's survey inflates its set on its own: a few at a time, taken in order by the set-up.
class ReturnSurvey {
public:
    // Begins on `helpers` pool threads besides the one that takes the surveys. Songs whose url
    // is empty are not surveyed.
    ReturnSurvey(std::vector<QString> urls, size_t helpers, std::shared_ptr<InflatedTexts> inflated)
        : m_state(std::make_shared<State>(std::move(urls), std::move(inflated)))
    {
        for (size_t t = 0; t < helpers; ++t)
            m_helpers.emplace_back([state = m_state] { state->work(); });
        if (m_state->inflated)
            m_state->inflated->offerSurvey([weak = std::weak_ptr<State>(m_state)] {
                const std::shared_ptr<State> state = weak.lock();
                return state && state->surveyOne();
            });
    }
    ~ReturnSurvey() { m_state->stopped = true; }
    ReturnSurvey(const ReturnSurvey&) = delete;
    ReturnSurvey& operator=(const ReturnSurvey&) = delete;
    // Surveys what no thread has begun, waits for the rest and gives each song's survey, none
    // for a song not surveyed; throws the failure of the first song from `first` on that
    // `counts`.
    template <class Counts>
    std::vector<std::optional<SongSurvey>> take(size_t first, Counts&& counts)
    {
        m_state->work();
        for (tressom::PoolTask& helper : m_helpers)
            helper.wait();
        m_helpers.clear();
        m_state->waitForAll();
        m_state->takeReadsTargets();
        for (size_t k = first; k < m_state->failures.size(); ++k)
            if (m_state->failures[k] && counts(k))
                std::rethrow_exception(m_state->failures[k]);
        return std::move(m_state->surveys);
    }
    // Whether a read ahead loaded songs[index] whole (see InflatedTexts::loadedByRead).
    bool loadedByRead(size_t index) const { return m_state->inflated && m_state->inflated->loadedByRead(index); }

private:
    // Owned by the helpers too: one that has begun ends on its own.
    struct State {
        State(std::vector<QString> urls, std::shared_ptr<InflatedTexts> inflated)
            : urls(std::move(urls))
            , inflated(std::move(inflated))
            , surveys(this->urls.size())
            , failures(this->urls.size())
        {
        }
        void work()
        {
            while (surveyOne()) {
            }
        }
        // Surveys the next song no thread has begun, on this thread; false when none is left.
        bool surveyOne()
        {
            const size_t n = next++;
            if (n >= urls.size() || stopped)
                return false;
            struct Done {
                State& state;
                ~Done()
                {
                    {
                        const std::lock_guard<std::mutex> guard(state.lock);
                        ++state.done;
                    }
                    state.changed.notify_all();
                }
            } done { *this };
            // From the last song on: the reads begin with the first.
            const size_t k = urls.size() - 1 - n;
            if (urls[k].isEmpty())
                return true;
            const bool forRead = inflated && inflated->begin(k);
            if (inflated && !forRead) {
                // Its read began first and tells what it finds.
                byRead[k] = 1;
                return true;
            }
            std::string text = texts.take();
            std::optional<ALSDocument::InflatedSet> set;
            try {
                surveys[k] = surveyReturnTargets(urls[k], text, forRead ? &set : nullptr);
            } catch (...) {
                failures[k] = std::current_exception();
                set.reset();
            }
            // Given even when the survey failed: the read waits for it.
            if (forRead)
                inflated->give(k, std::move(set));
            texts.give(std::move(text));
            return true;
        }
        // Waits for the songs begun on threads other than the helpers: reads waiting for the set-up.
        void waitForAll()
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return done == urls.size(); });
        }
        // The targets the reads told; a song whose read told none is surveyed here.
        void takeReadsTargets()
        {
            for (size_t k = 0; k < urls.size(); ++k) {
                if (!byRead[k])
                    continue;
                if (std::optional<std::vector<QString>> targets = inflated->told(k)) {
                    surveys[k] = SongSurvey { std::move(*targets), std::nullopt };
                    continue;
                }
                std::string text = texts.take();
                try {
                    surveys[k] = surveyReturnTargets(urls[k], text, nullptr);
                } catch (...) {
                    failures[k] = std::current_exception();
                }
                texts.give(std::move(text));
            }
        }
        const std::vector<QString> urls;
        const std::shared_ptr<InflatedTexts> inflated;
        // Songs whose reads began before the survey came to them.
        std::vector<char> byRead = std::vector<char>(urls.size(), 0);
        std::vector<std::optional<SongSurvey>> surveys;
        std::vector<std::exception_ptr> failures;
        std::atomic<size_t> next { 0 };
        std::atomic<bool> stopped { false };
        // Songs whose survey has ended, counted under `lock`.
        size_t done = 0;
        std::mutex lock;
        std::condition_variable changed;
        // Texts' memory, taken by a survey and given back for the next.
        TextRoom texts;
    };
    std::shared_ptr<State> m_state;
    std::vector<tressom::PoolTask> m_helpers;
};

std::shared_ptr<ReturnSurvey> beginReturnSurvey(const std::vector<SongSpec>& songs, std::shared_ptr<InflatedTexts> inflated)
{
    std::vector<QString> urls;
    urls.reserve(songs.size());
    for (const SongSpec& song : songs)
        urls.push_back(song.leftOut ? QString() : song.url);
    return std::make_shared<ReturnSurvey>(std::move(urls), tressom::memoryBoundThreads() - 1, std::move(inflated));
}

namespace {

void surveyReturns(MergeState& s)
{
    for (const XMLElement& r : s.tracks.children("ReturnTrack"))
        s.returnTargets.push_back(surveyedOutputTarget(r));
    s.songReturnTargets.assign(s.options.songs.size(), std::nullopt);
    const size_t first = s.baseIsFirstSong ? s.baseSong + 1 : 0;
    if (!s.returnSurvey)
        s.returnSurvey = beginReturnSurvey(s.options.songs);
    // Surveyed from the first song on: those before the songs laid in are set aside.
    const std::shared_ptr<ReturnSurvey> survey = std::move(s.returnSurvey);
    std::vector<std::optional<SongSurvey>> surveys = survey->take(first, [&](size_t k) { return !s.leftOut[k]; });
    // Return targets shape the returns of the built set only without a plan or template groups:
    // then a song that brings a target of its own must read whole before it counts, or the built
    // set would keep a place for a return no song brings. A song its read ahead loaded whole has.
    const bool targetsShapeReturns = !s.grouped && !s.plan();
    for (size_t i = first; i < s.options.songs.size(); ++i) {
        std::optional<SongSurvey>& surveyed = surveys[i];
        if (!surveyed || s.leftOut[i])
            continue;
        if (surveyed->unreadable) {
            s.leftOut[i] = surveyed->unreadable->description();
            continue;
        }
        std::vector<QString> targets = std::move(surveyed->targets);
        const auto isNew = [&](const QString& target) {
            return std::find(s.returnTargets.begin(), s.returnTargets.end(), target) == s.returnTargets.end();
        };
        if (targetsShapeReturns && std::any_of(targets.begin(), targets.end(), isNew) && !survey->loadedByRead(i))
            if (std::optional<ReadReason> reason = fullReadReason(s.options.songs[i].url)) {
                s.leftOut[i] = reason->description();
                continue;
            }
        for (const QString& target : targets)
            if (isNew(target))
                s.returnTargets.push_back(target);
        s.songReturnTargets[i] = std::move(targets);
    }
    if (!s.grouped && int64_t(s.returnTargets.size()) > s.baseReturnCount) {
        s.extraReturns = true;
        s.extraTargets.assign(s.returnTargets.begin() + std::ptrdiff_t(s.baseReturnCount), s.returnTargets.end());
    }
}

// Sends of a base track under the plan, by its name in the song's entries.
std::vector<XMLElement> baseGroupBlock(MergeState& s)
{
    try {
        return splitSongTracks(s.root).groupBlock;
    } catch (const MergeError&) {
        return {};
    }
}

// The options the merge runs with, as the request and its template set them.
void settleOptions(MergeState& s)
{
    MergeRequest& o = s.options;
    if (!o.templateSharesTracks)
        s.claims.emplace();
    const bool consolidationGiven = o.consolidation.has_value();
    s.grouped = isGroupedTemplate(o.templatePath);
    if (s.grouped)
        applyGroupedTemplateOptions(o);
    s.auPitch = o.useAUPitch && !consolidationGiven && !s.grouped;
    s.crossfadeEveryOverlap = o.templateSharesTracks && s.grouped;
    if (o.returnPlan)
        s.noShiftTracks = o.returnPlan->noShiftTracks;
}

void openTemplate(MergeState& s, const QString& path)
{
    try {
        s.document = ALSDocument::loadLiveSet(path);
    } catch (const DocumentError& error) {
        if (!error.readReason)
            throw;
        throw ReadRefusal::unreadableTemplate(path, error.reason());
    }
}

void openFirstReadableSong(MergeState& s)
{
    const std::vector<SongSpec>& songs = s.options.songs;
    for (size_t i = 0; i < songs.size() && !s.document; ++i) {
        if (s.leftOut[i])
            continue;
        try {
            std::unique_ptr<ALSDocument> set = ALSDocument::loadLiveSet(songs[i].url);
            if (!set->liveSet().firstChild("Tracks"))
                throw DocumentError("The file \"" + songs[i].url.toStdString() + "\"", ReadReason::of(ReadReason::Kind::notLiveSet));
            s.document = std::move(set);
            s.baseSong = i;
        } catch (const DocumentError& error) {
            leaveOut(s, i, error);
        }
    }
    if (!s.document) {
        std::vector<LeftOutSong> unreadable;
        for (size_t i = 0; i < songs.size(); ++i)
            unreadable.push_back({ i, s.leftOut[i].value_or(QString()) });
        throw ReadRefusal::noReadableSong(std::move(unreadable), songs);
    }
}

// Base set: the template, else the first song that reads.
void openBase(MergeState& s)
{
    s.baseIsFirstSong = !s.options.templatePath.has_value();
    if (s.options.templatePath)
        openTemplate(s, *s.options.templatePath);
    else
        openFirstReadableSong(s);
}

void findBaseParts(MergeState& s)
{
    s.root = s.document->root();
    s.liveSet = s.root.firstChild("LiveSet");
    s.tracks = s.liveSet.firstChild("Tracks");
    s.locators = ensureLocators(s.liveSet);
    // A base without tempo or meter automation gets the lanes its own tempo and meter make.
    s.lanes = ensureMasterLanes(s.root);
    if (!s.root || !s.liveSet || !s.tracks || !s.locators || !s.lanes.tempo || !s.lanes.meter
        || hasAmbiguousTrackIds(s.tracks))
        throw MergeError::badDocument();
}

void readBaseReturns(MergeState& s)
{
    for (const XMLElement& r : s.tracks.children("ReturnTrack"))
        s.baseReturnKeys.push_back(returnKeyOf(r));
    s.firstReturn = s.tracks.firstChild("ReturnTrack");
    s.baseReturnCount = int64_t(s.baseReturnKeys.size());
    // A plan needs a base return to copy its returns from; without one its sends would point at
    // returns that never come, so the build keeps the sets' own returns instead.
    if (s.options.returnPlan && s.baseReturnCount == 0)
        s.options.returnPlan.reset();
}

// The base song's own timeline, laid in as the set's first song.
SongTimeline layInBaseSong(MergeState& s)
{
    const SongSpec& first = s.options.songs[s.baseSong];
    const int64_t baseIndex = int64_t(s.baseSong);
    rewriteFileRefs(s.root, first.url);
    const SongTimeline baseTimeline = readSongTimeline(s.root);
    for (const PitchClamp& clamp : transposeBaseSong(s.root, first.semitones, baseTimeline.tempoEvents, s.auPitch,
                                                     s.freshIds(), s.counter, s.noShiftNames(baseIndex)))
        s.warnings.append(pitchClampWarning(clamp, songDisplayName(first)));
    if (baseTimeline.end > 0) {
        const SongTrackSets sets = splitSongTracks(s.root);
        dropClipsAfter(sets.groupBlock, baseTimeline.end);
        // The base song's loose lanes end with it too.
        dropClipsAfter(sets.loose, baseTimeline.end);
        if (const std::optional<QString> cut = cutAtSongEndWarning(baseTimeline, songDisplayName(first)))
            s.warnings.append(*cut);
    }
    applyBaseSongLocators(s.locators, s.tracks, first, baseTimeline, s.counter);
    return baseTimeline;
}

SongTimeline readBaseTimeline(MergeState& s)
{
    if (s.baseIsFirstSong)
        return layInBaseSong(s);
    TemplateSongBuilder::relinkTempoBlankAudio(s.root);
    return readSongTimeline(s.root);
}

// Where the next song starts, in what meter and at what tempo.
void carryOnFrom(MergeState& s, const SongTimeline& baseTimeline)
{
    s.timeline.cursor = s.baseIsFirstSong ? baseTimeline.end : 0;
    s.timeline.previousMeter = baseTimeline.lastMeter;
    if (std::optional<std::string> atEnd = eventValueAt(baseTimeline.tempoEvents, baseTimeline.end)) {
        s.carriedTempo = *atEnd;
    } else {
        auto initial = std::find_if(baseTimeline.tempoEvents.begin(), baseTimeline.tempoEvents.end(),
                                    [](const TimedValue& e) { return e.time == initialEventTime; });
        s.carriedTempo = initial != baseTimeline.tempoEvents.end() ? initial->value : std::string("120");
    }
}

void titleBaseSong(MergeState& s, const SongTimeline& baseTimeline)
{
    const SongSpec& first = s.options.songs[s.baseSong];
    if (s.baseIsFirstSong && splitSongTracks(s.root).loose.empty())
        s.titles.push_back({ 0, baseTimeline.end, first.name ? *first.name : songDisplayName(first) });
}

// The base's tracks take their sends as a song's do; a template's have no song's plan.
void mapBaseSends(MergeState& s, const ReturnPlan& plan)
{
    const int64_t baseIndex = int64_t(s.baseSong);
    s.returnTemplate = s.firstReturn ? s.document->copyIn(s.firstReturn) : XMLElement();
    QMap<QString, int64_t> overrides;
    QMap<QString, ReturnPlan::Direct> direct;
    QMap<int64_t, int64_t> map;
    SongPaths paths;
    std::optional<int64_t> dryFinal;
    if (s.baseIsFirstSong) {
        const std::vector<bool> dryReturns = dryReturnsOf(s.tracks);
        paths = prepareSongPaths(baseGroupBlock(s), dryReturns);
        dryFinal = dryFinalOf(plan, baseIndex, dryReturns);
        overrides = plan.trackOverrides.value(baseIndex);
        direct = plan.trackDirect.value(baseIndex);
        map = plan.map.value(baseIndex);
        takeFinalDevices(*s.document, s.tracks, map, 0, s.finalDevices);
    }
    ReturnPlan own;
    own.finals = plan.finals;
    own.trackOverrides.insert(0, overrides);
    own.trackDirect.insert(0, direct);
    own.map.insert(0, map);
    SendContext context;
    context.plan = &own;
    context.live12 = s.live12();
    context.dry = &paths.dry;
    context.dryFinal = dryFinal;
    for (const XMLElement& track : s.tracks.childElements())
        if (!track.is("ReturnTrack"))
            mapSongTrackSends(track, context, s.counter, s.directTracks);
}

void consolidateBaseSong(MergeState& s)
{
    const MergeRequest& o = s.options;
    if (!s.baseIsFirstSong || !o.consolidation)
        return;
    for (const XMLElement& track : baseGroupBlock(s))
        if (consolidateSongTrack(*s.document, track, o.consolidation->hostBySong, int64_t(s.baseSong) + 1, s.consolidation))
            s.detach(track);
}

void promoteBaseTracks(MergeState& s)
{
    const MergeRequest& o = s.options;
    if (!s.baseIsFirstSong || o.promote.isEmpty())
        return;
    for (const XMLElement& track : baseGroupBlock(s)) {
        if (!(track.is("AudioTrack") || track.is("MidiTrack")))
            continue;
        std::optional<std::string> name = effectiveName(track);
        if (!name || !o.promote.contains(placementKey(int64_t(s.baseSong) + 1, qs(*name), qs(track.name()))))
            continue;
        ungroupToMain(track);
        s.tracks.prepend(track);
    }
}

} // namespace

void buildTemplateIndex(MergeState& s)
{
    s.templateIndex.clear();
    const std::vector<XMLElement> indexed = s.baseIsFirstSong ? splitSongTracks(s.root).loose
                                                              : ungroupedAudioOrMidiTracks(s.tracks.childElements());
    for (const XMLElement& track : indexed)
        if (std::optional<QString> name = controlTrackName(track))
            s.templateIndex.insert(trackKeyWithKind(*name, track, !s.baseIsFirstSong), track);
}

void setUp(MergeState& s)
{
    if (s.options.songs.empty())
        throw MergeError::empty();
    settleOptions(s);
    openBase(s);
    findBaseParts(s);
    // The songs' Ids go above the base set's own; the scenes and locators the set-up adds take
    // theirs from the running counter, whose range the songs must stay out of.
    const int64_t baseHighestId = highestId(s.root);
    s.envelopePairs = mainTrackEnvelopeTargets(s.root);
    if (!s.baseIsFirstSong)
        clearTemplate(s);
    else if (s.options.songs[s.baseSong].isClickLoop)
        s.clickLoopBaseTracks = groupedAudioOrMidiTracks(s.tracks.childElements());

    readBaseReturns(s);
    surveyReturns(s);
    s.counter = idCounterStart;
    s.sceneCount = prepareScenes(s.liveSet, s.counter, s.live12());

    const SongTimeline baseTimeline = readBaseTimeline(s);
    carryOnFrom(s, baseTimeline);
    buildTemplateIndex(s);
    titleBaseSong(s, baseTimeline);
    // The base's own Ids must stay below the ranges the merge hands out, even when no song is laid in.
    checkSongIdRange(0, baseHighestId);
    s.songOffset = baseHighestId + 1;

    if (const ReturnPlan* plan = s.plan())
        mapBaseSends(s, *plan);
    if (s.options.matchTrackOrder)
        s.baseOrder = readBaseOrder(s.tracks);
    applyTrackRenames(s.tracks.childElements(), s.options.trackRenames);
    buildTemplateIndex(s);
    consolidateBaseSong(s);
    promoteBaseTracks(s);
}

} // namespace ALSMerger::driver
