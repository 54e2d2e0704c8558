// Cutting lists out of a set's text before it is parsed: each list's content found by the
// layout Live writes, read into its held form, and the text left with a mark in its place.
#include "document/HeldChildren.h"

#include "document/FoldedLayout.h"
#include "foundation/FindText.h"
#include "foundation/FreeMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A list's content in a set's text, and whether it has CR LF line ends.
struct ListContent {
    std::string_view text;
    bool crlf = false;
};

// The name of the last start tag after `lead` (a line end and the tabs of its depth) that begins
// in the text between `from` and `to`; `owner` when none does.
std::string_view lastOwnerName(std::string_view all, std::string_view lead, size_t from, size_t to, std::string_view owner)
{
    // Only leads that begin before `to` are sought: the search stops there, not at the next one.
    const std::string_view before = all.substr(0, std::min(all.size(), to + lead.size() - 1));
    for (size_t t = tressom::findTextAfter(before, {}, lead, from); t < to; t = tressom::findTextAfter(before, {}, lead, t + 1)) {
        const size_t name = t + lead.size();
        owner = all.substr(name, all.find_first_of(" />\n", name) - name);
    }
    return owner;
}

// The lines of a text that open or close a tag at the depths the searches for lists and for the
// elements they lie within look at: a line end, that many tabs, then '<'. One read of the text
// finds them for all those searches, where each search would read the whole text again.
class TagLines {
public:
    TagLines(std::string_view all, const std::vector<size_t>& depths) : m_all(all) { findPlaces(depths); }

    // As tressom::findTextAfter(all, lead, tag, from) for a lead of a line end and the tabs of one
    // of the depths, and a tag that begins with '<'.
    size_t find(std::string_view lead, std::string_view tag, size_t from) const
    {
        const size_t whole = lead.size() + tag.size();
        for (auto at = std::lower_bound(m_places.begin(), m_places.end(), from); at != m_places.end(); ++at)
            if (*at + whole <= m_all.size() && tressom::findtext::holdsAt(m_all.data() + *at, lead, tag))
                return *at;
        return std::string_view::npos;
    }

private:
    // Whether the line end at `p` is followed by `depth` tabs and '<'.
    bool opensAt(size_t p, size_t depth) const
    {
        if (p + depth + 1 >= m_all.size())
            return false;
        for (size_t k = 1; k <= depth; ++k)
            if (m_all[p + k] != '\t')
                return false;
        return m_all[p + depth + 1] == '<';
    }

    bool opensAtAny(size_t p, const std::vector<size_t>& depths) const
    {
        return std::any_of(depths.begin(), depths.end(), [&](size_t depth) { return opensAt(p, depth); });
    }

    void findPlaces(const std::vector<size_t>& depths)
    {
        if (depths.empty())
            return;
        const char* const data = m_all.data();
        const size_t size = m_all.size();
        const size_t shallowest = *std::min_element(depths.begin(), depths.end());
        const size_t reach = *std::max_element(depths.begin(), depths.end()) + 2;
        size_t at = 0;
#if defined(__SSE2__)
        // Sixteen places at once: a line end there, a tab at the shallowest depth and '<' where
        // some depth puts it. The few places that pass are read whole.
        const auto bytesAt = [&](size_t p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p)); };
        const __m128i lineEnd = _mm_set1_epi8('\n');
        const __m128i tab = shallowest > 0 ? _mm_set1_epi8('\t') : lineEnd;
        const __m128i open = _mm_set1_epi8('<');
        for (; at + 16 + reach <= size; at += 16) {
            __m128i opens = _mm_setzero_si128();
            for (size_t depth : depths)
                opens = _mm_or_si128(opens, _mm_cmpeq_epi8(bytesAt(at + depth + 1), open));
            const __m128i lines = _mm_and_si128(_mm_cmpeq_epi8(bytesAt(at), lineEnd), _mm_cmpeq_epi8(bytesAt(at + shallowest), tab));
            for (unsigned met = unsigned(_mm_movemask_epi8(_mm_and_si128(lines, opens))); met != 0; met &= met - 1)
                if (const size_t p = at + unsigned(__builtin_ctz(met)); opensAtAny(p, depths))
                    m_places.push_back(p);
        }
