// The lanes that follow a re-cut song's sections, end to end: "Mercy" rendered along arrangement I
// (Intro, Verse, the click loop "Vamp" of 4 bars of 6/8 at 90 BPM with 2 bars of count-in,
// Chorus, Outro).
#include "render/RenderDriver.h"

#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "document/SectionSplice.h"
#include "foundation/Numbers.h"
#include "render/SongPlan.h"
#include "support/RenderedTracks.h"
#include "support/MercySong.h"
#include "support/MergeInvariants.h"
#include "support/SavedSetChecks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;

namespace {

using testsupport::clipsOf;
using testsupport::trackNamed;

double number(const XMLElement& clip, const char* child)
{
    return tressom::parseDouble(clip.value(child).value_or("")).value_or(-1);
}

// "start-end NAME" with the numbers as read, so 12 and 12.0 print alike.
std::vector<std::string> laneText(const ALSDocument& doc, const std::string& track)
{
    std::vector<std::string> out;
    for (const XMLElement& c : clipsOf(doc, track))
        out.push_back(tressom::formatNumber(number(c, "CurrentStart")) + "-" + tressom::formatNumber(number(c, "CurrentEnd"))
            + " " + c.value("Name").value_or("?"));
    return out;
}

std::optional<XMLElement> clipStartingAt(const ALSDocument& doc, const std::string& track, double beat)
{
    for (const XMLElement& c : clipsOf(doc, track))
        if (std::abs(number(c, "CurrentStart") - beat) < 1e-6)
            return c;
    return std::nullopt;
}

class RenderGuideLanes : public ::testing::Test {
protected:
    // Renders Mercy along arrangement I after `editMap` has changed the card's map.
    QString render(const std::function<void(std::vector<TemplateSongBuilder::MapSection>&)>& editMap = {})
    {
        const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
        if (editMap) {
            TemplateSongBuilder::SongCard card;
            card.version = 12;
            card.songMap = testsupport::mercyMap();
            editMap(card.songMap);
            card.guidePads = testsupport::mercyPads();
            QFile file(mercy.cardPath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(card.encoded().value_or(QByteArray()));
        }
        const Plan plan = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), testsupport::mercyArrangementI(), false);
        const QString out = dir.filePath(QStringLiteral("Mercy [Live].als"));
        renderFile(mercy.setPath, out, plan);
        EXPECT_EQ(testsupport::setFileFindings(out), "");
        EXPECT_EQ(testsupport::mergeInvariantFindings(out), "");
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(RenderGuideLanes, MercyAlongArrangementI)
{
    const ALSDocument doc(render());

    // Callouts lead into their anchors: CHORUS is spoken before the count-in, not inside the loop.
    // The count-in of two 6/8 bars gets ONE and TWO over the first bar, then ONE … SIX.
    EXPECT_EQ(laneText(doc, "+GUIDE"),
        (std::vector<std::string> { "12-13 VERSE", "44-45 CHORUS", "48-48.5 ONE", "49.5-50 TWO", "51-51.5 ONE",
            "51.5-52 TWO", "52-52.5 THREE", "52.5-53 FOUR", "53-53.5 FIVE", "53.5-54 SIX", "94-95 OUTRO" }));

    // A click loop made on the card plays once: its name carries "+LOOP".
    EXPECT_EQ(laneText(doc, "SECTIONS +CC"),
        (std::vector<std::string> { "0-16 Intro", "16-48 Verse", "48-54 COUNT-IN", "54-66 Vamp +LOOP", "66-98 Chorus {2x}",
            "98-114 Outro" }));
    const std::vector<XMLElement> sections = clipsOf(doc, "SECTIONS +CC");
    EXPECT_EQ(sections[2].value("Color"), sections[1].value("Color"));
    EXPECT_EQ(sections[3].value("Color"), "13");

    const std::optional<XMLElement> tempo = clipStartingAt(doc, "TEMPO", 48);
    ASSERT_TRUE(tempo);
    EXPECT_EQ(tempo->value("Name"), "90 BPM");
    double lastBeat = -1e300;
    double lastSecond = -1e300;
    for (const XMLElement& m : tempo->descendants("WarpMarker")) {
        const double beat = tressom::parseDouble(m.attributeValue("BeatTime").value_or("")).value_or(-1e300);
        const double second = tressom::parseDouble(m.attributeValue("SecTime").value_or("")).value_or(-1e300);
        EXPECT_GT(beat, lastBeat);
        EXPECT_GT(second, lastSecond);
        lastBeat = beat;
        lastSecond = second;
    }
    const std::optional<XMLElement> meter = clipStartingAt(doc, "TIME SIG", 48);
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->value("Name"), "6/8");
    // Outside the loop the song's own clips keep their names.
    EXPECT_EQ(clipStartingAt(doc, "TEMPO", 0)->value("Name"), "120");
    EXPECT_EQ(clipStartingAt(doc, "TIME SIG", 66)->value("Name"), "4/4");

    std::vector<std::string> locators;
    for (const XMLElement& l : doc.liveSet().element("Locators/Locators").children("Locator"))
        locators.push_back(l.value("Time").value_or("?") + " " + l.value("Name").value_or("?"));
    EXPECT_EQ(locators,
        (std::vector<std::string> { "0 Mercy {Band / Key: Amaj}", "16 > VERSE", "48 > COUNT-IN", "54 > VAMP +LOOP",
            "66 > CHORUS {2x}", "98 > OUTRO", "114 SONG END" }));
}

TEST_F(RenderGuideLanes, ACardBeatThatDriftsFromTheSectionsClipStillLeadsTheCallout)
{
    const ALSDocument doc(render([](std::vector<TemplateSongBuilder::MapSection>& map) { map[2].beat = 47.9999999; }));

    const std::vector<std::string> guide = laneText(doc, "+GUIDE");
    EXPECT_NE(std::find(guide.begin(), guide.end(), "44-45 CHORUS"), guide.end()) << ::testing::PrintToString(guide);
}

} // namespace
