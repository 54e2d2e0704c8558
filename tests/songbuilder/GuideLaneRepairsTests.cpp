// Repairs of a saved song's guide lanes: one kind for all lanes, the switch to the plug-in or to
// racks with the section callouts, and the dry run that touches no file.
#include "songbuilder/GuideLaneRepairs.h"

#include "card/CardIO.h"
#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "document/GuideLaneKind.h"
#include "document/UserLibrary.h"
#include "sound/GuideLaneReport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace TemplateSongBuilder;

// Runs the guide-lane repairs on small hand-written sets and checks the report line, the saved
// lanes and whether the file was touched. The string helpers build clips, tracks and a whole set,
// which the fixture writes as gzip into a song folder, with a card beside it where a case needs
// one. The usual path is a dry run, a comparison of file stamps, the real run, and then a fresh
// read of the saved set. The dry run has to come first, since the real run changes what is left to
// report.
const std::string osc = " +OSC [/cues/say] [single] [playing]";
const std::string rackDevice = "<DrumGroupDevice Id=\"2\"/>";
const std::string pluginDevice =
    "<PluginDevice Id=\"3\"><PluginDesc><VstPluginInfo><PlugName Value=\"AbleSet Cues\"/></VstPluginInfo></PluginDesc></PluginDevice>";

// Builds a clip four beats long, so a start of 8 gives an end of 12. The extra text goes in as
// child elements, for example a Disabled value. Names are pasted in unescaped and must therefore
// be valid inside an XML attribute.
std::string clipXml(double start, const std::string& name, const std::string& extra = "")
{
    const std::string s = std::to_string(start);
    return "<MidiClip Id=\"0\" Time=\"" + s + "\"><CurrentStart Value=\"" + s + "\"/><CurrentEnd Value=\"" + std::to_string(start + 4)
           + "\"/><Name Value=\"" + name + "\"/>" + extra + "</MidiClip>";
}

// Builds a MIDI track with its clips on the arrangement timeline and its devices in the inner
// DeviceChain. Group "-1" means the track is in no group. One test climbs from a clip to its track
// by a fixed number of parents, so the nesting here must not change without it.
std::string trackXml(const std::string& name, const std::string& devices, const std::string& clips, const std::string& group = "-1")
{
    return "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name + "\"/></Name><TrackGroupId Value=\""
           + group + "\"/><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>" + clips
           + "</Events></ArrangerAutomation></ClipTimeable></MainSequencer><DeviceChain><Devices>" + devices
           + "</Devices></DeviceChain></DeviceChain></MidiTrack>";
}

std::string setXml(const std::string& tracks)
{
    return "<Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12049\" Creator=\"Ableton Live 12.0.5\"><LiveSet><NextPointeeId Value=\"40\"/><Tracks>"
           + tracks + "</Tracks></LiveSet></Ableton>";
}

using testsupport::FileStamp;
using testsupport::fileStamp;

class GuideLaneRepairs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        GuidePack::setUserLibraryOverride(dir.filePath("User Library"));
        QDir().mkpath(dir.filePath("Song Project"));
        setPath = dir.filePath("Song Project/Song.als");
    }
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }

    void writeSet(const std::string& tracks) { testsupport::writeGzip(setPath, setXml(tracks)); }
    // Stores a card with only the guide text set, for the set at setPath, so writeSet has to run
    // first. Reading it back proves that a later fix has a card to go by.
    void writeCardGuide(const QString& guide)
    {
        SongCard card;
        card.guide = guide;
        ASSERT_TRUE(writeCard(*card.encoded(), setPath));
        ASSERT_TRUE(readCard(setPath));
    }
    // Old enough that a rewrite shows in the modification time.
    void ageSet() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

    QTemporaryDir dir;
    QString setPath;
};

