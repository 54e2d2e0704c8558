#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/LiveVersionRules.h"
#include "merger/MergeDriver.h"
#include "merger/PlacementKeys.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"

#include "support/TestSupport.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

ClipSpec clip(double time, double length)
{
    return ClipSpec::at(time, length);
}

// A song without groups.
LiveSetBuilder songA(Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(120).meter(201);
    b.audio("Drums").withClip(clip(0, 64));
    b.audio("Bass").withClip(clip(0, 64));
    b.midi("Keys").withClip(noteClip(0, 32));
    b.locator(0, " count off ");
    return b;
}

// Groups plus a top-level Click track, a tempo and a meter change, one return.
LiveSetBuilder songB(Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(90).tempoEvent(32, 100).meter(201).meterEvent(32, 200);
    b.audio("Click").withClip(clip(0, 64));
    const int64_t band = b.group("Band").id;
    b.audio("Guitar", band).withSends({ "0.5" }).withClip(clip(0, 64));
    b.audio("Bass", band).withSends({ "0.25" }).withClip(clip(0, 60));
    b.returnTrack("A-Reverb");
    b.locator(0, "Count Off").locator(64, "SONG END");
    return b;
}

// Groups plus a top-level Click track, two returns, no count-off.
LiveSetBuilder songC(Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(128).meter(201);
    b.audio("Click").withClip(clip(0, 32));
    const int64_t band = b.group("Band").id;
    b.midi("Keys", band).withSends({ "1", "0.7" }).withClip(noteClip(0, 32));
    b.returnTrack("A-Reverb");
    b.returnTrack("B-Delay");
    b.locator(0, "Intro");
    return b;
}

LiveSetBuilder plainTemplate(Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(100).tempoEvent(0, 110).tempoEvent(16, 140).meter(201).meterEvent(16, 200);
    b.scenes(2);
    const std::vector<std::string> off { kSendOff, kSendOff };
    b.audio("Click").withSends(off).withClip(clip(0, 16));
    b.audio("Guide").withSends(off);
    b.midi("SONG TITLE").withSends(off).withClip(clip(0, 8));
    b.midi("SECTIONS +CC").withSends(off);
    b.audio("TEMPO").withSends(off);
    b.returnTrack("A-Reverb").withSends(off);
    b.returnTrack("B-Delay").withSends(off);
    b.locator(4, "Old");
    return b;
}

class MergeDriverTest : public ::testing::TestWithParam<LiveVersion> {
protected:
    Spelling spelling() const { return GetParam() == LiveVersion::live11 ? Spelling::live11 : Spelling::live12; }

    MergeRequest runningOrder(bool withTemplate)
    {
        MergeRequest r;
        r.liveVersion = GetParam();
        r.routing = OutputRouting::standard();
        r.songs.push_back(SongSpec(run.write(songA(spelling()), "Song A"), 0, QStringLiteral("Song A"), QStringLiteral("C"),
                                   SongTransition::gap(1)));
        r.songs.push_back(SongSpec(run.write(songB(spelling()), "Song B"), 0, QStringLiteral("Song B"), QStringLiteral("Dm"),
                                   SongTransition::gap(2)));
        r.songs.push_back(SongSpec(run.write(songC(spelling()), "Song C"), 0, QStringLiteral("Song C"), std::nullopt,
                                   SongTransition::overlap(2, false)));
        if (withTemplate)
            r.templatePath = run.write(plainTemplate(spelling()), "Template");
        return r;
    }

    MergeRun run;
};

} // namespace

TEST_P(MergeDriverTest, ThreeSongsOntoAPlainTemplate)
{
    std::unique_ptr<ALSDocument> set = run.merge(runningOrder(true));

    // Song A starts at 0, B after a gap of 2 bars of 4/4 at 72, C overlaps B's last 2 bars of 3/4
    // (B ends at 136) at 130.
    EXPECT_EQ(laneEvents(*set, true), (Pairs { { "-63072000", "120" }, { "72.0", "120" }, { "72.0", "90" },
                                               { "104.0", "100" }, { "130.0", "100" }, { "130.0", "128" } }));
    EXPECT_EQ(laneEvents(*set, false), (Pairs { { "-63072000", "201" }, { "72.0", "201" }, { "104.0", "200" }, { "130.0", "201" } }));

    const Pairs locators = locatorList(*set);
    ASSERT_GE(locators.size(), 4u);
    EXPECT_EQ(locators[0], (std::pair<std::string, std::string>("0.0", "Song A {Key: C}")));
    EXPECT_EQ(locators[1], (std::pair<std::string, std::string>("64.0", "SONG END")));
    EXPECT_EQ(locators[2], (std::pair<std::string, std::string>("72.0", "Song B {Key: Dm}")));
    EXPECT_EQ(locators[3].first, "130.0");

    // The song without groups is one group named after it; B and C keep their Band groups.
    XMLElement group = trackNamed(*set, "Song A", "GroupTrack");
    ASSERT_TRUE(group);
    const std::string groupId = group.attributeValue("Id").value_or("");
    for (const char* name : { "Drums", "Keys" }) {
        XMLElement t = trackNamed(*set, name);
        ASSERT_TRUE(t) << name;
    }
    EXPECT_EQ(trackNamed(*set, "Drums").value("TrackGroupId"), groupId);
    EXPECT_EQ(tracksNamed(*set, "Band").size(), 2u);

    // Loose Click clips land on the template's Click track; B's is cut where C overlaps it.
    EXPECT_EQ(tracksNamed(*set, "Click").size(), 1u);
    EXPECT_EQ(clipSpans(trackNamed(*set, "Click")), (Pairs { { "72.0", "130.0" }, { "130.0", "162.0" } }));
    // Song clips moved to their starts.
    XMLElement guitar = trackNamed(*set, "Guitar");
    EXPECT_EQ(clipSpans(guitar), (Pairs { { "72.0", "136.0" } }));
    // The plain template keeps its two returns; every track has two sends.
    EXPECT_EQ(set->liveSet().firstChild("Tracks").children("ReturnTrack").size(), 2u);
}

TEST_P(MergeDriverTest, ThreeSongsWithoutTemplate)
{
    std::unique_ptr<ALSDocument> set = run.merge(runningOrder(false));

    // Song A is the base at 0; its tempo and meter stay, B and C step in as on a template.
    EXPECT_EQ(laneEvents(*set, true), (Pairs { { "-63072000", "120" }, { "72.0", "120" }, { "72.0", "90" },
                                               { "104.0", "100" }, { "130.0", "100" }, { "130.0", "128" } }));
    const Pairs locators = locatorList(*set);
    ASSERT_GE(locators.size(), 3u);
    EXPECT_EQ(locators[0].second, "Song A {Key: C}");
    EXPECT_EQ(locators[1], (std::pair<std::string, std::string>("64.0", "SONG END")));
    EXPECT_EQ(locators[2], (std::pair<std::string, std::string>("72.0", "Song B {Key: Dm}")));
    // B's Click becomes a track of its own (the base has none); C's clips join it, cut at 130.
    ASSERT_EQ(tracksNamed(*set, "Click").size(), 1u);
    EXPECT_EQ(clipSpans(trackNamed(*set, "Click")), (Pairs { { "72.0", "130.0" }, { "130.0", "162.0" } }));
    // The base has no return, so B's return on the main output is laid in (C adds none for the
    // same output) and every track sends to it.
    const std::vector<XMLElement> returns = set->liveSet().firstChild("Tracks").children("ReturnTrack");
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0].value("Name/EffectiveName"), "Reverb");
    EXPECT_EQ(sendLevels(trackNamed(*set, "Guitar")), (std::vector<std::string> { "0.5" }));
    // C's Keys sent to two returns on the main output: the built set's one, a Reverb as C's
    // first, carries that send's level.
    EXPECT_EQ(sendLevels(tracksNamed(*set, "Keys").back()), (std::vector<std::string> { "1" }));
}

