// The five template sets the build makes into the core resource bundle: each must be a set that
// Live loads in its version's form, and each must hold what its readers rely on.
#include "SetInvariants.h"

#include "setbuild/SetTemplate.h"
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"
#include "document/MasterTrackReaders.h"
#include "document/MasterTrackTransplant.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "merger/GroupTracks.h"
#include "support/LiveInvariants.h"
#include "support/StructureChecks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One test parameter: a file in the bundle and the Live version whose form it must have.
struct TemplateSet {
    const char* file;
    LiveVersion version;
};

// GoogleTest finds this operator through the namespace of TemplateSet and prints the file name in
// its messages; without it the parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const TemplateSet& set)
{
    return out << set.file;
}

QString bundled(const char* file)
{
    return ZelkCore::requiredResource(QString::fromUtf8(file));
}

// All children of Tracks in document order, with groups and returns among them.
std::vector<XMLElement> tracksOf(const ALSDocument& doc)
{
    return doc.liveSet().firstChild("Tracks").childElements();
}

class TemplateSetTest : public ::testing::TestWithParam<TemplateSet> { };

} // namespace

// Runs once for each set listed in the instantiation below. It goes from the outside in: the
// file's first bytes, the root attributes, the rule checkers, then the values that the tempo and
// meter readers return.
TEST_P(TemplateSetTest, IsAGzipLiveSetOfItsVersionThatPassesEveryCheck)
{
    const TemplateSet set = GetParam();
    const QString path = bundled(set.file);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A gzip stream begins with the bytes 1f 8b. The length is given so that exactly these two are
    // compared.
    EXPECT_TRUE(file.read(2) == QByteArray("\x1f\x8b", 2)) << "not gzip";

    const auto doc = ALSDocument::load(path);
    // The expected root attributes come from the version table, so a set that names the wrong
    // release in any of the five fails.
    const LiveVersions::Header& header = LiveVersions::header(set.version);
    EXPECT_EQ(doc->rootAttribute("MajorVersion"), header.majorVersion);
    EXPECT_EQ(doc->rootAttribute("MinorVersion"), header.minorVersion);
    EXPECT_EQ(doc->rootAttribute("SchemaChangeCount"), header.schemaChangeCount);
    EXPECT_EQ(doc->rootAttribute("Creator"), header.creator);
    EXPECT_EQ(doc->rootAttribute("Revision"), header.revision);

    // No finding at all, fatal or not.
    EXPECT_EQ(testsupport::describeViolations(LiveVersionRules::check(path, set.version)), "");
    EXPECT_EQ(testsupport::liveInvariantFindings(*doc), "");
    EXPECT_EQ(resourcechecks::setInvariants(*doc, set.version), "");
    // The three checkers overlap little: liveInvariantFindings holds for any saved set,
    // setInvariants adds the template rules, and this one asks whether a merge could use the set
    // as its base.
    EXPECT_EQ(resourcechecks::mergeBasePreconditions(*doc), "");

    // The readers find the initial tempo and meter.
    const auto tempo = TemplateSongBuilder::readTempoEvents(doc->root());
    // Asserted because the next line reads the first element. One event means the lane has its
    // initial value and no later change.
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].bpm, 120);
    const auto meter = TemplateSongBuilder::readMeterEvents(doc->root());
    ASSERT_EQ(meter.size(), 1u);
    // The same stored value that setInvariants demands of the meter lane, here as the reader
    // returns it: 4/4.
    EXPECT_EQ(meter[0].value, 201);

    // Every track names itself explicitly inside or outside a group, and every lane is silent
    // to the returns except a song group.
    for (const XMLElement& track : tracksOf(*doc)) {
        const auto sends = track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder");
        for (const XMLElement& holder : sends) {
            // A missing level becomes the empty string and fails for either kind of track. The
            // comparison is on text, so the digits must match exactly.
            const std::string level = holder.value("Send/Manual").value_or("");
            EXPECT_EQ(level, track.is("GroupTrack") ? "1" : "0.0003162277571") << ALSMerger::effectiveName(track).value_or("?");
        }
    }
}

// TracksTemplate.als appears for Live 12 alone, while the other two kinds come as a pair with one
// file for each version.
INSTANTIATE_TEST_SUITE_P(Bundle, TemplateSetTest,
    ::testing::Values(TemplateSet { "TracksTemplate.als", LiveVersion::live12 }, TemplateSet { "SetTemplate.als", LiveVersion::live12 },
        TemplateSet { "SetTemplate11.als", LiveVersion::live11 }, TemplateSet { "Skeleton.als", LiveVersion::live12 },
        TemplateSet { "Skeleton11.als", LiveVersion::live11 }));

