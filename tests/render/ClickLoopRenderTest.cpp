/*
 * Renders click loops from small lender songs written to a temporary folder and checks both the
 * returned plan and the set read back from disk. A loop section goes into renderClickLoop with a
 * lender path, an output path and a name; the output is then opened as a document, and its tracks,
 * clips and locators are compared as text. The lenders differ in what they can lend: a full song,
 * a lyric lane, MIDI stems alone, nothing, or a click among the stems. The last test covers the
 * label text without any file.
 */
#include "render/ClickLoopRender.h"

#include "document/ALSDocument.h"
#include "document/SectionSplice.h"
#include "support/LiveSetBuilder.h"
#include "support/MercySong.h"
#include "support/MergeInvariants.h"
#include "support/RenderPlanText.h"
#include "support/RenderedTracks.h"
#include "support/SavedSetChecks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

// A 6/8 bar is 3 quarter beats, so the 2 count-in bars fill beats 0 to 6 and the 4 loop bars fill
// 6 to 18. The blanks around the key matter: the plan must give it back as plain E.
TemplateSongBuilder::ArrangedSection vamp()
{
    TemplateSongBuilder::ArrangedSection loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(4);
    loop.clickLoopNumerator = 6;
    loop.clickLoopDenominator = 8;
    loop.clickLoopCountIn = true;
    loop.clickLoopCountInBars = 2;
    loop.clickLoopBPM = 90;
    loop.clickLoopKey = QStringLiteral(" E ");
    loop.clickLoopName = QStringLiteral("Vamp");
    return loop;
}

// "Name [in group name]" per track, in set order.
std::vector<std::string> layout(const ALSDocument& doc)
{
    std::map<std::string, std::string> groupNames;
    // Group names are gathered in a pass of their own, so the second pass can name a track's group
    // wherever that group stands in the list. A group id without an entry is printed as it is.
    for (const XMLElement& t : doc.liveSet().firstChild("Tracks").children("GroupTrack"))
        groupNames[t.attributeValue("Id").value_or("")] = t.value("Name/EffectiveName").value_or("");
    std::vector<std::string> out;
    for (const XMLElement& t : doc.liveSet().firstChild("Tracks").childElements()) {
        std::string line = t.value("Name/EffectiveName").value_or("?");
        const std::string group = trackGroupId(t);
        if (group != "-1")
            line += " [in " + (groupNames.contains(group) ? groupNames[group] : group) + "]";
        out.push_back(line);
    }
    return out;
}

using testsupport::trackNamed;

TEST(ClickLoopRender, MercyLendsAVamp)
{
    QTemporaryDir dir;
    const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
    const QString out = dir.filePath("Vamp [click loop 1].als");

    const Plan plan = renderClickLoop(mercy.setPath, out, vamp(), QStringLiteral("Vamp"));

    // The comparison stops after 40 characters, inside the first placed name. The lent window 78
    // to 96 is 18 beats long, as are 6 bars of 6/8, and it lands at output beat 0.
    EXPECT_EQ(testsupport::planText(plan).substr(0, 40), "segs=[(78,96)@0 c 90 6/8] placed=[COUNT-");
    ASSERT_EQ(plan.placed.size(), 2u);
    EXPECT_EQ(plan.placed[0].beat, 0);
    EXPECT_EQ(plan.placed[1].beat, 6);
    EXPECT_EQ(plan.outputEnd, 18);
    EXPECT_EQ(plan.titleKey, QStringLiteral("E"));
    EXPECT_EQ(testsupport::setFileFindings(out), "");
    EXPECT_EQ(testsupport::mergeInvariantFindings(out), "");

    ALSDocument doc(out);
    const std::vector<std::string> tracks = layout(doc);
    EXPECT_EQ(std::count(tracks.begin(), tracks.end(), "Vamp [in Vamp]"), 1) << ::testing::PrintToString(tracks);
    EXPECT_EQ(std::count(tracks.begin(), tracks.end(), "Vamp"), 1) << ::testing::PrintToString(tracks);
    // With position 0, rfind can match only at the very start, so a track may hold one of these
    // words later in its name but not begin with it.
    for (const char* gone : { "Guitars", "Gtr", "Keys", "Band" })
        for (const std::string& t : tracks)
            EXPECT_EQ(t.rfind(gone, 0), std::string::npos) << gone;
    const XMLElement placeholder = trackNamed(doc, "Vamp");
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder.is("GroupTrack"));
    for (const XMLElement& t : doc.liveSet().firstChild("Tracks").children("AudioTrack"))
        if (t.value("Name/EffectiveName") == "Vamp") {
            // The stem left in the group is a mere placeholder: no arrangement clips, and no audio
            // clip anywhere else inside the track either.
            EXPECT_TRUE(SectionSplice::arrangementClips(t).empty());
            EXPECT_TRUE(t.descendants("AudioClip").empty());
        }

    // One clip spans count-in and loop together instead of being split at beat 6, where the loop
    // proper starts.
    const std::vector<XMLElement> click = SectionSplice::arrangementClips(trackNamed(doc, "CLICK"));
    ASSERT_EQ(click.size(), 1u);
    EXPECT_EQ(click[0].value("Name"), "6/8 Acc");
    EXPECT_EQ(click[0].value("CurrentStart"), "0");
    EXPECT_EQ(click[0].value("CurrentEnd"), "18");

    std::vector<std::string> locators;
    for (const XMLElement& l : doc.liveSet().element("Locators/Locators").children("Locator"))
        locators.push_back(l.value("Time").value_or("?") + " " + l.value("Name").value_or("?"));
    EXPECT_EQ(locators, (std::vector<std::string> { "0 Vamp {Click loop / Key: E}", "6 > VAMP +LOOP", "18 SONG END" }));
}

