// Shows built over generated songs shaped like the ways a show used to sound wrong: effect
// returns with and without a return plan, audio past a song's last locator, a SONG END before the
// music ends, a cut section holding a looped audio clip and a MIDI clip, a repeated section, and a
// song linked right on from one whose last section stands at its end. Each show plays its songs
// as they play alone; broken back by hand, the playback check finds exactly what was broken.
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "document/SetItem.h"
#include "document/SetlistRegions.h"
#include "setbuild/SetTemplate.h"
#include "setbuild/SetlistBuilder.h"
#include "support/GeneratedSong.h"
#include "support/PlaybackEquivalence.h"
#include "support/TrackLookups.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using TemplateSongBuilder::ArrangedSection;
using testsupport::GeneratedSong;
using testsupport::GeneratedSongOptions;

// The transition says how this song follows the one before it. An empty arrangement leaves the
// song as it was written; otherwise its numbers index the song's sections in playing order, and a
// number may come twice.
struct ShowSong {
    GeneratedSongOptions options;
    SongTransition transition = SongTransition::gap(1);
    std::vector<int64_t> arrangement;
};

// One row of the test: the songs, how to build them, how to break the built set and what the break
// must bring up. The rows in shows() fill it by position, so a field put in the middle shifts
// them.
struct Show {
    const char* what;
    std::vector<ShowSong> songs;
    bool plan = false;
    bool onTemplate = false;
    // Edits the built set the way a wrong build would have left it.
    std::function<void(ALSDocument&)> breakIt;
    // Compared whole with what the check finds on the broken set, so wording, order and number
    // count: one finding too many fails as surely as one too few.
    std::vector<std::string> findings;
    // What else the built set and its report must show.
    std::function<void(const ALSDocument&, const SetlistBuilder::Report&)> check;
};

double number(const std::optional<std::string>& text)
{
    // A missing value counts as beat 0, while text that does not begin with a number makes
    // std::stod throw.
    return text ? std::stod(*text) : 0;
}

// The arrangement clips of the tracks of that name, in track order.
std::vector<XMLElement> clipsOf(ALSDocument& set, const std::string& track)
{
    std::vector<XMLElement> out;
    // The clips are strung together across tracks, so an index counts on from one song into the
    // next: [1] may be the second clip of the first track or the first clip of the second.
    for (const XMLElement& t : testsupport::tracksNamed(set, track))
        for (const XMLElement& c : t.arrangerEvents().childElements())
            out.push_back(c);
    return out;
}

// Moves a clip's end by `beats`.
void lengthen(XMLElement clip, double beats)
{
    // The element is a handle into the document, so taking it by value still edits the set. Only
    // the end moves; the start and the loop stay as they were.
    clip.setValue("CurrentEnd", std::to_string(number(clip.value("CurrentEnd")) + beats));
}

// The song's track of that name among the tracks of that name (song order).
XMLElement nth(ALSDocument& set, const std::string& name, size_t n)
{
    const std::vector<XMLElement> tracks = testsupport::tracksNamed(set, name);
    // Too few tracks give an empty element, which onSendsOnly turns into a test failure.
    return n < tracks.size() ? tracks[n] : XMLElement();
}