TEST_F(GuideLaneRepairs, FixBringsMixedLanesToTheCardsKind)
{
    struct Case {
        const char* what;
        std::string tracks;
        QString cardGuide;
        std::optional<std::string> report;
        GuideLaneKind after;
    };
    // The card's kind decides when it is a known text. Without one, the set decides, and the rack
    // on +GUIDE makes the empty +LOOPGUIDE a rack too. The count in the report covers the lanes
    // that had to change: with one plug-in lane and one rack lane, it is 1 in either direction.
    const std::vector<Case> cases {
        { "all racks, card says racks", trackXml("+GUIDE", rackDevice, "") + trackXml("+LOOPGUIDE", rackDevice, ""), "drumRack",
            std::nullopt, GuideLaneKind::drumRack },
        { "card says the plug-in", trackXml("+GUIDE" + osc, pluginDevice, "") + trackXml("+LOOPGUIDE", rackDevice, ""), "ableSetCues",
            "1 lane(s) set to the AbleSet Cues plugin; now AbleSet Cues", GuideLaneKind::ableSetCues },
        { "card says racks", trackXml("+GUIDE" + osc, pluginDevice, "") + trackXml("+LOOPGUIDE", rackDevice, ""), "drumRack",
            "1 lane(s) set to the drum rack; now drum rack", GuideLaneKind::drumRack },
        { "no card and a lane without instrument: racks", trackXml("+GUIDE", rackDevice, "") + trackXml("+LOOPGUIDE", "", ""), "",
            "1 lane(s) set to the drum rack; now drum rack", GuideLaneKind::drumRack },
        { "an unknown card text falls back to the set", trackXml("+GUIDE", rackDevice, "") + trackXml("+LOOPGUIDE", "", ""), "banjo",
            "1 lane(s) set to the drum rack; now drum rack", GuideLaneKind::drumRack },
    };
    for (const Case& c : cases) {
        QFile::remove(setPath);
        // The whole folder is cleared, not just the set, so that a card from the previous case
        // cannot decide the kind in the next one.
        for (const QString& f : QDir(dir.filePath("Song Project")).entryList(QDir::Files))
            QFile::remove(dir.filePath("Song Project/" + f));
        writeSet(c.tracks);
        if (!c.cardGuide.isEmpty())
            writeCardGuide(c.cardGuide);
        ageSet();
        const FileStamp before = fileStamp(setPath);
        // With false the fix only reports. The stamp must stay equal, and the real run must then
        // return the very same text.
        const std::optional<QString> dry = fixGuideLanes(setPath, false);
        EXPECT_EQ(fileStamp(setPath), before) << c.what;
        const std::optional<QString> done = fixGuideLanes(setPath, true);
        EXPECT_EQ(dry, done) << c.what;
        EXPECT_EQ(done ? std::optional<std::string>(done->toStdString()) : std::nullopt, c.report) << c.what;
        // Nothing to report also means nothing written, even in the run that was allowed to write.
        if (!c.report) {
            EXPECT_EQ(fileStamp(setPath), before) << c.what;
            continue;
        }
        EXPECT_EQ(guideLaneKindOfSet(setPath), c.after) << c.what;
        // The report is loaded from the file again, so it judges what was saved and not what the
        // fix held in memory.
        const std::optional<GuideLaneReport> reread = GuideLaneReport::load(setPath);
        ASSERT_TRUE(reread) << c.what;
        EXPECT_TRUE(reread->violations.isEmpty()) << c.what;
        // Done once, nothing is left to do.
        EXPECT_EQ(fixGuideLanes(setPath, true), std::nullopt) << c.what;
    }
}

