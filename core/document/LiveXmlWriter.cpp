#include "document/LiveXmlWriter.h"

#include "document/PieceText.h"
#include "foundation/ParallelWork.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace livexml {

namespace {

// pugixml handles are one pointer wide and compare as pointers; testing them here spares a
// library call per test in the writer's loop.
template <class Handle>
uintptr_t handle(Handle h)
{
    static_assert(sizeof(Handle) == sizeof(uintptr_t) && std::is_trivially_copyable_v<Handle>);
    return std::bit_cast<uintptr_t>(h);
}

// What the writer does with each byte of a value.
enum class Act : uint8_t { keep, drop, multibyte, amp, lt, gt, quot, tabRef, lineFeedRef, returnRef, lineBreak };

// How one kind of value is written: which of tab, LF and CR stay raw, and what is escaped.
struct Rules {
    bool attribute = false;
    bool markup = true; // & < >
    bool quote = false; // "
    bool keepTab = true;
    bool keepLineFeed = true;
    bool keepReturn = false;
};

// A raw tab or line break in a value comes back as a space, and a raw CR in text as LF: Live
// writes them as references. With CR LF line ends the parser made every line break LF.
constexpr Rules kTextRules {};
constexpr Rules kTextCrlfRules { .keepLineFeed = false };
constexpr Rules kDoubleQuotedRules { .attribute = true, .quote = true, .keepTab = false, .keepLineFeed = false };
constexpr Rules kApostrophedRules { .attribute = true, .keepTab = false, .keepLineFeed = false };
constexpr Rules kMarkupRules { .markup = false, .keepReturn = true };
constexpr Rules kMarkupCrlfRules { .markup = false, .keepLineFeed = false, .keepReturn = true };
constexpr Rules kInstructionRules { .markup = false, .keepReturn = true };

constexpr std::array<Act, 256> actsFor(Rules r)
{
    std::array<Act, 256> t {};
    for (int c = 0; c < 0x20; ++c)
        t[size_t(c)] = Act::drop;
    for (int c = 0x80; c < 0x100; ++c)
        t[size_t(c)] = Act::multibyte;
    if (r.markup) {
        t['&'] = Act::amp;
        t['<'] = Act::lt;
        t['>'] = Act::gt;
    }
    if (r.quote)
        t['"'] = Act::quot;
    t['\t'] = r.keepTab ? Act::keep : Act::tabRef;
    t['\n'] = r.keepLineFeed ? Act::keep : r.attribute ? Act::lineFeedRef : Act::lineBreak;
    t['\r'] = r.keepReturn ? Act::keep : Act::returnRef;
    return t;
}

template <Rules R>
constexpr std::array<Act, 256> kActs = actsFor(R);

#ifdef __SSE2__
// One bit for each of 16 bytes that is not written as it is: the table above, 16 at a time.
template <Rules R>
[[gnu::always_inline]] inline unsigned specialBits(__m128i v)
{
    auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // Signed: below 0x20 takes in the bytes from 0x80 up too, which need a look.
    __m128i hit = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    __m128i kept = _mm_setzero_si128();
    if constexpr (R.keepTab)
        kept = _mm_or_si128(kept, is('\t'));
    if constexpr (R.keepLineFeed)
        kept = _mm_or_si128(kept, is('\n'));
    if constexpr (R.keepReturn)
        kept = _mm_or_si128(kept, is('\r'));
    hit = _mm_andnot_si128(kept, hit);
    if constexpr (R.markup)
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(is('&'), is('<')), is('>')));
    if constexpr (R.quote)
        hit = _mm_or_si128(hit, is('"'));
    return unsigned(_mm_movemask_epi8(hit));
}
#endif

