/*
 * Sets written as short XML texts are compressed into a temporary folder, run through
 * LiveVersionRules::check for a target Live version, and the violations compared with an expected
 * list. Most comparisons cover order, wording and the fatal flag, so a reworded message or a
 * reordered rule fails here. Small string builders put together headers, clips, tracks and
 * envelopes, letting a case break one rule while the rest of the set stays quiet. A few tests skip
 * the file and call the tree walks and scale tests directly on a parsed document. The last one
 * runs the clip and envelope rules over sets saved by Live, where such sets are available.
 */
#include "document/LiveVersionRules.h"

#include "document/ALSDocument.h"
#include "support/StructureChecks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using LiveVersionRules::Violation;

namespace {

// Keeps rule and fatal flag in the order reported and drops the detail, for tests where the
// wording is not the point.
std::vector<std::pair<std::string, bool>> rulesOf(const std::vector<Violation>& violations)
{
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& v : violations)
        out.emplace_back(v.rule.toStdString(), v.fatal);
    return out;
}

const Violation* findRule(const std::vector<Violation>& violations, const char* rule)
{
    for (const auto& v : violations)
        if (v.rule == QLatin1String(rule))
            return &v;
    return nullptr;
}

// GoogleTest builds a new fixture object for each test, so each test gets its own temporary
// folder, which QTemporaryDir removes afterwards.
class LiveVersionChecks : public ::testing::Test {
protected:
    QString write(const QString& name, std::string_view xml) { return testsupport::writeGzip(QDir(folder.path()).filePath(name), xml); }
    // The file name is fixed, so a second call within one test replaces the first set. That is
    // fine because the violations are returned by value and do not need the file any more.
    std::vector<Violation> checkXML(std::string_view xml, LiveVersion target) { return LiveVersionRules::check(write("set.als", xml), target); }

    QTemporaryDir folder;
};

// The header is pasted in as ready-made attribute text and the body as ready-made XML, with no
// escaping, so both must already be well formed. The default body is an empty LiveSet, which
// leaves only the header to be judged.
std::string setWithHeader(const std::string& header, const std::string& body = "<LiveSet />")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton " + header + ">" + body + "</Ableton>";
}

} // namespace

TEST_F(LiveVersionChecks, RawLive12SetCheckedForLive11ReportsEveryRuleInOrder)
{
    auto found = LiveVersionRules::check(write("conform.als", testsupport::readFixture("conform/conform-live12.xml")), LiveVersion::live11);
    // The list is compared in order: header rules first, then the rules on the set's contents.
    // Only the colour picker name, the scale form and the selection flag are not fatal.
    std::vector<std::pair<std::string, bool>> expected {
        { "header.MinorVersion", true },
        { "header.SchemaChangeCount", true },
        { "header.Creator", true },
        { "forbidden.MidiEditorLaneModel", true },
        { "renamed.MainTrack", true },
        { "renamed.AutoColorPickerForReturnAndMainTracks", false },
        { "emptyEditorLanes.ExpressionLanes", true },
        { "live12ScaleInformation", false },
        { "selectionFlag", false },
        { "danglingGrooveId", true },
        { "groupFreezeNotEmpty", true },
    };
    // This must be an ASSERT, because the lines below index found up to 10 and would read past the
    // end of a shorter list.
    ASSERT_EQ(rulesOf(found), expected) << testsupport::describeViolations(found);

    EXPECT_EQ(found[0].detail, QStringLiteral("expected 11.0_11300, found 12.0_12049 — Ableton Live 11 cannot open a newer file"));
    EXPECT_EQ(found[2].detail, QStringLiteral("expected Ableton Live 11.3.22, found Ableton Live 12.0.25 — Ableton Live 11 cannot open a newer file"));
    EXPECT_EQ(found[3].detail, QStringLiteral("3 MidiEditorLaneModel element(s) present; Ableton Live 11 rejects these as \"Unknown class\""));
    EXPECT_EQ(found[4].detail,
        QStringLiteral("1 <MainTrack> element(s); Ableton Live 11 spells this <MasterTrack> and ignores the other — this element holds the tempo "
                       "and time-signature automation, so the set opens with none. Renaming it is NOT the fix, Live crashes on open: run "
                       "--conform, which transplants the envelopes into a native master track."));
    EXPECT_EQ(found[5].detail,
        QStringLiteral("1 <AutoColorPickerForReturnAndMainTracks> element(s); Ableton Live 11 spells this "
                       "<AutoColorPickerForReturnAndMasterTracks> and ignores the other"));
    EXPECT_EQ(found[6].detail, QStringLiteral("<ExpressionLanes> holds no ExpressionLane; Live 11 crashes as soon as any MIDI clip is selected"));
    EXPECT_EQ(found[7].detail,
        QStringLiteral("3 <ScaleInformation> in Live 12 form (numeric Name or <Root>); Live 11 writes RootNote and a scale name"));
    EXPECT_EQ(found[8].detail,
        QStringLiteral("2 element(s) marked selected; Live 11 can crash opening Arrangement when focus lands on a selected Live 12 clip"));
    // The pool's 1 and 2 are fine to refer to, so only 12 and 7 are listed, each with its number
    // of uses. Note that 12 comes before 7: the order is not numeric.
    EXPECT_EQ(found[9].detail, QStringLiteral("GrooveId 12 x1, GrooveId 7 x2; pool holds 1,2 — Live reports \"GroovePool corrupted\""));
    EXPECT_EQ(found[10].detail, QStringLiteral("1 group freeze slot list(s) still hold ClipSlots; Ableton Live 11 needs them empty"));
}

