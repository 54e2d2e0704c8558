// The options and flags that switch a step of the merge on or off, each run through one whole
// merge on one shared set of songs: the lyric lanes of a click loop, the collapse into one group,
// the track colours, the three track orders, a click loop as the base, the locator names, the
// base's late locators in an overlap, and the base song's count-off.
#include "document/ALSDocument.h"
#include "merger/MergeDriver.h"
#include "merger/PlacementKeys.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"
#include "support/TestSupport.h"

#include <QDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// A first song: its group Band holds Keys (in linked track group 5), a Click played into the
// group and a lyric lane; one return on the main output. `songEnd` adds its "SONG END".
LiveSetBuilder baseSong(bool songEnd)
{
    LiveSetBuilder b;
    b.tempo(120).meter(201);
    const int64_t band = b.group("Band").withSends({ kSendOff }).id;
    b.audio("Keys", band).withSends({ kSendOff }).linkedTo(5).withClip(ClipSpec::at(0, 16));
    b.audio("Click", band).withSends({ kSendOff }).routedTo("AudioOut/GroupTrack", "Group", "").withClip(ClipSpec::at(0, 16));
    b.midi("Chorus +LYRICS", band).withSends({ kSendOff });
    b.returnTrack("A-Reverb").withSends({ kSendOff });
    b.linkedTrackGroup(5);
    b.locator(0, "Count Off").locator(8, "Verse");
    if (songEnd)
        b.locator(16, "SONG END");
    return b;
}

// A click loop: loose Click and lyric lanes (one empty), a group the loop does not bring, and a
// return on an output the first song has none on.
LiveSetBuilder loopSong()
{
    LiveSetBuilder b;
    b.tempo(120).meter(201);
    b.audio("Click").withSends({ kSendOff }).withClip(ClipSpec::at(0, 8));
    b.midi("Chorus +LYRICS").withSends({ kSendOff }).withClip(noteClip(0, 8));
    b.midi("Bridge +LYRICS").withSends({ kSendOff });
    b.audio("Pad", b.group("Loop").withSends({ kSendOff }).id).withSends({ kSendOff }).withClip(ClipSpec::at(0, 8));
    b.returnTrack("A-Echo", "AudioOut/External/S1").withSends({ kSendOff });
    b.locator(0, "Loop").locator(8, "SONG END");
    return b;
}

// A song with a group Band (Drums, Keys) and a loose Guide lane.
LiveSetBuilder bandSong()
{
    LiveSetBuilder b;
    b.tempo(100).meter(201);
    b.audio("Guide").withSends({ kSendOff }).withClip(ClipSpec::at(0, 16));
    const int64_t band = b.group("Band").withSends({ kSendOff }).id;
    b.audio("Drums", band).withSends({ kSendOff }).withClip(ClipSpec::at(0, 16));
    b.audio("Keys", band).withSends({ kSendOff }).withClip(ClipSpec::at(0, 16));
    b.returnTrack("A-Reverb").withSends({ kSendOff });
    b.locator(0, "Intro").locator(8, "Verse").locator(16, "SONG END");
    return b;
}

// A song without groups: Lead and Bass.
LiveSetBuilder looseSong()
{
    LiveSetBuilder b;
    b.tempo(100).meter(201);
    b.audio("Lead").withClip(ClipSpec::at(0, 16));
    b.audio("Bass").withClip(ClipSpec::at(0, 16));
    b.locator(0, "Intro").locator(16, "SONG END");
    return b;
}

LiveSetBuilder plainTemplate()
{
    LiveSetBuilder b;
    b.tempo(100).meter(201);
    const std::vector<std::string> sends { kSendOff };
    b.audio("Click").withSends(sends);
    b.audio("Guide").withSends(sends);
    b.midi("SONG TITLE").withSends(sends).withClip(ClipSpec::at(0, 8));
    b.midi("SECTIONS +CC").withSends(sends);
    b.audio("TEMPO").withSends(sends);
    b.returnTrack("A-Reverb").withSends(sends);
    return b;
}

