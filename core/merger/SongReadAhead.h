#pragma once
// The song sets of a merge read ahead of their passes: inflating and parsing one set, and what
// its pass first reads of it alone, depend on nothing else, so a few worker threads read the next
// songs while the pass works on the current one, on the process's one pool of threads. At most
// `depth` sets wait in memory beside the
// one being merged; each is handed over in the running order and dropped by its pass. A set that
// cannot be read throws its error when its turn comes, as reading it then would.
#include "document/ALSDocument.h"
#include "document/HeldChildren.h"
#include "document/MergeTypes.h"
#include "foundation/ParallelWork.h"
#include "merger/Placement.h"
#include "merger/TrackNames.h"
#include "merger/TrackSets.h"

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ALSMerger::driver {

// Where a song lands: its start beat and the offset of its Ids.
struct SongPlace {
    double start = 0;
    int64_t idOffset = 0;
    // The first song laid onto a template starts it, whichever song that is.
    bool firstOnTemplate = false;
};

// Places the next song of the running order: its start by its transition, its Ids rounded up
// above the songs before it. Throws IdRangeError when its Ids would leave their range.
SongPlace placeNextSong(Timeline& timeline, int64_t& songOffset, bool& songOnTemplate, bool baseIsFirstSong,
                        bool crossfadeEveryOverlap, size_t songIndex, const SongTransition& transition, int64_t span);
// Moves the timeline's cursor and the Id offset past the song just placed.
void passSongPlace(Timeline& timeline, int64_t& songOffset, const SongPlace& place, const SongTimeline& song, int64_t span);

// Memory for texts written song after song (the songs' block texts, the survey's inflated sets),
// handed back once used for the next to write in: a text grown afresh for each song takes fresh
// pages and copies itself at each doubling. Keeps up to eight.
class TextRoom {
public:
    std::string take();
    void give(std::string text);

private:
    std::mutex m_lock;
    std::vector<std::string> m_free;
};

// Song sets' texts inflated by the return survey, handed to their reads, and the return targets
// reads found, handed to the survey: each set is inflated once. The survey inflates a song for its
// read when the read has not begun first; a read that begins first surveys its song.
class InflatedTexts {
public:
    explicit InflatedTexts(size_t songs);
    // Whether the survey inflates songs[index] for its read; give() must follow.
    bool begin(size_t index);
    // The survey's text of songs[index] (none when it has none to give), for the read to take.
    void give(size_t index, std::optional<ALSDocument::InflatedSet> text);
    // The text of songs[index] for its read, waiting while the survey inflates it; none when
    // the survey gave none or had not begun. When it had not, the read must tell() next.
    std::optional<ALSDocument::InflatedSet> take(size_t index);
    // Whether the read of songs[index] must tell its targets: it took no text the survey began.
    bool mustTell(size_t index);
    // The return targets the read of songs[index] found in its text; none when it found none to
    // tell (its set read otherwise, or failed), which the survey then reads for itself.
    void tell(size_t index, std::optional<std::vector<QString>> targets);
    // For the survey, of a song it did not begin: waits for its read to tell, and gives what it
    // told; none when no read began it.
    std::optional<std::vector<QString>> told(size_t index);
    // The survey's next song, surveyed on the calling thread: what a read waiting for the set-up
    // does meanwhile, since the set-up waits for the survey. False when none is left to begin.
    void offerSurvey(std::function<bool()> surveyOne);
    bool surveyOne();

    // A read of songs[index] has begun: until it ends, whether it loads its set is told.
    void readBegins(size_t index);
    // The read of songs[index] loaded its set whole, as its pass will take it.
    void readLoaded(size_t index);
    // The read of songs[index] ends, loaded or not.
    void readEnds(size_t index);
    // For the set-up: whether a read loaded songs[index], waiting while a begun read loads it
    // (a load never waits for the set-up: one held back by limitParses is let through); false
    // when no read began it or its load failed.
    bool loadedByRead(size_t index);

    // Parses held back, in the running order: the read of songs[index] parses its set once the
    // reads of the songs `width` or more before it are placed or ended, the songs before it have
    // begun their parses, and the texts of the sets parsing and waiting parsed, its own with
    // them, come to `bytes` at most; the first song not placed always parses. A parsed set takes
    // several times its text and waits for its place: a few wait so, the others as their text,
    // which the pass holds anyway.
    void limitParses(size_t width, size_t bytes = SIZE_MAX);
    // Waits until the read of songs[index], whose text is `bytes` long, may parse its set.
    void awaitParse(size_t index, size_t bytes = 0);
    // The read of songs[index] has its place, or the song gets no read here (left out, read by
    // the set-up, or passed over): the reads after it wait no longer for it.
    void releaseParses(size_t index);
    // No read waits any more to parse (the places are given up).
    void openParses();

private:
    enum class State : uint8_t { open, inflating, given, handed, reading, told };
    enum class Load : uint8_t { none, loading, loaded, ended };
    // A loading read's end, loaded or not.
    void endLoad(size_t index, Load outcome);
    // Under m_lock: songs[index] is read no more; moves m_parseFloor past every song that is.
    void endParse(size_t index);
    // Under m_lock: whether the read of songs[index] may parse a text of `bytes`.
    bool mayParse(size_t index, size_t bytes) const;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<State> m_states;
    std::vector<std::optional<ALSDocument::InflatedSet>> m_texts;
    std::vector<std::optional<std::vector<QString>>> m_targets;
    std::vector<Load> m_loads;
    std::function<bool()> m_surveyOne;
    // Songs whose reads are placed or ended, and the first that is not; songs the set-up waits
    // for.
    std::vector<char> m_readsEnded;
    size_t m_parseFloor = 0;
    size_t m_parseWidth = SIZE_MAX;
    // The text lengths of the songs parsing or parsed and not yet placed (0 for the others),
    // their sum, and its bound.
    std::vector<size_t> m_parseBytes;
    std::vector<char> m_parsing;
    size_t m_parsingBytes = 0;
    size_t m_parseBudget = SIZE_MAX;
    std::vector<char> m_loadWanted;
};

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
    // Whether the song's device lists may be held as text (see holdDeviceLists).
    bool holdLists = false;
    // The song's tracks, split into loose lanes and its group block; nothing when the set has no
    // track list or two of its tracks share an Id.
    std::optional<SongTrackSets> tracks;
    // The song's group block written as text that parses back to equal elements: parsing it
    // into the built set costs its pass less than copying the elements across. Nothing when
    // the block cannot be written exactly.
    std::optional<std::string> blockText;
    // The block's tracks, when they left the song's tree once written as text (`tracks` then
    // holds no block; see dropBlock).
    size_t blockTracks = 0;
    // Where the block text's memory goes once parsed, if anywhere.
    std::shared_ptr<TextRoom> textRoom;
    // Set when the reader already shifted the block to this place: its Ids by `idOffset`, its
    // clips and automation by `start` beats, its slot lists fitted.
    std::optional<SongPlace> shifted;
    // Set when the reader, once it shifted the block, also dropped the clips that start after
    // the song's end, and when it coloured the block's tracks, as the song's pass would.
    bool clipsDropped = false;
    bool colored = false;
    // The device lists of the block's tracks, by track, taken out as text once shifted: the
    // block's text then holds them empty.
    std::vector<std::pair<size_t, HeldChildren>> heldDevices;
    // Children of an element inside a block track taken out as text once shifted, with their
    // track and the element's place in it (see heldNotes, heldEnvelopes).
    struct HeldPiece {
        size_t track = 0;
        size_t place = 0;
        HeldChildren held;
    };
    // The notes of the block's MIDI clips, their place the clip's among the track's clips (its
    // arrangement's, then its clip slots' and take lanes'): after the device lists, most of what
    // the building thread would parse.
    std::vector<HeldPiece> heldNotes;
    // The automation envelopes of the block's tracks (place 0), the envelopes of their clips
    // (place c + 1 for the c-th clip) and their MIDI controllers' targets (the place after the
    // last clip): dense events, a large share of the tree the building thread would parse and the
    // save walk.
    std::vector<HeldPiece> heldEnvelopes;
    // The device lists of the song's loose lanes, by lane, as cut from its text: a lane copied
    // whole into the built set holds its list again; one whose clips join a built track leaves
    // its list behind.
    std::vector<std::pair<size_t, HeldChildren>> looseDevices;
};

