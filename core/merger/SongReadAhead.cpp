#include "merger/SongReadAhead.h"

#include "document/ElementIds.h"
#include "foundation/ParallelWork.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <utility>

namespace ALSMerger::driver {

SongPlace placeNextSong(Timeline& timeline, int64_t& songOffset, bool& songOnTemplate, bool baseIsFirstSong,
                        bool crossfadeEveryOverlap, size_t songIndex, const SongTransition& transition, int64_t span)
{
    SongPlace place;
    place.firstOnTemplate = !baseIsFirstSong && !songOnTemplate;
    songOnTemplate = true;
    place.start = placeSong(timeline, place.firstOnTemplate ? 0 : int(songIndex), transition, place.firstOnTemplate,
                            crossfadeEveryOverlap);
    songOffset = roundedSongOffset(songOffset);
    checkSongIdRange(songOffset, span);
    place.idOffset = songOffset;
    return place;
}

void passSongPlace(Timeline& timeline, int64_t& songOffset, const SongPlace& place, const SongTimeline& song, int64_t span)
{
    songOffset = place.idOffset + span + 1;
    timeline.cursor = place.start + song.end;
    timeline.previousMeter = song.lastMeter;
}

PlacementChain::PlacementChain(const std::vector<SongSpec>& songs)
    : m_settled(songs.size(), 0)
{
    m_transitions.reserve(songs.size());
    m_notesHeld.reserve(songs.size());
    m_atPitch.reserve(songs.size());
    for (const SongSpec& song : songs) {
        m_transitions.push_back(song.transition);
        m_notesHeld.push_back(song.semitones == 0 && !song.isClickLoop);
        m_atPitch.push_back(song.semitones == 0);
    }
    // A transposed song takes its colours in its pass; the songs after it must take theirs after
    // it, so they too wait for their passes.
    m_coloredAhead = size_t(std::find(m_atPitch.begin(), m_atPitch.end(), 0) - m_atPitch.begin());
}

void PlacementChain::open(const Start& start, size_t from, const std::vector<char>& passedOver)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_state = start;
        for (size_t i = 0; i < m_settled.size(); ++i)
            if (i < from || (i < passedOver.size() && passedOver[i]))
                m_settled[i] = 1;
        // Past the end: marks nothing, moves past the songs settled here.
        settle(m_settled.size());
        m_open = true;
    }
    m_changed.notify_all();
}

void PlacementChain::close()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
    }
    m_changed.notify_all();
}

bool PlacementChain::placing()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_open && !m_closed;
}

void PlacementChain::settle(size_t index)
{
    if (index < m_settled.size())
        m_settled[index] = 1;
    while (m_settledTo < m_settled.size() && m_settled[m_settledTo])
        ++m_settledTo;
}

void PlacementChain::passOver(size_t index)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        settle(index);
    }
    m_changed.notify_all();
}

void PlacementChain::place(size_t index, ReadSong* song)
{
    std::optional<SongPlace> place;
    int64_t sceneCount = 0;
    bool live12 = false;
    std::optional<std::vector<std::optional<QString>>> colors;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_closed || (m_open && m_settledTo >= index); });
        if (m_closed || index >= m_settled.size() || m_settled[index])
            return;
        // A read that failed leaves its song out, and the places after it as they were.
        if (song) {
            Start& s = m_state;
            try {
                place = placeNextSong(s.timeline, s.songOffset, s.songOnTemplate, s.baseIsFirstSong, s.crossfadeEveryOverlap,
                                      index, m_transitions[index], song->span);
                passSongPlace(s.timeline, s.songOffset, *place, song->timeline, song->span);
                // Handed out in the running order, as the passes would.
                if (s.colors && index < m_coloredAhead)
                    colors = songTrackColors(song->tracks->groupBlock, *s.colors);
            } catch (...) {
                // The pass refuses the song itself; nothing after it is placed here.
                m_closed = true;
                place.reset();
            }
            sceneCount = s.sceneCount;
            live12 = s.live12;
        }
        if (!m_closed)
            settle(index);
    }
    m_changed.notify_all();
    if (place) {
        const std::vector<XMLElement>& block = song->tracks->groupBlock;
        // A song at its pitch ends with its last beat; its clips are found by the shift's walk.
        std::optional<double> dropAfter;
        if (m_atPitch[index])
            dropAfter = place->start + song->timeline.end;
        shiftTracks(block, place->idOffset, place->start, sceneCount, live12, dropAfter);
        song->shifted = place;
        song->clipsDropped = dropAfter.has_value();
        holdDeviceLists(*song, *place, live12, m_notesHeld[index]);
        if (colors) {
            paintSongTracks(block, *colors);
            song->colored = true;
        }
    }
}

