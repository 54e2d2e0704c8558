#include "support/ReaderFixtures.h"

#include "support/TestSupport.h"

#include <QDir>

namespace readerfixtures {

std::string xml(const QString& name)
{
    return testsupport::readFixture(QStringLiteral("readers/") + name + QStringLiteral(".xml"));
}

std::unique_ptr<ALSDocument> load(const QString& name)
{
    return ALSDocument::fromXMLText(xml(name));
}

std::unique_ptr<ALSDocument> parse(std::string_view xmlText)
{
    return ALSDocument::fromXMLText(xmlText);
}

QString writeSet(const QString& folder, const QString& fileName, const QString& fixtureName)
{
    return testsupport::writeGzip(QDir(folder).filePath(fileName), xml(fixtureName));
}

StandInBundle::StandInBundle()
{
    writeSet(path(), QStringLiteral("TracksTemplate.als"), QStringLiteral("tracks-template"));
    ZelkCore::setResourceBundleOverride(path());
}

StandInBundle::~StandInBundle()
{
    // Runs before `m_dir` is destroyed, so the override never outlasts the folder it names.
    ZelkCore::setResourceBundleOverride(QString());
}

QString StandInBundle::path() const
{
    return m_dir.filePath(QStringLiteral("ZelkCore_ZelkCore.bundle"));
}

QString StandInBundle::tracksTemplate() const
{
    return QDir(path()).filePath(QStringLiteral("TracksTemplate.als"));
}

std::unique_ptr<ALSDocument> setWithTracks(const std::string& tracks)
{
    return parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>");
}

// The name goes into the attribute unescaped, so the caller must escape XML characters.
std::string named(const char* element, const char* name, const std::string& inner)
{
    return std::string("<") + element + "><Name><EffectiveName Value=\"" + name + "\" /></Name>" + inner + "</" + element + ">";
}

} // namespace readerfixtures
