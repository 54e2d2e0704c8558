// The four ways a build's returns come about, merged end to end: a return plan, extra returns
// for new outputs, a grouped template and the plain mode. The merge invariants (one send per
// return track, numbered from 0, and as many SendPreBool entries) run on every output.
#include "document/ALSDocument.h"
#include "merger/MergeDriver.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Levels = std::vector<std::string>;

std::vector<std::string> returnNames(const ALSDocument& set)
{
    std::vector<std::string> out;
    for (const XMLElement& r : set.liveSet().firstChild("Tracks").children("ReturnTrack"))
        out.push_back(r.value("Name/EffectiveName").value_or("?"));
    return out;
}

std::vector<std::string> returnOutputs(const ALSDocument& set)
{
    std::vector<std::string> out;
    for (const XMLElement& r : set.liveSet().firstChild("Tracks").children("ReturnTrack"))
        out.push_back(r.element("DeviceChain/AudioOutputRouting").value("Target").value_or("?"));
    return out;
}

std::string output(const XMLElement& track)
{
    return track.element("DeviceChain/AudioOutputRouting").value("Target").value_or("?");
}

LiveSetBuilder templateWithReturns(const std::string& secondOutput)
{
    LiveSetBuilder b;
    b.audio("Click").withSends({ kSendOff, kSendOff });
    b.returnTrack("A-Reverb").withSends({ kSendOff, kSendOff });
    b.returnTrack("B-Delay", secondOutput).withSends({ kSendOff, kSendOff });
    return b;
}

// A song with a top-level Guide lane the template lacks, a group Band (Guitar, Bass) and the
// given returns; Guitar sends `guitar`.
LiveSetBuilder bandSong(const std::vector<std::string>& returnOutputs, Levels guitar)
{
    LiveSetBuilder b;
    b.audio("Guide").withSends(Levels(returnOutputs.size(), kSendOff)).withClip(ClipSpec::at(0, 16));
    const int64_t band = b.group("Band").withSends(Levels(returnOutputs.size(), kSendOff)).id;
    b.audio("Guitar", band).withSends(guitar).withClip(ClipSpec::at(0, 16));
    b.audio("Bass", band).withSends(Levels(returnOutputs.size(), kSendOff)).withClip(ClipSpec::at(0, 16));
    char letter = 'A';
    for (const std::string& target : returnOutputs)
        b.returnTrack(std::string(1, letter++) + "-Return", target).withSends(Levels(returnOutputs.size(), kSendOff));
    return b;
}

class ReturnModes : public ::testing::Test {
protected:
    MergeRequest request(const LiveSetBuilder& base, std::vector<LiveSetBuilder> songs)
    {
        MergeRequest r;
        r.routing = OutputRouting::standard();
        r.templatePath = run.write(base, "Template");
        int n = 0;
        for (const LiveSetBuilder& song : songs) {
            const QString name = QStringLiteral("Song %1").arg(++n);
            r.songs.push_back(SongSpec(run.write(song, name), 0, name, std::nullopt, SongTransition::gap(1)));
        }
        return r;
    }

    MergeRun run;
};

} // namespace

