/*
 * Exercises the handling of click and guide stems: which ones a set or its folder offers, and how
 * they are muted, coloured, routed, added or left out. It also covers picking stems by file name
 * and listing muted tracks of a song group. Sets are built in memory, while stem files are stubs
 * in a temporary folder, so what the code finds rests on names and paths and not on audio. Results
 * are read back from the edited document through the track order and the speaker value.
 */
#include "songbuilder/ControlStems.h"

#include "document/ALSDocument.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "support/LiveSetBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

// The folder is made first because opening a file for writing does not create it. A failed ASSERT
// leaves only this helper, and the calling test runs on.
void touchWave(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
}

// The text "false" stands for a muted track.
QString speakerOf(const XMLElement& track)
{
    return tressom::qs(track.element("DeviceChain/Mixer/Speaker/Manual").attributeOrNull("Value"));
}

QStringList trackNames(const ALSDocument& doc)
{
    QStringList names;
    for (const XMLElement& track : doc.liveSet().firstChild("Tracks").childElements())
        names << trackName(track);
    return names;
}

TEST(ControlStemStateTest, TracksFirstThenFiles)
{
    QTemporaryDir dir;
    const QString set = dir.filePath("Song.als");
    // Two files fit Click, and the first by name is expected. The .asd file and the one starting
    // with ._ must not be taken for stems.
    for (const char* name : { "Click A.wav", "Click B.wav", "Guide | My Song.wav", "Guide | My Song.wav.asd", "._Guide.wav" })
        touchWave(dir.filePath(QStringLiteral("_MultiTracks/") + name));
    LiveSetBuilder builder;
    builder.audio("Click").withColor(5);
    builder.audio("Click 2");
    builder.audio("Click & Guide");
    // A MIDI track called Click is no stem, so it must not add a state.
    builder.midi("Click");
    builder.audio("Bass");
    const auto doc = builder.document();
    const std::vector<ControlStemState> states = readControlStemStates(doc->root(), set);
    ASSERT_EQ(states.size(), 4u);
    // The Click track and its file become one state, with the track's own colour 5. Guide exists
    // only as a file, so it comes after the tracks and gets colour 69.
    EXPECT_EQ(states[0], (ControlStemState { "Click", true, true, false, dir.filePath("_MultiTracks/Click A.wav"), 5 }));
    EXPECT_EQ(states[1].name, "Click 2");
    // The number in the name keeps this track apart from Click, and it does not claim Click's
    // file.
    EXPECT_EQ(states[1].file, std::nullopt);
    EXPECT_EQ(states[2].name, "Click & Guide");
    EXPECT_TRUE(states[2].click);
    EXPECT_EQ(states[3], (ControlStemState { "Guide", false, false, false, dir.filePath("_MultiTracks/Guide | My Song.wav"), 69 }));
}

TEST(ControlStemStateTest, SpeakersAndColours)
{
    LiveSetBuilder builder;
    // The key CLICK has to find this track, so the [NoShift] tag and the trailing number do not
    // count when names are matched.
    builder.audio("CLICK [NoShift] 2").withColor(3).withClip(ClipSpec::at(0, 4));
    builder.audio("Guide").withColor(0);
    builder.audio("Keys").withColor(9);
    const auto doc = builder.document();
    // These elements are handles into the document, so reading them after the calls below shows
    // the edits.
    const std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();

    // The result counts tracks that changed, not entries: muting CLICK is one change, and Guide,
    // which is already on, adds none.
    EXPECT_EQ(applyControlStemSpeakers(doc->root(), { { "CLICK", true }, { "Guide", false } }), 1);
    EXPECT_EQ(speakerOf(tracks[0]), "false");
    EXPECT_EQ(applyControlStemSpeakers(doc->root(), {}), 0);

    // A colour of 75 is written as 69. The -4 for Guide leaves it at the 0 it already had, so only
    // one track counts as changed.
    EXPECT_EQ(applyControlStemColors(doc->root(), { { "CLICK", 75 }, { "Guide", -4 } }), 1);
    EXPECT_STREQ(tracks[0].firstChild("Color").attributeOrNull("Value"), "69");
    // The clips take the new colour together with their track.
    EXPECT_STREQ(tracks[0].firstDescendant("AudioClip").firstChild("Color").attributeOrNull("Value"), "69");
    EXPECT_STREQ(tracks[1].firstChild("Color").attributeOrNull("Value"), "0");
    // Keys has no entry in the map and keeps its colour.
    EXPECT_STREQ(tracks[2].firstChild("Color").attributeOrNull("Value"), "9");
}

