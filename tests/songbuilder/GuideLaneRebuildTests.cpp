// Rebuilding a saved song's guide lanes from the template set, for the plug-in and for racks.
#include "songbuilder/GuideLaneRebuild.h"

#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "document/BuildError.h"
#include "document/GuideLaneKind.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"
#include "support/TrackLookups.h"
#include "sound/SoundLibrary.h"
#include "songbuilder/ControlLanes.h"
#include "lanes/LoadedSet.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

// Converts the guide lanes of a generated song to the plug-in or to racks, then reads the saved
// file back to check lanes, pads, clips and the returned report. Each test starts with three Voice
// samples in a temporary folder, which also stands in for the user library and the cards folder.
// The song helper writes the set, a conversion rewrites it at the same path, and a fresh
// ALSDocument shows what was saved. Some tests also call the length rule and the template-lane
// functions directly.
class GuideLaneRebuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        GuidePack::setUserLibraryOverride(dir.filePath("User Library"));
        setCardsFolderOverride(dir.filePath("Cards"));
        for (const char* cue : { "Chorus.wav", "Verse.wav", "Build.wav" })
            testsupport::writeWav(samples() + "/Voice/" + cue, 0.25);
    }
    // The overrides are set through free functions, not through the fixture, so they would outlast
    // it and point later tests at a deleted folder.
    void TearDown() override
    {
        GuidePack::setUserLibraryOverride(QString());
        setCardsFolderOverride(std::nullopt);
    }
    QString samples() const { return dir.filePath("Guide Samples"); }

    // Writes a song with two sections, VERSE on beats 0 to 16 and CHORUS on 16 to 32, a rack guide
    // lane with a one-beat clip per cue, and a bass track in a group. The path is the same for
    // every call within a test, so a second call replaces the first song on disk.
    QString song(const std::vector<std::pair<double, std::string>>& cues, int scenes = 1)
    {
        LiveSetBuilder set;
        set.nextPointeeId(100000);
        set.scenes(scenes);
        set.midi("SECTIONS +CC").withClip(ClipSpec::spanning(0, 16, "VERSE")).withClip(ClipSpec::spanning(16, 32, "CHORUS {x2}"));
        auto& guide = set.midi("+GUIDE").withDevice("DrumGroupDevice");
        for (const auto& [beat, name] : cues)
            guide.withClip(ClipSpec::spanning(beat, beat + 1, name));
        auto& group = set.group("Song");
        set.audio("Bass", group.id).withClip(ClipSpec::at(0, 32));
        QDir().mkpath(dir.filePath("Song Project"));
        return set.write(dir.filePath("Song Project/Song.als"));
    }
    // Lists the direct children of Tracks in file order. The names are copied out before the local
    // document goes away.
    static QStringList trackNames(const QString& path)
    {
        QStringList names;
        const ALSDocument doc(path);
        for (const XMLElement& t : doc.liveSet().firstChild("Tracks").childElements())
            names << trackName(t);
        return names;
    }
    QTemporaryDir dir;
};

TEST(GuideLaneRebuildLengthTest, SixtyFourBeatsPastTheLastStart)
{
    // The latest start over both lists counts: 200 is later than 8 and 180, and 200 + 64 = 264.
    // With both lists empty the start is taken as 0, which gives 64, and a single cue at 12 gives
    // 76.
    EXPECT_EQ(rebuiltLaneLength({ { "A", 8, std::nullopt }, { "B", 200, std::nullopt } }, { { 180, "X" } }), 264);
    EXPECT_EQ(rebuiltLaneLength({}, {}), 64);
    EXPECT_EQ(rebuiltLaneLength({}, { { 12, "X" } }), 76);
}

TEST_F(GuideLaneRebuildTest, ToThePluginLooksEachCueUpOnce)
{
    // Sections (Chorus, Verse), count words and count-ins are never looked up; Build once.
    const QString path = song({ { 0, "COUNT-IN 2" }, { 4, "Four" }, { 8, "Build" }, { 12, "Bridge" }, { 16, "build" }, { 20, "  " },
        { 24, "Verse" }, { 28, "Chorus" } });
    const CuesConvertResult result = convertGuideLanesToPlugin(path, MultiTracksImporter::tracksTemplateURL(), samples(),
        QStringLiteral("Voice"), true, true, true);
    // Bridge has no sample in the folder, so it is the one cue reported. "Build" and "build"
    // differ only in case and share one lookup, listed under the first spelling, and the blank cue
    // leaves no trace in the report.
    EXPECT_EQ(result.unmatched, QStringList { "Bridge" });
    EXPECT_EQ(result.usedWavs, QStringList { "Build" });
    EXPECT_EQ(result.matched, (std::map<QString, QString> { { "Build", "Build" } }));
    EXPECT_EQ(guideLaneKindOfSet(path), GuideLaneKind::ableSetCues);
    const QStringList names = trackNames(path);
    // The lane is renamed in the conversion, so the plain rack name must be gone as well.
    EXPECT_TRUE(names.contains("+GUIDE +OSC [/cues/say] [single] [playing]")) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains("+GUIDE"));
    EXPECT_EQ(testsupport::liveInvariantFindings(ALSDocument(path)), "");
    // Without a pack: no lookups at all.
    const CuesConvertResult none = convertGuideLanesToPlugin(path, MultiTracksImporter::tracksTemplateURL(), std::nullopt,
        std::nullopt, false, false, false);
    // This second call runs on the set that was just converted. With no sample folder its report
    // must equal a default-constructed one, with nothing matched or unmatched.
    EXPECT_EQ(none, CuesConvertResult {});
}

