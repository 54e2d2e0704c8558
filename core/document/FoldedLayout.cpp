#include "document/FoldedLayout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

// The tabs after the line end at `nl`, and where they end; with `passCr`, CRs between them are
// passed over (they are dropped first).
struct TabRun {
    const char* end;
    size_t tabs;
};

TabRun tabsAfter(const char* nl, const char* end, bool passCr)
{
    size_t tabs = 0;
    const char* p = nl + 1;
    for (; p < end && (*p == '\t' || (passCr && *p == '\r')); ++p)
        tabs += *p == '\t';
    return { p, tabs };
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

// Appends what the whole fold at `fold` stands for.
void unfoldOne(const char* fold, std::string& out)
{
    const auto run = static_cast<unsigned char>(fold[1]);
    out.push_back('\n');
    out.append(size_t(run & 0x3F), '\t');
    if (!(run & kPacked))
        return;
    const size_t threes = static_cast<unsigned char>(fold[2]) & 0x7F;
    const auto* bytes = reinterpret_cast<const unsigned char*>(fold + 3);
    char digits[3 * kMostPackedThrees];
    for (size_t i = 0; i < threes; ++i) {
        const unsigned value = unsigned(bytes[2 * i] & 0x3F) << 6 | unsigned(bytes[2 * i + 1] & 0x3F);
        digits[3 * i] = kDigits[value >> 8];
        digits[3 * i + 1] = kDigits[(value >> 4) & 0xF];
        digits[3 * i + 2] = kDigits[value & 0xF];
    }
    out.append(digits, 3 * threes);
}

} // namespace

size_t foldingSaves(std::string_view text, bool dropCr)
{
    size_t saved = 0;
    const char* const end = text.data() + text.size();
    for (const char* nl = nextLineEnd(text.data(), end); nl; nl = nextLineEnd(nl + 1, end)) {
        const TabRun run = tabsAfter(nl, end, dropCr);
        if (!folds(run.tabs))
            continue;
        saved += run.tabs - 1;
        // Three digits in two bytes, and one byte to count them.
        if (const size_t threes = packedThrees(run.end, end))
            saved += threes - 1;
    }
    return saved;
}

size_t foldLayout(char* to, const char* from, size_t size, bool dropCr)
{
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
        const char* nl = nextLineEnd(p, end);
        if (!nl) {
            std::memmove(out, p, size_t(end - p));
            out += end - p;
            break;
        }
        const TabRun run = tabsAfter(nl, end, false);
        if (!folds(run.tabs)) {
            std::memmove(out, p, size_t(nl + 1 - p));
            out += nl + 1 - p;
            p = nl + 1;
            continue;
        }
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
    for (size_t at = 0;;) {
        const size_t fold = folded.find(kFold, at);
        out.append(folded.substr(at, fold - at));
        if (fold == std::string_view::npos)
            return;
        const size_t length = foldLength(folded.data() + fold, folded.size() - fold);
        // A fold cut short ends the text.
        if (length == 0 || length > folded.size() - fold)
            return;
        unfoldOne(folded.data() + fold, out);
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

void UnfoldingSink::put(const char* data, size_t size)
{
    // About what the writer hands on at once: the sink takes few, large pieces.
    constexpr size_t kFlushBytes = size_t(64) << 10;
    const char* p = data;
    const char* const end = data + size;
    // A fold split between pieces is completed first.
    while (!m_partial.empty() && p < end) {
        m_partial.push_back(*p++);
        if (foldLength(m_partial.data(), m_partial.size()) == m_partial.size()) {
            unfoldOne(m_partial.data(), m_buffer);
            m_partial.clear();
        }
    }
    while (p < end) {
        const char* fold = static_cast<const char*>(std::memchr(p, kFold, size_t(end - p)));
        const char* const stop = fold ? fold : end;
        // A long stretch without a fold goes on where it lies.
        if (size_t(stop - p) >= kFlushBytes || (!fold && m_buffer.empty())) {
            flush();
            m_sink(p, size_t(stop - p));
        } else {
            m_buffer.append(p, size_t(stop - p));
        }
        if (!fold)
            break;
        const size_t length = foldLength(fold, size_t(end - fold));
        if (length == 0 || length > size_t(end - fold)) {
            m_partial.assign(fold, size_t(end - fold));
            break;
        }
        unfoldOne(fold, m_buffer);
        p = fold + length;
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void UnfoldingSink::finish()
{
    flush();
}

void UnfoldingSink::flush()
{
    if (m_buffer.empty())
        return;
    m_sink(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

} // namespace livexml
