/*
 * Checks the transplant that swaps a set's main track for the master track of a skeleton set, or
 * the master track for a main track when building for Live 12. The new track takes the old one's
 * place and receives what can be mapped: mixer values, mixer envelopes, output routing and colour.
 * Most tests load the conform fixture, alter its tree in memory, run the transplant, then compare
 * the report lines and the resulting tree. They also check that pointee Ids and NextPointeeId stay
 * consistent and that a failed call leaves the set's text as it was.
 */
#include "document/MasterTrackTransplant.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "foundation/Numbers.h"
#include "support/ConformFixture.h"
#include "support/TestResourceBundle.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using MasterTrackTransplant::TransplantError;

namespace {

using testsupport::conformFixture;

// What the transplant reports carrying from the conform fixture's main track.
QStringList conformFixtureCarried()
{
    // Both directions are expected to report these same lines after their first one, so a change
    // in the wording or order of the report has to be made here once.
    return { "carried mixer values: Volume 0.5, Tempo 128", "moved envelopes: Tempo (2 events), TimeSignature (1 event)",
        "NOT carried: 1 envelope(s) on a target that is not a mixer parameter", "output AudioOut/External/S1",
        "NOT carried: 1 device(s) on the master" };
}

std::string targetIdOf(const XMLElement& master, const char* parameter)
{
    // A missing target or Id gives a question mark, which equals none of the expected Ids, so the
    // comparison fails with a readable value.
    return master.element(std::string("DeviceChain/Mixer/") + parameter + "/AutomationTarget").attributeValue("Id").value_or("?");
}

void removeElement(const XMLElement& e)
{
    // The removal goes through the parent's node, so e must have a parent and must not be used
    // afterwards.
    e.parent().node().remove_child(e.node());
}

class MasterTrackTransplantTest : public ::testing::Test {
protected:
    testsupport::Skeleton11Bundle bundle;
    // GoogleTest makes a new fixture object for each test, so files written here are not seen by
    // another test, and the directory is deleted along with the object.
    QTemporaryDir folder;
};

} // namespace

