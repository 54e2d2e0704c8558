// Sample references into the template project made relative to it, and the last pass before a
// song set is written.
#include "lanes/LoadedSet.h"

#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace TemplateSongBuilder;

// The relinking looks for the part "LIVE PLAYING/Tracks Template Project" in a path like this one.
// What comes before it differs from computer to computer.
const std::string kTempo = "/Users/a/Music/LIVE PLAYING/Tracks Template Project/Samples/Tempo.aif";

// A null relative leaves the RelativePath element out altogether, which is not the same as writing
// an empty one. The tests need both forms.
std::string fileRef(const char* type, const std::string& path, const char* relative = "Samples/Tempo.aif")
{
    std::string ref = std::string("<FileRef><RelativePathType Value=\"") + type + "\" />";
    if (relative)
        ref += std::string("<RelativePath Value=\"") + relative + "\" />";
    return ref + "<Path Value=\"" + path + "\" /></FileRef>";
}

// (RelativePathType, RelativePath, Path) of each FileRef.
std::vector<std::string> refs(const ALSDocument& doc)
{
    std::vector<std::string> out;
    // Absent values are shown as "-", so a missing element can be told from an empty one in the
    // expected strings.
    for (const XMLElement& ref : doc.root().descendants("FileRef"))
        out.push_back(ref.value("RelativePathType").value_or("-") + " " + ref.value("RelativePath").value_or("-") + " " + ref.value("Path").value_or("-"));
    return out;
}

TEST(TemplateSamplePaths, RelinkedThreeFoldersUp)
{
    // The first three references differ only in their type. The fourth has the template folder
    // twice in its path, the fifth has no RelativePath, the sixth lies in another project and the
    // last has no Path.
    LoadedSet set(readerfixtures::parse("<Ableton><LiveSet>" + fileRef("3", kTempo) + fileRef("1", kTempo) + fileRef("0", kTempo)
        + fileRef("3", "/x/LIVE PLAYING/Tracks Template Project/LIVE PLAYING/Tracks Template Project/Click.wav")
        + fileRef("3", kTempo, nullptr) + fileRef("3", "/Users/a/Music/Other Project/Tempo.aif")
        + "<FileRef><RelativePathType Value=\"3\" /></FileRef></LiveSet></Ableton>"));
    set.relinkSampleRef();
    // Only type 3 with a Path into the template project is changed: the type becomes 1 and the
    // relative path starts at the first "LIVE PLAYING". The doubled folder therefore stays
    // doubled. Where RelativePath is absent only the type changes, and none is added. Path itself
    // keeps its value in every row.
    EXPECT_EQ(refs(set.doc()),
        (std::vector<std::string> {
            "1 ../../../LIVE PLAYING/Tracks Template Project/Samples/Tempo.aif " + kTempo,
            "1 Samples/Tempo.aif " + kTempo,
            "0 Samples/Tempo.aif " + kTempo,
            "1 ../../../LIVE PLAYING/Tracks Template Project/LIVE PLAYING/Tracks Template Project/Click.wav "
            "/x/LIVE PLAYING/Tracks Template Project/LIVE PLAYING/Tracks Template Project/Click.wav",
            "1 - " + kTempo,
            "3 Samples/Tempo.aif /Users/a/Music/Other Project/Tempo.aif",
            "3 - -",
        }));
}

