/*
 * Builds sets that hold just a click and one section clip, then reads them back to check tracks,
 * clips, tempo, meter and locators. One form of ClickOnlyLender::build needs only meter, bars,
 * Live version, output path and tempo; the other also takes the path of a template set. The small
 * readers at the top pick tracks by name and turn clips and automation events into comparable
 * values. The later tests give build a template with contents it has to replace, templates with a
 * needed part missing, and a template that is also the output.
 */
#include "render/ClickOnlyLender.h"

#include "document/ALSDocument.h"
#include "document/MasterTrackReaders.h"
#include "document/MergeTypes.h"
#include "document/TrackElements.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "render/RenderPlan.h"
#include "support/LiveSetBuilder.h"
#include "support/SavedSetChecks.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace {

// A group id of -1 marks a top-level track; a track with no group id at all is treated the same
// way.
bool inGroup(const XMLElement& track)
{
    return track.value("TrackGroupId").value_or("-1") != "-1";
}

// Matches by prefix, so SECTIONS finds SECTIONS +CC, and skips grouped tracks even when their
// names match. Without a match it gives an empty element.
XMLElement topLevel(const ALSDocument& doc, const std::string& prefix)
{
    for (const XMLElement& t : doc.liveSet().firstChild("Tracks").childElements())
        if (!inGroup(t) && ALSMerger::effectiveName(t).value_or("").starts_with(prefix))
            return t;
    return {};
}

std::vector<XMLElement> clipsOf(const XMLElement& track)
{
    std::vector<XMLElement> clips;
    for (const XMLElement& e : track.arrangerEvents().childElements())
        clips.push_back(e);
    return clips;
}

// Keeps the raw attribute text, so the tests also pin how numbers are written: 120.0 and 120 would
// not compare equal.
std::vector<std::string> eventValues(const XMLElement& events)
{
    std::vector<std::string> values;
    for (const XMLElement& e : events.childElements())
        values.push_back(e.attributeValue("Time").value_or("?") + "=" + e.attributeValue("Value").value_or("?"));
    return values;
}

