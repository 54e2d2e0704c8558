#pragma once
// The children of an element held outside a document's tree as the text the writer gives them.
// A set's device lists are most of its nodes: as text they cost their bytes, where a tree costs
// several times that. What whole-set passes read and rewrite inside (Ids, references, track
// routings) is held beside the text as slots, which the writer puts back in place.
#include "document/LiveXmlWriter.h"
#include "document/XMLElement.h"
#include "foundation/FreeMemory.h"
#include "foundation/Numbers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// Whether elements of this name hold Ids that must not repeat in a set: automation and
// modulation targets, and Pointees.
bool isTargetName(std::string_view name);

// A slot is held for every Id, reference and routing value of a list, tens of thousands a
// song: its flags are bits, so that it takes 24 bytes. Its fields keep their natural alignment:
// a reference bound to a packed `number` would be misaligned.
struct HeldSlot {
    enum class Kind : uint8_t {
        // An element's Id; `present` is false for one the element is still to be given.
        id,
        // The Value of a reference (PointeeId, TrackGroupId…).
        reference,
        // The Value of a routing's Target that names a track; its display strings are in its
        // holder's `displays`.
        routing,
        upper,
        lower,
        // The Time of an event of a track's own automation, which a song's place moves.
        time,
    };
    // How the value is held: as the text read at `offset`; as `number`, written in its own
    // digits; or as the holder's `texts[number]`. A value that is an integer's own digits is
    // always held as a number, so that two values are the same text exactly when they are held
    // alike and equal. No slot owns memory: a list's slots move as one block.
    enum class Held : uint8_t { read, number, text };

    // Where the value starts in the text; for an Id still to be given, where its attribute goes.
    uint32_t offset = 0;
    // The parent of the slot's element: 0 is the holder, k the k-th element below it in pre-order.
    uint32_t parent = 0;
    int64_t number = 0;
    // The length of the value in the text; 0 for an Id still to be given.
    uint32_t length = 0;
    Kind kind : 3 = Kind::id;
    Held held : 2 = Held::read;
    // An Id the element lacked when taken: written as a new attribute once given.
    bool inserted : 1 = false;
    bool present : 1 = true;
    // An automation or modulation target's Id, or a Pointee's: Ids that must not repeat in a set.
    bool target : 1 = false;
    // A PointeeId's Value.
    bool pointee : 1 = false;
};
static_assert(sizeof(HeldSlot) == 24);

// Of a routing slot: its display strings' slots, or none.
struct HeldDisplays {
    uint32_t upper = UINT32_MAX;
    uint32_t lower = UINT32_MAX;
};

// Room for a number's digits, where a slot's value is given as text.
struct HeldDigits {
    char text[24];
};

struct HeldChildren {
    // The text, when the children hold it themselves.
    std::string ownText;
    // Else a piece of a block that `source` keeps, which the lists cut from one set share.
    std::string_view sharedText;
    std::shared_ptr<const char> source;
    // The text, its layout folded (see FoldedLayout.h): slots, file references and write()
    // count in it; written() unfolds it.
    std::string_view text() const { return source ? sharedText : std::string_view(ownText); }
    // The slots, in the order of the text ("slots" names a macro of Qt's).
    std::vector<HeldSlot> places;
    // The display strings of the routing slots that have some, by the routing slot's index, in
    // its order: routing slots are few, and a slot keeps no room for them.
    std::vector<std::pair<uint32_t, HeldDisplays>> displays;
    // The values given as texts that are no integer's own digits.
    std::vector<std::string> texts;
    // The slots of the Ids still to be given, in the order the elements are given them.
    std::vector<uint32_t> missingIds;
    // Of children cut from a set's text: where each file reference's element lies in the text,
    // for the read to resolve against the set's folder.
    std::vector<std::pair<uint32_t, uint32_t>> fileRefs;

    // The slot's value; `digits` holds it when it is a number.
    std::string_view value(const HeldSlot& slot, HeldDigits& digits) const;
    // The slot's value read as an integer, or nothing.
    std::optional<int64_t> integer(const HeldSlot& slot) const
    {
        if (slot.held == HeldSlot::Held::number)
            return slot.number;
        HeldDigits unused;
        return tressom::parseInt64(value(slot, unused));
    }
    void setValue(HeldSlot& slot, std::string_view value);
    // The display strings' slots of the routing slot at `routing` (none for another slot), and
    // its entry to fill while the list is taken.
    HeldDisplays displaysOf(uint32_t routing) const;
    HeldDisplays* displaysAt(uint32_t routing);
    static void setNumber(HeldSlot& slot, int64_t number)
    {
        slot.held = HeldSlot::Held::number;
        slot.number = number;
    }

    // The text with every slot's present value in place, piece by piece as held, its layout
    // still folded; a folded run lies whole in one piece.
    template <class Put>
    void write(Put&& put) const;
    // The same, unfolded: what the writer would write.
    std::string written() const;
    // Parses the written text into the element, after its children, as a set's load would.
    void parseInto(const XMLElement& element) const;
};

// Takes the children of `element` (a song's device list) out of its tree as held text, when the
// writer writes them back exactly and none is named in `refused`; nothing, and the tree
// untouched, otherwise. Only elements, and text between them, are taken.
// `namesTrack` tells the routing targets that name a track; `accept`, when given, may still
// turn the children down once read.
std::optional<HeldChildren> takeChildren(const XMLElement& element, const std::unordered_set<std::string_view>& refused,
                                         bool (*namesTrack)(const char* target),
                                         const std::function<bool(const HeldChildren&)>& accept = {});

// A block of text from tressom::allocateLargePaged.
using TextBlock = std::unique_ptr<char, tressom::LargePagedFree>;

