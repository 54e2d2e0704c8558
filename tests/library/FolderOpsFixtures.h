/*
 * Writes small gzip-compressed sessions and sample files to disk, and turns the references of a
 * session back into comparable values. A test passes a list of Ref to writeSession, runs a folder
 * operation, and compares refsOf with the list it expects. IntroSongTest supplies a ready folder
 * tree in a temporary directory, and its FaultReset member keeps injected faults from reaching the
 * next test.
 */
#pragma once
// Song folders for the folder-operation tests: sessions written from a list of FileRefs, and the
// FileRefs read back.
#include "document/ALSDocument.h"
#include "foundation/FileMoves.h"
#include "library/HeldSession.h"
#include "library/SongFlattening.h"
#include "support/TestSupport.h"
#include "support/XmlTextWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace SongLayout {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// SessionRefs.
inline void PrintTo(const SessionRefs& r, std::ostream* os)
{
    *os << "(" << r.url.toStdString() << ", " << r.refs << ")";
}
} // namespace SongLayout

namespace folderops {

// The values of one FileRef as text. An empty path stands for a reference without a Path element,
// both when writing and when reading.
struct Ref {
    std::string type;
    std::string relative;
    std::string path;
    friend bool operator==(const Ref&, const Ref&) = default;
};

inline void PrintTo(const Ref& r, std::ostream* os)
{
    *os << "(" << r.type << ", \"" << r.relative << "\", \"" << r.path << "\")";
}

// The relative and absolute paths are escaped, so names with "&" or quotes work. The type goes in
// as it is and must be free of XML special characters.
inline std::string refXml(const Ref& r)
{
    using testsupport::xmlEscape;
    std::string xml = "<FileRef><RelativePathType Value=\"" + r.type + "\" /><RelativePath Value=\"" + xmlEscape(r.relative) + "\" />";
    if (!r.path.empty())
        xml += "<Path Value=\"" + xmlEscape(r.path) + "\" />";
    return xml + "<Type Value=\"1\" /></FileRef>";
}

// A session whose clips each hold one FileRef; `extra` goes into the LiveSet as it is.
inline std::string sessionXml(const std::vector<Ref>& refs, const std::string& extra = {})
{
    // `extra` is not escaped either: it must be well-formed XML, and FileRefs inside it are found
    // by refsOf too.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.0\">\n<LiveSet>\n";
    xml += extra;
    xml += "<Clips>\n";
    for (const Ref& r : refs)
        xml += "<AudioClip><Name Value=\"clip\" /><SampleRef>" + refXml(r) + "</SampleRef></AudioClip>\n";
    return xml + "</Clips>\n</LiveSet>\n</Ableton>\n";
}

// Creates missing parent folders first, so tests can name a deep path directly.
inline QString writeSession(const QString& path, const std::vector<Ref>& refs, const std::string& extra = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return testsupport::writeGzip(path, sessionXml(refs, extra));
}

inline QString writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return testsupport::writeBytes(path, bytes);
}

inline std::vector<Ref> refsOf(const QString& session)
{
    std::vector<Ref> out;
    ALSDocument doc(session);
    // Visits FileRefs at whatever depth they stand, not just those of clips.
    doc.root().forEachDescendant("FileRef", [&](const XMLElement& ref) {
        // A missing child and a child without a Value both read as an empty string, so a Ref
        // written without a path compares equal after reading.
        auto value = [&](const char* child) {
            const XMLElement e = ref.firstChild(child);
            return e ? e.attributeValue("Value").value_or("") : std::string();
        };
        out.push_back({ value("RelativePathType"), value("RelativePath"), value("Path") });
    });
    return out;
}

inline std::string s(const QString& text) { return text.toStdString(); }

// Clears the move layer's injected faults and the plan hook when a test ends.
struct FaultReset {
    // A destructor also runs when an assertion ends the test early. The faults and the hook are
    // set through static functions and would otherwise outlive the test.
    ~FaultReset()
    {
        tressom::FileMoves::setFaults({});
        tressom::FileMoves::setCopyFault(std::nullopt);
        SongLayout::setStageHook({});
    }
};

// Intro/Intro Project/{Ableton Project Info/, Samples/Processed/x.wav} and
// Intro/_MultiTracks/Bass.wav; each test writes Intro.als with its own references.
class IntroSongTest : public ::testing::Test {
protected:
    // Sets the path of the session but does not create it. The sample files have different
    // contents, so a test can tell them apart after a move.
    void SetUp() override
    {
        song = tmp.path() + "/Intro";
        project = song + "/Intro Project";
        session = project + "/Intro.als";
        writeFile(project + "/Ableton Project Info/Project8_1.cfg");
        writeFile(project + "/Samples/Processed/x.wav", "xx");
        writeFile(song + "/_MultiTracks/Bass.wav", "bass");
    }
    // Members are destroyed in reverse order: `reset` clears the faults before `tmp` removes the
    // tree.
    QTemporaryDir tmp;
    QString song, project, session;
    FaultReset reset;
};

} // namespace folderops
