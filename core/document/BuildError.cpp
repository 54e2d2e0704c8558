/*
 * Builds the message for each kind of build failure. The constructor passes it to
 * std::runtime_error, so what() returns it as UTF-8, and description() builds the same text again
 * from the stored kind and name.
 */
#include "document/BuildError.h"

namespace TemplateSongBuilder {

// describe has to be static, since it runs here before the members exist.
BuildError::BuildError(Kind kind, const QString& trackName)
    : std::runtime_error(describe(kind, trackName).toStdString())
    , m_kind(kind)
    , m_trackName(trackName)
{
}

QString BuildError::description() const
{
    return describe(m_kind, m_trackName);
}

QString BuildError::describe(Kind kind, const QString& trackName)
{
    switch (kind) {
    case Kind::trackNotFound:
        return QStringLiteral("Template track \u201C") + trackName + QStringLiteral("\u201D not found.");
    case Kind::clipContainerNotFound:
        return QStringLiteral("Clip container for track \u201C") + trackName + QStringLiteral("\u201D not found.");
    case Kind::badClipXML:
        break;
    }
    return QStringLiteral("Failed to build clip XML.");
}

} // namespace TemplateSongBuilder
