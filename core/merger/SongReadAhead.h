#pragma once
// The song sets of a merge read ahead of their passes: inflating and parsing one set, and what
// its pass first reads of it alone, depend on nothing else, so a few worker threads read the next
// songs while the pass works on the current one, on the process's one pool of threads. At most
// `depth` sets wait in memory beside the
// one being merged; each is handed over in the running order and dropped by its pass. A set that
// cannot be read throws its error when its turn comes, as reading it then would.
#include "document/ALSDocument.h"
#include "document/MergeTypes.h"
#include "foundation/ParallelWork.h"
#include "merger/Placement.h"
#include "merger/TrackSets.h"

#include <QString>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ALSMerger::driver {

// A song set as its pass takes it: parsed, its grooves' text taken, its file references
// resolved against its own folder, its timeline and its highest Id or reference read. Without a
// root only the document is set.
struct ReadSong {
    std::unique_ptr<ALSDocument> document;
    // (Id, element text) of each groove with an Id, in order, taken before the file references
    // were rewritten.
    std::vector<std::pair<std::string, std::string>> grooves;
    SongTimeline timeline;
    int64_t span = 0;
    // The song's tracks, split into loose lanes and its group block; nothing when the set has no
    // track list or two of its tracks share an Id.
    std::optional<SongTrackSets> tracks;
    // The song's group block written as text that parses back to equal elements: parsing it
    // into the built set costs its pass less than copying the elements across. Nothing when
    // the block cannot be written exactly.
    std::optional<std::string> blockText;
};

// Throws the loader's error.
ReadSong readSong(const QString& url);

class SongReadAhead {
public:
    // Reads songs[first], songs[first + 1]… ahead, bar the songs the set build left out.
    SongReadAhead(const std::vector<SongSpec>& songs, size_t first, size_t depth = defaultDepth());
    // Reads not yet started never start; one already running ends on its own and drops its set.
    ~SongReadAhead() = default;
    SongReadAhead(const SongReadAhead&) = delete;
    SongReadAhead& operator=(const SongReadAhead&) = delete;

    // The set of songs[index]; indices come in order from `first`, and may pass songs over.
    ReadSong take(size_t index);

    // Two to four sets ahead, one for every two cores; none on a single core.
    static size_t defaultDepth();

private:
    void fill();

    std::vector<QString> m_urls;
    size_t m_next;
    size_t m_depth;
    struct Pending {
        size_t index;
        // Filled by the task; owned with it, so a dropped read still has where to write.
        std::shared_ptr<std::optional<ReadSong>> song;
        tressom::PoolTask task;
    };
    std::deque<Pending> m_pending;
};

} // namespace ALSMerger::driver