TEST_F(LiveVersionChecks, ProblemsNoRepairTouchesAreReported)
{
    auto found = LiveVersionRules::check(write("violations.als", testsupport::readFixture("conform/check-violations.xml")), LiveVersion::live11);
    // A missing MinorVersion is treated as an older file and so is not fatal. The pointee message
    // counts five repeated Ids but quotes four, and 101 standing before 12, 30 and 5 shows they
    // are sorted as text, not as numbers. Of the two empty groups only one contributes a name.
    std::vector<Violation> expected {
        { "header.MinorVersion", "expected 11.0_11300, found (missing) — older file: Ableton Live 11 opens it with a convert prompt, not natively", false },
        { "duplicatePointeeId", "5 pointee Id(s) appear more than once (e.g. 101, 12, 30, 5) — Live reports \"non unique pointee ids\"", true },
        { "duplicateListId", "1 list(s) hold two elements with one Id (e.g. in <AutomationLanes>); Live reports \"Non-unique list ids\"", true },
        { "emptyGroup", "2 group(s) with no track in them (Pads); Live reports \"Empty track group\"", true },
    };
    EXPECT_EQ(found, expected) << testsupport::describeViolations(found);
}

TEST_F(LiveVersionChecks, HeaderReasonsFollowTheMajorOfTheFile)
{
    // One fatal flag and one reason serve a whole case, since all header violations of a file must
    // agree on them.
    struct Case {
        const char* header;
        LiveVersion target;
        std::vector<std::string> rules;
        bool fatal;
        const char* reason;
    };
    // A Live 12 file for target 11 is newer and fatal; a Live 11 file for target 12 is older and
    // only a warning. With the same major, only the attributes that differ are named: 11.0_11202
    // with creator 11.2.11 reports those two, while its SchemaChangeCount of 3 matches and stays
    // silent. The last case has no MinorVersion and counts as older even though its Creator says
    // 12.4.2.
    const Case cases[] {
        { R"(MajorVersion="5" MinorVersion="12.0_12049" SchemaChangeCount="12" Creator="Ableton Live 12.0.25")", LiveVersion::live11,
            { "header.MinorVersion", "header.SchemaChangeCount", "header.Creator" }, true, "Ableton Live 11 cannot open a newer file" },
        { R"(MajorVersion="5" MinorVersion="11.0_11300" SchemaChangeCount="3" Creator="Ableton Live 11.3.13")", LiveVersion::live12,
            { "header.MinorVersion", "header.SchemaChangeCount", "header.Creator" }, false,
            "older file: Ableton Live 12 opens it with a convert prompt, not natively" },
        { R"(MajorVersion="5" MinorVersion="11.0_11202" SchemaChangeCount="3" Creator="Ableton Live 11.2.11")", LiveVersion::live11,
            { "header.MinorVersion", "header.Creator" }, false, "same major version, header drift" },
        { R"(MajorVersion="4" MinorVersion="11.0_11300" SchemaChangeCount="3" Creator="Ableton Live 11.3.22")", LiveVersion::live11,
            { "header.MajorVersion" }, false, "same major version, header drift" },
        { R"(MajorVersion="5" SchemaChangeCount="2" Creator="Ableton Live 12.4.2")", LiveVersion::live12, { "header.MinorVersion" }, false,
            "older file: Ableton Live 12 opens it with a convert prompt, not natively" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        auto found = checkXML(setWithHeader(c.header), c.target);
        std::vector<std::string> rules;
        for (const auto& v : found) {
            rules.push_back(v.rule.toStdString());
            EXPECT_EQ(v.fatal, c.fatal);
            // Only the ending is compared, because the first half of the detail names the expected
            // and found values, which differ from attribute to attribute.
            EXPECT_TRUE(v.detail.endsWith(QStringLiteral(" — ") + QString::fromUtf8(c.reason))) << v.detail.toStdString();
        }
        EXPECT_EQ(rules, c.rules);
    }
    // The revision is never compared; MajorVersion "5" passes for a Live 12 file.
    auto same = checkXML(setWithHeader(R"(MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.4.2" Revision="x")"),
        LiveVersion::live12);
    EXPECT_TRUE(same.empty()) << testsupport::describeViolations(same);
}

TEST_F(LiveVersionChecks, FileProblemsGiveOneViolationAndNothingElse)
{
    QString missing = QDir(folder.path()).filePath(QStringLiteral("nowhere.als"));
    // A file that is not there gives the same answer whichever version is asked for.
    for (LiveVersion target : LiveVersions::allCases) {
        auto found = LiveVersionRules::check(missing, target);
        EXPECT_EQ(found, (std::vector<Violation> { { "missing", "no file at " + missing, true } }));
    }

    // Four ways to fail: bytes that are neither XML nor compressed, no bytes at all, compressed
    // XML with unclosed elements, and compressed XML that holds a comment but no root element. All
    // of them must end in the same single violation, without an exception reaching the caller.
    const std::pair<const char*, QByteArray> unreadable[] {
        { "junk.als", QByteArray("no XML, no gzip") },
        { "empty.als", QByteArray() },
        { "broken.als", testsupport::zlibCompress("<Ableton><LiveSet>") },
        { "rootless.als", testsupport::zlibCompress("<!-- no root -->") },
    };
    for (const auto& [name, bytes] : unreadable) {
        SCOPED_TRACE(name);
        // Written as raw bytes, since the fixture's own write() would compress them and hide the
        // cases that are about the container.
        auto found = LiveVersionRules::check(testsupport::writeBytes(QDir(folder.path()).filePath(QString::fromUtf8(name)), bytes), LiveVersion::live11);
        // The detail gives the bare file name, unlike the missing file above, whose message holds
        // the full path.
        EXPECT_EQ(found, (std::vector<Violation> { { "unreadable", QStringLiteral("could not parse ") + QString::fromUtf8(name), true } }));
    }
}

TEST_F(LiveVersionChecks, ScaleFormsForLive12)
{
    // Either sign is enough for the Live 11 form, so these three entries count as three: RootNote
    // with a scale name, a name alone, and RootNote alone.
    const char* live11Entries = "<ScaleInformation><RootNote Value=\"0\" /><Name Value=\"Major\" /></ScaleInformation>"
                                "<ScaleInformation><Name Value=\"Dorian\" /></ScaleInformation>"
                                "<ScaleInformation><RootNote Value=\"3\" /></ScaleInformation>";
    // An empty name and an entry without children belong to neither form. They are added to the
    // first set to show that the count stays at 3.
    const char* neither = "<ScaleInformation><Name Value=\"\" /></ScaleInformation><ScaleInformation />";
    std::string header = R"(MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.4.2")";

    // With Live 11 entries only, the finding is a warning; nothing in Live 12 form stands beside
    // them.
    auto alone = checkXML(setWithHeader(header, std::string("<LiveSet>") + live11Entries + neither + "</LiveSet>"), LiveVersion::live12);
    EXPECT_EQ(alone, (std::vector<Violation> { { "live11ScaleInformation",
                         "3 <ScaleInformation> in Live 11 form (<RootNote> or a scale name); Live 12 writes Root and a scale index", false } }));

    // A single Live 12 entry next to the same three turns the same rule fatal and changes its
    // wording, because it is the mix that gets refused.
    auto mixed = checkXML(setWithHeader(header,
                              std::string("<LiveSet>") + live11Entries + "<ScaleInformation><Root Value=\"0\" /><Name Value=\"0\" /></ScaleInformation></LiveSet>"),
        LiveVersion::live12);
    EXPECT_EQ(mixed, (std::vector<Violation> { { "live11ScaleInformation",
                         "3 <ScaleInformation> in Live 11 form (<RootNote> or a scale name) next to 1 in Live 12 form; Live 12.4.6 refuses the mix "
                         "(\"Unexpected value for int node: Major\")",
                         true } }));
}

