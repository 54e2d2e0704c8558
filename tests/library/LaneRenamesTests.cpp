// Renaming a lane across the song sets of a running order, with a ".bak" of each set rewritten.
#include "library/LaneRenames.h"

#include "document/ALSDocument.h"
#include "document/TrackLookup.h"
#include "library/SongBackup.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>

using testsupport::fileBytes;
using testsupport::LiveSetBuilder;

namespace {

// Kind and name of every track of a set file.
QStringList tracksOf(const QString& set)
{
    QStringList out;
    ALSDocument doc(set);
    // Grouped tracks are siblings of their group under Tracks, so one flat pass lists them all in
    // file order.
    for (const XMLElement& track : doc.liveSet().firstChild("Tracks").childElements())
        out << QString::fromUtf8(track.name()) + QLatin1Char(':') + TemplateSongBuilder::trackName(track);
    return out;
}

// Four sets with different reasons to be rewritten or left alone: Alpha differs in case or track
// kind, Bravo has two matches, Broken cannot be read, and Delta has no such lane. `before` holds
// their original bytes under the same indexes as `sets`.
class LaneRenamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LiveSetBuilder alpha;
        alpha.midi("SONG TITLE");
        alpha.audio("Song Title");
        LiveSetBuilder bravo;
        bravo.midi("Song Title");
        bravo.group("G").id = 30;
        // Lies inside group 30 and carries a user name as well, so a rename has to reach both the
        // nesting and the second name field.
        bravo.midi("Song Title", 30).withUserName("Song Title");
        bravo.midi("song title");
        LiveSetBuilder delta;
        delta.midi("CLICK");
        sets = { alpha.write(dir.filePath("Alpha.als")), bravo.write(dir.filePath("Bravo.als")),
            testsupport::writeBytes(dir.filePath("Broken.als"), "not gzip"), delta.write(dir.filePath("Delta.als")) };
        for (const QString& set : sets)
            before << fileBytes(set);
    }
    // The copy fault is static state and would hit the backups of later tests.
    void TearDown() override { SongBackup::setCopyFault(std::nullopt); }

    QTemporaryDir dir;
    QStringList sets;
    QList<QByteArray> before;
};

TEST_F(LaneRenamesTest, RewritesOnlyTheSetsThatMatch)
{
    // The result counts rewritten sets, not tracks: Bravo has two matching tracks and still counts
    // once. The new name is trimmed before it is written.
    EXPECT_EQ(SetlistLanes::renameLanes(sets, "Song Title", "  SONG TITLE \n", "MidiTrack"), 1);
    // Both matching tracks renamed, the grouped one too; case and kind count.
    EXPECT_EQ(tracksOf(sets[1]), (QStringList { "MidiTrack:SONG TITLE", "GroupTrack:G", "MidiTrack:SONG TITLE", "MidiTrack:song title" }));
    ALSDocument bravo(sets[1]);
    // Index 2 is the grouped track; its UserName must follow the rename, not just the displayed
    // name.
    EXPECT_EQ(bravo.liveSet().firstChild("Tracks").childElements()[2].element("Name/UserName").attributeValue("Value"), "SONG TITLE");
    EXPECT_EQ(fileBytes(sets[1] + ".bak"), before[1]);
    // Sets without a match and the unreadable one stay identical byte for byte and get no backup.
    // Broken stands before Delta in the list and does not make the call fail.
    for (int i : { 0, 2, 3 }) {
        EXPECT_EQ(fileBytes(sets[i]), before[i]) << i;
        EXPECT_FALSE(QFileInfo::exists(sets[i] + ".bak")) << i;
    }

    // A second rename keeps the first backup.
    EXPECT_EQ(SetlistLanes::renameLanes(sets, "SONG TITLE", "Title", "MidiTrack"), 2);
    // Two sets count now, since Alpha's own "SONG TITLE" matches along with Bravo's renamed
    // tracks. Bravo's backup still holds the state before the first rename, while Alpha gets its
    // first backup here.
    EXPECT_EQ(fileBytes(sets[1] + ".bak"), before[1]);
    EXPECT_EQ(fileBytes(sets[0] + ".bak"), before[0]);
    EXPECT_EQ(tracksOf(sets[0]), (QStringList { "MidiTrack:Title", "AudioTrack:Song Title" }));
}

TEST_F(LaneRenamesTest, NamesThatChangeNothing)
{
    // No rewrite happens for a blank new name, a new name equal to the old one after trimming, an
    // old name in another case, or a lane of another kind: CLICK is a MIDI track.
    EXPECT_EQ(SetlistLanes::renameLanes(sets, "Song Title", "   ", "MidiTrack"), 0);
    EXPECT_EQ(SetlistLanes::renameLanes(sets, "Song Title", " Song Title ", "MidiTrack"), 0);
    EXPECT_EQ(SetlistLanes::renameLanes(sets, "SONG title", "X", "MidiTrack"), 0);
    EXPECT_EQ(SetlistLanes::renameLanes(sets, "CLICK", "Click", "AudioTrack"), 0);
    for (int i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(fileBytes(sets[i]), before[i]) << i;
        EXPECT_FALSE(QFileInfo::exists(sets[i] + ".bak")) << i;
    }
}

// A set saved as plain XML is rewritten as plain XML beside its ".bak"; a gzip set stays gzip.
TEST_F(LaneRenamesTest, APlainXmlSetStaysPlain)
{
    LiveSetBuilder plain;
    plain.midi("Song Title");
    const QString path = testsupport::writeBytes(dir.filePath("Plain.als"), QByteArray::fromStdString(plain.xml()));
    const QByteArray plainBefore = fileBytes(path);
    // Both storage forms go through one call, which shows that the form is chosen per set and not
    // for the whole list.
    EXPECT_EQ(SetlistLanes::renameLanes({ path, sets[1] }, "Song Title", "Title", "MidiTrack"), 2);
    EXPECT_EQ(fileBytes(path + ".bak"), plainBefore);
    EXPECT_TRUE(fileBytes(path).startsWith("<?xml"));
    EXPECT_EQ(ALSDocument(path).storage(), ALSDocument::Storage::plainXml);
    EXPECT_EQ(tracksOf(path), (QStringList { "MidiTrack:Title" }));
    // These two bytes are the gzip signature.
    EXPECT_TRUE(fileBytes(sets[1]).startsWith("\x1f\x8b"));
}

TEST_F(LaneRenamesTest, ASetWithoutItsBackupIsNotRewritten)
{
    LiveSetBuilder echo;
    echo.midi("Song Title");
    const QString second = echo.write(dir.filePath("Echo.als"));
    const QByteArray secondBefore = fileBytes(second);
    // The copy of Bravo dies half-way: Bravo stays as it was, without a ".bak"; Echo goes on.
    SongBackup::setCopyFault(SongBackup::CopyFault { 10, ENOSPC });
    // Only Echo counts. The fault hits one copy and is then spent, so Echo's backup succeeds.
    EXPECT_EQ(SetlistLanes::renameLanes({ sets[1], second }, "Song Title", "Title", "MidiTrack"), 1);
    EXPECT_EQ(fileBytes(sets[1]), before[1]);
    // The partial copy must be gone: a later rename keeps an existing ".bak" and would take the
    // fragment for the original.
    EXPECT_FALSE(QFileInfo::exists(sets[1] + ".bak"));
    EXPECT_EQ(tracksOf(second), (QStringList { "MidiTrack:Title" }));
    EXPECT_EQ(fileBytes(second + ".bak"), secondBefore);
}

} // namespace