size_t dropBlock(SongTrackSets& tracks)
{
    const size_t count = tracks.groupBlock.size();
    for (const XMLElement& element : tracks.groupBlock)
        element.node().parent().remove_child(element.node());
    tracks.groupBlock.clear();
    return count;
}

std::string TextRoom::take()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_free.empty())
        return {};
    std::string text = std::move(m_free.back());
    m_free.pop_back();
    return text;
}

void TextRoom::give(std::string text)
{
    // As many as may write at once (the reads and the pass, or the survey's threads): more
    // would only be held.
    constexpr size_t kKept = 8;
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_free.size() < kKept)
        m_free.push_back(std::move(text));
}

InflatedTexts::InflatedTexts(size_t songs)
    : m_states(songs, State::open)
    , m_texts(songs)
    , m_targets(songs)
    , m_loads(songs, Load::none)
    , m_readsEnded(songs, 0)
    , m_parseBytes(songs, 0)
    , m_parsing(songs, 0)
    , m_loadWanted(songs, 0)
{
}

bool InflatedTexts::begin(size_t index)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (index >= m_states.size() || m_states[index] != State::open)
        return false;
    m_states[index] = State::inflating;
    return true;
}

void InflatedTexts::give(size_t index, std::optional<ALSDocument::InflatedSet> text)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (index >= m_states.size() || m_states[index] != State::inflating)
            return;
        m_texts[index] = std::move(text);
        m_states[index] = State::given;
    }
    m_changed.notify_all();
}

std::optional<ALSDocument::InflatedSet> InflatedTexts::take(size_t index)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (index >= m_states.size())
        return std::nullopt;
    // The survey's thread is at work on it: the wait never depends on a free pool thread.
    m_changed.wait(lock, [&] { return m_states[index] != State::inflating; });
    if (m_states[index] == State::open) {
        m_states[index] = State::reading;
        return std::nullopt;
    }
    if (m_states[index] == State::given)
        m_states[index] = State::handed;
    return std::exchange(m_texts[index], std::nullopt);
}

bool InflatedTexts::mustTell(size_t index)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return index < m_states.size() && m_states[index] == State::reading;
}

void InflatedTexts::tell(size_t index, std::optional<std::vector<QString>> targets)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (index >= m_states.size() || m_states[index] != State::reading)
            return;
        m_targets[index] = std::move(targets);
        m_states[index] = State::told;
    }
    m_changed.notify_all();
}

std::optional<std::vector<QString>> InflatedTexts::told(size_t index)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (index >= m_states.size())
        return std::nullopt;
    // A read that began tells before it waits for anything of the set-up.
    m_changed.wait(lock, [&] { return m_states[index] != State::reading; });
    if (m_states[index] != State::told)
        return std::nullopt;
    return std::exchange(m_targets[index], std::nullopt);
}

void InflatedTexts::offerSurvey(std::function<bool()> surveyOne)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_surveyOne = std::move(surveyOne);
}

bool InflatedTexts::surveyOne()
{
    std::function<bool()> one;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        one = m_surveyOne;
    }
    return one && one();
}

void InflatedTexts::readBegins(size_t index)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (index < m_loads.size() && m_loads[index] == Load::none)
        m_loads[index] = Load::loading;
}

void InflatedTexts::readLoaded(size_t index)
{
    endLoad(index, Load::loaded);
}

void InflatedTexts::readEnds(size_t index)
{
    endLoad(index, Load::ended);
}

void InflatedTexts::endLoad(size_t index, Load outcome)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        // Ended, the read holds back no parse after it.
        if (outcome == Load::ended)
            endParse(index);
        if (index < m_loads.size() && m_loads[index] == Load::loading)
            m_loads[index] = outcome;
    }
    m_changed.notify_all();
}

bool InflatedTexts::loadedByRead(size_t index)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (index >= m_loads.size())
        return false;
    // A read held back before its parse would wait for places that open after the set-up.
    m_loadWanted[index] = 1;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_loads[index] != Load::loading; });
    return m_loads[index] == Load::loaded;
}

void InflatedTexts::limitParses(size_t width, size_t bytes)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_parseWidth = std::max<size_t>(width, 1);
    m_parseBudget = bytes;
}

