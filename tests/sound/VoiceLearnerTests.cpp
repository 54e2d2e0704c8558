// Teaching a family the voice of a song's guide stem, on the cue-analysis recordings: the
// family's samples are the en-us words, the song's guide speaks them in another voice.
#include "sound/VoiceLearner.h"

#include "document/ALSDocument.h"
#include "sound/AltReferences.h"
#include "sound/FamilyAliases.h"
#include "sound/GuideCueScan.h"
#include "sound/PackTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VoiceLearner;

// Serves both as the folder below the guide samples, where SetUp puts the stock words under MAIN,
// and as the key handed to learn, teach and the alias calls.
const QString family = QStringLiteral("Test/English");

using testsupport::soundFixture;

// The guides speak at 1.0, 4.0, 6.9 and 9.8 s; at 120 bpm, beat = 2 × seconds.
const std::vector<std::pair<double, QString>> spokenLane { { 2.0, "CHORUS" }, { 8.0, "VERSE 2" }, { 13.8, "ALL IN" }, { 19.6, "BRIDGE" } };

// Builds a Live set with one MIDI track named +GUIDE, holding a one-beat clip for each lane entry:
// { 8.0, "VERSE 2" } becomes a clip from 8 to 9. The tempo is fixed at 120, which the lane's beats
// rely on. Names go into the XML as they are, so keep &, < and quotes out of them.
QString setXml(const std::vector<std::pair<double, QString>>& lane)
{
    QString clips;
    int id = 0;
    for (const auto& [beat, name] : lane)
        clips += QStringLiteral("<MidiClip Id=\"%1\" Time=\"%2\"><CurrentStart Value=\"%2\" /><CurrentEnd Value=\"%3\" />"
                                "<Name Value=\"%4\" /></MidiClip>")
                     .arg(id++)
                     .arg(beat)
                     .arg(beat + 1)
                     .arg(name);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Ableton MajorVersion=\"5\" MinorVersion=\"11.0_433\" "
                          "Creator=\"Ableton Live 11.3\"><LiveSet><Tracks><MidiTrack Id=\"1\"><Name><EffectiveName Value=\"+GUIDE\" />"
                          "<UserName Value=\"+GUIDE\" /></Name><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation>"
                          "<Events>%1</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks>"
                          "<MasterTrack><DeviceChain><Mixer><Tempo><Manual Value=\"120\" /><AutomationTarget Id=\"9\" /></Tempo>"
                          "</Mixer></DeviceChain></MasterTrack></LiveSet></Ableton>")
        .arg(clips);
}

// Gives each test a family of six stock samples and two songs, of which one has a guide recording
// to learn from.
class VoiceLearnerTest : public soundtest::PackTree {
protected:
    void SetUp() override
    {
        PackTree::SetUp();
        // The file name below MAIN is the cue name. DRUMS IN and KEY CHANGE UP are not in
        // spokenLane, so the family also holds words the song's lane never names.
        const std::vector<std::pair<const char*, const char*>> words { { "CHORUS", "word-chorus.wav" }, { "VERSE 2", "word-verse-two.wav" },
            { "ALL IN", "word-all-in.wav" }, { "BRIDGE", "word-bridge.wav" }, { "DRUMS IN", "word-drums-in.wav" },
            { "KEY CHANGE UP", "word-key-change-up.wav" } };
        for (const auto& [cue, file] : words)
            copy(soundFixture(file), guide((family + "/MAIN/" + cue + ".wav").toUtf8().constData()));
        // Another voice's song, and a song without a guide stem, which is skipped.
        song("Other Voice", soundFixture("guideB.wav"), spokenLane);
        song("No Guide", QString(), spokenLane);
    }