TEST(TemplateSamplePaths, WrittenByWhereTheSetLies)
{
    const std::string xml = "<Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12402\"><LiveSet>"
        + fileRef("1", "", "../../../LIVE PLAYING/Tracks Template Project/Click.wav") + fileRef("1", "", "../../../Other/x.wav")
        + fileRef("1", "", "../../LIVE PLAYING/Tracks Template Project/Click.wav") + "</LiveSet></Ableton>";
    QTemporaryDir dir;
    struct Case {
        const char* output;
        std::vector<std::string> relative;
    };
    // In "Song Project" the three steps up stay, while in "Songs" the template path loses one step
    // and becomes "../../". A path that already has two steps is not shortened again, and paths to
    // other folders are never touched.
    const Case cases[] {
        { "Song Project/Song.als", { "../../../LIVE PLAYING/Tracks Template Project/Click.wav", "../../../Other/x.wav",
                                       "../../LIVE PLAYING/Tracks Template Project/Click.wav" } },
        { "Songs/Song.als", { "../../LIVE PLAYING/Tracks Template Project/Click.wav", "../../../Other/x.wav",
                                "../../LIVE PLAYING/Tracks Template Project/Click.wav" } },
    };
    for (const Case& c : cases) {
        const QString output = dir.filePath(QString::fromUtf8(c.output));
        // The folder has to exist before the call, since writing into an absent one fails, as the
        // next test shows.
        QDir().mkpath(QFileInfo(output).path());
        LoadedSet set(readerfixtures::parse(xml));
        set.fixTemplateSamplePaths(output);
        // Loaded back from the output path, because the call both fixes the document and writes
        // it.
        const std::unique_ptr<ALSDocument> written = ALSDocument::load(output);
        std::vector<std::string> relative;
        for (const XMLElement& ref : written->root().descendants("RelativePath"))
            relative.push_back(ref.value("").value_or("-"));
        EXPECT_EQ(relative, c.relative) << c.output;
    }
}

TEST(TemplateSamplePaths, ClickGroovesClearedAndWriteFailuresReported)
{
    testsupport::ClipSpec grooved = testsupport::ClipSpec::at(0, 4);
    // Both tracks get the same groove, so a difference in the result can only come from the track.
    grooved.grooveId = 3;
    testsupport::LiveSetBuilder b;
    b.audio("Click Track").withClip(grooved);
    b.audio("Drums").withClip(grooved);
    QTemporaryDir dir;
    const QString output = dir.filePath("Song.als");
    LoadedSet set(b.document());
    set.fixTemplateSamplePaths(output);
    const std::unique_ptr<ALSDocument> written = ALSDocument::load(output);
    std::vector<std::string> grooves;
    for (const XMLElement& groove : written->root().descendants("GrooveId"))
        grooves.push_back(groove.value("").value_or("-"));
    // Only the clip of the Click Track is set to -1; the Drums keep groove 3. The values come in
    // track order.
    EXPECT_EQ(grooves, (std::vector<std::string> { "-1", "3" }));


    // A write that fails is reported; the document keeps what the passes changed.
    LoadedSet again(b.document());
    // The passes run before the write, so the exception comes after the groove was already
    // cleared. A caller that catches it holds a changed document and not the one it loaded.
    EXPECT_THROW(again.fixTemplateSamplePaths(dir.filePath("No Such Folder/Song.als")), DocumentError);
    EXPECT_EQ(again.doc().root().firstDescendant("GrooveId").value(""), "-1");
}

TEST(TemplateSamplePaths, OnDocumentRoot)
{
    LoadedSet set(readerfixtures::parse("<Ableton><LiveSet /></Ableton>"));
    // The arguments reach the callback after the root, in the order given. With 2, a text of one
    // character and 3.5 the result is 2 * 100 + 1 * 10 + 3 = 213; a wrong order or a wrong root
    // would give another number.
    const int64_t result = set.onDocumentRoot(2, QStringLiteral("x"), 3.5, [](const XMLElement& root, int a, const QString& b, double c) {
        return int64_t(root.is("Ableton") ? a * 100 + b.size() * 10 + int(c) : -1);
    });
    EXPECT_EQ(result, 213);
    LoadedSet empty(std::make_unique<ALSDocument>());
    // A document without a root never reaches the callback: the result is 0, not the 9 it would
    // return.
    EXPECT_EQ(empty.onDocumentRoot(1, 2, 3, [](const XMLElement&, int, int, int) { return int64_t(9); }), 0);
}

} // namespace