// Throws the loader's error. `beforeText` may edit the song's tracks before the block's text is
// taken. With `holdLists`, device lists are cut from the set's text to be held (see
// holdDeviceLists).
// With `room`, the block's text is written into memory from it.
// With `inflated`, the set's text is the one given (see InflatedTexts). With `tellTargets`, the
// read surveys its set's return targets in the text it parses and tells them, none when it has
// none to tell, once its set is loaded or failed to load, before `beforeText`. `loaded` is called
// once the set is loaded whole, as its pass takes it. `beforeParse` is called once the device
// lists are cut from the set's text, before the rest is parsed.
ReadSong readSong(const QString& url, const std::function<void(ReadSong&)>& beforeText = {}, bool holdLists = false,
                  std::shared_ptr<TextRoom> room = nullptr, std::optional<ALSDocument::InflatedSet> inflated = std::nullopt,
                  const std::function<void(std::optional<std::vector<QString>>)>& tellTargets = {},
                  const std::function<void()>& loaded = {}, const std::function<void()>& beforeParse = {});

// The length of a song set's text: its gzip member's stated length, or the file's size (plain
// XML, or what the load will refuse).
size_t songTextBytes(const QString& url);

// Takes the block's elements out of the song's tree, once written as text, so that a song read
// ahead waits for its pass as text and a smaller tree; gives their number.
size_t dropBlock(SongTrackSets& tracks);

