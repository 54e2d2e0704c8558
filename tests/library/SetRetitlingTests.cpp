// Retitling a built set: title locators rewritten after the settings, cards, tempo and meter,
// and the title lane kept in step.
#include "library/SetRetitling.h"

#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/StructureChecks.h"
#include "support/CardTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using SetTitles::SongRow;

const SongTitleFields allOn { true, true, true, true };

// Gives the names in document order, not by time: the locator at beat 32 was added last and is
// listed last. A missing name becomes an empty text, so positions in the list still match the
// locators.
std::vector<std::string> locatorNames(const ALSDocument& doc)
{
    std::vector<std::string> out;
    for (const XMLElement& l : doc.root().element("LiveSet/Locators/Locators").children("Locator"))
        out.push_back(l.value("Name").value_or(""));
    return out;
}

// Collects the MIDI clips of the whole set, not of one track; the sets here have clips in the
// title lane alone.
std::vector<std::string> clipNames(const ALSDocument& doc)
{
    std::vector<std::string> out;
    for (const XMLElement& c : doc.root().descendants("MidiClip"))
        out.push_back(c.value("Name").value_or(""));
    return out;
}

// The set most tests start from: the song Mercy at beats 0 and 96, a click loop at 64 between them
// and a section mark at 32. Both songs share a name, so only their order tells them apart.
testsupport::LiveSetBuilder mercySet()
{
    testsupport::LiveSetBuilder b;
    b.locator(0, "Mercy [red] #live {Band / Key: Amaj}");
    b.locator(64, "Vamp #x {Click loop / Key: E}");
    b.locator(96, "Mercy [green] #live {Band}");
    b.locator(32, ">Verse");
    auto& lane = b.midi("SONG TITLE");
    // Two clips start just before the second song at 96, one 0.0005 and the other 0.002 ahead, to
    // fall on either side of the tolerance for belonging to it.
    for (double start : { 0.0, 95.9995, 95.998 }) {
        testsupport::ClipSpec clip = testsupport::ClipSpec::at(start, 0.001);
        clip.name = "Mercy #live";
        lane.withClip(clip);
    }
    testsupport::ClipSpec colored = testsupport::ClipSpec::at(100, 4);
    colored.name = "Mercy [green]";
    lane.withClip(colored);
    // Tempo and meter both change at beat 96, so the second title must show other values than the
    // first. The meter value 201 comes out as 4/4 in the titles and 302 as 6/8.
    b.tempo(120).tempoEvent(96, 90).meter(201).meterEvent(96, 302).nextPointeeId(100000);
    return b;
}

const std::vector<SongRow> mercyRows { { "Mercy [red] #live", "Band", std::nullopt }, { "Mercy [red] #live", "Band", std::nullopt } };
// Keyed by the song's place in running order, counting from 0. The click loop is not counted, so 1
// is the Mercy at beat 96; its empty text takes the colour away.
const std::map<int64_t, QString> mercyColors { { 0, "blue" }, { 1, "" } };

TEST(SetRetitlingTest, RetitleMatchesSongsInRunningOrder)
{
    auto doc = mercySet().document();
    // Three names change: both songs and the click loop, which gains tempo and time. The section
    // mark is left alone. The colours come from the map, not from the "[red]" in the rows.
    EXPECT_EQ(SetTitles::retitle(doc->root(), allOn, mercyRows, true, {}, true, mercyColors), 3);
    EXPECT_EQ(locatorNames(*doc), (std::vector<std::string> {
                                      "Mercy [blue] #live {Band / Key: Amaj / Tempo: 120 BPM / Time: 4/4}",
                                      "Vamp #x {Click loop / Key: E / Tempo: 120 BPM / Time: 4/4}",
                                      "Mercy #live {Band / Tempo: 90 BPM / Time: 6/8}",
                                      ">Verse",
                                  }));
    // Tags stay: the lane is not touched.
    EXPECT_EQ(clipNames(*doc), (std::vector<std::string> { "Mercy #live", "Mercy #live", "Mercy #live", "Mercy [green]" }));
    // The same inputs again change nothing.
    EXPECT_EQ(SetTitles::retitle(doc->root(), allOn, mercyRows, true, {}, true, mercyColors), 0);
}