TEST_F(MasterTrackTransplantTest, MainTrackBecomesANativeMasterTrack)
{
    auto doc = conformFixture();
    XMLElement liveSet = doc->liveSet();
    // The position is taken before the call because the old track is gone afterwards; the new one
    // must stand at the same index among the children of LiveSet.
    size_t position = *liveSet.indexOfChild(liveSet.firstChild("MainTrack"));

    QStringList lines = MasterTrackTransplant::transplant(*doc);
    EXPECT_EQ(lines, QStringList { "transplanted <MainTrack> into a native Live 11 <MasterTrack>" } + conformFixtureCarried());

    EXPECT_FALSE(liveSet.firstChild("MainTrack"));
    XMLElement master = liveSet.firstChild("MasterTrack");
    ASSERT_TRUE(master);
    EXPECT_EQ(liveSet.indexOfChild(master), position);
    EXPECT_EQ(master.value("Name/EffectiveName"), "Master");

    // Fresh Ids above the set's NextPointeeId (47), in document order of the skeleton, except
    // the mixer targets whose Ids every set Live saves has.
    EXPECT_EQ(targetIdOf(master, "On"), "49");
    EXPECT_EQ(targetIdOf(master, "Tempo"), "8");
    EXPECT_EQ(targetIdOf(master, "TimeSignature"), "10");
    // An Id of 0 is not renumbered, so these two keep theirs while the Ids around them change.
    EXPECT_EQ(master.element("DeviceChain/FreezeSequencer/AudioSequencer").attributeValue("Id"), "0");
    EXPECT_EQ(master.element("DeviceChain/AutomationLanes/AutomationLanes/AutomationLane").attributeValue("Id"), "0");
    // A reference inside the copy follows its renumbered pointee.
    EXPECT_EQ(master.value("DeviceChain/ParameterFocus/PointeeId"), master.element("DeviceChain/Mixer/Pointee").attributeValue("Id"));
    EXPECT_EQ(master.value("DeviceChain/ParameterFocus/PointeeId"), "50");

    // The skeleton's own envelope is gone; the set's tempo and meter envelopes point at the new targets.
    std::vector<XMLElement> envelopes = master.element("AutomationEnvelopes/Envelopes").childElements();
    // The count is asserted because the lines below index the list. It also shows that the
    // envelope which has no mixer parameter as its target was left behind.
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0].value("EnvelopeTarget/PointeeId"), targetIdOf(master, "Tempo"));
    EXPECT_EQ(envelopes[1].value("EnvelopeTarget/PointeeId"), targetIdOf(master, "TimeSignature"));
    EXPECT_EQ(envelopes[0].element("Automation/Events").childElements()[1].attributeValue("Value"), "140");
    // Events are moved without being renumbered: an Id of 2 lies far below the fresh Ids, which
    // begin above 47.
    EXPECT_EQ(envelopes[0].element("Automation/Events").childElements()[1].attributeValue("Id"), "2");

    EXPECT_EQ(master.value("DeviceChain/Mixer/Volume/Manual"), "0.5");
    EXPECT_EQ(master.value("DeviceChain/Mixer/Tempo/Manual"), "128");
    EXPECT_EQ(master.value("DeviceChain/Mixer/Pan/Manual"), "0");
    EXPECT_EQ(master.value("DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/S1");
    EXPECT_EQ(master.value("DeviceChain/AudioOutputRouting/LowerDisplayString"), "3/4");
    EXPECT_EQ(master.value("Color"), "12");
    // The device reported as not carried must really be absent, so the new track's device list is
    // empty.
    EXPECT_TRUE(master.element("DeviceChain/DeviceChain/Devices").childElements().empty());

    for (const XMLElement& lom : master.descendants("LomId"))
        EXPECT_EQ(lom.attributeValue("Value"), "0");
    EXPECT_EQ(master.value("LomIdView"), "0");

    int64_t next = *tressom::parseInt64(liveSet.value("NextPointeeId").value_or(""));
    EXPECT_GE(next, ALSMerger::highestId(doc->root()) + 1);
    // The exact value also pins how many fresh Ids the call hands out, which the comparison with
    // the highest Id alone would not show.
    EXPECT_EQ(next, 64);
    // The colour picker has the kind of track in its own name, so it is renamed together with the
    // track and keeps its NextColorIndex.
    EXPECT_FALSE(liveSet.firstChild("AutoColorPickerForReturnAndMainTracks"));
    EXPECT_EQ(liveSet.value("AutoColorPickerForReturnAndMasterTracks/NextColorIndex"), "4");

    // What is saved holds the new track and not the old one.
    QString path = QDir(folder.path()).filePath(QStringLiteral("out.als"));
    doc->save(path);
    std::string saved = testsupport::readGzip(path);
    EXPECT_EQ(saved.find("<MainTrack"), std::string::npos);
    EXPECT_NE(saved.find("<MasterTrack"), std::string::npos);
}

TEST_F(MasterTrackTransplantTest, NothingToDoWithoutAMainTrack)
{
    // This set already has a MasterTrack and no MainTrack, which is the form the call is meant to
    // produce.
    auto doc = ALSDocument::fromXMLText(testsupport::readFixture("conform/Skeleton11.xml"));
    std::string before = doc->xmlText();
    // The skeleton is not even read: a location that does not exist would throw.
    EXPECT_TRUE(MasterTrackTransplant::transplant(*doc, QDir(folder.path()).filePath(QStringLiteral("absent.als"))).isEmpty());
    EXPECT_EQ(doc->xmlText(), before);

    // A MainTrack directly under the root does not count, because the track is looked for inside
    // LiveSet; without one the call returns no lines and does not throw.
    auto noLiveSet = ALSDocument::fromXMLText("<Ableton><MainTrack /></Ableton>");
    EXPECT_TRUE(MasterTrackTransplant::transplant(*noLiveSet).isEmpty());
}

