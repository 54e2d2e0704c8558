// The equivalence of a built set with its songs: a song merged alone plays as it does alone on
// every kind of base set, and a built set broken by hand shows exactly what was broken.
#include "document/ALSDocument.h"
#include "merger/MergeDriver.h"
#include "merger/TempoLanes.h"
#include "setbuild/SetTemplate.h"
#include "support/GeneratedSong.h"
#include "support/MergeRun.h"
#include "support/PlaybackEquivalence.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>

using namespace testsupport;
using ALSMerger::MergeRequest;
using ALSMerger::SongSpec;

namespace {

// firstSong leaves the request without a template and shipped takes the bundled one; the other
// three are built by ownTemplate.
enum class Base { firstSong, shipped, ownWithReturns, ownWithoutReturns, ownWithGroups };

struct AloneCase {
    const char* name;
    Base base;
    Spelling spelling;
    bool songGroups;
    bool songReturns;
};

// The 90 BPM differs from the tempos the tests here give their songs (100, 120 and 140), so a
// template tempo that leaked into a song would show as a finding.
LiveSetBuilder ownTemplate(Base base, Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(90);
    // With one return in the template, each of its tracks holds exactly one send, switched to the
    // off level. Adding a return here means adding a send to each track as well.
    if (base == Base::ownWithGroups) {
        const int64_t band = b.group("Band").routedTo("AudioOut/Main", "Main", "").withSends({ kSendOff }).id;
        b.audio("Drums", band).withSends({ kSendOff });
        b.returnTrack("Verb").withSends({ kSendOff });
    } else if (base == Base::ownWithReturns) {
        b.midi("SONG TITLE").withSends({ kSendOff });
        b.returnTrack("Verb").withSends({ kSendOff });
    } else {
        // Reached for ownWithoutReturns: with no return track there is nothing to send to, so the
        // track gets no sends.
        b.midi("SONG TITLE");
    }
    return b;
}

// The text holds notes as well as findings (a note's line starts with "note: "), so comparing it
// with "" demands that both are absent, and a failure prints what was found.
std::string findingsOf(const playback::Report& report)
{
    return report.text();
}

class SongAlone : public ::testing::TestWithParam<AloneCase> {};

} // namespace

TEST_P(SongAlone, PlaysAsItDoesAlone)
{
    const AloneCase& c = GetParam();
    MergeRun run(c.base == Base::shipped);
    GeneratedSongOptions options;
    options.spelling = c.spelling;
    options.groups = c.songGroups;
    options.returns = c.songReturns;
    // Two events on one beat make a jump instead of a ramp: at beat 32 the tempo steps from 120 to
    // 140, holds until beat 48 and steps back to 120.
    options.tempoEvents = { { 32, 120 }, { 32, 140 }, { 48, 140 }, { 48, 120 } };
    const GeneratedSong song = writeGeneratedSong(run.folder(), QStringLiteral("Alone"), options);

    MergeRequest r;
    // Set before the template is chosen, because the bundled template is looked up by this
    // version. It has to agree with the spelling the song was written in.
    r.liveVersion = c.spelling == Spelling::live11 ? LiveVersion::live11 : LiveVersion::live12;
    r.routing = OutputRouting::standard();
    r.songs.push_back(SongSpec(song.set, 0, QStringLiteral("Alone"), std::nullopt, SongTransition::gap(1)));
    // firstSong matches neither branch: templatePath stays unset and the song's own set becomes
    // the base.
    if (c.base == Base::shipped)
        r.templatePath = SetTemplate::bundledTemplateURL(r.liveVersion);
    else if (c.base != Base::firstSong)
        r.templatePath = run.write(ownTemplate(c.base, c.spelling), QStringLiteral("Template"));
    // The grouped flag given here must be the one given to choicesOfRequest below; otherwise the
    // check would judge the set by other rules than it was built with.
    run.merge(r, c.base == Base::ownWithGroups);

    const playback::Report report = playback::checkEquivalence(run.output(), playback::choicesOfRequest(r, c.base == Base::ownWithGroups));
    EXPECT_EQ(findingsOf(report), "");
}