TEST_P(MergeDriverTest, FailuresWriteNothing)
{
    MergeRequest empty;
    empty.output = run.output();
    try {
        ALSMerger::merge(empty);
        ADD_FAILURE() << "merged nothing";
    } catch (const MergeError& e) {
        EXPECT_EQ(e.kind(), MergeError::Kind::empty);
        EXPECT_STREQ(e.what(), "No songs to merge.");
    }
    EXPECT_FALSE(QFileInfo::exists(run.output()));

    // A lone base song whose Ids already reach the merge's own ranges would share Ids with them.
    MergeRequest lone = runningOrder(false);
    lone.songs.erase(lone.songs.begin() + 1, lone.songs.end());
    {
        ALSDocument song(lone.songs[0].url);
        song.liveSet().firstChild("Tracks").childElements().front().setAttribute("Id", "100000000");
        song.save(lone.songs[0].url);
    }
    lone.output = run.output();
    EXPECT_THROW(ALSMerger::merge(lone), IdRangeError);
    EXPECT_FALSE(QFileInfo::exists(run.output()));

    // A song whose track list repeats an Id number (a group and a track, say, or "9" and "09"),
    // or holds an Id that is no number, is refused, as the base and as a later song: its members
    // could name either, and deduplicating after the merge would leave the group empty.
    for (const size_t which : { size_t(0), size_t(1) })
        for (const char* id : { "", "0", "x7" }) {
            SCOPED_TRACE(std::string(which == 0 ? "base song, " : "later song, ") + (*id ? id : "same Id"));
            MergeRequest repeated = runningOrder(false);
            {
                ALSDocument song(repeated.songs[which].url);
                std::vector<XMLElement> tracks = song.liveSet().firstChild("Tracks").childElements();
                ASSERT_GE(tracks.size(), 2u);
                const std::string first = tracks[0].attributeValue("Id").value_or("1");
                tracks[1].setAttribute("Id", *id == 0 ? first : *id == '0' ? "0" + first : std::string(id));
                song.save(repeated.songs[which].url);
            }
            repeated.output = run.output();
            try {
                ALSMerger::merge(repeated);
                ADD_FAILURE() << "merged a song whose track Ids are ambiguous";
            } catch (const MergeError& e) {
                EXPECT_EQ(e.kind(), MergeError::Kind::badDocument);
            }
            EXPECT_FALSE(QFileInfo::exists(run.output()));
        }
}

