// Sets completed with the tracks of another, and the external outputs stem tracks are routed to.
#include "songbuilder/TrackTransplant.h"

#include "document/ALSDocument.h"
#include "document/TemplateResources.h"
#include "library/SongBackup.h"
#include "songbuilder/BuilderRecords.h"
#include "support/MergeInvariants.h"
#include "support/SavedSetChecks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

// Checks which external stereo output a channel number is routed to, and how tracks named in a
// list are copied from a lending set into another set's file. The copy tests share one temporary
// directory: each passes the receiving set, the lending set, the names and the output path, then
// reads the written file back. Track names are compared in order, and two checkers report problems
// as text, so an empty string is a pass. The remaining tests look at the disk: the backup of a
// replaced file, an output left untouched after a failure, and sets saved by Live itself.
TEST(AudioOutputs, ExternalStereoPairs)
{
    // Channels count from 1 and the S number counts pairs from 0, so channel 5 gives (5 - 1) / 2 =
    // S2 and "5/6". Channel 0 falls back to the first pair. The largest value names a second
    // channel one above what int64_t can hold, so that number must not be computed in signed
    // arithmetic.
    const std::pair<int64_t, AudioOutput> cases[] {
        { 5, AudioOutput(QStringLiteral("AudioOut/External/S2"), QStringLiteral("Ext. Out"), QStringLiteral("5/6")) },
        { 1, AudioOutput(QStringLiteral("AudioOut/External/S0"), QStringLiteral("Ext. Out"), QStringLiteral("1/2")) },
        { 3, AudioOutput(QStringLiteral("AudioOut/External/S1"), QStringLiteral("Ext. Out"), QStringLiteral("3/4")) },
        { 0, AudioOutput(QStringLiteral("AudioOut/External/S0"), QStringLiteral("Ext. Out"), QStringLiteral("1/2")) },
        { std::numeric_limits<int64_t>::max(),
            AudioOutput(QStringLiteral("AudioOut/External/S4611686018427387903"), QStringLiteral("Ext. Out"),
                QStringLiteral("9223372036854775807/9223372036854775808")) },
    };
    for (const auto& [channel, expected] : cases) {
        const AudioOutput output = AudioOutput::external(channel);
        // The message adds the channel and the texts actually produced, because a failure inside
        // the loop would not say which row it came from.
        EXPECT_EQ(output, expected) << channel << ": " << output.target().toStdString() << " " << output.lower().toStdString();
    }
    EXPECT_EQ(AudioOutput::main(), AudioOutput(QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), QString()));
    EXPECT_EQ(AudioOutput::group(), AudioOutput(QStringLiteral("AudioOut/GroupTrack"), QStringLiteral("Group"), QString()));
}

class CopyMissingTracks : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes through an
    // unusable directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The track names of a set file, in order.
    static std::vector<std::string> trackNames(const QString& set)
    {
        // The set is opened again from disk, so the names are those really written and not a state
        // held in memory.
        const ALSDocument doc(set);
        std::vector<std::string> names;
        // Takes every direct child of Tracks whatever its element type. A track without a name
        // becomes "-" so that the count and the positions stay right.
        for (const XMLElement& track : doc.liveSet().firstChild("Tracks").childElements())
            names.push_back(track.value("Name/EffectiveName").value_or("-"));
        return names;
    }
    QTemporaryDir dir;
};

TEST_F(CopyMissingTracks, CompletesASetWithTheLendersTracks)
{
    // The lender has 82 scenes, the set 8: the copies come with 8 clip slots.
    const QString a = MultiTracksImporter::skeletonURL(LiveVersion::live12);
    const QString b = MultiTracksImporter::tracksTemplateURL();
    const QString out = path("Song.als");
    // CLICK is asked for twice and arrives twice. SONG TITLE, which the skeleton already has,
    // still appears once, and a name that yields no track is passed over without an error.
    copyMissingTracks(a, b, { QStringLiteral("CLICK"), QStringLiteral("+GUIDE"), QStringLiteral("CLICK"), QStringLiteral("SONG TITLE"),
                                QStringLiteral("Nowhere") }, out);

    // The copies stand in the order asked for, before the set's last track and not after it.
    EXPECT_EQ(trackNames(out), (std::vector<std::string> { "SONG TITLE", "Song", "Track", "CLICK", "+GUIDE", "CLICK", "TRACKS +G:TRACKS" }));
    EXPECT_EQ(testsupport::setFileFindings(out), "");
    EXPECT_EQ(testsupport::mergeInvariantFindings(out), "");
    // The output did not exist before the call, so there was nothing to back up.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".bak")));
}