// The name of each case becomes the end of its test name, so googletest needs it unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Bases, SongAlone,
    ::testing::Values(AloneCase { "FirstSong", Base::firstSong, Spelling::live12, true, true },
        AloneCase { "FirstSongNoGroups11", Base::firstSong, Spelling::live11, false, false },
        AloneCase { "ShippedTemplate", Base::shipped, Spelling::live12, true, false },
        AloneCase { "ShippedTemplate11", Base::shipped, Spelling::live11, false, false },
        AloneCase { "OwnTemplateWithReturns", Base::ownWithReturns, Spelling::live12, true, true },
        AloneCase { "OwnTemplateWithoutReturns", Base::ownWithoutReturns, Spelling::live12, true, false },
        AloneCase { "OwnTemplateWithGroups", Base::ownWithGroups, Spelling::live12, true, true }),
    [](const ::testing::TestParamInfo<AloneCase>& info) { return std::string(info.param.name); });

namespace {

// Two songs with groups and a return on a template with a return, the second at 100 BPM after a
// one-bar gap and transposed by +2; built once, then broken by hand.
class BrokenByHand : public ::testing::Test {
protected:
    // googletest runs this anew for each TEST_F. Within one test the merge is done once, and the
    // edits work on copies of its output.
    void SetUp() override
    {
        GeneratedSongOptions first;
        first.returns = true;
        const GeneratedSong one = writeGeneratedSong(run.folder(), QStringLiteral("One"), first);
        // Copied from the first song's options, so the two songs differ in tempo but not in
        // tracks, clips or returns.
        GeneratedSongOptions second = first;
        second.tempo = 100;
        const GeneratedSong two = writeGeneratedSong(run.folder(), QStringLiteral("Two"), second);
        request.routing = OutputRouting::standard();
        request.templatePath = run.write(ownTemplate(Base::ownWithReturns, Spelling::live12), QStringLiteral("Template"));
        request.songs.push_back(SongSpec(one.set, 0, QStringLiteral("One"), std::nullopt, SongTransition::gap(1)));
        request.songs.push_back(SongSpec(two.set, 2, QStringLiteral("Two"), std::nullopt, SongTransition::gap(1)));
        built = run.merge(request);
    }

    // The findings of the built set after `edit`, saved beside it.
    std::string findingsAfter(const std::function<void(ALSDocument&)>& edit)
    {
        // Loading the output afresh keeps edits from adding up: each call starts from the set as
        // it was built. Broken.als is overwritten every time, while the output itself stays
        // untouched.
        std::unique_ptr<ALSDocument> copy = ALSDocument::load(run.output());
        edit(*copy);
        const QString path = QDir(run.folder()).filePath(QStringLiteral("Broken.als"));
        copy->save(path);
        return playback::checkEquivalence(path, playback::choicesOfRequest(request)).text();
    }

    // The arrangement clips of the track of the song that starts at or after `from`.
    static std::vector<XMLElement> clipsOf(ALSDocument& set, const std::string& track)
    {
        // Gathers from all tracks of that name, in track order and then in clip order, so song 1's
        // clips come before song 2's. The four Bass clips, for instance, are two for each song,
        // and index 3 is the last one of song 2.
        std::vector<XMLElement> out;
        for (const XMLElement& t : tracksNamed(set, track))
            for (const XMLElement& c : t.arrangerEvents().childElements())
                out.push_back(c);
        return out;
    }

    MergeRun run;
    MergeRequest request;
    std::unique_ptr<ALSDocument> built;
};

} // namespace

TEST_F(BrokenByHand, TheBuiltSetIsCleanBeforeItIsBroken)
{
    // The empty edit still goes through loading and saving, so this also shows that the round trip
    // adds no finding of its own to the tests below.
    EXPECT_EQ(findingsAfter([](ALSDocument&) {}), "");
}

