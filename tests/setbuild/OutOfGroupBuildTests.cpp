// "Out of group" choices and consolidation hosts count song entries; the merge counts every spec,
// click loops included. The build translates one into the other.
#include "setbuild/SetlistBuilder.h"
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "document/TrackElements.h"
#include "merger/PlacementKeys.h"
#include "render/SongPlan.h"
#include "support/LiveInvariants.h"
#include "support/MercySong.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using TemplateSongBuilder::ArrangedSection;

SetItem mercyItem(const QString& parent, const QString& title)
{
    const testsupport::MercyFolder mercy = testsupport::writeMercy(parent);
    Song song(QUrl::fromLocalFile(mercy.setPath), QStringLiteral("Mercy"), title, QStringLiteral("Band"));
    return SetItem(song, 0, SongTransition(), QString(), {}, false, std::nullopt);
}

MergeOptions optionsWith(QSet<QString> promote, std::optional<ALSMerger::ConsolidationPlan> consolidation, bool collapse)
{
    MergeOptions options(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {}, std::nullopt, {},
        {}, false, false, true, false);
    options.promote = std::move(promote);
    options.consolidation = std::move(consolidation);
    options.collapseToOneGroup = collapse;
    return options;
}

struct Built {
    QTemporaryDir dir;
    std::vector<SetItem> items;
    QString output;

    Built()
    {
        ArrangedSection vamp = ArrangedSection::makeClickLoop(4);
        vamp.clickLoopName = QStringLiteral("Vamp");
        items = { SetItem::makeClickLoop(vamp, QUuid::createUuid()), mercyItem(dir.filePath("a"), QStringLiteral("Alpha")),
            mercyItem(dir.filePath("b"), QStringLiteral("Bravo")) };
        output = dir.filePath(QStringLiteral("Built/Show.als"));
        QDir().mkpath(QFileInfo(output).absolutePath());
    }
};

const QString keysKey = QStringLiteral("Keys") + QChar(0x0001) + QStringLiteral("AudioTrack");

// Start of the first arrangement clip of each track named Keys, with whether it sits in a group.
std::vector<std::pair<double, bool>> keysTracks(const ALSDocument& doc)
{
    std::vector<std::pair<double, bool>> out;
    for (const XMLElement& track : doc.root().firstChild("LiveSet").firstChild("Tracks").children("AudioTrack")) {
        if (ALSMerger::effectiveName(track).value_or("") != "Keys")
            continue;
        double start = -1;
        for (const XMLElement& clip : track.descendants("AudioClip")) {
            if (auto t = clip.attributeValue("Time")) {
                start = std::stod(*t);
                break;
            }
        }
        out.emplace_back(start, ALSMerger::trackGroupId(track) != "-1");
    }
    return out;
}

} // namespace

TEST(OutOfGroupBuild, KeysAndHostsCountSongEntries)
{
    Built b;
    std::optional<ALSMerger::MergeRequest> seen;
    SetlistBuilder::Services services = SetlistBuilder::Services::standard();
    const auto realMerge = services.merge;
    services.merge = [&](const ALSMerger::MergeRequest& request) {
        seen = request;
        return realMerge(request);
    };
    const QString bravoKeys = ALSMerger::placementKey(2, QStringLiteral("Keys"), QStringLiteral("AudioTrack"));
    const QString gtrKey = QStringLiteral("Gtr") + QChar(0x0001) + QStringLiteral("AudioTrack");
    ALSMerger::ConsolidationPlan hosts;
    hosts.hostBySong.insert(gtrKey, 1);
    hosts.hostBySong.insert(QStringLiteral("Gone") + QChar(0x0001) + QStringLiteral("AudioTrack"), 5);
    const auto options
        = optionsWith({ bravoKeys, ALSMerger::placementKey(7, QStringLiteral("Keys"), QStringLiteral("AudioTrack")) }, hosts, false);
    SetlistBuilder::build(b.items, b.output, options, std::nullopt, b.dir.filePath("work"), LiveVersion::live12, {}, std::nullopt, services);
    ASSERT_TRUE(seen);
    // The loop is merge position 1: Alpha is 2, Bravo 3; a key of no song entry goes.
    EXPECT_EQ(seen->promote, (QSet<QString> { ALSMerger::placementKey(3, QStringLiteral("Keys"), QStringLiteral("AudioTrack")) }));
    ASSERT_TRUE(seen->consolidation);
    EXPECT_EQ(seen->consolidation->hostBySong, (QMap<QString, int64_t> { { gtrKey, 2 } }));

    // Bravo's Keys is top level; Alpha's stays in its group.
    const ALSDocument built(b.output);
    EXPECT_EQ(testsupport::liveInvariantFindings(built), "");
    auto keys = keysTracks(built);
    ASSERT_EQ(keys.size(), 2u);
    std::sort(keys.begin(), keys.end());
    EXPECT_TRUE(keys[0].second) << "Alpha's Keys at " << keys[0].first;
    EXPECT_FALSE(keys[1].second) << "Bravo's Keys at " << keys[1].first;
}

TEST(OutOfGroupBuild, CollapsedSongsShareOneKeysTrackHostedByTheFirstSong)
{
    Built b;
    ALSMerger::ConsolidationPlan hosts;
    hosts.hostBySong.insert(keysKey, 1);
    SetlistBuilder::build(b.items, b.output, optionsWith({}, hosts, true), std::nullopt, b.dir.filePath("work"), LiveVersion::live12, {},
        std::nullopt);
    const ALSDocument built(b.output);
    EXPECT_EQ(testsupport::liveInvariantFindings(built), "");
    const auto keys = keysTracks(built);
    ASSERT_EQ(keys.size(), 1u);
    int clips = 0;
    for (const XMLElement& track : built.root().firstChild("LiveSet").firstChild("Tracks").children("AudioTrack"))
        if (ALSMerger::effectiveName(track).value_or("") == "Keys")
            clips = int(track.descendants("AudioClip").size());
    EXPECT_EQ(clips, 2);
}
