// The checks and the Live 11 conform run over sets saved by Live itself (read-only inputs that
// live outside the repository; skipped when that folder is absent).
#include "document/LiveVersionRules.h"

#include "document/ALSDocument.h"
#include "support/StructureChecks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Lists the sets lying directly in the subfolder, as full paths sorted by name. The result is
// empty both when no real sets folder is set and when the subfolder holds no .als file, so callers
// need just one emptiness test to skip.
QStringList realSets(const char* subfolder)
{
    QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        return {};
    QDir dir(QDir(folder).filePath(QString::fromUtf8(subfolder)));
    QStringList out;
    for (const QString& name : dir.entryList({ QStringLiteral("*.als") }, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

// Element names and attributes of the subtree, whitespace left out.
std::string shape(const XMLElement& element)
{
    // A missing element gets a text of its own. Two missing elements therefore compare equal,
    // while a missing one never matches one that is present but empty.
    if (!element)
        return "(none)";
    std::string out = std::string("<") + element.name();
    // Attributes are added in document order, so the same attributes in another order give another
    // shape. For example, <A x="1"><B/></A> becomes <A x=1><B></></>.
    for (pugi::xml_attribute a : element.node().attributes())
        out += std::string(" ") + a.name() + "=" + a.value();
    out += ">";
    for (const XMLElement& child : element.childElements())
        out += shape(child);
    return out + "</>";
}

// Names of the direct children in document order. Comparing the whole list checks the order as
// well, and that no extra child is there.
std::vector<std::string> childNames(const XMLElement& element)
{
    std::vector<std::string> names;
    for (const XMLElement& child : element.childElements())
        names.emplace_back(child.name());
    return names;
}

} // namespace

TEST(RealSetChecks, SetsSavedByLiveHaveNoFatalFindingForTheirOwnRelease)
{
    // Each folder is paired with the release whose rules its sets must meet.
    const std::pair<const char*, LiveVersion> releases[] { { "live11", LiveVersion::live11 }, { "live12", LiveVersion::live12 } };
    int checked = 0;
    for (const auto& [subfolder, version] : releases) {
        for (const QString& path : realSets(subfolder)) {
            SCOPED_TRACE(path.toStdString());
            // These findings are only printed, so the lesser ones show in the log without failing
            // the test. The fatal findings below decide the outcome.
            auto found = LiveVersionRules::check(path, version);
            std::cout << "[" << subfolder << "] " << QFileInfo(path).fileName().toStdString() << ":\n" << testsupport::describeViolations(found);
            EXPECT_EQ(testsupport::fatalStructureFindings(path, version), "");
            ++checked;
        }
    }
    // The count runs over both folders, so sets of one release are enough for the test to count as
    // run.
    if (checked == 0)
        GTEST_SKIP() << "no real sets here";
}

TEST(RealSetChecks, Live12SetsConformedForLive11PassTheLive11Check)
{
    QStringList sets = realSets("live12");
    if (sets.isEmpty())
        GTEST_SKIP() << "no real sets here";
    // The transplant takes its master track from the shipped Live 11 skeleton.
    for (const QString& path : sets) {
        SCOPED_TRACE(path.toStdString());
        // The set must fail before the repair. Otherwise the clean result below would say nothing
        // about what the repair did.
        EXPECT_NE(testsupport::fatalStructureFindings(path, LiveVersion::live11), "");
        ALSDocument doc(path);
        QStringList report = LiveVersionRules::repair(doc, LiveVersion::live11, true);
        std::cout << "[conform] " << QFileInfo(path).fileName().toStdString() << ":\n  " << report.join(QStringLiteral("\n  ")).toStdString() << "\n";
        // Matches one whole report line word for word, so rewording that message in the repair
        // means changing it here too.
        EXPECT_TRUE(report.contains(QStringLiteral("transplanted <MainTrack> into a native Live 11 <MasterTrack>")));
        // Takes the repaired document in memory; the saved file at this path still has its Live 12
        // form.
        EXPECT_EQ(testsupport::fatalStructureFindings(doc, LiveVersion::live11), "");
    }
}

TEST(RealSetChecks, Live11SetsNeedNoRepairForLive11)
{
    QStringList sets = realSets("live11");
    if (sets.isEmpty())
        GTEST_SKIP() << "no real sets here";
    for (const QString& path : sets) {
        SCOPED_TRACE(path.toStdString());
        ALSDocument doc(path);
        QStringList report = LiveVersionRules::repair(doc, LiveVersion::live11, true);
        // An empty report is the expectation here, and any lines it does hold are printed with the
        // failure.
        EXPECT_TRUE(report.isEmpty()) << report.join(QStringLiteral("\n")).toStdString();
    }
}

TEST(RealSetChecks, ConformedLive12SetsMatchWhatLive11WritesWhereTheRepairsTouch)
{
    QStringList live11 = realSets("live11");
    QStringList live12 = realSets("live12");
    if (live11.isEmpty() || live12.isEmpty())
        GTEST_SKIP() << "no real sets here";
    // The first Live 11 set by file name serves as the reference for every Live 12 set below.
    ALSDocument reference(live11.first());
    XMLElement referenceSet = reference.liveSet();
    ASSERT_TRUE(referenceSet.firstChild("MasterTrack"));

    for (const QString& path : live12) {
        SCOPED_TRACE(path.toStdString());
        ALSDocument doc(path);
        LiveVersionRules::repair(doc, LiveVersion::live11, true);
        XMLElement liveSet = doc.liveSet();
        for (const char* list : { "ExpressionLanes", "ContentLanes" })
            EXPECT_EQ(shape(liveSet.firstChild(list)), shape(referenceSet.firstChild(list))) << list;
        // A set without any ScaleInformation passes this step, because the callback then never
        // runs.
        doc.root().forEachDescendant("ScaleInformation", [](const XMLElement& scale) {
            EXPECT_EQ(childNames(scale), (std::vector<std::string> { "RootNote", "Name" }));
        });
        // The master track and the colour picker sit where Live 11 keeps them.
        XMLElement master = liveSet.firstChild("MasterTrack");
        // Stops here if the master track is missing, as the sibling checks below need it.
        ASSERT_TRUE(master);
        EXPECT_TRUE(master.previousElement().is("Tracks"));
        EXPECT_TRUE(master.nextElement().is("PreHearTrack"));
        // The picker must be gone under its Live 12 name and present under the Live 11 name, with
        // NextColorIndex as its one child.
        EXPECT_FALSE(liveSet.firstChild("AutoColorPickerForReturnAndMainTracks"));
        EXPECT_EQ(childNames(liveSet.firstChild("AutoColorPickerForReturnAndMasterTracks")), (std::vector<std::string> { "NextColorIndex" }));
    }
}
