// Which file a sample reference plays: relative path, absolute path, project search by name and
// size, in that order.
#include "document/SampleResolver.h"

#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::writeBytes;

// A song project "Song C Project" with its set one folder down, so type "1" and type "3" differ.
class ResolverFixture : public ::testing::Test {
protected:
    // The "Ableton Project Info" folder marks the project root. The set lies one level below it,
    // in Sets.
    void SetUp() override
    {
        QDir().mkpath(project() + "/Ableton Project Info");
        writeBytes(set(), "set");
    }
    QString project() const { return root.filePath("Songs/Song C Project"); }
    QString set() const { return project() + "/Sets/Song C.als"; }

    // Leaving out the size means that none is known, which is a different case from a wrong size.
    static SampleResolver::Reference ref(QString type, QString relative, QString path, std::optional<int64_t> size = std::nullopt)
    {
        return { std::move(type), std::move(relative), std::move(path), size };
    }

    // Each test gets a new folder, so files written by one test can't turn up in another's project
    // search.
    QTemporaryDir root;
};

TEST_F(ResolverFixture, TheTableOfReferences)
{
    // The same relative text fits both Kick files. Type 1 starts at the set's folder and finds
    // this one, while type 3 starts at the project folder and finds the other.
    const QString kickBeside = project() + "/Sets/Samples/Imported/Kick.wav";
    const QString kickInProject = project() + "/Samples/Imported/Kick.wav";
    const QString elsewhere = root.filePath("Elsewhere/Snare.wav");
    const QString otherRelative = project() + "/Sets/Other/Snare.wav";
    writeBytes(kickBeside, "kick beside");
    writeBytes(kickInProject, "kick in project");
    writeBytes(elsewhere, "snare elsewhere");
    writeBytes(otherRelative, "snare beside");
    writeBytes(project() + "/Audio/Hat.wav", "hat!");
    writeBytes(project() + "/Audio/Tom.wav", "tom");
    // The lengths of the contents matter here: "bass one" has 8 bytes and "bass two!" has 9, so a
    // reference with size 9 picks the second. The two Pad files both have 3 bytes and stay
    // ambiguous.
    writeBytes(project() + "/Audio/Bass.wav", "bass one");
    writeBytes(project() + "/Other/Bass.wav", "bass two!");
    writeBytes(project() + "/Audio/Pad.wav", "pad");
    writeBytes(project() + "/Other/Pad.wav", "pad");
    // The references to Ride and Crash give the right sizes, 4 and 5, so only the folders these
    // files lie in can keep them from being found.
    writeBytes(project() + "/Backup/Ride.wav", "ride");
    writeBytes(project() + "/.cache/Crash.wav", "crash");

    // The file name matches a real Kick.wav, but the folder belongs to another computer. The
    // relative path has to win before this one matters.
    const QString stale = "C:/Users/x/Music/Song C Project/Kick.wav";
    const struct Case {
        const char* name;
        SampleResolver::Reference reference;
        std::optional<QString> file;
        // Rows found by the relative path leave this out. For rows that expect no file it is never
        // compared.
        SampleResolver::Step step = SampleResolver::Step::relative;
    } cases[] = {
        { "type 1 beside the set, stale Path of another computer", ref("1", "Samples/Imported/Kick.wav", stale), kickBeside },
        { "type 3 below the project folder", ref("3", "Samples/Imported/Kick.wav", stale), kickInProject },
        { "relative names nothing, the Path exists", ref("1", "Gone/Snare.wav", elsewhere), elsewhere, SampleResolver::Step::absolute },
        { "both name nothing, one file of that name and size in the project", ref("1", "Gone/Hat.wav", "/gone/Hat.wav", 4),
            project() + "/Audio/Hat.wav", SampleResolver::Step::project },
        { "both name nothing, the project's one file has another size", ref("1", "Gone/Tom.wav", "/gone/Tom.wav", 99), std::nullopt },
        { "two files of that name, sizes tell them apart", ref("0", "", "/gone/Bass.wav", 9), project() + "/Other/Bass.wav",
            SampleResolver::Step::project },
        { "two files of that name and size", ref("0", "", "/gone/Pad.wav", 3), std::nullopt },
        { "two files of that name, no size to tell", ref("0", "", "/gone/Bass.wav"), std::nullopt },
        { "one file of that name, size 0 says nothing", ref("0", "", "/gone/Tom.wav", 0), project() + "/Audio/Tom.wav",
            SampleResolver::Step::project },
        { "relative and absolute both exist and differ: the relative one", ref("1", "Other/Snare.wav", elsewhere), otherRelative },
        { "no Path: the relative path alone", ref("1", "Other/Snare.wav", ""), otherRelative },
        { "a Windows Path is never looked up as a relative one", ref("0", "", "Audio\\Hat.wav", 4), project() + "/Audio/Hat.wav",
            SampleResolver::Step::project },
        { "empty relative text with type 1 and no Path", ref("1", "", ""), std::nullopt },
        { "climbing above the root", ref("1", "../../../../../../../../../../../../../../Kick.wav", ""), std::nullopt },
        { "a character XML cannot carry", ref("1", QString("Samples/Imported/Kick") + QChar(1) + ".wav", ""), std::nullopt },
        { "a Path with a character XML cannot carry", ref("0", "", elsewhere.left(elsewhere.size() - 4) + QChar(2) + ".wav"), std::nullopt },
        { "files in Backup and hidden folders are not searched", ref("0", "", "/gone/Ride.wav", 4), std::nullopt },
        { "hidden folders are not searched", ref("0", "", "/gone/Crash.wav", 5), std::nullopt },
        { "type 2 is no relative path of the set", ref("2", "Samples/Imported/Kick.wav", "/gone/x.wav"), std::nullopt },
    };
    // One resolver serves every row and builds its project index once, so all the files have to be
    // written before the first lookup.
    SampleResolver resolver(set());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SampleResolver::Found> found = resolver.resolve(c.reference);
        // Fatal, so the expected file is only read when there is one. The first row that gets this
        // wrong also ends the test, leaving the later rows unchecked.
        ASSERT_EQ(found.has_value(), c.file.has_value());
        if (found) {
            EXPECT_EQ(found->path, *c.file);
            // The step shows which way the file was found; the right path reached by the wrong
            // step still fails.
            EXPECT_EQ(found->step, c.step);
        }
    }
}