// Live 11 songs (and a Live 11 template) built for Live 12: the base's MasterTrack gives way to
// the Live 12 main track, which carries the merged tempo and meter lanes.
TEST(MergeDriverMends, Live11SetsBuiltForLive12GetTheLive12MainTrack)
{
    for (const bool withTemplate : { false, true }) {
        SCOPED_TRACE(withTemplate ? "Live 11 template" : "Live 11 first song");
        MergeRun run;
        MergeRequest r;
        r.liveVersion = LiveVersion::live12;
        r.routing = OutputRouting::standard();
        r.songs.push_back(SongSpec(run.write(songA(Spelling::live11), "Song A"), 0, QStringLiteral("Song A"), QStringLiteral("C"),
                                   SongTransition::gap(1)));
        r.songs.push_back(SongSpec(run.write(songB(Spelling::live11), "Song B"), 0, QStringLiteral("Song B"), QStringLiteral("Dm"),
                                   SongTransition::gap(2)));
        r.songs.push_back(SongSpec(run.write(songC(Spelling::live11), "Song C"), 0, QStringLiteral("Song C"), std::nullopt,
                                   SongTransition::overlap(2, false)));
        if (withTemplate)
            r.templatePath = run.write(plainTemplate(Spelling::live11), "Template");
        std::unique_ptr<ALSDocument> set = run.merge(r);

        EXPECT_EQ(set->rootAttribute("MinorVersion"), "12.0_12402");
        EXPECT_TRUE(set->root().descendants("MasterTrack").empty());
        XMLElement main = set->liveSet().firstChild("MainTrack");
        ASSERT_TRUE(main);
        EXPECT_EQ(main.value("Name/EffectiveName"), "Main");
        EXPECT_FALSE(set->liveSet().firstChild("AutoColorPickerForReturnAndMasterTracks"));
        // The lanes are found through the new track's Tempo and TimeSignature targets.
        EXPECT_EQ(laneEvents(*set, true), (Pairs { { "-63072000", "120" }, { "72.0", "120" }, { "72.0", "90" },
                                                   { "104.0", "100" }, { "130.0", "100" }, { "130.0", "128" } }));
        EXPECT_EQ(laneEvents(*set, false), (Pairs { { "-63072000", "201" }, { "72.0", "201" }, { "104.0", "200" }, { "130.0", "201" } }));
        EXPECT_EQ(main.element("AutomationEnvelopes/Envelopes").childElements().size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, MergeDriverTest, ::testing::Values(LiveVersion::live11, LiveVersion::live12),
                         [](const auto& info) { return info.param == LiveVersion::live11 ? "Live11" : "Live12"; });

namespace {

struct RealisticCase {
    const char* name;
    LiveVersion version;
    const char* templateFixture; // nullptr: the first song is the base
    bool grouped;
};

class RealisticMergeTest : public ::testing::TestWithParam<RealisticCase> {
protected:
    MergeRun run;
};

} // namespace

// The hand-written realistic songs (groups, a top-level Click and Guide, returns, a groove, a
// linked track group, envelopes, controller targets) and a click-loop song, merged end to end.
TEST_P(RealisticMergeTest, MergedSetHoldsTogether)
{
    const RealisticCase& c = GetParam();
    const QString song = c.version == LiveVersion::live11 ? QStringLiteral("merger/live11-song.xml") : QStringLiteral("merger/live12-song.xml");
    MergeRequest r;
    r.liveVersion = c.version;
    r.routing = OutputRouting::standard();
    r.songs.push_back(SongSpec(run.writeFixture(song, "One"), 0, QStringLiteral("One"), QStringLiteral("E"), SongTransition::gap(1)));
    r.songs.push_back(SongSpec(run.writeFixture(song, "Two"), 0, QStringLiteral("Two"), std::nullopt, SongTransition::overlap(2, true)));
    SongSpec loop(run.writeFixture(QStringLiteral("merger/clickloop-song.xml"), "Loop"), 0, QStringLiteral("Loop"), std::nullopt,
                  SongTransition::autoLink());
    loop.isClickLoop = true;
    r.songs.push_back(loop);
    r.songs.push_back(SongSpec(run.writeFixture(song, "Three"), 0, QStringLiteral("Three"), std::nullopt, SongTransition::gap(0)));
    if (c.templateFixture)
        r.templatePath = run.writeFixture(QString::fromUtf8(c.templateFixture), "Template");
    std::unique_ptr<ALSDocument> set = run.merge(r, c.grouped);
    EXPECT_FALSE(trackNames(*set).empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealisticMergeTest,
                         ::testing::Values(RealisticCase { "NoTemplate12", LiveVersion::live12, nullptr, false },
                                           RealisticCase { "NoTemplate11", LiveVersion::live11, nullptr, false },
                                           RealisticCase { "Plain12", LiveVersion::live12, "merger/plain-template.xml", false },
                                           RealisticCase { "Plain11", LiveVersion::live11, "merger/plain-template.xml", false },
                                           RealisticCase { "Grouped12", LiveVersion::live12, "merger/grouped-template.xml", true },
                                           RealisticCase { "Grouped11", LiveVersion::live11, "merger/grouped-template.xml", true }),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A song with a group Band holding the given tracks (audio unless the name starts with "midi:").
LiveSetBuilder groupedSong(const std::vector<std::string>& tracks, double clipAt = 0)
{
    LiveSetBuilder b;
    const int64_t band = b.group("Band").id;
    for (const std::string& t : tracks) {
        if (t.rfind("midi:", 0) == 0)
            b.midi(t.substr(5), band).withClip(noteClip(clipAt, 4));
        else
            b.audio(t, band).withClip(clip(clipAt, 4));
    }
    b.locator(0, "Start").locator(16, "SONG END");
    return b;
}

MergeRequest orderOf(MergeRun& run, const std::vector<LiveSetBuilder>& songs)
{
    MergeRequest r;
    int n = 0;
    for (const LiveSetBuilder& song : songs) {
        const QString name = QStringLiteral("Song %1").arg(++n);
        r.songs.push_back(SongSpec(run.write(song, name), 0, name, std::nullopt, SongTransition::autoLink()));
    }
    return r;
}

} // namespace

// Keyed by name alone (no template), a MIDI "Click" lane of a later song must not pour its clips
// into the base's audio "Click" track: it gets a track of its own.
// A song's grouped tracks usually come across as text parsed into the built set; a block holding
// what the writer would change comes across as a copy, unchanged in memory.
TEST(MergeDriverCopies, BlocksTheWriterWouldChangeAreCopied)
{
    MergeRun run;
    std::string xml = songB(Spelling::live12).xml();
    const size_t group = xml.find("<GroupTrack");
    ASSERT_NE(group, std::string::npos);
    xml.insert(xml.find('>', group) + 1, "<!--a--b-->");
    const QString odd = writeGzip(QDir(run.folder()).filePath(QStringLiteral("Odd.als")), xml);
    MergeRequest r;
    r.liveVersion = LiveVersion::live12;
    r.routing = OutputRouting::standard();
    r.songs.push_back(SongSpec(run.write(songC(Spelling::live12), "Song C"), 0, QStringLiteral("Song C"), std::nullopt, SongTransition::gap(1)));
    r.songs.push_back(SongSpec(odd, 0, QStringLiteral("Odd"), std::nullopt, SongTransition::gap(1)));
    r.songs.push_back(SongSpec(run.write(songB(Spelling::live12), "Song B"), 0, QStringLiteral("Song B"), std::nullopt, SongTransition::gap(1)));
    r.output = run.output();
    const std::unique_ptr<ALSDocument> set = mergeDocument(r).document;
    std::vector<std::string> comments;
    for (pugi::xml_node n = set->root().node(); n;) {
        if (n.type() == pugi::node_comment)
            comments.emplace_back(n.value());
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling())
            n = n.parent();
        if (n)
            n = n.next_sibling();
    }
    EXPECT_EQ(comments, std::vector<std::string> { "a--b" });
    EXPECT_EQ(tracksNamed(*set, "Guitar").size(), 2u);
}

TEST(MergeDriverMends, ControlLaneOfAnotherKindIsNotMerged)
{
    MergeRun run;
    LiveSetBuilder first = groupedSong({ "Guitar" });
    first.audio("Click").withClip(clip(0, 16));
    LiveSetBuilder second = groupedSong({ "Guitar" });
    second.midi("Click").withClip(noteClip(0, 16));
    LiveSetBuilder third = groupedSong({ "Guitar" });
    third.midi("Click").withClip(noteClip(0, 16));
    LiveSetBuilder fourth = groupedSong({ "Guitar" });
    fourth.audio("Click").withClip(clip(0, 16));
    LiveSetBuilder fifth = groupedSong({ "Guitar" });
    fifth.midi("Click").withClip(noteClip(0, 16));
    std::unique_ptr<ALSDocument> set = run.merge(orderOf(run, { first, second, third, fourth, fifth }));
    ASSERT_EQ(tracksNamed(*set, "Click").size(), 2u);
    ASSERT_TRUE(trackNamed(*set, "Click", "AudioTrack"));
    ASSERT_TRUE(trackNamed(*set, "Click", "MidiTrack"));
    // Each kind gathers on one track, however the kinds alternate from song to song.
    EXPECT_EQ(clipSpans(trackNamed(*set, "Click", "AudioTrack")), (Pairs { { "0", "16" }, { "48.0", "64.0" } }));
    EXPECT_EQ(clipSpans(trackNamed(*set, "Click", "MidiTrack")),
              (Pairs { { "16.0", "32.0" }, { "32.0", "48.0" }, { "64.0", "80.0" } }));
}

// Collapsing into one group folds click tracks per kind: audio clicks into one audio track,
// MIDI clicks into one MIDI track, both right before the TRACKS group.
TEST(MergeDriverMends, CollapseFoldsClicksPerKind)
{
    MergeRun run;
    MergeRequest r = orderOf(run, { groupedSong({ "Guitar", "Click" }), groupedSong({ "Keys", "Click" }), groupedSong({ "Bass", "midi:Click" }) });
    r.collapseToOneGroup = true;
    std::unique_ptr<ALSDocument> set = run.merge(r);
    // (The section clips get a "SECTIONS +CC" lane made after the first top-level MIDI track.)
    EXPECT_EQ(trackNames(*set), (std::vector<std::string> { "Click", "Click", "SECTIONS +CC", "TRACKS", "Guitar", "Keys", "Bass" }));
    EXPECT_EQ(clipSpans(trackNamed(*set, "Click", "AudioTrack")), (Pairs { { "0", "4" }, { "16.0", "20.0" } }));
    EXPECT_EQ(clipSpans(trackNamed(*set, "Click", "MidiTrack")), (Pairs { { "32.0", "36.0" } }));
}

// Clips handed to a consolidation host from an earlier song are put in time order.
TEST(MergeDriverMends, ConsolidatedClipsInTimeOrder)
{
    MergeRun run;
    MergeRequest r = orderOf(run, { groupedSong({ "Guitar", "Bass" }), groupedSong({ "Keys", "Bass" }), groupedSong({ "Pad", "Bass" }) });
    r.templatePath = run.write(plainTemplate(Spelling::live12), "Template");
    ConsolidationPlan plan;
    plan.hostBySong.insert(consolidationKey(QStringLiteral("Bass"), QStringLiteral("AudioTrack")), 2);
    r.consolidation = plan;
    std::unique_ptr<ALSDocument> set = run.merge(r);
    ASSERT_EQ(tracksNamed(*set, "Bass").size(), 1u);
    EXPECT_EQ(clipSpans(trackNamed(*set, "Bass")), (Pairs { { "0.0", "4.0" }, { "16.0", "20.0" }, { "32.0", "36.0" } }));
}

// The last Id pass hands out Ids above the highest one; NextPointeeId must end above them too.
TEST(MergeDriverMends, NextPointeeIdAboveSiblingRepairs)
{
    MergeRun run;
    std::string xml = groupedSong({ "Guitar" }).xml();
    const std::string anchor = "<OverwriteProtectionNumber";
    xml.insert(xml.find(anchor), "<Twin Id=\"same\" /><Twin Id=\"same\" />");
    const QString base = writeGzip(QDir(run.folder()).filePath(QStringLiteral("Base.als")), xml);
    MergeRequest r;
    r.songs.push_back(SongSpec(base, 0, QStringLiteral("Base"), std::nullopt, SongTransition::gap(1)));
    std::unique_ptr<ALSDocument> set = run.merge(r);
    const std::vector<XMLElement> twins = set->liveSet().children("Twin");
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_NE(twins[0].attributeValue("Id"), twins[1].attributeValue("Id"));
}

// The running order on the set template that ships with the core, for both Live versions.
TEST(ShippedTemplate, ThreeSongsOntoTheSetTemplate)
{
    for (LiveVersion version : LiveVersions::allCases) {
        const QString name = version == LiveVersion::live11 ? QStringLiteral("SetTemplate11.als") : QStringLiteral("SetTemplate.als");
        const std::optional<QString> shipped = ZelkCore::resource(name);
        if (!shipped)
            GTEST_SKIP() << "the core resources are not laid out";
        MergeRun run(true);
        const Spelling spelling = version == LiveVersion::live11 ? Spelling::live11 : Spelling::live12;
        MergeRequest r;
        r.liveVersion = version;
        r.routing = OutputRouting::standard();
        r.templatePath = *shipped;
        r.songs.push_back(SongSpec(run.write(songA(spelling), "Song A"), 0, QStringLiteral("Song A"), QStringLiteral("C"), SongTransition::gap(1)));
        r.songs.push_back(SongSpec(run.write(songB(spelling), "Song B"), 0, QStringLiteral("Song B"), QStringLiteral("Dm"), SongTransition::gap(2)));
        r.songs.push_back(SongSpec(run.write(songC(spelling), "Song C"), 0, QStringLiteral("Song C"), std::nullopt, SongTransition::overlap(2, true)));
        std::unique_ptr<ALSDocument> set = run.merge(r);
        EXPECT_TRUE(trackNamed(*set, "Song A", "GroupTrack")) << LiveVersions::rawValue(version).toStdString();
        EXPECT_EQ(laneEvents(*set, true).size(), 6u);
    }
}

// A base without its locator list gets one where Live writes it, and the songs their titles and
// song ends in it; a name with braces, marks and an ampersand is made safe and reads back.
TEST(MergeDriverMends, ABaseWithoutLocatorsGetsItsList)
{
    for (LiveVersion version : LiveVersions::allCases) {
        const std::optional<QString> shipped
            = ZelkCore::resource(version == LiveVersion::live11 ? QStringLiteral("SetTemplate11.als") : QStringLiteral("SetTemplate.als"));
        if (!shipped)
            GTEST_SKIP() << "the core resources are not laid out";
        for (const bool outerToo : { false, true }) {
            SCOPED_TRACE(LiveVersions::rawValue(version).toStdString() + (outerToo ? ", no Locators at all" : ", no inner Locators"));
            MergeRun run(true);
            std::unique_ptr<ALSDocument> bare = ALSDocument::load(*shipped);
            XMLElement outer = bare->liveSet().firstChild("Locators");
            if (outerToo)
                bare->liveSet().node().remove_child(outer.node());
            else
                outer.node().remove_child(outer.firstChild("Locators").node());
            const QString templatePath = run.folder() + QStringLiteral("/Bare.als");
            bare->save(templatePath);

            const Spelling spelling = version == LiveVersion::live11 ? Spelling::live11 : Spelling::live12;
            LiveSetBuilder song(spelling);
            song.tempo(120).meter(201);
            song.audio("Keys").withClip(clip(0, 40));
            MergeRequest r;
            r.liveVersion = version;
            r.routing = OutputRouting::standard();
            r.templatePath = templatePath;
            r.songs.push_back(SongSpec(run.write(song, "Song"), 0, QStringLiteral("> Live {2} & Co"), std::nullopt, SongTransition::gap(1)));
            std::unique_ptr<ALSDocument> set = run.merge(r);
            EXPECT_EQ(locatorList(*set), (Pairs { { "0.0", "Live (2) & Co {}" }, { "40.0", "SONG END" } }));
            EXPECT_TRUE(set->liveSet().firstChild("Locators").nextElement().is("DetailClipKeyMidis"));
        }
    }
}

// Song-tempo leader flags, Live 11 editor lanes, the old master output and promoted tracks.
TEST(MergeDriverPasses, LeadersLanesOutputsAndPromotion)
{
    for (LiveVersion version : LiveVersions::allCases) {
        MergeRun run;
        const Spelling spelling = version == LiveVersion::live11 ? Spelling::live11 : Spelling::live12;
        LiveSetBuilder first(spelling);
        first.audio("Tempo Map").routedTo("AudioOut/Master", "Master", "");
        const int64_t band = first.group("Band").id;
        first.audio("Tempo Map", band).withClip(clip(0, 8));
        first.audio("Bass", band).withClip(clip(0, 8));
        first.midi("Keys", band).withClip(noteClip(0, 8));
        first.locator(0, "A").locator(8, "B");
        std::string xml = first.xml();
        // A MIDI editor lane as Live 12 writes it.
        const std::string anchor = "<Notes>";
        xml.insert(xml.find(anchor), "<MidiEditorLaneModel Id=\"1\"><Name Value=\"x\" /></MidiEditorLaneModel>");
        const QString firstPath = writeGzip(QDir(run.folder()).filePath(QStringLiteral("First.als")), xml);
        LiveSetBuilder third = groupedSong({ "Pad", "Lead" });

        MergeRequest r;
        r.liveVersion = version;
        r.songs.push_back(SongSpec(firstPath, 0, QStringLiteral("First"), std::nullopt, SongTransition::gap(1)));
        r.songs.push_back(SongSpec(run.write(groupedSong({ "Guitar" }), "Second"), 0, QStringLiteral("Second"), std::nullopt, SongTransition::gap(1)));
        r.songs.push_back(SongSpec(run.write(third, "Third"), 0, QStringLiteral("Third"), std::nullopt, SongTransition::gap(1)));
        r.promote = { placementKey(1, QStringLiteral("Bass"), QStringLiteral("AudioTrack")), placementKey(1, QStringLiteral("Keys"), QStringLiteral("MidiTrack")),
                      placementKey(3, QStringLiteral("Pad"), QStringLiteral("AudioTrack")), placementKey(3, QStringLiteral("Lead"), QStringLiteral("AudioTrack")) };
        std::unique_ptr<ALSDocument> set = run.merge(r);

        const char* leader = version == LiveVersion::live11 ? "IsSongTempoMaster" : "IsSongTempoLeader";
        const std::vector<XMLElement> maps = tracksNamed(*set, "Tempo Map");
        ASSERT_EQ(maps.size(), 2u);
        for (const XMLElement& t : maps) {
            const bool topLevel = t.value("TrackGroupId") == "-1";
            t.forEachDescendant(leader, [&](const XMLElement& flag) { EXPECT_EQ(flag.attributeValue("Value"), topLevel ? "true" : "false"); });
        }
        XMLElement routing = maps[0].element("DeviceChain/AudioOutputRouting");
        EXPECT_EQ(routing.value("Target"), "AudioOut/Main");
        EXPECT_EQ(routing.value("UpperDisplayString"), "Main");
        EXPECT_EQ(set->root().descendants("MidiEditorLaneModel").size(), version == LiveVersion::live11 ? 0u : 1u);
        // Promoted tracks go to the very top: the third song's in song order, above the first
        // song's, which are in reverse order.
        std::vector<std::string> names = trackNames(*set);
        // (The section lane made after the first top-level MIDI track is not part of the order.)
        names.erase(std::remove(names.begin(), names.end(), "SECTIONS +CC"), names.end());
        ASSERT_GE(names.size(), 4u);
        EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 4)), (std::vector<std::string> { "Pad", "Lead", "Keys", "Bass" }));
        EXPECT_EQ(trackNamed(*set, "Pad").value("TrackGroupId"), "-1");
    }
}

