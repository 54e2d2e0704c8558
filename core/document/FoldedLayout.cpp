#include "document/FoldedLayout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace livexml {

namespace {

constexpr unsigned char kPacked = 0x40;
constexpr char kDigits[] = "0123456789ABCDEF";

constexpr std::array<int8_t, 256> digitValues()
{
    std::array<int8_t, 256> values {};
    values.fill(-1);
    for (int i = 0; i < 10; ++i)
        values[size_t('0' + i)] = int8_t(i);
    for (int i = 0; i < 6; ++i)
        values[size_t('A' + i)] = int8_t(10 + i);
    return values;
}
// Each upper-case hex digit's value, -1 for any other byte.
constexpr std::array<int8_t, 256> kDigitValue = digitValues();

int digitValue(char c)
{
    return kDigitValue[static_cast<unsigned char>(c)];
}

// The tabs after the line end at `nl`, and where they end.
struct TabRun {
    const char* end;
    size_t tabs;
};

TabRun tabsAfter(const char* nl, const char* end)
{
    const char* p = nl + 1;
#ifdef __SSE2__
    // Deep in a list a line has a dozen tabs and more: sixteen are looked at at once.
    const __m128i tab = _mm_set1_epi8('\t');
    for (; end - p >= 16; p += 16)
        if (const unsigned others = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), tab))) & 0xFFFF)
            return { p + __builtin_ctz(others), size_t(p + __builtin_ctz(others) - nl - 1) };
#endif
    while (p < end && *p == '\t')
        ++p;
    return { p, size_t(p - nl - 1) };
}

bool folds(size_t tabs)
{
    return tabs >= kFewestFoldedTabs && tabs <= kMostFoldedTabs;
}

// The threes of upper-case hex digits packed from `from` on; none below the fewest packed.
size_t packedThrees(const char* from, const char* end)
{
    const char* const last = from + std::min<size_t>(size_t(end - from), 3 * kMostPackedThrees);
    const char* p = from;
#ifdef __SSE2__
    // A plug-in's state runs 80 digits a line: 16 bytes are looked at at once.
    if (last - p >= 16 && digitValue(*p) >= 0) {
        const __m128i zero = _mm_set1_epi8('0');
        const __m128i upperA = _mm_set1_epi8('A');
        for (; last - p >= 16; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed compares: a byte from 0x80 up is below both ranges.
            const __m128i decimal = _mm_andnot_si128(_mm_cmplt_epi8(v, zero), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
            const __m128i letter = _mm_andnot_si128(_mm_cmplt_epi8(v, upperA), _mm_cmplt_epi8(v, _mm_set1_epi8('F' + 1)));
            const unsigned other = ~unsigned(_mm_movemask_epi8(_mm_or_si128(decimal, letter))) & 0xFFFF;
            if (other) {
                p += __builtin_ctz(other);
                break;
            }
        }
    }
#endif
    while (p < last && digitValue(*p) >= 0)
        ++p;
    const size_t threes = size_t(p - from) / 3;
    return threes >= kFewestPackedThrees ? threes : 0;
}

const char* nextLineEnd(const char* from, const char* end)
{
    return static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)));
}

// The length of the fold that begins at `fold`, of which `have` bytes are there; 0 while they do
// not tell it yet.
size_t foldLength(const char* fold, size_t have)
{
    if (have < 2)
        return 0;
    if (!(static_cast<unsigned char>(fold[1]) & kPacked))
        return 2;
    if (have < 3)
        return 0;
    return 3 + 2 * size_t(static_cast<unsigned char>(fold[2]) & 0x7F);
}

// The most a fold stands for: a line end, its tabs and its digits.
constexpr size_t kMostUnfolded = 1 + kMostFoldedTabs + 3 * kMostPackedThrees;
// A line end and the most tabs a fold holds, and one byte more: a fold's run is copied whole
// from here, whatever its length.
constexpr char kLineAndTabs[] = "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
                                "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
static_assert(sizeof kLineAndTabs == 1 + kMostFoldedTabs + 1);

// The three digits of each 12-bit value, in the first three bytes: copied four at a time.
constexpr std::array<uint32_t, 4096> threeDigits()
{
    std::array<uint32_t, 4096> table {};
    for (unsigned v = 0; v < 4096; ++v)
        table[v] = uint32_t(uint8_t(kDigits[v >> 8])) | uint32_t(uint8_t(kDigits[(v >> 4) & 0xF])) << 8 | uint32_t(uint8_t(kDigits[v & 0xF])) << 16;
    return table;
}
constexpr std::array<uint32_t, 4096> kThreeDigits = threeDigits();

