#include "document/DeflateBlocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <endian.h>
#include <optional>

namespace tressom {

namespace {

// Bits low first, as deflate packs them. Past the end it reads zeros, and overrun() tells.
class BitReader {
public:
    BitReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    uint32_t peek(unsigned n)
    {
        if (m_count < 32)
            refill();
        return uint32_t(m_bits & ((uint64_t(1) << n) - 1));
    }
    // At least 48 bits held after it, so that peeks and skips of that many need no refill.
    void fill()
    {
        if (m_count < 48)
            refill();
    }
    // After a fill.
    uint32_t held(unsigned n) const { return uint32_t(m_bits & ((uint64_t(1) << n) - 1)); }
    // After a peek of at least `n` bits.
    void skip(unsigned n)
    {
        m_bits >>= n;
        m_count -= n;
        m_position += n;
    }
    uint32_t take(unsigned n)
    {
        const uint32_t value = peek(n);
        skip(n);
        return value;
    }
    void alignToByte() { take(unsigned((8 - m_position % 8) % 8)); }
    // On a byte boundary.
    void skipBytes(size_t n)
    {
        m_next = m_position / 8 + n;
        m_position += 8 * n;
        m_bits = 0;
        m_count = 0;
    }
    size_t position() const { return m_position; }
    bool overrun() const { return m_position > 8 * m_size; }

private:
    // At least 57 bits held: eight bytes at once where eight remain.
    void refill()
    {
        if (m_next + 8 <= m_size) {
            uint64_t word;
            std::memcpy(&word, m_data + m_next, 8);
            m_bits |= le64toh(word) << m_count;
            m_next += (63 - m_count) / 8;
            m_count |= 56;
            return;
        }
        while (m_count <= 56) {
            m_bits |= uint64_t(m_next < m_size ? m_data[m_next] : 0) << m_count;
            ++m_next;
            m_count += 8;
        }
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_next = 0;
    uint64_t m_bits = 0;
    unsigned m_count = 0;
    size_t m_position = 0;
};

constexpr uint8_t kLengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
constexpr uint8_t kDistanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };

// A canonical Huffman code: a table for codes up to kTableBits long, and the counts and symbols
// that decode longer ones a bit at a time.
class Huffman {
public:
    static constexpr unsigned kTableBits = 11;

    // False for lengths that over-subscribe the code. An incomplete code is allowed (deflate
    // lets a single distance code stand): its unused codes fail to decode.
    bool build(const uint8_t* lengths, unsigned n)
    {
        m_count.fill(0);
        m_table.fill(0);
        for (unsigned s = 0; s < n; ++s)
            ++m_count[lengths[s]];
        m_count[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= 15; ++len) {
            left = 2 * left - m_count[len];
            if (left < 0)
                return false;
        }
        std::array<uint16_t, 16> offset {};
        std::array<uint32_t, 16> next {};
        uint32_t code = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            offset[len] = uint16_t(offset[len - 1] + m_count[len - 1]);
            code = (code + m_count[len - 1]) << 1;
            next[len] = code;
        }
        for (unsigned s = 0; s < n; ++s) {
            const unsigned len = lengths[s];
            if (len == 0)
                continue;
            m_symbols[offset[len]++] = uint16_t(s);
            if (len > kTableBits)
                continue;
            uint32_t reversed = 0;
            for (uint32_t c = next[len]++, i = 0; i < len; ++i, c >>= 1)
                reversed = (reversed << 1) | (c & 1);
            for (uint32_t i = reversed; i < (1u << kTableBits); i += 1u << len)
                m_table[i] = uint16_t(s << 4 | len);
        }
        return true;
    }

    // What a skip over the next codes takes, from the next kTableBits bits: the bits in the low
    // six, and the kind of what is skipped. Only the codes' lengths matter, so a length or a
    // distance takes its extra bits with it, and literals go as many as fit at once.
    enum Skip : uint16_t { literalsSkip = 0, lengthSkip = 1 << 8, endSkip = 2 << 8, slowSkip = 3 << 8 };
    static constexpr uint16_t kSkipKind = 3 << 8;
    static constexpr uint16_t kSkipBits = 63;

    // After build: the skips of a literal/length code, or else of a distance code.
    void buildSkips(bool literalCode)
    {
        for (uint32_t i = 0; i < (1u << kTableBits); ++i) {
            const uint16_t entry = m_table[i];
            const unsigned len = entry & 15;
            const unsigned symbol = entry >> 4;
            uint16_t skip = slowSkip;
            if (len == 0) {
                // A longer code, or none: decode() tells.
            } else if (!literalCode) {
                if (symbol < 30)
                    skip = uint16_t(len + kDistanceExtra[symbol]);
            } else if (symbol < 256) {
                // The literals after it whose codes end within the bits looked at.
                unsigned bits = len;
                while (bits < kTableBits) {
                    const uint16_t next = m_table[i >> bits];
                    const unsigned nextLen = next & 15;
                    if (nextLen == 0 || (next >> 4) >= 256 || bits + nextLen > kTableBits)
                        break;
                    bits += nextLen;
                }
                skip = uint16_t(bits);
            } else if (symbol == 256) {
                skip = uint16_t(endSkip | len);
            } else if (symbol - 257 < 29) {
                skip = uint16_t(lengthSkip | (len + kLengthExtra[symbol - 257]));
            }
            m_skip[i] = skip;
        }
    }
    // After a fill of the reader.
    uint16_t skipOf(const BitReader& in) const { return m_skip[in.held(kTableBits)]; }

