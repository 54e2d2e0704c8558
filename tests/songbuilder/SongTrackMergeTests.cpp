// The song's stems merged into the template's song group.
#include "songbuilder/SongTrackMerge.h"

#include "document/BuildError.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"
#include "support/TrackLookups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

// SECTIONS +CC, then the group "Song" with the audio lanes "Track" and "Lead Vox" and the MIDI
// track "Pads M", then "After".
LiveSetBuilder templateBuilder()
{
    LiveSetBuilder t;
    t.nextPointeeId(100000);
    t.midi("SECTIONS +CC");
    auto& group = t.group("Song").withColor(7);
    // The placeholder has a name, a path and a length of its own, so a merged stem that kept one
    // of them would show it.
    ClipSpec clip = ClipSpec::at(0, 16);
    clip.name = "placeholder";
    clip.path = "/LIVE PLAYING/Tracks Template Project/Samples/x.wav";
    t.audio("Track", group.id).withColor(7).routedTo("AudioOut/GroupTrack", "Group").withClip(clip);
    // This lane has no clip. It is there for its name and its colour 3, which a stem with a
    // matching name takes over.
    t.audio("Lead Vox", group.id).withColor(3).routedTo("AudioOut/GroupTrack", "Group");
    // A MIDI track in the group is not a placeholder lane: the merge keeps it, and the stems go in
    // before it.
    t.midi("Pads M", group.id);
    t.midi("After");
    return t;
}

// Lays out two folders: the song's set with its stems in MultiTracks beside it, and a project
// whose _MultiTracks receives the copies. A test writes its stems, builds a song set, and passes
// its path to input.
class SongTrackMergeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString songFolder() const { return dir.filePath("Song"); }
    QString multiTracks() const { return dir.filePath("Song/MultiTracks"); }
    // Nothing creates this folder in advance, so a merge that copies stems has to make it.
    QString stems() const { return dir.filePath("Project/_MultiTracks"); }

    // At the song's 120 bpm the default 2 seconds are 4 beats, the clip length the tests expect.
    QString stem(const QString& name, double seconds = 2) { return testsupport::writeWav(multiTracks() + "/" + name, seconds); }

    // A song set at 120 bpm whose audio tracks play the named files (FileRef Name, as older sets
    // write it).
    QString songSet(const QStringList& referenced = {})
    {
        LiveSetBuilder song;
        for (const QString& name : referenced) {
            ClipSpec clip = ClipSpec::at(0, 4);
            clip.path = (multiTracks() + "/" + name).toStdString();
            song.audio(name.toStdString()).withClip(clip);
        }
        auto doc = song.document();
        // Runs on the finished document, because the Name has to be added to file references that
        // the builder has already written. It is the last part of the Path, and the merge finds
        // the stem's file by such references.
        for (XMLElement fileRef : doc->root().descendants("FileRef")) {
            const QString name = QFileInfo(tressom::qs(fileRef.element("Path").attributeValue("Value").value_or(""))).fileName();
            fileRef.addChild("Name").setAttribute("Value", tressom::ss(name));
        }
        // A test without stems has no song folder yet, and the save needs one.
        QDir().mkpath(songFolder());
        const QString path = songFolder() + "/Song.als";
        doc->save(path);
        return path;
    }

    // Only the paths, title and tempo are set. Outputs, colours and the choices for click and
    // guide keep their defaults until a test changes them.
    SongTrackMergeInput input(const QString& set)
    {
        SongTrackMergeInput in;
        in.songSet = set;
        in.stemsFolder = stems();
        in.song.title = "Grace";
        in.song.bpm = 120;
        return in;
    }
};

using testsupport::tracksElement;

using testsupport::valueText;

// "name group target colour speaker" per track; the group is "in" or "top".
std::vector<std::string> view(LoadedSet& set)
{
    // The first group track is taken as the song group, so "top" also covers tracks inside another
    // group. The group's own line shows the name the merge gave it.
    const std::string groupId = tracksElement(set.doc()).firstChild("GroupTrack").attributeValue("Id").value_or("?");
    std::vector<std::string> out;
    // Goes through the tracks in document order, so comparing views checks the placement as well
    // as the values.
    for (const XMLElement& track : tracksElement(set.doc()).childElements()) {
        const std::string group = valueText(track, "TrackGroupId") == groupId ? "in" : "top";
        out.push_back(tressom::ss(trackName(track)) + " " + group + " " + valueText(track, "DeviceChain/AudioOutputRouting/Target") + " "
            + valueText(track, "Color") + " " + valueText(track, "DeviceChain/Mixer/Speaker/Manual"));
    }
    return out;
}

using testsupport::trackCalled;

