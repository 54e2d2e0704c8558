#include "document/FoldedLayout.h"

#include <cstring>

namespace livexml {

namespace {

// The tabs after the line end at `nl`; with `passCr`, CRs between them are passed over (they
// are dropped first).
size_t tabsAfter(const char* nl, const char* end, bool passCr)
{
    size_t tabs = 0;
    for (const char* p = nl + 1; p < end && (*p == '\t' || (passCr && *p == '\r')); ++p)
        tabs += *p == '\t';
    return tabs;
}

bool folds(size_t tabs)
{
    return tabs >= kFewestFoldedTabs && tabs <= kMostFoldedTabs;
}

const char* nextLineEnd(const char* from, const char* end)
{
    return static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)));
}

size_t tabsOf(char length)
{
    const auto byte = static_cast<unsigned char>(length);
    return byte >= 0x80 ? size_t(byte - 0x80) : 0;
}

} // namespace

size_t foldingSaves(std::string_view text, bool dropCr)
{
    size_t saved = 0;
    const char* const end = text.data() + text.size();
    for (const char* nl = nextLineEnd(text.data(), end); nl; nl = nextLineEnd(nl + 1, end))
        if (const size_t tabs = tabsAfter(nl, end, dropCr); folds(tabs))
            saved += tabs - 1;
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
        const size_t tabs = tabsAfter(nl, end, false);
        if (folds(tabs)) {
            std::memmove(out, p, size_t(nl - p));
            out += nl - p;
            *out++ = kFold;
            *out++ = char(0x80 + tabs);
            p = nl + 1 + tabs;
        } else {
            std::memmove(out, p, size_t(nl + 1 - p));
            out += nl + 1 - p;
            p = nl + 1;
        }
    }
    return size_t(out - to);
}

void unfoldLayout(std::string_view folded, std::string& out)
{
    for (size_t at = 0;;) {
        const size_t fold = folded.find(kFold, at);
        if (fold == std::string_view::npos || fold + 1 == folded.size()) {
            out.append(folded.substr(at, fold - at));
            return;
        }
        out.append(folded.substr(at, fold - at));
        out.push_back('\n');
        out.append(tabsOf(folded[fold + 1]), '\t');
        at = fold + 2;
    }
}

std::string unfoldedLayout(std::string_view folded)
{
    std::string out;
    out.reserve(folded.size() + folded.size() / 4);
    unfoldLayout(folded, out);
    return out;
}

void UnfoldingSink::put(const char* data, size_t size)
{
    // About what the writer hands on at once: the sink takes few, large pieces.
    constexpr size_t kFlushBytes = size_t(64) << 10;
    const char* p = data;
    const char* const end = data + size;
    if (m_pendingRun && p < end) {
        m_buffer.push_back('\n');
        m_buffer.append(tabsOf(*p++), '\t');
        m_pendingRun = false;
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
        if (fold + 1 == end) {
            m_pendingRun = true;
            break;
        }
        m_buffer.push_back('\n');
        m_buffer.append(tabsOf(fold[1]), '\t');
        p = fold + 2;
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
