// Tracks in Live 12's form: the table read from sets Live saved, on a small older track and on the
// real Live 10 and 11 sets, judged by the real Live 12 sets.
#include "document/LiveTrackForm.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/LiveVersionRules.h"
#include "foundation/Numbers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// A track's own elements, without what a song holds in it: devices, clips, envelopes, takes and
// MIDI mappings.
bool isContent(const std::string& path)
{
    // Each entry is matched against the end of a path, so it is the holder of the content that
    // gets recognised, at whatever depth it stands. The paths
    // "MainSequencer/ClipSlotList/ClipSlot/ClipSlot/Value" and "ClipSlot/Value" both match the
    // second entry.
    for (const char* content : { "DeviceChain/DeviceChain/Devices", "ClipSlot/Value", "ArrangerAutomation/Events",
             "TakeLanes/TakeLanes", "AutomationEnvelopes/Envelopes", "KeyMidi" }) {
        const std::string tail(content);
        // The length test has to come first: size() is unsigned, so for a path shorter than the
        // tail the subtraction would wrap round to a huge offset and compare() would throw.
        if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

// Walks down recursively and gathers the slash-separated path of each descendant, leaving out the
// starting element's own name. Because the result is a set, repeated siblings such as several
// sends collapse into one path, which makes tracks with different numbers of them comparable.
void pathsOf(const XMLElement& element, const std::string& prefix, std::set<std::string>& out)
{
    for (const XMLElement& child : element.childElements()) {
        const std::string path = prefix.empty() ? std::string(child.name()) : prefix + "/" + child.name();
        // Skipping here drops the holder and, since there is no descent into it, everything
        // beneath it. What a song keeps in its tracks therefore never counts as a difference in
        // form.
        if (isContent(path))
            continue;
        out.insert(path);
        pathsOf(child, path, out);
    }
}

std::vector<XMLElement> tracks(const ALSDocument& document)
{
    return document.liveSet().firstChild("Tracks").childElements();
}

// Full paths in name order. QDir lists nothing for a folder that does not exist, so a caller's
// loop then simply runs zero times.
std::vector<QString> setsOf(const QString& folder)
{
    std::vector<QString> sets;
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("*.als") }, QDir::Files, QDir::Name))
        sets.push_back(QDir(folder).filePath(name));
    return sets;
}

// An audio track as Live 10 wrote it, in brief: its colour under the older name, two elements no
// Live 12 track has, and a freeze sequencer without Live 12's modulation targets.
const char* kLive10Track = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.4.2">
	<LiveSet>
		<NextPointeeId Value="30" />
		<Tracks>
			<AudioTrack Id="8">
				<LomId Value="0" />
				<IsContentSelected Value="false" />
				<Name><EffectiveName Value="Bass" /><UserName Value="Bass" /></Name>
				<ColorIndex Value="17" />
				<EnvelopeModePreferred Value="false" />
				<TrackGroupId Value="-1" />
				<DeviceChain>
					<Mixer>
						<Sends>
							<TrackSendHolder Id="0"><Send><Manual Value="1" /></Send><Active Value="true" /></TrackSendHolder>
						</Sends>
						<Volume><Manual Value="1" /><AutomationTarget Id="21"><LockEnvelope Value="0" /></AutomationTarget></Volume>
					</Mixer>
					<FreezeSequencer>
						<LomId Value="0" />
						<VolumeModulationTarget Id="22"><LockEnvelope Value="0" /></VolumeModulationTarget>
						<GrainSizeModulationTarget Id="29"><LockEnvelope Value="0" /></GrainSizeModulationTarget>
					</FreezeSequencer>
				</DeviceChain>
			</AudioTrack>
		</Tracks>
	</LiveSet>
</Ableton>
)";

} // namespace

