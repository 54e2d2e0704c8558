/*
 * Checks how the file references of a set are turned into absolute paths. The rewriting tests lay
 * out a project folder on disk, parse a small FileRef, run rewriteFileRefs with the path of the
 * set and read the children back. The relative type decides the base folder: 3 means the project
 * root found by projectRoot, 1 the folder of the set. References in the current layout change only
 * when their file is found, while the older layout is rebuilt in any case.
 */
#include "document/ALSDocument.h"
#include "merger/SampleRefs.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ALSMerger;

namespace {

// A project folder that exists on disk for as long as the object lives, since QTemporaryDir
// deletes its contents when destroyed. The set lies one level below the root, so the project
// folder and the set folder give different paths.
struct Project {
    QTemporaryDir tmp;
    QString root; // ".../Song Project"
    QString set;  // ".../Song Project/Sets/Song.als"

    explicit Project(bool marker)
    {
        root = tmp.path() + "/Song Project";
        QDir().mkpath(root + "/Sets");
        QDir().mkpath(root + "/Samples/Imported");
        // This folder is what marks a project root; without it the search from the set finds none.
        if (marker)
            QDir().mkpath(root + "/Ableton Project Info");
        set = root + "/Sets/Song.als";
        testsupport::writeBytes(set, "x");
    }
    QString file(const QString& relative, const QByteArray& bytes = "1234")
    {
        return testsupport::writeBytes(root + "/" + relative, bytes);
    }
};

// The defaults are chosen to differ from any real result: the path "/old" shows whether Path was
// rewritten, and size 99 is not the 4 bytes that Project::file writes by default.
std::string fileRefXml(const std::string& type, const std::string& relative, const std::string& path = "/old")
{
    return "<R><FileRef><RelativePathType Value=\"" + type + "\"/><RelativePath Value=\"" + relative
        + "\"/><Path Value=\"" + path + "\"/><Type Value=\"1\"/><OriginalFileSize Value=\"99\"/></FileRef></R>";
}

// A missing child or Value gives a marker text, which keeps it apart from a Value that is present
// but empty.
std::string child(const XMLElement& fileRef, const char* name)
{
    return fileRef.firstChild(name).attributeValue("Value").value_or("<none>");
}

} // namespace

TEST(SampleRefs, ProjectRoot)
{
    Project withMarker(true);
    EXPECT_EQ(projectRoot(withMarker.set), withMarker.root);
    Project without(false);
    // With no marker folder the root falls back to the folder holding the set, here Sets.
    EXPECT_EQ(projectRoot(without.set), without.root + "/Sets");
    EXPECT_EQ(projectRoot("/Song.als"), "/");
}

TEST(SampleRefs, ProjectRelativeReferenceBecomesAbsolute)
{
    Project p(true);
    QString kick = p.file("Samples/Imported/kick.wav");
    // The second spelling has a doubled slash and a "./" step; both must give the same clean path.
    for (const char* relative : { "Samples/Imported/kick.wav", "Samples//Imported/./kick.wav" }) {
        auto doc = ALSDocument::fromXMLText(fileRefXml("3", relative));
        rewriteFileRefs(doc->root(), p.set);
        XMLElement ref = doc->root().firstChild("FileRef");
        // Once resolved, the reference no longer depends on a project: type 3 becomes 0 and the
        // relative path is emptied, leaving Path alone to name the file.
        EXPECT_EQ(child(ref, "RelativePathType"), "0");
        EXPECT_EQ(child(ref, "RelativePath"), "");
        EXPECT_EQ(child(ref, "Path"), kick.toStdString());
        // Size, type and the rest stay.
        EXPECT_EQ(child(ref, "OriginalFileSize"), "99");
        EXPECT_EQ(child(ref, "Type"), "1");
    }
}

TEST(SampleRefs, WithoutProjectMarkerResolvesAgainstTheSetFolder)
{
    Project p(false);
    // The same relative path exists under the root and under Sets, so the result shows which base
    // was used and not merely which file was there.
    p.file("Samples/Imported/kick.wav");
    QString inSets = p.file("Sets/Samples/Imported/kick.wav");
    auto doc = ALSDocument::fromXMLText(fileRefXml("3", "Samples/Imported/kick.wav"));
    rewriteFileRefs(doc->root(), p.set);
    EXPECT_EQ(child(doc->root().firstChild("FileRef"), "Path"), inSets.toStdString());
}

TEST(SampleRefs, SetRelativeReferenceKeepsItsRelativePath)
{
    Project p(true);
    QString pad = p.file("Audio/pad.wav");
    auto doc = ALSDocument::fromXMLText(fileRefXml("1", "../Audio/pad.wav"));
    rewriteFileRefs(doc->root(), p.set);
    XMLElement ref = doc->root().firstChild("FileRef");
    // Sets/../Audio/pad.wav is reduced to Audio/pad.wav under the root. Unlike type 3, type 1
    // keeps its type and relative text, and only Path is new.
    EXPECT_EQ(child(ref, "Path"), pad.toStdString());
    EXPECT_EQ(child(ref, "RelativePathType"), "1");
    EXPECT_EQ(child(ref, "RelativePath"), "../Audio/pad.wav");
}