// Sets saved by Live itself, merged with and without the shipped template.
TEST(RealSets, MergedSetsHoldTogether)
{
    const QString folder = realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets here";
    const std::vector<QString> live12 { "live12/group.als", "live12/clips.als", "live12/tempo_automation.als", "live12/volume_automation.als",
                                        "live12/L12-automation.als" };
    const std::vector<QString> live11 { "live11/Fascination.als", "live12/group.als", "live12/clips.als" };
    for (LiveVersion version : LiveVersions::allCases)
        for (bool withTemplate : { false, true }) {
            const QString templateName = version == LiveVersion::live11 ? QStringLiteral("SetTemplate11.als") : QStringLiteral("SetTemplate.als");
            const std::optional<QString> shipped = ZelkCore::resource(templateName);
            if (withTemplate && !shipped)
                continue;
            MergeRun run(true);
            MergeRequest r;
            r.liveVersion = version;
            r.routing = OutputRouting::standard();
            if (withTemplate)
                r.templatePath = *shipped;
            int n = 0;
            for (const QString& name : version == LiveVersion::live11 ? live11 : live12)
                r.songs.push_back(SongSpec(QDir(folder).filePath(name), 0, QStringLiteral("Song %1").arg(++n), QStringLiteral("Am"),
                                           n % 2 ? SongTransition::gap(1) : SongTransition::overlap(1, true)));
            SCOPED_TRACE(LiveVersions::rawValue(version).toStdString() + (withTemplate ? " on the template" : " without template"));
            run.merge(r);
        }
}