template <class Word>
[[gnu::always_inline]] inline Word load(const char* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <class Word>
[[gnu::always_inline]] inline void store(char* p, Word w)
{
    std::memcpy(p, &w, sizeof w);
}

// memcpy for the few bytes of a name or value: the library call costs more than the copy.
// Two overlapping moves of the widest word that fits; nothing outside the bytes is touched.
[[gnu::always_inline]] inline void copy(char* to, const char* from, size_t size)
{
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {
        const auto head = load<uint64_t>(from), tail = load<uint64_t>(from + size - 8);
        store(to, head);
        store(to + size - 8, tail);
    } else if (size >= 4) {
        const auto head = load<uint32_t>(from), tail = load<uint32_t>(from + size - 4);
        store(to, head);
        store(to + size - 4, tail);
    } else if (size > 0) {
        const char first = from[0], middle = from[size / 2], last = from[size - 1];
        to[0] = first;
        to[size / 2] = middle;
        to[size - 1] = last;
    }
}

// Copies `size` bytes, 16 at most, when none of them needs escaping; whether it did. Nothing
// outside the bytes is read or written: two overlapping words of the widest width that fits,
// checked together (spaces, plain for every rule, fill the rest of the check).
template <Rules R>
[[gnu::always_inline]] inline bool copyIfPlain(char* to, const char* from, size_t size)
{
#ifdef __SSE2__
    constexpr int spaces = 0x20202020;
    if (size >= 8) {
        const auto head = load<int64_t>(from), tail = load<int64_t>(from + size - 8);
        if (specialBits<R>(_mm_set_epi64x(tail, head)))
            return false;
        store(to, head);
        store(to + size - 8, tail);
    } else if (size >= 4) {
        const auto head = load<int32_t>(from), tail = load<int32_t>(from + size - 4);
        if (specialBits<R>(_mm_set_epi32(spaces, spaces, tail, head)))
            return false;
        store(to, head);
        store(to + size - 4, tail);
    } else if (size > 0) {
        const char first = from[0], middle = from[size / 2], last = from[size - 1];
        const auto byte = [](char c) { return int(static_cast<unsigned char>(c)); };
        if (specialBits<R>(_mm_set_epi32(spaces, spaces, spaces, byte(first) | byte(middle) << 8 | byte(last) << 16 | 0x20 << 24)))
            return false;
        to[0] = first;
        to[size / 2] = middle;
        to[size - 1] = last;
    }
    return true;
#else
    for (size_t i = 0; i < size; ++i)
        if (kActs<R>[static_cast<unsigned char>(from[i])] != Act::keep)
            return false;
    copy(to, from, size);
    return true;
#endif
}

// The position of the first of `size` bytes that is not written as it is; nothing past them
// is read.
template <Rules R>
[[gnu::always_inline]] inline size_t firstSpecial(const char* p, size_t size)
{
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= size; i += 16)
        if (const unsigned bits = specialBits<R>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))))
            return i + size_t(std::countr_zero(bits));
    if (i < size && size >= 16) {
        // The last 16 bytes, of which the first were checked already.
        const unsigned bits = specialBits<R>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16)));
        const unsigned fresh = bits >> (16 - (size - i));
        return fresh ? i + size_t(std::countr_zero(fresh)) : size;
    }
#endif
    while (i < size && kActs<R>[static_cast<unsigned char>(p[i])] == Act::keep)
        ++i;
    return i;
}

// The length of the UTF-8 sequence at p when it encodes a character XML can hold, else 0.
// The text ends in a NUL, which is never a continuation byte.
size_t xmlCharLength(const unsigned char* p)
{
    auto follows = [&](size_t i) { return (p[i] & 0xC0) == 0x80; };
    const unsigned c0 = p[0];
    if (c0 >= 0xC2 && c0 <= 0xDF)
        return follows(1) ? 2 : 0;
    if (c0 >= 0xE0 && c0 <= 0xEF) {
        if (!follows(1) || !follows(2))
            return 0;
        const unsigned c1 = p[1];
        if ((c0 == 0xE0 && c1 < 0xA0) || (c0 == 0xED && c1 > 0x9F)) // overlong, surrogate
            return 0;
        if (c0 == 0xEF && c1 == 0xBF && p[2] >= 0xBE) // U+FFFE, U+FFFF
            return 0;
        return 3;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
        if (!follows(1) || !follows(2) || !follows(3))
            return 0;
        const unsigned c1 = p[1];
        return (c0 == 0xF0 && c1 < 0x90) || (c0 == 0xF4 && c1 > 0x8F) ? 0 : 4;
    }
    return 0;
}