#endif
        for (; at < size; ++at)
            if (data[at] == '\n' && opensAtAny(at, depths))
                m_places.push_back(at);
    }

    std::string_view m_all;
    std::vector<size_t> m_places;
};

// The elements that lists of some kinds lie within, found once for all those kinds: each one
// that opens on a line after `lead`, from where the one before closed, and where it closes
// after the same lead; both npos past the last.
struct WithinRanges {
    std::string lead;
    std::string open;
    std::string close;
    std::vector<std::pair<size_t, size_t>> found;

    std::pair<size_t, size_t> at(const TagLines& lines, size_t k)
    {
        while (found.size() <= k) {
            if (!found.empty() && found.back().second == std::string_view::npos)
                return found.back();
            size_t start = lines.find(lead, open, found.empty() ? 0 : found.back().second);
            const size_t end = start == std::string_view::npos ? start : lines.find(lead, close, start);
            if (end == std::string_view::npos)
                start = end;
            found.emplace_back(start, end);
        }
        return found[k];
    }
};

// Where the lists of one kind are looked for, and how far the text was read for their owners.
struct KindScan {
    explicit KindScan(const CutListKind& kind)
        : lead("\n" + std::string(kind.depth, '\t'))
        , open("<" + std::string(kind.name) + ">")
        , close("</" + std::string(kind.name) + ">")
        , ownerLead("\n" + std::string(kind.ownerDepth, '\t') + "<")
        , skips(kind.skips)
        , withinOpen(kind.within.empty() ? std::string() : "<" + std::string(kind.within) + ">")
        , withinClose(kind.within.empty() ? std::string() : "</" + std::string(kind.within) + ">")
        , eventTimes(kind.eventTimes)
    {
    }
    std::string lead;
    std::string open;
    std::string close;
    std::string ownerLead;
    bool (*skips)(std::string_view owner);
    // The next list's start, npos past the last.
    size_t next = 0;
    // The owner the lists met lie in, read from the text up to `scanned`.
    std::string_view owner;
    size_t scanned = 0;
    // The tags of the element the lists lie within, and the one the search is in or before:
    // where it begins and ends; npos past the last.
    std::string withinOpen;
    std::string withinClose;
    size_t rangeStart = std::string_view::npos;
    size_t rangeEnd = std::string_view::npos;
    // The elements found, shared with the other kinds within the same ones, and the next one's
    // index (0 before the first is sought).
    WithinRanges* ranges = nullptr;
    size_t rangeIndex = 0;
    bool eventTimes = false;

    // The next list at or past `from`: with `within`, only inside such an element, whose text
    // alone is searched.
    void findNext(std::string_view all, const TagLines& lines, size_t from)
    {
        if (withinOpen.empty()) {
            next = lines.find(lead, open, from);
            return;
        }
        next = std::string_view::npos;
        while (next == std::string_view::npos && rangeReaching(lines, from)) {
            next = tressom::findTextAfter(all.substr(0, rangeEnd), lead, open, std::max(from, rangeStart));
            from = rangeEnd;
        }
    }
    // Moves to the first `within` element that ends past `from`; false when none is left.
    bool rangeReaching(const TagLines& lines, size_t from)
    {
        while (rangeIndex == 0 || (rangeEnd != std::string_view::npos && rangeEnd <= from))
            std::tie(rangeStart, rangeEnd) = ranges->at(lines, rangeIndex++);
        return rangeStart != std::string_view::npos;
    }
    // Whether the list at `at` lies in an owner it skips.
    bool skipped(std::string_view all, size_t at)
    {
        if (!skips)
            return false;
        owner = lastOwnerName(all, ownerLead, scanned, at, owner);
        scanned = at;
        return skips(owner);
    }
};

// The scans of the kinds, those within the same elements sharing them (`withins` keeps them).
std::vector<KindScan> kindScans(const std::vector<CutListKind>& kinds, std::vector<WithinRanges>& withins)
{
    std::vector<KindScan> scans(kinds.begin(), kinds.end());
    withins.reserve(scans.size());
    for (KindScan& scan : scans) {
        if (scan.withinOpen.empty())
            continue;
        const std::string lead = scan.ownerLead.substr(0, scan.ownerLead.size() - 1);
        const auto same = std::find_if(withins.begin(), withins.end(), [&](const WithinRanges& w) {
            return w.lead == lead && w.open == scan.withinOpen && w.close == scan.withinClose;
        });
        scan.ranges = same != withins.end() ? &*same : &withins.emplace_back(WithinRanges { lead, scan.withinOpen, scan.withinClose, {} });
    }
    return scans;
}