TEST(LiveTrackForm, AnOlderTrackTakesLive12sFormOnce)
{
    std::unique_ptr<ALSDocument> doc = ALSDocument::fromXMLText(kLive10Track);
    ASSERT_TRUE(doc);
    const LiveTrackForm::OlderForm before = LiveTrackForm::olderForm(doc->root());
    EXPECT_EQ(before.tracks, 1);
    // IsContentSelected stands earlier in the fixture and is replaced as well, yet ColorIndex is
    // the example expected, so the example is not simply the first outdated element in the track.
    EXPECT_EQ(before.example, "ColorIndex");
    // The check of a set stamped 12 says so, and does not call it fatal.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("older.als"));
    doc->save(path);
    const LiveVersionRules::Violation older { "olderTrackForm", "1 track(s) in an older Live form (e.g. ColorIndex)", false };
    // The violation is looked for among the results rather than compared with the whole list, so
    // other findings about this cut-down set do not matter here.
    std::vector<LiveVersionRules::Violation> found = LiveVersionRules::check(path, LiveVersion::live12);
    EXPECT_NE(std::find(found.begin(), found.end(), older), found.end());

    EXPECT_EQ(LiveTrackForm::convert(*doc), 1);
    // Fetched after the conversion, so the expectations below look at the track as it stands in
    // the converted document.
    const XMLElement track = tracks(*doc).at(0);
    // The colour number moves to the new element name unchanged: ColorIndex 17 becomes Color 17.
    EXPECT_EQ(track.value("Color"), "17");
    for (const char* gone : { "ColorIndex", "EnvelopeModePreferred", "IsContentSelected" })
        EXPECT_FALSE(track.firstChild(gone)) << gone;
    // The send's Active value of true has to survive under the name EnabledByUser, and the old
    // element must not stay beside it.
    EXPECT_EQ(track.value("DeviceChain/Mixer/Sends/TrackSendHolder/EnabledByUser"), "true");
    EXPECT_FALSE(track.element("DeviceChain/Mixer/Sends/TrackSendHolder/Active"));
    const XMLElement freeze = track.element("DeviceChain/FreezeSequencer");
    // The fixture's freeze sequencer has none of these; it starts with only LomId and the volume
    // and grain size targets.
    for (const char* added : { "KeepRecordMonitoringLatency", "ComplexProEnvelopeModulationTarget",
             "ComplexProFormantsModulationTarget", "TransientEnvelopeModulationTarget", "ModulationSourceCount", "Pointee" })
        EXPECT_TRUE(freeze.firstChild(added)) << added;
    EXPECT_TRUE(track.firstChild("IsContentSelectedInDocument"));
    EXPECT_TRUE(track.element("DeviceChain/Mixer/Pointee"));
    // Copied in the model track's order, after what the track already had.
    EXPECT_EQ(freeze.childElements().front().name(), std::string("LomId"));

    // Fresh Ids above the set's own, none repeated, and Live told where to go on.
    std::unordered_set<std::string> seen;
    std::set<std::string> duplicates;
    LiveVersionRules::collectPointeeIds(doc->root(), seen, duplicates);
    EXPECT_TRUE(duplicates.empty());
    // 29 is the highest Id in the fixture, on GrainSizeModulationTarget, so an added target must
    // be numbered from 30 upwards to avoid clashing.
    EXPECT_GT(*tressom::parseInt64(freeze.firstChild("ComplexProEnvelopeModulationTarget").attributeValue("Id").value_or("")), 29);
    // The counter starts at 30 with 29 as the highest Id. Once new Ids are handed out it has to
    // move along with them and stay one above the highest.
    EXPECT_EQ(*tressom::parseInt64(doc->liveSet().value("NextPointeeId").value_or("")), ALSMerger::highestId(doc->root()) + 1);

    EXPECT_EQ(LiveTrackForm::olderForm(doc->root()).tracks, 0);
    // Saving over the same path replaces the unconverted set checked earlier, so this check reads
    // the converted one.
    doc->save(path);
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(path, LiveVersion::live12))
        EXPECT_NE(v.rule, "olderTrackForm");
    // Comparing the whole text shows that a second conversion leaves everything alone, including
    // the Ids and NextPointeeId, and does not merely return 0.
    const std::string once = doc->xmlText();
    EXPECT_EQ(LiveTrackForm::convert(*doc), 0);
    EXPECT_EQ(doc->xmlText(), once);
}

TEST(LiveTrackForm, AnUnreadableSkeletonChangesNothing)
{
    std::unique_ptr<ALSDocument> doc = ALSDocument::fromXMLText(kLive10Track);
    const std::string before = doc->xmlText();
    QTemporaryDir folder;
    // The second argument names the set to take the model track from. The temporary folder is new,
    // so no such file exists in it.
    EXPECT_ANY_THROW(LiveTrackForm::convert(*doc, folder.filePath(QStringLiteral("absent.als"))));
    // A conversion that renamed some elements before failing would show up here, since the full
    // text is compared.
    EXPECT_EQ(doc->xmlText(), before);
}