// Buffered output.
class Out {
public:
    const bool crlf;
    // Writes what an element holds outside the tree, by its mark; null when nothing is held.
    const Held* held = nullptr;
    // When set, cleared at the first node a parse of the text written would not give back as it
    // is (see writesBack): the check rides on the write's own walk.
    bool* back = nullptr;

    // With `refer`, large lasting pieces go to it as they are, after what was put before them.
    Out(const Sink& sink, bool crlf, std::string_view parsed, const Held* held = nullptr,
        const std::function<void(std::string_view)>* refer = nullptr)
        : crlf(crlf), held(held), m_sink(sink), m_refer(refer), m_buffer(new char[kSize]),
          m_parsed(reinterpret_cast<uintptr_t>(parsed.data())), m_parsedSize(parsed.size())
    {
        m_pos = m_buffer.get();
        m_end = m_pos + kSize;
    }

    void put(char c)
    {
        if (m_pos == m_end)
            flush();
        *m_pos++ = c;
    }

    void put(const char* data, size_t size)
    {
        if (size > size_t(m_end - m_pos)) {
            flush();
            if (size >= kSize) {
                m_sink(data, size);
                return;
            }
        }
        copy(m_pos, data, size);
        m_pos += size;
    }

    void put(std::string_view s) { put(s.data(), s.size()); }

    // A piece that stays unchanged until the write ends: a large one is referred to, not copied.
    void putLasting(std::string_view s)
    {
        if (!m_refer || s.size() < kReferredFrom)
            return put(s);
        flush();
        (*m_refer)(s);
    }

    template <size_t N>
    void put(const char (&literal)[N])
    {
        room(N - 1);
        std::memcpy(m_pos, literal, N - 1);
        m_pos += N - 1;
    }

    // "<name", and " name=" with the opening quote: the pieces of every tag.
    void openTag(const char* n)
    {
        put('<');
        name(n);
    }
    void attributeName(const char* n, char quote)
    {
        put(' ');
        name(n);
        room(2);
        m_pos[0] = '=';
        m_pos[1] = quote;
        m_pos += 2;
    }

    [[gnu::always_inline]] void name(const char* n)
    {
        n = nameOf(n);
#ifdef __SSE2__
        if (inParsed(n)) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n));
            if (const unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())))) {
                room(16);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(m_pos), v);
                m_pos += std::countr_zero(ends);
                return;
            }
        }
#endif
        const size_t size = std::strlen(n);
        if (size > 16)
            return put(n, size);
        room(16);
        copy(m_pos, n, size);
        m_pos += size;
    }

    template <Rules R>
    void escaped(const char* value)
    {
#ifdef __SSE2__
        if (inParsed(value)) {
            // Read and copied 16 bytes at a time up to the first byte that is not plain: the NUL
            // (which is none) for most values, which are short and plain.
            room(kQuick);
            char* to = m_pos;
            size_t plain = 0;
            for (; plain < kQuick && inParsed(value + plain); plain += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + plain));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + plain), v);
                if (const unsigned bits = specialBits<R>(v)) {
                    plain += size_t(std::countr_zero(bits));
                    break;
                }
            }
            m_pos = to + plain;
            value += plain;
            if (*value == 0)
                return;
        }
#endif
        const size_t size = std::strlen(value);
        // Most values are a few plain bytes: checked and copied in one piece each.
        if (size <= 16) {
            room(16);
            if (copyIfPlain<R>(m_pos, value, size)) {
                m_pos += size;
                return;
            }
        }
        const char* p = value;
        const char* end = value + size;
        while (true) {
            const size_t plain = firstSpecial<R>(p, size_t(end - p));
            put(p, plain);
            p += plain;
            if (p == end)
                return;
            p = special(p, kActs<R>);
        }
    }

    // A piece of a longer value (sections split around what would end them early).
    template <Rules R>
    void escaped(std::string_view piece)
    {
        escaped<R>(std::string(piece).c_str());
    }

    void flush()
    {
        if (m_pos != m_buffer.get())
            m_sink(m_buffer.get(), size_t(m_pos - m_buffer.get()));
        m_pos = m_buffer.get();
    }

    // Whether 16 bytes from p may be read (see inParsed).
    bool readable(const char* p) const { return inParsed(p); }