TEST_F(SongTrackMergeTest, StemsTakeTheirPlacesAroundAndInTheGroup)
{
    for (const char* name : { "Bass.wav", "Click.wav", "Guide.wav", "Keys.wav" })
        stem(name);
    LoadedSet set(templateBuilder().document());
    // The placeholder automates its own volume: every copy must point at its own target.
    const XMLElement placeholder = trackCalled(set, "Track");
    const std::string target = placeholder.element("DeviceChain/Mixer/Volume/AutomationTarget").attributeValue("Id").value_or("?");
    placeholder.element("AutomationEnvelopes/Envelopes")
        .append(set.doc().parseElement("<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"" + target
            + "\" /></EnvelopeTarget><Automation><Events /></Automation></AutomationEnvelope>"));
    // Only the click is asked to have its own track, so Click goes before the group at the top
    // level, while Guide stays inside as the group's first track.
    SongTrackMergeInput in = input(songSet());
    in.ownClickTrack = true;
    // Outputs count from 1 and the routing target from 0: mono output 3 is written as M2, and 4 as
    // M3.
    in.clickOutput = AudioOutput::mono(3);
    in.guideOutput = AudioOutput::mono(4);
    // A muted guide is still merged and copied; only its Speaker is off, the "false" at the end of
    // its line in the view.
    in.guideKeep = StemKeep::muted;
    in.colors = { { "Keys", 5 } };
    mergeSongTracks(set, in);

    // The group has taken the song's title, and both audio lanes, Track and Lead Vox, are gone.
    // The order within the group is Guide, the other stems, then the MIDI track that was there.
    // Tracks outside the group keep their places.
    EXPECT_EQ(view(set), (std::vector<std::string> {
        "SECTIONS +CC top AudioOut/Main - true",
        "Click top AudioOut/External/M2 0 true",
        "Grace top AudioOut/None 7 true",
        "Guide in AudioOut/External/M3 69 false",
        "Bass in AudioOut/GroupTrack 65 true",
        "Keys in AudioOut/GroupTrack 5 true",
        "Pads M in AudioOut/GroupTrack - true",
        "After top AudioOut/Main - true",
    }));

    const XMLElement bass = trackCalled(set, "Bass");
    EXPECT_EQ(valueText(bass, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip/Name"), "Bass | Grace");
    // The clip is as long as the audio and not as the 16 beats of the placeholder: 2 seconds at
    // 120 bpm are 2 × 120 / 60 = 4 beats.
    EXPECT_EQ(valueText(bass, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip/CurrentEnd"), "4");
    const XMLElement fileRef = bass.firstDescendant("FileRef");
    // The relative path starts at the folder that holds _MultiTracks, and the absolute one names
    // the copy, so the set does not depend on the song's own folder.
    EXPECT_EQ(valueText(fileRef, "RelativePath"), "_MultiTracks/Bass | Grace.wav");
    EXPECT_EQ(valueText(fileRef, "RelativePathType"), "1");
    EXPECT_EQ(tressom::qs(valueText(fileRef, "Path")), stems() + "/Bass | Grace.wav");
    EXPECT_EQ(valueText(fileRef, "OriginalFileSize"), std::to_string(QFileInfo(stems() + "/Bass | Grace.wav").size()));
    // The colour goes to the clips as well as to the track, or the lane would show two different
    // ones.
    for (const XMLElement& clip : trackCalled(set, "Guide").descendants("AudioClip"))
        EXPECT_EQ(valueText(clip, "Color"), "69");
    for (const QString name : { "Bass", "Keys", "Guide", "Click" }) {
        // Each envelope is compared with the target of the track it sits in. A copy that kept the
        // placeholder's Id would point at a target of another track or at one that no longer
        // exists.
        const XMLElement track = trackCalled(set, name);
        EXPECT_EQ(valueText(track, "AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId"),
            track.element("DeviceChain/Mixer/Volume/AutomationTarget").attributeValue("Id").value_or("?"))
            << name.toStdString();
    }
    EXPECT_EQ(testsupport::liveInvariantFindings(set.doc()), "");
}

TEST_F(SongTrackMergeTest, AGroupWithoutAudioLanesChangesNothing)
{
    // The group exists but holds only MIDI, so there is no audio lane to copy for a stem.
    LiveSetBuilder t;
    auto& group = t.group("Song");
    t.midi("Keys", group.id);
    LoadedSet set(t.document());
    const std::string before = set.doc().xmlText();
    stem("Bass.wav");
    try {
        mergeSongTracks(set, input(songSet()));
        ADD_FAILURE() << "no error";
    } catch (const BuildError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Template track \u201Cgroup placeholder lane\u201D not found."));
    }
    // The lane is looked for before the first edit, so a failed merge leaves the XML as it was, to
    // the byte.
    EXPECT_EQ(set.doc().xmlText(), before);

    LiveSetBuilder noGroup;
    // Bass is loose here, and the missing group is reported under a name of its own, which tells
    // the two template faults apart.
    noGroup.audio("Bass");
    LoadedSet without(noGroup.document());
    try {
        mergeSongTracks(without, input(songSet()));
        ADD_FAILURE() << "no error";
    } catch (const BuildError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Template track \u201Csong group\u201D not found."));
    }
}

TEST_F(SongTrackMergeTest, UnreadableSongSetOrStemsFolderLeaveTheTemplateUnchanged)
{
    stem("Bass.wav");
    LoadedSet set(templateBuilder().document());
    const std::string before = set.doc().xmlText();

    // The song set exists but is no readable document. The error reaches the caller instead of
    // being taken for a song without references.
    SongTrackMergeInput broken = input(testsupport::writeBytes(dir.filePath("Song/Broken.als"), "not a set"));
    EXPECT_THROW(mergeSongTracks(set, broken), DocumentError);
    EXPECT_EQ(set.doc().xmlText(), before);

    SongTrackMergeInput blocked = input(songSet());
    // The parent of the stems folder is a plain file, so the directory cannot be created. The
    // template is still unchanged afterwards, which means the folder has to be made before the
    // tracks are edited.
    blocked.stemsFolder = testsupport::writeBytes(dir.filePath("in the way"), "x") + "/_MultiTracks";
    EXPECT_THROW(mergeSongTracks(set, blocked), std::filesystem::filesystem_error);
    EXPECT_EQ(set.doc().xmlText(), before);
}

TEST_F(SongTrackMergeTest, NoStemsFolderLeavesEmptyControlLanesBeforeTheGroup)
{
    LoadedSet set(templateBuilder().document());
    // No stem is written, so the song has no MultiTracks folder. That is not an error: the
    // placeholders go, and the control tracks asked for are added empty, click before guide.
    SongTrackMergeInput in = input(songSet());
    in.ownClickTrack = true;
    in.ownGuideTrack = true;
    in.clickOutput = AudioOutput::mono(3);
    // A colour above the palette is brought down to its last one, so 100 is written as 69. No
    // output is set for the guide, which therefore goes to Main.
    in.colors = { { "Guide", 100 } };
    mergeSongTracks(set, in);
    EXPECT_EQ(view(set), (std::vector<std::string> {
        "SECTIONS +CC top AudioOut/Main - true",
        "Click top AudioOut/External/M2 0 true",
        "Guide top AudioOut/Main 69 true",
        "Grace top AudioOut/None 7 true",
        "Pads M in AudioOut/GroupTrack - true",
        "After top AudioOut/Main - true",
    }));
    // The lane is copied from a placeholder that has a clip, so that clip must be removed when
    // there is no stem to play.
    EXPECT_TRUE(trackCalled(set, "Click").element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events").childElements().empty());
    EXPECT_EQ(testsupport::liveInvariantFindings(set.doc()), "");
}

TEST_F(SongTrackMergeTest, StemFilesAndTheirOrder)
{
    // Mixes stems with names to be passed over. "._Bass.wav" gets real audio, so its name alone
    // has to rule it out, while "Notes.txt" and "Keys.mp3x" fall out by their extensions. The two
    // spellings of bass differ in extension too, so their copies do not collide where file names
    // ignore case.
    for (const char* name : { "._Bass.wav", "Notes.txt", "bass.wav", "Zed.wav", "BASS.AIFF", "Keys.mp3x", "Keys.wav", "Éclair.wav" })
        if (QString(name).endsWith("wav") || QString(name).endsWith("AIFF"))
            stem(name);
        else
            testsupport::writeBytes(multiTracks() + "/" + name, "x");
    // A folder with a stem's extension must not be taken for a file.
    QDir().mkpath(multiTracks() + "/Folder.wav");
    LoadedSet set(templateBuilder().document());
    // Stems the song set refers to come first, in its order and as often as it plays them, hence
    // two Keys tracks. "Gone.wav" has no file and gives no track. The others follow with capitals
    // before small letters and É last.
    mergeSongTracks(set, input(songSet({ "Keys.wav", "Keys.wav", "Gone.wav" })));

    QStringList names;
    for (const XMLElement& track : tracksElement(set.doc()).childElements())
        if (track.is("AudioTrack"))
            names << trackName(track);
    EXPECT_EQ(names, QStringList({ "Keys", "Keys", "BASS", "Zed", "bass", "Éclair" }));
    QStringList copied = QDir(stems()).entryList(QDir::Files);
    // Sorted again by character code, so the expected list does not depend on how the directory
    // listing treats case. Keys appears once: its two tracks share one copy.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied,
        QStringList({ "BASS | Grace.AIFF", "Keys | Grace.wav", "Zed | Grace.wav", "bass | Grace.wav", "Éclair | Grace.wav" }));
}

TEST_F(SongTrackMergeTest, NamesColoursAndLeftOutStems)
{
    for (const char* name : { "Click.wav", "Bass.wav", "Pad.wav", "Lead Vox 2.wav", "Other.wav", "Sub.wav" })
        stem(name);
    LoadedSet set(templateBuilder().document());
    SongTrackMergeInput in = input(songSet());
    // The slash and the trailing blank stay in the group and clip names. In file names the slash
    // becomes an underscore and the blank is dropped, giving "AC_DC Song".
    in.song.title = "AC/DC Song ";
    in.ownClickTrack = true;
    // Leaving the click out does not remove the lane asked for by ownClickTrack, and the file is
    // still copied to the project.
    in.clickKeep = StemKeep::leaveOut;
    in.colors = { { "Bass", 100 }, { "Pad", -5 } };
    // A new name is trimmed, and a blank one is ignored, so Pad keeps its name.
    in.renames = { { "Bass", "  Low End " }, { "Pad", " \t" } };
    // The lists of names go by the stem's file name, not the new one: Bass finds the stem that
    // ends up as "Low End [noshift]". The order does too, which is why Low End comes before Lead
    // Vox 2.
    in.noShiftNames = { "Bass" };
    in.startMutedNames = { "Other" };
    mergeSongTracks(set, in);

    // Lead Vox 2 has the 3 of the lane it resembles. Other takes the first free colour, 0, and
    // Click the next, 1. Pad also shows 0, but from the -5 raised to the lowest colour.
    EXPECT_EQ(view(set), (std::vector<std::string> {
        "SECTIONS +CC top AudioOut/Main - true",
        "Click top AudioOut/Main 1 true",
        "AC/DC Song  top AudioOut/None 7 true",
        "Low End [noshift] in AudioOut/GroupTrack 69 true",
        "Lead Vox 2 in AudioOut/GroupTrack 3 true",
        "Other in AudioOut/GroupTrack 0 false",
        "Pad in AudioOut/GroupTrack 0 true",
        "Sub in AudioOut/GroupTrack 64 true",
        "Pads M in AudioOut/GroupTrack - true",
        "After top AudioOut/Main - true",
    }));
    EXPECT_TRUE(QFileInfo::exists(stems() + "/Click | AC_DC Song.wav"));
    EXPECT_EQ(valueText(trackCalled(set, "Pad"), "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip/Name"), "Pad | AC/DC Song ");
    EXPECT_EQ(valueText(trackCalled(set, "Pad").firstDescendant("FileRef"), "RelativePath"), "_MultiTracks/Pad | AC_DC Song.wav");
}

TEST_F(SongTrackMergeTest, KeptAndFailedCopies)
{
    stem("Bass.wav", 2);
    stem("Keys.wav", 2);
    // A stem kept from an earlier build is not replaced; the track gives its own size.
    testsupport::writeBytes(stems() + "/Bass | Grace.wav", QByteArray(123, 'k'));
    // The kept file is 123 bytes and no audio at all, so the size in the set tells whether the
    // copy in the project or the song's own stem was measured.
    LoadedSet set(templateBuilder().document());
    {
        // The first copy (Keys; Bass is kept) fails part way.
        tressom::WriteFault fault;
        fault.stage = tressom::WriteFault::Stage::write;
        fault.error = ENOSPC;
        fault.bytesBeforeFailure = 100;
        // The fault holds only inside this block, so the checks after it run with normal writes.
        testsupport::WriteFaultScope scope(fault);
        // A copy that fails does not throw: the merge goes on, and the loss shows only in the
        // stems folder.
        mergeSongTracks(set, input(songSet()));
    }
    EXPECT_EQ(testsupport::fileBytes(stems() + "/Bass | Grace.wav"), QByteArray(123, 'k'));
    EXPECT_EQ(valueText(trackCalled(set, "Bass").firstDescendant("FileRef"), "OriginalFileSize"), "123");
    // No truncated stem, no temporary file: the next build copies it again.
    EXPECT_EQ(QDir(stems()).entryList(QDir::Files | QDir::Hidden), QStringList({ "Bass | Grace.wav" }));
    const XMLElement keys = trackCalled(set, "Keys");
    // The track is built although its copy is missing, and it already names the place where the
    // next build will put the file.
    ASSERT_TRUE(keys);
    EXPECT_EQ(tressom::qs(valueText(keys.firstDescendant("FileRef"), "Path")), stems() + "/Keys | Grace.wav");
    // With no copy to measure, the size comes from the source stem, which is what a complete copy
    // would have.
    EXPECT_EQ(valueText(keys.firstDescendant("FileRef"), "OriginalFileSize"), std::to_string(QFileInfo(multiTracks() + "/Keys.wav").size()));
}

} // namespace
