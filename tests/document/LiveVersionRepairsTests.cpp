/*
 * Checks how LiveVersionRules turns a set from one Live version into a form the other accepts. The
 * fixture-based tests run the complete repair on a Live 12 set, or on a Live 11 look-alike made
 * from it by text replacement, and compare both the report and the resulting tree. The step tests
 * feed small inline documents to repair or to a single step such as resetScales, and check its
 * counts and the text or nodes it leaves. repair edits the document in memory while check reads a
 * file, so a test has to save before it calls check.
 */
#include "document/LiveVersionRules.h"

#include "document/ALSDocument.h"
#include "support/ConformFixture.h"
#include "support/StructureChecks.h"
#include "support/TestResourceBundle.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::conformFixture;

// The full report for the fixture set, compared by wording and order. Entries 0 to 4 come before
// the master track, 5 to 10 belong to its transplant, and 11 and 12 come after it. Tests below cut
// the list at these positions with mid(0, 5) and mid(11), so a line added or removed here shifts
// their slices as well.
const QStringList kConformReport {
    "header restamped 12.0_12049 -> 11.0_11300",
    "wrote Live 11's MIDI note editor lanes into 2 list(s) (empty lanes crash Live 11 on any MIDI clip)",
    "dropped 1 <MidiEditorLaneModel> element(s)",
    "rewrote 4 scale entries as Ableton Live 11 writes them; 2 non-default scale(s) reset to the default",
    "cleared 2 selection flag(s)",
    "transplanted <MainTrack> into a native Live 11 <MasterTrack>",
    "carried mixer values: Volume 0.5, Tempo 128",
    "moved envelopes: Tempo (2 events), TimeSignature (1 event)",
    "NOT carried: 1 envelope(s) on a target that is not a mixer parameter",
    "output AudioOut/External/S1",
    "NOT carried: 1 device(s) on the master",
    "emptied 1 group freeze slot list(s)",
    "neutralized 3 dangling GrooveId reference(s)",
};

// GoogleTest builds a new object of this class for each test, so neither the folder nor the bundle
// carries over from one test to the next. The step tests further down use plain TEST and run
// without either.
class LiveVersionRepairs : public ::testing::Test {
protected:
    testsupport::Skeleton11Bundle bundle;
    // QTemporaryDir deletes its directory when destroyed, so saved sets last only as long as the
    // test.
    QTemporaryDir folder;
};

} // namespace

TEST_F(LiveVersionRepairs, Live12SetConformedForLive11)
{
    auto doc = conformFixture();
    // The last argument switches the master track transplant. The other repairs run either way, as
    // the switched-off test shows.
    QStringList report = LiveVersionRules::repair(*doc, LiveVersion::live11, true);
    EXPECT_EQ(report, kConformReport) << report.join('\n').toStdString();

    XMLElement liveSet = doc->liveSet();
    EXPECT_FALSE(liveSet.firstChild("MainTrack"));
    EXPECT_TRUE(liveSet.firstChild("MasterTrack"));
    EXPECT_TRUE(doc->root().descendants("MidiEditorLaneModel").empty());
    // The six lanes are split over two lists, four and two, and the ids start again at 0 in the
    // second list. Sizes belong to the lane: the last content lane gets 25, while the lanes
    // written into ExpressionLanes get 41.
    EXPECT_EQ(liveSet.element("ExpressionLanes").childElements().size(), 4u);
    EXPECT_EQ(liveSet.element("ContentLanes").childElements().size(), 2u);
    EXPECT_EQ(liveSet.element("ContentLanes/ExpressionLane").attributeValue("Id"), "0");
    EXPECT_EQ(liveSet.element("ContentLanes").childElements()[1].value("Size"), "25");
    // A missing root is written as 0, so a 7 here shows that the set's own root note came through
    // the rewrite.
    EXPECT_EQ(liveSet.value("ScaleInformation/RootNote"), "7");
    EXPECT_EQ(liveSet.value("ScaleInformation/Name"), "Major");
    EXPECT_TRUE(doc->root().descendants("ClipSlotList")[0].childElements().empty());

    std::vector<std::string> grooves;
    // The text (none) is this test's mark for a GrooveId without a Value attribute; the repair
    // leaves such an element alone. Of the four -1 values, three are the dangling references
    // counted in the report and the fourth already was -1. Groove 1 keeps its reference.
    doc->root().forEachDescendant("GrooveId", [&](const XMLElement& g) { grooves.push_back(g.attributeValue("Value").value_or("(none)")); });
    EXPECT_EQ(grooves, (std::vector<std::string> { "1", "-1", "-1", "-1", "-1", "(none)" }));

    EXPECT_EQ(testsupport::fatalStructureFindings(*doc, LiveVersion::live11), "");
}