private:
    static constexpr size_t kSize = size_t(1) << 16;
    static constexpr size_t kQuick = 64;
    // Below this a piece is cheaper copied than kept apart.
    static constexpr size_t kReferredFrom = 256;

    static const char* nameOf(const char* n) { return *n ? n : ":anonymous"; }

    // Whether 16 bytes from p lie in the parsed text and the readable bytes after it.
    bool inParsed(const char* p) const { return reinterpret_cast<uintptr_t>(p) - m_parsed < m_parsedSize; }

    void room(size_t size)
    {
        if (size_t(m_end - m_pos) < size)
            flush();
    }

    // Writes what stands for the byte at p (or the character it starts); returns what follows.
    const char* special(const char* at, const std::array<Act, 256>& act)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(at);
        switch (act[*p]) {
        case Act::keep: put(*at); break;
        case Act::multibyte:
            if (const size_t length = xmlCharLength(p)) {
                put(at, length);
                return at + length;
            }
            break; // not UTF-8 for a character XML can hold: left out
        case Act::amp: put("&amp;"); break;
        case Act::lt: put("&lt;"); break;
        case Act::gt: put("&gt;"); break;
        case Act::quot: put("&quot;"); break;
        case Act::tabRef: put("&#x09;"); break;
        case Act::lineFeedRef: put("&#x0A;"); break;
        case Act::returnRef: put("&#x0D;"); break;
        case Act::lineBreak: put("\r\n"); break;
        default: break; // a control character XML cannot hold is left out
        }
        return at + 1;
    }

    const Sink& m_sink;
    const std::function<void(std::string_view)>* m_refer;
    std::unique_ptr<char[]> m_buffer;
    char* m_pos;
    char* m_end;
    uintptr_t m_parsed;
    size_t m_parsedSize;
};

void attributes(Out& out, pugi::xml_node node, const Layout& layout)
{
    const bool mayUseApostrophes = layout.apostrophes;
    for (pugi::xml_attribute a = node.first_attribute(); handle(a); a = a.next_attribute()) {
        const char* value = a.value();
        const bool apostrophes = mayUseApostrophes && std::strchr(value, '"') && !std::strchr(value, '\'');
        const char quote = apostrophes ? '\'' : '"';
        out.attributeName(a.name(), quote);
        if (apostrophes)
            out.escaped<kApostrophedRules>(value);
        else
            out.escaped<kDoubleQuotedRules>(value);
        out.put(quote);
    }
}

// Whether the text holds a character the writer keeps: text made only of what XML cannot hold
// (stray bytes, control characters) is written as nothing.
bool writesSomething(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned c = *p;
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                return true;
            ++p;
        } else if (xmlCharLength(p)) {
            return true;
        } else {
            ++p;
        }
    }
    return false;
}

// Whether an element whose first child is text has anything written between its tags; an
// edit can leave an element with nothing but empty text, and a load one with nothing writable.
bool writesContent(pugi::xml_node firstText)
{
    for (pugi::xml_node c = firstText; handle(c); c = c.next_sibling())
        if (c.type() != pugi::node_pcdata || writesSomething(c.value()))
            return true;
    return false;
}

// Comments and CDATA in the document's line ends.
void markupText(Out& out, std::string_view piece)
{
    if (out.crlf)
        out.escaped<kMarkupCrlfRules>(piece);
    else
        out.escaped<kMarkupRules>(piece);
}

// The text as it will be written: characters XML cannot hold are dropped first, so what they
// stood between is seen as neighbours ("-" and "-", "?" and ">", "]]" and ">").
std::string keptMarkupText(std::string_view value)
{
    std::string kept;
    const Sink sink = [&](const char* data, size_t size) { kept.append(data, size); };
    {
        Out scratch(sink, false, {});
        scratch.escaped<kMarkupRules>(value);
        scratch.flush();
    }
    return kept;
}

