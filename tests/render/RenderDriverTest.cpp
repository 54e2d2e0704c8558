/*
 * Runs the render as a whole: a plan is made for a set, the set is rewritten along it, and the
 * result is examined lane by lane. The first test inserts a click loop into the Mercy song, writes
 * a new file and reads it back, so clips, fades, automation and locators must all agree on the
 * same 18 added beats. The second rewrites a loaded document with a plan that changes nothing and
 * compares clips before and after. The third covers the rules for the output path and for the
 * set's next Id.
 */
#include "render/RenderDriver.h"

#include "document/ALSDocument.h"
#include "document/SectionSplice.h"
#include "render/CopiedElements.h"
#include "render/SongPlan.h"
#include "document/ElementIds.h"
#include "foundation/Numbers.h"
#include "support/RenderedTracks.h"
#include "support/LiveSetBuilder.h"
#include "support/MercySong.h"
#include "support/MergeInvariants.h"
#include "support/SavedSetChecks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;

namespace {

using testsupport::clipsOf;
using testsupport::spanOf;
using testsupport::trackNamed;

// Each marker becomes "seconds/beats" in the file's own number text, with "?" for a missing
// attribute.
std::vector<std::string> markers(const XMLElement& clip)
{
    std::vector<std::string> out;
    for (const XMLElement& m : clip.element("WarpMarkers").children("WarpMarker"))
        out.push_back(m.attributeValue("SecTime").value_or("?") + "/" + m.attributeValue("BeatTime").value_or("?"));
    return out;
}

// A file that can't be opened gives empty bytes.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(RenderDriver, MercyAlongArrangementI)
{
    QTemporaryDir dir;
    const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
    // Kept to prove below that the render leaves its source file unchanged.
    const QByteArray source = fileBytes(mercy.setPath);
    const Plan plan = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), testsupport::mercyArrangementI(), false);
    const QString out = dir.filePath("Mercy [Live].als");

    renderFile(mercy.setPath, out, plan);

    EXPECT_EQ(fileBytes(mercy.setPath), source);
    EXPECT_EQ(testsupport::setFileFindings(out), "");
    EXPECT_EQ(testsupport::mergeInvariantFindings(out), "");
    ALSDocument doc(out);

    const std::vector<XMLElement> gtr = clipsOf(doc, "Gtr");
    // The loop takes beats 48-66, 6 for the count-in and 12 for the Vamp, so the clip is split
    // there and its second half moves from 48-96 to 66-114.
    ASSERT_EQ(gtr.size(), 2u);
    EXPECT_EQ(spanOf(gtr[0]), "0-48.0");
    // The click loop's gap fade: the plan gives a loop 1 beat before and 0.125 after.
    EXPECT_EQ(gtr[0].value("Fades/FadeOutLength"), "1.0");
    EXPECT_EQ(spanOf(gtr[1]), "66.0-114.0");
    // The second half counts its loop from its own start, 0 to 48, and its warp markers have to
    // shift with it.
    EXPECT_EQ(gtr[1].value("Loop/LoopStart"), "0");
    EXPECT_EQ(gtr[1].value("Loop/LoopEnd"), "48.0");
    EXPECT_EQ(gtr[1].value("Fades/FadeInLength"), "0.125");
    EXPECT_EQ(gtr[1].value("Fades/CrossfadeInState"), "0");
    // Both halves come from one clip, so one of them needs a new Id.
    EXPECT_NE(gtr[1].attributeValue("Id"), gtr[0].attributeValue("Id"));
    gtr[1].forEachElement([](const XMLElement& e) {
        if (e.is("LomId") || e.is("LomIdView"))
            EXPECT_EQ(e.attributeValue("Value"), "0");
    });
    // The marker beats are moved down by 48. At 120 BPM the split at source beat 48 is second 24,
    // which becomes beat 0; the recording's start becomes -48 and second 48, source beat 96,
    // becomes 48.
    EXPECT_EQ(markers(gtr[1]), (std::vector<std::string> { "0/-48.0", "24.0/0", "48/48.0" })) << "copy markers";

    const std::vector<XMLElement> keys = clipsOf(doc, "Keys");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].value("Fades/FadeOutLength"), "0.5");
    EXPECT_EQ(keys[1].value("Fades/FadeInLength"), "0.0625");

    std::vector<std::string> click;
    for (const XMLElement& c : clipsOf(doc, "CLICK"))
        click.push_back(spanOf(c) + " " + c.value("Name").value_or("?"));
    // One click clip covers count-in and loop together, 48-66.
    EXPECT_EQ(click, (std::vector<std::string> { "0-48.0 4/4 Acc", "48-66 6/8 Acc", "66.0-114.0 4/4 Acc" }));
    EXPECT_EQ(clipsOf(doc, "CLICK")[1].value("Color"), "13");
    // One bar of 6/8 is 3 beats long, so the clip repeats that bar six times over its 18 beats.
    EXPECT_EQ(clipsOf(doc, "CLICK")[1].value("Loop/LoopEnd"), "3");

    std::vector<std::string> sections;
    for (const XMLElement& c : clipsOf(doc, "SECTIONS +CC"))
        sections.push_back(spanOf(c) + " " + c.value("Name").value_or("?"));
    // The click loop and its count-in get SECTIONS clips of their own, named with AbleSet's flags.
    EXPECT_EQ(sections,
        (std::vector<std::string> { "0-16 Intro", "16-48 Verse", "48.0-54.0 COUNT-IN", "54.0-66.0 Vamp +LOOP",
            "66.0-98.0 Chorus {2x}", "98.0-114.0 Outro" }));

    // Unlike a list of timed events alone, this includes the initial event at -63072000.
    auto events = [&](const char* parameter) {
        std::vector<std::string> out;
        for (const XMLElement& e : SectionSplice::masterEnvelopeEvents(doc.root(), parameter))
            out.push_back(e.attributeValue("Time").value_or("?") + "=" + e.attributeValue("Value").value_or("?"));
        return out;
    };
    // Both lanes step at 48 and back at 66, the two edges of the inserted bars, with the old value
    // written before the new one at each. The meter value 302 is 6/8 and 201 is 4/4.
    EXPECT_EQ(events("Tempo"),
        (std::vector<std::string> { "-63072000=120", "48.0=120", "48.0=90.0", "66.0=90.0", "66.0=120" }));
    EXPECT_EQ(events("TimeSignature"),
        (std::vector<std::string> { "-63072000=201", "48.0=201", "48.0=302", "66.0=302", "66.0=201" }));

    // Ids run from 0 in the order of time. Everything after the loop moves by 18 beats, so the end
    // of the song goes from 96 to 114.
    std::vector<std::string> locators;
    for (const XMLElement& l : doc.liveSet().element("Locators/Locators").children("Locator"))
        locators.push_back(l.attributeValue("Id").value_or("?") + " " + l.value("Time").value_or("?") + " "
            + l.value("Name").value_or("?"));
    EXPECT_EQ(locators,
        (std::vector<std::string> { "0 0 Mercy {Band / Key: Amaj}", "1 16 > VERSE", "2 48 > COUNT-IN", "3 54 > VAMP +LOOP",
            "4 66 > CHORUS {2x}", "5 98 > OUTRO", "6 114 SONG END" }));
}