TEST(ClickOnlyLender, OneClickAndOneSectionClipInTheLoopsTempoAndMeter)
{
    struct Case {
        int64_t numerator, denominator, bars;
        double bpm;
        LiveVersion version;
        std::string length, loopLength, clickName;
        size_t notes;
        std::string tempo, meter;
    };
    // A bar is numerator * 4 / denominator beats, so 4 bars of 7/8 are 4 * 3.5 = 14. Zero bars
    // count as one: 3/4 gives length 3. The loop is one bar long whatever the bar count, and the
    // notes fill that bar at 4 per beat: 3.5 beats hold 14, and 4/4 has 16 notes for 2 bars as for
    // 4. The meter values fit numerator - 1 + 99 * log2(denominator), as in 5 + 297 = 302 for 6/8.
    const std::vector<Case> cases {
        { 4, 4, 4, 120, LiveVersion::live12, "16", "4", "4/4 Acc", 16, "120.0", "201" },
        { 6, 8, 4, 90, LiveVersion::live12, "12", "3", "6/8 Acc", 12, "90.0", "302" },
        { 7, 8, 4, 132.5, LiveVersion::live11, "14", "3.5", "7/8 Acc", 14, "132.5", "303" },
        { 3, 4, 0, 120, LiveVersion::live12, "3", "3", "3/4 Acc", 12, "120.0", "200" },
        { 4, 4, 2, 100, LiveVersion::live11, "8", "4", "4/4 Acc", 16, "100.0", "201" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clickName + " bars " + std::to_string(c.bars));
        QTemporaryDir dir;
        const QString path = dir.filePath("Click [click only 1].als");
        ClickOnlyLender::build(c.numerator, c.denominator, c.bars, c.version, path, c.bpm);
        EXPECT_EQ(testsupport::setFileFindings(path, c.version), "");
        ALSDocument doc(path);
        // Live 11 names the main track MasterTrack; Live 12 calls it MainTrack.
        const bool live11 = c.version == LiveVersion::live11;
        EXPECT_EQ(bool(doc.liveSet().firstChild("MasterTrack")), live11);
        EXPECT_EQ(bool(doc.liveSet().firstChild("MainTrack")), !live11);

        // Counts the tracks inside a group that are not groups themselves; exactly one may remain.
        // Names are upper-cased first, so a top-level guide track is caught in any spelling of its
        // case.
        int grouped = 0;
        for (const XMLElement& t : doc.liveSet().firstChild("Tracks").childElements()) {
            const QString name = QString::fromStdString(ALSMerger::effectiveName(t).value_or("")).toUpper();
            EXPECT_FALSE(!inGroup(t) && name.contains(QStringLiteral("GUIDE"))) << name.toStdString();
            grouped += inGroup(t) && !t.is("GroupTrack");
        }
        EXPECT_EQ(grouped, 1);

        const std::vector<XMLElement> click = clipsOf(topLevel(doc, "CLICK"));
        ASSERT_EQ(click.size(), 1u);
        EXPECT_EQ(click[0].attributeValue("Id"), "0");
        EXPECT_EQ(click[0].value("Name"), c.clickName);
        EXPECT_EQ(click[0].value("Color"), "13");
        EXPECT_EQ(click[0].value("CurrentStart"), "0");
        EXPECT_EQ(click[0].value("CurrentEnd"), c.length);
        // The clip covers the whole length but loops over a single bar, which is why its note
        // count does not grow with the bars.
        EXPECT_EQ(click[0].value("Loop/LoopEnd"), c.loopLength);
        EXPECT_EQ(click[0].descendants("MidiNoteEvent").size(), c.notes);

        const std::vector<XMLElement> sections = clipsOf(topLevel(doc, "SECTIONS"));
        ASSERT_EQ(sections.size(), 1u);
        EXPECT_EQ(sections[0].value("Name"), "LOOP");
        EXPECT_EQ(sections[0].value("Color"), "12");
        EXPECT_EQ(sections[0].value("CurrentEnd"), c.length);
        // Unlike the click, the section clip's loop region is as long as the clip itself.
        EXPECT_EQ(sections[0].value("Loop/LoopEnd"), c.length);

        const ALSMerger::MasterLanes lanes = ALSMerger::masterTempoAndMeterEvents(doc.root());
        EXPECT_EQ(eventValues(lanes.tempo), std::vector<std::string> { "-63072000=" + c.tempo });
        EXPECT_EQ(eventValues(lanes.meter), std::vector<std::string> { "-63072000=" + c.meter });
        // The tempo is stored twice, as an automation event and as the mixer's manual value, and
        // the two must agree.
        const XMLElement manual
            = doc.liveSet().element(live11 ? "MasterTrack/DeviceChain/Mixer/Tempo/Manual" : "MainTrack/DeviceChain/Mixer/Tempo/Manual");
        EXPECT_EQ(manual.attributeValue("Value"), c.tempo);

        const std::vector<XMLElement> locators = doc.liveSet().element("Locators/Locators").children("Locator");
        ASSERT_EQ(locators.size(), 2u);
        EXPECT_EQ(locators[0].value("Name"), "Click {Click loop}");
        EXPECT_EQ(locators[0].value("Time"), "0.0");
        EXPECT_EQ(locators[1].value("Name"), "SONG END");
        // Adding .0 to the length works because each row has a whole number of beats. A row such
        // as one bar of 7/8 would make this 3.5.0, so it would need another way to write the
        // expected time.
        EXPECT_EQ(locators[1].value("Time"), c.length + ".0");
        const int64_t first = std::stoll(locators[0].attributeValue("Id").value_or("0"));
        EXPECT_EQ(locators[1].attributeValue("Id"), std::to_string(first + 1));
        // Finds the highest Id outside the locators, with ids that are no integers counted as 0.
        // For Live 12 the locator ids must carry on directly after it; for Live 11 only their
        // being consecutive is checked.
        int64_t highestOther = 0;
        doc.root().forEachElement([&](const XMLElement& e) {
            if (!e.is("Locator"))
                if (std::optional<std::string> id = e.attributeValue("Id"))
                    highestOther = std::max(highestOther, tressom::parseInt64(*id).value_or(0));
        });
        if (c.version == LiveVersion::live12)
            EXPECT_EQ(first, highestOther + 1);
    }
}

// A small template of the tracks template's shape; `click` adds the CLICK track.
QString writeTemplate(const QString& path, bool click)
{
    testsupport::LiveSetBuilder b;
    // The tempo and meter changes at beat 32 and the end at beat 64 differ from what the tests ask
    // for, so anything carried over from the template would show up in the lanes or locators.
    b.tempo(96).tempoEvent(32, 140).meter(201).meterEvent(32, 302);
    b.locator(0, "Template").locator(64, "SONG END");
    const std::vector<std::string> send { "1" };
    if (click)
        b.midi("CLICK").withSends(send);
    b.midi("SECTIONS +CC").withSends(send);
    b.midi("Guide Cues").withSends(send);
    const int64_t band = b.group("Band").withSends(send).id;
    b.audio("Gtr", band).withSends(send);
    b.midi("Keys", band).withSends(send);
    b.returnTrack("A-Reverb").withSends(send);
    b.nextPointeeId(5000);
    return b.write(path);
}

