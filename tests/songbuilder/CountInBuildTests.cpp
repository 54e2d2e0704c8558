// The per-song build with a count-in: the count words, the artwork, and the build end to end on
// the shipped template.
#include "songbuilder/CountInBuild.h"

#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "document/LiveVersionRules.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "songbuilder/ClipReading.h"
#include "songbuilder/GuideLaneRepairs.h"
#include "songbuilder/SongSetRepairs.h"
#include "support/LiveInvariants.h"
#include "support/MergeInvariants.h"
#include "support/TestAudio.h"
#include "support/TrackLookups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "sound/SoundLibrary.h"
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using songbuildtests::ClipView;
using songbuildtests::clipsOf;

// Keeps the order of the list, which the tests compare too, and reduces entries to pairs that
// gtest prints readably when a case fails.
std::vector<std::pair<std::string, double>> spoken(const std::vector<GuideEntry>& entries)
{
    std::vector<std::pair<std::string, double>> out;
    for (const GuideEntry& e : entries)
        out.push_back({ e.name.toStdString(), e.beat });
    return out;
}

TEST(CountInGuideTest, CountWords)
{
    struct Case {
        const char* what;
        QString timeSig;
        int64_t bars;
        double countInBeats;
        std::vector<Cue> sections;
        std::vector<MeterPoint> changes;
        std::vector<std::pair<std::string, double>> words;
    };
    // With two bars the first is counted in halves (0 and 2) and the last on every beat (4 to 7).
    // A section is spoken one bar early on the moved timeline: Verse at 16 + 8 - 4 = 20. Intro at
    // 0 lands on 4 and so pushes out the ONE there. In the last case the change at 12 moves to 16,
    // so Bridge at 16 + 4 = 20 lies in 3/4 and is spoken at 20 - 3 = 17.
    const std::vector<Case> cases {
        { "two bars of 4/4", "4/4", 2, 8, { { 16, "Verse" } }, {},
            { { "ONE", 0 }, { "TWO", 2 }, { "ONE", 4 }, { "TWO", 5 }, { "THREE", 6 }, { "FOUR", 7 }, { "Verse", 20 } } },
        { "a section at 0 speaks in place of ONE", "4/4", 2, 8, { { 0, "Intro" } }, {},
            { { "ONE", 0 }, { "TWO", 2 }, { "TWO", 5 }, { "THREE", 6 }, { "FOUR", 7 }, { "Intro", 4 } } },
        { "one bar", "4/4", 1, 4, {}, {}, { { "ONE", 0 }, { "TWO", 1 }, { "THREE", 2 }, { "FOUR", 3 } } },
        { "no bars counts as one", "4/4", 0, 4, {}, {}, { { "ONE", 0 }, { "TWO", 1 }, { "THREE", 2 }, { "FOUR", 3 } } },
        { "6/8 every half beat", "6/8", 1, 3, {}, {},
            { { "ONE", 0 }, { "TWO", 0.5 }, { "THREE", 1 }, { "FOUR", 1.5 }, { "FIVE", 2 }, { "SIX", 2.5 } } },
        { "9/8 stops at EIGHT", "9/8", 1, 4.5, {}, {},
            { { "ONE", 0 }, { "TWO", 0.5 }, { "THREE", 1 }, { "FOUR", 1.5 }, { "FIVE", 2 }, { "SIX", 2.5 }, { "SEVEN", 3 },
                { "EIGHT", 3.5 } } },
        { "1/4 has no number words", "1/4", 1, 1, {}, {}, { { "ONE", 0 } } },
        { "a section after a change to 3/4 is spoken one 3/4 bar early", "4/4", 1, 4, { { 16, "Bridge" } }, { { 12, 200 } },
            { { "ONE", 0 }, { "TWO", 1 }, { "THREE", 2 }, { "FOUR", 3 }, { "Bridge", 17 } } },
    };
    for (const Case& c : cases) {
        CountInTimingInput t;
        t.timeSig = c.timeSig;
        t.meterChanges = c.changes;
        t.countInBeats = c.countInBeats;
        // Has to run before the guide input is filled, because it supplies the song's meter and
        // the meter points already moved by the count-in.
        const CountInTiming timing = countInTiming(t);
        CountInGuideInput in;
        // Sections go in at song beats; the guide code adds the count-in itself. The meter points
        // below are on the moved timeline.
        in.songSections = c.sections;
        in.countIn = true;
        in.countInBars = c.bars;
        in.countInBeats = c.countInBeats;
        in.meter = timing.meter;
        in.timelineMeters = timing.timelineMeters;
        EXPECT_EQ(spoken(countInGuideEntries(in)), c.words) << c.what;
    }
    // The list keeps the order of appending (the lane writer sorts by beat).
    // Without the count-in every beat still moves; extra cues come last, at their beats.
    CountInGuideInput off;
    // The later section is handed in first, yet Intro is expected ahead of Chorus.
    off.songSections = { { 8, "Chorus" }, { 0, "Intro" } };
    off.extraGuideCues = { { 3, "Build" } };
    off.countInBeats = 8;
    off.timelineMeters = { { 0, 201 } };
    // Sections are moved by 8 and spoken a 4/4 bar early: 0 + 8 - 4 = 4 and 8 + 8 - 4 = 12. The
    // extra cue is only moved, 3 + 8 = 11.
    EXPECT_EQ(spoken(countInGuideEntries(off)), (std::vector<std::pair<std::string, double>> { { "Intro", 4 }, { "Chorus", 12 }, { "Build", 11 } }));
}