void cdata(Out& out, std::string_view text)
{
    out.put("<![CDATA[");
    const std::string kept = keptMarkupText(text);
    std::string_view value = kept;
    // "]]>" would end the section: split it across two.
    for (size_t at = value.find("]]>"); at != value.npos; at = value.find("]]>")) {
        markupText(out, value.substr(0, at + 2));
        out.put("]]><![CDATA[");
        value.remove_prefix(at + 2);
    }
    markupText(out, value);
    out.put("]]>");
}

void comment(Out& out, std::string_view text)
{
    out.put("<!--");
    const std::string kept = keptMarkupText(text);
    std::string_view value = kept;
    // "--" may not stand in a comment, nor "-" at its end.
    size_t from = 0;
    for (size_t at; (at = value.find('-', from)) != value.npos;) {
        if (at + 1 < value.size() && value[at + 1] != '-') {
            from = at + 1;
            continue;
        }
        markupText(out, value.substr(0, at + 1));
        out.put(' ');
        value.remove_prefix(at + 1);
        from = 0;
    }
    markupText(out, value);
    out.put("-->");
}

void instruction(Out& out, pugi::xml_node node)
{
    out.put("<?");
    out.name(node.name());
    const std::string kept = keptMarkupText(node.value());
    std::string_view value = kept;
    // Whitespace at the front would be read back as the separator, not as the value.
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t\r\n")));
    if (!value.empty()) {
        out.put(' ');
        for (size_t at = value.find("?>"); at != value.npos; at = value.find("?>")) {
            out.escaped<kInstructionRules>(value.substr(0, at + 1));
            out.put(' ');
            value.remove_prefix(at + 1);
        }
        out.escaped<kInstructionRules>(value);
    }
    out.put("?>");
}

void leaf(Out& out, pugi::xml_node node, pugi::xml_node_type type, const Layout& layout)
{
    switch (type) {
    case pugi::node_pcdata:
        if (out.crlf)
            out.escaped<kTextCrlfRules>(node.value());
        else
            out.escaped<kTextRules>(node.value());
        break;
    case pugi::node_cdata: cdata(out, node.value()); break;
    case pugi::node_comment: comment(out, node.value()); break;
    case pugi::node_pi: instruction(out, node); break;
    case pugi::node_declaration:
        out.put("<?");
        out.name(node.name());
        attributes(out, node, layout);
        out.put("?>");
        break;
    case pugi::node_doctype:
        out.put("<!DOCTYPE ");
        out.put(std::string_view(node.value()));
        out.put('>');
        break;
    default: break;
    }
}

void children(Out& out, pugi::xml_node parent, const Layout& layout, const Sink& sink, std::string_view parsed);
bool nodeWritesBack(pugi::xml_node node, const Out* out = nullptr);

// With the check asked for, notes a node a parse would not give back as it is. Children the
// walk leaves unwritten (held ones, text that writes nothing) are checked as writesBack would.
void checkWritesBack(Out& out, pugi::xml_node node)
{
    if (out.back && *out.back && handle(node) && !nodeWritesBack(node, &out))
        *out.back = false;
}

// What an element holds outside the tree, given its mark.
void heldChildren(Out& out, const char* mark)
{
    (*out.held)(mark, [&out](std::string_view piece, bool lasting) {
        if (lasting)
            out.putLasting(piece);
        else
            out.put(piece);
    });
}

