// Live mode on a set the build made: each song region's lane, read from the built set's locators
// as the bridge reads Live's cue points, reads back as the arrangement the song was built with.
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "document/SetlistRegions.h"
#include "document/SetTitles.h"
#include "foundation/Numbers.h"
#include "live/LiveMirror.h"
#include "setbuild/SetTemplate.h"
#include "setbuild/SetlistBuilder.h"
#include "support/GeneratedSong.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using LiveMirror::Section;
using testsupport::GeneratedSong;
using testsupport::GeneratedSongOptions;

// Tolerance in beats when comparing positions, because a locator's time has been through text and
// may differ slightly from the computed region bounds.
constexpr double kSameBeat = 1e-6;

// A whole, untrimmed section of the song's map, given by its index there.
Section builtSection(int64_t index)
{
    Section s;
    s.mapIndex = index;
    return s;
}

// A click loop of two bars with a count-in before it. It stands for no section of the map, which
// is why the expected readings list it as -1.
Section countedInLoop()
{
    Section loop = Section::makeClickLoop(2);
    loop.clickLoopCountIn = true;
    return loop;
}

// The bridge's lane of a song: the section locators from its start (included) to its end, each
// ending at the next later locator.
std::vector<LiveSectionInfo> laneOf(const ALSDocument& set, double start, double end)
{
    std::vector<std::pair<double, QString>> cues;
    // Locators whose time does not parse as a number are left out.
    for (const XMLElement& l : set.liveSet().element("Locators/Locators").children("Locator"))
        if (const std::optional<double> t = tressom::parseDouble(l.value("Time").value_or("")))
            cues.emplace_back(*t, QString::fromStdString(l.value("Name").value_or("")));
    // The search for the next later locator needs them in time order. The stable sort keeps
    // locators on the same beat in the order of the document.
    std::stable_sort(cues.begin(), cues.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LiveSectionInfo> lane;
    for (size_t i = 0; i < cues.size(); ++i) {
        const auto& [time, name] = cues[i];
        // The start counts as inside and the end as outside, each within the tolerance. Title
        // locators and SONG END make no section of their own, but they stay in `cues` and still
        // end the section before them: a Chorus at beat 48 with SONG END at 80 runs from 48 to 80.
        if (time < start - kSameBeat || time >= end - kSameBeat || SetTitles::isTitleLocatorName(name)
            || name.toUpper() == QLatin1String("SONG END"))
            continue;
        LiveSectionInfo info;
        info.loc = name;
        QString bare = name.trimmed();
        // Strips every leading ">", so "> > Verse" gives "Verse". `loc` keeps the name as it was
        // written.
        while (bare.startsWith(QLatin1Char('>')))
            bare = bare.mid(1).trimmed();
        info.n = bare;
        info.s = time;
        // Stands when no later locator follows.
        info.e = end;
        // Passes over locators on the same beat, which would give an empty section, and cuts off
        // at the song's end if the next one belongs to the following song.
        for (size_t k = i + 1; k < cues.size(); ++k)
            if (cues[k].first > time + kSameBeat) {
                info.e = std::min(cues[k].first, end);
                break;
            }
        lane.push_back(info);
    }
    return lane;
}

} // namespace

// Goes the whole way round: it writes five songs, builds a set from them, loads the set, cuts each
// region's lane out of its locators and reads that lane against the song's own map. `songs`,
// `items`, `generated` and later `regions` are matched by index, so they have to stay in the same
// order.
TEST(LiveMirrorBuiltSet, EverySongReadsBackAsItWasBuilt)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Empty `sections` means the song as it is. `read` lists the map indices expected back, with
    // -1 for a click loop.
    struct SongCase {
        QString name;
        // Locators of its own instead of its sections' ones: (beat, name).
        std::vector<std::pair<double, std::string>> locators;
        std::vector<Section> sections;
        std::vector<int64_t> read;
    };
    const std::vector<SongCase> songs {
        { "Plain", {}, {}, { 0, 1, 2 } },
        // The lead before its first locator is no section of the lane.
        { "Late", { { 16, "Verse" }, { 48, "Chorus" }, { 80, "SONG END" } }, {}, { 1, 2 } },
        { "Recut", {}, { builtSection(0), builtSection(2), builtSection(1) }, { 0, 2, 1 } },
        { "Looped", {}, { builtSection(0), countedInLoop(), builtSection(1), builtSection(2) }, { 0, -1, 1, 2 } },
        // A counted-in loop opens the song: its region starts with COUNT-IN.
        { "Opening", {}, { countedInLoop(), builtSection(0), builtSection(1), builtSection(2) }, { -1, 0, 1, 2 } },
    };
    std::vector<SetItem> items;
    std::vector<GeneratedSong> generated;
    for (const SongCase& s : songs) {
        GeneratedSongOptions o;
        o.midiClick = true;
        o.sections = { { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 } };
        // The generated section marks are switched off here, so that the song's own locators are
        // the ones the map is made from.
        if (!s.locators.empty()) {
            o.marks = GeneratedSongOptions::Marks::none;
            o.extraLocators = s.locators;
        }
        // Kept until the end, as its map is what the lane is read against.
        generated.push_back(testsupport::writeGeneratedSong(tmp.filePath(QStringLiteral("Songs")), s.name, o));
        items.push_back(SetItem(Song(QUrl::fromLocalFile(generated.back().set), s.name, s.name), 0, SongTransition::gap(1), QString(),
            s.sections, false, std::nullopt));
    }
    const QString output = tmp.filePath(QStringLiteral("Show/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const MergeOptions options(QString(), OutputRouting::standard(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
        SetTemplate::bundledTemplateURL(LiveVersion::live12), {}, {}, false, false, true, false);
    const SetlistBuilder::Report report = SetlistBuilder::build(items, output, options, std::nullopt,
        tmp.filePath(QStringLiteral("Work")), LiveVersion::live12, {}, std::nullopt);
    EXPECT_TRUE(report.arrangementWarnings.isEmpty()) << report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();
    const std::unique_ptr<ALSDocument> set = ALSDocument::load(output);
    ASSERT_TRUE(set);

    const std::vector<SetlistRegions::Region> regions = SetlistRegions::read(set->root());
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(regions.size(), songs.size());
    for (size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE(songs[i].name.toStdString());
        EXPECT_EQ(regions[i].title, songs[i].name);
        const std::vector<LiveSectionInfo> lane = laneOf(*set, regions[i].startBeat, regions[i].endBeat);
        QStringList names;
        for (const LiveSectionInfo& s : lane)
            names << s.loc;
        // Adds the lane's locator names to a failure message, so a wrong reading can be traced
        // without opening the set.
        SCOPED_TRACE(names.join(QStringLiteral(" | ")).toStdString());
        // Passes no hint, so the arrangement has to come from the lane and the map alone.
        const std::optional<LiveMirror::SongReading> reading = LiveMirror::readSong(lane, generated[i].map, std::nullopt, true);
        ASSERT_TRUE(reading);
        std::vector<int64_t> read;
        for (const PhysicalSection& p : reading->physical) {
            read.push_back(p.instance.mapIndex);
            // An empty rename and no trim show that each name and length matched the map. A built
            // locator that drifted from the map would show up here even if the index were right.
            EXPECT_EQ(p.instance.renameTo, "");
            EXPECT_EQ(p.instance.trimEndBars, 0);
            if (p.instance.clickLoopBars >= 1) {
                EXPECT_EQ(p.instance.clickLoopBars, 2);
                EXPECT_TRUE(p.instance.clickLoopCountIn);
            }
        }
        EXPECT_EQ(read, songs[i].read);
    }
}