TEST_F(CopyMissingTracks, RewritingAnExistingSetKeepsABackup)
{
    const QString out = path("Song.als");
    // Receiver and output are one path in this test, so it works on a copy; the shipped skeleton
    // must not be rewritten.
    QFile::copy(MultiTracksImporter::skeletonURL(LiveVersion::live12), out);
    // Read before the call replaces the file; the backup has to match byte for byte, not just hold
    // the same tracks.
    const QByteArray before = testsupport::fileBytes(out);
    copyMissingTracks(out, MultiTracksImporter::tracksTemplateURL(), { QStringLiteral("TEMPO") }, out);
    EXPECT_EQ(testsupport::fileBytes(out + QStringLiteral(".bak")), before);
    EXPECT_EQ(trackNames(out), (std::vector<std::string> { "SONG TITLE", "Song", "Track", "TEMPO", "TRACKS +G:TRACKS" }));
    EXPECT_EQ(testsupport::setFileFindings(out), "");
    EXPECT_EQ(testsupport::mergeInvariantFindings(out), "");
    // A leftover working file with an ordinary name would show up as a third entry. QDir sorts by
    // name by default, so the expected order is fixed.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(left, (QStringList { QStringLiteral("Song.als"), QStringLiteral("Song.als.bak") }));
}

TEST_F(CopyMissingTracks, AReadErrorWritesNothing)
{
    const QString good = MultiTracksImporter::skeletonURL(LiveVersion::live12);
    // The two leading bytes are the gzip signature, but what follows cannot be unpacked.
    const QString broken = testsupport::writeBytes(path("Broken.als"), "\x1f\x8b not a set");
    // The output starts with known bytes, so that truncating it would be noticed as well as
    // overwriting it.
    const QString out = testsupport::writeBytes(path("Out.als"), "old");
    EXPECT_THROW(copyMissingTracks(broken, good, { QStringLiteral("CLICK") }, out), DocumentError);
    EXPECT_THROW(copyMissingTracks(good, broken, { QStringLiteral("CLICK") }, out), DocumentError);
    EXPECT_THROW(copyMissingTracks(good, path("Missing.als"), { QStringLiteral("CLICK") }, out), DocumentError);
    EXPECT_EQ(testsupport::fileBytes(out), "old");
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".bak")));

    // A lender without Tracks: nothing to write either.
    const QString empty = testsupport::writeGzip(path("Empty.als"), "<Ableton><LiveSet/></Ableton>");
    // This call returns normally, yet the output does not even become a plain copy of the
    // receiving set.
    copyMissingTracks(good, empty, { QStringLiteral("CLICK") }, out);
    EXPECT_EQ(testsupport::fileBytes(out), "old");
}

// Every track of each set Live 11 or 12 saved, carried into the shipped skeleton of the same
// release (sets from elsewhere, skipped when that folder is absent). Returns and groups stay.
TEST_F(CopyMissingTracks, TracksOfSetsLiveSaved)
{
    const QString folder = testsupport::realSetsFolder();
    // GTEST_SKIP returns from the test, so the loops below do not run on an empty path.
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets";
    for (const LiveVersion version : { LiveVersion::live11, LiveVersion::live12 }) {
        // Each release has its own subfolder; a missing one lists no files and its round does
        // nothing.
        const QDir sets(QDir(folder).filePath(version == LiveVersion::live11 ? QStringLiteral("live11") : QStringLiteral("live12")));
        for (const QString& name : sets.entryList({ QStringLiteral("*.als") }, QDir::Files, QDir::Name)) {
            const QString lender = sets.filePath(name);
            const ALSDocument lenderDoc(lender);
            QStringList names;
            size_t carried = 0;
            for (const XMLElement& track : lenderDoc.liveSet().firstChild("Tracks").childElements()) {
                names << QString::fromStdString(track.value("Name/EffectiveName").value_or(""));
                // Every name is requested, but only audio and MIDI tracks count as carried. A
                // lender with three audio tracks, one MIDI track and two groups asks for six names
                // and must add four tracks. Repeated names stay in the list, one request for each
                // track.
                carried += track.is("AudioTrack") || track.is("MidiTrack") ? 1 : 0;
            }
            const QString skeleton = MultiTracksImporter::skeletonURL(version);
            // The same output path serves every lender, so from the second one on an existing file
            // is replaced.
            const QString out = path("Completed.als");
            copyMissingTracks(skeleton, lender, names, out);
            EXPECT_EQ(trackNames(out).size(), trackNames(skeleton).size() + carried) << name.toStdString();
            EXPECT_EQ(testsupport::setFileFindings(out, version), "") << name.toStdString();
            // Live 11 itself routes to AudioOut/Master; only the merge renames it.
            std::string findings = testsupport::mergeInvariantFindings(out, { version });
            const std::string master = "an output still targets AudioOut/Master\n";
            // Erases each occurrence together with its newline, so only other findings can fail
            // the comparison. The loop ends because every round shortens the text. Live 12 sets
            // get no such allowance.
            if (version == LiveVersion::live11)
                for (size_t at; (at = findings.find(master)) != std::string::npos;)
                    findings.erase(at, master.size());
            EXPECT_EQ(findings, "") << name.toStdString();
        }
    }
}

} // namespace