TEST_F(ReturnModes, PlanBuildsTheFinalReturns)
{
    MergeRequest r = request(templateWithReturns("AudioOut/Main"),
                             { bandSong({ "AudioOut/Main" }, { "0.6" }), bandSong({ "AudioOut/Main", "AudioOut/Main" }, { "0.2", "0.8" }) });
    ReturnPlan plan;
    plan.finals = { { "Reverb", "AudioOut/Main", 5 }, { "Delay", "AudioOut/External/S1", -1 }, { "Room", "AudioOut/Main", 3 } };
    plan.map[0] = { { 0, 2 } };
    plan.map[1] = { { 0, 1 }, { 1, 1 } };
    plan.trackOverrides[0] = { { "Bass", 0 } };
    plan.trackDirect[1] = { { "Bass", ReturnPlan::Direct::songGroup } };
    r.returnPlan = plan;
    std::unique_ptr<ALSDocument> set = run.merge(r);

    EXPECT_EQ(returnNames(*set), (std::vector<std::string> { "Reverb", "Delay", "Room" }));
    EXPECT_EQ(returnOutputs(*set), (std::vector<std::string> { "AudioOut/Main", "AudioOut/External/S1", "AudioOut/Main" }));
    const std::vector<XMLElement> guitars = tracksNamed(*set, "Guitar");
    const std::vector<XMLElement> basses = tracksNamed(*set, "Bass");
    ASSERT_EQ(guitars.size(), 2u);
    ASSERT_EQ(basses.size(), 2u);
    // The songs' Band is silent (Sends Only, its sends off): Guitar is heard only through its
    // sends, which keep their levels. Song 1: its return 0 became final 2; Guitar rides it,
    // Sends Only. Bass is overridden to final 0 and plays Sends Only.
    EXPECT_EQ(sendLevels(guitars[0]), (Levels { kSendOff, kSendOff, "0.6" }));
    EXPECT_EQ(output(guitars[0]), "AudioOut/None");
    EXPECT_EQ(sendLevels(basses[0]), (Levels { "1", kSendOff, kSendOff }));
    EXPECT_EQ(output(basses[0]), "AudioOut/None");
    // Song 2 has two returns, both taken to final 1: Guitar rides it at the louder of its two
    // levels (Sends Only). Bass plays through its group, which is opened to the main output with
    // its sends off.
    EXPECT_EQ(sendLevels(guitars[1]), (Levels { kSendOff, "0.8", kSendOff }));
    EXPECT_EQ(output(guitars[1]), "AudioOut/None");
    EXPECT_EQ(sendLevels(basses[1]), (Levels { kSendOff, kSendOff, kSendOff }));
    EXPECT_EQ(output(basses[1]), "AudioOut/GroupTrack");
    XMLElement secondBand = tracksNamed(*set, "Band").back();
    EXPECT_EQ(output(secondBand), "AudioOut/Main");
    EXPECT_EQ(sendLevels(secondBand), (Levels { kSendOff, kSendOff, kSendOff }));
    // Song 1's Band carries no track any more: it stays on Sends Only with its sends off.
    XMLElement firstBand = tracksNamed(*set, "Band").front();
    EXPECT_EQ(output(firstBand), "AudioOut/None");
    EXPECT_EQ(sendLevels(firstBand), (Levels { kSendOff, kSendOff, kSendOff }));
}

TEST_F(ReturnModes, PlanOnABaseWithoutReturnsKeepsTheSetsOwnReturns)
{
    LiveSetBuilder base;
    base.audio("Click");
    MergeRequest r = request(base, { bandSong({ "AudioOut/Main" }, { "0.6" }) });
    ReturnPlan plan;
    plan.finals = { { "Reverb", "AudioOut/Main", 5 } };
    plan.map[0] = { { 0, 0 } };
    r.returnPlan = plan;
    std::unique_ptr<ALSDocument> set = run.merge(r);
    // Sends never point past the return tracks that exist.
    EXPECT_EQ(returnNames(*set), (std::vector<std::string> { "Return" }));
    EXPECT_EQ(sendLevels(trackNamed(*set, "Guitar")), (Levels { "0.6" }));
}

TEST_F(ReturnModes, ExtraReturnsForNewOutputs)
{
    MergeRequest r = request(templateWithReturns("AudioOut/External/S1"),
                             { bandSong({ "AudioOut/Main", "AudioOut/External/S2" }, { "0.3", "0.7" }),
                               bandSong({ "AudioOut/External/S2" }, { "0.9" }) });
    std::unique_ptr<ALSDocument> set = run.merge(r);
    // The base's two returns, then one copy of song 1's second return; song 2 adds none.
    EXPECT_EQ(returnNames(*set), (std::vector<std::string> { "Reverb", "Delay", "Return" }));
    EXPECT_EQ(returnOutputs(*set), (std::vector<std::string> { "AudioOut/Main", "AudioOut/External/S1", "AudioOut/External/S2" }));
    const std::vector<XMLElement> guitars = tracksNamed(*set, "Guitar");
    ASSERT_EQ(guitars.size(), 2u);
    EXPECT_EQ(sendLevels(guitars[0]), (Levels { "0.3", kSendOff, "0.7" }));
    EXPECT_EQ(sendLevels(guitars[1]), (Levels { kSendOff, kSendOff, "0.9" }));
    // The songs' Band groups reach no return (every send off) while their stems play into them:
    // they play to the stems output, their sends as they were.
    for (const XMLElement& band : tracksNamed(*set, "Band")) {
        EXPECT_EQ(output(band), "AudioOut/Main");
        EXPECT_EQ(sendLevels(band), (Levels { kSendOff, kSendOff, kSendOff }));
    }
}