// Both versions have to pass the same expectations, which keeps the two files alike in their
// lanes, routing and emptiness.
TEST(SetTemplates, AreBareBasesWithTheControlLanesAndOneReturn)
{
    for (const LiveVersion version : LiveVersions::allCases) {
        SCOPED_TRACE(SetTemplate::resourceName(version).toStdString());
        const auto doc = ALSDocument::load(SetTemplate::bundledTemplateURL(version));
        // Pairs of element name and track name. Comparing the whole list at once checks number,
        // order, kind and name of the lanes together.
        std::vector<std::pair<std::string, std::string>> lanes;
        for (const XMLElement& track : tracksOf(*doc))
            lanes.emplace_back(track.name(), ALSMerger::effectiveName(track).value_or(""));
        const std::vector<std::pair<std::string, std::string>> expected { { "MidiTrack", "SONG TITLE" }, { "AudioTrack", "TEMPO" },
            { "MidiTrack", "TIME SIG" }, { "MidiTrack", "SECTIONS +CC" }, { "MidiTrack", "OSC Commands +OSC" },
            { "MidiTrack", "Lyrics +LYRICS" }, { "MidiTrack", "Numbers +LYRICS" }, { "ReturnTrack", "TRACKS +G:TRACKS" } };
        EXPECT_EQ(lanes, expected);

        for (const XMLElement& track : tracksOf(*doc)) {
            const std::string name = ALSMerger::effectiveName(track).value_or("");
            // A TrackGroupId of -1 means the track is in no group.
            EXPECT_EQ(track.value("TrackGroupId"), "-1") << name;
            // The target is AudioOut/Main in the Live 11 set as well, although its master element
            // is called MasterTrack.
            EXPECT_EQ(track.value("DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main") << name;
            EXPECT_EQ(track.value("DeviceChain/AudioOutputRouting/UpperDisplayString"), "Main") << name;
            EXPECT_TRUE(track.element("DeviceChain/DeviceChain/Devices").childElements().empty()) << name;
            // No clip anywhere: the build lays every song's clips in.
            EXPECT_FALSE(track.firstDescendant("AudioClip") || track.firstDescendant("MidiClip")) << name;
        }
        EXPECT_TRUE(doc->liveSet().element("Locators/Locators").childElements().empty());
        // The containers have to be present; what they hold is not looked at here.
        EXPECT_TRUE(doc->liveSet().element("GroovePool/Grooves"));
        EXPECT_TRUE(doc->liveSet().firstChild("LinkedTrackGroups"));
    }
}

// Takes the four tracks by position, in the order title, group, model, return, and checks each for
// what the conversion reads or copies from it.
TEST(Skeletons, HoldTheTitleTrackGroupModelTrackAndReturnTheConversionTakes)
{
    for (const LiveVersion version : LiveVersions::allCases) {
        SCOPED_TRACE(LiveVersions::label(version).toStdString());
        const auto doc = ALSDocument::load(MultiTracksImporter::skeletonURL(version));
        const auto tracks = tracksOf(*doc);
        // The tracks are read by index up to 3, so a different number has to end the test here.
        ASSERT_EQ(tracks.size(), 4u);
        const XMLElement title = tracks[0];
        const XMLElement group = tracks[1];
        const XMLElement model = tracks[2];
        EXPECT_TRUE(title.is("MidiTrack") && title.value("TrackGroupId") == "-1");
        // Exactly one arrangement clip and no session clip: the conversion takes the first MidiClip.
        EXPECT_EQ(title.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events").children("MidiClip").size(), 1u);
        EXPECT_FALSE(title.element("DeviceChain/MainSequencer/ClipSlotList").firstDescendant("MidiClip"));
        // With one arrangement clip and none in the session slots, the first MidiClip below the
        // track is the clip meant.
        const XMLElement titleClip = title.firstDescendant("MidiClip");
        for (const char* path : { "CurrentStart", "CurrentEnd", "Loop/LoopStart", "Loop/LoopEnd", "Loop/OutMarker", "Loop/HiddenLoopStart",
                 "Loop/HiddenLoopEnd", "Name" })
            EXPECT_TRUE(titleClip.element(path)) << path;

        EXPECT_TRUE(group.is("GroupTrack"));
        // The group sends nothing to the main output itself, so its sound leaves through its sends
        // to the return.
        EXPECT_EQ(group.value("DeviceChain/AudioOutputRouting/Target"), "AudioOut/None");
        EXPECT_EQ(group.value("DeviceChain/AudioOutputRouting/UpperDisplayString"), "Sends Only");

        EXPECT_TRUE(model.is("AudioTrack"));
        // Compared with the group's actual Id instead of a fixed number, so renumbering the
        // skeleton does not break the test.
        EXPECT_EQ(model.value("TrackGroupId"), group.attributeValue("Id"));
        EXPECT_EQ(model.value("DeviceChain/AudioOutputRouting/Target"), "AudioOut/GroupTrack");
        // Its name normalises to nothing, so it matches no stem name.
        EXPECT_EQ(ALSMerger::effectiveName(model), "Track");
        EXPECT_FALSE(model.firstDescendant("AudioClip"));
        EXPECT_TRUE(model.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"));
        // A copied model must not bring automation along. The next check goes further and finds a
        // PointeeId anywhere in the track, not just in its own envelope list.
        EXPECT_TRUE(model.element("AutomationEnvelopes/Envelopes").childElements().empty());
        EXPECT_FALSE(model.firstDescendant("PointeeId"));
        // The conversion keeps every element whose Id equals the group's or the return's: none
        // inside the model.
        model.forEachElement([&](const XMLElement& e) {
            // An element without an Id passes, since a missing value differs from the Id of the
            // group.
            EXPECT_NE(e.attributeValue("Id"), group.attributeValue("Id")) << e.name();
            EXPECT_NE(e.attributeValue("Id"), tracks[3].attributeValue("Id")) << e.name();
        });

        EXPECT_TRUE(tracks[3].is("ReturnTrack"));
        EXPECT_EQ(tracks[3].value("DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main");
    }
}

// Checks the master that a Live 12 set receives when it is turned into a Live 11 one. That its
// device chain is empty is tested by setInvariants, which runs over this file in the parameterised
// test.
TEST(Skeletons, Live11MasterTrackIsADonorWithEveryMixerParameterAndNoDevices)
{
    const auto doc = ALSDocument::load(MultiTracksImporter::skeletonURL(LiveVersion::live11));
    const XMLElement master = doc->liveSet().firstChild("MasterTrack");
    ASSERT_TRUE(master);
    std::vector<std::string> parameters;
    for (const XMLElement& p : master.element("DeviceChain/Mixer").childElements()) {
        // A mixer child counts as a parameter when it has both a Manual value and an
        // AutomationTarget; the rest of the mixer is left out of the list.
        if (p.firstChild("AutomationTarget") && p.firstChild("Manual"))
            parameters.push_back(p.name());
    }
    // Compares names and order, so a missing, added or moved parameter fails.
    EXPECT_EQ(parameters, (std::vector<std::string> { "On", "Speaker", "Pan", "SplitStereoPanL", "SplitStereoPanR", "Volume", "CrossFadeState",
                              "Tempo", "TimeSignature", "GlobalGrooveAmount", "CrossFade" }));
    EXPECT_EQ(master.value("DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/S0");
    EXPECT_EQ(master.value("DeviceChain/AudioOutputRouting/UpperDisplayString"), "Ext. Out");
    EXPECT_EQ(master.value("DeviceChain/AudioOutputRouting/LowerDisplayString"), "1/2");
    EXPECT_TRUE(master.firstChild("Color"));
}

// Lengthens the tempo lane of a Live 12 set, converts the set to Live 11 and reads the tempo back.
// The extra events show that the set's own envelope was moved, since the donor's lane has a single
// event.
TEST(Skeletons, TransplantIntoALive12SetMovesItsTempoEnvelope)
{
    // A Live 12 set whose tempo lane changes twice after its initial event.
    const auto doc = ALSDocument::load(SetTemplate::bundledTemplateURL(LiveVersion::live12));
    const XMLElement main = doc->liveSet().firstChild("MainTrack");
    XMLElement tempoEvents;
    for (const XMLElement& envelope : main.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope")) {
        // Finds the lane by the Id of the tempo target, which setInvariants fixes at 8, and not by
        // its position among the envelopes.
        if (envelope.value("EnvelopeTarget/PointeeId") == "8")
            tempoEvents = envelope.element("Automation/Events");
    }
    ASSERT_TRUE(tempoEvents);
    for (const auto& [time, bpm] : { std::pair { "16", "90" }, std::pair { "32", "140" } }) {
        XMLElement event = tempoEvents.addChild("FloatEvent");
        // The time doubles as the Id, which gives 16 and 32 and so does not clash with the Id 0 of
        // the initial event.
        event.setAttribute("Id", time);
        event.setAttribute("Time", time);
        event.setAttribute("Value", bpm);
    }

    // Changes the document in place and returns a line for each thing it did, so the checks below
    // look at both the report and the document.
    const QStringList report = LiveVersionRules::repair(*doc, LiveVersion::live11, true);
    EXPECT_TRUE(report.contains(QStringLiteral("transplanted <MainTrack> into a native Live 11 <MasterTrack>"))) << report.join('\n').toStdString();
    // Three tempo events are the initial one plus the two added above; the meter lane was left
    // with its single event.
    EXPECT_TRUE(report.contains(QStringLiteral("moved envelopes: TimeSignature (1 event), Tempo (3 events)"))) << report.join('\n').toStdString();
    EXPECT_EQ(testsupport::fatalStructureFindings(*doc, LiveVersion::live11), "");
    const auto tempo = TemplateSongBuilder::readTempoEvents(doc->root());
    ASSERT_EQ(tempo.size(), 3u);
    // The last tempo is the 140 added at time 32, so the events kept their order and values on the
    // way.
    EXPECT_EQ(tempo[2].bpm, 140);
}

// Writes the group of each template and a group freshly made by the merge as indented outlines and
// compares the two texts, which makes a difference visible as a line in the failure message.
TEST(SongGroups, HaveTheFormOfTheGroupsTheMergeMakes)
{
    // Element and attribute names in document order; slot lists are compared by their own tests.
    // The template groups also carry two flags Live 12.2 writes on groups that the merge's own
    // group form leaves out.
    const auto outline = [](const XMLElement& element) {
        std::string text;
        // Held in a std::function because the lambda calls itself by name. It captures text and
        // itself by reference, which is sound while both are locals of the same call.
        std::function<void(const XMLElement&, int)> walk = [&](const XMLElement& e, int depth) {
            // Skips the two flags at depth 1, that is as direct children of the group; an element
            // of the same name deeper down would still be written.
            if (depth == 1 && (e.is("NeedArrangerRefreeze") || e.is("IsTuned")))
                return;
            // One leading space for each level, so an element that moved to another parent shows
            // up even if its name is the same.
            text += std::string(size_t(depth), ' ') + e.name();
            // Writes attribute names without their values, because Ids, names and colours may well
            // differ between the two groups.
            for (const pugi::xml_attribute& a : e.node().attributes())
                text += std::string(" @") + a.name();
            text += "\n";
            // The list's own line is already written at this point, so its presence and place are
            // compared while its slots are not.
            if (e.is("ClipSlotList") || e.is("Slots"))
                return;
            for (const XMLElement& child : e.childElements())
                walk(child, depth + 1);
        };
        walk(element, 0);
        return text;
    };
    // These are the sets that hold a group; the two SetTemplate files have none, as their expected
    // lanes above show.
    const std::pair<const char*, LiveVersion> sets[] { { "TracksTemplate.als", LiveVersion::live12 }, { "Skeleton.als", LiveVersion::live12 },
        { "Skeleton11.als", LiveVersion::live11 } };
    for (const auto& [file, version] : sets) {
        SCOPED_TRACE(file);
        const auto doc = ALSDocument::load(bundled(file));
        const XMLElement group = doc->liveSet().firstChild("Tracks").firstChild("GroupTrack");
        ASSERT_TRUE(group);
        const XMLElement made = ALSMerger::makeGroupTrack(*doc, QStringLiteral("Song"), 8, version, "1", 0);
        EXPECT_EQ(outline(group), outline(made));
    }
}

TEST(TracksTemplate, ServesLive11OnceConformed)
{
    // One form serves both releases: a Live 11 click-only song is the template conformed.
    const auto doc = ALSDocument::load(MultiTracksImporter::tracksTemplateURL());
    // The template must fail the Live 11 check before the repair. If it passed already, the empty
    // result afterwards would prove nothing about the conversion.
    EXPECT_NE(testsupport::fatalStructureFindings(*doc, LiveVersion::live11), "");
    const QStringList report = LiveVersionRules::repair(*doc, LiveVersion::live11, true);
    EXPECT_TRUE(report.contains(QStringLiteral("transplanted <MainTrack> into a native Live 11 <MasterTrack>"))) << report.join('\n').toStdString();
    EXPECT_EQ(testsupport::fatalStructureFindings(*doc, LiveVersion::live11), "");
    // Checked after the structure because moving the master also touches pointee Ids and envelope
    // targets, which these rules cover. They also refuse a MainTrack left behind in a Live 11 set.
    EXPECT_EQ(testsupport::liveInvariantFindings(*doc), "");
}