TEST(CountInGuideTest, Artwork)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("Project");
    QDir().mkpath(project);
    // A missing picture is passed over and leaves the project folder empty.
    copyArtwork(dir.filePath("missing.jpg"), project);
    EXPECT_TRUE(QDir(project).entryList(QDir::Files).isEmpty());

    // The file closes when f goes out of scope, so the bytes are on disk before copyArtwork runs.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    auto read = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    write(dir.filePath("Cover.jpg"), "new");
    // An older picture of the same name must be replaced, not kept.
    write(project + "/Cover.jpg", "old");
    copyArtwork(dir.filePath("Cover.jpg"), project);
    EXPECT_EQ(read(project + "/Cover.jpg"), "new");
    // A second build hands in the project's own copy: it stays.
    copyArtwork(project + "/Cover.jpg", project);
    EXPECT_EQ(read(project + "/Cover.jpg"), "new");
    // No second copy under another name may be left behind.
    EXPECT_EQ(QDir(project).entryList(QDir::Files), QStringList { "Cover.jpg" });
}

// Gives each test its own temporary folder holding stems, songs, cards and the user library. The
// two overrides are set before a test and cleared after it, because they are not part of the
// fixture and would otherwise still point into a deleted folder when later tests run.
class CountInBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        GuidePack::setUserLibraryOverride(dir.filePath("User Library"));
        setCardsFolderOverride(dir.filePath("Cards"));
        // The length of 61 seconds is what the song end in the tests is worked out from.
        for (const char* stem : { "Bass.wav", "Click.wav", "Guide.wav", "Keys.wav" })
            testsupport::writeWav(dir.filePath(QStringLiteral("Stems/") + stem), 61);
    }
    void TearDown() override
    {
        GuidePack::setUserLibraryOverride(QString());
        setCardsFolderOverride(std::nullopt);
    }
    // The common starting point of the tests, which change the returned copy to their needs.
    // Section beats are song beats, without the count-in.
    CountInBuildRequest request() const
    {
        CountInBuildRequest r;
        r.stemsFolder = dir.filePath("Stems");
        r.templateURL = MultiTracksImporter::tracksTemplateURL();
        r.songsRoot = dir.filePath("Songs");
        r.meta = { "Grace", "Reed Vale", "E", 120, "4/4" };
        r.songSections = { { 0, "Intro" }, { 16, "Verse" }, { 48, "Chorus" } };
        r.countIn = true;
        r.countInBars = 2;
        // Two bars of 4/4 make 8 beats. Bars and beats are handed in separately and have to agree
        // with the meter.
        r.countInBeats = 8;
        r.customLanes = {};
        return r;
    }
    QTemporaryDir dir;
};

using testsupport::trackCalled;

