/*
 * Writes small generated song downloads to disk, converts them into Live sets on a skeleton set
 * and checks the saved result. A test describes its input with a Download, the fixture writes and
 * converts it, and the set is loaded again from the file, so the checks see what was really
 * stored. The free functions pull tracks, locators and automation points out of that set as plain
 * texts. Lengths follow from the tempo: a stem of 3 seconds at 68 bpm lasts 3 * 68 / 60 = 3.4
 * beats. Tests that convert more than once clear the directories in between, so that files of one
 * run cannot leak into the next.
 */
#include "QtPrinters.h"
#include "library/MultiTracksImporter.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"
#include "document/TemplateResources.h"
#include "support/MultiTracksDownload.h"
#include "support/SavedSetChecks.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;
using MultiTracksImporter::ImportError;
using MultiTracksImporter::Result;

namespace {

using testsupport::Download;
using testsupport::Points;

// Pairs what the conversion reported with the set read back from the file it named.
struct Converted {
    Result result;
    std::unique_ptr<ALSDocument> set;
};

// All files of a test live under one temporary directory: downloads in "downloads", the converted
// set in "work/Goodness".
class Conversion : public ::testing::Test {
protected:
    QString out() const { return dir.filePath("work/Goodness"); }

    // Uses the shipped skeleton for the given Live version.
    Converted convert(const Download& download, LiveVersion version = LiveVersion::live12, bool copySamples = false)
    {
        return convertOn(download, MultiTracksImporter::skeletonURL(version), copySamples);
    }

    // Writes the download, converts it and loads the saved set. A second call in one test writes
    // into the same "downloads" directory, so the caller has to clear that first if the old stems
    // must not remain.
    Converted convertOn(const Download& download, const QString& skeleton, bool copySamples = false)
    {
        const QString set = download.write(dir.filePath("downloads"));
        Converted c { MultiTracksImporter::convert(set, skeleton, out(), QStringLiteral("MultiTracks"), copySamples), nullptr };
        c.set = ALSDocument::load(c.result.alsURL);
        return c;
    }

    // The folder name is fixed here, so this fits just those downloads that keep the default
    // folder name.
    QString stemPath(const QString& file) const { return dir.filePath("downloads/Goodness - Ab - 68bpm/MultiTracks/") + file; }

    QTemporaryDir dir;
};

// Tracks of all kinds in document order, the group and the return included.
std::vector<XMLElement> tracksOf(const ALSDocument& set)
{
    return set.liveSet().firstChild("Tracks").childElements();
}

std::vector<std::string> setTrackNames(const ALSDocument& set)
{
    // A track without a name shows as "?", which makes the comparison fail with a readable list.
    std::vector<std::string> names;
    for (const XMLElement& track : tracksOf(set))
        names.push_back(track.value("Name/EffectiveName").value_or("?"));
    return names;
}

// Stems are the audio tracks among the direct children; title lane, group and return are elements
// of other names.
std::vector<XMLElement> stemTracks(const ALSDocument& set)
{
    return set.liveSet().firstChild("Tracks").children("AudioTrack");
}

// The element is called MainTrack or MasterTrack depending on the version of the set, and a
// missing element tests as false.
XMLElement master(const ALSDocument& set)
{
    const XMLElement main = set.liveSet().firstChild("MainTrack");
    return main ? main : set.liveSet().firstChild("MasterTrack");
}

// (Time, Value) of the master's automation events of the tempo or the meter.
Points lane(const ALSDocument& set, const char* parameter, const char* kind)
{
    // An envelope does not name its parameter; it points at the Id of the parameter's automation
    // target. That Id is looked up in the mixer first and then used to pick the envelope.
    const XMLElement m = master(set);
    const std::optional<std::string> target = m.firstDescendant("Mixer").firstChild(parameter).firstChild("AutomationTarget").attributeValue("Id");
    Points points;
    for (const XMLElement& envelope : m.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope")) {
        if (envelope.value("EnvelopeTarget/PointeeId") != target)
            continue;
        // The kind has to fit the parameter: tempo points are FloatEvent elements, meter points
        // EnumEvent elements. With the wrong kind the result is empty.
        for (const XMLElement& event : envelope.element("Automation/Events").children(kind))
            points.emplace_back(event.attributeValue("Time").value_or("?"), event.attributeValue("Value").value_or("?"));
    }
    return points;
}

// Times stay as texts, so "2.0" and "2" count as different. This shows whether a time was copied
// from the download or written by the conversion.
Points locators(const ALSDocument& set)
{
    Points out;
    for (const XMLElement& locator : set.liveSet().element("Locators/Locators").children("Locator"))
        out.emplace_back(locator.value("Time").value_or("?"), locator.value("Name").value_or("?"));
    return out;
}

// Cleans the path but does not resolve links, so a temporary directory reached through a link
// keeps the spelling the test used.
std::string expectedAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toStdString();
}

} // namespace