// The lane starts inside the group that becomes the loop's placeholder. With loop lyrics it must
// come out to the top level, ahead of the group; without them it goes away with the other stems.
// In both runs the group keeps one stem.
TEST(ClickLoopRender, ALyricLaneWithLoopLyricsLeavesItsGroupWhole)
{
    QTemporaryDir dir;
    LiveSetBuilder b;
    b.nextPointeeId(100000);
    b.locator(0, "Song {Band}").locator(32, "SONG END");
    const int64_t band = b.group("Band").id;
    // A control lane too, so its clip lives on in the loop's window.
    b.midi("TEMPO +LYRICS", band).withClip(ClipSpec::at(28, 4));
    b.midi("Synth", band).withClip(ClipSpec::at(0, 32));
    ClipSpec section = ClipSpec::at(0, 32);
    section.name = "Verse";
    b.midi("SECTIONS +CC").withClip(section);
    const QString lender = b.write(dir.filePath("Song.als"));

    struct Case {
        bool lyrics;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { true, { "TEMPO +LYRICS", "Loop", "Loop [in Loop]", "SECTIONS +CC" } },
        { false, { "Loop", "Loop [in Loop]", "SECTIONS +CC" } },
    };
    for (const Case& c : cases) {
        TemplateSongBuilder::ArrangedSection loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(2);
        if (c.lyrics)
            loop.clickLoopLyrics = TemplateSongBuilder::LoopLyrics {};
        const QString out = dir.filePath(c.lyrics ? "with.als" : "without.als");
        const Plan plan = renderClickLoop(lender, out, loop, QStringLiteral("Loop"));
        EXPECT_EQ(testsupport::setFileFindings(out), "") << c.lyrics;
        EXPECT_EQ(testsupport::mergeInvariantFindings(out), "") << c.lyrics;
        ALSDocument doc(out);
        EXPECT_EQ(layout(doc), c.expected) << testsupport::planText(plan);
        // Once outside the group, the lane must send its output straight to the main track and not
        // to the group it left.
        if (c.lyrics)
            EXPECT_EQ(trackNamed(doc, "TEMPO +LYRICS").firstDescendant("AudioOutputRouting").value("Target"),
                "AudioOut/Main");
    }
}