TEST(SampleRefs, UnresolvableReferencesStayUnchanged)
{
    Project p(true);
    p.file("Samples/a.wav");
    // Four reasons to leave a reference alone: a type other than 1 or 3 although the file exists,
    // a file that is not there, an empty relative path, and no type at all. Comparing the whole
    // text catches any stray edit.
    for (const std::string& xml : { fileRefXml("2", "Samples/a.wav"), fileRefXml("3", "Samples/missing.wav"),
                                    fileRefXml("1", ""), std::string("<R><FileRef><RelativePath Value=\"Samples/a.wav\"/></FileRef></R>") }) {
        auto doc = ALSDocument::fromXMLText(xml);
        std::string before = doc->xmlText();
        rewriteFileRefs(doc->root(), p.set);
        EXPECT_EQ(doc->xmlText(), before);
    }
}

TEST(SampleRefs, MissingPathChildIsAppended)
{
    Project p(true);
    QString a = p.file("Sets/a.wav");
    auto doc = ALSDocument::fromXMLText(R"(<R><FileRef><RelativePathType Value="1"/><RelativePath Value="a.wav"/><OriginalCrc Value="5"/></FileRef></R>)");
    rewriteFileRefs(doc->root(), p.set);
    XMLElement ref = doc->root().firstChild("FileRef");
    // The new Path goes after the children already there, behind OriginalCrc.
    EXPECT_TRUE(ref.childElements().back().is("Path"));
    EXPECT_EQ(child(ref, "Path"), a.toStdString());
}

TEST(SampleRefs, OlderLayoutIsRebuilt)
{
    Project p(true);
    // The folder is split into elements and the file name stands apart in Name. The element with
    // an empty Dir is skipped, so the parts join to Samples/Imported/kick.wav.
    auto doc = ALSDocument::fromXMLText(R"(<R><FileRef><HasRelativePath Value="true"/><RelativePathType Value="1"/>
        <RelativePath><RelativePathElement Dir="Samples"/><RelativePathElement Dir=""/><RelativePathElement Dir="Imported"/></RelativePath>
        <Name Value="kick.wav"/><Type Value="1"/></FileRef></R>)");
    rewriteFileRefs(doc->root(), p.set);
    XMLElement ref = doc->root().firstChild("FileRef");
    std::vector<std::string> names;
    for (const XMLElement& c : ref.childElements())
        names.push_back(c.name());
    // The rebuilt reference has a fixed set of children in a fixed order; HasRelativePath and Name
    // are gone.
    EXPECT_EQ(names, (std::vector<std::string> { "RelativePathType", "RelativePath", "Path", "Type", "LivePackName", "LivePackId", "OriginalFileSize", "OriginalCrc", "SourceHint" }));
    EXPECT_EQ(child(ref, "RelativePathType"), "1");
    EXPECT_EQ(child(ref, "RelativePath"), "Samples/Imported/kick.wav");
    EXPECT_EQ(child(ref, "Path"), (p.root + "/Sets/Samples/Imported/kick.wav").toStdString());
    EXPECT_EQ(child(ref, "Type"), "2");
    // No kick.wav was written to disk, so the size is 0, yet Path is still filled in.
    EXPECT_EQ(child(ref, "OriginalFileSize"), "0");
    EXPECT_EQ(child(ref, "OriginalCrc"), "0");
}

TEST(SampleRefs, OlderLayoutDefaultsAndSizes)
{
    Project p(true);
    p.file("Sets/Audio/loop.wav", QByteArray(1234, 'x'));
    // No type is given, so 1 is assumed, and RelativePath holds the folder as a plain Value that
    // is joined with Name. The size is read from the file on disk, 1234 bytes.
    auto doc = ALSDocument::fromXMLText(R"(<R><FileRef><Name Value="loop.wav"/><RelativePath Value="Audio"/></FileRef></R>)");
    rewriteFileRefs(doc->root(), p.set);
    XMLElement ref = doc->root().firstChild("FileRef");
    EXPECT_EQ(child(ref, "RelativePathType"), "1");
    EXPECT_EQ(child(ref, "OriginalFileSize"), "1234");
    EXPECT_EQ(child(ref, "Path"), (p.root + "/Sets/Audio/loop.wav").toStdString());
}

TEST(SampleRefs, OlderProjectRelativeReferenceUsesTheProjectFolder)
{
    // Project-relative means the project folder, in the older layout as in the current one.
    Project p(true);
    QString kick = p.file("Samples/kick.wav", QByteArray(10, 'x'));
    auto doc = ALSDocument::fromXMLText(R"(<R><FileRef><HasRelativePath Value="true"/><RelativePathType Value="3"/>
        <RelativePath><RelativePathElement Dir="Samples"/></RelativePath><Name Value="kick.wav"/></FileRef></R>)");
    rewriteFileRefs(doc->root(), p.set);
    XMLElement ref = doc->root().firstChild("FileRef");
    EXPECT_EQ(child(ref, "Path"), kick.toStdString());
    EXPECT_EQ(child(ref, "OriginalFileSize"), "10");
    // The type stays 3 here, whereas a current-layout reference of type 3 is turned into 0.
    EXPECT_EQ(child(ref, "RelativePathType"), "3");
}
