#pragma once
// A whole-set walk read by several threads at once. The tree is cut into pieces: what comes before
// the track list's children (the track list included), runs of the track list's children, and what
// comes after them. Each piece's elements come in document order, and so do the pieces, so
// results gathered per piece and taken piece by piece are in the order one walk would meet them.
// Only reads may run in the pieces: pugixml allocates changed values from the document.
#include "document/XMLElement.h"
#include "foundation/ParallelWork.h"

#include <string>
#include <type_traits>
#include <vector>

class ElementPieces {
public:
    // The track list is root's "LiveSet/Tracks", root's own "Tracks" child or root itself when it
    // is a "Tracks" element; without one the whole tree is one piece.
    explicit ElementPieces(const XMLElement& root);

    size_t size() const { return m_runs.size() + 2; }
    // Without a track list all is in the first piece.
    bool whole() const { return !m_split; }

    // The elements whose children lie in more than one piece: root down to the track list.
    std::vector<XMLElement> splitPath() const;

    // visit(element) for every element of piece i, root included in piece 0, in document order.
    template <class F>
    void forEachElement(size_t piece, F&& visit) const;

private:
    template <class F>
    void walkOutside(bool after, F& visit) const;

    pugi::xml_node m_root;
    pugi::xml_node m_split;
    // The first track of each run of tracks, the pieces between the first and the last: a walk
    // gathers into a few dozen results rather than one for each track.
    std::vector<pugi::xml_node> m_runs;
};

// collect(result, element) over every element of root's subtree (root included), on a few
// threads; one result per piece, in document order. The first piece's exception is thrown.
template <class R, class F>
std::vector<R> collectInPieces(const ElementPieces& pieces, F&& collect)
{
    std::vector<R> results(pieces.size());
    tressom::forEachIndexInParallel(pieces.size(), pieces.whole() ? 1 : tressom::treeWalkThreads(), [&](size_t i) {
        pieces.forEachElement(i, [&](const XMLElement& e) { collect(results[i], e); });
    });
    return results;
}

template <class R, class F>
std::vector<R> collectInPieces(const XMLElement& root, F&& collect)
{
    return collectInPieces<R>(ElementPieces(root), collect);
}

// collect(element) for each element, on a few threads; the results in the elements' order. For
// reads of separate subtrees (the tracks of a song, say).
template <class F>
auto collectPerElement(const std::vector<XMLElement>& elements, F&& collect)
{
    using Result = decltype(collect(elements.front()));
    // std::vector<bool> packs its values into shared words, which threads cannot write apart.
    static_assert(!std::is_same_v<Result, bool>, "return a char instead of a bool");
    std::vector<Result> results(elements.size());
    // A song's two or three loose lanes are read sooner than threads start.
    tressom::forEachIndexInParallel(elements.size(), elements.size() < 4 ? 1 : tressom::treeWalkThreads(),
                                    [&](size_t i) { results[i] = collect(elements[i]); });
    return results;
}

template <class F>
void ElementPieces::walkOutside(bool after, F& visit) const
{
    // Pre-order over the whole tree without the track list's children: before reaching the track
    // list for the first piece, after leaving it for the last.
    bool past = false;
    pugi::xml_node node = m_root;
    while (node) {
        if (node.type() == pugi::node_element && past == after)
            visit(XMLElement(node));
        if (node == m_split) {
            if (!after)
                return;
            past = true;
        } else if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node != m_root && !node.next_sibling())
            node = node.parent();
        node = node == m_root ? pugi::xml_node() : node.next_sibling();
    }
}

template <class F>
void ElementPieces::forEachElement(size_t piece, F&& visit) const
{
    if (!m_root)
        return;
    if (piece == 0 || piece == size() - 1) {
        // Without a track list the first piece is the whole tree and the last is empty.
        if (m_split || piece == 0)
            walkOutside(piece != 0, visit);
        return;
    }
    const pugi::xml_node end = piece < m_runs.size() ? m_runs[piece] : pugi::xml_node();
    for (pugi::xml_node node = m_runs[piece - 1]; node && node != end; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        const XMLElement track(node);
        visit(track);
        track.forEachElement([&](const XMLElement& e) { visit(e); });
    }
}

// A value to write once the reading threads are done: writes allocate from the document.
struct AttributeEdit {
    pugi::xml_attribute attribute;
    std::string value;
};

void applyAttributeEdits(const std::vector<AttributeEdit>& edits);