// The generated "Goodness" download on each shipped skeleton, stems left where they are.
TEST_F(Conversion, BuildsTheSongSetOnEachSkeleton)
{
    for (const LiveVersion version : LiveVersions::allCases) {
        SCOPED_TRACE(LiveVersions::label(version).toStdString());
        const Converted c = convert(Download(), version);
        const ALSDocument& set = *c.set;

        EXPECT_EQ(c.result.alsURL, out() + QStringLiteral("/Goodness.als"));
        EXPECT_EQ(c.result.stemCount, 5);
        EXPECT_EQ(c.result.title, QStringLiteral("Goodness"));
        EXPECT_EQ(c.result.baseTempo, 68);
        EXPECT_EQ(c.result.timesigId, "201");
        // The longest stem sets the end: 3 seconds at 68 bpm are 3.4 beats. SONG END and the title
        // clip go to the nearest bar instead, which is beat 4.
        EXPECT_DOUBLE_EQ(c.result.endBeats, 3.4);
        // Nothing but the set: the stems stay in the download.
        EXPECT_EQ(QDir(out()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "Goodness.als" });

        const std::vector<XMLElement> tracks = tracksOf(set);
        // The title lane, the group, five stems and the return.
        ASSERT_EQ(tracks.size(), 8u);
        std::vector<std::string> names = setTrackNames(set);
        // The last name belongs to the return track, which is checked by its kind below.
        names.pop_back();
        EXPECT_EQ(names, (std::vector<std::string> { "SONG TITLE", "Goodness", "Click", "Guide", "Drums", "Bass", "Keys" }));
        EXPECT_TRUE(tracks[0].is("MidiTrack"));
        EXPECT_TRUE(tracks[1].is("GroupTrack"));
        EXPECT_TRUE(tracks.back().is("ReturnTrack"));
        // Read from the group itself, because the stems must refer to whatever Id it has in this
        // skeleton.
        const std::string group = tracks[1].attributeValue("Id").value_or("?");
        for (const XMLElement& stem : stemTracks(set)) {
            const std::string name = stem.value("Name/EffectiveName").value_or("?");
            SCOPED_TRACE(name);
            EXPECT_EQ(stem.value("TrackGroupId"), group);
            const std::vector<XMLElement> clips = stem.descendants("AudioClip");
            ASSERT_EQ(clips.size(), 1u);
            const XMLElement clip = clips[0];
            EXPECT_EQ(clip.value("CurrentStart"), "0");
            // The clip's place in the song is counted in beats, but its loop in seconds, since the
            // clip is not warped: 3.4 beats against 3 seconds for the same stem.
            EXPECT_EQ(clip.value("CurrentEnd"), "3.4");
            EXPECT_EQ(clip.value("Loop/LoopEnd"), "3");
            EXPECT_EQ(clip.value("Loop/HiddenLoopEnd"), "3");
            EXPECT_EQ(clip.value("IsWarped"), "false");
            EXPECT_EQ(clip.value("Name"), name);
            // Counted in samples: 3 seconds at 44100 are 132300.
            EXPECT_EQ(clip.value("SampleRef/DefaultDuration"), "132300");
            EXPECT_EQ(clip.value("SampleRef/DefaultSampleRate"), "44100");
            EXPECT_EQ(clip.value("Color"), stem.value("Color"));
            const QString file = QString::fromStdString(name) + QStringLiteral(".wav");
            EXPECT_EQ(clip.value("SampleRef/FileRef/RelativePath"), "MultiTracks/" + file.toStdString());
            // The stems were not copied, so the absolute path must lead back into the download.
            EXPECT_EQ(clip.value("SampleRef/FileRef/Path"), expectedAbsolute(stemPath(file)));
            EXPECT_EQ(clip.value("SampleRef/FileRef/OriginalFileSize"), std::to_string(QFileInfo(stemPath(file)).size()));
        }

        const XMLElement titleClip = tracks[0].firstDescendant("MidiClip");
        EXPECT_EQ(titleClip.value("Name"), "GOODNESS");
        EXPECT_EQ(titleClip.attributeValue("Time"), "0");
        EXPECT_EQ(titleClip.value("CurrentStart"), "0");
        // The title clip covers whole bars and ends with the SONG END locator, not with the audio
        // at 3.4.
        EXPECT_EQ(titleClip.value("CurrentEnd"), "4");
        EXPECT_EQ(titleClip.value("Loop/LoopEnd"), "4");
        EXPECT_EQ(titleClip.value("Loop/OutMarker"), "4");

        // Intro at 0 and Chorus past the end are left out; the download's own times keep ".0".
        EXPECT_EQ(locators(set), (Points { { "0", "Goodness {Key: Ab}" }, { "2.0", "Verse 1" }, { "4", "SONG END" } }));
        // Locators left out and added must not leave gaps or repeats in the Ids, so they count up
        // from 0 in order of time.
        std::vector<std::string> locatorIds;
        for (const XMLElement& locator : set.liveSet().element("Locators/Locators").children("Locator"))
            locatorIds.push_back(locator.attributeValue("Id").value_or("?"));
        EXPECT_EQ(locatorIds, (std::vector<std::string> { "0", "1", "2" }));

        const XMLElement mixer = master(set).firstDescendant("Mixer");
        EXPECT_EQ(mixer.value("Tempo/Manual"), "68");
        EXPECT_EQ(mixer.value("TimeSignature/Manual"), "201");
        // The download's one event lies far before the song. The conversion adds a second at 0
        // with the same value, so that the tempo is also set where the song begins.
        EXPECT_EQ(lane(set, "Tempo", "FloatEvent"), (Points { { "-63072000", "68" }, { "0", "68" } }));
        std::vector<std::string> eventIds;
        // Goes through all envelopes of the master but takes just the tempo kind, so the meter's
        // events do not count.
        for (const XMLElement& envelope : master(set).element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope"))
            for (const XMLElement& event : envelope.element("Automation/Events").children("FloatEvent"))
                eventIds.push_back(event.attributeValue("Id").value_or("?"));
        EXPECT_EQ(eventIds, (std::vector<std::string> { "0", "1" }));
        // at throws when the lane is empty, so a missing meter lane fails here instead of passing
        // unseen.
        EXPECT_EQ(lane(set, "TimeSignature", "EnumEvent").at(0).second, "201");

        // Stem tracks carry the highest Ids of the set, above their working 90000s, and
        // NextPointeeId stays 1000 above the next free one.
        int64_t stemHighest = 0;
        for (const XMLElement& stem : stemTracks(set))
            stemHighest = std::max(stemHighest, ALSMerger::highestId(stem));
        EXPECT_EQ(ALSMerger::highestId(set.root()), stemHighest);
        EXPECT_GT(stemHighest, 90004);
        // With a highest Id of 90500 the next free one is 90501 and the stored value 91501.
        EXPECT_EQ(set.liveSet().value("NextPointeeId"), std::to_string(stemHighest + 1 + 1000));

        EXPECT_EQ(setFileFindings(c.result.alsURL, version), "");
        // The next version writes to the same path; with the old set gone, its checks cannot pass
        // on a leftover.
        QFile::remove(c.result.alsURL);
    }
}

// Each variant of the download against what the conversion makes of it.
TEST_F(Conversion, TempoMeterEndAndStemOrderVariants)
{
    // One variant and what it must lead to. An absent timesig means that the download has no meter
    // lane, and songEnd is a text because locator times are compared as texts.
    struct Case {
        const char* name;
        Download download;
        int64_t baseTempo;
        std::optional<std::string> timesig;
        double endBeats;
        Points tempoLane;
        std::string songEnd;
        std::vector<std::string> stems;
    };
    // Starts from the default download and applies one change, so a case shows just what differs.
    auto with = [](auto change) {
        Download d;
        change(d);
        return d;
    };
    const std::vector<std::pair<QString, double>> none;
    // The base tempo is rounded but lengths are not: 70.5 becomes 71, while 3 seconds last 3 *
    // 70.5 / 60 = 3.525 beats. An event at 0 is kept as it is and gets no companion far before the
    // song.
    const std::vector<Case> cases {
        { "no bpm and no tempo events", with([](Download& d) {
              // The default name carries "68bpm". Without it and without events the tempo falls
              // back to 120, so 3 seconds last 6 beats, and the end goes to beat 8, as 6 lies
              // halfway between two bars of 4.
              d.folderName = "Goodness";
              d.tempo = {};
          }),
          120, "201", 6, { { "-63072000", "120" }, { "0", "120" } }, "8", { "Click", "Guide", "Drums", "Bass", "Keys" } },
        { "tempo events with halves", with([](Download& d) { d.tempo = { { "-63072000", "70.5" }, { "32", "72" } }; }), 71, "201", 3.525,
          { { "-63072000", "70.5" }, { "0", "70.5" }, { "32", "72" } }, "4", { "Click", "Guide", "Drums", "Bass", "Keys" } },
        { "an event at 0 stands", with([](Download& d) { d.tempo = { { "0", "70" }, { "32", "72" } }; }), 70, "201", 3.5,
          { { "0", "70" }, { "32", "72" } }, "4", { "Click", "Guide", "Drums", "Bass", "Keys" } },
        { "no stems, locators up to 96", with([&](Download& d) {
              // Without stems the last locator decides, with 16 beats added: 96 + 16 = 112.
              d.stems = none;
              d.locators = { { "0", "A" }, { "32", "B" }, { "96", "C" } };
          }),
          68, "201", 112, { { "-63072000", "68" }, { "0", "68" } }, "112", {} },
        { "no stems, locators up to 64", with([&](Download& d) {
              // 64 + 16 gives 80, the same end as the next case reaches with no locators at all.
              d.stems = none;
              d.locators = { { "0", "A" }, { "64", "B" } };
          }),
          68, "201", 80, { { "-63072000", "68" }, { "0", "68" } }, "80", {} },
        { "no stems, no locators", with([&](Download& d) {
              d.stems = none;
              d.locators = {};
          }),
          68, "201", 80, { { "-63072000", "68" }, { "0", "68" } }, "80", {} },
        { "the earliest meter event", with([](Download& d) { d.meter = { { "16", "302" }, { "-63072000", "201" } }; }), 68, "201", 3.4,
          { { "-63072000", "68" }, { "0", "68" } }, "4", { "Click", "Guide", "Drums", "Bass", "Keys" } },
        { "6/8 rounds the end to its bar", with([&](Download& d) {
              // 84 + 16 = 100 is reported as the end, but a bar of 6/8 lasts 3 beats and the
              // nearest bar line is 99. Rounding up would have given 102.
              d.stems = none;
              d.meter = { { "-63072000", "302" } };
              d.locators = { { "84", "Outro" } };
          }),
          68, "302", 100, { { "-63072000", "68" }, { "0", "68" } }, "99", {} },
        { "no meter lane", with([](Download& d) { d.meter = {}; }), 68, std::nullopt, 3.4, { { "-63072000", "68" }, { "0", "68" } }, "4",
          { "Click", "Guide", "Drums", "Bass", "Keys" } },
        { "referenced first, then the rest sorted", with([](Download& d) {
              // "Gone.wav" has no file and is left out. "Drums.wav" is not referenced and follows
              // after the referenced ones.
              d.referenced = { "Keys.wav", "Gone.wav", "Bass.wav" };
              d.stems = { { "Bass.wav", 3 }, { "Drums.wav", 3 }, { "Keys.wav", 3 } };
          }),
          68, "201", 3.4, { { "-63072000", "68" }, { "0", "68" } }, "4", { "Keys", "Bass", "Drums" } },
        { "a stem referenced twice comes twice", with([](Download& d) {
              // A repeated reference gives two tracks, which makes the stem count 4 from three
              // files. The rest is sorted with upper case before lower case, so "Zed" precedes
              // "alto".
              d.referenced = { "Bass.wav", "Bass.wav" };
              d.stems = { { "Bass.wav", 3 }, { "alto.wav", 3 }, { "Zed.wav", 3 } };
          }),
          68, "201", 3.4, { { "-63072000", "68" }, { "0", "68" } }, "4", { "Bass", "Bass", "Zed", "alto" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted converted = convert(c.download);
        const ALSDocument& set = *converted.set;
        EXPECT_EQ(converted.result.baseTempo, c.baseTempo);
        EXPECT_EQ(converted.result.timesigId, c.timesig);
        EXPECT_DOUBLE_EQ(converted.result.endBeats, c.endBeats);
        EXPECT_EQ(converted.result.stemCount, int64_t(c.stems.size()));
        EXPECT_EQ(lane(set, "Tempo", "FloatEvent"), c.tempoLane);
        // The mixer holds the rounded tempo even where the automation starts with 70.5.
        EXPECT_EQ(master(set).firstDescendant("Mixer").value("Tempo/Manual"), std::to_string(c.baseTempo));
        // The SONG END locator must be the last one in the set, after those taken from the
        // download.
        EXPECT_EQ(locators(set).back(), (std::pair<std::string, std::string>(c.songEnd, "SONG END")));
        EXPECT_EQ(tracksOf(set)[0].firstDescendant("MidiClip").value("CurrentEnd"), c.songEnd);
        std::vector<std::string> stems;
        for (const XMLElement& stem : stemTracks(set))
            stems.push_back(stem.value("Name/EffectiveName").value_or("?"));
        EXPECT_EQ(stems, c.stems);
        // A group without stems is what Live refuses; the merge removes it.
        EXPECT_EQ(setFileFindings(converted.result.alsURL),
                  c.stems.empty() ? "emptyGroup: 1 group(s) with no track in them (Goodness); Live reports \"Empty track group\"\n" : "");
        // Stems of this case would otherwise be found in the next case's folder, as most cases
        // share its name. The directory itself is made again because the fixture keeps using its
        // path.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
    }
}

// A stem that cannot be probed plays to the song end; the others keep their own lengths.
TEST_F(Conversion, UnprobeableStemsEndAtTheSongEnd)
{
    Download d;
    // With nothing referenced, the stems come in sorted order, so "Bass" is the first below and
    // "Broken" the second.
    d.referenced = {};
    // The length -1 asks for a file that cannot be probed. The other stem sets the end: 6 * 68 /
    // 60 = 6.8 beats.
    d.stems = { { "Bass.wav", 6 }, { "Broken.wav", -1 } };
    const Converted c = convert(d);
    const std::vector<XMLElement> stems = stemTracks(*c.set);
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0].firstDescendant("AudioClip").value("CurrentEnd"), "6.8");
    const XMLElement broken = stems[1].firstDescendant("AudioClip");
    EXPECT_EQ(broken.value("CurrentEnd"), "6.8");
    // With no known duration the loop end and the sample count stay 0, while the sample rate falls
    // back to 44100.
    EXPECT_EQ(broken.value("Loop/LoopEnd"), "0");
    EXPECT_EQ(broken.value("SampleRef/DefaultDuration"), "0");
    EXPECT_EQ(broken.value("SampleRef/DefaultSampleRate"), "44100");

    // None probes: the locator rule sets the end, and every clip ends there.
    Download unreadable;
    unreadable.referenced = {};
    unreadable.stems = { { "A.wav", -1 }, { "B.wav", -1 } };
    unreadable.locators = { { "96", "Outro" } };
    // Without this "Bass.wav" of the first download would still be in the stems folder and set the
    // end.
    QDir(dir.path()).removeRecursively();
    const Converted none = convert(unreadable);
    // No stem gives a length, so the last locator does: 96 + 16 = 112.
    EXPECT_EQ(none.result.endBeats, 112);
    for (const XMLElement& stem : stemTracks(*none.set))
        EXPECT_EQ(stem.firstDescendant("AudioClip").value("CurrentEnd"), "112");
}

// The skeleton's audio tracks lend their colours to stems of the same part; the others take the
// colours nothing in the skeleton uses, one per part.
TEST_F(Conversion, StemColoursComeFromTheSkeletonThenThePalette)
{
    // The shipped skeleton with its model named Vox (12), a second audio track Bass (3), and the
    // group and the return coloured 20.
    const auto skeleton = ALSDocument::load(MultiTracksImporter::skeletonURL(LiveVersion::live12));
    // A const handle to the list of tracks; changes made through it still reach the skeleton.
    const XMLElement tracks = skeleton->liveSet().firstChild("Tracks");
    XMLElement model = tracks.firstChild("AudioTrack");
    MultiTracksImporter::setTrackName(model, QStringLiteral("Vox"));
    model.firstChild("Color").setAttribute("Value", "12");
    // Copied after the model got its name and colour, so both have to be set again on the copy.
    XMLElement bass = skeleton->copyIn(model);
    MultiTracksImporter::setTrackName(bass, QStringLiteral("Bass"));
    bass.firstChild("Color").setAttribute("Value", "3");
    // Inserting needs a handle that is not const; the temporary one refers to the same element.
    // The new track goes behind the model, since the first audio track is the one used as the
    // model.
    XMLElement(tracks).insertAfter(bass, model);
    tracks.firstChild("GroupTrack").firstChild("Color").setAttribute("Value", "20");
    tracks.firstChild("ReturnTrack").firstChild("Color").setAttribute("Value", "20");
    const QString path = dir.filePath("Colours.als");
    // The changed skeleton is saved because the conversion takes a path, not a loaded set.
    skeleton->save(path);

    Download d;
    // Referencing the stems fixes their order, and with it the order in which free colours are
    // handed out.
    d.referenced = { "Lead Vox.wav", "Bass 2.wav", "Pad.wav", "Pad 2.wav", "Strings.wav" };
    d.stems = { { "Lead Vox.wav", 1 }, { "Bass 2.wav", 1 }, { "Pad.wav", 1 }, { "Pad 2.wav", 1 }, { "Strings.wav", 1 } };
    const Converted c = convertOn(d, path);
    std::vector<std::pair<std::string, std::string>> colours;
    for (const XMLElement& stem : stemTracks(*c.set))
        colours.emplace_back(stem.value("Name/EffectiveName").value_or("?"), stem.value("Color").value_or("?"));
    // "Lead Vox" matches Vox and "Bass 2" matches Bass, so they take 12 and 3. "Pad" is a new part
    // and gets the first unused colour, 0; "Pad 2" is the same part and shares it, and "Strings"
    // gets the next, 1.
    EXPECT_EQ(colours, (std::vector<std::pair<std::string, std::string>> {
                           { "Lead Vox", "12" }, { "Bass 2", "3" }, { "Pad", "0" }, { "Pad 2", "0" }, { "Strings", "1" } }));
    // Only the first audio track serves as the model; the skeleton's second one is gone.
    std::vector<std::string> names = setTrackNames(*c.set);
    // Drops the return track's name, as in the first test.
    names.pop_back();
    EXPECT_EQ(names, (std::vector<std::string> { "SONG TITLE", "Goodness", "Lead Vox", "Bass 2", "Pad", "Pad 2", "Strings" }));
    EXPECT_EQ(setFileFindings(c.result.alsURL), "");
}

// Copying: stems and their analysis files land in Samples/Imported, nothing already there is
// overwritten, and the clips point at the copies.
TEST_F(Conversion, CopiedSamplesAreReferencedWhereTheyLand)
{
    Download d;
    d.referenced = { "Bass.wav", "Keys.wav" };
    d.stems = { { "Bass.wav", 2 }, { "Keys.wav", 2 } };
    const QString set = d.write(dir.filePath("downloads"));
    // Lies beside the stem in the download and must travel with it.
    writeBytes(stemPath("Bass.wav.asd"), "analysis");
    const QString imported = out() + QStringLiteral("/Samples/Imported/");
    // Put there before the conversion, so that one of the two copies meets an existing file.
    writeBytes(imported + "Keys.wav", "already here");

    const Result r = MultiTracksImporter::convert(set, MultiTracksImporter::skeletonURL(LiveVersion::live12), out(), "MultiTracks", true);
    EXPECT_EQ(fileBytes(imported + "Bass.wav"), fileBytes(stemPath("Bass.wav")));
    EXPECT_EQ(fileBytes(imported + "Bass.wav.asd"), "analysis");
    // The conversion goes on with the file it finds and does not report an error.
    EXPECT_EQ(fileBytes(imported + "Keys.wav"), "already here");

    const auto converted = ALSDocument::load(r.alsURL);
    const std::vector<XMLElement> stems = stemTracks(*converted);
    ASSERT_EQ(stems.size(), 2u);
    for (size_t i = 0; i < stems.size(); ++i) {
        const std::string file = i == 0 ? "Bass.wav" : "Keys.wav";
        // The clip of the kept file points at the output folder as well, although nothing was
        // copied there for it.
        const XMLElement ref = stems[i].firstDescendant("FileRef");
        EXPECT_EQ(ref.value("RelativePath"), "Samples/Imported/" + file);
        EXPECT_EQ(ref.value("Path"), expectedAbsolute(imported + QString::fromStdString(file)));
        // The size is the download's stem's.
        EXPECT_EQ(ref.value("OriginalFileSize"), std::to_string(QFileInfo(stemPath(QString::fromStdString(file))).size()));
    }
}

// A name that is stored decomposed sorts as its composed form, and the clip names the file
// exactly as stored; characters XML cannot hold never reach the set.
TEST_F(Conversion, StoredNamesAndUnwritableCharacters)
{
    // An E followed by a combining acute accent: two characters in the file name that display as
    // one.
    const QString decomposed = QStringLiteral("E\u0301tude.wav");
    Download d;
    // The control character sits in the folder name, which gives both the song title and part of
    // the path of each stem.
    d.folderName = QStringLiteral("Good\u0002ness - Ab - 68bpm");
    d.referenced = {};
    // "Bass" holds a control character as well but gets no warning of its own; the one about the
    // folder covers all the stems.
    d.stems = { { decomposed, 1 }, { QStringLiteral("F.wav"), 1 }, { QStringLiteral("Bass\u0001.wav"), 1 } };
    const QString set = d.write(dir.filePath("downloads"));
    const Result r = MultiTracksImporter::convert(set, MultiTracksImporter::skeletonURL(LiveVersion::live12), out(), "MultiTracks", false);
    EXPECT_EQ(setFileFindings(r.alsURL), "");

    const auto converted = ALSDocument::load(r.alsURL);
    std::vector<std::string> names;
    for (const XMLElement& stem : stemTracks(*converted))
        names.push_back(stem.value("Name/EffectiveName").value_or("?"));
    // The composed letter sorts after "F". Sorted as stored, the plain E at the front would have
    // put this name before it.
    EXPECT_EQ(names, (std::vector<std::string> { "Bass", "F", QStringLiteral("E\u0301tude").toStdString() }));
    // Must keep the two characters as they are, since a file system may treat the composed
    // spelling as another file.
    EXPECT_EQ(stemTracks(*converted)[2].firstDescendant("FileRef").value("RelativePath"), "MultiTracks/" + decomposed.toStdString());
    // The control character is dropped and not replaced, so the title reads as one word.
    EXPECT_EQ(setTrackNames(*converted)[1], "Goodness");
    EXPECT_EQ(locators(*converted).front().second, "Goodness {Key: Ab}");
    EXPECT_EQ(tracksOf(*converted)[0].firstDescendant("MidiClip").value("Name"), "GOODNESS");
    // The stems folder's name cannot be held, so no stem plays: the build says which folder.
    EXPECT_EQ(r.warnings, QStringList { QStringLiteral("the stems in \u201CGood\uFFFDness - Ab - 68bpm\u201D do not play: a Live set cannot "
                                                       "hold that folder's name; rename it \u201CGoodness - Ab - 68bpm\u201D") });
}

// A stem whose name holds a character XML 1.0 cannot carry: its reference is written without it,
// so it names no file and no control character reaches the set; the conversion says which stem
// to rename to what. The stem beside it is untouched.
TEST_F(Conversion, AStemNameASetCannotHoldIsNamedInAWarning)
{
    Download d;
    d.referenced = { QStringLiteral("Pad\u0001.wav"), QStringLiteral("Bass.wav") };
    d.stems = { { QStringLiteral("Pad\u0001.wav"), 1 }, { QStringLiteral("Bass.wav"), 1 } };
    // Run in both modes, because the reference is written from the download's path in one and from
    // the copy's path in the other.
    for (const bool copySamples : { false, true }) {
        SCOPED_TRACE(copySamples);
        // Takes away the set and any samples of the run before, so that each mode starts with an
        // empty output.
        QDir(out()).removeRecursively();
        const Converted c = convert(d, LiveVersion::live12, copySamples);
        // The warning shows a replacement mark where the character stood, since the character
        // itself cannot be seen, and then gives the name to use.
        EXPECT_EQ(c.result.warnings, QStringList { QStringLiteral("the stem \u201CPad\uFFFD.wav\u201D does not play: a Live set cannot hold "
                                                                  "its name; rename it \u201CPad.wav\u201D") });
        // Looks at the inflated text of the file itself, not at values read through the parser.
        EXPECT_EQ(readGzip(c.result.alsURL).find('\x01'), std::string::npos);
        std::map<std::string, XMLElement> refs;
        for (const XMLElement& stem : stemTracks(*c.set))
            refs[stem.value("Name/EffectiveName").value_or("?")] = stem.firstDescendant("FileRef");
        ASSERT_EQ(refs.size(), 2u);
        // Checked first because indexing a map with a missing name would add an empty element and
        // hide which stem is absent.
        ASSERT_TRUE(refs.count("Bass") && refs.count("Pad"));
        const QString bass = copySamples ? out() + "/Samples/Imported/Bass.wav" : stemPath("Bass.wav");
        EXPECT_EQ(refs["Bass"].value("Path"), expectedAbsolute(bass));
        EXPECT_EQ(refs["Bass"].value("RelativePath"), copySamples ? "Samples/Imported/Bass.wav" : "MultiTracks/Bass.wav");
        EXPECT_EQ(refs["Pad"].value("RelativePath"), copySamples ? "Samples/Imported/Pad.wav" : "MultiTracks/Pad.wav");
    }
}

// The conversion's own errors, with their texts; none leaves a set behind.
TEST_F(Conversion, ErrorsSayWhatIsMissing)
{
    Download noStems;
    // The set is written without the folder its stems should be in.
    noStems.stemsFolder = false;
    const QString set = noStems.write(dir.filePath("downloads"));
    const QString skeleton = MultiTracksImporter::skeletonURL(LiveVersion::live12);
    // Caught by hand because the kind and the text of the error are checked too, which
    // EXPECT_THROW cannot do.
    try {
        MultiTracksImporter::convert(set, skeleton, out(), "MultiTracks", false);
        ADD_FAILURE() << "converted without stems";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.kind(), ImportError::Kind::noStemsFolder);
        const QString folder = dir.filePath("downloads/Goodness - Ab - 68bpm/MultiTracks");
        EXPECT_EQ(e.description(), QStringLiteral("no MultiTracks stems folder at ") + folder);
        // what() must carry the same text in UTF-8, for callers that know just the standard
        // exception.
        EXPECT_EQ(std::string(e.what()), e.description().toStdString());
    }

    // The same folder name is used again below, this time with stems.
    QDir(dir.path()).removeRecursively();
    const QString download = Download().write(dir.filePath("downloads"));
    // Loads a fresh copy of the shipped skeleton each time, so the changes of one case do not add
    // up with those of another. It returns the path, which is what the conversion takes.
    auto skeletonWith = [&](const char* name, auto change) {
        const auto doc = ALSDocument::load(skeleton);
        change(*doc);
        const QString path = dir.filePath(name);
        doc->save(path);
        return path;
    };
    // Finds the list of tracks anew in whichever document it is given, since each case works on
    // its own copy.
    auto tracks = [](ALSDocument& doc) { return doc.liveSet().firstChild("Tracks"); };
    struct Case {
        const char* name;
        QString skeleton;
        const char* text;
    };
    // A skeleton without any tracks gives the same text as one without a group, so the group is
    // looked for before the model track. A model with no place for a clip is reported like a
    // missing model.
    const std::vector<Case> cases {
        { "no group", skeletonWith("NoGroup.als", [&](ALSDocument& doc) { doc.detach(tracks(doc).firstChild("GroupTrack")); }),
          "skeleton has no GroupTrack" },
        { "no tracks", skeletonWith("NoTracks.als", [&](ALSDocument& doc) { doc.detach(tracks(doc)); }), "skeleton has no GroupTrack" },
        { "no audio track", skeletonWith("NoModel.als", [&](ALSDocument& doc) { doc.detach(tracks(doc).firstChild("AudioTrack")); }),
          "skeleton has no model AudioTrack with a clip" },
        { "no place for the clip", skeletonWith("NoSample.als", [&](ALSDocument& doc) {
              // The freeze sequencer holds a Sample too.
              for (const XMLElement& sample : tracks(doc).firstChild("AudioTrack").descendants("Sample"))
                  doc.detach(sample);
          }),
          "skeleton has no model AudioTrack with a clip" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            MultiTracksImporter::convert(download, c.skeleton, out(), "MultiTracks", false);
            // Reached just when no error came, which would otherwise pass silently.
            ADD_FAILURE() << "converted on a broken skeleton";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.description().toStdString(), c.text);
        }
        // The error has to come before the set is saved.
        EXPECT_FALSE(QFileInfo::exists(out() + "/Goodness.als"));
    }

    // A download set that does not inflate ends the conversion with the loader's error.
    writeBytes(download, "not a set");
    // The download's path now holds plain text, so loading fails with the document's own error
    // type and not with ImportError.
    EXPECT_THROW(MultiTracksImporter::convert(download, skeleton, out(), "MultiTracks", false), DocumentError);
    EXPECT_FALSE(QFileInfo::exists(out() + "/Goodness.als"));
    // So does an output folder that cannot be made.
    writeBytes(dir.filePath("file"), "x");
    // "file" is a regular file, so no directory can be made below it. A new download is written
    // because the first one was just overwritten.
    EXPECT_THROW(MultiTracksImporter::convert(Download().write(dir.filePath("again")), skeleton, dir.filePath("file/out"), "MultiTracks", false),
                 std::filesystem::filesystem_error);
}