// Depth first without recursion: sets nest deep enough that the stack is not worth the risk.
// The children of `split` are written by children() instead.
void tree(Out& out, pugi::xml_node top, const Layout& layout, pugi::xml_node split = {}, const Sink* sink = nullptr,
    std::string_view parsed = {})
{
    // The elements whose end tag is due, with their names, innermost last.
    std::vector<std::pair<pugi::xml_node, const char*>> open;
    open.reserve(64);
    pugi::xml_node node = top;
    pugi::xml_node_type type = node.type();
    while (true) {
        checkWritesBack(out, node);
        if (type == pugi::node_element) {
            const char* name = node.name();
            out.openTag(name);
            attributes(out, node, layout);
            const pugi::xml_node child = node.first_child();
            const pugi::xml_node_type childType = handle(child) ? child.type() : pugi::node_null;
            if (out.held && childType == pugi::node_pcdata && child.value()[0] == kHeldMark) {
                checkWritesBack(out, child);
                out.put('>');
                heldChildren(out, child.value());
                out.put("</");
                out.name(name);
                out.put('>');
            } else if (!handle(child) || (childType == pugi::node_pcdata && !writesContent(child))) {
                checkWritesBack(out, child);
                out.put(" />");
            } else if (handle(node) == handle(split)) {
                out.put('>');
                children(out, node, layout, *sink, parsed);
                out.put("</");
                out.name(name);
                out.put('>');
            } else {
                out.put('>');
                open.emplace_back(node, name);
                node = child;
                type = childType;
                continue;
            }
        } else {
            leaf(out, node, type, layout);
        }
        pugi::xml_node next = handle(node) == handle(top) ? pugi::xml_node() : node.next_sibling();
        while (!handle(next) && !open.empty()) {
            const char* name = open.back().second;
            node = open.back().first;
            open.pop_back();
            out.put("</");
            out.name(name);
            out.put('>');
            if (handle(node) != handle(top))
                next = node.next_sibling();
        }
        if (!handle(next))
            return;
        node = next;
        type = node.type();
    }
}

// The children of a large element (a set's track list) are written a batch at a time on a few
// threads, each piece of a batch a run of children into text of its own, passed on in order.
// A run grows while children are small, so that a list of many small ones is not mostly hand-offs
// between threads, and stays one child while they are large, so that little is held at a time.
void children(Out& out, pugi::xml_node parent, const Layout& layout, const Sink& sink, std::string_view parsed)
{
    constexpr size_t kPieceBytes = size_t(64) << 10;
    constexpr size_t kMostPerPiece = 4096;
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node child = parent.first_child(); handle(child); child = child.next_sibling())
        nodes.push_back(child);
    out.flush();
    const size_t threads = tressom::treeWalkThreads();
    const size_t batch = 2 * threads;
    std::vector<PieceText> texts(batch);
    size_t perPiece = 1;
    for (size_t first = 0; first < nodes.size();) {
        const size_t taken = std::min(batch * perPiece, nodes.size() - first);
        const size_t pieces = (taken + perPiece - 1) / perPiece;
        tressom::forEachIndexInParallel(pieces, threads, [&](size_t k) {
            PieceText& text = texts[k];
            text.clear();
            const Sink into = [&text](const char* data, size_t size) { text.append(data, size); };
            const std::function<void(std::string_view)> refer = [&text](std::string_view lasting) { text.refer(lasting); };
            Out piece(into, out.crlf, parsed, out.held, &refer);
            const size_t end = std::min(first + (k + 1) * perPiece, first + taken);
            for (size_t i = first + k * perPiece; i < end; ++i)
                tree(piece, nodes[i], layout);
            piece.flush();
        });
        size_t bytes = 0;
        for (size_t k = 0; k < pieces; ++k)
            bytes += texts[k].passOn(sink);
        first += taken;
        perPiece = std::clamp<size_t>(kPieceBytes * taken / std::max<size_t>(bytes, 1), 1, kMostPerPiece);
    }
}

} // namespace

namespace {

// Of the text a tree was parsed from, with kReadPast bytes after it, where 16 bytes may be read.
std::string_view readableOf(std::string_view parsed)
{
    return parsed.size() > kReadPast ? parsed.substr(0, parsed.size() - kReadPast + 1) : std::string_view();
}

} // namespace