TEST_F(LiveVersionRepairs, ConformedSetNeedsNoFurtherRepair)
{
    auto doc = conformFixture();
    LiveVersionRules::repair(*doc, LiveVersion::live11, true);
    // The text after the first pass is the reference. A second pass must report nothing and change
    // nothing, otherwise repairing a set again would keep altering it.
    std::string once = doc->xmlText();
    EXPECT_TRUE(LiveVersionRules::repair(*doc, LiveVersion::live11, true).isEmpty());
    EXPECT_EQ(doc->xmlText(), once);

    QString path = QDir(folder.path()).filePath(QStringLiteral("conformed.als"));
    doc->save(path);
    // The rules are applied to the saved file, so this also shows that repair and check agree on
    // what a conformed set looks like after writing and loading.
    auto found = LiveVersionRules::check(path, LiveVersion::live11);
    EXPECT_TRUE(found.empty()) << testsupport::describeViolations(found);
}

TEST_F(LiveVersionRepairs, FailedTransplantIsReportedAndLaterStepsRun)
{
    auto doc = conformFixture();
    XMLElement mainTrack = doc->liveSet().firstChild("MainTrack");
    XMLElement mixer = mainTrack.element("DeviceChain/Mixer");
    // Taking the Mixer out makes the transplant impossible, while the rest of the set stays as the
    // other tests see it.
    mixer.parent().node().remove_child(mixer.node());

    QStringList report = LiveVersionRules::repair(*doc, LiveVersion::live11, true);
    // The six transplant lines give way to a single line with the reason, and the last two steps
    // still report as usual.
    QStringList expected = kConformReport.mid(0, 5);
    expected << "master track NOT transplanted: a master track has no Mixer"
             << "emptied 1 group freeze slot list(s)"
             << "neutralized 3 dangling GrooveId reference(s)";
    EXPECT_EQ(report, expected) << report.join('\n').toStdString();
    // Compares node handles, not content: the original track has to remain in the tree, neither
    // replaced by a copy nor half converted.
    EXPECT_EQ(doc->liveSet().firstChild("MainTrack"), mainTrack);
    EXPECT_FALSE(doc->liveSet().firstChild("MasterTrack"));
}

TEST_F(LiveVersionRepairs, TransplantSwitchedOffKeepsTheMainTrack)
{
    auto doc = conformFixture();
    QStringList report = LiveVersionRules::repair(*doc, LiveVersion::live11, false);
    QStringList expected = kConformReport.mid(0, 5);
    // Skips entries 5 to 10, which only a transplant produces, and goes on with the freeze slots
    // and grooves.
    expected << kConformReport.mid(11);
    EXPECT_EQ(report, expected);
    EXPECT_TRUE(doc->liveSet().firstChild("MainTrack"));
    // The colour picker setting names the main track too, so it has to keep its Live 12 name as
    // long as the track does.
    EXPECT_TRUE(doc->liveSet().firstChild("AutoColorPickerForReturnAndMainTracks"));
}

TEST_F(LiveVersionRepairs, Live12TargetOnlyTouchesHeaderScalesAndGrooves)
{
    auto doc = conformFixture();
    QStringList report = LiveVersionRules::repair(*doc, LiveVersion::live12, true);
    // The header moves even within Live 12, from 12049 to 12402. The scale line has no part about
    // resets because no rewritten entry held a non-default scale.
    EXPECT_EQ(report, (QStringList { "header restamped 12.0_12049 -> 12.0_12402",
                          "rewrote 2 scale entries as Ableton Live 12 writes them",
                          "neutralized 3 dangling GrooveId reference(s)" }));
    EXPECT_TRUE(doc->liveSet().firstChild("MainTrack"));
    // Lane models and clip slots are removed only for Live 11; here the fixture's three and four
    // are still in place.
    EXPECT_EQ(doc->root().descendants("MidiEditorLaneModel").size(), 3u);
    EXPECT_EQ(doc->root().descendants("ClipSlot").size(), 4u);
}

