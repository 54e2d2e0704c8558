// tressom_playback --check on a project built the way the app builds one: the set build, then
// the set card with its song copies.
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "setbuild/SetlistBuilder.h"
#include "support/GeneratedSong.h"
#include "support/TestSupport.h"
#include "support/TreeFingerprint.h"
#include "support/PlaybackToolRun.h"
#include "transfer/SetCard.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::ToolRun;

// Runs the tool once and returns its exit code with both output streams. The tests below tell
// three codes apart: 0 for no findings, 1 for silent stretches, 2 for a project that cannot be
// read.
ToolRun check(const QString& project)
{
    return testsupport::runPlaybackTool({ QStringLiteral("--check"), project });
}

// Two songs with groups and a return, the second transposed by +2 and re-cut (Verse, Intro),
// built onto a template with a return into "<tmp>/Show" with its card.
QString buildProject(const QTemporaryDir& tmp)
{
    testsupport::GeneratedSongOptions options;
    options.returns = true;
    const QString songs = tmp.filePath(QStringLiteral("Songs"));
    const testsupport::GeneratedSong one = testsupport::writeGeneratedSong(songs, QStringLiteral("One"), options);
    const testsupport::GeneratedSong two = testsupport::writeGeneratedSong(songs, QStringLiteral("Two"), options);

    testsupport::LiveSetBuilder layout;
    // Both template tracks carry one send, to match the template's single return.
    layout.midi("SONG TITLE").withSends({ testsupport::kSendOff });
    layout.returnTrack("Verb").withSends({ testsupport::kSendOff });
    const QString templatePath = layout.write(tmp.filePath(QStringLiteral("Template.als")));

    // mapIndex picks a section by its place in the song, counted from 0, and the order of the list
    // is the order played: { verse, intro } holds 1, 0.
    TemplateSongBuilder::ArrangedSection verse;
    verse.mapIndex = 1;
    TemplateSongBuilder::ArrangedSection intro;
    intro.mapIndex = 0;
    std::vector<SetItem> items {
        SetItem(Song(QUrl::fromLocalFile(one.set), QStringLiteral("One"), QStringLiteral("One"), QString()), 0,
            SongTransition::gap(1), QString(), {}, false, std::nullopt),
        SetItem(Song(QUrl::fromLocalFile(two.set), QStringLiteral("Two"), QStringLiteral("Two"), QString()), 2,
            SongTransition::gap(1), QStringLiteral("Swapped"), { verse, intro }, false, std::nullopt),
    };
    const QString project = tmp.filePath(QStringLiteral("Show"));
    QDir().mkpath(project);
    const QString output = QDir(project).filePath(QStringLiteral("Show.als"));
    const MergeOptions mergeOptions(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {},
        {}, templatePath, {}, {}, false, false, true, false);
    // The set and the card are made from the same items, so song numbers mean the same in both.
    SetlistBuilder::build(items, output, mergeOptions, std::nullopt, tmp.filePath(QStringLiteral("Work")),
        LiveVersion::live12, {}, std::nullopt);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a QString.
    EXPECT_TRUE(SetCard::writeCardFile(items, QStringLiteral("Show"), project));
    return project;
}

} // namespace

TEST(PlaybackCheck, ABuiltProjectPlaysItsSongsAndIsLeftAlone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString project = buildProject(tmp);
    // Taken before the first check and compared after it, to show that checking writes nothing
    // into the project.
    const auto before = testsupport::fingerprint(project);

    const ToolRun clean = check(project);
    EXPECT_EQ(clean.exitCode, 0) << clean.out.toStdString() << clean.err.toStdString();
    EXPECT_EQ(testsupport::fingerprint(project), before);

    // Song 1's Guitar clip deleted: its bars go silent.
    const QString set = QDir(project).filePath(QStringLiteral("Show.als"));
    std::unique_ptr<ALSDocument> document = ALSDocument::load(set);
    for (XMLElement clip : document->liveSet().descendants("AudioClip"))
        if (clip.value("Name").value_or("") == "GuitarRiff") {
            clip.parent().node().remove_child(clip.node());
            // Stopping at the first match leaves song 2's clip of that name in place, and keeps
            // the loop from going on over a changed tree.
            break;
        }
    // Song 2 re-cut as (Verse, Intro): its Bass piece of the Verse, first in its bars, deleted.
    std::vector<XMLElement> bass;
    // Tracks are collected in set order, one Bass for each song, so bass[1] is song 2's. The size
    // check below guards that index.
    for (const XMLElement& track : document->liveSet().firstChild("Tracks").children("AudioTrack"))
        if (track.value("Name/EffectiveName") == std::optional<std::string>("Bass"))
            bass.push_back(track);
    ASSERT_EQ(bass.size(), 2u);
    XMLElement verseBass = bass[1].arrangerEvents().childElements().front();
    verseBass.parent().node().remove_child(verseBass.node());
    // The tool reads the project from disk, so the edits must be saved over the set before the
    // second run.
    document->save(set);
    const ToolRun broken = check(project);
    EXPECT_EQ(broken.exitCode, 1) << broken.err.toStdString();
    // The whole output is compared, so one extra finding fails the test too. Bars count from the
    // start of their song: song 2 follows song 1 in the set, yet its gap begins at bar 1.
    EXPECT_EQ(broken.out.toStdString(),
        "song 1, track Guitar: silent from bar 5 to bar 12\n"
        "song 2, track Bass: silent from bar 1 to bar 4\n");
}

TEST(PlaybackCheck, AProjectWithoutACardIsUnreadable)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The temporary folder is empty. The reason goes to the error stream and the normal output
    // stays empty, so nothing there can be taken for a finding.
    const ToolRun run = check(tmp.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no readable set card"))) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
}