void write(const pugi::xml_document& document, pugi::xml_node skip, const Layout& layout, const Sink& sink,
           std::string_view parsed, pugi::xml_node parallel, const Held* held)
{
    const std::string_view readable = readableOf(parsed);
    Out out(sink, layout.crlf, readable, held);
    out.put(layout.declaration);
    out.put(layout.afterDeclaration);
    bool wrote = false;
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
        if (n == skip || n.type() == pugi::node_declaration)
            continue;
        tree(out, n, layout, parallel, &sink, readable);
        wrote = true;
    }
    if (wrote)
        out.put(layout.trailing);
    out.flush();
}

std::string keptText(std::string_view value) { return keptMarkupText(value); }

void writeNode(pugi::xml_node node, const Layout& layout, const Sink& sink)
{
    Out out(sink, layout.crlf, {});
    if (node.type() == pugi::node_document) {
        for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling())
            tree(out, n, layout);
    } else if (node) {
        tree(out, node, layout);
    }
    out.flush();
}

bool writeNodeWritesBack(pugi::xml_node node, const Layout& layout, const Sink& sink, std::string_view parsed)
{
    if (node.type() != pugi::node_element) {
        writeNode(node, layout, sink);
        return false;
    }
    bool back = true;
    Out out(sink, layout.crlf, readableOf(parsed));
    out.back = &back;
    tree(out, node, layout);
    out.flush();
    return back;
}

bool writeChildrenWritingBack(pugi::xml_node parent, const Layout& layout, const Sink& sink)
{
    bool back = true;
    Out out(sink, layout.crlf, {});
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        out.back = child.type() == pugi::node_element ? &back : nullptr;
        tree(out, child, layout);
    }
    out.flush();
    return back;
}

namespace {

bool plainNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

// An ASCII name every parse reads as it is.
bool plainName(const char* name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    if (!plainNameStart(*p))
        return false;
    for (++p; *p; ++p)
        if (!plainNameStart(*p) && !(*p >= '0' && *p <= '9') && *p != '-' && *p != '.')
            return false;
    return true;
}

// A value with no byte the writer leaves out; tab and line breaks go out as references or as
// they are, and come back as they were. Where `out` may read 16 bytes from the value, plain
// printable ASCII is passed over 16 bytes at a time.
bool keptWhole(const char* value, const Out* out = nullptr)
{
    const auto* p = reinterpret_cast<const unsigned char*>(value);
#ifdef __SSE2__
    while (out && out->readable(reinterpret_cast<const char*>(p))) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The markup's specials (the NUL and the bytes from 0x80 up among them), and DEL: the loop
        // below reads each.
        if (const unsigned bits = specialBits<kMarkupRules>(v) | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\x7F'))))) {
            p += std::countr_zero(bits);
            break;
        }
        p += 16;
    }
#endif
    while (*p) {
        if ((*p >= 0x20 && *p < 0x7F) || *p == '\t' || *p == '\n' || *p == '\r') {
            ++p;
            continue;
        }
        const size_t length = *p >= 0x80 ? xmlCharLength(p) : 0;
        if (!length)
            return false;
        p += length;
    }
    return true;
}

bool nodeWritesBack(pugi::xml_node node, const Out* out)
{
    if (node.type() == pugi::node_pcdata) {
        // Empty text vanishes, and two texts in a row come back as one.
        const char* value = node.value();
        const pugi::xml_node before = node.previous_sibling();
        return *value && !(before && before.type() == pugi::node_pcdata) && keptWhole(value, out);
    }
    if (node.type() != pugi::node_element || !plainName(node.name()))
        return false;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (!plainName(a.name()) || !keptWhole(a.value(), out))
            return false;
    return true;
}

// Past the UTF-8 sequence at `i`; false when it is no whole, valid one.
bool skipWrittenSequence(std::string_view raw, size_t& i)
{
    // The text may end here: a copy keeps the sequence's bytes in bounds.
    unsigned char sequence[5] = {};
    for (size_t k = 0; k < 4 && i + k < raw.size(); ++k)
        sequence[k] = static_cast<unsigned char>(raw[i + k]);
    const size_t length = xmlCharLength(sequence);
    if (!length || i + length > raw.size())
        return false;
    i += length;
    return true;
}