// The session clips of a track's slots, name and colour, in slot order.
std::vector<std::pair<std::string, std::string>> slotClips(const XMLElement& track)
{
    std::vector<std::pair<std::string, std::string>> clips;
    for (const XMLElement& clip : track.firstDescendant("ClipSlotList").descendants("MidiClip"))
        clips.emplace_back(testsupport::valueText(clip, "Name"), testsupport::valueText(clip, "Color"));
    return clips;
}

// Racks and palettes rebuilt from the template lay cues out by the user's cue groups, in their
// order and colours (VERSE, CHORUS, BUILD, then the rest), as a first build does.
TEST_F(GuideLaneRebuildTest, RebuiltRacksAndPalettesKeepTheUsersCueGroups)
{
    // The library is saved under the overridden user library and must be there before the
    // conversions run, since their calls do not pass the groups.
    SoundLibrary library;
    library.guideCueGroups = { { {}, QStringLiteral("Sections"), 20, { "VERSE", "CHORUS" } },
        { {}, QStringLiteral("Dynamics"), 5, { "BUILD" } } };
    ASSERT_TRUE(library.save(GuidePack::userLibraryURL()));
    const std::vector<std::pair<std::string, std::string>> grouped { { "VERSE", "20" }, { "CHORUS", "20" }, { "BUILD", "5" } };

    const QString racks = song({ { 8, "Chorus" } });
    convertGuideLanesToRacks(racks, MultiTracksImporter::tracksTemplateURL(), samples(), QStringLiteral("Voice"), { "Chorus", "Verse" }, true);
    const ALSDocument racksSet(racks);
    const XMLElement lane = testsupport::trackCalled(racksSet, "+GUIDE");
    std::vector<std::string> pads;
    // Each DrumBranch is one pad, so the vector holds the pad names in document order.
    for (const XMLElement& branch : lane.descendants("DrumBranch"))
        pads.push_back(testsupport::valueText(branch, "Name/EffectiveName"));
    // The size is asserted first, because the iterator range taken from the front would run past
    // the end of a shorter vector.
    ASSERT_GE(pads.size(), 4u);
    // The samples would sort as Build, Chorus, Verse, so this order can only come from the groups.
    // After the three cues comes a pad whose name is a single space.
    EXPECT_EQ(std::vector(pads.begin(), pads.begin() + 4), (std::vector<std::string> { "VERSE", "CHORUS", "BUILD", " " }));
    // The lane's session clip plays the first cue, in its group's colour.
    const std::vector<std::pair<std::string, std::string>> clips = slotClips(lane);
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.front(), grouped.front());

    // This overwrites the racks song at the same path. The racks checks are finished by then and
    // used a document already loaded.
    const QString plugin = song({ { 8, "Build" } });
    convertGuideLanesToPlugin(plugin, MultiTracksImporter::tracksTemplateURL(), samples(), QStringLiteral("Voice"), true, true, true);
    // The document is a temporary that lives to the end of this statement. That is enough, because
    // slotClips returns strings of its own and no elements.
    const std::vector<std::pair<std::string, std::string>> palette
        = slotClips(testsupport::trackCalled(ALSDocument(plugin), "+GUIDE +OSC [/cues/say] [single] [playing]"));
    ASSERT_GE(palette.size(), 3u);
    EXPECT_EQ(std::vector(palette.begin(), palette.begin() + 3), grouped);

    // A list given empty on purpose still means no groups: the cues in the family's order, colour 13.
    LoadedSet set(plugin);
    const std::optional<GuidePack::Pack> pack = GuidePack::init(samples());
    ASSERT_TRUE(pack);
    // The empty vector is passed explicitly, although the saved library still holds two groups. If
    // empty were treated as "not given", the palette would keep the order VERSE, CHORUS, BUILD and
    // the colours 20 and 5.
    fillGuideOscClips(set, QStringLiteral("Voice"), pack, std::vector<SoundLibrary::CueGroup> {});
    const std::vector<std::pair<std::string, std::string>> ungrouped
        = slotClips(testsupport::trackCalled(set, "+GUIDE +OSC [/cues/say] [single] [playing]"));
    ASSERT_GE(ungrouped.size(), 3u);
    EXPECT_EQ(std::vector(ungrouped.begin(), ungrouped.begin() + 3),
        (std::vector<std::pair<std::string, std::string>> { { "BUILD", "13" }, { "CHORUS", "13" }, { "VERSE", "13" } }));
}

