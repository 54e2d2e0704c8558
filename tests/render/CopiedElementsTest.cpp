/*
 * Runs finishWorkFile on a small set parsed from text, then reads back the NextPointeeId and the
 * path of the one file reference. Each case swaps in its own FileRef and starting NextPointeeId,
 * while the track and the clip around it keep the Ids 7 and 42.
 */
#include "render/CopiedElements.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// finishWorkFile searches the Ids once for the references and NextPointeeId; an older reference
// it rebuilds loses its children, so NextPointeeId must follow the Ids left after that.
TEST(FinishWorkFile, RaisesNextPointeeIdAboveTheIdsLeftAfterTheReferences)
{
    struct Case {
        const char* what;
        const char* next;
        const char* fileRef;
        std::string expectedNext;
        std::string expectedPath;
    };
    // Outside the FileRef the highest Id is 42, so a start of 1 rises to 43, and 500 is already
    // above it. In the older layout Id 900 goes away with the rebuilt reference; counting it would
    // give 901.
    const std::vector<Case> cases {
        { "current layout", "1", R"(<FileRef><RelativePathType Value="0"/><RelativePath Value=""/><Path Value="/s/a.wav"/></FileRef>)",
            "43", "/s/a.wav" },
        { "a promise above every Id stays", "500",
            R"(<FileRef><RelativePathType Value="0"/><RelativePath Value=""/><Path Value="/s/a.wav"/></FileRef>)", "500", "/s/a.wav" },
        { "older layout holding the highest Id", "1",
            R"(<FileRef><HasRelativePath Value="true"/><RelativePathType Value="1"/><RelativePath><RelativePathElement Id="900" Dir="Samples"/></RelativePath><Name Value="a.wav"/></FileRef>)",
            "43", "/Samples/a.wav" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string xml = std::string(R"(<Ableton><LiveSet><NextPointeeId Value=")") + c.next
            + R"("/><Tracks><AudioTrack Id="7"><AudioClip Id="42"><SampleRef>)" + c.fileRef
            + R"(</SampleRef></AudioClip></AudioTrack></Tracks></LiveSet></Ableton>)";
        std::unique_ptr<ALSDocument> doc = ALSDocument::fromXMLText(xml);

        ArrangementRenderer::finishWorkFile(doc->root(), dir.filePath("Song.als"));

        EXPECT_EQ(doc->liveSet().value("NextPointeeId"), c.expectedNext);
        const std::string path = doc->root().firstDescendant("FileRef").value("Path").value_or("");
        // Only the end is compared: the older reference names just Samples and a.wav, so the test
        // data does not fix the front of its path.
        EXPECT_TRUE(QString::fromStdString(path).endsWith(QString::fromUtf8(c.expectedPath))) << path;
    }
}

} // namespace
