/*
 * Runs the playback tool on sets written to a temporary folder and checks what a caller sees: the
 * exit code, the printed report and the error text. Both tests go through runTool, one with a
 * valid set and the other with damaged, absent or foreign input. Between them they pin exit code 0
 * for a clean report, 1 for a report with notes and 2 when there is nothing to report on.
 */
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"
#include "support/TreeFingerprint.h"
#include "support/PlaybackToolRun.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::ToolRun;

ToolRun runTool(const QStringList& arguments)
{
    return testsupport::runPlaybackTool(arguments, 60000);
}

} // namespace

TEST(PlaybackTool, PrintsASetAndLeavesItAlone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    testsupport::LiveSetBuilder set;
    set.tempo(100).tempoEvent(0, 100).tempoEvent(32, 140);
    const int64_t band = set.group("Band").routedTo("AudioOut/Main", "Main").id;
    testsupport::ClipSpec clip = testsupport::ClipSpec::spanning(0, 16, "Riff");
    clip.path = "/samples/riff.wav";
    clip.loopOn = true;
    set.audio("Guitar", band).withClip(clip);
    const QString path = set.write(tmp.filePath(QStringLiteral("Set.als")));
    // Taken after the set is written and before the tool runs, so the comparison at the end covers
    // just what the tool did to the folder.
    const auto before = testsupport::fingerprint(tmp.path());

    const ToolRun run = runTool({ path });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Tempo: beat 0 (bar 1) 100 BPM; beat 32 (bar 9) 140 BPM;"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("AudioTrack \"Guitar\": output Group \"Band\""))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("to Main via \"Band\""))) << run.out.toStdString();
    // The tempo ramps between its events instead of stepping: 100 to 140 BPM over 32 beats is 120
    // at beat 16, so the clip ends at 60 × 32/40 × ln(120/100) = 8.751 s. A steady 100 BPM would
    // give 9.6 s.
    EXPECT_TRUE(run.out.contains(QStringLiteral("beats 0–16 (0.000–8.751 s, bar 1) \"Riff\" loop 0–16 from 0 \"/samples/riff.wav\"")))
        << run.out.toStdString();
    EXPECT_EQ(testsupport::fingerprint(tmp.path()), before);
}

TEST(PlaybackTool, ExitsOneWithNotesAndTwoOnUnreadableInput)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    testsupport::LiveSetBuilder set;
    testsupport::ClipSpec clip = testsupport::ClipSpec::spanning(0, 16, "Riff");
    clip.path = "/samples/riff.wav";
    set.audio("Guitar").withClip(clip);
    std::string xml = set.xml();
    const size_t at = xml.find("<CurrentEnd Value=\"16\"");
    ASSERT_NE(at, std::string::npos);
    // 22 is the length of the text searched for, closing quote included, so the rest of the tag
    // survives and just the number is unreadable.
    xml.replace(at, 22, "<CurrentEnd Value=\"nan\"");
    const QString bad = testsupport::writeGzip(tmp.filePath(QStringLiteral("Bad.als")), xml);
    const ToolRun noted = runTool({ bad });
    EXPECT_EQ(noted.exitCode, 1);
    EXPECT_TRUE(noted.out.contains(QStringLiteral("track Guitar, clip \"Riff\": CurrentEnd \"nan\" is unreadable"))) << noted.out.toStdString();

    const ToolRun missing = runTool({ tmp.filePath(QStringLiteral("Gone.als")) });
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Gone.als: no such file"))) << missing.err.toStdString();
    EXPECT_EQ(missing.err.count(QLatin1Char('\n')), 1);

    const QString text = testsupport::writeBytes(tmp.filePath(QStringLiteral("Text.als")), "plain text");
    const ToolRun notGzip = runTool({ text });
    EXPECT_EQ(notGzip.exitCode, 2);
    EXPECT_TRUE(notGzip.err.contains(QStringLiteral("Text.als: "))) << notGzip.err.toStdString();
    EXPECT_TRUE(notGzip.out.isEmpty());

    EXPECT_EQ(runTool({}).exitCode, 2);
}