// A lender without audio stems must still yield a group with one stem in it. Two refusals follow:
// a lender with no length, and an output path that is the lender itself.
TEST(ClickLoopRender, OtherLenders)
{
    QTemporaryDir dir;
    LiveSetBuilder midiOnly;
    midiOnly.nextPointeeId(100000);
    midiOnly.locator(0, "Song {Band}").locator(32, "SONG END");
    const int64_t band = midiOnly.group("Band").id;
    midiOnly.midi("Keys", band).withClip(ClipSpec::at(0, 32));
    midiOnly.midi("Pad", band);
    ClipSpec section = ClipSpec::at(0, 32);
    section.name = "Verse";
    midiOnly.midi("SECTIONS +CC").withClip(section);
    const QString lender = midiOnly.write(dir.filePath("Midi.als"));
    renderClickLoop(lender, dir.filePath("out.als"), TemplateSongBuilder::ArrangedSection::makeClickLoop(1), "Hold");
    ALSDocument doc(dir.filePath("out.als"));
    EXPECT_EQ(layout(doc), (std::vector<std::string> { "Hold", "Hold [in Hold]", "SECTIONS +CC" }));
    EXPECT_TRUE(trackNamed(doc, "Hold").is("GroupTrack"));
    EXPECT_EQ(testsupport::setFileFindings(dir.filePath("out.als")), "");

    LiveSetBuilder empty;
    empty.midi("SECTIONS +CC");
    const QString emptyLender = empty.write(dir.filePath("Empty.als"));
    try {
        renderClickLoop(emptyLender, dir.filePath("never.als"), TemplateSongBuilder::ArrangedSection::makeClickLoop(1), "X");
        FAIL() << "no error";
    } catch (const RenderError& e) {
        // A lender of no length: nothing to lend, and no card to blame.
        EXPECT_EQ(e.description(), QStringLiteral("the song has no default map"));
    }
    // A refused render must leave no file behind at its output path.
    EXPECT_FALSE(QFile::exists(dir.filePath("never.als")));
    EXPECT_THROW(renderClickLoop(lender, lender, TemplateSongBuilder::ArrangedSection::makeClickLoop(1), "X"), RenderError);
}

// A click kept among the stems (as a converted download keeps it) is what the loop plays: it
// leaves the group with its clips, and another stem stands in as the placeholder.
TEST(ClickLoopRender, AClickAmongTheStemsLeavesTheGroup)
{
    QTemporaryDir dir;
    LiveSetBuilder b;
    b.nextPointeeId(100000);
    b.locator(0, "Verse").locator(32, "SONG END");
    const int64_t band = b.group("Band").id;
    b.audio("Click", band).withClip(ClipSpec::at(0, 32));
    b.audio("Bass", band).withClip(ClipSpec::at(0, 32));
    const QString lender = b.write(dir.filePath("Download.als"));
    const QString out = dir.filePath("out.als");
    renderClickLoop(lender, out, TemplateSongBuilder::ArrangedSection::makeClickLoop(2), "Vamp");
    EXPECT_EQ(testsupport::setFileFindings(out), "");
    ALSDocument doc(out);
    EXPECT_EQ(layout(doc), (std::vector<std::string> { "Click", "Vamp", "Vamp [in Vamp]" }));
    std::vector<std::string> spans;
    for (const XMLElement& clip : SectionSplice::arrangementClips(trackNamed(doc, "Click")))
        spans.push_back(clip.value("CurrentStart").value_or("?") + "-" + clip.value("CurrentEnd").value_or("?"));
    // Two bars of 4 beats come out as two clips that meet at beat 4, so the click fills all 8
    // beats without a gap or an overlap.
    EXPECT_EQ(spans, (std::vector<std::string> { "0.0-4.0", "4.0-8.0" }));
}

// The key argument replaces a key inside the name's braces, so C gives way to Am, while tempo and
// time are taken over in the order they stand there. A blank key adds no key part, and braces in
// the wrong order add nothing.
TEST(ClickLoopRender, Labels)
{
    const struct {
        const char* key;
        const char* name;
        const char* label;
    } cases[] = {
        { "Am", "Vamp {Key: C / Tempo: 92 BPM / Time: 6/8}", "{Click loop / Key: Am / Tempo: 92 BPM / Time: 6/8}" },
        { "", "Vamp {Time: 7/8 / Tempo: 140}", "{Click loop / Time: 7/8 / Tempo: 140}" },
        { " ", "Vamp", "{Click loop}" },
        { "G", "Vamp } {", "{Click loop / Key: G}" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(clickLoopLabel(c.key, c.name), QString::fromUtf8(c.label)) << c.name;
}

} // namespace