// Racks rebuilt on a song of few scenes keep every cue of the lane, as on a song of many: the
// template lane's palette clips come along whole, scenes and all.
TEST_F(GuideLaneRebuildTest, ToRacksKeepsEveryCueWhateverTheScenes)
{
    // With these two files all four cues of the song have a sample, so none can be lost for want
    // of one.
    for (const char* cue : { "Bridge.wav", "Outro.wav" })
        testsupport::writeWav(samples() + "/Voice/" + cue, 0.25);
    const std::vector<std::pair<double, std::string>> cues { { 4, "Verse" }, { 12, "Chorus" }, { 28, "Bridge" }, { 44, "Outro" } };
    // The same four cues go into a song of 8 scenes and one of 100, and both must give the same
    // lane.
    for (const int scenes : { 8, 100 }) {
        const QString path = song(cues, scenes);
        convertGuideLanesToRacks(path, MultiTracksImporter::tracksTemplateURL(), samples(), QStringLiteral("Voice"),
            { "Verse", "Chorus", "Bridge", "Outro" }, true);
        std::vector<std::pair<std::string, double>> placed;
        const ALSDocument doc(path);
        // These are the clips on the arrangement timeline, not the session slots. A clip without a
        // Time attribute is recorded at -1 and so fails the comparison.
        for (const XMLElement& clip : testsupport::trackCalled(doc, "+GUIDE").element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events").childElements())
            placed.emplace_back(testsupport::valueText(clip, "Name"), std::stod(clip.attributeValue("Time").value_or("-1")));
        EXPECT_EQ(placed, (std::vector<std::pair<std::string, double>> { { "VERSE", 4 }, { "CHORUS", 12 }, { "BRIDGE", 28 }, { "OUTRO", 44 } }))
            << scenes << " scenes";
        EXPECT_EQ(testsupport::liveInvariantFindings(doc), "") << scenes << " scenes";
    }
}

TEST_F(GuideLaneRebuildTest, ToRacksAndFailures)
{
    const QString path = song({ { 8, "Chorus" } });
    // No family is named here, and the rebuild must still give both rack lanes. The song had no
    // +LOOPGUIDE lane, so that one is added by the rebuild.
    convertGuideLanesToRacks(path, MultiTracksImporter::tracksTemplateURL(), samples(), std::nullopt, { "Chorus", "Verse" }, true);
    EXPECT_EQ(guideLaneKindOfSet(path), GuideLaneKind::drumRack);
    const QStringList names = trackNames(path);
    EXPECT_TRUE(names.contains("+GUIDE"));
    EXPECT_TRUE(names.contains("+LOOPGUIDE"));
    EXPECT_EQ(testsupport::liveInvariantFindings(ALSDocument(path)), "");

    EXPECT_ANY_THROW(convertGuideLanesToRacks(dir.filePath("missing.als"), MultiTracksImporter::tracksTemplateURL(), std::nullopt,
        std::nullopt, {}, false));
    // A file that can be written but holds no LiveSet must end in a BuildError, while for the path
    // with no file any exception will do.
    LiveSetBuilder bare;
    bare.withoutLiveSet();
    const QString noLiveSet = bare.write(dir.filePath("Bare.als"));
    EXPECT_THROW(convertGuideLanesToPlugin(noLiveSet, MultiTracksImporter::tracksTemplateURL(), std::nullopt, std::nullopt, false,
                     false, false),
        BuildError);

    ALSDocument owner(path);
    // An empty entry list yields no lane at all, rather than an empty lane. One entry is enough
    // for the loop guide lane below.
    EXPECT_EQ(templateGuideLaneForGuide(owner, {}, "Voice", {}, {}, 0), std::nullopt);
    const std::optional<XMLElement> lane = templateGuideLaneForLoopGuide(owner, { { 0, "Verse" } }, "Voice", {}, {}, 64);
    ASSERT_TRUE(lane);
    EXPECT_EQ(trackName(*lane), "+LOOPGUIDE");
}

} // namespace