// The error codes tell the causes apart: 1 for a skeleton without a master track and 2 for a
// missing Mixer on either side. The text is compared before and after because a check made only
// after the first change would leave a half converted set.
TEST_F(MasterTrackTransplantTest, FailuresLeaveTheSetUnchanged)
{
    auto doc = conformFixture();
    removeElement(doc->liveSet().element("MainTrack/DeviceChain/Mixer"));
    std::string before = doc->xmlText();
    try {
        MasterTrackTransplant::transplant(*doc);
        // FAIL leaves the test function at once, so the comparison after the try block runs only
        // when the expected exception was caught.
        FAIL() << "expected a failure";
    } catch (const TransplantError& e) {
        EXPECT_STREQ(TransplantError::domain(), "MasterTrackTransplant");
        EXPECT_EQ(e.code(), 2);
        EXPECT_EQ(e.description(), "a master track has no Mixer");
    }
    EXPECT_EQ(doc->xmlText(), before);

    // A skeleton without a master track, and one that is not a readable set.
    QString noMaster = testsupport::writeGzip(QDir(folder.path()).filePath(QStringLiteral("empty.als")), "<Ableton><LiveSet><Tracks /></LiveSet></Ableton>");
    // One document serves three failing calls in a row. That works only because each failure
    // leaves it untouched, so the text taken here stays valid for all the later comparisons.
    auto fresh = conformFixture();
    before = fresh->xmlText();
    try {
        MasterTrackTransplant::transplant(*fresh, noMaster);
        FAIL() << "expected a failure";
    } catch (const TransplantError& e) {
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(e.description(), "Skeleton11 has no <MasterTrack> to transplant");
    }
    QString junk = testsupport::writeBytes(QDir(folder.path()).filePath(QStringLiteral("junk.als")), "no XML, no gzip");
    // A file that is neither gzip nor XML already fails on loading, before a master track can be
    // looked for, so the error is a DocumentError.
    EXPECT_THROW(MasterTrackTransplant::transplant(*fresh, junk), DocumentError);
    EXPECT_EQ(fresh->xmlText(), before);

    // A skeleton master without a mixer fails the same way as a main track without one.
    std::string skeleton = testsupport::readFixture("conform/Skeleton11.xml");
    auto skeletonDoc = ALSDocument::fromXMLText(skeleton);
    // The skeleton is edited in memory and saved as a new file, because the transplant takes its
    // skeleton as a path.
    removeElement(skeletonDoc->liveSet().element("MasterTrack/DeviceChain/Mixer"));
    QString mixerless = QDir(folder.path()).filePath(QStringLiteral("mixerless.als"));
    skeletonDoc->save(mixerless);
    try {
        MasterTrackTransplant::transplant(*fresh, mixerless);
        FAIL() << "expected a failure";
    } catch (const TransplantError& e) {
        EXPECT_EQ(e.code(), 2);
    }
    EXPECT_EQ(fresh->xmlText(), before);
}

TEST_F(MasterTrackTransplantTest, CounterStartsAboveTheHighestIdWhenNextPointeeIdLagsBehind)
{
    auto doc = conformFixture();
    // The counter is set below Ids that are already in use. Numbering from 3 would hand out Ids
    // that other elements hold.
    doc->liveSet().firstChild("NextPointeeId").setAttribute("Value", "3");
    // Nothing to move: the skeleton's own envelope still goes, and no mixer value differs.
    removeElement(doc->liveSet().element("MainTrack/AutomationEnvelopes"));
    for (const char* p : { "Volume", "Tempo" })
        removeElement(doc->liveSet().element(std::string("MainTrack/DeviceChain/Mixer/") + p + "/Manual"));

    QStringList lines = MasterTrackTransplant::transplant(*doc);
    // A category with nothing in it gets no line: the carried mixer values, the moved envelopes
    // and the count of envelopes not carried are all missing here.
    EXPECT_EQ(lines, (QStringList { "transplanted <MainTrack> into a native Live 11 <MasterTrack>", "output AudioOut/External/S1",
                         "NOT carried: 1 device(s) on the master" }));
    XMLElement master = doc->liveSet().firstChild("MasterTrack");
    // Fresh Ids start above the larger of NextPointeeId and the highest Id in use. With 46 as the
    // larger one, On gets 48, where it gets 49 in the test that starts from 47.
    EXPECT_EQ(targetIdOf(master, "On"), "48"); // highest Id of the set is 46
    EXPECT_TRUE(master.element("AutomationEnvelopes/Envelopes").childElements().empty());
    EXPECT_EQ(doc->liveSet().value("NextPointeeId"), std::to_string(ALSMerger::highestId(doc->root()) + 1));
}

TEST_F(MasterTrackTransplantTest, ColourPickerWithOtherChildrenKeepsItsName)
{
    auto doc = conformFixture();
    // The picker is renamed only when it has no child beyond those expected. The added child
    // therefore keeps the old name in place, and the call still succeeds.
    doc->liveSet().firstChild("AutoColorPickerForReturnAndMainTracks").addChild("Other");
    MasterTrackTransplant::transplant(*doc);
    EXPECT_TRUE(doc->liveSet().firstChild("AutoColorPickerForReturnAndMainTracks"));
}