    // Returns void because ASSERT_TRUE needs that; a failure ends this helper but not its caller.
    // QFile::copy does not overwrite, so a target that already exists fails the test.
    static void copy(const QString& from, const QString& to)
    {
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }
    QString songs() const { return path("Songs"); }
    // Lays out a song as a folder with a set of the same name and, unless guideFile is empty, the
    // guide stem under _MultiTracks. Returns the path of the set.
    QString song(const QString& name, const QString& guideFile, const std::vector<std::pair<double, QString>>& lane)
    {
        const QString folder = QDir(songs()).filePath(name);
        if (!guideFile.isEmpty())
            copy(guideFile, folder + "/_MultiTracks/Guide.wav");
        // Needed for a song without a guide, where copy has not made the folder; otherwise it
        // changes nothing.
        QDir().mkpath(folder);
        const QString set = folder + "/" + name + ".als";
        ALSDocument::fromXMLText(setXml(lane).toStdString())->save(set);
        return set;
    }
    // Gives one entry per recording, not per cue, so a cue with two takes appears twice.
    // DryRunsAndCaps counts on this.
    QStringList altRefs() const
    {
        QStringList out;
        for (const auto& [cue, file] : GuidePack::altReferences(family, userLibrary()))
            out << cue;
        return out;
    }
    // Runs over both songs of the fixture. Mind the order: save comes before max here, but after
    // it in learn.
    Summary learnAll(bool save, int max, bool sectionsOnly = false)
    {
        return learn(songs(), family, sectionsOnly, max, save, userLibrary());
    }
    // Reads the pack anew on each call, so call it after the samples a test needs are on disk. The
    // result is dereferenced unchecked.
    GuidePack::Pack pack() const { return *GuidePack::init(guideSamples()); }
};

TEST_F(VoiceLearnerTest, LearnsTheOtherVoiceOnceAndThenConfirmsIt)
{
    const Summary first = learnAll(true, 3);
    EXPECT_EQ(first.learned, 4);
    EXPECT_EQ(first.capped, 0);
    EXPECT_EQ(first.perCue, (QHash<QString, int> { { "CHORUS", 1 }, { "VERSE 2", 1 }, { "ALL IN", 1 }, { "BRIDGE", 1 } }));
    ASSERT_EQ(first.songs.size(), 1u);
    EXPECT_EQ(first.songs[0], (SongResult { "Other Voice", 4, 4, 4, 0 }));
    EXPECT_EQ(first.touched, QStringList { QDir(songs()).filePath("Other Voice/Other Voice.als") });
    // Sorted so that the comparison does not depend on the order in which the recordings are
    // listed.
    QStringList folders = altRefs();
    folders.sort();
    EXPECT_EQ(folders, (QStringList { "ALL IN", "BRIDGE", "CHORUS", "VERSE 2" }));
    EXPECT_TRUE(treeOf(temporaryFolder()).isEmpty()) << "the work folder is gone";

    // Taken after the learning run, so that the scan below can match the guide against the
    // recordings just saved. Each cue of the lane must then reach 0.8.
    const GuidePack::Pack p = pack();
    const std::vector<float> scores = GuideCueScan::detectCues(soundFixture("guideB.wav"), { { 0.0, 120.0 } }, spokenLane, p.cueList(family), &p,
        family, 4.0, 0.8f);
    for (size_t i = 0; i < scores.size(); ++i)
        EXPECT_GE(scores[i], 0.8f) << spokenLane[i].second.toStdString();

    // With one recording per cue and a maximum of 3 there is still room, so learning nothing here
    // means the phrases were recognised; capped staying 0 confirms it.
    const Summary second = learnAll(true, 3);
    EXPECT_EQ(second.learned, 0);
    EXPECT_EQ(second.capped, 0);
    EXPECT_EQ(altRefs().size(), 4);
}