// A track heard only through its sends: Sends Only, the sends at these levels.
void onSendsOnly(XMLElement track, const std::vector<std::string>& levels)
{
    // An ASSERT leaves only this helper, not the test that called it. The set then stays unbroken,
    // and the comparison of findings fails as well.
    ASSERT_TRUE(track);
    XMLElement routing = track.firstDescendant("AudioOutputRouting");
    routing.setValue("Target", "AudioOut/None");
    routing.setValue("UpperDisplayString", "Sends Only");
    const std::vector<XMLElement> holders = track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder");
    // One level per send, in the order of the holders. This comes before the loop because the loop
    // indexes the holders by the count of levels.
    ASSERT_EQ(holders.size(), levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        holders[i].element("Send/Manual").setAttribute("Value", levels[i]);
}

// The return plan the application builds by default: one final per return name, each song's
// returns to the final of their name.
ALSMerger::ReturnPlan defaultPlan(const std::vector<GeneratedSong>& songs)
{
    ALSMerger::ReturnPlan plan;
    for (size_t s = 0; s < songs.size(); ++s) {
        const std::unique_ptr<ALSDocument> set = ALSDocument::load(songs[s].set);
        // Counts the returns within one song, so it starts again at 0 for each set.
        int64_t local = 0;
        for (const XMLElement& r : set->liveSet().firstChild("Tracks").children("ReturnTrack")) {
            const QString name = QString::fromStdString(r.value("Name/EffectiveName").value_or("Return"));
            auto final = std::find_if(plan.finals.begin(), plan.finals.end(), [&](const auto& f) { return f.name == name; });
            // insert may move the vector's storage, so the iterator is taken afresh from its
            // result before an index is worked out from it. If song 0 has returns A and B, they
            // become finals 0 and 1; song 1 with B and C then maps its 0 to 1 and its 1 to a new
            // final 2.
            if (final == plan.finals.end())
                final = plan.finals.insert(plan.finals.end(), { name, QStringLiteral("AudioOut/Main"), -1 });
            plan.map[int64_t(s)].insert(local++, int64_t(final - plan.finals.begin()));
        }
    }
    return plan;
}

GeneratedSongOptions effectReturns(bool groups)
{
    GeneratedSongOptions o;
    o.effectReturns = true;
    o.groups = groups;
    return o;
}

// Locators at the sections' starts and at the song's end, named by `last` there.
GeneratedSongOptions endingIn(const std::string& last)
{
    GeneratedSongOptions o;
    // With the generated marks off, the four locators below are the only ones, so the name at beat
    // 64 alone decides what stands at the song's end.
    o.marks = GeneratedSongOptions::Marks::none;
    o.extraLocators = { { 0, "Intro" }, { 16, "Verse" }, { 32, "Bridge" }, { 64, last } };
    return o;
}

GeneratedSongOptions withRide()
{
    GeneratedSongOptions o;
    o.ride = true;
    // Four bars a section: Intro is bars 1 to 4, Hook 5 to 8, Verse 9 to 12 and Outro 13 to 16.
    // The arrangements index them from 0, so { 0, 2, 3 } leaves out the Hook.
    o.sections = { { "Intro", 4 }, { "Hook", 4 }, { "Verse", 4 }, { "Outro", 4 } };
    return o;
}

// The edits are measured in beats and the findings in bars of 4 beats. Where the next song is
// linked right on, a clip lengthened by 16 therefore plays 4 bars into it, and one lengthened by 8
// plays 2.
std::vector<Show> shows()
{
    GeneratedSongOptions pastLastLocator;
    pastLastLocator.marks = GeneratedSongOptions::Marks::sectionsOnly;
    GeneratedSongOptions earlyEnd;
    earlyEnd.marks = GeneratedSongOptions::Marks::none;
    // SONG END at beat 32 closes the song after 8 bars though its music goes on to bar 16, which
    // is why the expected warning names bars 9–16.
    earlyEnd.extraLocators = { { 0, "Intro" }, { 16, "Verse" }, { 32, "SONG END" } };
    return {
        { "effect returns without a return plan", { { effectReturns(true) }, { effectReturns(false) } }, false, false,
            [](ALSDocument& set) { onSendsOnly(nth(set, "Guitar", 1), { "1", "1" }); },
            { "song 2, track Guitar: heard only through Delay and Reverb; dry in its own set" } },
        { "effect returns with the default return plan", { { effectReturns(true) }, { effectReturns(false) } }, true, false,
            [](ALSDocument& set) { onSendsOnly(nth(set, "Guitar", 1), { "0.5", testsupport::kSendOff }); },
            { "song 2, track Guitar: heard only through Reverb; dry in its own set" },
            [](const ALSDocument& set, const SetlistBuilder::Report&) {
                // Each final return holds the effect of the returns it stands for.
                const std::vector<XMLElement> returns = set.liveSet().firstChild("Tracks").children("ReturnTrack");
                // The plan gathers returns by name, so two finals serve the returns of both songs.
                ASSERT_EQ(returns.size(), 2u);
                for (const XMLElement& r : returns) {
                    const std::vector<XMLElement> devices = r.element("DeviceChain/DeviceChain/Devices").childElements();
                    ASSERT_EQ(devices.size(), 1u);
                    // The device's element name must be the return's own name. The "?" makes a
                    // return without a name fail here.
                    EXPECT_EQ(devices[0].name(), r.value("Name/EffectiveName").value_or("?"));
                }
            } },
        { "audio past the last locator", { { pastLastLocator }, { {} } }, false, false,
            [](ALSDocument& set) { lengthen(clipsOf(set, "Bass")[1], 8); }, { "song 1, Bass: plays 1 bar into song 2" },
            [](const ALSDocument& set, const SetlistBuilder::Report&) {
                const std::vector<SetlistRegions::Region> regions = SetlistRegions::read(set.root());
                ASSERT_EQ(regions.size(), 2u);
                EXPECT_EQ(regions[0].endBeat, 64);
                // The song's 16 bars end at 64 and the one-bar gap adds 4. The Bass clip
                // lengthened by 8 then reaches 72, 4 beats past this start, hence the finding of 1
                // bar.
                EXPECT_EQ(regions[1].startBeat, 68);
            } },
        { "a SONG END before the music ends", { { {} }, { earlyEnd }, { {}, SongTransition::autoLink() } }, false, true,
            [](ALSDocument& set) { lengthen(clipsOf(set, "Guitar")[1], 16); }, { "song 2, Guitar: plays 4 bars into song 3" },
            [](const ALSDocument&, const SetlistBuilder::Report& report) {
                EXPECT_TRUE(report.arrangementWarnings.contains(QStringLiteral("Two: its music runs on past its SONG END; bars 9–16 cut there")))
                    << report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();
            } },
        { "a cut section with a looped audio clip and a MIDI clip", { { {} }, { withRide(), SongTransition::gap(1), { 0, 2, 3 } } }, false, true,
            [](ALSDocument& set) {
                // 16 beats carry the clip on over the four bars where the Hook stood, so the
                // finding counts in bars of the song alone, 5 to 8, and not in bars of the show.
                lengthen(clipsOf(set, "Ride").front(), 16);
                lengthen(clipsOf(set, "Vinyl").front(), 16);
            },
            { "song 2, track Ride: sounds in the cut Hook from bar 5 to bar 8", "song 2, track Vinyl: sounds in the cut Hook from bar 5 to bar 8" } },
        { "a repeated section", { { {} }, { withRide(), SongTransition::gap(1), { 0, 1, 0, 2, 3 } } }, false, true,
            [](ALSDocument& set) {
                // Song two comes in at 68, which puts its Intro at 68, the Hook at 84 and the
                // repeated Intro at 100; the bound of 90 leaves the first two alone. The repeat is
                // bars 9 to 12 of the song as arranged, so 8 more beats sound in bars 13 and 14.
                for (XMLElement c : clipsOf(set, "Ride"))
                    if (number(c.value("CurrentStart")) > 90)
                        lengthen(c, 8);
            },
            { "song 2, track Ride: sounds with Hook out of its place from bar 13 to bar 14" } },
        { "a song linked right on from one ending in a named section", { { endingIn("CHORUS2") }, { {}, SongTransition::autoLink() } },
            false, true, [](ALSDocument& set) { lengthen(clipsOf(set, "Drums").front(), 8); }, { "song 1, Drums: plays 2 bars into song 2" },
            [](const ALSDocument& set, const SetlistBuilder::Report&) {
                // Song two opens with its own first section, clip and locator alike.
                for (const XMLElement& l : set.liveSet().element("Locators/Locators").children("Locator"))
                    if (number(l.value("Time")) >= 64)
                        EXPECT_EQ(l.value("Name").value_or("").find("CHORUS2"), std::string::npos) << l.value("Name").value_or("");
                bool opening = false;
                for (const XMLElement& c : testsupport::trackNamed(set, "SECTIONS +CC").arrangerEvents().childElements())
                    if (number(c.value("CurrentStart")) == 64) {
                        EXPECT_EQ(c.value("Name"), std::optional<std::string>("INTRO"));
                        opening = true;
                    } else if (number(c.value("CurrentStart")) < 64) {
                        // Clips of song one may end at 64 but not reach over it; the small margin
                        // takes up rounding.
                        EXPECT_LT(number(c.value("CurrentEnd")), 64 + 1e-6) << c.value("Name").value_or("");
                    }
                // Without this, a set with no clip at 64 would get through the loop unnoticed.
                EXPECT_TRUE(opening);
            } },
    };
}

class CaseShows : public ::testing::TestWithParam<Show> {};

} // namespace

