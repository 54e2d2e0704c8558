#pragma once
// Fixtures of the set readers: the XML sets under tests/fixtures/readers, loaded in memory or
// written gzipped into a folder, and a resource bundle holding the stand-in tracks template.
#include "document/ALSDocument.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <string_view>

namespace readerfixtures {

// The text of tests/fixtures/readers/<name>.xml.
std::string xml(const QString& name);
// That fixture parsed into a document.
std::unique_ptr<ALSDocument> load(const QString& name);
// Parses inline XML text.
std::unique_ptr<ALSDocument> parse(std::string_view xmlText);
// A set whose LiveSet/Tracks holds the given track elements.
std::unique_ptr<ALSDocument> setWithTracks(const std::string& tracks);
// A track element of that kind named by Name/EffectiveName, with the inner text after its name.
std::string named(const char* element, const char* name, const std::string& inner = "");
// Writes the fixture gzipped into the folder under the file name; returns its path.
QString writeSet(const QString& folder, const QString& fileName, const QString& fixtureName);

// A temporary resource bundle with the stand-in "TracksTemplate.als", made the process's
// resource bundle for the object's lifetime.
class StandInBundle {
public:
    StandInBundle();
    ~StandInBundle();
    StandInBundle(const StandInBundle&) = delete;
    StandInBundle& operator=(const StandInBundle&) = delete;
    QString path() const;
    QString tracksTemplate() const;

private:
    QTemporaryDir m_dir;
};

} // namespace readerfixtures
