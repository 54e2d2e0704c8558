/*
 * Checks SetTemplate against small Live sets that the tests build in memory and write to a
 * temporary directory. The info test edits the generated XML text to vary the version attribute,
 * while the other tests let LiveSetBuilder write its own file. Cleaning and repairing both return
 * a Result holding report lines and a document, so the tests look at the report and the document
 * separately. Each test owns its directory, and QTemporaryDir deletes it when the test ends.
 */
#include "setbuild/SetTemplate.h"
#include "document/ALSDocument.h"
#include "document/LiveVersionRules.h"
#include "document/MergeTypes.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

using testsupport::LiveSetBuilder;
using testsupport::Spelling;

QString writeSet(const QTemporaryDir& dir, const QString& name, const std::string& xml)
{
    return testsupport::writeGzip(dir.filePath(name), xml);
}

TEST(SetTemplateInfo, VersionAndTopLevelGroups)
{
    QTemporaryDir dir;
    LiveSetBuilder b;
    auto& band = b.group("Band");
    b.group("Inner", band.id);
    b.audio("Bass", band.id);
    b.group("Strings");
    std::string xml = b.xml();
    // Works on a copy of the XML, so the cases don't affect each other. The search text is 14
    // characters long, so at + 14 is the first character of the value and the next quote closes
    // it. An empty minor removes the whole attribute rather than leaving it blank.
    const auto setMinor = [&](const std::string& minor) {
        std::string text = xml;
        const size_t at = text.find("MinorVersion=\"");
        const size_t end = text.find('"', at + 14);
        return text.replace(at, end + 1 - at, minor.empty() ? std::string() : "MinorVersion=\"" + minor + "\"");
    };
    // The last case has no MinorVersion at all and must still read as Live 12.
    const std::vector<std::pair<std::string, LiveVersion>> cases{
        {"11.0_11300", LiveVersion::live11}, {"12.0_12402", LiveVersion::live12}, {"", LiveVersion::live12}};
    for (const auto& [minor, version] : cases) {
        const auto info = SetTemplate::info(writeSet(dir, QStringLiteral("t.als"), setMinor(minor)));
        ASSERT_TRUE(info.has_value()) << minor;
        EXPECT_EQ(info->version, version) << minor;
        // Inner sits inside Band, so it must not be listed.
        EXPECT_EQ(info->groups, (QStringList{QStringLiteral("Band"), QStringLiteral("Strings")}));
    }
    // Unreadable bytes, an absent file and a set without tracks must all give an empty optional,
    // not an exception.
    EXPECT_FALSE(SetTemplate::info(testsupport::writeBytes(dir.filePath(QStringLiteral("bad.als")), "not a set")));
    EXPECT_FALSE(SetTemplate::info(dir.filePath(QStringLiteral("missing.als"))));
    EXPECT_FALSE(SetTemplate::info(writeSet(dir, QStringLiteral("no-tracks.als"), LiveSetBuilder().withoutTracks().xml())));
}

TEST(SetTemplateClean, BareTemplateAndItsReport)
{
    QTemporaryDir dir;
    LiveSetBuilder b;
    // Three returns, so every track holds three sends.
    const std::vector<std::string> sends{"1", "1", "1"};
    b.sendsPre(3).nextPointeeId(100000);
    b.midi("SONG TITLE").withSends(sends);
    b.audio("Pad").withPlugin("Some Synth").withSends(sends);
    b.midi("+loopguide x").withSends(sends);
    auto& band = b.group("Band").withSends(sends);
    auto& bass = b.audio("Bass", band.id).withSends(sends);
    auto& inner = b.group("Inner", band.id).withSends(sends);
    b.audio("Keys", inner.id).withSends(sends);
    auto& click = b.audio("Click").withSends(sends).withClip(testsupport::ClipSpec::at(0, 4)).withClip(testsupport::ClipSpec::at(4, 4));
    b.returnTrack("A-Reverb").withSends(sends);
    b.returnTrack("B-Delay").withSends(sends);
    b.returnTrack("C-Hall").withSends(sends);
    b.locator(0, "Intro").locator(32, "SONG END");
    b.xml(); // hands out the mixer target Ids
    // Bass goes away with the Band group, so this envelope loses its target and is the one counted
    // in the report. The next one targets Click, which is kept, and must not be counted.
    click.withEnvelope({bass.volumeTargetId, {{0, 0.5}}});
    click.withEnvelope({click.volumeTargetId, {{0, 0.5}}});
    const QString path = b.write(dir.filePath(QStringLiteral("t.als")));

    const SetTemplate::Result cleaned = SetTemplate::clean(path);
    // Compares text and order exactly. Keys is dropped through two levels, Inner and then Band.
    // Click loses both clips but stays as a lane.
    EXPECT_EQ(cleaned.lines,
        (QStringList{QStringLiteral("dropped 4 group track(s) and members: Band, Bass, Inner, Keys"),
            QStringLiteral("dropped 2 instrument lane(s): Pad, +loopguide x"),
            QStringLiteral("dropped 2 arrangement clip(s)"), QStringLiteral("dropped 2 return(s), kept the first"),
            QStringLiteral("return: TRACKS +G:TRACKS on Main"), QStringLiteral("dropped 2 locator(s): Intro, SONG END"),
            QStringLiteral("dropped 1 automation envelope(s) aimed at removed tracks"),
            QStringLiteral("kept lanes: SONG TITLE | Click")}));
    EXPECT_EQ(testsupport::liveInvariantFindings(*cleaned.document), "");
}

TEST(SetTemplateClean, SetWithoutReturnsIsNoTemplate)
{
    QTemporaryDir dir;
    LiveSetBuilder b;
    b.midi("SONG TITLE");
    const QString path = b.write(dir.filePath(QStringLiteral("t.als")));
    try {
        SetTemplate::clean(path);
        // FAIL records the failure and returns, so the handler below sees only what clean throws.
        FAIL() << "no error";
    } catch (const ALSMerger::MergeError& error) {
        EXPECT_EQ(error.kind(), ALSMerger::MergeError::Kind::badDocument);
    }
}

TEST(SetTemplateRepair, Live12SetInItsLive11Form)
{
    QTemporaryDir dir;
    LiveSetBuilder b(Spelling::live12);
    b.midi("SONG TITLE");
    b.returnTrack("A-Reverb");
    const QString path = b.write(dir.filePath(QStringLiteral("t.als")));
    const SetTemplate::Result repaired = SetTemplate::repairForLive11(path);
    EXPECT_FALSE(repaired.lines.isEmpty());
    const QString saved = dir.filePath(QStringLiteral("t11.als"));
    // The rule check reads from disk, so the save must come first.
    repaired.document->save(saved);
    // Findings that aren't fatal are tolerated here.
    for (const auto& finding : LiveVersionRules::check(saved, LiveVersion::live11))
        EXPECT_FALSE(finding.fatal) << finding.rule.toStdString() << ": " << finding.detail.toStdString();
}

} // namespace