// A Live 11 set repaired for Live 12: with the switch on its master track becomes Live 12's native
// main track on Live's fixed targets, carrying the tempo and meter envelopes; with it off the set
// stays a mixed one, which the check calls fatal.
TEST_F(LiveVersionRepairs, Live11SetRepairedForLive12GetsANativeMainTrack)
{
    for (const bool transplant : { true, false }) {
        SCOPED_TRACE(transplant);
        std::string xml = testsupport::readFixture("conform/conform-live12.xml");
        // Matching the closing bracket catches opening tags without attributes and closing tags
        // alike. It also keeps the first pair away from the colour picker element, whose name goes
        // on with an s, hence the second pair. Each search resumes behind the text just inserted.
        for (const auto& [from, to] : { std::pair<std::string, std::string> { "MainTrack>", "MasterTrack>" },
                 { "AutoColorPickerForReturnAndMainTracks>", "AutoColorPickerForReturnAndMasterTracks>" } })
            for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
                xml.replace(at, from.size(), to);
        auto doc = ALSDocument::fromXMLText(xml);
        const QStringList report = LiveVersionRules::repair(*doc, LiveVersion::live12, transplant);
        EXPECT_EQ(report.contains("transplanted <MasterTrack> into a native Live 12 <MainTrack>"), transplant)
            << report.join('\n').toStdString();
        const QString path = QDir(folder.path()).filePath(QStringLiteral("repaired.als"));
        // Both passes of the loop save under the same name, so the second file takes the place of
        // the first.
        doc->save(path);
        bool mixed = false;
        for (const LiveVersionRules::Violation& v : LiveVersionRules::check(path, LiveVersion::live12))
            mixed = mixed || v.rule == "mixedMasterTrack";
        EXPECT_EQ(mixed, !transplant);
        if (!transplant)
            continue;
        const XMLElement main = doc->liveSet().firstChild("MainTrack");
        // Stops the test here if there is no main track, since the lookups below all start from
        // it.
        ASSERT_TRUE(main);
        EXPECT_FALSE(doc->liveSet().firstChild("MasterTrack"));
        // Ids are fixed numbers in the native track, not ones taken over from the old track. A
        // change to them must go together with the envelope pointees checked below.
        for (const auto& [parameter, id] : std::vector<std::pair<const char*, const char*>> {
                 { "Pan", "3" }, { "Volume", "5" }, { "Tempo", "8" }, { "TimeSignature", "10" }, { "CrossFade", "13" } })
            EXPECT_EQ(main.element(std::string("DeviceChain/Mixer/") + parameter + "/AutomationTarget").attributeValue("Id"), id) << parameter;
        EXPECT_EQ(main.element("DeviceChain/Mixer/Tempo/ModulationTarget").attributeValue("Id"), "9");
        std::vector<std::string> pointees;
        for (const XMLElement& envelope : main.element("AutomationEnvelopes/Envelopes").childElements())
            pointees.push_back(envelope.value("EnvelopeTarget/PointeeId").value_or(""));
        // An envelope finds its parameter by id, so the moved ones must point at the new targets:
        // 8 is Tempo and 10 is TimeSignature. A leftover old id would leave the automation without
        // its parameter.
        EXPECT_EQ(pointees, (std::vector<std::string> { "8", "10" }));
    }
}

TEST(LiveVersionRepairSteps, HeaderAndEdgeDocuments)
{
    // A document without a root element has no header to stamp, so the report is empty instead of
    // naming a restamp.
    ALSDocument empty;
    EXPECT_TRUE(LiveVersionRules::repair(empty, LiveVersion::live11, true).isEmpty());

    // The root has no MinorVersion, which the report shows as (none).
    auto bare = ALSDocument::fromXMLText("<Ableton Creator=\"x\"><Other /></Ableton>");
    EXPECT_EQ(LiveVersionRules::repair(*bare, LiveVersion::live11, true), (QStringList { "header restamped (none) -> 11.0_11300" }));
    // Without a LiveSet the lane lists cannot be written, and nothing else is there to change.
    EXPECT_FALSE(bare->root().firstChild("LiveSet"));
}