TEST_F(VoiceLearnerTest, DryRunsAndCaps)
{
    struct Case {
        const char* what;
        bool save;
        int max;
        int presentChorus; // recordings already in the CHORUS folder
        int learned;
        int capped;
        int listed; // songs listed
        int written; // new recordings
    };
    // In the third case CHORUS already has its 2 takes, so its phrase is capped while the other
    // three are learned and written, leaving 2 + 3 = 5 recordings.
    const std::vector<Case> cases {
        { "save off counts the same and writes nothing", false, 3, 0, 4, 0, 1, 0 },
        { "the stock sample does not count toward the maximum", true, 1, 0, 4, 0, 1, 4 },
        { "a full cue caps its new phrase", true, 2, 2, 3, 1, 1, 3 },
        { "all capped: counted, not listed", true, 0, 0, 0, 4, 0, 0 },
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so recordings saved by the previous case must go first or
        // they would count toward this one's maximum.
        QDir(GuidePack::altReferencesFolder(family, userLibrary())).removeRecursively();
        // The takes speak a different word on purpose: they fill the CHORUS folder without making
        // the guide's own CHORUS a recognised phrase, which would then not be capped.
        for (int i = 0; i < c.presentChorus; ++i)
            copy(soundFixture("word-key-change-up.wav"), GuidePack::altReferencesFolder(family, userLibrary()) + QString("/CHORUS/take%1.wav").arg(i));
        const Summary s = learnAll(c.save, c.max);
        EXPECT_EQ(s.learned, c.learned) << c.what;
        EXPECT_EQ(s.capped, c.capped) << c.what;
        EXPECT_EQ(int(s.songs.size()), c.listed) << c.what;
        EXPECT_EQ(int(s.touched.size()), c.listed) << c.what;
        EXPECT_EQ(int(altRefs().size()), c.presentChorus + c.written) << c.what;
        EXPECT_TRUE(treeOf(temporaryFolder()).isEmpty()) << c.what;
    }
}

TEST_F(VoiceLearnerTest, EmptySongsFolderAndThingsThatAreNotSongs)
{
    QDir().mkpath(songs() + "/../Empty");
    touch(path("Empty"), ".hidden/Hidden.als");
    touch(path("Empty"), "notes.txt");
    std::vector<std::tuple<int, int, QString>> calls;
    // With no songs found the callback still comes once, as the closing call with done equal to
    // count and an empty name.
    const Summary s = learn(path("Empty"), family, false, 3, true, userLibrary(),
        [&](int done, int count, const QString& name) { calls.emplace_back(done, count, name); });
    EXPECT_EQ(calls, (std::vector<std::tuple<int, int, QString>> { { 0, 0, "" } }));
    EXPECT_EQ(s.learned + s.alreadyKnown + s.capped, 0);
    EXPECT_TRUE(s.songs.empty());
    EXPECT_TRUE(treeOf(temporaryFolder()).isEmpty());

    // Songs in file-name order, the last call after them.
    calls.clear();
    // Saving is off because only the calls matter. The song without a guide is still counted and
    // announced, although it yields no result.
    learn(songs(), family, false, 3, false, userLibrary(), [&](int done, int count, const QString& name) { calls.emplace_back(done, count, name); });
    EXPECT_EQ(calls, (std::vector<std::tuple<int, int, QString>> { { 0, 2, "No Guide" }, { 1, 2, "Other Voice" }, { 2, 2, "" } }));
}

TEST(VoiceLearnerNearestPhrase, WithinOneBeat)
{
    const BeatConverter twice = [](double seconds) { return 2 * seconds; };
    // Phrase starts at beats 10, 11 and 13.
    const std::vector<GuideSlicer::Phrase> phrases { { 5.0, 5.5 }, { 5.5, 6.0 }, { 6.5, 7.0 } };
    struct Case {
        double beat;
        std::optional<int> phrase;
    };
    // A distance of exactly one beat still counts, so 9.0 finds phrase 0 and 8.9999 finds none. On
    // a tie the earlier phrase wins: 10.5 lies midway between 10 and 11 and gives 0, 12.0 midway
    // between 11 and 13 gives 1.
    for (const Case& c : std::vector<Case> { { 10.0, 0 }, { 10.5, 0 }, { 11.0, 1 }, { 9.0, 0 }, { 8.9999, std::nullopt }, { 12.0, 1 },
             { 14.0, 2 }, { 14.0001, std::nullopt } })
        EXPECT_EQ(nearestPhrase(phrases, twice, c.beat), c.phrase) << c.beat;
}