// Every element of a Live 10 or 11 track repaired for Live 12 is one some real Live 12 track of
// its kind has, and the set passes Live 12's checks of its tracks and main track.
TEST(LiveTrackForm, RealOlderSetsRepairedForLive12)
{
    const QString real = testsupport::realSetsFolder();
    if (real.isEmpty())
        GTEST_SKIP() << "no real Live sets here";
    // Known paths by track element name, merged over all the Live 12 sets, so an audio track is
    // judged only against audio tracks.
    std::map<std::string, std::set<std::string>> live12;
    for (const QString& path : setsOf(real + QStringLiteral("/live12"))) {
        std::unique_ptr<ALSDocument> set = ALSDocument::load(path);
        for (const XMLElement& track : tracks(*set))
            pathsOf(track, "", live12[track.name()]);
    }
    // Without a reference each path of a repaired track would look foreign, so the test stops here
    // with a clear cause.
    ASSERT_FALSE(live12.empty());

    QTemporaryDir out;
    for (const QString& folder : { QStringLiteral("/live10"), QStringLiteral("/live11") }) {
        for (const QString& path : setsOf(real + folder)) {
            SCOPED_TRACE(path.toStdString());
            std::unique_ptr<ALSDocument> set = ALSDocument::load(path);
            // Makes the zero expected after the repair meaningful: each older set must have had
            // something to convert.
            EXPECT_GE(LiveTrackForm::olderForm(set->root()).tracks, 1);
            const QStringList report = LiveVersionRules::repair(*set, LiveVersion::live12, true);
            EXPECT_TRUE(report.contains(QStringLiteral("transplanted <MasterTrack> into a native Live 12 <MainTrack>")))
                << report.join('\n').toStdString();
            EXPECT_EQ(LiveTrackForm::olderForm(set->root()).tracks, 0);
            std::set<std::string> foreign;
            for (const XMLElement& track : tracks(*set)) {
                std::set<std::string> paths;
                pathsOf(track, "", paths);
                // A track kind absent from the reference gets an empty set from operator[], so all
                // of its paths are reported as foreign.
                for (const std::string& p : paths)
                    if (!live12[track.name()].count(p))
                        foreign.insert(std::string(track.name()) + "/" + p);
            }
            // The message is only evaluated when the expectation fails, that is when the set has a
            // first element to dereference.
            EXPECT_TRUE(foreign.empty()) << *foreign.begin();

            // Live's fixed master targets, with the tempo and meter envelopes on them.
            const XMLElement main = set->liveSet().firstChild("MainTrack");
            ASSERT_TRUE(main);
            for (const auto& [parameter, id] : std::vector<std::pair<const char*, const char*>> {
                     { "Pan", "3" }, { "Volume", "5" }, { "Tempo", "8" }, { "TimeSignature", "10" }, { "CrossFade", "13" } })
                EXPECT_EQ(main.element(std::string("DeviceChain/Mixer/") + parameter + "/AutomationTarget").attributeValue("Id"), id);
            EXPECT_EQ(main.element("DeviceChain/Mixer/Tempo/ModulationTarget").attributeValue("Id"), "9");
            // Envelopes refer to a parameter by its target Id, so 8 and 10 here are the Tempo and
            // TimeSignature targets from the table above.
            std::set<std::string> pointees;
            for (const XMLElement& envelope : main.element("AutomationEnvelopes/Envelopes").childElements())
                pointees.insert(envelope.value("EnvelopeTarget/PointeeId").value_or(""));
            EXPECT_TRUE(pointees.count("8") && pointees.count("10"));

            const QString saved = out.filePath(QFileInfo(path).fileName());
            set->save(saved);
            // Only the track, main track and pointee Id rules are judged; other findings in these
            // sets are let through.
            for (const LiveVersionRules::Violation& v : LiveVersionRules::check(saved, LiveVersion::live12))
                EXPECT_TRUE(v.rule != "olderTrackForm" && v.rule != "mixedMasterTrack" && v.rule != "duplicatePointeeId")
                    << v.rule.toStdString() << ": " << v.detail.toStdString();
        }
    }
}
