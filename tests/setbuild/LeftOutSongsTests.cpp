// A song whose set cannot be read never sinks the show: the build leaves it out, names it with
// its reason and builds the rest, each song after it joining the song before it by its own
// transition. With no song left, or an own template that cannot be read, the build is refused
// and writes nothing.
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "document/SetlistRegions.h"
#include "setbuild/SetTemplate.h"
#include "setbuild/SetlistBuilder.h"
#include "support/GeneratedSong.h"
#include "support/PlaybackEquivalence.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::GeneratedSong;
using Warning = SetlistBuilder::Report::Warning;

MergeOptions optionsOn(const std::optional<QString>& templatePath)
{
    return MergeOptions(QString(), OutputRouting::standard(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
        templatePath, {}, {}, false, false, true, false);
}

SetItem item(const QString& set, const QString& title, SongTransition transition)
{
    return SetItem(Song(QUrl::fromLocalFile(set), title, title, QStringLiteral("Band")), 0, transition, QString(), {}, false,
        std::nullopt);
}

// Songs A and B that read, Cut (the first half of a gzipped song) and Empty (0 bytes).
struct Songs {
    explicit Songs(const QString& folder)
    {
        const QString songs = QDir(folder).filePath(QStringLiteral("Songs"));
        a = testsupport::writeGeneratedSong(songs, QStringLiteral("A"), {});
        b = testsupport::writeGeneratedSong(songs, QStringLiteral("B"), {});
        const GeneratedSong whole = testsupport::writeGeneratedSong(songs, QStringLiteral("Cut"), {});
        const QByteArray bytes = testsupport::fileBytes(whole.set);
        cut = testsupport::writeBytes(whole.set, bytes.left(bytes.size() / 2));
        empty = testsupport::writeBytes(QDir(songs).filePath(QStringLiteral("Empty/Empty.als")), QByteArray());
    }
    GeneratedSong a;
    GeneratedSong b;
    QString cut;
    QString empty;
};

playback::SongChoice chosen(const QString& set, SongTransition transition, bool leftOut,
    const std::vector<TemplateSongBuilder::MapSection>& map = {})
{
    playback::SongChoice choice;
    choice.set = set;
    choice.transition = transition;
    choice.leftOut = leftOut;
    choice.map = map;
    return choice;
}

QStringList titlesOf(const QString& set)
{
    QStringList titles;
    for (const SetlistRegions::Region& region : SetlistRegions::read(ALSDocument(set).root()))
        titles << region.title;
    return titles;
}

} // namespace