// Cuts every track's device list (a `Devices` element six tabs deep, as Live lays a set out) out
// of a set's text (`size` bytes in `text`) before it is parsed, each one whose text the writer
// would write as it is and where no element is named in `refused`: the text keeps the element
// with one mark text child, and the list is given back held, in the text's order. Lists that do
// not qualify stay as they are; a text holding the mark's byte is left whole. A list's elements
// may hold text the writer writes as it is (a plug-in's saved state). When lists are cut, they
// keep the text's block, each moved down to follow the one before (the pages past the last given
// back), and `text` becomes a new block holding the pieces kept, `size` bytes, then livexml::kReadPast more. A mark may land outside an element's
// text (a "list" inside a comment): the caller then finds fewer marks than lists, and reads the
// set whole. With `skipsTrack`, the lists of tracks whose element name (the last start tag three
// tabs deep before the list) it names stay too.
struct CutLists {
    std::vector<HeldChildren> lists;
    // The pieces of the old text kept, each but the last followed by a mark (as ALSDocument's
    // TextCut gives them); none when nothing was cut.
    std::vector<std::pair<size_t, size_t>> kept;
    // Of each list, its kind's index among the kinds cut (see cutListsOfKinds).
    std::vector<uint8_t> kinds;
};
CutLists cutDeviceLists(TextBlock& text, size_t& size, const std::unordered_set<std::string_view>& refused,
                        bool (*namesTrack)(const char* target), bool (*skipsTrack)(std::string_view name) = nullptr);

// A kind of list cut from a set's text: the content of each `name` element that opens on a line
// of its own `depth` tabs deep and closes on one, unless `skips` names the owner, the last start
// tag `ownerDepth` tabs deep before it; with `within`, only inside a `within` element (one
// without attributes) that opens and closes on lines `ownerDepth` tabs deep: only those
// elements' text is searched, where an owner's name is read from every line that deep.
struct CutListKind {
    std::string_view name;
    size_t depth = 0;
    size_t ownerDepth = 0;
    bool (*skips)(std::string_view owner) = nullptr;
    std::string_view within;
    // Lists of a track's own automation (its Envelopes): the Time of each event is held as a slot.
    bool eventTimes = false;
};
// As cutDeviceLists, for lists of every kind given at once, in the text's order.
CutLists cutListsOfKinds(TextBlock& text, size_t& size, const std::vector<CutListKind>& kinds,
                         const std::unordered_set<std::string_view>& refused, bool (*namesTrack)(const char* target));

namespace cutlist {
struct Room;
}

// The memory the reading of cut lists works in, kept from one list to the next of a set's cut:
// its pages, written once, serve every list, and it goes with the cut rather than lying idle on a
// thread through the rest of a build.
class CutListRoom {
public:
    CutListRoom();
    ~CutListRoom();
    CutListRoom(const CutListRoom&) = delete;
    CutListRoom& operator=(const CutListRoom&) = delete;
    cutlist::Room& parts() const { return *m_room; }

private:
    std::unique_ptr<cutlist::Room> m_room;
};

// The held form of one list's text (the holder's content), as the cut holds it, or nothing when
// the writer would not write it as it is or it names a refused element; `crlf` counts the CR LF
// line ends the held text holds as LF. Its slots and file references lie where the text has them
// with its CRs dropped, its layout not yet folded: the fold moves them (see FoldPlaces). The
// content begins `rest` and ends at the first `close` tag right after `lead` (a line end and the
// list's tabs), which the reading finds as it goes: `length` becomes the content's length
// whenever the reading met that end, held or not; npos when it stopped before. The reading works
// in `room`. With `eventTimes`, the list is a track's Envelopes, whose events' Times are slots.
std::optional<HeldChildren> readCutListTo(std::string_view rest, std::string_view lead, std::string_view close,
                                          const std::unordered_set<std::string_view>& refused, bool (*namesTrack)(const char* target),
                                          CutListRoom& room, size_t& crlf, size_t& length, bool eventTimes = false);

// The held children of a document's elements. An element that holds some has one text child,
// a mark naming its entry, which no other text can be: a copy of the element names the same
// entry, and a destroyed element leaves no mark behind.
class HeldLists {
public:
    HeldLists() = default;
    HeldLists(HeldLists&&) = default;
    HeldLists& operator=(HeldLists&&) = default;
    // Holds `children` for the element (which has no child nodes).
    void hold(const XMLElement& element, HeldChildren children);
    // What the element holds, or null.
    HeldChildren* of(const XMLElement& element) const
    {
        if (m_lists.empty())
            return nullptr;
        const pugi::xml_node first = element.node().first_child();
        if (!first || first.type() != pugi::node_pcdata)
            return nullptr;
        const char* mark = first.value();
        return mark[0] == kMark ? at(mark) : nullptr;
    }
    // The entry a mark names, or null.
    HeldChildren* at(const char* mark) const;
    bool empty() const { return m_lists.empty(); }

    static constexpr char kMark = livexml::kHeldMark;

private:
    std::vector<std::unique_ptr<HeldChildren>> m_lists;
};

template <class Put>
void HeldChildren::write(Put&& put) const
{
    const std::string_view all = text();
    size_t at = 0;
    HeldDigits digits;
    for (const HeldSlot& slot : places) {
        put(all.substr(at, slot.offset - at));
        at = slot.offset + slot.length;
        if (!slot.inserted) {
            put(value(slot, digits));
        } else if (slot.present) {
            put(std::string_view(" Id=\""));
            put(value(slot, digits));
            put(std::string_view("\""));
        }
    }
    put(all.substr(at));
}