// Where a track holds its devices.
inline constexpr std::string_view kDeviceListPath = "DeviceChain/DeviceChain/Devices";
// Takes the device lists of a song's block tracks, shifted to its place, out as held text
// (heldDevices), each one that no pass after the read looks into but through what it holds as
// slots; lists already held (cut from the set's text) are shifted there too. With `notes`, the
// notes of its MIDI clips too (heldNotes), and its tracks' and clips' envelopes with its MIDI
// controllers' targets (heldEnvelopes), bar those of click, guide and other control tracks: only a
// transposition and the passes over those tracks look into notes or envelopes, and the send
// passes into envelopes that drive a send (those stay in the tree). Notes, clip envelopes and
// controllers cut from the set's text wait on their holders for this; those not held go back
// into the tree.
void holdDeviceLists(ReadSong& song, const SongPlace& place, bool live12, bool notes);
// Holds the read's notes and envelopes on the block the building thread made of its text; puts
// back into the tree those of a track a rename made a control track.
void holdBlockNotes(ALSDocument& document, const std::vector<XMLElement>& block, std::vector<ReadSong::HeldPiece>& notes);
void holdBlockEnvelopes(ALSDocument& document, const std::vector<XMLElement>& block, std::vector<ReadSong::HeldPiece>& envelopes);
void restoreRenamedClickNotes(ALSDocument& document, const std::vector<XMLElement>& block);
// Test hook: false keeps every device list and note in the tree and copies each song's block
// into the built set node by node, as a merge that takes no shortcut through text.
void setTextShortcuts(bool used);

// Where each song lands, worked out on the reading threads in the running order, so that a
// reader shifts its song's block before writing its text, off the thread that builds the set.
// It follows what the song passes do to the timeline and the Id offset; a pass checks the place
// it was given against its own.
class PlacementChain {
public:
    struct Start {
        Timeline timeline;
        int64_t songOffset = 0;
        bool baseIsFirstSong = false;
        bool songOnTemplate = false;
        bool crossfadeEveryOverlap = false;
        int64_t sceneCount = 0;
        bool live12 = false;
        // The colours handed out to the songs' tracks, in the running order; none when the
        // songs keep their own. The chain hands them out till it closes, the merge after.
        ColorMemory* colors = nullptr;
    };

    explicit PlacementChain(const std::vector<SongSpec>& songs);
    // The set-up is done: songs from `from` on whose `passedOver` is false get placed in order.
    void open(const Start& start, size_t from, const std::vector<char>& passedOver);
    // Nothing more is placed; readers waiting go on unshifted.
    void close();
    // Whether songs are being placed: opened, not closed.
    bool placing();
    // The merge passes the song over: the songs after it take their places without it.
    void passOver(size_t index);
    // On the reader of songs[index], once read with its tracks (null when the read failed):
    // waits for the songs before it, then places the song and shifts its block; a song kept at
    // its pitch has its late clips dropped there too, and its tracks coloured when no song before it
    // is transposed.
    void place(size_t index, ReadSong* song);

private:
    // Marks the song settled (an index past the end marks none) and moves m_settledTo past
    // every settled song; under m_lock.
    void settle(size_t index);