// Reads the saved file back and runs three checks on it. Rule violations fail only when they are
// fatal, while the two invariant checks must come back with no findings at all. Comparing their
// text with an empty one makes a failure print what was found.
void expectSoundSet(const QString& path)
{
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(path, LiveVersion::live12))
        EXPECT_FALSE(v.fatal) << v.rule.toStdString() << ": " << v.detail.toStdString();
    const ALSDocument saved(path);
    EXPECT_EQ(testsupport::liveInvariantFindings(saved), "");
    testsupport::InvariantOptions options;
    options.groupedTemplate = true;
    EXPECT_EQ(testsupport::mergeInvariantFindings(path, options), "");
}

std::vector<std::pair<std::string, double>> namesAndStarts(const std::vector<ClipView>& clips)
{
    std::vector<std::pair<std::string, double>> out;
    for (const ClipView& c : clips)
        out.push_back({ c.name.toStdString(), c.start });
    return out;
}

TEST_F(CountInBuildTest, EndToEnd)
{
    const QString setFile = buildSongWithCountIn(request());
    expectSoundSet(setFile);
    const ALSDocument doc(setFile);

    const std::vector<ClipView> click = clipsOf(trackCalled(doc, "CLICK"));
    ASSERT_FALSE(click.empty());
    EXPECT_EQ(click.front().start, 0);
    // 61 seconds at 120 bpm are 122 beats, rounded up to 31 whole bars, 124, plus the 8 beats of
    // the count-in.
    EXPECT_EQ(click.back().end, 132);

    const std::vector<ClipView> sections = clipsOf(trackCalled(doc, "SECTIONS +CC"));
    // The sections move by 8 beats, 0, 16 and 48 becoming 8, 24 and 56, and their names are
    // written in upper case. The count-in gets a section clip of its own.
    EXPECT_EQ(namesAndStarts(sections), (std::vector<std::pair<std::string, double>> {
                                            { "COUNT-IN", 0 }, { "INTRO", 8 }, { "VERSE", 24 }, { "CHORUS", 56 } }));
    ASSERT_FALSE(sections.empty());
    // The count-in clip ends exactly where the first section starts.
    EXPECT_EQ(sections.front().end, 8);

    std::vector<std::pair<std::string, double>> guide;
    for (const ClipView& c : clipsOf(trackCalled(doc, "+GUIDE")))
        guide.push_back({ c.name.toStdString(), c.start });
    // Here the clips are in order of beat. INTRO at 4 stands in place of the second ONE, and VERSE
    // and CHORUS come one bar before their sections, at 24 - 4 and 56 - 4.
    EXPECT_EQ(guide, (std::vector<std::pair<std::string, double>> { { "ONE", 0 }, { "TWO", 2 }, { "INTRO", 4 }, { "TWO", 5 },
                         { "THREE", 6 }, { "FOUR", 7 }, { "VERSE", 20 }, { "CHORUS", 52 } }));

    std::vector<std::pair<std::string, double>> locators;
    for (const LocatorEntry& l : readLocators(doc.root()))
        locators.push_back({ l.name.toStdString(), l.beat });
    ASSERT_FALSE(locators.empty());
    // The end locator sits on the same beat as the end of the click.
    EXPECT_EQ(locators.back(), (std::pair<std::string, double> { "SONG END", 132 }));
    EXPECT_NE(std::find(locators.begin(), locators.end(), std::pair<std::string, double> { "> INTRO", 8 }), locators.end());

    const XMLElement group = doc.liveSet().firstChild("Tracks").firstChild("GroupTrack");
    // Membership is found by comparing each track's TrackGroupId with the id of the first group
    // track.
    const std::string groupId = group.attributeValue("Id").value_or("");
    QStringList inGroup;
    for (const XMLElement& track : doc.liveSet().firstChild("Tracks").childElements())
        if (track.firstChild("TrackGroupId").attributeValue("Value") == groupId) {
            inGroup << trackName(track);
            // The audio must start after the count-in, on the beat where the first section begins.
            EXPECT_EQ(songbuildtests::numberAt(track.firstDescendant("AudioClip"), "CurrentStart"), 8) << trackName(track).toStdString();
        }
    // The Click and Guide files lie in the stems folder as well, but are not expected as tracks of
    // the song group.
    EXPECT_EQ(inGroup, QStringList({ "Bass", "Keys" }));
}