// Past the reference at `i` when it is one of `references`.
template <size_t N>
bool skipWrittenReference(std::string_view raw, size_t& i, const std::string_view (&references)[N])
{
    const std::string_view rest = raw.substr(i);
    const auto reference = std::find_if(std::begin(references), std::end(references), [&](std::string_view r) { return rest.starts_with(r); });
    if (reference == std::end(references))
        return false;
    i += reference->size();
    return true;
}

} // namespace

bool isPlainName(std::string_view name)
{
    if (name.empty() || !plainNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name.substr(1)) {
        const auto u = static_cast<unsigned char>(c);
        if (!plainNameStart(u) && !(u >= '0' && u <= '9') && u != '-' && u != '.')
            return false;
    }
    return true;
}

bool writtenAsIs(std::string_view raw)
{
    // What a parse decodes each reference to, and the writer writes again as that reference.
    static constexpr std::string_view kReferences[] = { "&amp;", "&lt;", "&gt;", "&quot;", "&#x09;", "&#x0A;", "&#x0D;" };
    const auto& act = kActs<kDoubleQuotedRules>;
    for (size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        switch (act[c]) {
        case Act::keep: ++i; continue;
        case Act::multibyte:
            if (!skipWrittenSequence(raw, i))
                return false;
            continue;
        case Act::amp:
            if (!skipWrittenReference(raw, i, kReferences))
                return false;
            continue;
        default: return false;
        }
    }
    return true;
}

bool textWrittenAsIs(std::string_view raw)
{
    // What a parse decodes each reference to in text, and the writer writes again as that reference.
    static constexpr std::string_view kReferences[] = { "&amp;", "&lt;", "&gt;" };
    const auto& act = kActs<kTextRules>;
    for (size_t i = 0; i < raw.size();) {
        i += firstSpecial<kTextRules>(raw.data() + i, raw.size() - i);
        if (i == raw.size())
            break;
        const auto c = static_cast<unsigned char>(raw[i]);
        switch (act[c]) {
        case Act::multibyte:
            if (!skipWrittenSequence(raw, i))
                return false;
            continue;
        case Act::amp:
            if (!skipWrittenReference(raw, i, kReferences))
                return false;
            continue;
        case Act::returnRef:
            // A CR LF line end, which a parse reads as LF.
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                i += 2;
                continue;
            }
            return false;
        default: return false;
        }
    }
    return true;
}

bool writesBack(pugi::xml_node element)
{
    if (element.type() != pugi::node_element)
        return false;
    // Pre-order, without recursion.
    pugi::xml_node node = element;
    while (true) {
        if (!nodeWritesBack(node))
            return false;
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (!node.next_sibling()) {
            if (node == element)
                return true;
            node = node.parent();
        }
        if (node == element)
            return true;
        node = node.next_sibling();
    }
}

bool mayReadUnwritten(std::string_view text, char mark)
{
    const char* const p = text.data();
    for (size_t i = 0; i < text.size();) {
        i += firstSpecial<kMarkupRules>(p + i, text.size() - i);
        if (i == text.size())
            break;
        if (mark && p[i] == mark) {
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(p[i]) < 0x80 || !skipWrittenSequence(text, i))
            return true;
    }
    // What a parse decodes to a character it keeps, and the writer writes.
    static constexpr std::string_view kKept[] = { "&#x09;", "&#x0A;", "&#x0D;", "&#9;", "&#10;", "&#13;" };
    for (size_t at = text.find("&#"); at != text.npos; at = text.find("&#", at + 2)) {
        const std::string_view rest = text.substr(at);
        if (std::none_of(std::begin(kKept), std::end(kKept), [&](std::string_view r) { return rest.starts_with(r); }))
            return true;
    }
    return false;
}

void dropUnwritten(pugi::xml_node top)
{
    auto mend = [](auto item) {
        if (!keptWhole(item.value()))
            item.set_value(keptText(item.value()).c_str());
    };
    anyNodeBelow(top, [&](pugi::xml_node node) {
        if (node.type() == pugi::node_pcdata && !(node.value()[0] == kHeldMark && !node.value()[1]))
            mend(node);
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            mend(a);
        return false;
    });
}

} // namespace livexml