// A set outside any project searches its own folder; a project-relative reference is taken from
// the folder holding "Ableton Project Info".
TEST_F(ResolverFixture, TheProjectFolderIsTheOneWithProjectInfo)
{
    // The search climbs from Sets to the folder holding the project info, so the result is not the
    // set's own folder.
    SampleResolver inProject(set());
    EXPECT_EQ(inProject.projectFolder(), QDir::cleanPath(project()));
    const QString loose = root.filePath("Loose/Set.als");
    writeBytes(loose, "set");
    writeBytes(root.filePath("Loose/deep/Clap.wav"), "clap");
    SampleResolver outside(loose);
    // No folder above this set has project info, so the set's own folder stands in as the project,
    // and the type 3 reference below starts there.
    EXPECT_EQ(outside.projectFolder(), root.filePath("Loose"));
    const auto found = outside.resolve(ref("3", "deep/Clap.wav", ""));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, root.filePath("Loose/deep/Clap.wav"));
}

// Reading the texts off a FileRef, and the budget: at most two file queries per reference and one
// project index per resolver, however many references miss.
TEST_F(ResolverFixture, ReadsAFileRefAndKeepsToItsBudget)
{
    writeBytes(project() + "/Audio/Hat.wav", "hat!");
    auto document = readerfixtures::parse(R"(<FileRef><RelativePathType Value="1" /><RelativePath Value="Gone/Hat.wav" />
        <Path Value="/gone/Hat.wav" /><OriginalFileSize Value="4" /></FileRef>)");
    // Reads the texts as they stand in the element. The file name is the last part of the Path.
    const SampleResolver::Reference read = SampleResolver::Reference::of(document->root());
    EXPECT_EQ(read.type, "1");
    EXPECT_EQ(read.relative, "Gone/Hat.wav");
    EXPECT_EQ(read.path, "/gone/Hat.wav");
    EXPECT_EQ(read.size, 4);
    EXPECT_EQ(read.fileName(), "Hat.wav");

    // The counters belong to the class and keep running across resolvers, so the test compares
    // differences and not totals.
    const int64_t queries = SampleResolver::queryCount();
    const int64_t indexes = SampleResolver::indexCount();
    SampleResolver resolver(set());
    constexpr int references = 50;
    for (int i = 0; i < references; ++i) {
        const auto found = resolver.resolve(document->root());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->path, project() + "/Audio/Hat.wav");
        // A new name in every round means that an answer remembered for an earlier name can't hide
        // the cost of a miss.
        resolver.resolve(ref("1", QString("Gone/Missing %1.wav").arg(i), QString("/gone/Missing %1.wav").arg(i), 7));
    }
    // Two queries for each of the two references in a round, over 50 rounds, allow at most 200.
    EXPECT_LE(SampleResolver::queryCount() - queries, 2 * 2 * references);
    // All 100 references miss on both paths and go on to the project search, yet the project is
    // indexed exactly once.
    EXPECT_EQ(SampleResolver::indexCount() - indexes, 1);
}

} // namespace