TEST_F(LiveVersionChecks, Live11OnlyRulesStayQuietForLive12)
{
    // Breaks three Live 11 rules at once: an empty ExpressionLanes, a selection flag set to true,
    // and a ClipSlot in a group's freeze list. ContentLanes does hold a lane and so is not
    // reported, and the audio track names group 1 as its parent, which keeps the empty group rule
    // out of the result.
    std::string body = "<LiveSet><ExpressionLanes /><ContentLanes><ExpressionLane Id=\"0\" /></ContentLanes>"
                       "<IsContentSelectedInDocument Value=\"true\" />"
                       "<Tracks><GroupTrack Id=\"1\"><DeviceChain><FreezeSequencer><ClipSlotList><ClipSlot Id=\"0\" /></ClipSlotList>"
                       "</FreezeSequencer></DeviceChain></GroupTrack><AudioTrack Id=\"2\"><TrackGroupId Value=\"1\" /></AudioTrack></Tracks></LiveSet>";
    auto live11 = checkXML(setWithHeader(R"(MajorVersion="5" MinorVersion="11.0_11300" SchemaChangeCount="3" Creator="Ableton Live 11.3.22")", body),
        LiveVersion::live11);
    EXPECT_EQ(rulesOf(live11),
        (std::vector<std::pair<std::string, bool>> { { "emptyEditorLanes.ExpressionLanes", true }, { "selectionFlag", false }, { "groupFreezeNotEmpty", true } }));
    // The same body under a matching Live 12 header must give nothing at all, which shows that the
    // three findings depend on the target and not on the contents alone.
    auto live12 = checkXML(setWithHeader(R"(MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.4.2")", body),
        LiveVersion::live12);
    EXPECT_TRUE(live12.empty()) << testsupport::describeViolations(live12);
}

