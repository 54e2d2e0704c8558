#include "document/ElementPieces.h"

ElementPieces::ElementPieces(const XMLElement& root) : m_root(root.node())
{
    if (!m_root)
        return;
    m_split = m_root.child("LiveSet").child("Tracks");
    if (!m_split)
        m_split = m_root.child("Tracks");
    for (pugi::xml_node child = m_split.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            m_tracks.push_back(child);
}