// The kind whose next list comes first, or the kinds' number when none is left.
size_t firstKind(const std::vector<KindScan>& scans)
{
    size_t first = scans.size();
    for (size_t k = 0; k < scans.size(); ++k)
        if (scans[k].next != std::string_view::npos && (first == scans.size() || scans[k].next < scans[first].next))
            first = k;
    return first;
}

// What reading the lists of a text shares.
struct ListsReading {
    std::string_view all;
    const std::unordered_set<std::string_view>& refused;
    bool (*namesTrack)(const char* target);
    CutLists& cut;
    std::vector<ListContent> contents;
    CutListRoom room;
    // Where the text not yet kept begins: past a list cut, no list begins inside it.
    size_t from = 0;
    // Where the last list cut begins, its lead included.
    size_t cutAt = 0;
};

// Cuts the list of the scan's kind at `at` if it can be held; false when it has no end.
bool cutListAt(ListsReading& r, KindScan& scan, size_t kind, size_t at)
{
    const size_t start = at + scan.lead.size() + scan.open.size();
    // The list ends at the first end tag of its own depth, which the reading meets, unless it
    // stops before: only then is it searched for.
    size_t crlf = 0;
    size_t length = std::string_view::npos;
    std::optional<HeldChildren> held = readCutListTo(r.all.substr(start), scan.lead, scan.close, r.refused, r.namesTrack, r.room, crlf, length, scan.eventTimes);
    if (!held)
        return length != std::string_view::npos || tressom::findTextAfter(r.all, scan.lead, scan.close, start) != std::string_view::npos;
    const size_t contentEnd = start + length;
    const std::string_view content = r.all.substr(start, length);
    r.cut.lists.push_back(std::move(*held));
    r.cut.kinds.push_back(uint8_t(kind));
    r.contents.push_back({ content, crlf != 0 });
    r.cut.kept.emplace_back(r.from, start);
    r.from = contentEnd;
    r.cutAt = at;
    return true;
}

// Reads each list of the text that can be held, of any kind, in order, into `cut`, with the
// pieces of the text kept around them; gives their contents.
std::vector<ListContent> readLists(ListsReading& r, const std::vector<CutListKind>& kinds)
{
    std::vector<WithinRanges> withins;
    std::vector<KindScan> scans = kindScans(kinds, withins);
    // The depths of the lines searched in the whole text: the lists of each kind that lies in no
    // other element, and the elements the others lie within.
    std::vector<size_t> depths;
    for (const CutListKind& kind : kinds)
        if (const size_t depth = kind.within.empty() ? kind.depth : kind.ownerDepth; std::find(depths.begin(), depths.end(), depth) == depths.end())
            depths.push_back(depth);
    const TagLines lines(r.all, depths);
    for (KindScan& scan : scans)
        scan.findNext(r.all, lines, 0);
    for (size_t k = firstKind(scans); k < scans.size(); k = firstKind(scans)) {
        KindScan& scan = scans[k];
        const size_t at = scan.next;
        if (!scan.skipped(r.all, at) && !cutListAt(r, scan, k, at))
            scan.next = std::string_view::npos;
        else
            scan.findNext(r.all, lines, std::max(at + 1, r.from));
        // The text cut holds no list nor owner of another kind: each goes on from its end, its
        // owners read past it once read up to it.
        for (KindScan& other : scans) {
            if (other.next != std::string_view::npos && other.next < r.from)
                other.findNext(r.all, lines, r.from);
            if (other.scanned >= r.cutAt)
                other.scanned = std::max(other.scanned, r.from);
        }
    }
    if (!r.cut.lists.empty())
        r.cut.kept.emplace_back(r.from, r.all.size());
    return std::move(r.contents);
}