// A Live 11 master track kept under a Live 12 stamp is a mixed set; the same track in a set that
// is still stamped 11 is only an older file, which Live 12 converts.
TEST_F(LiveVersionChecks, MasterTrackUnderALive12StampIsFatal)
{
    const std::string body = "<LiveSet><MasterTrack><Name><EffectiveName Value=\"Master\" /></Name></MasterTrack></LiveSet>";
    const std::string stamped12 = R"(MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.4.2")";
    const std::string stamped11 = R"(MajorVersion="5" MinorVersion="11.0_11300" SchemaChangeCount="3" Creator="Ableton Live 11.3.22")";

    // Header and target agree on Live 12, so the master track is the only finding and the whole
    // list can be compared.
    auto mixed = checkXML(setWithHeader(stamped12, body), LiveVersion::live12);
    EXPECT_EQ(mixed, (std::vector<Violation> { { "mixedMasterTrack",
                         "1 <MasterTrack> element(s) in a set stamped Ableton Live 12, which keeps its main track in <MainTrack>; renaming is "
                         "NOT the fix: the Live 12 skeleton's native <MainTrack> must take its place",
                         true } }));

    // The stamp decides: with a Live 11 header the three header warnings appear, and no
    // mixedMasterTrack beside them.
    auto older = checkXML(setWithHeader(stamped11, body), LiveVersion::live12);
    EXPECT_EQ(rulesOf(older), (std::vector<std::pair<std::string, bool>> {
                                  { "header.MinorVersion", false }, { "header.SchemaChangeCount", false }, { "header.Creator", false } }));

    // The Live 11 check knows the element as its own.
    EXPECT_TRUE(checkXML(setWithHeader(stamped11, body), LiveVersion::live11).empty());
}

TEST_F(LiveVersionChecks, RulesNeedingLiveSetOrTracksAreSkippedWithoutThem)
{
    // Only root-wide rules can fire: a dangling GrooveId is not judged without a LiveSet.
    std::string body = "<Other><GrooveId Value=\"9\" /><AutomationTarget Id=\"4\" /><Deep><Pointee Id=\"4\" /></Deep></Other>";
    // The two elements sharing Id 4 have different names and sit at different depths, and still
    // clash, because pointee Ids are compared over the whole document.
    auto found = checkXML(setWithHeader(R"(MajorVersion="5" MinorVersion="11.0_11300" SchemaChangeCount="3" Creator="Ableton Live 11.3.22")", body),
        LiveVersion::live11);
    EXPECT_EQ(rulesOf(found), (std::vector<std::pair<std::string, bool>> { { "duplicatePointeeId", true } }));
}

