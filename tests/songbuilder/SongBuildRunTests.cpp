// One real run on the shipped template: a song's stems merged into "TracksTemplate.als", its
// locators and SONG END written, the set saved and read back.
#include "songbuilder/SongEnd.h"
#include "songbuilder/SongTrackMerge.h"

#include "document/LiveVersionRules.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeInvariants.h"
#include "support/TestAudio.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::LiveSetBuilder;

// Runs one whole song build on the template and checks what was saved. It looks first at the
// tracks the template has to offer, then merges four stems, writes the locators and the song end,
// saves, and loads the set again, so that the later checks read what reached the disk. The order
// matters: the locators go into the merged set, and saving comes after every edit.
QStringList trackNames(const XMLElement& tracks)
{
    QStringList names;
    for (const XMLElement& track : tracks.childElements())
        names << trackName(track);
    return names;
}

TEST(SongBuildRunTest, StemsMergedIntoTheShippedTemplate)
{
    LoadedSet builder(MultiTracksImporter::tracksTemplateURL());
    XMLElement tracks = builder.doc().liveSet().firstChild("Tracks");

    // Every track the builder fills by name is in the shipped template.
    const QStringList names = trackNames(tracks);
    for (const QString& name : { "SONG TITLE", "TEMPO", "TIME SIG", "CLICK", "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE",
             "+GUIDE +OSC [/cues/say] [single] [playing]", "+LOOPGUIDE +OSC [/cues/say] [single] [playing]",
             "+JUMPGUIDE +OSC [/cues/say] [single] [playing]", "OSC Commands +OSC" })
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    EXPECT_GE(names.filter("+LYRICS").size(), 2);
    const XMLElement group = tracks.firstChild("GroupTrack");
    ASSERT_TRUE(group);
    bool groupHasAudioLane = false;
    // One audio track inside the group is enough; a hit is kept through the rest of the loop.
    for (const XMLElement& track : tracks.childElements())
        groupHasAudioLane = groupHasAudioLane || isAudioTrackInGroup(track, tressom::qs(group.attributeOrNull("Id")));
    EXPECT_TRUE(groupHasAudioLane);
    bool tracksReturn = false;
    for (const XMLElement& track : tracks.children("ReturnTrack"))
        tracksReturn = tracksReturn || trackName(track).contains("TRACKS");
    EXPECT_TRUE(tracksReturn);
    EXPECT_TRUE(builder.doc().liveSet().element("Locators/Locators"));

    QTemporaryDir dir;
    // The sources lie in a MultiTracks folder beside the song set, and no input field names them.
    // The stemsFolder set below is where the copies land.
    for (const char* stem : { "Bass.wav", "Keys.wav", "Click.wav", "Guide.wav" })
        testsupport::writeWav(dir.filePath(QStringLiteral("Grace/MultiTracks/") + stem), 61);
    LiveSetBuilder song;
    song.tempo(96);
    song.locator(32, "Verse");
    const QString songSet = song.write(dir.filePath("Grace/Grace.als"));

    SongTrackMergeInput in;
    in.songSet = songSet;
    in.stemsFolder = dir.filePath("Grace/Grace Project/_MultiTracks");
    in.song = { "Grace", "Reed Vale", "Ebmaj", 96, "4/4" };
    in.clickKeep = StemKeep::muted;
    in.guideKeep = StemKeep::leaveOut;
    mergeSongTracks(builder, in);
    // Dividing by 60.0 keeps the fraction: 61 seconds at 96 bpm are 97.6 beats, where whole-number
    // division would give 97.
    const double endBeat = 61 * 96 / 60.0;
    writeLocators(builder, { { 32, "Verse" }, { 64, "Chorus {x}" } }, in.song.title, in.song.artist, in.song.key, endBeat);
    EXPECT_EQ(ensureSongEnd(builder.doc().root()), std::nullopt);
    const QString saved = dir.filePath("Grace/Grace Project/Grace.als");
    builder.doc().save(saved);

    const QString shortName = in.song.shortName();
    LoadedSet reloaded(saved);
    XMLElement savedTracks = reloaded.doc().liveSet().firstChild("Tracks");
    const XMLElement savedGroup = savedTracks.firstChild("GroupTrack");
    EXPECT_EQ(trackName(savedGroup), shortName);
    // The id comes from the reloaded group, so membership is checked within the saved set alone.
    const QString groupId = tressom::qs(savedGroup.attributeOrNull("Id"));
    QStringList inGroup;
    for (const XMLElement& track : savedTracks.childElements())
        if (isAudioTrackInGroup(track, groupId))
            inGroup << trackName(track);
    // The kept click comes first, then the ordinary stems. Guide has no track because its keep is
    // leaveOut.
    EXPECT_EQ(inGroup, QStringList({ "Click", "Bass", "Keys" }));
    EXPECT_EQ(checkSongEnd(reloaded.doc().root()), SongEndStatus::ok(endBeat));

    // Guide is copied all the same: here the keep decides about the track and not about the file.
    QStringList copied = QDir(in.stemsFolder).entryList(QDir::Files);
    copied.sort();
    EXPECT_EQ(copied, QStringList({ "Bass | " + shortName + ".wav", "Click | " + shortName + ".wav", "Guide | " + shortName + ".wav",
                          "Keys | " + shortName + ".wav" }));

    // Only fatal violations fail the run; others pass without a message.
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(saved, LiveVersion::live12))
        EXPECT_FALSE(v.fatal) << v.rule.toStdString() << ": " << v.detail.toStdString();
    EXPECT_EQ(testsupport::liveInvariantFindings(reloaded.doc()), "");
    testsupport::InvariantOptions options;
    options.groupedTemplate = true;
    EXPECT_EQ(testsupport::mergeInvariantFindings(saved, options), "");
}

} // namespace