// The model track of the shipped skeletons has no clip: each stem's comes from the clip template.
// A model with a clip of its own keeps that one.
TEST_F(Conversion, ModelClipFromTheTemplateOrTheModel)
{
    const QString skeleton = MultiTracksImporter::skeletonURL(LiveVersion::live12);
    // The first half depends on this: with a clip in the shipped model it would no longer show
    // that the template is used.
    ASSERT_FALSE(ALSDocument::load(skeleton)->liveSet().firstChild("Tracks").firstChild("AudioTrack").firstDescendant("AudioClip"));
    // The template is a piece of XML text, parsed here to compare its values instead of repeating
    // them as numbers.
    const auto clipTemplate = ALSDocument::fromXMLText(MultiTracksImporter::clipTemplate().toStdString());
    Download d;
    d.referenced = {};
    d.stems = { { "Bass.wav", 1 } };
    const Converted fromTemplate = convert(d);
    const XMLElement clip = stemTracks(*fromTemplate.set)[0].firstDescendant("AudioClip");
    ASSERT_TRUE(clip);
    // Settings the conversion does not write are the template's.
    EXPECT_EQ(clip.value("Loop/OutMarker"), clipTemplate->root().value("Loop/OutMarker"));
    EXPECT_EQ(clip.value("SampleRef/FileRef/RelativePathType"), clipTemplate->root().value("SampleRef/FileRef/RelativePathType"));

    const auto withClip = ALSDocument::load(skeleton);
    // The place in the arrangement where the clips of an audio track are kept.
    const XMLElement events = withClip->liveSet().firstChild("Tracks").firstChild("AudioTrack").firstDescendant("Sample").element("ArrangerAutomation/Events");
    XMLElement own = withClip->parseElement(MultiTracksImporter::clipTemplate().toStdString());
    // A value that sets this clip apart from the template, so the result shows which of the two
    // was used.
    own.element("Loop/OutMarker").setAttribute("Value", "77");
    // Appending needs a handle that is not const, so a temporary one to the same element is made.
    XMLElement(events).append(own);
    const QString path = dir.filePath("WithClip.als");
    withClip->save(path);
    // Clears just the downloads, because the skeleton saved above lies in the same temporary
    // directory.
    QDir(dir.path() + "/downloads").removeRecursively();
    const Converted fromModel = convertOn(d, path);
    EXPECT_EQ(stemTracks(*fromModel.set)[0].firstDescendant("AudioClip").value("Loop/OutMarker"), "77");
    // The model's clip is reused and changed; none from the template may be added beside it.
    EXPECT_EQ(stemTracks(*fromModel.set)[0].descendants("AudioClip").size(), 1u);
}

// Many stems: every copy of the model gets its own Ids, so no pointee or list Id repeats.
TEST_F(Conversion, ManyStemsKeepEveryIdUnique)
{
    Download d;
    d.referenced = {};
    // The default stems have to go, or they would be converted along with the twelve below.
    d.stems.clear();
    for (int i = 0; i < 12; ++i)
        d.stems.emplace_back(QStringLiteral("Stem %1.wav").arg(i), 0.5);
    const Converted c = convert(d, LiveVersion::live11);
    // The two rules about repeated Ids are checked by name, so a failure says which Id repeats.
    // The line after the loop then covers the remaining findings.
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(c.result.alsURL, LiveVersion::live11))
        EXPECT_FALSE(v.rule == "duplicatePointeeId" || v.rule == "duplicateListId") << v.detail.toStdString();
    EXPECT_EQ(setFileFindings(c.result.alsURL, LiveVersion::live11), "");
}