TEST(ControlStemRoutingTest, KeepChoices)
{
    QTemporaryDir dir;
    const QString set = dir.filePath("Song Project/Song.als");
    const QString file = dir.filePath("Song Project/_MultiTracks/Guide | My Song.wav");
    touchWave(file);

    // Routing edits the document in place, so each case needs a fresh one.
    auto songSet = [] {
        LiveSetBuilder builder;
        builder.group("Song").id = 30;
        builder.audio("Bass", 30).withColor(2).withClip(ClipSpec::spanning(0, 8, "Bass"));
        builder.audio("Click", 30).withClip(ClipSpec::spanning(0, 8, "Click"));
        return builder.document();
    };
    struct Case {
        bool click;
        StemKeep keep;
        bool withFile;
        bool changed;
        QStringList names;
    };
    // Leaving out removes the Click track, but with the guide chosen there is no track to remove
    // and nothing changes. Playing changes nothing. Muting an existing Click keeps the order.
    // Muting a guide that exists only as a file adds a track for it, and Click and Guide then
    // stand in front of Bass, straight after the group.
    const Case cases[] = {
        { true, StemKeep::leaveOut, false, true, { "Song", "Bass" } },
        { false, StemKeep::leaveOut, false, false, { "Song", "Bass", "Click" } },
        { false, StemKeep::playing, false, false, { "Song", "Bass", "Click" } },
        { true, StemKeep::playing, false, false, { "Song", "Bass", "Click" } },
        { true, StemKeep::muted, false, true, { "Song", "Bass", "Click" } },
        { false, StemKeep::muted, true, true, { "Song", "Click", "Guide", "Bass" } },
    };
    for (const Case& c : cases) {
        const auto doc = songSet();
        const bool changed = applyControlStemRouting(doc->root(), set, c.click, c.keep,
            c.withFile ? std::optional(file) : std::nullopt, AudioOutput::mono(2));
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(trackNames(*doc), c.names);
    }

    // The last case again, this time to look inside the added track. Index 2 is Guide in the order
    // Song, Click, Guide, Bass.
    const auto doc = songSet();
    ASSERT_TRUE(applyControlStemRouting(doc->root(), set, false, StemKeep::muted, file, AudioOutput::mono(2)));
    const XMLElement guide = doc->liveSet().firstChild("Tracks").childElements()[2];
    EXPECT_EQ(speakerOf(guide), "false");
    EXPECT_STREQ(guide.firstChild("Color").attributeOrNull("Value"), "69");
    // The added track joins the group that Bass and Click belong to.
    EXPECT_STREQ(guide.firstChild("TrackGroupId").attributeOrNull("Value"), "30");
    // The clip is named after the file without its extension, while the track is plainly called
    // Guide.
    EXPECT_STREQ(guide.firstDescendant("AudioClip").firstChild("Name").attributeOrNull("Value"), "Guide | My Song");
    EXPECT_STREQ(guide.element("DeviceChain/AudioOutputRouting/Target").attributeOrNull("Value"), "AudioOut/External/M1");
    // The path is relative to the folder that holds the set, not to the temporary folder.
    EXPECT_EQ(tressom::qs(guide.firstDescendant("FileRef").element("RelativePath").attributeOrNull("Value")),
        "_MultiTracks/Guide | My Song.wav");
}

TEST(NoShiftStemsTest, DrumPercussionLoopAndEffectStems)
{
    QTemporaryDir dir;
    for (const char* name : { "Drums (L).wav", "Aux Drums Group.aif", "Perc 2.mp3", "Drum Loop.wav", "FX.flac", "._Drums.wav", "Keys.wav" })
        touchWave(dir.filePath(QStringLiteral("MultiTracks/") + name));
    // Drum and percussion names are returned without their extension, whatever the audio format.
    // Drum Loop is left out although it starts with Drum, and so are FX, Keys and the ._ file.
    EXPECT_EQ(findNoShiftStems(dir.filePath("MultiTracks")), (QSet<QString> { "Drums (L)", "Aux Drums Group", "Perc 2" }));
    // A folder that does not exist gives an empty set and no error.
    EXPECT_TRUE(findNoShiftStems(dir.filePath("none")).isEmpty());
}

TEST(NoShiftStemsTest, MutedGroupedSongTracks)
{
    LiveSetBuilder builder;
    builder.group("Song").id = 30;
    builder.audio("Pad [noshift]", 30);
    builder.audio("Click", 30);
    builder.audio("Top");
    const auto doc = builder.document();
    // Everything with a speaker is muted, so the result depends on grouping and name alone.
    for (XMLElement track : doc->liveSet().firstChild("Tracks").childElements())
        if (XMLElement speaker = track.element("DeviceChain/Mixer/Speaker/Manual"))
            speaker.setAttribute("Value", "false");
    // Top is outside the group, and Click is left out although it is muted and grouped. Pad comes
    // back without its tag.
    EXPECT_EQ(mutedGroupedTrackNames(doc->root()), QSet<QString> { "Pad" });
}

} // namespace