TEST_F(MasterTrackTransplantTest, EnvelopesThatCannotBeMappedAreCountedNotCarried)
{
    struct Case {
        const char* what;
        const char* target; // the EnvelopeTarget of the main track's volume envelope
        const char* moved;  // the line listing the moved envelopes
        int notCarried;
    };
    // The fixture already has one envelope that cannot be mapped, so a count of 1 means the added
    // envelope was moved and a count of 2 means it was not. Id 5 is the target of the main track's
    // Volume; Id 60 belongs to the SplitStereoPanL added in the loop.
    const Case cases[] {
        { "a mixer parameter both tracks have", "<PointeeId Value=\"5\" />", "moved envelopes: Tempo (2 events), TimeSignature (1 event), Volume (1 event)", 1 },
        { "a mixer parameter the Live 11 master lacks", "<PointeeId Value=\"60\" />", "moved envelopes: Tempo (2 events), TimeSignature (1 event)", 2 },
        { "a pointee without a value", "<PointeeId />", "moved envelopes: Tempo (2 events), TimeSignature (1 event)", 2 },
        { "no pointee at all", "", "moved envelopes: Tempo (2 events), TimeSignature (1 event)", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = conformFixture();
        XMLElement mixer = doc->liveSet().element("MainTrack/DeviceChain/Mixer");
        XMLElement stereo = doc->parseElement("<SplitStereoPanL><Manual Value=\"-1\" /><AutomationTarget Id=\"60\" /></SplitStereoPanL>");
        mixer.append(stereo);
        XMLElement envelope = doc->parseElement(std::string("<AutomationEnvelope Id=\"3\"><EnvelopeTarget>") + c.target
            + "</EnvelopeTarget><Automation><Events><FloatEvent Id=\"5\" Time=\"-63072000\" Value=\"1\" /></Events></Automation></AutomationEnvelope>");
        // The envelope is appended last, which is why Volume comes last in the expected line of
        // moved envelopes.
        doc->liveSet().element("MainTrack/AutomationEnvelopes/Envelopes").append(envelope);

        QStringList lines = MasterTrackTransplant::transplant(*doc);
        // Only the two lines about envelopes are looked for, since the rest of the report is not
        // what these cases vary.
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.moved))) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("NOT carried: %1 envelope(s) on a target that is not a mixer parameter").arg(c.notCarried)))
            << lines.join('\n').toStdString();
    }
}