// The count-in build's guide racks follow the user's cue groups, as a plain build's do.
TEST_F(CountInBuildTest, GuideRacksKeepTheUsersCueGroups)
{
    for (const char* cue : { "Chorus.wav", "Verse.wav", "Build.wav" })
        testsupport::writeWav(dir.filePath(QStringLiteral("Guide Samples/Voice/") + cue), 0.25);
    SoundLibrary library;
    // The groups name the cues in another order than the folder would by name: VERSE, CHORUS, then
    // BUILD. That way the pad order shows where it came from.
    library.guideCueGroups = { { {}, QStringLiteral("Sections"), 20, { "VERSE", "CHORUS" } },
        { {}, QStringLiteral("Dynamics"), 5, { "BUILD" } } };
    // The library must be saved before the build, which finds it through the folder override and
    // not through this object.
    ASSERT_TRUE(library.save(GuidePack::userLibraryURL()));
    CountInBuildRequest r = request();
    r.guidePackFolder = dir.filePath("Guide Samples");
    r.guideVoice = QStringLiteral("Voice");
    const QString setFile = buildSongWithCountIn(r);
    expectSoundSet(setFile);
    std::vector<std::string> pads;
    const ALSDocument set(setFile);
    for (const XMLElement& branch : trackCalled(set, "+GUIDE").descendants("DrumBranch"))
        pads.push_back(testsupport::valueText(branch, "Name/EffectiveName"));
    // Guards the iterator arithmetic below, which would run past the end with fewer pads. Pads
    // after the third are not compared.
    ASSERT_GE(pads.size(), 3u);
    EXPECT_EQ(std::vector(pads.begin(), pads.begin() + 3), (std::vector<std::string> { "VERSE", "CHORUS", "BUILD" }));
}

TEST_F(CountInBuildTest, RepairsOfTheBuiltSetKeepItSound)
{
    CountInBuildRequest r = request();
    r.textTracks = { { "+LYRICS", "{Verse}\nline one\n", false, {}, {} } };
    const QString setFile = buildSongWithCountIn(r);

    ConformInput in;
    // These beats are on the built timeline and include the count-in, unlike those in the request.
    // Bridge at 56 takes the place of Chorus, and its guide word sits one bar earlier at 52.
    in.sectionCues = { { 0, "COUNT-IN" }, { 8, "Intro" }, { 24, "Verse" }, { 56, "Bridge" } };
    in.songEnd = 132;
    in.meterPoints = { { 0, 201 } };
    in.guideEntries = { { "ONE", 0, std::nullopt }, { "Bridge", 52, std::nullopt } };
    in.customLanes = { { "Lights", { { 8, "A", { 60 }, std::nullopt } } } };
    const ApplyResult result = conformSongSet(setFile, in);
    EXPECT_FALSE(result.customLanesSkipped);
    expectSoundSet(setFile);
    {
        // The block ends the life of this document before the file is rewritten below, so nothing
        // is read from an outdated copy.
        const ALSDocument doc(setFile);
        std::vector<std::string> names;
        for (const ClipView& c : clipsOf(trackCalled(doc, "SECTIONS +CC")))
            names.push_back(c.name.toStdString());
        // Bridge as the last section shows that Chorus was replaced and not merely joined by a new
        // clip.
        EXPECT_EQ(names.back(), "BRIDGE");
        EXPECT_TRUE(trackCalled(doc, "Lights"));
    }

    // The report has a value when lanes were changed; the ASSERT below must hold before it is
    // dereferenced.
    const std::optional<QString> report = switchSongGuideLanes(setFile, true, QString(), true, true);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->startsWith("1 lane(s) set to the AbleSet Cues plugin")) << report->toStdString();
    EXPECT_TRUE(report->endsWith("; now AbleSet Cues")) << report->toStdString();
    expectSoundSet(setFile);
    // Once the lanes are switched, a repair with the same choice finds nothing to do and gives no
    // report.
    EXPECT_EQ(fixGuideLanes(setFile, true), std::nullopt);
}

} // namespace
