// The title passes of a set build on real merged output: retitle and title overrides, then the
// songs read back as regions, with the output still a set Live opens.
#include "document/ALSDocument.h"
#include "document/SetItem.h"
#include "document/SetlistRegions.h"
#include "library/SetRetitling.h"
#include "library/TitleOverrides.h"
#include "support/LiveInvariants.h"
#include "support/MergeInvariants.h"
#include "support/MergeRun.h"
#include "support/StructureChecks.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct SongSource {
    const char* name;
    std::optional<QString> key;
    double bpm;
    double length;
    SongTransition transition;
};

// A song as the library holds them: a band group named after the song, a count-off locator that
// the merge names after the song, a section and its own SONG END. The first song brings a title
// clip; the merge gives the others copies of it named after them.
LiveSetBuilder songSet(const SongSource& song, bool titleClip)
{
    LiveSetBuilder b;
    b.tempo(song.bpm).meter(201);
    b.audio("Drums", b.group(std::string(song.name) + " - Band").id).withClip(ClipSpec::at(0, song.length));
    if (titleClip)
        b.midi("SONG TITLE").withClip(ClipSpec::spanning(0, song.length, QString::fromUtf8(song.name).toUpper().toStdString()));
    b.locator(0, "Count Off").locator(16, ">Verse").locator(song.length, "SONG END");
    return b;
}

// A template with a title lane, so that the merge writes one title clip per song.
LiveSetBuilder titleLaneTemplate()
{
    LiveSetBuilder b;
    b.tempo(120).meter(201);
    b.midi("SONG TITLE");
    return b;
}

SetItem itemFor(const SongSource& song, const QString& override = {})
{
    const QString title = QString::fromUtf8(song.name);
    SetItem item(Song(QUrl::fromLocalFile("/songs/" + title + ".als"), title, title), 0, SongTransition {}, QString(), {}, false,
        std::nullopt);
    item.titleOverride = override;
    return item;
}

struct Merged {
    QString path;
    std::unique_ptr<ALSDocument> set;
};

Merged mergeSongs(const MergeRun& run, const std::vector<SongSource>& songs)
{
    ALSMerger::MergeRequest request;
    request.liveVersion = LiveVersion::live12;
    request.templatePath = run.write(titleLaneTemplate(), QStringLiteral("Template"));
    for (const SongSource& song : songs) {
        const QString name = QString::fromUtf8(song.name);
        const bool first = &song == &songs.front();
        request.songs.push_back(ALSMerger::SongSpec(run.write(songSet(song, first), name), 0, name, song.key, song.transition));
    }
    std::unique_ptr<ALSDocument> set = run.merge(request);
    return { run.output(), std::move(set) };
}

std::vector<std::string> titleClipNames(const ALSDocument& set)
{
    std::vector<std::string> names;
    trackNamed(set, "SONG TITLE").forEachDescendant("MidiClip", [&](const XMLElement& clip) {
        names.push_back(clip.value("Name").value_or(""));
    });
    return names;
}

struct RegionSpan {
    std::string title;
    double start;
    double end;
    friend bool operator==(const RegionSpan&, const RegionSpan&) = default;
};

std::ostream& operator<<(std::ostream& out, const RegionSpan& r)
{
    return out << r.title << " " << r.start << "-" << r.end;
}

std::vector<RegionSpan> regionSpans(const ALSDocument& set)
{
    std::vector<RegionSpan> out;
    for (const SetlistRegions::Region& r : SetlistRegions::read(set.root()))
        out.push_back({ r.title.toStdString(), r.startBeat, r.endBeat });
    return out;
}

void expectOpensInLive(const QString& path)
{
    EXPECT_EQ(fatalStructureFindings(path, LiveVersion::live12), "");
    EXPECT_EQ(mergeInvariantFindings(path, { LiveVersion::live12, false }), "");
    EXPECT_EQ(liveInvariantFindings(ALSDocument(path)), "");
}

