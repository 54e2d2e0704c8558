/*
 * Checks where the importer looks for its template files and how it writes track names. The lookup
 * tests use a temporary folder, set as the resource bundle before each test body and cleared after
 * it. The naming test works on parsed XML text and needs no files.
 */
#include "document/ALSDocument.h"
#include "document/TemplateResources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Points the resource lookup at a temporary bundle holding the given files.
class ImporterResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ZelkCore::setResourceBundleOverride(dir.path());
    }
    void TearDown() override { ZelkCore::setResourceBundleOverride(QString()); }
    QString add(const char* name)
    {
        QFile f(QDir(dir.path()).filePath(QString::fromUtf8(name)));
        // Opening for writing creates the file; it stays empty, since the tests compare paths
        // only.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ImporterResources, TemplateLocations)
{
    const QString tracks = add("TracksTemplate.als");
    const QString skeleton12 = add("Skeleton.als");
    const QString skeleton11 = add("Skeleton11.als");
    EXPECT_EQ(MultiTracksImporter::tracksTemplateURL(), tracks);
    EXPECT_EQ(MultiTracksImporter::skeletonURL(LiveVersion::live12), skeleton12);
    EXPECT_EQ(MultiTracksImporter::skeletonURL(LiveVersion::live11), skeleton11);
}

TEST_F(ImporterResources, MissingTemplatesStopTheProcess)
{
    // In this style the child process runs the binary again and repeats the test up to the death
    // statement, fixture included.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With this file present, the second check shows that live11 does not fall back on the other
    // skeleton.
    add("Skeleton.als");
    EXPECT_DEATH(MultiTracksImporter::tracksTemplateURL(), "ZelkCore bundle is missing its TracksTemplate\\.als resource\\.");
    EXPECT_DEATH(MultiTracksImporter::skeletonURL(LiveVersion::live11), "ZelkCore bundle is missing its Skeleton11\\.als resource\\.");
}

TEST(MultiTracksTrackName, SetsExistingNameElementsOnly)
{
    auto doc = ALSDocument::fromXMLText(R"(<Tracks>
        <AudioTrack Id="1"><Name><EffectiveName Value="Old"/><UserName/></Name></AudioTrack>
        <AudioTrack Id="2"><Name><UserName Value="x"/></Name></AudioTrack>
        <AudioTrack Id="3"/>
    </Tracks>)");
    auto tracks = doc->root().children("AudioTrack");
    ASSERT_EQ(tracks.size(), 3u);
    // The ampersand must be escaped in XML, and U+0001 is not allowed there at all; the expected
    // names lack it.
    for (const XMLElement& t : tracks)
        MultiTracksImporter::setTrackName(t, QStringLiteral("Bass & \"Keys\"\u0001"));

    EXPECT_EQ(tracks[0].value("Name/EffectiveName"), "Bass & \"Keys\"");
    EXPECT_EQ(tracks[0].value("Name/UserName"), "Bass & \"Keys\"");
    EXPECT_FALSE(tracks[1].element("Name/EffectiveName"));
    EXPECT_EQ(tracks[1].value("Name/UserName"), "Bass & \"Keys\"");
    EXPECT_FALSE(tracks[2].firstChild("Name"));
    // The set still parses after writing.
    EXPECT_NO_THROW(ALSDocument::fromXMLText(doc->xmlText()));
}
