// Sets saved by Live 10 and later come back from a load and save byte for byte, Windows line
// ends included; edits of such a set keep its line ends; sets the merge builds read back as
// they were written.
#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

namespace {

// Every set of the shared folder, or one empty entry that skips when the folder is absent.
std::vector<std::string> realSets()
{
    std::vector<std::string> found;
    const QString folder = testsupport::realSetsFolder();
    if (!folder.isEmpty()) {
        QDirIterator it(folder, { "*.als" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.push_back(QDir(folder).relativeFilePath(it.next()).toStdString());
    }
    std::sort(found.begin(), found.end());
    if (found.empty())
        found.emplace_back();
    return found;
}

// Live writes "MajorVersion" 5 for every release since 10; its minor version starts with the release.
int liveRelease(const ALSDocument& doc)
{
    const std::string minor = doc.rootAttribute("MinorVersion").value_or("");
    return std::atoi(minor.c_str());
}

class RealSetBytes : public testing::TestWithParam<std::string> {
protected:
    QString path() const { return QDir(testsupport::realSetsFolder()).filePath(QString::fromStdString(GetParam())); }
};

TEST_P(RealSetBytes, LoadAndSaveGiveBackTheSameXml)
{
    if (GetParam().empty())
        GTEST_SKIP() << "no real sets here";
    ALSDocument doc(path());
    if (liveRelease(doc) < 10)
        GTEST_SKIP() << "written by Live 9 or older";
    QTemporaryDir tmp;
    const QString out = tmp.filePath("saved.als");
    doc.save(out);
    const std::string input = testsupport::readGzip(path());
    const std::string saved = testsupport::readGzip(out);
    // The first difference, not two multi-megabyte texts.
    const auto [at, _] = std::mismatch(saved.begin(), saved.end(), input.begin(), input.end());
    const size_t offset = size_t(at - saved.begin());
    EXPECT_TRUE(offset == saved.size() && offset == input.size()) << "first difference at " << offset << ": saved \""
                                    << saved.substr(offset > 40 ? offset - 40 : 0, 80) << "\" read \""
                                    << input.substr(offset > 40 ? offset - 40 : 0, 80) << "\"";
}

TEST_P(RealSetBytes, EditsKeepTheLineEndsOfTheSet)
{
    if (GetParam().empty())
        GTEST_SKIP() << "no real sets here";
    ALSDocument doc(path());
    const bool crlf = testsupport::readGzip(path()).find("\r\n") != std::string::npos;
    // An added track, indented with the LF the tree holds, is written in the set's line ends.
    XMLElement tracks = doc.liveSet().firstChild("Tracks");
    ASSERT_FALSE(tracks.childElements().empty());
    XMLElement first = tracks.childElements().front();
    XMLElement copy = doc.copyIn(first);
    copy.setAttribute("Id", "987654");
    copy.setAttribute("Note", "\"quoted\"\nline");
    tracks.node().insert_move_before(copy.node(), first.node());
    tracks.node().insert_child_before(pugi::node_pcdata, first.node()).set_value("\n\t\t\t");
    QTemporaryDir tmp;
    doc.save(tmp.filePath("edited.als"));
    const std::string saved = testsupport::readGzip(tmp.filePath("edited.als"));

    size_t bare = 0, windows = 0;
    for (size_t i = saved.find('\n'); i != std::string::npos; i = saved.find('\n', i + 1))
        ++(i > 0 && saved[i - 1] == '\r' ? windows : bare);
    EXPECT_EQ(crlf ? bare : windows, 0u);
    EXPECT_NE(saved.find("Note=\"&quot;quoted&quot;&#x0A;line\""), std::string::npos);
    ALSDocument reread(tmp.filePath("edited.als"));
    EXPECT_EQ(reread.liveSet().firstChild("Tracks").childElements().size(), tracks.childElements().size());
}

// Built from made-up songs, and from Live's own sets (Windows line ends among them) when present,
// onto the shipped template and without one.
TEST(BuiltSets, ReadBackAsTheyWereWritten)
{
    const QString realSets = testsupport::realSetsFolder();
    for (bool withTemplate : { false, true }) {
        testsupport::MergeRun run(true);
        ALSMerger::MergeRequest r;
        r.liveVersion = LiveVersion::live12;
        r.routing = OutputRouting::standard();
        if (withTemplate)
            r.templatePath = ZelkCore::requiredResource(QStringLiteral("SetTemplate.als"));
        for (int i = 0; i < 2; ++i) {
            testsupport::LiveSetBuilder song;
            song.audio("Click").withClip(testsupport::ClipSpec::at(0, 16));
            song.midi("Keys \"Rhodes\" & <Wurli>").withClip(testsupport::ClipSpec::at(0, 16));
            song.locator(0, "Verse").locator(8, "Chorus");
            const QString name = QStringLiteral("Song %1").arg(i + 1);
            r.songs.push_back(ALSMerger::SongSpec(run.write(song, name), 0, name, std::nullopt, SongTransition::gap(1)));
        }
        if (!realSets.isEmpty())
            for (const char* name : { "live12/clips.als", "live12/tempo_automation.als" })
                r.songs.push_back(ALSMerger::SongSpec(QDir(realSets).filePath(name), 0, QString::fromLatin1(name), std::nullopt,
                                                      SongTransition::gap(1)));
        SCOPED_TRACE(withTemplate ? "on the template" : "without template");
        run.merge(r);

        const std::string written = testsupport::readGzip(run.output());
        auto built = ALSDocument::load(run.output());
        EXPECT_TRUE(built->xmlText() == written);
        EXPECT_TRUE(ALSDocument::fromXMLText(written)->xmlText() == written);
        // One line end throughout, whatever the songs were saved with.
        const bool crlf = written.find("\r\n") != std::string::npos;
        EXPECT_EQ(crlf, built->layout().crlf);
        if (!crlf)
            EXPECT_EQ(written.find('\r'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(RealSets, RealSetBytes, testing::ValuesIn(realSets()), [](const auto& info) {
    std::string name = info.param.empty() ? "none" : info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

} // namespace