// Runs the playback check twice: on the set as built, which must give nothing, and on the broken
// copy, which must give the row's findings. The empty first result is what ties the later findings
// to the break alone.
TEST_P(CaseShows, PlayTheirSongsAndShowWhatWasBroken)
{
    const Show& show = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.filePath(QStringLiteral("Songs"));
    // Taken by position, so a show can hold up to three songs. The expected warnings use these
    // names, as in "Two: its music runs on".
    const QStringList names { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three") };
    std::vector<GeneratedSong> songs;
    std::vector<SetItem> items;
    for (size_t i = 0; i < show.songs.size(); ++i) {
        songs.push_back(testsupport::writeGeneratedSong(folder, names[int(i)], show.songs[i].options));
        std::vector<ArrangedSection> sections;
        for (int64_t index : show.songs[i].arrangement) {
            ArrangedSection s;
            s.mapIndex = index;
            sections.push_back(s);
        }
        items.emplace_back(Song(QUrl::fromLocalFile(songs.back().set), names[int(i)], names[int(i)], QString()), 0,
            show.songs[i].transition, QString(), sections, false, std::nullopt);
    }
    const std::optional<QString> templatePath
        = show.onTemplate ? std::optional<QString>(SetTemplate::bundledTemplateURL(LiveVersion::live12)) : std::nullopt;
    const QString output = tmp.filePath(QStringLiteral("Show/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const MergeOptions options(QString(), OutputRouting::standard(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {},
        {}, templatePath, {}, {}, false, false, true, false);
    const std::optional<ALSMerger::ReturnPlan> plan = show.plan ? std::optional(defaultPlan(songs)) : std::nullopt;
    const SetlistBuilder::Report report = SetlistBuilder::build(items, output, options, std::nullopt, tmp.filePath(QStringLiteral("Work")),
        LiveVersion::live12, {}, plan);

    playback::Choices choices;
    // songs and items were filled in one loop, so an index means the same song in both. The check
    // gets the same transition and sections as the build, and the section map from the song's
    // generator.
    for (size_t i = 0; i < items.size(); ++i) {
        playback::SongChoice song;
        song.set = songs[i].set;
        song.transition = items[i].transition;
        song.sections = items[i].sections;
        song.map = songs[i].map;
        choices.songs.push_back(song);
    }
    EXPECT_EQ(playback::checkEquivalence(output, choices).text(), "");
    std::unique_ptr<ALSDocument> built = ALSDocument::load(output);
    // This look comes before the break, since breakIt edits the same document in memory.
    if (show.check)
        show.check(*built, report);

    show.breakIt(*built);
    // Saved under another name beside the built set, which stays as the build left it.
    const QString broken = tmp.filePath(QStringLiteral("Show/Broken.als"));
    built->save(broken);
    EXPECT_EQ(playback::checkEquivalence(broken, choices).findings, show.findings);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseShows, ::testing::ValuesIn(shows()), [](const ::testing::TestParamInfo<Show>& info) {
    std::string name;
    bool upper = true;
    // Test names take letters, digits and underscores, so other characters drop out and the next
    // letter is raised: "a SONG END before the music ends" becomes ASONGENDBeforeTheMusicEnds. Two
    // rows must not come out with the same name.
    for (const char* c = info.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
});