// Writes what the whole fold at `fold` stands for at `out`, which has room for kMostUnfolded
// bytes and one more; gives where it ends.
char* unfoldOne(const char* fold, char* out)
{
    const auto run = static_cast<unsigned char>(fold[1]);
    std::memcpy(out, kLineAndTabs, sizeof kLineAndTabs);
    out += 1 + (run & 0x3F);
    if (!(run & kPacked))
        return out;
    const size_t threes = static_cast<unsigned char>(fold[2]) & 0x7F;
    const auto* bytes = reinterpret_cast<const unsigned char*>(fold + 3);
    for (size_t i = 0; i < threes; ++i) {
        const unsigned value = unsigned(bytes[2 * i] & 0x3F) << 6 | unsigned(bytes[2 * i + 1] & 0x3F);
        std::memcpy(out, &kThreeDigits[value], 4);
        out += 3;
    }
    return out;
}

// The next line end from `p` on, or null. On the way, sixteen bytes at a time while there are
// that many, the bytes before it move down to `out` (both moved on to the line end) where no
// store can reach a byte not yet read: with `out` sixteen bytes or more below `p`, or at `p`,
// where nothing moves. Otherwise both stay where they were.
const char* lineEndMovingDown(char*& out, const char*& p, const char* end)
{
#ifdef __SSE2__
    // Compared as addresses: `out` may lie in a block of its own.
    const auto readAt = reinterpret_cast<uintptr_t>(p);
    const auto writeAt = reinterpret_cast<uintptr_t>(out);
    const bool moves = writeAt != readAt;
    if (!moves || (writeAt < readAt && readAt - writeAt >= 16)) {
        const __m128i lineEnd = _mm_set1_epi8('\n');
        for (; end - p >= 16; p += 16, out += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (moves)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            if (const unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineEnd)))) {
                const unsigned k = unsigned(__builtin_ctz(ends));
                p += k;
                out += k;
                return p;
            }
        }
    }
#else
    (void)out;
#endif
    return nextLineEnd(p, end);
}

} // namespace

uint32_t FoldPlaces::moved(uint32_t place) const
{
    // The last fold whose line end lies before the place.
    const auto after = std::lower_bound(folds.begin(), folds.end(), place, [](const auto& fold, uint32_t p) { return fold.first < p; });
    return after == folds.begin() ? place : place - std::prev(after)->second;
}

size_t foldLayout(char* to, const char* from, size_t size, bool dropCr, FoldPlaces* places)
{
    if (places)
        places->folds.clear();
    uint32_t saved = 0;
    if (dropCr) {
        size_t kept = 0;
        for (size_t i = 0; i < size; ++i)
            if (from[i] != '\r')
                to[kept++] = from[i];
        from = to;
        size = kept;
    }
    char* out = to;
    const char* p = from;
    const char* const end = from + size;
    // Nothing is written past what was read: the text may move down onto itself.
    while (p < end) {
        const char* nl = lineEndMovingDown(out, p, end);
        if (!nl) {
            std::memmove(out, p, size_t(end - p));
            out += end - p;
            break;
        }
        const TabRun run = tabsAfter(nl, end);
        if (!folds(run.tabs)) {
            std::memmove(out, p, size_t(nl + 1 - p));
            out += nl + 1 - p;
            p = nl + 1;
            continue;
        }
        if (nl != p)
            std::memmove(out, p, size_t(nl - p));
        out += nl - p;
        // The digits are read before the fold is written over the line's first bytes.
        const size_t threes = packedThrees(run.end, end);
        unsigned char packed[1 + 2 * kMostPackedThrees];
        size_t packedSize = 0;
        if (threes) {
            packed[packedSize++] = static_cast<unsigned char>(0x80 + threes);
            for (size_t i = 0; i < threes; ++i) {
                const char* digit = run.end + 3 * i;
                const unsigned value = unsigned(digitValue(digit[0])) << 8 | unsigned(digitValue(digit[1])) << 4 | unsigned(digitValue(digit[2]));
                packed[packedSize++] = static_cast<unsigned char>(0x80 | value >> 6);
                packed[packedSize++] = static_cast<unsigned char>(0x80 | (value & 0x3F));
            }
        }
        if (places) {
            saved += uint32_t(run.tabs - 1 + (threes ? threes - 1 : 0));
            places->folds.emplace_back(uint32_t(nl - from), saved);
        }
        *out++ = kFold;
        *out++ = char(0x80 | (threes ? kPacked : 0) | run.tabs);
        std::memcpy(out, packed, packedSize);
        out += packedSize;
        p = run.end + 3 * threes;
    }
    return size_t(out - to);
}