TEST_F(LiveVersionChecks, EmptyGroupsAndDanglingGroovesInDetail)
{
    // A null name leaves the Name element out, whereas an empty string writes one with an empty
    // value; the cases below tell the two apart. The parent "-1" stands for a track outside any
    // group.
    auto group = [](const char* id, const char* name, const char* parent = "-1") {
        std::string named = name ? std::string("<Name><EffectiveName Value=\"") + name + "\" /></Name>" : std::string();
        return std::string("<GroupTrack Id=\"") + id + "\">" + named + "<TrackGroupId Value=\"" + parent + "\" /></GroupTrack>";
    };
    // The track Id is fixed, so a case may use this at most once within its track list, or the
    // duplicate list Id rule would join in.
    auto track = [](const char* parent) { return std::string("<AudioTrack Id=\"90\"><TrackGroupId Value=\"") + parent + "\" /></AudioTrack>"; };
    struct Case {
        const char* what;
        std::string liveSet;
        std::vector<Violation> expected;
    };
    // In the first case Inner belongs to Outer and the track to Inner, so neither group is empty.
    // In the second all six groups are empty and counted: the first has no name to show, the empty
    // name gives the blank before the first comma, and D falls beyond the limit of four. A group
    // without an Id is matched by an empty TrackGroupId value. GrooveId -1 means no groove and
    // never dangles, so only the 9 is reported.
    const Case cases[] {
        { "a group inside a group counts as a member", "<Tracks>" + group("1", "Outer") + group("2", "Inner", "1") + track("2") + "</Tracks>", {} },
        { "missing names are left out, empty ones kept, four at most",
            "<Tracks>" + group("1", nullptr) + group("2", "") + group("3", "A") + group("4", "B") + group("5", "C") + group("6", "D") + "</Tracks>",
            { { "emptyGroup", "6 group(s) with no track in them (, A, B, C); Live reports \"Empty track group\"", true } } },
        { "a group without an Id is held by a track with an empty group value",
            "<Tracks><GroupTrack><TrackGroupId Value=\"-1\" /></GroupTrack>" + track("") + "</Tracks>", {} },
        { "no groove pool at all", "<A><GrooveId Value=\"9\" /><GrooveId Value=\"-1\" /></A>",
            { { "danglingGrooveId", "GrooveId 9 x1; pool holds nothing — Live reports \"GroovePool corrupted\"", true } } },
    };
    const std::string header = R"(MajorVersion="5" MinorVersion="11.0_11300" SchemaChangeCount="3" Creator="Ableton Live 11.3.22")";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto found = checkXML(setWithHeader(header, "<LiveSet>" + c.liveSet + "</LiveSet>"), LiveVersion::live11);
        EXPECT_EQ(found, c.expected) << testsupport::describeViolations(found);
    }
}

// Three lists repeat an Id: Outer with A and B on 1, Inner with X and Y on 0, and Later with its
// two C elements on 7. The element names need not match. Inner lies inside Outer and is finished
// before it, so it becomes the example although Outer opens first.
TEST(LiveVersionRulesWalks, DuplicateListIdExampleIsTheFirstListFinished)
{
    auto doc = ALSDocument::fromXMLText("<Root><Outer><A Id=\"1\"><Inner><X Id=\"0\" /><Y Id=\"0\" /></Inner></A><B Id=\"1\" /></Outer>"
                                        "<Later><C Id=\"7\" /><C Id=\"7\" /></Later></Root>");
    // The walk adds to the caller's count and fills the caller's example, so both have to start
    // out empty.
    int count = 0;
    std::string example;
    LiveVersionRules::countDuplicateListIds(doc->root(), count, example);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(example, "Inner");
}

// The root's own Id 3 is counted, and the Pointee below repeats it. Id 0 may occur any number of
// times and is not even recorded. FluxModulationTarget counts because its name ends in
// ModulationTarget, while Track and ModulationTargetX do not; if the latter did, 8 would be among
// the duplicates too.
TEST(LiveVersionRulesWalks, PointeeIdsCountOnlyTargetsAndPointees)
{
    auto doc = ALSDocument::fromXMLText("<AutomationTarget Id=\"3\"><Pointee Id=\"3\" /><ModulationTarget Id=\"0\" /><ModulationTarget Id=\"0\" />"
                                        "<Track Id=\"3\" /><FluxModulationTarget Id=\"8\" /><ModulationTargetX Id=\"8\" /></AutomationTarget>");
    std::unordered_set<std::string> seen;
    std::set<std::string> duplicates;
    LiveVersionRules::collectPointeeIds(doc->root(), seen, duplicates);
    EXPECT_EQ(seen, (std::unordered_set<std::string> { "3", "8" }));
    EXPECT_EQ(duplicates, (std::set<std::string> { "3" }));
}

