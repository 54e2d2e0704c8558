#include "document/ElementPieces.h"

#include <algorithm>
#include <cstring>

ElementPieces::ElementPieces(const XMLElement& root) : m_root(root.node())
{
    if (!m_root)
        return;
    if (std::strcmp(m_root.name(), "Tracks") == 0)
        m_split = m_root;
    else
        m_split = m_root.child("LiveSet").child("Tracks");
    if (!m_split)
        m_split = m_root.child("Tracks");
    std::vector<pugi::xml_node> tracks;
    for (pugi::xml_node child = m_split.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            tracks.push_back(child);
    // About four runs a thread: enough for threads to even out, few enough that each run's
    // results grow in a few large steps rather than thousands of small ones, each an allocation.
    const size_t runs = std::max<size_t>(1, 4 * tressom::treeWalkThreads());
    const size_t perRun = std::max<size_t>(1, (tracks.size() + runs - 1) / runs);
    for (size_t i = 0; i < tracks.size(); i += perRun)
        m_runs.push_back(tracks[i]);
}

std::vector<XMLElement> ElementPieces::splitPath() const
{
    std::vector<XMLElement> path;
    for (pugi::xml_node node = m_split; node; node = node == m_root ? pugi::xml_node() : node.parent())
        path.insert(path.begin(), XMLElement(node));
    return path;
}

void applyAttributeEdits(const std::vector<AttributeEdit>& edits)
{
    for (const AttributeEdit& edit : edits)
        pugi::xml_attribute(edit.attribute).set_value(edit.value.c_str(), edit.value.size());
}