// Pan 3, Volume 5, Tempo 8 (modulation 9), TimeSignature 10 and CrossFade 13, as in every set
// Live saves, also when other tracks of the set hold those Ids: those move to fresh Ids and the
// envelopes driving them follow.
TEST_F(MasterTrackTransplantTest, MixerKeepsTheFixedTargetIds)
{
    auto doc = conformFixture();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    XMLElement drums = tracks.childElements()[1];
    XMLElement keys = tracks.childElements()[2];
    // Three clashes are set up: a track's Volume target takes 8, which the master's Tempo needs,
    // another takes 13, needed by CrossFade, and a ModulationTarget takes 3, needed by Pan.
    drums.element("DeviceChain/Mixer/Volume/AutomationTarget").setAttribute("Id", "8");
    keys.element("DeviceChain/Mixer/Volume/AutomationTarget").setAttribute("Id", "13");
    drums.element("DeviceChain/Mixer/Volume").append(doc->parseElement("<ModulationTarget Id=\"3\" />"));
    // This envelope drives the drums' own Volume through Id 8. If the target were renumbered and
    // the envelope not, it would point at the master's Tempo afterwards.
    drums.prepend(doc->parseElement("<AutomationEnvelopes><Envelopes><AutomationEnvelope Id=\"0\"><EnvelopeTarget>"
                                    "<PointeeId Value=\"8\" /></EnvelopeTarget></AutomationEnvelope></Envelopes></AutomationEnvelopes>"));

    MasterTrackTransplant::transplant(*doc);

    XMLElement master = doc->liveSet().firstChild("MasterTrack");
    const std::vector<std::pair<const char*, const char*>> fixed { { "Pan", "3" }, { "Volume", "5" }, { "Tempo", "8" },
                                                                   { "TimeSignature", "10" }, { "CrossFade", "13" } };
    for (const auto& [parameter, id] : fixed)
        EXPECT_EQ(targetIdOf(master, parameter), id) << parameter;
    EXPECT_EQ(master.element("DeviceChain/Mixer/Tempo/ModulationTarget").attributeValue("Id"), "9");
    // The carried tempo and meter envelopes drive Tempo and TimeSignature by those Ids.
    std::vector<XMLElement> envelopes = master.element("AutomationEnvelopes/Envelopes").childElements();
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0].value("EnvelopeTarget/PointeeId"), "8");
    EXPECT_EQ(envelopes[1].value("EnvelopeTarget/PointeeId"), "10");

    // The tracks' targets moved away; the track's envelope follows its own target.
    const std::string drumsVolume = drums.element("DeviceChain/Mixer/Volume/AutomationTarget").attributeValue("Id").value_or("");
    EXPECT_NE(drumsVolume, "8");
    // The envelope is compared with the target's new Id and not with a fixed number, because the
    // link between them is what matters.
    EXPECT_EQ(drums.value("AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId"), drumsVolume);
    EXPECT_NE(keys.element("DeviceChain/Mixer/Volume/AutomationTarget").attributeValue("Id"), "13");
    EXPECT_NE(drums.element("DeviceChain/Mixer/Volume/ModulationTarget").attributeValue("Id"), "3");

    // Pointee Ids stay unique, and NextPointeeId is above them all.
    std::set<std::string> seen;
    int64_t highest = 0;
    doc->liveSet().forEachElement([&](const XMLElement& e) {
        const std::string_view name = e.name();
        // Only the kinds of element that an envelope can point at are collected. Ids of events,
        // lanes and the like may repeat across the set, and the suffix test also takes in
        // modulation targets with a longer name.
        if (name != "AutomationTarget" && name != "Pointee" && !name.ends_with("ModulationTarget"))
            return;
        const std::string id = e.attributeValue("Id").value_or("");
        // insert reports false for a value already in the set, so a repeated Id fails here and is
        // named in the message.
        EXPECT_TRUE(seen.insert(id).second) << "pointee Id " << id << " repeated";
        highest = std::max(highest, tressom::parseInt64(std::string_view(id)).value_or(0));
    });
    // The counter must be strictly greater, since it stands for an Id that is still free.
    EXPECT_GT(*tressom::parseInt64(doc->liveSet().value("NextPointeeId").value_or("")), highest);
}

namespace {

// The conform fixture as Live 11 writes it: its main track and colour picker under the older names.
std::unique_ptr<ALSDocument> live11Fixture()
{
    std::string xml = testsupport::readFixture("conform/conform-live12.xml");
    // Searching with the closing bracket matches start and end tags alike, provided the start tag
    // has no attributes. It also keeps the first pair away from the colour picker, whose name has
    // an s before the bracket. Each search resumes behind the text just inserted.
    for (const auto& [from, to] : { std::pair<std::string, std::string> { "MainTrack>", "MasterTrack>" },
             { "AutoColorPickerForReturnAndMainTracks>", "AutoColorPickerForReturnAndMasterTracks>" } })
        for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
            xml.replace(at, from.size(), to);
    return ALSDocument::fromXMLText(xml);
}

} // namespace

