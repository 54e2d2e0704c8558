// Switching a set's guide lanes between drum racks and the AbleSet cue lane form, with the
// devices of the tracks template's lanes.
#include "songbuilder/GuideLaneSwitching.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/GuideLaneKind.h"
#include "document/TemplateResources.h"
#include "songbuilder/TrackTransplant.h"
#include "support/MergeInvariants.h"
#include "support/SavedSetChecks.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

// Checks the switch of guide lanes between rack and plug-in form, first on tiny hand-written sets
// and then on the shipped tracks template. The switch takes devices from a template lane of the
// wanted form, so the fixture writes a template that lacks some lanes on purpose. After a switch
// the tests look at lane names and devices, at the Ids of the copies and at NextPointeeId, and
// they expect unchanged text where nothing was switched. The round trips also save the set and run
// the shared set checks on the file.
const std::string switchOsc = " +OSC [/cues/say] [single] [playing]";
// The LomId values here and in the plug-in text are not zero, so a copy that kept them would show
// up. Param Id 5 is lower than the highest Id of the test sets, so a copy that kept it would show
// up too.
const std::string switchRack = "<DrumGroupDevice Id=\"0\"><Param Id=\"5\"><LomId Value=\"7\"/></Param></DrumGroupDevice>";
const std::string switchPlugin =
    "<PluginDevice Id=\"3\"><LomId Value=\"4\"/><PluginDesc><VstPluginInfo><PlugName Value=\"AbleSet Cues\"/></VstPluginInfo></PluginDesc></PluginDevice>";

// Builds a lane without clips. The kind is the element name, which lets a case use an AudioTrack,
// and group "-1" puts the track outside any group.
std::string laneXml(const std::string& name, const std::string& devices, const std::string& kind = "MidiTrack", const std::string& group = "-1")
{
    return "<" + kind + " Id=\"1\"><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name + "\"/></Name><TrackGroupId Value=\"" +
           group + "\"/><DeviceChain><DeviceChain><Devices>" + devices + "</Devices></DeviceChain></DeviceChain></" + kind + ">";
}

// The element with Id 30 lies outside the tracks and sets the level that new Ids must exceed.
std::string switchSetXml(const std::string& tracks)
{
    return "<Ableton><LiveSet><NextPointeeId Value=\"40\"/><Tracks>" + tracks + "</Tracks><Other Id=\"30\"/></LiveSet></Ableton>";
}

std::vector<XMLElement> tracksOf(const ALSDocument& doc)
{
    return doc.root().firstDescendant("Tracks").childElements();
}

// A track without an effective name reads as "-", so it still shows in a comparison.
std::string nameOf(const XMLElement& track)
{
    return track.value("Name/EffectiveName").value_or("-");
}

// "name rack" or "name plugin" per track: what each lane holds after the switch.
std::vector<std::string> lanes(const ALSDocument& doc)
{
    // The two checks are independent, so a lane with both devices reads "name rack plugin" and one
    // with neither is just its name. A switch that left the old device behind would be seen here.
    std::vector<std::string> out;
    for (const XMLElement& track : tracksOf(doc)) {
        std::string text = nameOf(track);
        if (track.firstDescendant("DrumGroupDevice"))
            text += " rack";
        if (hasAbleSetCuesPlugin(track))
            text += " plugin";
        out.push_back(text);
    }
    return out;
}

class GuideLaneSwitching : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // No "+LOOPGUIDE" lane in the plug-in form, and no jump lanes at all.
        tracksTemplate = testsupport::writeGzip(dir.filePath(QStringLiteral("Template.als")),
            switchSetXml(laneXml("+GUIDE", switchRack) + laneXml("+GUIDE" + switchOsc, switchPlugin) + laneXml("+LOOPGUIDE", switchRack)));
    }
    QTemporaryDir dir;
    QString tracksTemplate;
};