TEST(LiveVersionRepairSteps, ScaleEntriesAreRewrittenIntoTheTargetsForm)
{
    // Live 11 entries hold RootNote and a scale name, Live 12 entries hold Root and a number. The
    // root is carried across, or becomes 0 when missing. A name in the other form is not
    // translated but reset to Major or 0.
    struct Case {
        const char* entry;
        LiveVersion target;
        int rewritten;
        // Counts entries that lost a real choice. Name 3 turned into Major counts, while a missing
        // name or Major turned into 0 does not.
        int nonDefault;
        const char* result;
    };
    const Case cases[] {
        { "<ScaleInformation><Root Value=\"0\" /><RootNote Value=\"0\" /><Name Value=\"Major\" /></ScaleInformation>", LiveVersion::live11, 1, 0,
            "<ScaleInformation><RootNote Value=\"0\" /><Name Value=\"Major\" /></ScaleInformation>" },
        { "<ScaleInformation><Root Value=\"7\" /><Name Value=\"3\" /></ScaleInformation>", LiveVersion::live11, 1, 1,
            "<ScaleInformation><RootNote Value=\"7\" /><Name Value=\"Major\" /></ScaleInformation>" },
        { "<ScaleInformation><RootNote Value=\"2\" /><Name Value=\"Dorian\" /></ScaleInformation>", LiveVersion::live11, 0, 0,
            "<ScaleInformation><RootNote Value=\"2\" /><Name Value=\"Dorian\" /></ScaleInformation>" },
        { "<ScaleInformation><RootNote Value=\"2\" /><Name /></ScaleInformation>", LiveVersion::live11, 1, 0,
            "<ScaleInformation><RootNote Value=\"2\" /><Name Value=\"Major\" /></ScaleInformation>" },
        { "<ScaleInformation />", LiveVersion::live11, 1, 0, "<ScaleInformation><RootNote Value=\"0\" /><Name Value=\"Major\" /></ScaleInformation>" },
        { "<ScaleInformation><RootNote Value=\"4\" /><Name Value=\"Major\" /></ScaleInformation>", LiveVersion::live12, 1, 0,
            "<ScaleInformation><Root Value=\"4\" /><Name Value=\"0\" /></ScaleInformation>" },
        { "<ScaleInformation><Root Value=\"4\" /><Name Value=\"Minor\" /></ScaleInformation>", LiveVersion::live12, 1, 1,
            "<ScaleInformation><Root Value=\"4\" /><Name Value=\"0\" /></ScaleInformation>" },
        { "<ScaleInformation><Root Value=\"4\" /><Name Value=\"5\" /></ScaleInformation>", LiveVersion::live12, 0, 0,
            "<ScaleInformation><Root Value=\"4\" /><Name Value=\"5\" /></ScaleInformation>" },
        { "<ScaleInformation><Name Value=\"2\" /></ScaleInformation>", LiveVersion::live12, 1, 0,
            "<ScaleInformation><Root Value=\"0\" /><Name Value=\"2\" /></ScaleInformation>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto doc = ALSDocument::fromXMLText(std::string("<Ableton>") + c.entry + "</Ableton>");
        auto counts = LiveVersionRules::resetScales(doc->root(), c.target);
        EXPECT_EQ(counts.rewritten, c.rewritten);
        EXPECT_EQ(counts.nonDefault, c.nonDefault);
        // Comparing the whole text also catches a leftover child, a wrong order or added
        // whitespace. The declaration and final break are what a document loaded without them gets
        // on saving.
        EXPECT_EQ(doc->xmlText(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton>") + c.result + "</Ableton>\n");
    }

    // One entry must give the singular wording. The root has no MinorVersion, so a header line
    // comes first and the scale line is the last one.
    auto one = ALSDocument::fromXMLText("<Ableton><LiveSet><ScaleInformation><Root Value=\"1\" /><Name Value=\"Major\" /></ScaleInformation></LiveSet></Ableton>");
    EXPECT_EQ(LiveVersionRules::repair(*one, LiveVersion::live12, false).last(), "rewrote 1 scale entry as Ableton Live 12 writes them");
}

TEST(LiveVersionRepairSteps, ScaleEntriesAcrossTheWholeSet)
{
    // Entries outside the track list, in clips of several tracks (one track without any) and on
    // the set itself after the tracks.
    const std::string set = R"(<Ableton><LiveSet>
        <Elsewhere><ScaleInformation><Root Value="7" /><Name Value="3" /></ScaleInformation></Elsewhere>
        <Tracks>
          <MidiTrack Id="1"><Clips>
            <ScaleInformation><RootNote Value="2" /><Name Value="Dorian" /></ScaleInformation>
            <ScaleInformation><Root Value="0" /><RootNote Value="0" /><Name Value="Major" /></ScaleInformation>
          </Clips></MidiTrack>
          <AudioTrack Id="2" />
          <MidiTrack Id="3"><Clips><ScaleInformation><Name Value="5" /></ScaleInformation></Clips></MidiTrack>
        </Tracks>
        <ScaleInformation><RootNote Value="4" /><Name Value="Minor" /></ScaleInformation>
      </LiveSet></Ableton>)";
    struct Case {
        LiveVersion target;
        int rewritten;
        int nonDefault;
        std::vector<std::string> entries; // each entry's children, in document order
    };
    // For Live 11 the second and fifth entries already fit, leaving three to rewrite; the first
    // and fourth lose a numbered scale. For Live 12 only the first fits, and Dorian and Minor are
    // the two scales lost.
    const Case cases[] {
        { LiveVersion::live11, 3, 2,
          { "RootNote=7 Name=Major", "RootNote=2 Name=Dorian", "RootNote=0 Name=Major", "RootNote=0 Name=Major", "RootNote=4 Name=Minor" } },
        { LiveVersion::live12, 4, 2, { "Root=7 Name=3", "Root=2 Name=0", "Root=0 Name=0", "Root=0 Name=5", "Root=4 Name=0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LiveVersions::label(c.target).toStdString());
        auto doc = ALSDocument::fromXMLText(set);
        const LiveVersionRules::ScaleCounts counts = LiveVersionRules::resetScales(doc->root(), c.target);
        EXPECT_EQ(counts.rewritten, c.rewritten);
        EXPECT_EQ(counts.nonDefault, c.nonDefault);
        std::vector<std::string> entries;
        for (const XMLElement& scale : doc->root().descendants("ScaleInformation")) {
            std::string text;
            // Joins the children as name=value pairs, so a stray Root beside RootNote would show
            // up as an extra pair.
            for (const XMLElement& child : scale.childElements())
                text += (text.empty() ? "" : " ") + std::string(child.name()) + "=" + child.attributeValue("Value").value_or("?");
            entries.push_back(text);
        }
        EXPECT_EQ(entries, c.entries);
        // The track without any scale entry must survive the pass like its neighbours.
        EXPECT_EQ(doc->liveSet().element("Tracks").childElements().size(), 3u);
    }
}

TEST(LiveVersionRepairSteps, LaneListsAreKeptWhenTheirTypesMatch)
{
    // Makes one lane per character: the position becomes the Id and the character the Type. Size
    // 99 is a marker that shows afterwards whether a lane was kept or written anew.
    auto lanes = [](const char* types) {
        std::string out;
        for (int i = 0; types[i]; ++i)
            out += "<ExpressionLane Id=\"" + std::to_string(i) + "\"><Type Value=\"" + types[i] + "\" /><Size Value=\"99\" /></ExpressionLane>";
        return out;
    };
    auto doc = ALSDocument::fromXMLText("<Ableton><LiveSet><ExpressionLanes>" + lanes("0123") + "</ExpressionLanes></LiveSet></Ableton>");
    EXPECT_EQ(LiveVersionRules::writeExpressionLanes(doc->root()), 1); // only the missing ContentLanes
    EXPECT_EQ(doc->liveSet().element("ExpressionLanes").childElements()[0].value("Size"), "99");
    // A missing list is added as the last child of the set.
    XMLElement content = doc->liveSet().childElements().back();
    EXPECT_TRUE(content.is("ContentLanes"));
    EXPECT_EQ(content.childElements().size(), 2u);

    // The same four types in the order 1, 0, 2, 3 do not count as a match, so that list is
    // replaced as a whole. The content lanes 4 and 5 do match, which is why the result is 1.
    auto reordered = ALSDocument::fromXMLText("<Ableton><LiveSet><ExpressionLanes>" + lanes("1023") + "</ExpressionLanes><ContentLanes>" + lanes("45")
        + "</ContentLanes></LiveSet></Ableton>");
    EXPECT_EQ(LiveVersionRules::writeExpressionLanes(reordered->root()), 1);
    std::vector<XMLElement> written = reordered->liveSet().element("ExpressionLanes").childElements();
    ASSERT_EQ(written.size(), 4u);
    std::string types, ids, sizes, minimized;
    for (const XMLElement& lane : written) {
        ids += lane.attributeValue("Id").value_or("?");
        types += lane.value("Type").value_or("?");
        sizes += lane.value("Size").value_or("?") + ",";
        minimized += lane.value("IsMinimized").value_or("?") + ",";
    }
    EXPECT_EQ(ids, "0123");
    EXPECT_EQ(types, "0123");
    // None of the 99 markers is left, so even the lanes that stood in the right place were
    // replaced.
    EXPECT_EQ(sizes, "41,41,41,41,");
    EXPECT_EQ(minimized, "false,false,true,true,");

    auto none = ALSDocument::fromXMLText("<Ableton />");
    EXPECT_EQ(LiveVersionRules::writeExpressionLanes(none->root()), 0);
}

TEST(LiveVersionRepairSteps, GroovesWithoutAPoolAreAllNeutralized)
{
    // The header already has the Live 12 stamp, so no header line is reported. With no pool in the
    // set no groove can be found: 0 and the empty value become -1, while the existing -1 and the
    // element without a Value are not counted.
    auto doc = ALSDocument::fromXMLText("<Ableton MinorVersion=\"12.0_12402\"><LiveSet><A><GrooveId Value=\"0\" /></A><GrooveId Value=\"-1\" />"
                                        "<GrooveId /><GrooveId Value=\"\" /></LiveSet></Ableton>");
    EXPECT_EQ(LiveVersionRules::repair(*doc, LiveVersion::live12, false), (QStringList { "neutralized 2 dangling GrooveId reference(s)" }));
    std::vector<XMLElement> grooves = doc->root().descendants("GrooveId");
    EXPECT_EQ(grooves[0].attributeValue("Value"), "-1");
    EXPECT_FALSE(grooves[2].attributeValue("Value"));
    EXPECT_EQ(grooves[3].attributeValue("Value"), "-1");
}

// A flag that a save writes as "true" once its stray bytes go is cleared like a plain one;
// "false" and other words stay.
TEST(LiveVersionRepairSteps, SelectionFlagsAreReadAsASaveWritesThem)
{
    // The third literal is split after the escaped byte because a hex escape takes in every hex
    // digit that follows, and the f and a of false would be read as part of it.
    auto doc = ALSDocument::fromXMLText("<Ableton><LiveSet>"
                                        "<IsContentSelectedInDocument Value=\"true\" />"
                                        "<IsContentSelectedInDocument Value=\"\xFFtr\x01ue\" />"
                                        "<IsContentSelectedInDocument Value=\"\xFF" "false\" />"
                                        "<IsContentSelectedInDocument Value=\"yes\" />"
                                        "</LiveSet></Ableton>");
    // Counts the plain flag and the one with stray bytes inside. The third also changes in the
    // saved text, but only because the writer leaves out its stray byte, so it is not counted.
    EXPECT_EQ(LiveVersionRules::clearSelectionFlags(doc->root()), 2);
    EXPECT_EQ(doc->xmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet>"
                              "<IsContentSelectedInDocument Value=\"false\" />"
                              "<IsContentSelectedInDocument Value=\"false\" />"
                              "<IsContentSelectedInDocument Value=\"false\" />"
                              "<IsContentSelectedInDocument Value=\"yes\" />"
                              "</LiveSet></Ableton>\n");
}