    std::vector<SongTransition> m_transitions;
    // Songs whose notes may be held: not transposed, no click loop.
    std::vector<char> m_notesHeld;
    // Songs kept at their pitch: their pass changes nothing of the block between the shift and
    // the colouring but the clips it drops.
    std::vector<char> m_atPitch;
    // Songs below this index are coloured on their readers: all kept at their pitch, so the
    // colours are handed out in the running order.
    size_t m_coloredAhead = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_closed = false;
    // Songs whose place is settled (placed or passed over); every index below m_settledTo is.
    std::vector<char> m_settled;
    size_t m_settledTo = 0;
    Start m_state;
};

class SongReadAhead {
public:
    // Reads songs[first], songs[first + 1]… ahead, bar the songs the set build left out. With
    // `placing`, each read waits for its place from placement() and shifts its song there; with
    // `holdLists` too, it holds the song's device lists as text. With `inflated`, a read takes its
    // set's text from there when the survey inflated it.
    // Placing and holding lists with `inflated`, the sets parsed at once hold `parsedBytes` of
    // text at most, bar the first (see InflatedTexts::limitParses).
    SongReadAhead(const std::vector<SongSpec>& songs, size_t first, size_t depth = defaultDepth(), bool placing = false,
                  bool holdLists = false, std::shared_ptr<InflatedTexts> inflated = nullptr, size_t parsedBytes = kParsedBytes);
    // Reads not yet started never start; one already running ends on its own and drops its set.
    ~SongReadAhead();
    SongReadAhead(const SongReadAhead&) = delete;
    SongReadAhead& operator=(const SongReadAhead&) = delete;

    // The set of songs[index]; indices come in order from `first`, and may pass songs over.
    // Without reading ahead (depth 0) it is read here, placed and held as a read ahead would
    // read it once the chain is open.
    ReadSong take(size_t index);
    // The chain the readers place their songs by; only when placing.
    PlacementChain& placement() { return *m_placement; }

    // One set ahead for every two tree-walk threads, at most four; none on a single core.
    static size_t defaultDepth();
    // With device lists held as text a read is small: one set ahead for every tree-walk thread,
    // so that no reader waits for a place while the building thread places songs, at most four:
    // each waits parsed beside the built set, several times its text, and four keep eight cores
    // as busy as more did; none on a single core.
    static size_t heldDepth();
    // For a show of `songs` songs: each song read ahead waits beside the built set as its text
    // and tree, several times what it adds to the set, so at most a quarter of the show's songs
    // wait, two at least (one read while the one before waits for its place); a small show's
    // peak would be mostly songs waiting.
    static size_t heldDepth(size_t songs);
    // Of those, how many may wait parsed for their places at once when placing and holding
    // device lists, one a core: more would not be placed sooner. The others wait as their text
    // until the reads before them are placed.
    static size_t parsedDepth();
    // The texts of the sets parsed at once by default: two heavy songs' (10-11 MB of XML each).
    // A parsed set waits for its place beside the built set, its text and tree, and four heavy
    // songs at once raised a merge's peak by a fifth, where two were placed as soon.
    static constexpr size_t kParsedBytes = size_t(24) << 20;

private:
    // Songs[index] is passed over: the places and the parses after it wait no longer for it.
    void passOver(size_t index);
    void fill();

    std::vector<QString> m_urls;
    // Shared with the reads, which may outlive this; null when not placing.
    std::shared_ptr<PlacementChain> m_placement;
    size_t m_next;
    size_t m_depth;
    bool m_holdLists = false;
    // Shared with the survey and the reads.
    std::shared_ptr<InflatedTexts> m_inflated;
    // Songs below this one hold no text the survey inflated.
    size_t m_textsDropped = 0;
    // Shared with the reads and the songs they give.
    std::shared_ptr<TextRoom> m_room = std::make_shared<TextRoom>();
    struct Pending {
        size_t index;
        // Filled by the task; owned with it, so a dropped read still has where to write.
        std::shared_ptr<std::optional<ReadSong>> song;
        tressom::PoolTask task;
    };
    std::deque<Pending> m_pending;
};

} // namespace ALSMerger::driver