TEST_F(GuideLaneSwitching, WhichLanesChangeAndHow)
{
    struct Case {
        const char* what;
        bool toPlugin;
        std::string tracks;
        int64_t count;
        std::vector<std::string> after;
    };
    // Name and device both count: a lane with the plug-in name and a rack inside is still
    // switched, and so is one with both devices. An empty Devices element can be filled, but a
    // track with no Devices element is left alone. The tag may be lower case, yet it must start
    // the name and end there or at a space, so "+GUIDES" and " +GUIDE" are no guide lanes.
    const Case cases[] {
        { "already plug-in lanes", true, laneXml("+GUIDE" + switchOsc, switchPlugin) + laneXml("+JUMPGUIDE" + switchOsc, switchPlugin), 0,
            { "+GUIDE" + switchOsc + " plugin", "+JUMPGUIDE" + switchOsc + " plugin" } },
        { "already rack lanes", false, laneXml("+GUIDE", switchRack) + laneXml("+LOOPGUIDE 2", switchRack), 0, { "+GUIDE rack", "+LOOPGUIDE 2 rack" } },
        { "a lower-case tag", true, laneXml("+guide", switchRack), 1, { "+GUIDE" + switchOsc + " plugin" } },
        { "a lower-case tag back", false, laneXml("+guide", ""), 1, { "+GUIDE rack" } },
        { "a plug-in name that still holds a rack", true, laneXml("+GUIDE" + switchOsc, switchRack), 1, { "+GUIDE" + switchOsc + " plugin" } },
        { "both devices", false, laneXml("+GUIDE", switchRack + switchPlugin), 1, { "+GUIDE rack" } },
        { "an audio track and a lane in a group", true,
            laneXml("+GUIDE", switchRack, "AudioTrack") + laneXml("+GUIDE", switchRack, "MidiTrack", "12"), 0,
            { "+GUIDE rack", "+GUIDE rack" } },
        { "no template lane for the form", true, laneXml("+LOOPGUIDE", "<DrumGroupDevice Id=\"0\"/>") + laneXml("+GUIDE", switchRack), 1,
            { "+LOOPGUIDE rack", "+GUIDE" + switchOsc + " plugin" } },
        { "a lane without devices", true, "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"+GUIDE\"/></Name></MidiTrack>", 0, { "+GUIDE" } },
        { "no tag", true, laneXml("GUIDE", switchRack) + laneXml("+GUIDES", switchRack) + laneXml(" +GUIDE", switchRack), 0,
            { "GUIDE rack", "+GUIDES rack", " +GUIDE rack" } },
        { "jump lanes go with racks", false, laneXml("+JUMPGUIDE", switchRack) + laneXml("+JUMPGUIDE" + switchOsc, switchPlugin) + laneXml("+GUIDE", switchPlugin),
            3, { "+GUIDE rack" } },
        { "and stay with the plug-in", true, laneXml("+JUMPGUIDE", switchRack), 0, { "+JUMPGUIDE rack" } },
    };
    for (const Case& c : cases) {
        const auto doc = ALSDocument::fromXMLText(switchSetXml(c.tracks));
        const std::string before = doc->xmlText();
        // The count includes removed lanes. When jump lanes go with racks, two +JUMPGUIDE tracks
        // are removed and one +GUIDE is switched, which makes 3 and leaves a single track.
        EXPECT_EQ(switchGuideLaneKind(doc->root(), c.toPlugin, tracksTemplate), c.count) << c.what;
        EXPECT_EQ(lanes(*doc), c.after) << c.what;
        if (c.count == 0) {
            // The whole text is compared, so a changed Id, a raised NextPointeeId or moved white
            // space would also fail.
            EXPECT_EQ(doc->xmlText(), before) << c.what;
            continue;
        }
        // The copies' Ids lie above the set's and NextPointeeId above them; LomIds are 0.
        EXPECT_EQ(doc->liveSet().value("NextPointeeId"), std::to_string(ALSMerger::highestId(doc->root()) + 1)) << c.what;
        for (const XMLElement& track : tracksOf(*doc)) {
            // This covers lanes that were not switched as well. That is why the +LOOPGUIDE in the
            // case without a template lane has a bare rack: the usual one would keep its LomId of
            // 7 and fail here.
            for (const XMLElement& lomId : track.descendants("LomId"))
                EXPECT_EQ(lomId.value(""), "0") << c.what;
            // The rack text holds a Param and the plug-in text does not, so for plug-in lanes the
            // element is empty and the check is skipped.
            if (const XMLElement param = track.firstDescendant("Param"))
                EXPECT_GT(std::stoll(param.attributeValue("Id").value_or("0")), 30) << c.what;
        }
    }
}