void unfoldLayout(std::string_view folded, std::string& out)
{
    char room[kMostUnfolded + 1];
    for (size_t at = 0;;) {
        const size_t fold = folded.find(kFold, at);
        out.append(folded.substr(at, fold - at));
        if (fold == std::string_view::npos)
            return;
        const size_t length = foldLength(folded.data() + fold, folded.size() - fold);
        // A fold cut short ends the text.
        if (length == 0 || length > folded.size() - fold)
            return;
        out.append(room, size_t(unfoldOne(folded.data() + fold, room) - room));
        at = fold + length;
    }
}

std::string unfoldedLayout(std::string_view folded)
{
    std::string out;
    out.reserve(folded.size() + folded.size() / 2);
    unfoldLayout(folded, out);
    return out;
}

namespace {

// About what the writer hands on at once: the sink takes few, large pieces.
constexpr size_t kFlushBytes = size_t(64) << 10;

} // namespace

// Room past the flush mark: a step of the copy writes sixteen bytes, then a fold's text.
constexpr size_t kStepRoom = 16 + kMostUnfolded + 1;

UnfoldingSink::UnfoldingSink(const Sink& sink) : m_sink(sink), m_buffer(kFlushBytes + kStepRoom) {}

char* UnfoldingSink::room(size_t size)
{
    if (m_used + size > m_buffer.size())
        flush();
    if (size > m_buffer.size())
        m_buffer.resize(size);
    return m_buffer.data() + m_used;
}

const char* UnfoldingSink::copyUnfolding(const char* p, const char* end)
{
#ifdef __SSE2__
    // Each step copies sixteen bytes whole, then unfolds the first fold among them; what follows
    // the fold is copied again by the next step.
    const __m128i foldByte = _mm_set1_epi8(kFold);
    while (end - p >= 16) {
        char* out = m_buffer.data() + m_used;
        char* const full = m_buffer.data() + kFlushBytes;
        bool cut = false;
        while (end - p >= 16 && out < full) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            const unsigned met = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, foldByte)));
            if (!met) {
                p += 16;
                out += 16;
                continue;
            }
            const unsigned k = unsigned(__builtin_ctz(met));
            const size_t length = foldLength(p + k, size_t(end - p) - k);
            if (length == 0 || length > size_t(end - p) - k) {
                // A fold the piece cuts short: the bytes before it stay copied, the fold is left.
                p += k;
                out += k;
                cut = true;
                break;
            }
            out = unfoldOne(p + k, out + k);
            p += k + length;
        }
        m_used = size_t(out - m_buffer.data());
        if (cut)
            break;
        if (m_used >= kFlushBytes)
            flush();
    }
#endif
    return p;
}

void UnfoldingSink::put(const char* data, size_t size)
{
    const char* p = data;
    const char* const end = data + size;
    // A fold split between pieces is completed first.
    while (!m_partial.empty() && p < end) {
        m_partial.push_back(*p++);
        if (foldLength(m_partial.data(), m_partial.size()) == m_partial.size()) {
            char* const at = room(kMostUnfolded + 1);
            m_used += size_t(unfoldOne(m_partial.data(), at) - at);
            m_partial.clear();
        }
    }
    p = copyUnfolding(p, end);
    while (p < end) {
        const char* fold = static_cast<const char*>(std::memchr(p, kFold, size_t(end - p)));
        const char* const stop = fold ? fold : end;
        const size_t plain = size_t(stop - p);
        // A long stretch without a fold goes on where it lies.
        if (plain >= kFlushBytes || (!fold && m_used == 0)) {
            flush();
            m_sink(p, plain);
        } else if (plain) {
            std::memcpy(room(plain), p, plain);
            m_used += plain;
        }
        if (!fold)
            break;
        const size_t length = foldLength(fold, size_t(end - fold));
        if (length == 0 || length > size_t(end - fold)) {
            m_partial.assign(fold, size_t(end - fold));
            break;
        }
        char* const at = room(kMostUnfolded + 1);
        m_used += size_t(unfoldOne(fold, at) - at);
        p = fold + length;
    }
    if (m_used >= kFlushBytes)
        flush();
}

void UnfoldingSink::finish()
{
    flush();
}

void UnfoldingSink::flush()
{
    if (m_used == 0)
        return;
    m_sink(m_buffer.data(), m_used);
    m_used = 0;
}

} // namespace livexml
