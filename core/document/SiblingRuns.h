#pragma once
// The open parents of a pre-order walk, for reads that compare an element with its siblings in
// the walk that visits it: each element is met once, instead of once more through its parent.
// Each open parent's children are a run at the end of one buffer, so no parent allocates a list.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

template <class Entry>
class SiblingRuns {
public:
    // Before visiting a child of `parent`: closes the parents the walk has left, each with
    // close(visit of that parent, its children's entries). Whether the parent is open and
    // collecting, so that the child's entry belongs in its run.
    template <class Close>
    bool enter(pugi::xml_node parent, Close&& close)
    {
        // Compared as pointers: pugixml's own comparison is a library call, and this one is made
        // for every element of a set.
        const pugi::xml_node_struct* const raw = parent.internal_object();
        while (!m_open.empty() && m_open.back().node != raw)
            closeLast(close);
        return !m_open.empty() && m_open.back().collects;
    }
    void add(const Entry& entry) { m_entries.push_back(entry); }
    // After the visit of `node`: its children come next. A parent that does not collect has its
    // children looked at some other way (they lie in several pieces of a walk).
    void open(pugi::xml_node node, bool collects, uint32_t visit)
    {
        m_open.push_back({ node.internal_object(), m_entries.size(), visit, collects });
    }
    template <class Close>
    void closeAll(Close&& close)
    {
        while (!m_open.empty())
            closeLast(close);
    }

private:
    struct Open {
        const pugi::xml_node_struct* node = nullptr;
        size_t first = 0;
        uint32_t visit = 0;
        bool collects = false;
    };
    template <class Close>
    void closeLast(Close& close)
    {
        const Open last = m_open.back();
        m_open.pop_back();
        if (last.collects && m_entries.size() > last.first)
            close(last.visit, std::span<const Entry>(m_entries.data() + last.first, m_entries.size() - last.first));
        m_entries.resize(last.first);
    }

    std::vector<Open> m_open;
    std::vector<Entry> m_entries;
};