TEST_F(GuideLaneSwitching, NamesFollowTheFormWhereTheyExist)
{
    const auto doc = ALSDocument::fromXMLText(switchSetXml(laneXml("+guide my cues", switchRack)));
    ASSERT_EQ(switchGuideLaneKind(doc->root(), true, tracksTemplate), 1);
    const XMLElement lane = tracksOf(*doc).front();
    // The words after the tag are not kept: "+guide my cues" takes the template lane's full name,
    // in both name elements.
    EXPECT_EQ(lane.value("Name/EffectiveName"), "+GUIDE" + switchOsc);
    EXPECT_EQ(lane.value("Name/UserName"), "+GUIDE" + switchOsc);
}

TEST_F(GuideLaneSwitching, WhiteSpaceBetweenDevicesStays)
{
    // The Devices element holds three pieces of white space around A and B. Both devices go, the
    // three pieces stay in their order, and the rack is added after the last one.
    const auto doc = ALSDocument::fromXMLText(switchSetXml(laneXml("+GUIDE", "\n\t\t<A Id=\"8\"/>\n\t\t<B Id=\"9\"/>\n\t")));
    ASSERT_EQ(switchGuideLaneKind(doc->root(), false, tracksTemplate), 1);
    const XMLElement devices = doc->root().firstDescendant("Devices");
    std::vector<std::string> texts;
    // The loop walks the raw nodes because the text nodes matter here, and childElements is used
    // for elements only.
    for (pugi::xml_node n = devices.node().first_child(); n; n = n.next_sibling())
        texts.push_back(n.type() == pugi::node_pcdata ? n.value() : n.name());
    EXPECT_EQ(texts, (std::vector<std::string> { "\n\t\t", "\n\t\t", "\n\t", "DrumGroupDevice" }));
}

TEST_F(GuideLaneSwitching, AnUnreadableTemplateOrSetChangesNothing)
{
    const auto doc = ALSDocument::fromXMLText(switchSetXml(laneXml("+GUIDE", switchRack)));
    const std::string before = doc->xmlText();
    const QString broken = testsupport::writeBytes(dir.filePath(QStringLiteral("Broken.als")), "\x1f\x8b not a set");
    const QString noTracks = testsupport::writeGzip(dir.filePath(QStringLiteral("Bare.als")), "<Ableton><LiveSet/></Ableton>");
    // The three sources fail at different points: one cannot be unpacked, one has no Tracks
    // element and one does not exist. Each must give 0 and leave the set's text as it was, without
    // an exception.
    for (const QString& source : { broken, noTracks, dir.filePath(QStringLiteral("Missing.als")) }) {
        EXPECT_EQ(switchGuideLaneKind(doc->root(), true, source), 0) << source.toStdString();
        EXPECT_EQ(doc->xmlText(), before);
    }
    // The other way round, a readable template is of no use to a set that has no Tracks element.
    const auto bare = ALSDocument::fromXMLText("<Ableton><LiveSet/></Ableton>");
    EXPECT_EQ(switchGuideLaneKind(bare->root(), true, tracksTemplate), 0);
}

TEST(FindGuideLaneTrack, TheShippedTemplateHoldsEveryLaneInBothForms)
{
    const ALSDocument shipped(MultiTracksImporter::tracksTemplateURL());
    const XMLElement tracks = shipped.liveSet().firstChild("Tracks");
    for (const char* tag : { "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE" }) {
        // The shipped template has to offer each tag in both forms, since the switch leaves a lane
        // alone when it finds no counterpart.
        const XMLElement rack = findGuideLaneTrack(QString::fromUtf8(tag), false, tracks);
        EXPECT_EQ(nameOf(rack), tag);
        EXPECT_TRUE(rack.firstDescendant("DrumGroupDevice")) << tag;
        const XMLElement plugin = findGuideLaneTrack(QString::fromUtf8(tag), true, tracks);
        EXPECT_EQ(nameOf(plugin), tag + switchOsc);
        EXPECT_TRUE(hasAbleSetCuesPlugin(plugin)) << tag;
        EXPECT_FALSE(plugin.firstDescendant("DrumGroupDevice")) << tag;
    }
}