// [A, Cut, B, Empty]: the set holds A and B, B after A by B's own gap; both unreadable songs are
// named with their reasons, in running order. With Empty first and no template, A is the base.
TEST(LeftOutSongs, TheShowGoesOnWithoutTheSongsThatCannotBeRead)
{
    QTemporaryDir dir;
    const Songs songs(dir.path());
    const Warning cutShort { Warning::Kind::songLeftOut, QStringLiteral("Cut"), QStringLiteral("the file is cut short") };
    const Warning empty { Warning::Kind::songLeftOut, QStringLiteral("Empty"), QStringLiteral("the file is empty") };
    struct Case {
        const char* what;
        bool onTemplate;
        bool emptyFirst;
    };
    const Case cases[] = {
        { "song 1 as base", false, false },
        { "shipped template", true, false },
        { "song 1 unreadable, the first readable song is the base", false, true },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> base = c.onTemplate ? std::optional<QString>(SetTemplate::bundledTemplateURL(LiveVersion::live12))
                                                         : std::nullopt;
        std::vector<SetItem> items { item(songs.a.set, QStringLiteral("A"), SongTransition::gap(1)),
            item(songs.cut, QStringLiteral("Cut"), SongTransition::gap(1)), item(songs.b.set, QStringLiteral("B"), SongTransition::gap(2)),
            item(songs.empty, QStringLiteral("Empty"), SongTransition::gap(1)) };
        std::vector<Warning> expected { cutShort, empty };
        if (c.emptyFirst) {
            std::rotate(items.begin(), items.begin() + 3, items.end());
            expected = { empty, cutShort };
        }
        const QString output = QDir(dir.path()).filePath(QStringLiteral("Show %1/Show.als").arg(++n));
        QDir().mkpath(QFileInfo(output).absolutePath());
        const SetlistBuilder::Report report = SetlistBuilder::build(items, output, optionsOn(base), std::nullopt,
            QDir(dir.path()).filePath(QStringLiteral("Work %1").arg(n)), LiveVersion::live12, {}, std::nullopt);

        EXPECT_EQ(report.warnings, expected);
        EXPECT_EQ(report.arrangementWarnings.size(), 2);
        EXPECT_EQ(report.direct, (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
        EXPECT_EQ(titlesOf(output), (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
        playback::Choices choices;
        for (const SetItem& i : items) {
            const QString set = i.song.id.toLocalFile();
            const bool leftOut = set == songs.cut || set == songs.empty;
            choices.songs.push_back(chosen(set, i.transition, leftOut, set == songs.a.set ? songs.a.map : set == songs.b.set ? songs.b.map
                                                                                                                              : std::vector<TemplateSongBuilder::MapSection> {}));
        }
        EXPECT_EQ(playback::checkEquivalence(output, choices).text(), "");
    }
}

// No song that reads, or an own template that does not: refused by name and reason, and the
// set already at the output stays as it was, alone in its folder.
TEST(LeftOutSongs, NothingIsWrittenWhenNoSongOrTheTemplateCannotBeRead)
{
    QTemporaryDir dir;
    const Songs songs(dir.path());
    const QString own = testsupport::writeBytes(QDir(dir.path()).filePath(QStringLiteral("Own.als")),
        testsupport::fileBytes(SetTemplate::bundledTemplateURL(LiveVersion::live12)).left(5000));
    const QString noSong = QStringLiteral("No song can be read: Cut (the file is cut short), Empty (the file is empty).");
    struct Case {
        const char* what;
        std::vector<SetItem> items;
        std::optional<QString> base;
        QString refusal;
    };
    const Case cases[] = {
        { "no song reads", { item(songs.cut, QStringLiteral("Cut"), {}), item(songs.empty, QStringLiteral("Empty"), {}) }, std::nullopt,
            noSong },
        { "no song reads on the shipped template",
            { item(songs.cut, QStringLiteral("Cut"), {}), item(songs.empty, QStringLiteral("Empty"), {}) },
            SetTemplate::bundledTemplateURL(LiveVersion::live12), noSong },
        { "an own template that is cut short", { item(songs.a.set, QStringLiteral("A"), {}) }, own,
            QStringLiteral("The template “Own.als” can't be read: the file is cut short.") },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("Show %1").arg(++n));
        const QString output = testsupport::writeBytes(QDir(folder).filePath(QStringLiteral("Show.als")), "the set before");
        try {
            SetlistBuilder::build(c.items, output, optionsOn(c.base), std::nullopt, QDir(dir.path()).filePath(QStringLiteral("Work %1").arg(n)),
                LiveVersion::live12, {}, std::nullopt);
            ADD_FAILURE() << "built";
        } catch (const std::exception& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.refusal);
        }
        EXPECT_EQ(testsupport::fileBytes(output), QByteArray("the set before"));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList { QStringLiteral("Show.als") });
    }
}

// A MultiTracks download whose conversion fails is left out with the conversion's reason; the
// songs around it are built.
TEST(LeftOutSongs, ADownloadThatDoesNotConvertIsLeftOut)
{
    QTemporaryDir dir;
    const Songs songs(dir.path());
    const QString download = testsupport::writeBytes(QDir(dir.path()).filePath(QStringLiteral("Songs/Download/MultiTrack.als")), "x");
    SetlistBuilder::Services services = SetlistBuilder::Services::standard();
    services.isMultiTracksSet = [&](const QString& set) { return set == download; };
    services.convert = [](const QString&, const QString&, const QString&, const QString&, bool) -> MultiTracksImporter::Result {
        throw std::runtime_error("the download holds no stems");
    };
    const std::vector<SetItem> items { item(songs.a.set, QStringLiteral("A"), SongTransition::gap(1)),
        item(download, QStringLiteral("Download"), SongTransition::gap(1)), item(songs.b.set, QStringLiteral("B"), SongTransition::gap(2)) };
    const QString output = QDir(dir.path()).filePath(QStringLiteral("Show.als"));
    const SetlistBuilder::Report report = SetlistBuilder::build(items, output, optionsOn(std::nullopt), std::nullopt,
        QDir(dir.path()).filePath(QStringLiteral("Work")), LiveVersion::live12, {}, std::nullopt, services);
    EXPECT_EQ(report.warnings,
        (std::vector<Warning> { { Warning::Kind::songLeftOut, QStringLiteral("Download"), QStringLiteral("the download holds no stems") } }));
    EXPECT_EQ(report.arrangementWarnings, QStringList { QStringLiteral("Download left out: the download holds no stems") });
    EXPECT_TRUE(report.converted.isEmpty());
    EXPECT_EQ(titlesOf(output), (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
}