void InflatedTexts::awaitParse(size_t index, size_t bytes)
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return mayParse(index, bytes); });
        if (index >= m_parsing.size() || m_parsing[index] || m_readsEnded[index])
            return;
        m_parsing[index] = 1;
        m_parseBytes[index] = bytes;
        m_parsingBytes += bytes;
    }
    // The song after it may be waiting for its turn.
    m_changed.notify_all();
}

bool InflatedTexts::mayParse(size_t index, size_t bytes) const
{
    if (index >= m_loadWanted.size() || m_loadWanted[index] || index <= m_parseFloor || m_parseWidth == SIZE_MAX)
        return true;
    if (index - m_parseFloor >= m_parseWidth)
        return false;
    // In the running order, which the passes take them in.
    for (size_t k = m_parseFloor; k < index; ++k)
        if (!m_parsing[k] && !m_readsEnded[k])
            return false;
    return bytes <= m_parseBudget && m_parsingBytes <= m_parseBudget - bytes;
}

void InflatedTexts::releaseParses(size_t index)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        endParse(index);
    }
    m_changed.notify_all();
}

void InflatedTexts::openParses()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_parseWidth = SIZE_MAX;
        m_parseBudget = SIZE_MAX;
    }
    m_changed.notify_all();
}

void InflatedTexts::endParse(size_t index)
{
    if (index < m_readsEnded.size()) {
        m_readsEnded[index] = 1;
        m_parsingBytes -= std::exchange(m_parseBytes[index], 0);
        m_parsing[index] = 0;
    }
    while (m_parseFloor < m_readsEnded.size() && m_readsEnded[m_parseFloor])
        ++m_parseFloor;
}

SongReadAhead::SongReadAhead(const std::vector<SongSpec>& songs, size_t first, size_t depth, bool placing, bool holdLists,
                             std::shared_ptr<InflatedTexts> inflated, size_t parsedBytes)
    : m_placement(placing ? std::make_shared<PlacementChain>(songs) : nullptr)
    , m_next(first)
    , m_depth(depth)
    , m_holdLists(holdLists)
    , m_inflated(std::move(inflated))
{
    m_urls.reserve(songs.size());
    for (const SongSpec& song : songs)
        m_urls.push_back(song.leftOut ? QString() : song.url);
    // Read ahead, the songs wait for their places mostly as text; read one by one, none waits.
    if (placing && holdLists && m_inflated && depth > 0) {
        m_inflated->limitParses(parsedDepth(), parsedBytes);
        for (size_t i = 0; i < m_urls.size(); ++i)
            if (i < first || m_urls[i].isEmpty())
                m_inflated->releaseParses(i);
    }
    fill();
}

SongReadAhead::~SongReadAhead()
{
    // Reads still running wait for places no pass will take any more.
    if (m_placement)
        m_placement->close();
    if (m_inflated)
        m_inflated->openParses();
}

size_t SongReadAhead::defaultDepth()
{
    return tressom::usableCores() > 1 ? std::min<size_t>(tressom::treeWalkThreads() / 2, 4) : 0;
}

size_t SongReadAhead::heldDepth()
{
    return tressom::usableCores() > 1 ? std::min<size_t>(tressom::treeWalkThreads(), 4) : 0;
}

size_t SongReadAhead::heldDepth(size_t songs)
{
    return std::min(heldDepth(), std::max<size_t>(2, songs / 4));
}

size_t SongReadAhead::parsedDepth()
{
    return std::min<size_t>(heldDepth(), tressom::usableCores());
}

size_t songTextBytes(const QString& url)
{
    QFile file(url);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    unsigned char head[2] = {};
    unsigned char tail[4] = {};
    if (size < 18 || file.read(reinterpret_cast<char*>(head), 2) != 2 || head[0] != 0x1f || head[1] != 0x8b || !file.seek(size - 4)
        || file.read(reinterpret_cast<char*>(tail), 4) != 4)
        return size_t(std::max<qint64>(size, 0));
    return size_t(tail[0]) | size_t(tail[1]) << 8 | size_t(tail[2]) << 16 | size_t(tail[3]) << 24;
}