TEST(FindGuideLaneTrack, ByNameThenByTagAndForm)
{
    // The exact name wins over the device: asked for a rack, the search returns "+GUIDE" although
    // that lane holds the plug-in. No track has the full plug-in name, so the second search goes
    // by tag and form and takes the first match, "+guide one". A tag that no lane has gives an
    // empty element.
    const auto doc = ALSDocument::fromXMLText(switchSetXml(laneXml("+guide one", switchPlugin) + laneXml("+GUIDE two", switchRack) +
                                                     laneXml("+GUIDE", switchPlugin)));
    const XMLElement tracks = doc->root().firstDescendant("Tracks");
    EXPECT_EQ(nameOf(findGuideLaneTrack(QStringLiteral("+GUIDE"), false, tracks)), "+GUIDE");
    EXPECT_EQ(nameOf(findGuideLaneTrack(QStringLiteral("+GUIDE"), true, tracks)), "+guide one");
    EXPECT_FALSE(findGuideLaneTrack(QStringLiteral("+LOOPGUIDE"), false, tracks));
}

// The shipped template with only its rack lanes: a set Live opens, with three guide lanes.
std::unique_ptr<ALSDocument> rackLaneSet()
{
    auto doc = std::make_unique<ALSDocument>(MultiTracksImporter::tracksTemplateURL());
    // Within this function switchOsc is the track of the OSC lane and hides the string constant of
    // the same name.
    XMLElement switchOsc;
    XMLElement jump;
    XMLElement guide;
    // tracksOf returns a vector, so detaching a track does not disturb the loop.
    for (const XMLElement& track : tracksOf(*doc)) {
        const std::string name = nameOf(track);
        if (name.find(" +OSC [") != std::string::npos)
            doc->detach(track);
        else if (name == "OSC Commands +OSC")
            switchOsc = track;
        else if (name == "+JUMPGUIDE")
            jump = track;
        else if (name == "+GUIDE")
            guide = track;
    }
    // The OSC lane plays into the jump lane; the guide lane automates a parameter of its rack.
    switchOsc.element("DeviceChain/MidiOutputRouting/Target").setAttribute("Value", "MidiOut/Track." + *jump.attributeValue("Id") + "/TrackIn");
    // The envelope must point at an Id that really exists in the rack. When the rack is replaced,
    // that target disappears, and the round trip checks that the envelope goes with it.
    const std::string parameter = *guide.firstDescendant("DrumGroupDevice").firstDescendant("AutomationTarget").attributeValue("Id");
    guide.element("AutomationEnvelopes/Envelopes")
        .append(doc->parseElement("<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"" + parameter +
                                  "\"/></EnvelopeTarget><Automation><Events/></Automation></AutomationEnvelope>"));
    return doc;
}

// The non-zero Ids of the lane's devices, lowest and highest.
std::pair<int64_t, int64_t> deviceIdRange(const XMLElement& lane)
{
    // Id 0 is skipped. With no other Id in the devices, the result is the largest int64_t as low
    // and 0 as high, so low can be greater than high.
    int64_t low = std::numeric_limits<int64_t>::max();
    int64_t high = 0;
    lane.element("DeviceChain/DeviceChain/Devices").forEachElement([&](const XMLElement& e) {
        if (const auto id = e.attributeValue("Id"); id && *id != "0") {
            low = std::min<int64_t>(low, std::stoll(*id));
            high = std::max<int64_t>(high, std::stoll(*id));
        }
    });
    return { low, high };
}