// A song that brings an output of its own counts only once its set reads whole, whether its read
// ahead or the set-up reads it: one whose set breaks off past its returns is left out, and no
// return waits for it; the songs that read keep theirs, before and after it.
TEST_F(ReturnModes, ASongWhoseSetBreaksPastItsReturnsBringsNoReturn)
{
    MergeRequest r = request(templateWithReturns("AudioOut/External/S1"),
                             { bandSong({ "AudioOut/External/S2" }, { "0.3" }), bandSong({ "AudioOut/External/S3" }, { "0.5" }),
                               bandSong({ "AudioOut/External/S4" }, { "0.7" }) });
    // Song 2's return tracks survey well; an element left open before them breaks its set.
    std::string broken = bandSong({ "AudioOut/External/S3" }, { "0.5" }).xml();
    const size_t tracks = broken.find("<Tracks>");
    ASSERT_NE(tracks, std::string::npos);
    broken.insert(tracks, "<Unclosed>");
    writeGzip(r.songs[1].url, broken);
    std::vector<LeftOutSong> leftOut;
    std::unique_ptr<ALSDocument> set = run.merge(r, false, &leftOut);
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0].song, 1u);
    EXPECT_EQ(returnOutputs(*set), (std::vector<std::string> { "AudioOut/Main", "AudioOut/External/S1", "AudioOut/External/S2",
                                                               "AudioOut/External/S4" }));
    const std::vector<XMLElement> guitars = tracksNamed(*set, "Guitar");
    ASSERT_EQ(guitars.size(), 2u);
    EXPECT_EQ(sendLevels(guitars[0]), (Levels { kSendOff, kSendOff, "0.3", kSendOff }));
    EXPECT_EQ(sendLevels(guitars[1]), (Levels { kSendOff, kSendOff, kSendOff, "0.7" }));
}

TEST_F(ReturnModes, GroupedTemplateCarriesSendsByReturnName)
{
    LiveSetBuilder base;
    const int64_t band = base.group("Band").withSends({ kSendOff, kSendOff }).id;
    base.audio("Keys", band).withSends({ kSendOff, kSendOff });
    base.returnTrack("A-Reverb").withSends({ kSendOff, kSendOff });
    base.returnTrack("B: Delay").withSends({ kSendOff, kSendOff });
    LiveSetBuilder song;
    const int64_t songBand = song.group("Band").withSends({ kSendOff, kSendOff }).id;
    song.audio("Pad", songBand).withSends({ "0.4", "0.9" }).withClip(ClipSpec::at(0, 8));
    song.returnTrack("A-Delay", "AudioOut/External/S3");
    song.returnTrack("B reverb");
    MergeRequest r = request(base, { song });
    std::unique_ptr<ALSDocument> set = run.merge(r, true);
    // No return is added; Pad's send to the song's Delay reaches the template's Delay.
    EXPECT_EQ(returnNames(*set), (std::vector<std::string> { "Reverb", "B: Delay" }));
    EXPECT_EQ(sendLevels(trackNamed(*set, "Pad")), (Levels { "0.9", "0.4" }));
    // The template's Band, on Sends Only with every send off, would silence the stems placed in it.
    EXPECT_EQ(output(trackNamed(*set, "Band", "GroupTrack")), "AudioOut/Main");
}

TEST_F(ReturnModes, PlainPadsAndCutsByPosition)
{
    MergeRequest r = request(templateWithReturns("AudioOut/Main"),
                             { bandSong({ "AudioOut/Main" }, { "0.5" }), bandSong({ "AudioOut/Main", "AudioOut/Main", "AudioOut/Main" }, { "0.1", "0.2", "0.3" }) });
    std::unique_ptr<ALSDocument> set = run.merge(r);
    EXPECT_EQ(returnNames(*set), (std::vector<std::string> { "Reverb", "Delay" }));
    const std::vector<XMLElement> guitars = tracksNamed(*set, "Guitar");
    ASSERT_EQ(guitars.size(), 2u);
    // Padded sends repeat the last send's level; extra sends are cut.
    EXPECT_EQ(sendLevels(guitars[0]), (Levels { "0.5", "0.5" }));
    EXPECT_EQ(sendLevels(guitars[1]), (Levels { "0.1", "0.2" }));
    // The stems reach the stems output through their groups: Band reaches no return (every send
    // off), so it plays to the stems output itself.
    EXPECT_EQ(output(guitars[0]), "AudioOut/GroupTrack");
    EXPECT_EQ(output(tracksNamed(*set, "Band").front()), "AudioOut/Main");
}