// A track played into another track names it by Id inside the routing text: the name follows the
// track through the merge's Id shifts and renumbering; when that track is not in the built set
// (its clips went onto the template's track), the routing goes to the main output. (MIDI tracks
// here: the build routes grouped audio stems to their group.)
TEST(MergeDriverMends, TrackToTrackRoutingsFollowTheirTrack)
{
    MergeRun run;
    MergeRequest r;
    r.templatePath = run.write(plainTemplate(Spelling::live12), "Template");
    for (int i = 0; i < 2; ++i) {
        LiveSetBuilder song;
        TrackSpec& click = song.audio("Click");
        click.withClip(clip(0, 16));
        const int64_t band = song.group("Band").id;
        TrackSpec& bus = song.audio("Bus", band);
        bus.withClip(clip(0, 16));
        song.midi("Kick", band).routedTo("AudioOut/Track." + std::to_string(bus.id) + "/TrackIn", "Bus", "Track In").withClip(clip(0, 16));
        song.midi("Count", band).routedTo("AudioOut/Track." + std::to_string(click.id) + "/TrackIn", "Click", "Track In").withClip(clip(0, 16));
        song.locator(0, "A").locator(16, "B");
        const QString name = QStringLiteral("Song %1").arg(i + 1);
        r.songs.push_back(SongSpec(run.write(song, name), 0, name, std::nullopt, SongTransition::gap(1)));
    }
    std::unique_ptr<ALSDocument> set = run.merge(r);
    const std::vector<XMLElement> kicks = tracksNamed(*set, "Kick");
    const std::vector<XMLElement> buses = tracksNamed(*set, "Bus");
    ASSERT_EQ(kicks.size(), 2u);
    ASSERT_EQ(buses.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(kicks[i].element("DeviceChain/AudioOutputRouting").value("Target"),
                  "AudioOut/Track." + buses[i].attributeValue("Id").value() + "/TrackIn");
    for (const XMLElement& count : tracksNamed(*set, "Count"))
        EXPECT_EQ(count.element("DeviceChain/AudioOutputRouting").value("Target"), "AudioOut/Main");
}

// A Live 11 song's return on "AudioOut/Master" plays to the same main output as the template's
// "AudioOut/Main" returns: it adds no extra return and the plain routing still applies.
TEST(MergeDriverMends, MasterOutputReturnsCountAsTheMainOutput)
{
    MergeRun run;
    LiveSetBuilder song(Spelling::live11);
    song.tempo(120).meter(201);
    song.audio("Drums").withSends({ "0.5" }).withClip(clip(0, 16));
    song.returnTrack("A-Reverb", "AudioOut/Master");
    MergeRequest r = orderOf(run, { song });
    r.templatePath = run.write(plainTemplate(Spelling::live12), "Template");
    std::unique_ptr<ALSDocument> set = run.merge(r);
    EXPECT_EQ(set->liveSet().firstChild("Tracks").children("ReturnTrack").size(), 2u);
}

// With extra returns, the base's Live 11 return on "AudioOut/Master" is the return of the main
// output in the list of return targets: it must keep its place when the returns are put in that
// order, not be dropped for want of a return on "AudioOut/Main".
TEST(MergeDriverMends, MasterOutputReturnKeptWithExtraReturns)
{
    MergeRun run;
    LiveSetBuilder first(Spelling::live11);
    const int64_t band = first.group("Band").id;
    first.audio("Drums", band).withSends({ "0.5" }).withClip(clip(0, 16));
    first.returnTrack("A-Reverb", "AudioOut/Master");
    first.locator(0, "A").locator(16, "SONG END");
    LiveSetBuilder second(Spelling::live11);
    const int64_t keys = second.group("Keys").id;
    second.midi("Piano", keys).withSends({ "0.25" }).withClip(noteClip(0, 16));
    second.returnTrack("A-Echo", "AudioOut/External/S0");
    MergeRequest r = orderOf(run, { first, second });
    r.liveVersion = LiveVersion::live11;
    std::unique_ptr<ALSDocument> set = run.merge(r);
    const std::vector<XMLElement> returns = set->liveSet().firstChild("Tracks").children("ReturnTrack");
    ASSERT_EQ(returns.size(), 2u);
    EXPECT_EQ(returns[0].value("Name/EffectiveName"), "Reverb");
    EXPECT_EQ(returns[1].value("Name/EffectiveName"), "Echo");
    EXPECT_EQ(sendLevels(trackNamed(*set, "Drums")), (std::vector<std::string> { "0.5", kSendOff }));
    EXPECT_EQ(sendLevels(trackNamed(*set, "Piano")), (std::vector<std::string> { kSendOff, "0.25" }));
}

// A promoted track leaves its group but is still one of the song's tracks: its sends are mapped
// onto the built set's returns like the others' (with a plan, the finals; with extra returns,
// by output), not left as its song had them.
TEST(MergeDriverMends, PromotedTracksGetTheirSendsMapped)
{
    const std::string off = kSendOff;
    struct Case {
        const char* name;
        bool plan;
        std::vector<std::string> songOutputs;
        std::vector<std::string> guitarSends;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "plan", true, { "AudioOut/Main" }, { "0.6" }, { off, off, "0.6" } },
        { "extra returns", false, { "AudioOut/Main", "AudioOut/External/S2" }, { "0.3", "0.7" }, { "0.3", off, "0.7" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRun run;
        LiveSetBuilder base;
        base.audio("Click").withSends({ off, off });
        base.returnTrack("A-Reverb").withSends({ off, off });
        base.returnTrack("B-Delay", "AudioOut/External/S1").withSends({ off, off });
        LiveSetBuilder song;
        const std::vector<std::string> allOff(c.songOutputs.size(), off);
        const int64_t band = song.group("Band").withSends(allOff).id;
        song.audio("Guitar", band).withSends(c.guitarSends).withClip(clip(0, 16));
        song.audio("Bass", band).withSends(allOff).withClip(clip(0, 16));
        for (size_t i = 0; i < c.songOutputs.size(); ++i)
            song.returnTrack(std::string(1, char('A' + i)) + "-Return", c.songOutputs[i]);
        MergeRequest r = orderOf(run, { song });
        r.templatePath = run.write(base, "Template");
        r.promote = { placementKey(1, QStringLiteral("Guitar"), QStringLiteral("AudioTrack")) };
        if (c.plan) {
            ReturnPlan plan;
            plan.finals = { { "Reverb", "AudioOut/Main", -1 }, { "Delay", "AudioOut/External/S1", -1 }, { "Room", "AudioOut/Main", -1 } };
            plan.map[0] = { { 0, 2 } };
            r.returnPlan = plan;
        }
        std::unique_ptr<ALSDocument> set = run.merge(r);
        XMLElement guitar = trackNamed(*set, "Guitar");
        ASSERT_TRUE(guitar);
        EXPECT_EQ(guitar.value("TrackGroupId"), "-1");
        EXPECT_EQ(sendLevels(guitar), c.expected);
    }
}

// The return survey reads return tracks without parsing whole sets: an empty return element
// must not hide the return after it (here the only one on a new output).
TEST(MergeDriverMends, SurveySeesTheReturnAfterAnEmptyOne)
{
    MergeRun run;
    const std::string off = kSendOff;
    LiveSetBuilder base;
    base.audio("Click").withSends({ off });
    TrackSpec& plain = base.returnTrack("A-Reverb").withSends({ off });
    plain.writeOutputRouting = false;
    LiveSetBuilder song;
    const int64_t band = song.group("Band").withSends({ off, off }).id;
    song.audio("Guitar", band).withSends({ off, "0.7" }).withClip(clip(0, 16));
    song.returnTrack("B-Delay", "AudioOut/External/S2");
    std::string xml = song.xml();
    xml.insert(xml.find("<ReturnTrack"), "<ReturnTrack Id=\"77\" />");
    MergeRequest r;
    r.routing = OutputRouting::standard();
    r.songs.push_back(SongSpec(writeGzip(QDir(run.folder()).filePath(QStringLiteral("Song.als")), xml), 0, QStringLiteral("Song"),
                               std::nullopt, SongTransition::gap(1)));
    r.templatePath = run.write(base, "Template");
    std::unique_ptr<ALSDocument> set = run.merge(r);
    const std::vector<XMLElement> returns = set->liveSet().firstChild("Tracks").children("ReturnTrack");
    ASSERT_EQ(returns.size(), 2u);
    EXPECT_EQ(returns[1].value("Name/EffectiveName"), "Delay");
    EXPECT_EQ(sendLevels(trackNamed(*set, "Guitar")), (std::vector<std::string> { off, "0.7" }));
}

// A song's loose Click clip starting just after the song's end (within the half beat that still
// belongs to the song) would play under the next song linked right at that end: it goes, and the
// shared Click track holds each song's clicks in time order.
TEST(MergeDriverMends, LooseLaneClipsStayInTimeOrder)
{
    MergeRun run;
    LiveSetBuilder first;
    first.tempo(120).meter(201);
    first.audio("Drums", first.group("Band").id).withClip(clip(0, 16));
    first.audio("Click").withClip(clip(0, 16)).withClip(clip(16.25, 0.25));
    first.locator(0, "Intro").locator(16, "SONG END");
    LiveSetBuilder second;
    second.tempo(120).meter(201);
    second.audio("Drums", second.group("Band").id).withClip(clip(0, 4));
    second.audio("Click").withClip(clip(0, 0.25));
    MergeRequest r = orderOf(run, { first, second });
    r.templatePath = run.write(plainTemplate(Spelling::live12), "Template");
    std::unique_ptr<ALSDocument> set = run.merge(r);
    EXPECT_EQ(clipSpans(trackNamed(*set, "Click")), (Pairs { { "0.0", "16.0" }, { "16.0", "16.25" } }));
}

// A clip's time holding bytes XML cannot hold is read as the built set will have it, the bytes
// gone: the guide cue that overlaps the next is cut at it, the song's devices held as text, in
// the song laid in and in the base, and the next song does not start under it.
TEST(MergeDriverMends, StrayBytesInAClipsTimeAreReadAsTheBuiltSetHasThem)
{
    MergeRun run;
    LiveSetBuilder song;
    song.tempo(120).meter(201);
    song.audio("Drums", song.group("Band").id).withDevice("Eq8").withClip(clip(0, 16));
    song.midi("+GUIDE").withDevice("Eq8").withClip(clip(0, 6)).withClip(clip(4, 4));
    song.locator(0, "Intro").locator(16, "SONG END");
    std::string xml = song.xml();
    const std::string end = R"(<CurrentEnd Value="6" />)";
    const size_t at = xml.find(end);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(xml.find(end, at + 1), std::string::npos);
    xml.replace(at, end.size(), "<CurrentEnd Value=\"\xff" "6&#1;\" />");
    const QString path = writeGzip(QDir(run.folder()).filePath(QStringLiteral("Stray.als")), xml);
    MergeRequest r;
    r.liveVersion = LiveVersion::live12;
    r.routing = OutputRouting::standard();
    for (const QString& name : { QStringLiteral("One"), QStringLiteral("Two") })
        r.songs.push_back(SongSpec(path, 0, name, std::nullopt, SongTransition::gap(1)));
    std::unique_ptr<ALSDocument> set = run.merge(r);
    EXPECT_EQ(clipSpans(trackNamed(*set, "+GUIDE")), (Pairs { { "0", "4.0" }, { "4", "8" }, { "20.0", "24.0" }, { "24.0", "28.0" } }));
}

// Promotion can empty a song's block: the song still gets its fresh song group, so with the
// collapse that group, not the next song's own group with its colour and devices, is TRACKS.
TEST(MergeDriverMends, EmptiedBlockStillGetsItsSongGroup)
{
    MergeRun run;
    LiveSetBuilder first;
    first.audio("Lead").withClip(clip(0, 16));
    first.locator(0, "A").locator(16, "SONG END");
    LiveSetBuilder second;
    const int64_t band = second.group("Band").withColor(33).id;
    second.audio("Keys", band).withClip(clip(0, 16));
    second.locator(0, "A").locator(16, "SONG END");
    MergeRequest r = orderOf(run, { first, second });
    r.templatePath = run.write(plainTemplate(Spelling::live12), "Template");
    r.promote = { placementKey(1, QStringLiteral("Lead"), QStringLiteral("AudioTrack")) };
    r.collapseToOneGroup = true;
    std::unique_ptr<ALSDocument> set = run.merge(r);
    const std::vector<XMLElement> groups = set->liveSet().firstChild("Tracks").children("GroupTrack");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].value("Name/EffectiveName"), "TRACKS");
    EXPECT_EQ(groups[0].value("Color"), "69");
    EXPECT_EQ(trackNamed(*set, "Keys").value("TrackGroupId"), groups[0].attributeValue("Id"));
    EXPECT_EQ(trackNamed(*set, "Lead").value("TrackGroupId"), "-1");
}