    // The next symbol, or -1 for bits that are no code.
    int decode(BitReader& in) const
    {
        const uint16_t entry = m_table[in.peek(kTableBits)];
        if (entry & 15) {
            in.skip(entry & 15);
            return entry >> 4;
        }
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            code |= int(in.take(1));
            const int count = m_count[len];
            if (code - count < first)
                return m_symbols[size_t(index + (code - first))];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    // Filled by build and buildSkips: a code is made anew for each block.
    std::array<uint16_t, 1 << kTableBits> m_table;
    std::array<uint16_t, 1 << kTableBits> m_skip;
    std::array<uint16_t, 16> m_count {};
    std::array<uint16_t, 288> m_symbols {};
};

// A Huffman block's codes up to its end code; false where they break off or name no code.
bool skipCodes(BitReader& in, const Huffman& literals, const Huffman& distances)
{
    while (!in.overrun()) {
        // Most codes are short: they go by their skips, a length and its distance on one fill.
        in.fill();
        const uint16_t skip = literals.skipOf(in);
        const uint16_t kind = skip & Huffman::kSkipKind;
        if (kind != Huffman::slowSkip) {
            in.skip(skip & Huffman::kSkipBits);
            if (kind == Huffman::endSkip)
                return !in.overrun();
            if (kind == Huffman::lengthSkip) {
                const uint16_t distance = distances.skipOf(in);
                if ((distance & Huffman::kSkipKind) == Huffman::literalsSkip) {
                    in.skip(distance & Huffman::kSkipBits);
                } else {
                    const int symbol = distances.decode(in);
                    if (symbol < 0 || symbol >= 30)
                        return false;
                    in.take(kDistanceExtra[symbol]);
                }
            }
            continue;
        }
        const int symbol = literals.decode(in);
        if (symbol < 0)
            return false;
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return !in.overrun();
        if (symbol - 257 >= 29)
            return false;
        in.take(kLengthExtra[symbol - 257]);
        const int distance = distances.decode(in);
        if (distance < 0 || distance >= 30)
            return false;
        in.take(kDistanceExtra[distance]);
    }
    return false;
}

struct FixedCodes {
    Huffman literals, distances;
    FixedCodes()
    {
        uint8_t lengths[288];
        for (unsigned s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        literals.build(lengths, 288);
        literals.buildSkips(true);
        for (unsigned s = 0; s < 30; ++s)
            lengths[s] = 5;
        distances.build(lengths, 30);
        distances.buildSkips(false);
    }
};

bool skipDynamicBlock(BitReader& in)
{
    static constexpr uint8_t kOrder[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
    const unsigned literalCount = in.take(5) + 257;
    const unsigned distanceCount = in.take(5) + 1;
    const unsigned lengthCount = in.take(4) + 4;
    if (literalCount > 286 || distanceCount > 30)
        return false;
    uint8_t lengths[286 + 30] = {};
    for (unsigned i = 0; i < lengthCount; ++i)
        lengths[kOrder[i]] = uint8_t(in.take(3));
    Huffman lengthCode;
    if (!lengthCode.build(lengths, 19))
        return false;
    const unsigned total = literalCount + distanceCount;
    for (unsigned i = 0; i < total;) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + in.take(2);
        } else if (symbol == 17) {
            repeat = 3 + in.take(3);
        } else {
            repeat = 11 + in.take(7);
        }
        if (i + repeat > total)
            return false;
        for (; repeat > 0; --repeat)
            lengths[i++] = value;
    }
    if (in.overrun() || lengths[256] == 0)
        return false;
    Huffman literals, distances;
    if (!literals.build(lengths, literalCount) || !distances.build(lengths + literalCount, distanceCount))
        return false;
    literals.buildSkips(true);
    distances.buildSkips(false);
    return skipCodes(in, literals, distances);
}

struct FinalBlock {
    // Bit positions: the final block's first header bit, and the bit after its end.
    size_t header = 0;
    size_t end = 0;
};

std::optional<FinalBlock> findFinalBlock(const unsigned char* data, size_t size)
{
    static const FixedCodes fixed;
    BitReader in(data, size);
    while (true) {
        const size_t header = in.position();
        const bool final = in.take(1) != 0;
        switch (in.take(2)) {
        case 0: {
            in.alignToByte();
            const uint32_t length = in.take(16);
            if ((length ^ in.take(16)) != 0xffff || in.overrun() || in.position() / 8 + length > size)
                return std::nullopt;
            in.skipBytes(length);
            break;
        }
        case 1:
            if (!skipCodes(in, fixed.literals, fixed.distances))
                return std::nullopt;
            break;
        case 2:
            if (!skipDynamicBlock(in))
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
        if (in.overrun())
            return std::nullopt;
        if (final)
            return FinalBlock { header, in.position() };
    }
}

} // namespace

bool reopenDeflateStream(std::string& stream)
{
    auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
    const std::optional<FinalBlock> final = findFinalBlock(bytes, stream.size());
    if (!final || (final->end + 7) / 8 != stream.size())
        return false;
    bytes[final->header / 8] &= static_cast<unsigned char>(~(1u << (final->header % 8)));
    // The empty stored block's three header bits are zeros: they fill the last byte's padding
    // when it has room, else a byte of their own, and the block's lengths start on the next byte.
    const unsigned used = unsigned(final->end % 8);
    if (used != 0)
        bytes[stream.size() - 1] &= static_cast<unsigned char>((1u << used) - 1);
    if (used == 0 || used > 5)
        stream.push_back('\0');
    stream.append("\x00\x00\xff\xff", 4);
    return true;
}

} // namespace tressom