namespace {

// A song without returns: none of its tracks holds a send.
LiveSetBuilder songWithoutReturns()
{
    LiveSetBuilder b;
    b.audio("Guide").withClip(ClipSpec::at(0, 16));
    const int64_t band = b.group("Band").id;
    b.audio("Pad", band).withClip(ClipSpec::at(0, 16));
    b.audio("Lead", band).withClip(ClipSpec::at(0, 16));
    return b;
}

std::vector<std::string> sendSwitches(const XMLElement& track)
{
    std::vector<std::string> out;
    for (const XMLElement& h : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
        out.push_back(h.value("EnabledByUser").value_or("?"));
    return out;
}

} // namespace

// Every track Live saves has one send per return. The tracks of a song without returns get them
// in every mode, off at the lowest level (a plan's override still sends fully to its final).
TEST_F(ReturnModes, TracksOfASongWithoutReturnsGetASendPerReturn)
{
    struct Case {
        const char* name;
        bool onTemplate;
        bool withPlan;
        std::vector<std::string> laterOutputs; // returns of a second song
        Levels pad;
        Levels lead;
    };
    const Case cases[] {
        { "plain", true, false, {}, { kSendOff, kSendOff }, { kSendOff, kSendOff } },
        { "extra returns", true, false, { "AudioOut/External/S2" }, { kSendOff, kSendOff, kSendOff }, { kSendOff, kSendOff, kSendOff } },
        { "plan", true, true, {}, { kSendOff, kSendOff, kSendOff }, { kSendOff, "1", kSendOff } },
        { "the first song as the base", false, false, { "AudioOut/Main" }, { kSendOff }, { kSendOff } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRequest r;
        r.routing = OutputRouting::standard();
        if (c.onTemplate)
            r.templatePath = run.write(templateWithReturns("AudioOut/Main"), QStringLiteral("Template ") + c.name);
        r.songs.push_back(SongSpec(run.write(songWithoutReturns(), QStringLiteral("Bare ") + c.name), 0, QStringLiteral("Bare"),
                                   std::nullopt, SongTransition::gap(1)));
        if (!c.laterOutputs.empty())
            r.songs.push_back(SongSpec(run.write(bandSong(c.laterOutputs, Levels(c.laterOutputs.size(), "0.5")), QStringLiteral("Later ") + c.name),
                                       0, QStringLiteral("Later"), std::nullopt, SongTransition::gap(1)));
        if (c.withPlan) {
            ReturnPlan plan;
            plan.finals = { { "Reverb", "AudioOut/Main", -1 }, { "Delay", "AudioOut/Main", -1 }, { "Room", "AudioOut/Main", -1 } };
            plan.trackOverrides[0] = { { "Lead", 1 } };
            r.returnPlan = plan;
        }
        r.output = run.folder() + QStringLiteral("/Built ") + c.name + QStringLiteral(".als");
        std::unique_ptr<ALSDocument> set = run.merge(r);
        EXPECT_EQ(sendLevels(trackNamed(*set, "Pad")), c.pad);
        EXPECT_EQ(sendLevels(trackNamed(*set, "Lead")), c.lead);
        EXPECT_EQ(sendLevels(trackNamed(*set, "Guide")), Levels(c.pad.size(), kSendOff));
        EXPECT_EQ(sendSwitches(trackNamed(*set, "Pad")), Levels(c.pad.size(), "true"));
    }
}

// Extra returns are matched to the list of return targets by the target the survey read. A song
// return routed into one of its own tracks names that track's shifted Id once it is copied in; it
// still takes its place in the list, so the sends after it stay with their returns.
TEST_F(ReturnModes, ReturnRoutedIntoItsSongsTrackKeepsItsPlace)
{
    LiveSetBuilder song;
    const int64_t band = song.group("Band").withSends({ kSendOff, kSendOff }).id;
    TrackSpec& resample = song.audio("Resample", band).withSends({ kSendOff, kSendOff });
    song.audio("Guitar", band).withSends({ "0.3", "0.7" }).withClip(ClipSpec::at(0, 16));
    song.returnTrack("A-Verb", "AudioOut/Track." + std::to_string(resample.id) + "/TrackIn").withSends({ kSendOff, kSendOff });
    song.returnTrack("B-Echo", "AudioOut/External/S2").withSends({ kSendOff, kSendOff });
    MergeRequest r = request(templateWithReturns("AudioOut/External/S1"), { song });
    std::unique_ptr<ALSDocument> set = run.merge(r);
    EXPECT_EQ(returnNames(*set), (std::vector<std::string> { "Reverb", "Delay", "Verb", "Echo" }));
    EXPECT_EQ(returnOutputs(*set)[2], "AudioOut/Track." + trackNamed(*set, "Resample").attributeValue("Id").value() + "/TrackIn");
    EXPECT_EQ(sendLevels(trackNamed(*set, "Guitar")), (Levels { kSendOff, kSendOff, "0.3", "0.7" }));
}

namespace {

// Where a track's sound ends up: its output followed up through its groups, and from Sends Only
// through every send that is switched on and above the off level into its return and on.
std::set<std::string> reaches(const XMLElement& tracks, const XMLElement& track, int depth = 0)
{
    if (depth > 32)
        return {};
    const std::string target = output(track);
    if (target == "AudioOut/GroupTrack") {
        for (const XMLElement& group : tracks.children("GroupTrack"))
            if (group.attributeValue("Id") == track.value("TrackGroupId"))
                return reaches(tracks, group, depth + 1);
        return {};
    }
    if (target != "AudioOut/None")
        return { target == "AudioOut/Master" ? std::string("AudioOut/Main") : target };
    std::set<std::string> out;
    const std::vector<XMLElement> returns = tracks.children("ReturnTrack");
    const std::vector<XMLElement> holders = track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder");
    for (size_t i = 0; i < holders.size() && i < returns.size(); ++i) {
        if (holders[i].value("EnabledByUser") == "false" || holders[i].value("Active") == "false")
            continue;
        if (std::stod(holders[i].value("Send/Manual").value_or(kSendOff)) <= std::stod(kSendOff) * (1 + 1e-6))
            continue;
        const std::set<std::string> more = reaches(tracks, returns[i], depth + 1);
        out.insert(more.begin(), more.end());
    }
    return out;
}

// Every stem of the built set (a track with clips that is no click, guide or section lane)
// reaches `target`.
void expectStemsReach(const ALSDocument& set, const std::string& target, size_t stemCount)
{
    const XMLElement tracks = set.liveSet().firstChild("Tracks");
    size_t stems = 0;
    for (const XMLElement& track : tracks.childElements()) {
        const std::string name = track.value("Name/EffectiveName").value_or("");
        if (!(track.is("AudioTrack") || track.is("MidiTrack")) || clipSpans(track).empty() || name == "Guide" || name == "Click"
            || name.starts_with("SECTIONS +CC"))
            continue;
        ++stems;
        EXPECT_EQ(reaches(tracks, track), std::set<std::string> { target }) << name;
    }
    EXPECT_EQ(stems, stemCount);
}

LiveSetBuilder bareSong(Spelling spelling, const std::string& group, const std::vector<std::string>& stems, bool grouped)
{
    LiveSetBuilder b(spelling);
    b.tempo(120).meter(201);
    const int64_t id = grouped ? b.group(group).id : -1;
    for (const std::string& stem : stems)
        b.audio(stem, id).withClip(ClipSpec::at(0, 16));
    b.locator(0, "A").locator(16, "SONG END");
    return b;
}

} // namespace

// Songs without returns on a base without returns: no return plan, no return, so a group on Sends
// Only would reach nothing. Every stem plays through its groups to the chosen stems output.
TEST_F(ReturnModes, SongsWithoutReturnsReachTheStemsOutput)
{
    for (const Spelling spelling : { Spelling::live11, Spelling::live12 })
        for (const bool onOwnTemplate : { false, true })
            for (const AudioOutput& stems : { AudioOutput::main(), AudioOutput::stereo(1) }) {
                const std::string what = std::string(spelling == Spelling::live11 ? "Live 11" : "Live 12")
                    + (onOwnTemplate ? ", own template" : ", song 1 as base") + ", stems on " + stems.label().toStdString();
                SCOPED_TRACE(what);
                MergeRequest r;
                r.liveVersion = spelling == Spelling::live11 ? LiveVersion::live11 : LiveVersion::live12;
                r.routing = OutputRouting::standard();
                r.routing.stems = stems;
                if (onOwnTemplate) {
                    LiveSetBuilder own(spelling);
                    own.audio("Click");
                    r.templatePath = run.write(own, QString::fromStdString("Own " + what).replace(QLatin1Char('/'), QLatin1Char('-')));
                }
                // The first song brings its own group, the second none (it gets a song group).
                const std::vector<LiveSetBuilder> songs { bareSong(spelling, "Band", { "Guitar", "Bass" }, true),
                    bareSong(spelling, "", { "Keys" }, false) };
                for (size_t k = 0; k < songs.size(); ++k) {
                    const QString name = QString::fromStdString(what).replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(" song %1").arg(k + 1);
                    r.songs.push_back(SongSpec(run.write(songs[k], name), 0, name, std::nullopt, SongTransition::gap(1)));
                }
                r.output = run.folder() + QStringLiteral("/Built ") + QString::fromStdString(what).replace(QLatin1Char('/'), QLatin1Char('-'))
                    + QStringLiteral(".als");
                std::unique_ptr<ALSDocument> set = run.merge(r);
                expectStemsReach(*set, stems.routingTarget().toStdString(), 3);
            }
}

// A song with its own group of six drum stems, merged onto the shipped set template alone or after
// another song: the template carries stems on its TRACKS return, and the group reaches it.
TEST(ShippedTemplateReturns, OwnGroupIsHeard)
{
    const std::vector<std::string> kit { "Kick", "Snare", "Hats", "Toms", "Overheads", "Room" };
    for (const LiveVersion version : { LiveVersion::live11, LiveVersion::live12 }) {
        const std::optional<QString> shipped
            = ZelkCore::resource(version == LiveVersion::live11 ? QStringLiteral("SetTemplate11.als") : QStringLiteral("SetTemplate.als"));
        if (!shipped)
            GTEST_SKIP() << "the core resources are not laid out";
        const Spelling spelling = version == LiveVersion::live11 ? Spelling::live11 : Spelling::live12;
        for (const bool afterAnother : { false, true }) {
            SCOPED_TRACE(std::string(version == LiveVersion::live11 ? "Live 11" : "Live 12") + (afterAnother ? ", second" : ", alone"));
            MergeRun shippedRun(true);
            MergeRequest r;
            r.liveVersion = version;
            r.routing = OutputRouting::standard();
            r.templatePath = *shipped;
            if (afterAnother)
                r.songs.push_back(SongSpec(shippedRun.write(bareSong(spelling, "", { "Pad" }, false), "Before"), 0,
                    QStringLiteral("Before"), std::nullopt, SongTransition::gap(1)));
            LiveSetBuilder drums(spelling);
            drums.tempo(120).meter(201);
            const int64_t group = drums.group("DRUMS").withSends({ kSendOff, kSendOff }).routedTo("AudioOut/Main", "Main").id;
            for (const std::string& stem : kit)
                drums.audio(stem, group).withSends({ kSendOff, kSendOff }).withClip(ClipSpec::at(0, 16));
            drums.returnTrack("A-Reverb").withSends({ kSendOff, kSendOff });
            drums.returnTrack("B-Delay").withSends({ kSendOff, kSendOff });
            drums.locator(0, "A").locator(16, "SONG END");
            r.songs.push_back(SongSpec(shippedRun.write(drums, "Drums"), 0, QStringLiteral("Drums"), std::nullopt, SongTransition::gap(1)));
            std::unique_ptr<ALSDocument> set = shippedRun.merge(r);
            expectStemsReach(*set, "AudioOut/Main", kit.size() + (afterAnother ? 1 : 0));
            // The template's design holds: the group sends at full to TRACKS, or plays out itself.
            const XMLElement drumGroup = trackNamed(*set, "DRUMS", "GroupTrack");
            ASSERT_TRUE(drumGroup);
            if (output(drumGroup) == "AudioOut/None")
                EXPECT_EQ(sendLevels(drumGroup), (Levels { "1" }));
        }
    }
}