// Three songs, the last overlapping the second by two bars (the merge drops the second song's
// SONG END there, so the second song ends where the third begins).
const std::vector<SongSource> threeSongs {
    { "One", QStringLiteral("C"), 120, 64, SongTransition::gap(1) },
    { "Two", QStringLiteral("Dm"), 100, 64, SongTransition::gap(1) },
    { "Three", QStringLiteral("E"), 90, 32, SongTransition::overlap(2, true) },
};

TEST(MergedSetTitlesTest, RetitleAndOverridesThenRegionsInRunningOrder)
{
    MergeRun run;
    Merged merged = mergeSongs(run, threeSongs);
    ASSERT_TRUE(merged.set);
    const std::vector<RegionSpan> asMerged { { "One", 0, 64 }, { "Two", 68, 124 }, { "Three", 124, 156 } };
    EXPECT_EQ(regionSpans(*merged.set), asMerged);

    const std::vector<SetTitles::SongRow> rows {
        { "One", QStringLiteral("Band"), std::nullopt },
        { "Two", QStringLiteral("Band"), std::nullopt },
        { "Three", std::nullopt, std::nullopt },
    };
    const int64_t renamed = SetTitles::retitle(merged.set->root(), SongTitleFields { true, true, true, true }, rows, true, {}, true,
        { { 1, QStringLiteral("red") } });
    EXPECT_EQ(renamed, 3);
    merged.set->save(merged.path);
    SetTitles::applyTitleOverrides(merged.path, { itemFor(threeSongs[0]), itemFor(threeSongs[1]), itemFor(threeSongs[2], "Finale") });

    const ALSDocument built(merged.path);
    std::vector<std::string> titles;
    for (const auto& [time, name] : locatorList(built))
        if (name.find('{') != std::string::npos)
            titles.push_back(time + " " + name);
    EXPECT_EQ(titles, (std::vector<std::string> {
                          "0.0 One {Band / Key: C / Tempo: 120 BPM / Time: 4/4}",
                          "68.0 Two [red] {Band / Key: Dm / Tempo: 100 BPM / Time: 4/4}",
                          "124.0 Finale {Key: E / Tempo: 90 BPM / Time: 4/4}",
                      }));
    EXPECT_EQ(titleClipNames(built), (std::vector<std::string> { "ONE", "TWO", "FINALE" }));
    EXPECT_TRUE(trackNamed(built, "Finale - Band", "GroupTrack"));
    EXPECT_TRUE(trackNamed(built, "Two - Band", "GroupTrack"));
    EXPECT_EQ(regionSpans(built), (std::vector<RegionSpan> { { "One", 0, 64 }, { "Two [red]", 68, 124 }, { "Finale", 124, 156 } }));
    expectOpensInLive(merged.path);
}

TEST(MergedSetTitlesTest, SongMergedWithoutAKeyIsNoRegion)
{
    // The merge names the count-off of a song without a key with the bare name: no braces part,
    // so no title locator, and the section pass of the merge then makes it a section locator.
    // Retitling rewrites title locators only and regions start at title locators only, so the
    // second song runs on to the third song's SONG END, with the third song's start among its
    // sections.
    std::vector<SongSource> songs = threeSongs;
    songs[2].key.reset();
    MergeRun run;
    Merged merged = mergeSongs(run, songs);
    ASSERT_TRUE(merged.set);
    EXPECT_EQ(SetTitles::retitle(merged.set->root(), SongTitleFields {}, {}, true, {}, true, {}), 0);
    const std::vector<SetlistRegions::Region> regions = SetlistRegions::read(merged.set->root());
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].title, "One");
    EXPECT_EQ(regions[1].title, "Two");
    EXPECT_EQ(regions[1].endBeat, 156);
    EXPECT_EQ(regions[1].sections,
        (std::vector<SetlistRegions::Region::Section> { { 84, "VERSE" }, { 124, "THREE" }, { 140, "VERSE" } }));
}

} // namespace