namespace {

// The read of songs[index] as a read ahead makes it: with `placement`, placed in the running
// order and shifted there (its device lists held as text with `holdLists`); the survey told what
// it needs to know whatever happens.
ReadSong readInOrder(const QString& url, size_t index, const std::shared_ptr<PlacementChain>& placement, bool holdLists,
                     const std::shared_ptr<TextRoom>& room, const std::shared_ptr<InflatedTexts>& texts)
{
    if (texts)
        texts->readBegins(index);
    // Whatever happens, the survey is told: a read that tells nothing tells none, and one that
    // loaded nothing ends unloaded.
    struct Told {
        const std::shared_ptr<InflatedTexts>& texts;
        size_t index;
        ~Told()
        {
            if (texts) {
                texts->tell(index, std::nullopt);
                texts->readEnds(index);
            }
        }
    } told { texts, index };
    std::optional<ALSDocument::InflatedSet> inflated = texts ? texts->take(index) : std::nullopt;
    const size_t given = inflated ? inflated->size : 0;
    std::function<void(std::optional<std::vector<QString>>)> tell;
    if (texts && texts->mustTell(index))
        tell = [&](std::optional<std::vector<QString>> targets) { texts->tell(index, std::move(targets)); };
    std::function<void()> loaded;
    std::function<void()> beforeParse;
    if (texts) {
        loaded = [&] { texts->readLoaded(index); };
        beforeParse = [&] { texts->awaitParse(index, given ? given : songTextBytes(url)); };
    }
    if (!placement)
        return readSong(url, {}, false, room, std::move(inflated), tell, loaded);
    try {
        const auto place = [&](ReadSong& read) {
            // The set-up waits for the survey: a read waiting for it surveys too.
            if (texts)
                while (texts->surveyOne()) {
                }
            placement->place(index, &read);
            // Placed, the set is shifted and soon written as text: the next may parse.
            if (texts)
                texts->releaseParses(index);
        };
        ReadSong read = readSong(url, place, holdLists, room, std::move(inflated), tell, loaded, beforeParse);
        // Its block goes on as text: the tree left waits for the pass, several times smaller.
        if (texts && read.holdLists && read.blockText)
            read.blockTracks = dropBlock(*read.tracks);
        return read;
    } catch (...) {
        // The set-up may be waiting to hear whether the set loaded.
        if (texts)
            texts->readEnds(index);
        placement->place(index, nullptr);
        throw;
    }
}

} // namespace

void SongReadAhead::passOver(size_t index)
{
    if (m_placement)
        m_placement->passOver(index);
    if (m_inflated)
        m_inflated->releaseParses(index);
}

void SongReadAhead::fill()
{
    while (m_pending.size() < m_depth && m_next < m_urls.size()) {
        const QString url = m_urls[m_next];
        if (url.isEmpty()) {
            ++m_next;
            continue;
        }
        auto song = std::make_shared<std::optional<ReadSong>>();
        const size_t index = m_next;
        m_pending.push_back({ index, song, tressom::PoolTask([url, song, index, placement = m_placement, holdLists = m_holdLists, room = m_room,
                                                              texts = m_inflated] {
                                 song->emplace(readInOrder(url, index, placement, holdLists, room, texts));
                             }) });
        ++m_next;
    }
}

ReadSong SongReadAhead::take(size_t index)
{
    // Texts the survey inflated for songs before this one that no read took go now.
    if (m_inflated)
        for (; m_textsDropped < index; ++m_textsDropped) {
            m_inflated->take(m_textsDropped);
            m_inflated->tell(m_textsDropped, std::nullopt);
        }
    // Songs passed over (left out after all) are dropped with their reads.
    while (!m_pending.empty() && m_pending.front().index < index) {
        passOver(m_pending.front().index);
        m_pending.pop_front();
    }
    if (m_pending.empty() && index >= m_next && m_depth > 0) {
        // Passed over before their reads began: the reads go on from this song.
        for (size_t j = m_next; j < index; ++j)
            passOver(j);
        m_next = index;
        fill();
    }
    if (m_depth == 0 && m_pending.empty() && index >= m_next && (!m_placement || m_placement->placing())) {
        // No reading ahead (a single core): read here in order, placed and held as a read ahead
        // would, the songs passed over first.
        for (size_t j = m_next; j < index; ++j)
            passOver(j);
        m_next = index + 1;
        return readInOrder(m_urls.at(index), index, m_placement, m_holdLists, m_room, m_inflated);
    }
    if (m_pending.empty() || m_pending.front().index != index) {
        // Out of order: read it here, unshifted.
        if (m_placement)
            m_placement->close();
        if (m_inflated)
            m_inflated->openParses();
        if (index >= m_next)
            m_next = index + 1;
        m_pending.clear();
        ReadSong song = readSong(m_urls.at(index), {}, false, m_room);
        fill();
        return song;
    }
    Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    // The next read starts before this one is waited for.
    fill();
    pending.task.wait();
    return std::move(**pending.song);
}

} // namespace ALSMerger::driver
