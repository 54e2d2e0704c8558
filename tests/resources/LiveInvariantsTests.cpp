// The invariant check every template set must pass, proved both ways: sets saved by Live itself
// keep every rule, and each rule fires on a set broken in its way.
#include "support/LiveInvariants.h"
#include "support/TestSupport.h"

#include "setbuild/SetTemplate.h"
#include "document/ALSDocument.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

#include <functional>

// Walks the folder of real sets with its subfolders and runs the same checker the template tests
// use. This guards against rules that are too strict: a rule that Live's own files break is a
// wrong rule.
TEST(LiveInvariants, HoldInEverySetLiveSaved)
{
    const QString folder = testsupport::realSetsFolder();
    // The real sets are optional on a machine, so their absence skips the test instead of failing
    // it.
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets here";
    int checked = 0;
    QDirIterator files(folder, { QStringLiteral("*.als") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Adds the path of the current set to any failure below, since the findings are about the
        // contents and the loop covers many files.
        SCOPED_TRACE(path.toStdString());
        const auto doc = ALSDocument::load(path);
        EXPECT_EQ(testsupport::liveInvariantFindings(*doc), "");
        ++checked;
    }
    // Without this a folder that holds no .als file would pass with nothing checked.
    EXPECT_GT(checked, 0);
}

// Table-driven: each case damages a fresh copy of the Live 12 set template in one way and names a
// piece of the finding it must cause. This guards against rules that are too weak to notice their
// own fault.
TEST(LiveInvariants, EachRuleFindsTheSetBrokenItsWay)
{
    using Break = std::function<void(ALSDocument&)>;
    // Looks the tracks up anew at each call. The elements are handles into the document, so
    // setting an attribute on one of them changes the set itself.
    const auto tracks = [](ALSDocument& doc) { return doc.liveSet().firstChild("Tracks").childElements(); };
    // The finding is a fragment, not the whole line, which leaves track names and numbers in the
    // message free to vary.
    struct Case {
        const char* rule;
        Break breakIt;
        const char* finding;
    };
    // Several lambdas capture the tracks helper by reference, so the table has to stay within the
    // scope of this test.
    const std::vector<Case> cases {
        { "repeated track Id", [&](ALSDocument& doc) { tracks(doc)[1].setAttribute("Id", *tracks(doc)[0].attributeValue("Id")); },
            "track Id missing or repeated" },
        { "group that does not come earlier",
            [&](ALSDocument& doc) { tracks(doc)[0].firstChild("TrackGroupId").setAttribute("Value", *tracks(doc)[1].attributeValue("Id")); },
            "names no earlier group" },
        { "send holder missing",
            [&](ALSDocument& doc) {
                // Goes down to the XML node to remove the holder. The template has one return and
                // so one SendsPre entry; taking the first holder away leaves the track with none
                // against it.
                const XMLElement sends = tracks(doc)[0].element("DeviceChain/Mixer/Sends");
                sends.node().remove_child(sends.firstChild("TrackSendHolder").node());
            },
            "differ from SendsPre" },
        { "send holders out of SendsPre order",
            [&](ALSDocument& doc) { tracks(doc)[0].element("DeviceChain/Mixer/Sends/TrackSendHolder").setAttribute("Id", "1"); },
            "differ from SendsPre" },
        { "SendsPre entry for no return",
            [](ALSDocument& doc) { doc.liveSet().firstChild("SendsPre").addChild("SendPreBool").setAttribute("Id", "1"); },
            "SendsPre holds 2 entries for 1 returns" },
        { "clip slot missing",
            [&](ALSDocument& doc) {
                // Shortens the list by one slot while the scenes stay as they are, so the two
                // counts no longer agree.
                const XMLElement list = tracks(doc)[0].element("DeviceChain/MainSequencer/ClipSlotList");
                list.node().remove_child(list.firstChild("ClipSlot").node());
            },
            "clip slots for" },
        { "repeated pointee Id",
            [](ALSDocument& doc) {
                // Gives the second automation target the Id of the first, wherever in the set the
                // two happen to stand.
                std::vector<XMLElement> targets = doc.liveSet().descendants("AutomationTarget");
                targets[1].setAttribute("Id", *targets[0].attributeValue("Id"));
            },
            "repeated (AutomationTarget)" },
        { "NextPointeeId too low", [](ALSDocument& doc) { doc.liveSet().firstChild("NextPointeeId").setAttribute("Value", "20"); },
            "is not above pointee Id" },
        { "dangling envelope target",
            [](ALSDocument& doc) { doc.liveSet().firstDescendant("PointeeId").setAttribute("Value", "999999"); },
            "PointeeId 999999 names no pointee" },
        { "routing into a missing track",
            [&](ALSDocument& doc) { tracks(doc)[0].element("DeviceChain/AudioOutputRouting/Target").setAttribute("Value", "AudioOut/Track.424242/TrackIn"); },
            "names track 424242" },
        { "locator time not a number",
            [](ALSDocument& doc) {
                // The locator gets an Id as well, so that its Time is the one thing wrong with it.
                XMLElement locator = doc.liveSet().element("Locators/Locators").addChild("Locator");
                locator.setAttribute("Id", "0");
                locator.setValue("Time", "soon");
            },
            "has no numeric Time" },
        { "Live 11 line with a MainTrack", [](ALSDocument& doc) { doc.root().setAttribute("MinorVersion", "11.0_11300"); },
            "with a MainTrack" },
        { "main track with an Id", [](ALSDocument& doc) { doc.liveSet().firstChild("MainTrack").setAttribute("Id", "7"); },
            "MainTrack carries an Id" },
    };
    // The Live 12 template is the base because the last two cases depend on its MainTrack: one
    // calls the set Live 11 while that element is present, the other puts an Id on it.
    const QString base = SetTemplate::bundledTemplateURL(LiveVersion::live12);
    // The base has to pass unbroken first; otherwise a finding in a case below could come from the
    // template and not from the damage.
    EXPECT_EQ(testsupport::liveInvariantFindings(*ALSDocument::load(base)), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Loaded again for each case, so that the damage done by one does not carry over into the
        // next.
        const auto doc = ALSDocument::load(base);
        c.breakIt(*doc);
        // Searches for the fragment, so further findings caused by the same damage do no harm. The
        // full text is printed when the fragment is absent.
        EXPECT_NE(testsupport::liveInvariantFindings(*doc).find(c.finding), std::string::npos) << testsupport::liveInvariantFindings(*doc);
    }
}