// The songs every case draws its running order from, written once.
struct Songs {
    QString base, baseWithoutEnd, baseWithOddLocator, loop, band, loose, templ;

    explicit Songs(const MergeRun& run)
    {
        base = run.write(baseSong(true), "Base");
        baseWithoutEnd = run.write(baseSong(false), "Base Without End");
        // A locator time the merge cannot read as a finite number (it overflows to infinity).
        LiveSetBuilder odd = baseSong(true);
        odd.locator(12345, "Odd");
        std::string xml = odd.xml();
        const std::string time = "<Time Value=\"12345\" />";
        xml.replace(xml.find(time), time.size(), "<Time Value=\"1e999\" />");
        baseWithOddLocator = writeGzip(QDir(run.folder()).filePath(QStringLiteral("Odd.als")), xml);
        loop = run.write(loopSong(), "Loop");
        band = run.write(bandSong(), "Band Song");
        loose = run.write(looseSong(), "Loose Song");
        templ = run.write(plainTemplate(), "Template");
    }
};

SongSpec entry(const QString& path, const char* name, SongTransition transition = SongTransition::autoLink())
{
    return SongSpec(path, 0, QString::fromUtf8(name), QStringLiteral("C"), transition);
}

SongSpec loopEntry(const QString& path)
{
    SongSpec s = entry(path, "Loop");
    s.isClickLoop = true;
    return s;
}

std::string groupIdOf(const ALSDocument& set, const std::string& name)
{
    return trackNamed(set, name, "GroupTrack").attributeValue("Id").value_or("none");
}

std::string outputOf(const XMLElement& track)
{
    return track.element("DeviceChain/AudioOutputRouting").value("Target").value_or("?");
}

size_t locatorsNamed(const ALSDocument& set, const std::string& name)
{
    const Pairs all = locatorList(set);
    return size_t(std::count_if(all.begin(), all.end(), [&](const auto& l) { return l.second == name; }));
}

struct GateCase {
    const char* name;
    const char* gate;
    std::function<MergeRequest(const Songs&)> request;
    std::function<void(const ALSDocument&)> check;
};

MergeRequest bandSongOnTemplate(const Songs& s)
{
    MergeRequest r;
    r.templatePath = s.templ;
    r.songs = { entry(s.band, "Band Song") };
    return r;
}

void PrintTo(const GateCase& c, std::ostream* out)
{
    *out << c.gate;
}