TEST(RenderDriver, TheIdentityPlanLeavesEveryClipAsItWas)
{
    QTemporaryDir dir;
    const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
    // Each section once and in the song's own order, which makes the plan an identity.
    std::vector<TemplateSongBuilder::ArrangedSection> sections(4);
    for (int64_t i = 0; i < 4; ++i)
        sections[size_t(i)].mapIndex = i;
    const Plan plan = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), sections, false);
    ALSDocument doc(mercy.setPath);
    // Guide callouts are taken off their lane and laid again as fresh clips (new Ids, numbers
    // in the render's own form): they must come back at the same places, saying the same cues.
    const auto clipText = [](const XMLElement& track, const XMLElement& c) {
        if (track.value("Name/EffectiveName") != "+GUIDE")
            return xmlTextOf(c);
        // The note keys of a callout are part of its text, so a cue with the right name but other
        // notes would be noticed.
        std::string keys;
        for (const XMLElement& k : c.descendants("MidiKey"))
            keys += " " + k.attributeValue("Value").value_or("?");
        // Parsing makes "12" and "12.0" equal; a missing or unreadable number becomes -1.
        const auto number = [&](const char* child) { return tressom::parseDouble(c.value(child).value_or("")).value_or(-1); };
        return std::to_string(number("CurrentStart")) + "-" + std::to_string(number("CurrentEnd")) + " "
            + c.value("Name").value_or("?") + keys;
    };
    // Has to be filled before the rewrite, which changes this same document. The lists are matched
    // by position afterwards, so the tracks must keep their number and order.
    std::vector<std::vector<std::string>> before;
    for (const XMLElement& track : SectionSplice::trackElements(doc.root())) {
        before.emplace_back();
        for (const XMLElement& c : SectionSplice::arrangementClips(track))
            before.back().push_back(clipText(track, c));
    }

    rewriteDocument(plan, doc.root(), TempoMap::read(mercy.setPath, 120));

    size_t i = 0;
    for (const XMLElement& track : SectionSplice::trackElements(doc.root())) {
        std::vector<std::string> after;
        for (const XMLElement& c : SectionSplice::arrangementClips(track))
            after.push_back(clipText(track, c));
        const std::string name = track.value("Name/EffectiveName").value_or("");
        const std::vector<std::string>& expected = before[i++];
        // The size check makes index 1 valid; with another number of clips the comparison below
        // fails and shows the lane.
        if (name == "Lyrics +LYRICS" && after.size() == 3) {
            // The pickup into the chorus leaves its lane before the rewrite and comes back as a
            // fresh copy at its place: the one clip that differs.
            EXPECT_EQ(spanOf(SectionSplice::arrangementClips(track)[1]), "46.0-49.0");
            // The fresh copy was checked by its span, so its old text is put in and the other
            // clips can still be compared as a whole lane.
            after[1] = expected[1];
        }
        EXPECT_EQ(after, expected) << name;
    }
    EXPECT_EQ(testsupport::savedSetFindings(doc, dir.filePath("out.als")), "");
}

