// What a real build reports of an arranged song, record by record: nothing for a map that ends
// in an "End" of no length at its last locator, a plan note for a section the user trimmed away
// (the arrangement still applied), and "not applied" for a song whose card is too old to re-cut.
// The songs that were re-cut play as their arrangements ask.
#include "card/SongCard.h"
#include "document/MergeOptions.h"
#include "setbuild/SetTemplate.h"
#include "setbuild/SetlistBuilder.h"
#include "support/GeneratedSong.h"
#include "support/PlaybackEquivalence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Kind = SetlistBuilder::Report::Warning::Kind;
using TemplateSongBuilder::ArrangedSection;

ArrangedSection recordSection(int64_t mapIndex, const std::function<void(ArrangedSection&)>& edit = {})
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    if (edit)
        edit(s);
    return s;
}

// The generated song's card, rewritten with the map and version given.
void writeSongCard(const testsupport::GeneratedSong& song, const std::vector<TemplateSongBuilder::MapSection>& map, int64_t version)
{
    TemplateSongBuilder::SongCard card;
    card.version = version;
    card.songMap = map;
    QFile file(QDir(song.folder).filePath(QFileInfo(song.set).completeBaseName() + QStringLiteral(".zelkcore.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(card.encoded().value());
}

} // namespace

TEST(BuildWarningRecords, WhatARealBuildSaysOfAnArrangedSong)
{
    // The card as a song marked "Intro", "Verse", "Bridge", "Outro", "End" and SONG END at 64
    // reads: the End is a section of no length.
    struct Case {
        const char* name;
        std::vector<ArrangedSection> sections;
        int64_t cardVersion;
        std::vector<SetlistBuilder::Report::Warning> warnings;
        bool applied;
    };
    const std::vector<Case> cases {
        { "an End of no length, as mapped", { recordSection(1), recordSection(0), recordSection(2), recordSection(3), recordSection(4) }, 12, {}, true },
        { "the Bridge trimmed away", { recordSection(0), recordSection(1), recordSection(2, [](ArrangedSection& s) { s.trimStartBars = 4; }), recordSection(3), recordSection(4) },
            12, { { Kind::planNote, QStringLiteral("Song A"), QStringLiteral("\"Bridge\" is trimmed away to nothing and was skipped") } },
            true },
        { "a card older than v12", { recordSection(1), recordSection(0) }, 11,
            { { Kind::notApplied, QStringLiteral("Song A"), QStringLiteral("the song has no default map (card older than v12?)") } },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const testsupport::GeneratedSong song = testsupport::writeGeneratedSong(dir.filePath(QStringLiteral("Songs")),
            QStringLiteral("Song A"), testsupport::GeneratedSongOptions());
        std::vector<TemplateSongBuilder::MapSection> map = song.map;
        TemplateSongBuilder::MapSection end;
        end.name = QStringLiteral("End");
        end.beat = end.endBeat = song.end;
        end.bar = 17;
        end.barCount = 0;
        map.push_back(end);
        writeSongCard(song, map, c.cardVersion);

        const SetItem item(Song(QUrl::fromLocalFile(song.set), QStringLiteral("Song A"), QStringLiteral("Song A"), QString()), 0,
            SongTransition::gap(1), QStringLiteral("Live"), c.sections, false, std::nullopt);
        const QString output = dir.filePath(QStringLiteral("Show/Show.als"));
        QDir().mkpath(QFileInfo(output).absolutePath());
        MergeOptions options(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
            std::nullopt, {}, {}, false, false, true, false);
        options.setTemplate = SetTemplate::bundledTemplateURL(LiveVersion::live12);
        const SetlistBuilder::Report report = SetlistBuilder::build({ item }, output, options, std::nullopt,
            dir.filePath(QStringLiteral("Work")), LiveVersion::live12, {}, std::nullopt);

        EXPECT_EQ(report.warnings, c.warnings);
        EXPECT_EQ(report.arrangementWarnings.size(), qsizetype(report.warnings.size()));
        EXPECT_EQ(report.arranged, c.applied ? QStringList { QStringLiteral("Song A (Live)") } : QStringList {});

        playback::Choices choices;
        playback::SongChoice played;
        played.set = song.set;
        played.transition = item.transition;
        if (c.applied) {
            played.map = map;
            played.sections = c.sections;
        }
        choices.songs.push_back(played);
        EXPECT_EQ(playback::checkEquivalence(output, choices).text(), "");
    }
}