const std::vector<GateCase>& gateCases()
{
    static const std::vector<GateCase> cases {
        { "ClickLoopLyricLanes", "click-loop lyric lanes",
          [](const Songs& s) {
              MergeRequest r;
              r.songs = { entry(s.base, "Base"), loopEntry(s.loop) };
              return r;
          },
          [](const ALSDocument& set) {
              // The loop's lyric clip joins the base's lane of that name, grouped as it is; the
              // empty lane without a lane of its name is left out, not inserted.
              const std::vector<XMLElement> chorus = tracksNamed(set, "Chorus +LYRICS");
              ASSERT_EQ(chorus.size(), 1u);
              EXPECT_EQ(chorus[0].value("TrackGroupId"), groupIdOf(set, "Band"));
              EXPECT_EQ(clipSpans(chorus[0]), (Pairs { { "16.0", "24.0" } }));
              EXPECT_TRUE(tracksNamed(set, "Bridge +LYRICS").empty());
              // A click loop brings no group.
              EXPECT_TRUE(tracksNamed(set, "Pad").empty());
          } },
        { "CollapseWithASingleGroup", "collapse with a single group",
          [](const Songs& s) {
              MergeRequest r;
              r.songs = { entry(s.base, "Base"), loopEntry(s.loop) };
              r.collapseToOneGroup = true;
              return r;
          },
          [](const ALSDocument& set) {
              const std::vector<XMLElement> groups = set.liveSet().firstChild("Tracks").children("GroupTrack");
              ASSERT_EQ(groups.size(), 1u);
              EXPECT_EQ(groups[0].value("Name/EffectiveName"), "TRACKS");
              EXPECT_EQ(trackNamed(set, "Keys").value("TrackGroupId"), groups[0].attributeValue("Id"));
              // The Click taken out of the group played into it: it plays to the main output now
              // (the extra return for the loop's output leaves the routing pass out).
              for (const XMLElement& click : tracksNamed(set, "Click")) {
                  EXPECT_EQ(click.value("TrackGroupId"), "-1");
                  EXPECT_EQ(outputOf(click), "AudioOut/Main");
                  EXPECT_EQ(click.element("DeviceChain/AudioOutputRouting").value("UpperDisplayString"), "Main");
              }
              // Linked track groups are undone.
              EXPECT_TRUE(set.root().descendants("LinkedTrackGroup").empty());
              for (const XMLElement& id : set.liveSet().firstChild("Tracks").descendants("LinkedTrackGroupId"))
                  EXPECT_EQ(id.attributeValue("Value"), "-1");
          } },
        { "TrackColors", "track colours",
          [](const Songs& s) {
              MergeRequest r = bandSongOnTemplate(s);
              r.trackColors = { { QStringLiteral("Keys"), 12 } };
              return r;
          },
          [](const ALSDocument& set) {
              XMLElement keys = trackNamed(set, "Keys");
              EXPECT_EQ(keys.value("Color"), "12");
              const std::vector<XMLElement> clips = keys.descendants("AudioClip");
              ASSERT_FALSE(clips.empty());
              for (const XMLElement& clip : clips)
                  EXPECT_EQ(clip.value("Color"), "12");
              EXPECT_NE(trackNamed(set, "Drums").value("Color"), "12");
          } },
        { "MatchTrackOrder", "matching the template's track order",
          [](const Songs& s) {
              MergeRequest r;
              r.templatePath = s.templ;
              r.songs = { entry(s.loose, "Loose Song") };
              r.promote = { placementKey(1, QStringLiteral("Lead"), QStringLiteral("AudioTrack")) };
              r.matchTrackOrder = true;
              return r;
          },
          [](const ALSDocument& set) {
              // The promoted track would stand first; the template's lanes keep their order first.
              EXPECT_EQ(trackNames(set), (Names { "Click", "Guide", "SONG TITLE", "SECTIONS +CC", "TEMPO", "Lead",
                                                  "Loose Song", "Bass", "Reverb" }));
          } },
        { "TrackOrder", "member order",
          [](const Songs& s) {
              MergeRequest r = bandSongOnTemplate(s);
              r.trackOrder = { QStringLiteral("Keys"), QStringLiteral("Drums") };
              return r;
          },
          [](const ALSDocument& set) {
              const Names names = trackNames(set);
              const auto band = std::find(names.begin(), names.end(), "Band");
              ASSERT_NE(band, names.end());
              EXPECT_EQ((Names(band, band + 3)), (Names { "Band", "Keys", "Drums" }));
          } },
        { "ControlOrder", "control order",
          [](const Songs& s) {
              MergeRequest r = bandSongOnTemplate(s);
              r.controlOrder = { QStringLiteral("TEMPO"), QStringLiteral("Guide"), QStringLiteral("Click") };
              return r;
          },
          [](const ALSDocument& set) {
              const Names names = trackNames(set);
              ASSERT_GE(names.size(), 5u);
              EXPECT_EQ((Names(names.begin(), names.begin() + 5)), (Names { "TEMPO", "Guide", "Click", "SONG TITLE", "SECTIONS +CC" }));
          } },
        { "ClickLoopAsBase", "a click loop as the base",
          [](const Songs& s) {
              MergeRequest r;
              r.songs = { loopEntry(s.loop), entry(s.band, "Band Song") };
              return r;
          },
          [](const ALSDocument& set) {
              // The loop's grouped tracks go, and with them its emptied group.
              EXPECT_TRUE(tracksNamed(set, "Pad").empty());
              EXPECT_TRUE(tracksNamed(set, "Loop").empty());
              EXPECT_EQ(tracksNamed(set, "Click").size(), 1u);
              EXPECT_TRUE(trackNamed(set, "Band", "GroupTrack"));
              EXPECT_TRUE(trackNamed(set, "Drums"));
          } },
        { "LocatorsNamedAfterSections", "locators named after the sections",
          bandSongOnTemplate,
          [](const ALSDocument& set) { EXPECT_EQ(locatorsNamed(set, "> VERSE"), 1u); } },
        { "KeepLocatorNames", "locator names kept",
          [](const Songs& s) {
              MergeRequest r = bandSongOnTemplate(s);
              r.keepLocatorNames = true;
              return r;
          },
          [](const ALSDocument& set) {
              EXPECT_EQ(locatorsNamed(set, "Verse"), 1u);
              EXPECT_EQ(locatorsNamed(set, "> VERSE"), 0u);
          } },
        { "LateBaseLocatorsInAnOverlap", "late base locators in an overlap",
          [](const Songs& s) {
              MergeRequest r;
              r.songs = { entry(s.baseWithOddLocator, "Base"), entry(s.band, "Band Song", SongTransition::overlap(1, false)) };
              return r;
          },
          [](const ALSDocument& set) {
              // The band song starts one bar before the base's end at 16: the base's "SONG END"
              // goes, "Verse" at 8 stays, and so does the locator without a readable time.
              const Pairs all = locatorList(set);
              EXPECT_EQ(std::count(all.begin(), all.end(), std::pair<std::string, std::string>("1e999", "Odd")), 1);
              EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& l) { return l.first == "16"; }), 0);
              EXPECT_EQ(std::count(all.begin(), all.end(), std::pair<std::string, std::string>("8", "Verse")), 1);
              EXPECT_EQ(std::count(all.begin(), all.end(), std::pair<std::string, std::string>("28.0", "SONG END")), 1);
          } },
        { "BaseCountOffWithSongEnd", "the base's count-off with its own song end",
          [](const Songs& s) {
              MergeRequest r;
              r.songs = { entry(s.base, "Base") };
              return r;
          },
          [](const ALSDocument& set) {
              EXPECT_EQ(locatorsNamed(set, "Base {Key: C}"), 1u);
              EXPECT_EQ(locatorsNamed(set, "SONG END"), 1u);
          } },
        { "BaseCountOffWithoutSongEnd", "the base's count-off without a song end",
          [](const Songs& s) {
              MergeRequest r;
              r.songs = { entry(s.baseWithoutEnd, "Base") };
              return r;
          },
          [](const ALSDocument& set) {
              EXPECT_EQ(locatorsNamed(set, "Base {Key: C}"), 1u);
              const Pairs all = locatorList(set);
              EXPECT_EQ(std::count(all.begin(), all.end(), std::pair<std::string, std::string>("16.0", "SONG END")), 1);
          } },
    };
    return cases;
}

// The songs are written once for every case.
class MergeGates : public ::testing::TestWithParam<GateCase> {
protected:
    static void SetUpTestSuite()
    {
        run = new MergeRun;
        songs = new Songs(*run);
    }
    static void TearDownTestSuite()
    {
        delete songs;
        delete run;
    }
    static MergeRun* run;
    static Songs* songs;
};

MergeRun* MergeGates::run = nullptr;
Songs* MergeGates::songs = nullptr;

} // namespace

TEST_P(MergeGates, RunsInAWholeMerge)
{
    const GateCase& c = GetParam();
    SCOPED_TRACE(c.gate);
    MergeRequest r = c.request(*songs);
    r.routing = OutputRouting::standard();
    r.output = QDir(run->folder()).filePath(QString::fromUtf8(c.name) + QStringLiteral(".als"));
    std::unique_ptr<ALSDocument> set = run->merge(r);
    c.check(*set);
}

INSTANTIATE_TEST_SUITE_P(Gates, MergeGates, ::testing::ValuesIn(gateCases()),
                         [](const auto& info) { return std::string(info.param.name); });