// A clip more than half a beat past its song's end on a loose (top-level) track would play into
// the next song and overlap that song's clips on a lane of the same name: it is dropped like one
// on a grouped track, for a song laid in and for the first song as the base.
TEST(MergeDriverMends, LooseClipsPastTheSongsEndAreDropped)
{
    struct Case {
        const char* name;
        bool onTemplate;
        Pairs pads;
    };
    const Case cases[] {
        { "on a template", true, { { "0.0", "8.0" }, { "248.0", "264.0" } } },
        { "the first song as the base", false, { { "0", "8" }, { "248.0", "264.0" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRun run;
        LiveSetBuilder first;
        first.audio("Drums", first.group("Band").id).withClip(clip(0, 248));
        first.audio("Pads").withClip(clip(0, 8)).withClip(clip(256, 16));
        first.locator(0, "Intro").locator(248, "SONG END");
        LiveSetBuilder second;
        second.audio("Drums", second.group("Band").id).withClip(clip(0, 16));
        second.audio("Pads").withClip(clip(0, 16));
        second.locator(0, "Intro").locator(16, "SONG END");
        MergeRequest r = orderOf(run, { first, second });
        if (c.onTemplate)
            r.templatePath = run.write(plainTemplate(Spelling::live12), "Template");
        std::unique_ptr<ALSDocument> set = run.merge(r);
        ASSERT_EQ(tracksNamed(*set, "Pads").size(), 1u);
        EXPECT_EQ(clipSpans(trackNamed(*set, "Pads")), c.pads);
    }
}

// Routings inside devices name tracks too: a side-chain fed from a song return that is dropped,
// a drum rack's return branch played into it, and a MIDI output into the song's Click lane whose
// clips went onto the template's Click. Each is reset; a side-chain fed from a track of the set
// follows that track's new Id.
TEST(MergeDriverMends, RoutingsThatNameAMissingTrackAreResetWherever)
{
    MergeRun run;
    LiveSetBuilder song;
    TrackSpec& click = song.audio("Click");
    click.withClip(clip(0, 16));
    const int64_t band = song.group("Band").id;
    TrackSpec& kick = song.audio("Kick", band);
    kick.withClip(clip(0, 16));
    song.audio("Bass", band).withDevice("Compressor2").withDevice("GlueCompressor").withClip(clip(0, 16));
    song.midi("Drums", band).withDevice("DrumGroupDevice").withClip(noteClip(0, 16));
    TrackSpec& reverb = song.returnTrack("A-Reverb");
    song.locator(0, "A").locator(16, "SONG END");
    std::unique_ptr<ALSDocument> doc = song.document();
    auto routable = [&](const std::string& holder, const std::string& target, const std::string& upper, const std::string& lower) {
        return doc->parseElement("<" + holder + "><Routable><Target Value=\"" + target + "\" /><UpperDisplayString Value=\"" + upper
                                 + "\" /><LowerDisplayString Value=\"" + lower + "\" /></Routable></" + holder + ">");
    };
    const std::string reverbId = std::to_string(reverb.id);
    XMLElement bassDevices = trackNamed(*doc, "Bass").element("DeviceChain/DeviceChain/Devices");
    bassDevices.firstChild("Compressor2").append(routable("RoutedInput", "AudioIn/Track." + reverbId + "/PostFxOut", "A-Reverb", "Post FX"));
    bassDevices.firstChild("GlueCompressor")
        .append(routable("RoutedInput", "AudioIn/Track." + std::to_string(kick.id) + "/PostFxOut", "Kick", "Post FX"));
    XMLElement drums = trackNamed(*doc, "Drums");
    drums.element("DeviceChain/DeviceChain/Devices/DrumGroupDevice").append(routable("RoutingHelper", "AudioOut/Track." + reverbId + "/TrackIn", "A-Reverb", "Track In"));
    XMLElement midiOut = drums.element("DeviceChain/MidiOutputRouting");
    midiOut.setValue("Target", "MidiOut/Track." + std::to_string(click.id) + "/TrackIn");
    midiOut.setValue("UpperDisplayString", "Click");
    midiOut.setValue("LowerDisplayString", "Track In");
    const QString path = QDir(run.folder()).filePath(QStringLiteral("Song.als"));
    doc->save(path);

    MergeRequest r;
    r.templatePath = run.write(plainTemplate(Spelling::live12), "Template");
    for (const char* name : { "One", "Two" })
        r.songs.push_back(SongSpec(path, 0, QString::fromUtf8(name), std::nullopt, SongTransition::gap(1)));
    std::unique_ptr<ALSDocument> set = run.merge(r);

    auto routing = [](const XMLElement& holder) {
        return std::vector<std::string> { holder.value("Target").value_or("?"), holder.value("UpperDisplayString").value_or("?"),
                                          holder.value("LowerDisplayString").value_or("?") };
    };
    using Texts = std::vector<std::string>;
    const std::vector<XMLElement> basses = tracksNamed(*set, "Bass");
    const std::vector<XMLElement> kicks = tracksNamed(*set, "Kick");
    const std::vector<XMLElement> drumTracks = tracksNamed(*set, "Drums");
    ASSERT_EQ(basses.size(), 2u);
    ASSERT_EQ(kicks.size(), 2u);
    ASSERT_EQ(drumTracks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        XMLElement devices = basses[i].element("DeviceChain/DeviceChain/Devices");
        EXPECT_EQ(routing(devices.element("Compressor2/RoutedInput/Routable")), (Texts { "AudioIn/None", "No Output", "" }));
        EXPECT_EQ(routing(devices.element("GlueCompressor/RoutedInput/Routable")),
                  (Texts { "AudioIn/Track." + kicks[i].attributeValue("Id").value() + "/PostFxOut", "Kick", "Post FX" }));
        EXPECT_EQ(routing(drumTracks[i].element("DeviceChain/DeviceChain/Devices/DrumGroupDevice/RoutingHelper/Routable")),
                  (Texts { "AudioOut/None", "No Output", "" }));
        EXPECT_EQ(routing(drumTracks[i].element("DeviceChain/MidiOutputRouting")), (Texts { "MidiOut/None", "None", "" }));
    }
}

// A song whose main track has no tempo or meter automation plays at its own Manual tempo and
// meter, not at the tempo carried from the song before; as the first song (the base) it is
// accepted and its lanes are made from the same values.
TEST(MergeDriverMends, SongWithoutTempoAutomationKeepsItsOwnTempo)
{
    LiveSetBuilder automated;
    automated.tempo(88).meter(201);
    automated.audio("Drums", automated.group("Band").id).withClip(clip(0, 16));
    automated.locator(0, "Intro").locator(16, "SONG END");
    LiveSetBuilder manual;
    manual.tempo(120).meter(200).withoutTempoLane();
    manual.audio("Keys", manual.group("Band").id).withClip(clip(0, 16));
    manual.locator(0, "Verse").locator(16, "SONG END");

    struct Case {
        const char* name;
        bool manualFirst;
        Pairs tempo;
        Pairs meter;
        std::pair<std::string, std::string> secondStart;
    };
    const Case cases[] {
        // 88 BPM until the manual song starts after one 4/4 bar, 120 from there.
        { "after an automated song", false, { { "-63072000", "88" }, { "20.0", "88" }, { "20.0", "120" } },
          { { "-63072000", "201" }, { "20.0", "200" } }, { "20.0", "Verse" } },
        // The first song's lanes start at its own 120 and 3/4; the gap is one 3/4 bar.
        { "as the first song", true, { { "-63072000.0", "120" }, { "19.0", "120" }, { "19.0", "88" } },
          { { "-63072000.0", "200" }, { "19.0", "201" } }, { "19.0", "Intro" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRun run;
        MergeRequest r;
        const QString manualPath = run.write(manual, "Manual");
        const QString automatedPath = run.write(automated, "Automated");
        r.songs.push_back(SongSpec(c.manualFirst ? manualPath : automatedPath, 0, QStringLiteral("First"), std::nullopt, SongTransition::gap(1)));
        r.songs.push_back(SongSpec(c.manualFirst ? automatedPath : manualPath, 0, QStringLiteral("Second"), std::nullopt, SongTransition::gap(1)));
        std::unique_ptr<ALSDocument> set = run.merge(r);
        EXPECT_EQ(laneEvents(*set, true), c.tempo);
        EXPECT_EQ(laneEvents(*set, false), c.meter);
        const Pairs locators = locatorList(*set);
        EXPECT_NE(std::find(locators.begin(), locators.end(), c.secondStart), locators.end());
    }
}

// A Live 11 build replaces a Live 12 main track with the Live 11 master track; its Pan, Volume,
// Tempo (modulation too), TimeSignature and CrossFade keep the Ids every set Live saves gives
// them, and the tempo and meter lanes drive them by those Ids.
TEST(MergeDriverMends, Live11MasterKeepsTheFixedMixerTargetIds)
{
    MergeRun run;
    MergeRequest r = orderOf(run, { songA(Spelling::live12), songB(Spelling::live12) });
    r.liveVersion = LiveVersion::live11;
    std::unique_ptr<ALSDocument> set = run.merge(r);
    XMLElement master = set->liveSet().firstChild("MasterTrack");
    ASSERT_TRUE(master);
    XMLElement mixer = master.element("DeviceChain/Mixer");
    for (const auto& [path, id] : std::vector<std::pair<const char*, const char*>> {
             { "Pan/AutomationTarget", "3" }, { "Volume/AutomationTarget", "5" }, { "Tempo/AutomationTarget", "8" },
             { "Tempo/ModulationTarget", "9" }, { "TimeSignature/AutomationTarget", "10" }, { "CrossFade/AutomationTarget", "13" } })
        EXPECT_EQ(mixer.element(path).attributeValue("Id"), id) << path;
    std::vector<std::string> pointees;
    for (const XMLElement& envelope : master.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope"))
        pointees.push_back(envelope.value("EnvelopeTarget/PointeeId").value_or("?"));
    std::sort(pointees.begin(), pointees.end());
    EXPECT_EQ(pointees, (std::vector<std::string> { "10", "8" }));
    EXPECT_EQ(laneEvents(*set, true).size(), 4u);
}

// A first song saved by Live 10 or 11 built for Live 12: Live 12's own main track and Live 12's
// form of every track, never an older form under the new stamp.
TEST(MergeDriverLive12, OlderFirstSongsBuildInLive12sForm)
{
    const QString real = realSetsFolder();
    if (real.isEmpty())
        GTEST_SKIP() << "no real Live sets here";
    for (const char* name : { "live10/example-120.als", "live11/Fascination.als" }) {
        SCOPED_TRACE(name);
        // The shipped Live 12 skeleton holds the model tracks of each kind.
        MergeRun run(true);
        MergeRequest r;
        r.liveVersion = LiveVersion::live12;
        r.routing = OutputRouting::standard();
        r.songs.push_back(SongSpec(QDir(real).filePath(QString::fromLatin1(name)), 0, QStringLiteral("Real"), std::nullopt,
                                   SongTransition::gap(1)));
        r.songs.push_back(SongSpec(run.writeFixture(QStringLiteral("merger/live12-song.xml"), "Two"), 0, QStringLiteral("Two"),
                                   std::nullopt, SongTransition::gap(1)));
        std::unique_ptr<ALSDocument> set = run.merge(r, false);
        EXPECT_TRUE(set->liveSet().firstChild("MainTrack"));
        EXPECT_FALSE(set->liveSet().firstChild("MasterTrack"));
        for (const LiveVersionRules::Violation& v : LiveVersionRules::check(run.output(), LiveVersion::live12))
            EXPECT_TRUE(v.rule != "olderTrackForm" && v.rule != "mixedMasterTrack") << v.rule.toStdString() << ": " << v.detail.toStdString();
    }
}