// The pieces kept, in a block of their own, each but the last followed by a mark; `size` its length.
TextBlock joinKeptPieces(const TextBlock& text, const std::vector<std::pair<size_t, size_t>>& kept, size_t& size)
{
    size_t keptSize = kept.size() - 1;
    for (const auto& [begin, finish] : kept)
        keptSize += finish - begin;
    // From one large page on, the block is asked for large enough to be mapped on large pages:
    // a fresh block faults once per small page first touched, each fault costing more than the
    // copy of its bytes. The room past the text goes back once written.
    constexpr size_t kLargePage = size_t(2) << 20;
    const size_t needed = keptSize + livexml::kReadPast;
    TextBlock keptText(static_cast<char*>(tressom::allocateLargePaged(needed < kLargePage ? needed : std::max(needed, 2 * kLargePage))));
    if (!keptText)
        throw std::bad_alloc();
    size_t at = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
        const auto [begin, finish] = kept[k];
        std::memcpy(keptText.get() + at, text.get() + begin, finish - begin);
        at += finish - begin;
        if (k + 1 < kept.size())
            keptText.get()[at++] = HeldLists::kMark;
    }
    size = at;
    tressom::shrinkLargePaged(keptText.get(), needed);
    return keptText;
}

// Moves the list's slots and file references where its folded text has them.
void moveToFolds(HeldChildren& list, const livexml::FoldPlaces& folds)
{
    if (folds.folds.empty())
        return;
    for (HeldSlot& slot : list.places)
        slot.offset = folds.moved(slot.offset);
    for (auto& [begin, end] : list.fileRefs) {
        begin = folds.moved(begin);
        end = folds.moved(end);
    }
}

// The lists stay in the text's block, whose pages are written already: each moves down to
// follow the one before, its layout folded and its CRs dropped as it moves (as its reading
// counted), where a block of their own would be fresh memory, each page a fault. The block's
// pages past the last list then go back at once, rather than those of each piece kept one call
// at a time. The pieces kept must be copied out first: the lists move over them.
void keepListsInBlock(TextBlock& text, std::string_view all, std::vector<HeldChildren>& lists, const std::vector<ListContent>& contents)
{
    char* const block = text.get();
    // Never past the next list's content: every list moves down, or stays.
    char* to = block;
    livexml::FoldPlaces folds;
    for (size_t k = 0; k < lists.size(); ++k) {
        const auto [content, crlf] = contents[k];
        const char* const from = block + (content.data() - all.data());
        char* const begin = to;
        to += livexml::foldLayout(to, from, content.size(), crlf, &folds);
        lists[k].sharedText = std::string_view(begin, size_t(to - begin));
        moveToFolds(lists[k], folds);
    }
    tressom::shrinkLargePaged(block, size_t(to - block));
    const std::shared_ptr<const char> shared(text.release(), tressom::LargePagedFree());
    for (HeldChildren& list : lists)
        list.source = shared;
}

} // namespace

CutLists cutListsOfKinds(TextBlock& text, size_t& size, const std::vector<CutListKind>& kinds,
                         const std::unordered_set<std::string_view>& refused, bool (*namesTrack)(const char* target))
{
    CutLists cut;
    ListsReading r { std::string_view(text.get(), size), refused, namesTrack, cut, {}, {} };
    // A text holding the mark's byte could show a mark no cut left.
    if (r.all.find(HeldLists::kMark) != std::string_view::npos)
        return cut;
    const std::vector<ListContent> contents = readLists(r, kinds);
    if (cut.lists.empty())
        return cut;
    // The pieces kept go to a block of their own. The lists keep the text's block, whose pages
    // are written already, where a block of their own would be fresh memory, each page a fault.
    size_t keptSize = 0;
    TextBlock keptText = joinKeptPieces(text, cut.kept, keptSize);
    keepListsInBlock(text, r.all, cut.lists, contents);
    text = std::move(keptText);
    size = keptSize;
    return cut;
}

CutLists cutDeviceLists(TextBlock& text, size_t& size, const std::unordered_set<std::string_view>& refused,
                        bool (*namesTrack)(const char* target), bool (*skipsTrack)(std::string_view name))
{
    return cutListsOfKinds(text, size, { CutListKind { "Devices", 6, 3, skipsTrack, {} } }, refused, namesTrack);
}