TEST_F(VoiceLearnerTest, TeachingOneGuide)
{
    // A sample whose name is not a canonical cue name, tied to VERSE 1 by the alias. It has to be
    // in place before pack() reads the folder.
    copy(soundFixture("word-verse-two.wav"), guide("Test/English/MAIN/Strophe Eins.wav"));
    ASSERT_TRUE(GuidePack::saveAliases(family, "VERSE 1", QString("Strophe Eins"), userLibrary()));
    const GuidePack::Pack p = pack();
    const QString guideB = soundFixture("guideB.wav");
    const std::vector<GuideSlicer::Phrase> phrases = GuideSlicer::detectPhrases(guideB);
    // Stops the test here if the count differs, since at() indexes the phrases up to 3 without a
    // check.
    ASSERT_EQ(phrases.size(), 4u);
    const BeatConverter twice = [](double seconds) { return 2 * seconds; };
    // The beat on which phrase i starts, by the same doubling as twice, so a cue placed there is
    // at distance zero.
    const auto at = [&](size_t i) { return 2 * phrases[i].start; };

    struct Case {
        const char* what;
        std::vector<ScoredCue> cues;
        bool sectionsOnly;
        int learned;
        QHash<QString, int> perCue;
    };
    // In the first case both cues are nearest to phrase 0; CHORUS at 0.95 claims it, so the
    // low-scoring BRIDGE half a beat later learns nothing from it. Keys come out in upper case, as
    // "Chorus 2" gives CHORUS 2.
    const std::vector<Case> cases {
        { "a phrase claimed by a confirmed cue counts nowhere", { { at(0), "CHORUS", 0.95f }, { at(0) + 0.5, "BRIDGE", 0.2f } }, false, 0, {} },
        { "sections only", { { at(0), "Count 4", 0.1f }, { at(1), "Countin 4/4", 0.1f }, { at(2), "Drums In", 0.1f }, { at(3), "Chorus 2", 0.1f } },
            true, 1, { { "CHORUS 2", 1 } } },
        { "every cue without sections only", { { at(0), "Count 4", 0.1f }, { at(2), "Drums In", 0.1f } }, false, 2,
            { { "COUNT 4", 1 }, { "DRUMS IN", 1 } } },
        { "keys through an inverse alias, else as written", { { at(0), "Strophe Eins", 0.1f }, { at(1), "Verse 1b", 0.1f } }, false, 2,
            { { "VERSE 1", 1 }, { "VERSE 1B", 1 } } },
        { "no phrase within a beat", { { at(0) + 1.5, "CHORUS", 0.1f } }, false, 0, {} },
        { "a score that is no number is neither", { { at(0), "CHORUS", std::numeric_limits<float>::quiet_NaN() } }, false, 0, {} },
    };
    for (const Case& c : cases) {
        // Save is off, so no case leaves recordings that would affect the next; the checks after
        // the loop confirm that nothing was written.
        const TeachResult r = teach(guideB, phrases, twice, c.cues, family, p, std::nullopt, c.sectionsOnly, 3, userLibrary(), false, std::nullopt);
        EXPECT_EQ(r.learned, c.learned) << c.what;
        // Holds for the confirmed CHORUS of the first case too: a cue that already scores high is
        // not added to alreadyKnown here.
        EXPECT_EQ(r.alreadyKnown + r.capped, 0) << c.what;
        EXPECT_EQ(r.perCue, c.perCue) << c.what;
    }
    EXPECT_TRUE(altRefs().isEmpty());
    EXPECT_TRUE(treeOf(temporaryFolder()).isEmpty());

    // Saved under the canonical name; `only` limits the cues; a given work folder stays.
    const QString work = path("work");
    const std::vector<ScoredCue> cues { { at(0), "Strophe Eins", 0.1f }, { at(1), "Verse 1b", 0.1f }, { at(2), "Bridge", 0.1f } };
    // The set holds indexes into cues, so 0 and 1 let the first two through and Bridge at 2 is
    // left out.
    const TeachResult r = teach(guideB, phrases, twice, cues, family, p, QSet<int> { 0, 1 }, false, 3, userLibrary(), true, work);
    EXPECT_EQ(r.learned, 2);
    QStringList folders = altRefs();
    folders.sort();
    EXPECT_EQ(folders, (QStringList { "VERSE 1", "VERSE 1B" }));
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_TRUE(treeOf(work).isEmpty()) << "candidates are deleted";
    // An empty set allows no cue at all, unlike std::nullopt in the cases above, which sets no
    // limit.
    EXPECT_EQ(teach(guideB, phrases, twice, cues, family, p, QSet<int> {}, false, 3, userLibrary(), true, work).learned, 0);
}

} // namespace