// The two tests are independent of each other, so an entry can have both forms or neither. Code
// that sorts entries by form must not take the failure of one test as proof of the other.
TEST(LiveVersionRulesScales, FormsOfAnEntry)
{
    struct Case {
        const char* xml;
        bool live12;
        bool live11;
    };
    // Root or a numeric name marks Live 12; RootNote or a name in words marks Live 11. The first
    // three entries carry one sign of each kind. "+4" still reads as a number. In the last entry
    // the first Name has no Value, and the second one, Minor, is not consulted, so neither test
    // succeeds.
    const Case cases[] {
        { "<ScaleInformation><Root Value=\"0\" /><Name Value=\"Major\" /></ScaleInformation>", true, true },
        { "<ScaleInformation><RootNote Value=\"0\" /><Name Value=\"3\" /></ScaleInformation>", true, true },
        { "<ScaleInformation><Root Value=\"0\" /><RootNote Value=\"0\" /></ScaleInformation>", true, true },
        { "<ScaleInformation><Name Value=\"+4\" /></ScaleInformation>", true, false },
        { "<ScaleInformation><Name Value=\"Minor\" /></ScaleInformation>", false, true },
        { "<ScaleInformation><Name Value=\"\" /></ScaleInformation>", false, false },
        { "<ScaleInformation><Name /><Name Value=\"Minor\" /></ScaleInformation>", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto doc = ALSDocument::fromXMLText(c.xml);
        EXPECT_EQ(LiveVersionRules::isLive12Scale(doc->root()), c.live12);
        EXPECT_EQ(LiveVersionRules::isLive11Scale(doc->root()), c.live11);
    }
}

namespace {

// Each clip gets an Id of its own, as Live's lists need.
std::string clip(const char* kind, const char* name, const char* start, const char* end)
{
    // The counter runs on for the life of the test program, so clips built by separate calls can
    // share a list in whatever combination a case needs. A clip string that is built once and used
    // twice keeps its Id, and must therefore go into different lists.
    static int nextId = 0;
    // The start is written twice, as Time and as CurrentStart. All values go in unescaped, so a
    // name must not contain quotes or angle brackets.
    return std::string("<") + kind + " Id=\"" + std::to_string(nextId++) + "\" Time=\"" + start + "\"><CurrentStart Value=\"" + start + "\" /><CurrentEnd Value=\"" + end
        + "\" /><Name Value=\"" + name + "\" /></" + kind + ">";
}

std::string named(const char* name)
{
    return std::string("<Name><EffectiveName Value=\"") + name + "\" /></Name>";
}

// An audio or MIDI track with arrangement clips, optional take lanes and frozen clips.
std::string track(const char* kind, const char* id, const char* name, const std::string& clips, const char* group = "-1",
    const std::vector<std::string>& takes = {}, const std::string& frozen = {})
{
    // Wrapped in a string_view so that the characters are compared; a plain == between two char
    // pointers would compare addresses.
    const bool audio = std::string_view(kind) == "AudioTrack";
    std::string lanes;
    // Lane Ids follow the position in the list and all lanes carry the name "Lane", which is the
    // text the expected messages quote.
    for (size_t i = 0; i < takes.size(); ++i)
        lanes += "<TakeLane Id=\"" + std::to_string(i) + "\"><ClipAutomation><Events>" + takes[i] + "</Events></ClipAutomation><Name Value=\"Lane\" /></TakeLane>";
    // The kind of track decides where its arrangement clips are held, but frozen clips always go
    // under Sample, since freezing a MIDI track yields audio too.
    const char* container = audio ? "Sample" : "ClipTimeable";
    // The clips are inserted without regard to the track's kind, which is what lets a case put a
    // MidiClip into an audio track.
    return std::string("<") + kind + " Id=\"" + id + "\">" + named(name) + "<TrackGroupId Value=\"" + group + "\" /><TakeLanes><TakeLanes>" + lanes
        + "</TakeLanes></TakeLanes><DeviceChain><MainSequencer><" + container + "><ArrangerAutomation><Events>" + clips + "</Events></ArrangerAutomation></"
        + container + "></MainSequencer><FreezeSequencer><Sample><ArrangerAutomation><Events>" + frozen
        + "</Events></ArrangerAutomation></Sample></FreezeSequencer></DeviceChain></" + kind + ">";
}

// A track's AutomationEnvelope or a clip's ClipEnvelope.
std::string envelope(const char* element, const char* pointee, const std::vector<const char*>& times)
{
    // Events are written in the order given and never sorted, so a case can make time run
    // backwards. Their Ids follow the position, so equal times do not produce equal Ids.
    std::string events;
    for (size_t i = 0; i < times.size(); ++i)
        events += "<FloatEvent Id=\"" + std::to_string(i) + "\" Time=\"" + times[i] + "\" Value=\"1\" />";
    // The envelope's own Id is fixed at 0, so a list can hold only one envelope built here.
    return std::string("<") + element + " Id=\"0\"><EnvelopeTarget><PointeeId Value=\"" + pointee + "\" /></EnvelopeTarget><Automation><Events>"
        + events + "</Events></Automation></" + element + ">";
}

// A main track whose tempo (target 8) follows the given event times.
std::string mainTrackWithTempo(const std::vector<const char*>& times)
{
    // The envelope's pointee 8 and the AutomationTarget under Tempo have to carry the same number;
    // that link is how the expected message can speak of a "Tempo envelope".
    return "<MainTrack>" + named("Main") + "<AutomationEnvelopes><Envelopes>" + envelope("AutomationEnvelope", "8", times)
        + "</Envelopes></AutomationEnvelopes><DeviceChain><Mixer><Tempo><Manual Value=\"120\" /><AutomationTarget Id=\"8\" /></Tempo>"
          "</Mixer></DeviceChain></MainTrack>";
}

// Matches what the check expects of a Live 12 file, so the cases below see findings about clips
// and envelopes only.
const char* const live12Header = R"(MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.4.2")";

} // namespace