TEST(SetRetitlingTest, TagsOutOfTitlesAndLane)
{
    // The locators and clips are the full lists expected afterwards, so a case also fails when a
    // name that should have been left alone changes.
    struct Case {
        bool tagsInTitles;
        std::set<int64_t> untagged;
        bool laneMatchesTitle;
        std::vector<std::string> locators;
        std::vector<std::string> clips;
    };
    const Case cases[] = {
        { false, {}, true,
            { "Mercy [blue] {Band / Key: Amaj / Tempo: 120 BPM / Time: 4/4}", "Vamp #x {Click loop / Key: E / Tempo: 120 BPM / Time: 4/4}",
                "Mercy {Band / Tempo: 90 BPM / Time: 6/8}", ">Verse" },
            // The clip 0.0005 before the next title belongs to that song; 0.002 before lies in the loop's range.
            { "Mercy", "Mercy", "Mercy #live", "Mercy [green]" } },
        { true, { 1 }, true,
            { "Mercy [blue] #live {Band / Key: Amaj / Tempo: 120 BPM / Time: 4/4}", "Vamp #x {Click loop / Key: E / Tempo: 120 BPM / Time: 4/4}",
                "Mercy {Band / Tempo: 90 BPM / Time: 6/8}", ">Verse" },
            { "Mercy #live", "Mercy", "Mercy #live", "Mercy [green]" } },
        { false, {}, false,
            { "Mercy [blue] {Band / Key: Amaj / Tempo: 120 BPM / Time: 4/4}", "Vamp #x {Click loop / Key: E / Tempo: 120 BPM / Time: 4/4}",
                "Mercy {Band / Tempo: 90 BPM / Time: 6/8}", ">Verse" },
            { "Mercy #live", "Mercy #live", "Mercy #live", "Mercy [green]" } },
    };
    for (const Case& c : cases) {
        // Retitling edits the document in place, so each case needs a fresh one.
        auto doc = mercySet().document();
        SetTitles::retitle(doc->root(), allOn, mercyRows, c.tagsInTitles, c.untagged, c.laneMatchesTitle, mercyColors);
        EXPECT_EQ(locatorNames(*doc), c.locators);
        EXPECT_EQ(clipNames(*doc), c.clips);
    }
}

TEST(SetRetitlingTest, TempoMeterAndFields)
{
    // A tempo below 1 shows as 1; no meter lane shows no time; no song entries keep the parsed parts.
    testsupport::LiveSetBuilder slow;
    // With the tempo lane gone the title still shows a tempo, 120 BPM. "Live" is neither artist
    // nor key and is kept as a plain part.
    slow.locator(0, "Song {Band / Live}").withoutTempoLane();
    auto doc = slow.document();
    SetTitles::retitle(doc->root(), allOn, {}, true, {}, true, {});
    EXPECT_EQ(locatorNames(*doc)[0], "Song {Band / Live / Tempo: 120 BPM}");

    testsupport::LiveSetBuilder crawl;
    crawl.locator(0, "Song {Band}").tempo(0.5);
    doc = crawl.document();
    // Only the last field, the time, is off here, which leaves the tempo as the one part added.
    SetTitles::retitle(doc->root(), SongTitleFields { true, true, true, false }, {}, true, {}, true, {});
    EXPECT_EQ(locatorNames(*doc)[0], "Song {Band / Tempo: 1 BPM}");

    // Every field off: the first plain part is read as the artist and left out, pass after pass.
    testsupport::LiveSetBuilder off;
    off.locator(0, "Song {Band / Live}");
    doc = off.document();
    const SongTitleFields none { false, false, false, false };
    EXPECT_EQ(SetTitles::retitle(doc->root(), none, {}, true, {}, true, {}), 1);
    EXPECT_EQ(locatorNames(*doc)[0], "Song {Live}");
    EXPECT_EQ(SetTitles::retitle(doc->root(), none, {}, true, {}, true, {}), 1);
    EXPECT_EQ(locatorNames(*doc)[0], "Song {}");

    // No locators at all.
    testsupport::LiveSetBuilder bare;
    doc = bare.withoutInnerLocators().document();
    // With no locators there are no songs to match, so the rows and colours find nothing to act on
    // and the count is 0.
    EXPECT_EQ(SetTitles::retitle(doc->root(), allOn, mercyRows, false, {}, true, mercyColors), 0);
}

