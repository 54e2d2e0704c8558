#pragma once
// The failures of the writers that fill a set's control tracks from the clip template.
#include <QString>
#include <stdexcept>

namespace TemplateSongBuilder {

class BuildError : public std::runtime_error {
public:
    enum class Kind { trackNotFound, clipContainerNotFound, badClipXML };

    static BuildError trackNotFound(const QString& trackName) { return BuildError(Kind::trackNotFound, trackName); }
    static BuildError clipContainerNotFound(const QString& trackName) { return BuildError(Kind::clipContainerNotFound, trackName); }
    static BuildError badClipXML() { return BuildError(Kind::badClipXML, QString()); }

    Kind kind() const { return m_kind; }
    // The track (or clip) name the error carries; empty for badClipXML.
    const QString& trackName() const { return m_trackName; }
    // The text shown to the user.
    QString description() const;

    friend bool operator==(const BuildError& a, const BuildError& b) { return a.m_kind == b.m_kind && a.m_trackName == b.m_trackName; }

private:
    BuildError(Kind kind, const QString& trackName);
    static QString describe(Kind kind, const QString& trackName);

    Kind m_kind;
    QString m_trackName;
};

} // namespace TemplateSongBuilder