// Three rules are covered: clipKind for clips on the wrong kind of track, overlappingClips for two
// clips at one time, and automationOrder for events that go backwards. Quiet cases stand among the
// failing ones to mark where each rule stops, such as clips that only touch or events that share a
// beat.
TEST_F(LiveVersionChecks, ClipsAndEnvelopesThatNoTrackCanPlay)
{
    // Reused in several places, always with the same Id. That works because a track's arrangement
    // and each of its take lanes are separate lists, and so are two tracks.
    const std::string a0to16 = clip("AudioClip", "A", "0", "16");
    // The grouped case gives its track the parent 5, so the group has a member and the empty group
    // rule stays quiet.
    const std::string group = "<GroupTrack Id=\"5\">" + named("Band") + "<TrackGroupId Value=\"-1\" /></GroupTrack>";
    // The main track is held apart from the others because it belongs beside <Tracks>, not inside
    // it; left empty, the set simply has none.
    struct Case {
        const char* what;
        std::string tracks;
        std::string mainTrack;
        std::vector<Violation> expected;
    };
    // Clips are compared in time order, not in file order: Long 0–64 meets B at 8 and C at 32, so
    // B is named first although C is written first, and B and C do not meet, which makes 2
    // overlaps. Clips touching at 16 are fine, and C starting at 31.9999995 before B ends at 32 is
    // within the tolerance. The tempo events 32 then 16 are one step back. With "nan" skipped, 16
    // is followed by 32. The clip envelope's target 30 sits on another track, yet its name Volume
    // is found.
    const Case cases[] {
        { "a MIDI clip in an audio track",
            track("AudioTrack", "1", "Drums", a0to16 + clip("MidiClip", "Click", "16", "32")), {},
            { { "clipKind",
                "1 clip(s) of the other kind on a track (MidiClip \"Click\" 16–32 in audio track \"Drums\"); an audio track plays only audio "
                "clips, a MIDI track only MIDI clips",
                true } } },
        { "an audio clip in a MIDI track's take lane; frozen audio of a MIDI track is its own",
            track("MidiTrack", "1", "Keys", clip("MidiClip", "Chords", "0", "16"), "-1", { clip("AudioClip", "Take", "0", "8") },
                clip("AudioClip", "Frozen", "0", "16")),
            {},
            { { "clipKind",
                "1 clip(s) of the other kind on a track (AudioClip \"Take\" 0–8 in MIDI track \"Keys\" take lane \"Lane\"); an audio track plays "
                "only audio clips, a MIDI track only MIDI clips",
                true } } },
        { "clips 0–16 and 8–24 on a grouped track",
            group + track("AudioTrack", "1", "Bass", a0to16 + clip("AudioClip", "B", "8", "24"), "5"), {},
            { { "overlappingClips",
                "1 overlap(s) of clips on one track (track \"Bass\": AudioClip \"A\" 0–16 and AudioClip \"B\" 8–24); a track plays one clip at a time",
                true } } },
        { "a long clip under two short ones, written out of time order",
            track("MidiTrack", "1", "Pad", clip("MidiClip", "C", "32", "40") + clip("MidiClip", "Long", "0", "64") + clip("MidiClip", "B", "8", "16")),
            {},
            { { "overlappingClips",
                "2 overlap(s) of clips on one track (track \"Pad\": MidiClip \"Long\" 0–64 and MidiClip \"B\" 8–16, track \"Pad\": MidiClip \"Long\" "
                "0–64 and MidiClip \"C\" 32–40); a track plays one clip at a time",
                true } } },
        { "touching clips, written out of time order, and an overlap within the tolerance",
            track("AudioTrack", "1", "Bass", clip("AudioClip", "B", "16", "32") + a0to16 + clip("AudioClip", "C", "31.9999995", "48")), {}, {} },
        { "the same times on two tracks and in two take lanes",
            track("AudioTrack", "1", "Bass", a0to16, "-1", { a0to16, a0to16 }) + track("AudioTrack", "2", "Gtr", clip("AudioClip", "G", "8", "24")), {},
            {} },
        { "tempo events at 0, 32, 16", {}, mainTrackWithTempo({ "-63072000", "0", "32", "16" }),
            { { "automationOrder",
                "1 envelope(s) whose event times go backwards (track \"Main\", Tempo envelope: 32 then 16); an envelope's events run in time order",
                true } } },
        { "two events at one beat make a step; an unreadable time is skipped", {}, mainTrackWithTempo({ "0", "16", "16", "nan", "32" }), {} },
        { "a clip envelope going backwards",
            track("AudioTrack", "1", "Vox",
                "<AudioClip Id=\"0\" Time=\"0\"><CurrentStart Value=\"0\" /><CurrentEnd Value=\"16\" /><Name Value=\"Verse\" /><Envelopes><Envelopes>"
                    + envelope("ClipEnvelope", "30", { "4", "2" }) + "</Envelopes></Envelopes></AudioClip>")
                + "<AudioTrack Id=\"2\">" + named("Other")
                + "<TrackGroupId Value=\"-1\" /><DeviceChain><Mixer><Volume><AutomationTarget Id=\"30\" /></Volume></Mixer></DeviceChain></AudioTrack>",
            {},
            { { "automationOrder",
                "1 envelope(s) whose event times go backwards (track \"Vox\", clip \"Verse\", Volume envelope: 4 then 2); an envelope's events run "
                "in time order",
                true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is Live 12 and the header matches it, so an expected list of {} means that no
        // rule at all may fire, not just the three under test.
        auto found = checkXML(setWithHeader(live12Header, "<LiveSet><Tracks>" + c.tracks + "</Tracks>" + c.mainTrack + "</LiveSet>"), LiveVersion::live12);
        EXPECT_EQ(found, c.expected) << testsupport::describeViolations(found);
    }
}

// Sets saved by Live itself break none of the clip and envelope rules.
TEST_F(LiveVersionChecks, SetsSavedByLivePlayTheirClipsAndEnvelopes)
{
    // Real sets are optional, so a machine without them skips the test and does not fail it.
    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets";
    int checked = 0;
    for (const QString& version : { QStringLiteral("live10"), QStringLiteral("live11"), QStringLiteral("live12") }) {
        const QDir dir(folder + QLatin1Char('/') + version);
        for (const QString& name : dir.entryList({ QStringLiteral("*.als") }, QDir::Files, QDir::Name)) {
            SCOPED_TRACE((version + QLatin1Char('/') + name).toStdString());
            // Live 10 sets are checked as Live 11, just like the Live 11 ones. The header findings
            // this brings are harmless, since only the three rules named below are judged.
            const LiveVersion target = version == QLatin1String("live12") ? LiveVersion::live12 : LiveVersion::live11;
            for (const Violation& v : LiveVersionRules::check(dir.filePath(name), target))
                EXPECT_TRUE(v.rule != QLatin1String("clipKind") && v.rule != QLatin1String("overlappingClips") && v.rule != QLatin1String("automationOrder"))
                    << testsupport::describeViolations({ v });
            // Counts files, not findings, so that the loop cannot pass by having had nothing to
            // read.
            ++checked;
        }
    }
    // The exact number of sets across the three folders. Adding or removing a real set means
    // changing it here as well.
    EXPECT_EQ(checked, 10);
}