TEST(SetRetitlingTest, RetitleFileSavesOnlyOnChange)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = mercySet().write(tmp.filePath("Set.als"));
    EXPECT_EQ(SetTitles::retitleFile(path, allOn, mercyRows, true, {}, true, mercyColors), 3);
    // Reads the file from disk again, since a correct count alone would not show that the change
    // was saved.
    EXPECT_EQ(locatorNames(ALSDocument(path))[2], "Mercy #live {Band / Tempo: 90 BPM / Time: 6/8}");
    EXPECT_EQ(testsupport::fatalStructureFindings(path, LiveVersion::live12), "");
    EXPECT_EQ(testsupport::liveInvariantFindings(ALSDocument(path)), "");

    // Sets the file's time back a minute. A save of identical bytes would then show as a newer
    // time, even if it came within the same clock tick as the first write.
    testsupport::setTimeRelative(path, path, -60);
    const auto before = testsupport::fileTime(path);
    const QByteArray bytes = *tressom::readFile(path);
    EXPECT_EQ(SetTitles::retitleFile(path, allOn, mercyRows, true, {}, true, mercyColors), 0);
    EXPECT_EQ(*tressom::readFile(path), bytes);
    EXPECT_EQ(testsupport::fileTime(path), before);

    const QString broken = tmp.filePath("Broken.als");
    ASSERT_TRUE(tressom::writeFileAtomically(broken, "not a set"));
    // A file that cannot be read as a set gives an exception and not a count of 0, and its bytes
    // stay as they were.
    EXPECT_THROW(SetTitles::retitleFile(broken, allOn, {}, true, {}, true, {}), DocumentError);
    EXPECT_EQ(*tressom::readFile(broken), QByteArray("not a set"));
}

TEST(SetRetitlingTest, RecolorTitlesAndTags)
{
    auto doc = mercySet().document();
    // Two titles and the one lane clip that carries a colour; the click loop keeps its name.
    EXPECT_EQ(SetTitles::recolorTitles(doc->root(), QStringLiteral("Blue\u0001")), 3);
    EXPECT_EQ(locatorNames(*doc), (std::vector<std::string> { "Mercy [Blue] #live {Band / Key: Amaj}", "Vamp #x {Click loop / Key: E}",
                                      "Mercy [Blue] #live {Band}", ">Verse" }));
    EXPECT_EQ(clipNames(*doc), (std::vector<std::string> { "Mercy #live", "Mercy #live", "Mercy #live", "Mercy [Blue]" }));
    // No value means removing the colour. The same three names change again, as they are the ones
    // that carry one.
    EXPECT_EQ(SetTitles::recolorTitles(doc->root(), std::nullopt), 3);
    EXPECT_EQ(locatorNames(*doc)[0], "Mercy #live {Band / Key: Amaj}");

    // Tags onto untagged titles and lane clips; tags off takes them out.
    testsupport::LiveSetBuilder plain;
    // The second title has no song name, only a key; the tag then stands alone in front of the
    // braces.
    plain.locator(0, "Mercy {Band}").locator(8, "{Key: C}");
    testsupport::ClipSpec clip = testsupport::ClipSpec::at(0, 4);
    clip.name = "MERCY";
    // The lane is found under this name as well as under "SONG TITLE".
    plain.midi("Song Name").withClip(clip);
    doc = plain.document();
    // Three changes are two titles and one clip. The clip is written in capitals, and the added
    // tag follows it: "MERCY" becomes "MERCY #LIVE".
    EXPECT_EQ(SetTitles::applyTitleTags(doc->root(), true, { "live" }, true), 3);
    EXPECT_EQ(locatorNames(*doc), (std::vector<std::string> { "Mercy #live {Band}", "#live {Key: C}" }));
    EXPECT_EQ(clipNames(*doc), (std::vector<std::string> { "MERCY #LIVE" }));
    EXPECT_EQ(SetTitles::applyTitleTags(doc->root(), false, {}, false), 1);
    EXPECT_EQ(locatorNames(*doc)[0], "Mercy {Band}");
}

} // namespace