TEST_F(BrokenByHand, EachBreakShowsAsItself)
{
    // The song group of each song: deleting, pitching and muting act on song 2's tracks.
    struct Break {
        const char* what;
        std::function<void(ALSDocument&)> edit;
        // Compared with the whole report text, so the lines must match in order, each with its
        // closing newline, and an extra finding fails the case too.
        std::string findings;
    };
    const std::vector<Break> breaks {
        { "a clip deleted",
            [](ALSDocument& set) {
                std::vector<XMLElement> bass = clipsOf(set, "Bass");
                // A failed ASSERT leaves only this lambda. findingsAfter then goes on to save and
                // check the unedited copy, so a wrong count also shows up as missing findings.
                ASSERT_EQ(bass.size(), 4u);
                bass[3].parent().node().remove_child(bass[3].node());
            },
            "song 2, track Bass: silent from bar 9 to bar 16\n" },
        { "PitchCoarse changed",
            [](ALSDocument& set) {
                std::vector<XMLElement> guitar = clipsOf(set, "Guitar");
                ASSERT_EQ(guitar.size(), 2u);
                // Index 1 is song 2's Guitar. The 5 replaces the +2 that the request's
                // transposition left there.
                guitar[1].setValue("PitchCoarse", "5");
            },
            "song 2, Guitar: pitch +5, expected +2\n" },
        { "a group on Sends Only with its sends off",
            [](ALSDocument& set) {
                std::vector<XMLElement> groups;
                for (const XMLElement& t : set.liveSet().firstChild("Tracks").children("GroupTrack"))
                    groups.push_back(t);
                ASSERT_EQ(groups.size(), 2u);
                // The first of the two groups belongs to song 1. Its output and its sends both
                // have to go: with either one left, the tracks inside would still have a way to be
                // heard.
                XMLElement routing = groups[0].firstDescendant("AudioOutputRouting");
                routing.setValue("Target", "AudioOut/None");
                routing.setValue("UpperDisplayString", "Sends Only");
                for (XMLElement h : groups[0].element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
                    h.element("Send/Manual").setAttribute("Value", kSendOff);
            },
            // The Bass sends to the return itself and stays heard.
            "song 1, track Drums: silent from bar 1 to bar 16\n"
            "song 1, track Guitar: silent from bar 5 to bar 12\n"
            "song 1, track Keys: silent from bar 1 to bar 16\n" },
        { "an output the check cannot follow",
            [](ALSDocument& set) {
                std::vector<XMLElement> bass = tracksNamed(set, "Bass");
                ASSERT_EQ(bass.size(), 2u);
                // An unknown target is reported as a note, not as silence, since the check cannot
                // tell whether the track is heard.
                bass[1].firstDescendant("AudioOutputRouting").setValue("Target", "AudioOut/Somewhere/9");
            },
            "note: song 2, track Bass: plays through output \"AudioOut/Somewhere/9\", which the check cannot follow\n" },
        { "a tempo event gone",
            [](ALSDocument& set) {
                // Only song 2 runs at 100, so removing that value takes out its tempo and leaves
                // song 1's 120 in force at its first bar. The value is compared as text: an event
                // written "100.0" would not match.
                XMLElement lane = ALSMerger::masterTempoAndMeterEvents(set.root()).tempo;
                // children() hands back a list gathered beforehand, so removing nodes inside the
                // loop does not disturb the walk.
                for (XMLElement e : lane.children("FloatEvent"))
                    if (e.attributeValue("Value") == std::optional<std::string>("100"))
                        lane.node().remove_child(e.node());
            },
            "song 2: tempo 120 at bar 1, expected 100\n" },
    };
    for (const Break& b : breaks) {
        // Names the case in any failure, as the loop reports them all from the same line.
        SCOPED_TRACE(b.what);
        EXPECT_EQ(findingsAfter(b.edit), b.findings);
    }
}

TEST(PlaybackEquivalence, AnUnreadableSongIsNamedAndTheOthersAreStillCompared)
{
    MergeRun run;
    GeneratedSongOptions options;
    options.returns = true;
    const GeneratedSong one = writeGeneratedSong(run.folder(), QStringLiteral("One"), options);
    const GeneratedSong two = writeGeneratedSong(run.folder(), QStringLiteral("Two"), options);
    const GeneratedSong three = writeGeneratedSong(run.folder(), QStringLiteral("Three"), options);
    MergeRequest r;
    r.templatePath = run.write(ownTemplate(Base::ownWithReturns, Spelling::live12), QStringLiteral("Template"));
    for (const GeneratedSong* s : { &one, &two, &three })
        r.songs.push_back(SongSpec(s->set, 0, std::nullopt, std::nullopt, SongTransition::gap(1)));
    // The merge must come before the file is cut short below: it needs all three songs readable,
    // and only the check should meet the damaged one.
    run.merge(r);

    playback::Choices choices = playback::choicesOfRequest(r);
    // The file still exists but holds just its first 100 bytes, so opening it works and reading
    // the set fails.
    QFile(two.set).resize(100);
    const playback::Report report = playback::checkEquivalence(run.output(), choices);
    // Stops the test here if there is no finding, because front() on an empty list is undefined.
    ASSERT_FALSE(report.findings.empty());
    // rfind with position 0 tests for a prefix. The reason that follows the file name comes from
    // the reader and is left open.
    EXPECT_EQ(report.findings.front().rfind("song 2: its set could not be read (Two.als: ", 0), 0u) << report.text();
    EXPECT_EQ(report.findings.size(), 1u) << report.text();
}

// What plays otherwise on purpose is noted, not found: a side-chain that listened to a song
// return the build drops. Music past a song's SONG END is cut there; left playing into the next
// song, it is found.
TEST(PlaybackEquivalence, LostDuckingIsANoteAndMusicPastTheEndIsFound)
{
    MergeRun run;
    GeneratedSongOptions options;
    options.returns = true;
    options.sideChainFromReturn = true;
    const GeneratedSong one = writeGeneratedSong(run.folder(), QStringLiteral("One"), options);

    // A song whose SONG END comes at bar 5 while its Guitar plays 8 bars more.
    const QString riff = writeWav(QDir(run.folder()).filePath(QStringLiteral("Samples/Riff.wav")), 30);
    LiveSetBuilder two;
    const int64_t band = two.group("Band").routedTo("AudioOut/Main", "Main", "").withSends({ "1" }).id;
    // 48 beats are 12 bars of 4/4, while SONG END stands at beat 16. That leaves 32 beats, or 8
    // bars, past the end.
    ClipSpec clip = ClipSpec::at(0, 48);
    clip.path = riff.toStdString();
    clip.warpMarkers = { { 0, 0 }, { 1, 2 } };
    two.audio("Guitar", band).withSends({ "1" }).withClip(clip);
    two.returnTrack("Verb").withSends({ kSendOff });
    two.locator(0, "Intro").locator(16, "SONG END");
    const GeneratedSong three = writeGeneratedSong(run.folder(), QStringLiteral("Three"), GeneratedSongOptions { .returns = true });

    MergeRequest r;
    r.templatePath = run.write(ownTemplate(Base::ownWithReturns, Spelling::live12), QStringLiteral("Template"));
    r.songs.push_back(SongSpec(one.set, 0, std::nullopt, std::nullopt, SongTransition::gap(1)));
    r.songs.push_back(SongSpec(run.write(two, QStringLiteral("Two")), 0, std::nullopt, std::nullopt, SongTransition::gap(1)));
    r.songs.push_back(SongSpec(three.set, 0, std::nullopt, std::nullopt, SongTransition::autoLink()));
    std::unique_ptr<ALSDocument> built = run.merge(r);

    const playback::Report report = playback::checkEquivalence(run.output(), playback::choicesOfRequest(r));
    // clean() looks at findings alone: it holds here although the report carries the side-chain
    // note checked next.
    EXPECT_TRUE(report.clean()) << report.text();
    EXPECT_EQ(report.notes, (std::vector<std::string> { "song 1, Bass: its side-chain listened to return \"Verb\", now gone" }));

    // Song 2's Guitar clip given back its whole length.
    for (XMLElement c : built->liveSet().descendants("AudioClip"))
        if (c.element("SampleRef/FileRef/Path").attributeValue("Value").value_or("").ends_with("Riff.wav")) {
            // The sample's file name picks this clip out, since the other songs have a Guitar too.
            // The build ended the clip at beat 16 of its song; start + 48 gives back the 32 beats
            // that were cut.
            const double start = std::stod(c.value("CurrentStart").value_or("0"));
            c.setValue("CurrentEnd", std::to_string(start + 48));
        }
    // `built` is edited in memory and saved under another name, so the merged output keeps the cut
    // clip.
    const QString broken = QDir(run.folder()).filePath(QStringLiteral("Broken.als"));
    built->save(broken);
    // Only the findings are compared, so the side-chain note, which this edit does not touch,
    // plays no part.
    EXPECT_EQ(playback::checkEquivalence(broken, playback::choicesOfRequest(r)).findings,
        (std::vector<std::string> { "song 2, Guitar: plays 8 bars into song 3" }));
}