TEST_F(GuideLaneRepairs, SwitchToThePluginSwitchesSectionCalloutsOff)
{
    // Sections are CHORUS and Bridge. On the lane, "Chorus {x}" matches a section despite its case
    // and the brace, "Verse" matches none, and "Count-In" is disabled from the start. The second
    // +GUIDE sits in group 7 and has no device.
    writeSet(trackXml("SECTIONS +CC", "", clipXml(0, "CHORUS") + clipXml(16, "Bridge"))
        + trackXml("+GUIDE", rackDevice, clipXml(0, "Chorus {x}") + clipXml(8, "Verse") + clipXml(12, "Count-In", "<Disabled Value=\"true\"/>"))
        + trackXml("+GUIDE", "", clipXml(0, "Chorus"), "7"));
    ageSet();
    const FileStamp before = fileStamp(setPath);
    const std::optional<QString> dry = switchSongGuideLanes(setPath, true, QString(), false, false);
    ASSERT_TRUE(dry);
    EXPECT_EQ(fileStamp(setPath), before);
    EXPECT_EQ(dry->toStdString(), "1 lane(s) set to the AbleSet Cues plugin; 1 section callout(s) switched off; now AbleSet Cues");

    EXPECT_EQ(switchSongGuideLanes(setPath, true, QString(), true, false), dry);
    ALSDocument saved(setPath);
    std::map<std::string, std::string> disabled;
    for (const XMLElement& clip : saved.root().descendants("MidiClip")) {
        // Six steps lead up from the clip: Events, ArrangerAutomation, ClipTimeable,
        // MainSequencer, DeviceChain and the track. The group goes into the key because both lanes
        // have the name +GUIDE.
        const std::string group = clip.parent().parent().parent().parent().parent().parent().value("TrackGroupId").value_or("");
        // A clip without a Disabled element is stored as "-". A key that was never stored reads as
        // an empty string and matches neither expected value.
        disabled[group + " " + clip.value("Name").value_or("")] = clip.value("Disabled").value_or("-");
    }
    EXPECT_EQ(disabled["-1 Chorus {x}"], "true");
    EXPECT_EQ(disabled["-1 Verse"], "-");
    EXPECT_EQ(disabled["-1 Count-In"], "true");
    // The grouped lane is left alone.
    EXPECT_EQ(disabled["7 Chorus"], "-");

    // Already the plug-in everywhere: nothing to do, also with the jump guide asked for.
    ageSet();
    const FileStamp after = fileStamp(setPath);
    EXPECT_EQ(switchSongGuideLanes(setPath, true, QString(), true, true), std::nullopt);
    EXPECT_EQ(fileStamp(setPath), after);

    // Back to racks: the callouts come back on; no family, no rack fill line.
    const std::optional<QString> back = switchSongGuideLanes(setPath, false, QString(), true, false);
    ASSERT_TRUE(back);
    // The two callouts are "Chorus {x}", switched off above, and "Count-In", which was disabled in
    // the set as written. Switching back thus enables every disabled clip of the lane, not only
    // those the earlier switch turned off.
    EXPECT_EQ(back->toStdString(), "1 lane(s) set to the drum rack; 2 section callout(s) switched on; now drum rack");
}

TEST_F(GuideLaneRepairs, JumpGuideLaneFromTheShippedTemplate)
{
    writeSet(trackXml("+GUIDE", rackDevice, ""));
    const std::optional<QString> report = switchSongGuideLanes(setPath, true, QString(), true, true);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->contains("JUMPGUIDE plugin lane added")) << report->toStdString();
    ALSDocument saved(setPath);
    bool found = false;
    // Only the start of the name is compared, since a plug-in lane's name goes on after the tag.
    for (const XMLElement& track : saved.root().firstDescendant("Tracks").childElements())
        found = found || track.value("Name/EffectiveName").value_or("").starts_with("+JUMPGUIDE");
    EXPECT_TRUE(found);
}

TEST_F(GuideLaneRepairs, UnreadableSetThrowsAndNothingIsWritten)
{
    // The file is plain text and not gzip, so loading fails before there is a set to change.
    // Comparing the bytes afterwards shows that neither call replaced the file.
    QFile f(setPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a set");
    f.close();
    EXPECT_ANY_THROW(fixGuideLanes(setPath, true));
    EXPECT_ANY_THROW(switchSongGuideLanes(setPath, true, "Voice", true, true));
    EXPECT_EQ(fileStamp(setPath).bytes, "not a set");
    EXPECT_ANY_THROW(fixGuideLanes(dir.filePath("missing.als"), true));
}

} // namespace