TEST(ClickOnlyLender, ATemplateWithoutClickStillGivesAValidSet)
{
    QTemporaryDir dir;
    const QString templatePath = writeTemplate(dir.filePath("Template.als"), false);
    const QString path = dir.filePath("Click [click only 1].als");
    ClickOnlyLender::build(templatePath, 6, 8, 2, LiveVersion::live12, path, 90);
    EXPECT_EQ(testsupport::setFileFindings(path, LiveVersion::live12), "");

    ALSDocument doc(path);
    std::vector<std::string> names;
    for (const XMLElement& t : doc.liveSet().firstChild("Tracks").childElements())
        names.push_back(ALSMerger::effectiveName(t).value_or(""));
    // The guide track is gone, and of the group's two stems only the first is left. No CLICK track
    // is made up for a template that has none; the section clip still gets its 2 * 3 = 6 beats.
    EXPECT_EQ(names, (std::vector<std::string> { "SECTIONS +CC", "Band", "Gtr", "A-Reverb" }));
    const std::vector<XMLElement> sections = clipsOf(topLevel(doc, "SECTIONS"));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].value("Name"), "LOOP");
    EXPECT_EQ(sections[0].value("CurrentEnd"), "6");
    const ALSMerger::MasterLanes lanes = ALSMerger::masterTempoAndMeterEvents(doc.root());
    EXPECT_EQ(eventValues(lanes.tempo), std::vector<std::string> { "-63072000=90.0" });
    EXPECT_EQ(eventValues(lanes.meter), std::vector<std::string> { "-63072000=302" });
    std::vector<std::string> locators;
    for (const XMLElement& l : doc.liveSet().element("Locators/Locators").children("Locator"))
        locators.push_back(l.value("Name").value_or("") + "@" + l.value("Time").value_or(""));
    EXPECT_EQ(locators, (std::vector<std::string> { "Click {Click loop}@0.0", "SONG END@6.0" }));
}

TEST(ClickOnlyLender, ATemplateThatIsNoLiveSetIsRefusedAndNothingIsWritten)
{
    // Each function takes one part away from a builder that already has both lanes, so the missing
    // part is the only reason for the refusal.
    const std::vector<std::pair<const char*, std::function<void(testsupport::LiveSetBuilder&)>>> cases {
        { "no locator list", [](testsupport::LiveSetBuilder& b) { b.withoutInnerLocators(); } },
        { "no tracks", [](testsupport::LiveSetBuilder& b) { b.withoutTracks(); } },
        { "no LiveSet", [](testsupport::LiveSetBuilder& b) { b.withoutLiveSet(); } },
    };
    for (const auto& [label, broken] : cases) {
        SCOPED_TRACE(label);
        QTemporaryDir dir;
        testsupport::LiveSetBuilder b;
        b.midi("CLICK");
        b.midi("SECTIONS +CC");
        broken(b);
        const QString templatePath = b.write(dir.filePath("Template.als"));
        const QString path = dir.filePath("Click [click only 1].als");
        try {
            ClickOnlyLender::build(templatePath, 4, 4, 4, LiveVersion::live12, path, 120);
            // ADD_FAILURE records the problem and goes on, so the file check below and the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const ALSMerger::MergeError& e) {
            EXPECT_EQ(e.kind(), ALSMerger::MergeError::Kind::badDocument);
            EXPECT_EQ(e.description(), QStringLiteral("A song file was not a readable Live set."));
        }
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(ClickOnlyLender, RefusesToWriteOverItsTemplate)
{
    QTemporaryDir dir;
    const QString templatePath = writeTemplate(dir.filePath("Template.als"), true);
    const std::optional<QByteArray> before = tressom::readFile(templatePath);
    EXPECT_THROW(ClickOnlyLender::build(templatePath, 4, 4, 4, LiveVersion::live12, templatePath, 120),
        ArrangementRenderer::RenderError);
    // The same file under another spelling must be recognised too, so comparing the two paths as
    // plain text would not be enough.
    EXPECT_THROW(ClickOnlyLender::build(templatePath, 4, 4, 4, LiveVersion::live12, dir.filePath("./Template.als"), 120),
        ArrangementRenderer::RenderError);
    EXPECT_EQ(tressom::readFile(templatePath), before);
}

} // namespace