// Built for Live 12 from a Live 11 set, the older master track gives way to the Live 12
// skeleton's native main track, with what it carried.
TEST_F(MasterTrackTransplantTest, MasterTrackBecomesANativeLive12MainTrack)
{
    auto doc = live11Fixture();
    XMLElement liveSet = doc->liveSet();
    size_t position = *liveSet.indexOfChild(liveSet.firstChild("MasterTrack"));

    // Passing live12 turns the direction round; the calls without a version convert to the Live 11
    // form.
    QStringList lines = MasterTrackTransplant::transplant(*doc, LiveVersion::live12);
    // The same skeleton mixer on both sides: the same lines as the Live 11 way.
    EXPECT_EQ(lines, QStringList { "transplanted <MasterTrack> into a native Live 12 <MainTrack>" } + conformFixtureCarried());

    EXPECT_FALSE(liveSet.firstChild("MasterTrack"));
    XMLElement main = liveSet.firstChild("MainTrack");
    ASSERT_TRUE(main);
    EXPECT_EQ(liveSet.indexOfChild(main), position);
    EXPECT_EQ(main.value("Name/EffectiveName"), "Main"); // the Live 12 skeleton's track
    std::vector<XMLElement> envelopes = main.element("AutomationEnvelopes/Envelopes").childElements();
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0].value("EnvelopeTarget/PointeeId"), targetIdOf(main, "Tempo"));
    EXPECT_EQ(envelopes[1].value("EnvelopeTarget/PointeeId"), targetIdOf(main, "TimeSignature"));
    // The fixed mixer target Ids of every set Live saves, in this direction too.
    EXPECT_EQ(targetIdOf(main, "Tempo"), "8");
    EXPECT_EQ(main.value("DeviceChain/Mixer/Tempo/Manual"), "128");
    EXPECT_EQ(main.value("Color"), "12");
    // The colour picker is renamed in this direction too, and its index of 4 comes along.
    EXPECT_FALSE(liveSet.firstChild("AutoColorPickerForReturnAndMasterTracks"));
    EXPECT_EQ(liveSet.value("AutoColorPickerForReturnAndMainTracks/NextColorIndex"), "4");
    EXPECT_EQ(*tressom::parseInt64(liveSet.value("NextPointeeId").value_or("")), ALSMerger::highestId(doc->root()) + 1);

    QString path = QDir(folder.path()).filePath(QStringLiteral("out.als"));
    doc->save(path);
    std::string saved = testsupport::readGzip(path);
    EXPECT_EQ(saved.find("<MasterTrack"), std::string::npos);
    EXPECT_NE(saved.find("<MainTrack"), std::string::npos);

    // A set already in Live 12 form is left alone, without reading the skeleton.
    auto native = conformFixture();
    const std::string before = native->xmlText();
    EXPECT_TRUE(MasterTrackTransplant::transplant(*native, LiveVersion::live12, QDir(folder.path()).filePath(QStringLiteral("absent.als"))).isEmpty());
    EXPECT_EQ(native->xmlText(), before);

    // A Live 12 skeleton without a main track fails and changes nothing.
    auto fresh = live11Fixture();
    const std::string freshBefore = fresh->xmlText();
    QString noMain = testsupport::writeGzip(QDir(folder.path()).filePath(QStringLiteral("nomain.als")), "<Ableton><LiveSet><Tracks /></LiveSet></Ableton>");
    try {
        MasterTrackTransplant::transplant(*fresh, LiveVersion::live12, noMain);
        FAIL() << "expected a failure";
    } catch (const TransplantError& e) {
        // A missing track in the Live 12 skeleton has its own code, distinct from code 1 for the
        // Live 11 skeleton.
        EXPECT_EQ(e.code(), 3);
        EXPECT_EQ(e.description(), "Skeleton has no <MainTrack> to transplant");
    }
    EXPECT_EQ(fresh->xmlText(), freshBefore);
}

// renumberIds walks the tree in document order and gives each Id the next number. ClipSlot,
// ExpressionLane and GroupTrackSlot keep theirs, as does an Id of 0, but the children of a kept
// element are still visited, so Inner changes inside its ClipSlot.
TEST(MasterTrackRenumbering, KeptElementsAndZeroIdsStay)
{
    auto doc = ALSDocument::fromXMLText("<Track Id=\"7\"><ClipSlot Id=\"3\"><Inner Id=\"3\" /></ClipSlot><ExpressionLane Id=\"1\" />"
                                        "<GroupTrackSlot Id=\"2\" /><Zero Id=\"0\" /><Text Id=\"x\" /><Again Id=\"7\" /></Track>");
    int64_t next = 100;
    std::unordered_map<std::string, std::string> map;
    MasterTrackTransplant::renumberIds(doc->root(), next, map);
    // Four Ids were handed out, 100 to 103, to Track, Inner, Text and Again; next is left at the
    // first free one.
    EXPECT_EQ(next, 104);
    EXPECT_EQ(doc->xmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Track Id=\"100\"><ClipSlot Id=\"3\"><Inner Id=\"101\" /></ClipSlot><ExpressionLane Id=\"1\" />"
                              "<GroupTrackSlot Id=\"2\" /><Zero Id=\"0\" /><Text Id=\"102\" /><Again Id=\"103\" /></Track>\n");
    // When an old Id occurs twice the later element wins: Track took 100 and Again took 103, so 7
    // maps to 103. Kept elements add no entry, so the one for 3 comes from Inner. An Id that is
    // not a number is mapped like the others.
    EXPECT_EQ(map, (std::unordered_map<std::string, std::string> { { "7", "103" }, { "3", "101" }, { "x", "102" } }));
}
