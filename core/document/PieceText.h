#pragma once
// The text of one piece of a document written on several threads (see livexml::write), held
// until the pieces before it are passed on.
#include "document/LiveXmlWriter.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace livexml {

// A piece's text in parts of a fixed size, kept from batch to batch: a track of many MB grows
// no string step by step, each step a copy of all before it onto fresh memory. Large pieces of
// held text are referred to where they lie, not copied: a batch of tracks holds little more
// than what their trees write.
class PieceText {
public:
    void clear()
    {
        for (size_t k = 0; k < m_used; ++k)
            m_parts[k].clear();
        m_used = 0;
        m_runs.clear();
    }
    void append(const char* data, size_t size)
    {
        while (size > 0) {
            if (m_used == 0 || m_parts[m_used - 1].size() == kPartBytes) {
                if (m_used == m_parts.size())
                    m_parts.emplace_back().reserve(kPartBytes);
                ++m_used;
            }
            std::string& part = m_parts[m_used - 1];
            const size_t taken = std::min(size, kPartBytes - part.size());
            // Within the reserved size: the part's bytes never move.
            part.append(data, taken);
            run({ part.data() + part.size() - taken, taken });
            data += taken;
            size -= taken;
        }
    }
    void refer(std::string_view lasting) { run(lasting); }
    // Passes the text on in order; its size.
    size_t passOn(const Sink& sink) const
    {
        size_t bytes = 0;
        for (const std::string_view& piece : m_runs) {
            sink(piece.data(), piece.size());
            bytes += piece.size();
        }
        return bytes;
    }

private:
    // Bytes that follow the last run where they lie extend it.
    void run(std::string_view bytes)
    {
        if (!m_runs.empty() && m_runs.back().data() + m_runs.back().size() == bytes.data())
            m_runs.back() = std::string_view(m_runs.back().data(), m_runs.back().size() + bytes.size());
        else
            m_runs.push_back(bytes);
    }

    static constexpr size_t kPartBytes = size_t(256) << 10;
    std::vector<std::string> m_parts;
    size_t m_used = 0;
    // The text in order: runs of the parts and pieces referred to.
    std::vector<std::string_view> m_runs;
};

} // namespace livexml
