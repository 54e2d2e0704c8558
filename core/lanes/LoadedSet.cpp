/*
 * Holds the one document that the lane-writing members edit; both constructors leave the pointer
 * non-null, because doc() dereferences it without a check.
 */
#include "lanes/LoadedSet.h"

namespace TemplateSongBuilder {

LoadedSet::LoadedSet(const QString& path)
    : m_doc(std::make_unique<ALSDocument>(path))
{
}

LoadedSet::LoadedSet(std::unique_ptr<ALSDocument> doc)
    : m_doc(std::move(doc))
{
    if (!m_doc)
        m_doc = std::make_unique<ALSDocument>();
}

XMLElement LoadedSet::trackNamed(const QString& name) const
{
    return TemplateSongBuilder::trackNamed(m_doc->root(), name);
}

} // namespace TemplateSongBuilder