TEST(RenderDriver, GuardsOfTheWorkFile)
{
    QTemporaryDir dir;
    // With a next Id of 1, the set's own elements are already past the promise, so the render has
    // to raise it.
    testsupport::LiveSetBuilder b;
    // A promise below the Ids the render writes.
    b.nextPointeeId(1).tempoEvent(8, 100);
    b.locator(0, "Song {Band}").locator(32, "SONG END");
    b.audio("Gtr").withClip(testsupport::ClipSpec::at(0, 32));
    const QString source = b.write(dir.filePath("Song.als"));
    const QByteArray bytes = fileBytes(source);
    // Written by hand: the two halves of a 32-beat song change places, which makes the render
    // write new tempo events.
    Plan plan;
    plan.segments = { { 16, 32, 0 }, { 0, 16, 16 } };
    plan.outputEnd = 32;
    plan.sourceEnd = 32;

    // Writing over the source is refused, also when the same file is spelled with "./", which a
    // plain comparison of the two path texts would miss. The bytes are compared afterwards to show
    // that the refusal comes before anything is written.
    EXPECT_THROW(renderFile(source, source, plan), RenderError);
    EXPECT_THROW(renderFile(source, dir.filePath("./Song.als"), plan), RenderError);
    EXPECT_EQ(fileBytes(source), bytes);

    const QString out = dir.filePath("out.als");
    renderFile(source, out, plan);
    ALSDocument doc(out);
    // A missing or unreadable value becomes 0 and fails the next check.
    const int64_t next = tressom::parseInt64(doc.liveSet().value("NextPointeeId").value_or("")).value_or(0);
    // The next Id has to lie above every Id in use, so that elements added later can't collide
    // with existing ones.
    EXPECT_GT(next, ALSMerger::highestId(doc.root()));
    EXPECT_EQ(testsupport::setFileFindings(out), "");
}

} // namespace