TEST(GuideLaneRoundTrip, RacksToPlugInAndBack)
{
    QTemporaryDir dir;
    const auto doc = rackLaneSet();
    const QString set = dir.filePath(QStringLiteral("Song.als"));
    // The starting set must pass the saved-set checks itself. Otherwise a later finding could come
    // from rackLaneSet and not from the switch.
    ASSERT_EQ(testsupport::savedSetFindings(*doc, set), "");

    // The mark moves up with each lane. Every lane's lowest device Id must lie above the highest
    // of the set before the switch and of the lanes already visited, so no two lanes can share an
    // Id.
    int64_t highest = ALSMerger::highestId(doc->root());
    ASSERT_EQ(switchGuideLaneKind(doc->root(), true), 3);
    std::vector<std::string> guideLanes;
    for (const XMLElement& track : tracksOf(*doc)) {
        if (!guideLaneTag(QString::fromStdString(nameOf(track))))
            continue;
        guideLanes.push_back(nameOf(track));
        EXPECT_TRUE(hasAbleSetCuesPlugin(track)) << nameOf(track);
        EXPECT_FALSE(track.firstDescendant("DrumGroupDevice")) << nameOf(track);
        const auto [low, high] = deviceIdRange(track);
        EXPECT_GT(low, highest) << nameOf(track);
        highest = std::max(highest, high);
        for (const XMLElement& lomId : track.element("DeviceChain/DeviceChain/Devices").descendants("LomId"))
            EXPECT_EQ(lomId.value(""), "0");
        // The automation added to the guide lane referred to a parameter of the removed rack, so
        // it has to be gone as well.
        EXPECT_TRUE(track.descendants("AutomationEnvelope").empty()) << nameOf(track);
    }
    EXPECT_EQ(guideLanes, (std::vector<std::string> { "+GUIDE" + switchOsc, "+LOOPGUIDE" + switchOsc, "+JUMPGUIDE" + switchOsc }));
    EXPECT_EQ(testsupport::savedSetFindings(*doc, set), "");
    EXPECT_EQ(testsupport::mergeInvariantFindings(set), "");

    // The result is 3 again, but for another reason: two lanes get their racks back and the jump
    // lane is removed. Only two guide lanes are therefore left in the list below.
    ASSERT_EQ(switchGuideLaneKind(doc->root(), false), 3);
    guideLanes.clear();
    for (const XMLElement& track : tracksOf(*doc))
        if (guideLaneTag(QString::fromStdString(nameOf(track)))) {
            guideLanes.push_back(nameOf(track));
            EXPECT_TRUE(track.firstDescendant("DrumGroupDevice")) << nameOf(track);
            EXPECT_FALSE(hasAbleSetCuesPlugin(track)) << nameOf(track);
        }
    EXPECT_EQ(guideLanes, (std::vector<std::string> { "+GUIDE", "+LOOPGUIDE" }));
    // This track was routed to the jump lane by its track Id. With that lane removed, the routing
    // must be reset, or it would name a track the set no longer has.
    for (const XMLElement& track : tracksOf(*doc))
        if (nameOf(track) == "OSC Commands +OSC")
            EXPECT_EQ(track.value("DeviceChain/MidiOutputRouting/Target"), "MidiOut/None");
    EXPECT_EQ(testsupport::savedSetFindings(*doc, set), "");
    EXPECT_EQ(testsupport::mergeInvariantFindings(set), "");

    // Nothing left to switch: the set stays as it is.
    const std::string before = doc->xmlText();
    EXPECT_EQ(switchGuideLaneKind(doc->root(), false), 0);
    EXPECT_EQ(doc->xmlText(), before);
}

// The template's devices are written for either release: a Live 11 set stays one.
TEST(GuideLaneRoundTrip, InASetForLive11)
{
    QTemporaryDir dir;
    const QString set = dir.filePath(QStringLiteral("Song.als"));
    // Starts from the Live 11 skeleton and brings in the three rack lanes by name, so each lane
    // has something to switch in the first pass.
    copyMissingTracks(MultiTracksImporter::skeletonURL(LiveVersion::live11), MultiTracksImporter::tracksTemplateURL(),
        { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE") }, set);
    ASSERT_EQ(testsupport::setFileFindings(set, LiveVersion::live11), "");
    ALSDocument doc(set);
    // The order matters, since the lanes begin as racks: the first pass switches three lanes, and
    // the second turns two back and removes the jump lane, again 3. The set is saved after each
    // pass because the checks read the file.
    for (const bool toPlugin : { true, false }) {
        EXPECT_EQ(switchGuideLaneKind(doc.root(), toPlugin), 3) << toPlugin;
        doc.save(set);
        EXPECT_EQ(testsupport::setFileFindings(set, LiveVersion::live11), "") << toPlugin;
        EXPECT_EQ(testsupport::mergeInvariantFindings(set, { LiveVersion::live11 }), "") << toPlugin;
    }
}

} // namespace
