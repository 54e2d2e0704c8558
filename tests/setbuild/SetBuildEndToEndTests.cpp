/*
 * Builds whole sets through SetlistBuilder with the real rendering and merge, then opens the
 * written files again and compares what they hold: song regions, locators, clip ends, tempo,
 * routing and samples, and in two tests the whole text of the set. Tests that need songs write
 * them into a temporary folder, wrap them as SetItems in running order and build them with options
 * that must suit the Live version given. The road tests go through testsupport::runBuildRoad
 * instead, and the one on hand routing runs it twice on the same output. User defaults and the
 * merge's text shortcuts are shared by the whole process, so the test that changes them sets them
 * back.
 */
#include "setbuild/SetlistBuilder.h"
#include "document/ALSDocument.h"
#include "document/LoopNames.h"
#include "document/MergeOptions.h"
#include "document/SetlistRegions.h"
#include "setbuild/SetTemplate.h"
#include "card/SongCard.h"
#include "library/LibraryScanner.h"
#include "library/SetRetitling.h"
#include "library/TitleOverrides.h"
#include "support/BuildRoad.h"
#include "support/HarborLane.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"
#include "document/SetRouting.h"
#include "document/MasterTrackReaders.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include <QDateTime>
#include "support/TestAudio.h"
#include "support/LiveInvariants.h"
#include "support/MercySong.h"
#include "support/MergeInvariants.h"
#include "support/SavedSetChecks.h"
#include "foundation/UserDefaults.h"
#include "merger/SongReadAhead.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <QTemporaryDir>

namespace {

using TemplateSongBuilder::ArrangedSection;

SetItem mercyItem(const QString& parent, const QString& title, QString arrangement,
    std::vector<ArrangedSection> sections)
{
    // The set is written under `parent`, so two items in one running order get different parents,
    // as "a" and "b" below.
    const testsupport::MercyFolder mercy = testsupport::writeMercy(parent);
    // The title is kept apart from the name "Mercy", so the same material can appear twice in a
    // show under two titles. The report and the work file use the title.
    Song song(QUrl::fromLocalFile(mercy.setPath), QStringLiteral("Mercy"), title, QStringLiteral("Band"));
    return SetItem(song, 0, SongTransition(), std::move(arrangement), std::move(sections), false, std::nullopt);
}

// Two songs on the real renderer and merge, the second re-cut, a click loop between them.
TEST(SetBuildEndToEnd, SongsLoopAndRecutOnRealCode)
{
    QTemporaryDir dir;
    std::vector<ArrangedSection> shortCut(2);
    // Sections 0 and 3 of the song, its Intro and Outro of 16 beats each, make the cut 32 beats
    // long.
    shortCut[0].mapIndex = 0;
    shortCut[1].mapIndex = 3;
    ArrangedSection vamp = ArrangedSection::makeClickLoop(4);
    vamp.clickLoopName = QStringLiteral("Vamp");
    // Taken from the renderer itself, so the expectations below follow the label's form without
    // spelling it out.
    const QString label = ArrangementRenderer::loopName(vamp);
    const std::vector<SetItem> items{
        mercyItem(dir.filePath(QStringLiteral("a")), QStringLiteral("Mercy"), QString(), {}),
        SetItem::makeClickLoop(vamp, QUuid::createUuid()),
        mercyItem(dir.filePath(QStringLiteral("b")), QStringLiteral("Mercy Two"), QStringLiteral("Short"), shortCut)};
    const QString output = dir.filePath(QStringLiteral("Built/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const QString work = dir.filePath(QStringLiteral("work"));
    const MergeOptions options(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {},
        {}, std::nullopt, {}, {}, false, false, true, false);

    // Both versions are built from the same items into the same output and work folder, so the
    // second round also builds over what the first one left there.
    for (const LiveVersion version : {LiveVersion::live12, LiveVersion::live11}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto report = SetlistBuilder::build(items, output, options, std::nullopt, work, version, {}, std::nullopt);
        // Only the two songs are listed here; the click loop between them shows up under arranged,
        // beside the re-cut song.
        EXPECT_EQ(report.direct, (QStringList{QStringLiteral("Mercy"), QStringLiteral("Mercy Two")}));
        EXPECT_TRUE(report.converted.isEmpty());
        EXPECT_EQ(report.arranged, (QStringList{QStringLiteral("Mercy Two (Short)"), label + QStringLiteral(" (click loop)")}));
        EXPECT_TRUE(report.arrangementWarnings.isEmpty()) << report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();
        // The re-cut song is saved as a set of its own in the work folder, named by title and
        // arrangement. The song's own set is not the place for the cut.
        EXPECT_TRUE(QFileInfo::exists(QDir(work).filePath(QStringLiteral("Mercy Two [Short].als"))));

        // The three checks give their findings as text, so comparing with "" both asks for none
        // and prints them when there are some.
        EXPECT_EQ(testsupport::setFileFindings(output, version), "");
        EXPECT_EQ(testsupport::mergeInvariantFindings(output), "");
        const ALSDocument built(output);
        EXPECT_EQ(testsupport::liveInvariantFindings(built), "");
        const auto regions = SetlistRegions::read(built.root());
        // Stops here on a wrong count, because the lines below index the regions 0 to 2.
        ASSERT_EQ(regions.size(), 3u);
        // The title locators keep the set's own title text.
        EXPECT_EQ(regions[0].title, QStringLiteral("Mercy"));
        EXPECT_EQ(regions[1].title, QStringLiteral("Vamp"));
        EXPECT_DOUBLE_EQ(regions[0].startBeat, 0);
        EXPECT_DOUBLE_EQ(regions[0].endBeat, 96);
        // Intro (16 beats) then Outro (16 beats).
        EXPECT_DOUBLE_EQ(regions[2].endBeat - regions[2].startBeat, 32);
        // back() on an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(regions[2].sections.empty());
        EXPECT_EQ(regions[2].sections.back().name, QStringLiteral("OUTRO"));
    }
}

// A song with an audio click ("Click", a clip that does not loop), re-cut around a click loop of
// its own meter: beside its own MIDI click lane the loop clicks there; with the audio click alone
// the template's MIDI click lane comes in with a click of the loop's meter over the loop and its
// count-in. Either way nothing warns, and one MIDI click lane plays.
TEST(SetBuildEndToEnd, AClickLoopBesideAnAudioClickClicksOnItsMeter)
{
    // The expected clips are name, start and end as text. The numbers are compared as the set
    // spells them, so "48.0" and "48" are different here.
    const struct {
        const char* what;
        bool midiClick;
        std::vector<std::string> clicks;
    } cases[] = {
        { "beside the song's MIDI click", true, { "4/4 Acc 0-48.0", "6/8 Acc 48-66", "4/4 Acc 66.0-114.0" } },
        { "the audio click alone", false, { "6/8 Acc 48-66" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        SetItem item = mercyItem(dir.filePath(QStringLiteral("a")), QStringLiteral("Mercy"), QStringLiteral("Live"),
            testsupport::mercyArrangementI());
        {
            // The edit has its own block, so the opened song is gone again before the build reads
            // the file.
            const QString set = item.song.id.toLocalFile();
            ALSDocument song(set);
            // The children were gathered into a vector beforehand, so detaching a track does not
            // upset the walk. Renaming Keys to "Click" gives the song its audio click; removing
            // CLICK leaves that as the only one.
            for (const XMLElement& track : song.liveSet().firstChild("Tracks").childElements()) {
                const std::optional<std::string> name = track.value("Name/EffectiveName");
                if (track.is("AudioTrack") && name == std::optional<std::string>("Keys"))
                    track.element("Name/EffectiveName").setAttribute("Value", "Click");
                if (track.is("MidiTrack") && name == std::optional<std::string>("CLICK") && !c.midiClick)
                    song.detach(track);
            }
            // Saved over the song's own file, since the item holds only the path and the build
            // reads the set from there.
            song.save(set);
        }
        const QString output = dir.filePath(QStringLiteral("Built/Show.als"));
        QDir().mkpath(QFileInfo(output).absolutePath());
        const MergeOptions options(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {},
            {}, std::nullopt, {}, {}, false, false, true, false);
        const auto report = SetlistBuilder::build({ item }, output, options, std::nullopt, dir.filePath(QStringLiteral("work")),
            LiveVersion::live12, {}, std::nullopt);
        EXPECT_EQ(report.arrangementWarnings, QStringList {});
        const ALSDocument built(output);
        EXPECT_EQ(testsupport::liveInvariantFindings(built), "");
        // Lanes are counted apart from clips, so a second CLICK track fails even if it is empty.
        int lanes = 0;
        std::vector<std::string> clicks;
        for (const XMLElement& track : built.liveSet().firstChild("Tracks").children("MidiTrack")) {
            if (track.value("Name/EffectiveName") != std::optional<std::string>("CLICK"))
                continue;
            ++lanes;
            for (const XMLElement& clip : track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events").children("MidiClip"))
                clicks.push_back(clip.value("Name").value_or("") + " " + clip.value("CurrentStart").value_or("") + "-"
                    + clip.value("CurrentEnd").value_or(""));
        }
        EXPECT_EQ(lanes, 1);
        // The Verse ends at 48; two bars of count-in and four of the loop in 6/8 follow.
        EXPECT_EQ(clicks, c.clicks);
    }
}

} // namespace

namespace {

using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

using testsupport::mapSection;

std::vector<std::pair<QString, double>> locatorList(const ALSDocument& document)
{
    std::vector<std::pair<QString, double>> list;
    for (const XMLElement& locator : document.liveSet().element("Locators/Locators").children("Locator"))
        list.emplace_back(QString::fromStdString(locator.value("Name").value_or("")),
            QString::fromStdString(locator.value("Time").value_or("0")).toDouble());
    // Stable, so locators on the same beat stay in the order the set lists them, and the
    // comparison with an expected list does not waver.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return list;
}

// Declared ahead because the scanned-folder test uses it before its definition further down.
XMLElement groupMember(const XMLElement& root, const char* group, const char* name);

// Three Harbor Lane songs written into `songs` and scanned back: Alpha as it is, Bravo after a
// one-bar gap in its "Live Edit" arrangement, Charlie overlapping by one bar with a crossfade.
std::vector<SetItem> harborLane(const QString& songs)
{
    testsupport::writeHarborLane(songs);

    std::vector<Song> scanned = LibraryScanner::scanFolder(songs);
    // An empty list stands for a failed scan. The callers ask for three items before they index
    // any.
    if (scanned.size() != 3)
        return {};
    // Sorted by title so that 0, 1 and 2 are Alpha, Bravo and Charlie whatever order the scan
    // gave.
    std::sort(scanned.begin(), scanned.end(), [](const Song& a, const Song& b) { return a.title < b.title; });
    // Indexes 0, 2, 1, 3 swap the two middle sections, so in the built set Bravo's CHORUS comes
    // before its VERSE.
    std::vector<ArrangedSection> liveEdit(4);
    for (size_t i = 0; i < 4; ++i)
        liveEdit[i].mapIndex = std::vector<int64_t>{0, 2, 1, 3}[i];
    return {
        SetItem(scanned[0], 0, SongTransition::gap(1), QString(), {}, false, std::nullopt),
        SetItem(scanned[1], 0, SongTransition::gap(1), QStringLiteral("Live Edit"), liveEdit, false, std::nullopt),
        SetItem(scanned[2], 0, SongTransition::overlap(1, true), QString(), {}, false, std::nullopt)};
}

// Gives the bundled template for `version`, so the build that takes these options should be given
// the same version. Tests that want another base change setTemplate afterwards.
MergeOptions defaultOptions(LiveVersion version)
{
    MergeOptions options(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
        std::nullopt, {}, {}, false, false, true, false);
    options.setTemplate = SetTemplate::bundledTemplateURL(version);
    return options;
}

// The three Harbor Lane songs built from a scanned songs folder.
TEST(SetBuildEndToEnd, ScannedSongsFolderToBuiltSet)
{
    QTemporaryDir dir;
    const QString songs = dir.filePath(QStringLiteral("Songs"));
    const std::vector<SetItem> items = harborLane(songs);
    ASSERT_EQ(items.size(), 3u);
    // A title locator keeps the key its set already names; the card's key fills in only a
    // missing one.
    const std::vector<std::pair<QString, double>> expectedLocators{{QStringLiteral("Alpha {Harbor Lane / Key: C}"), 0},
        {QStringLiteral("> VERSE"), 8}, {QStringLiteral("> OUTRO"), 24}, {QStringLiteral("SONG END"), 32},
        {QStringLiteral("Bravo {Harbor Lane / Key: D}"), 36}, {QStringLiteral("> CHORUS"), 44},
        {QStringLiteral("> VERSE"), 60}, {QStringLiteral("> OUTRO"), 76},
        {QStringLiteral("Charlie {Harbor Lane / Key: E}"), 80}, {QStringLiteral("> VERSE"), 83},
        {QStringLiteral("SONG END"), 104}};

    // One list of locators serves both versions: what is written differs by version, but the
    // places and names must not.
    for (const LiveVersion version : {LiveVersion::live12, LiveVersion::live11}) {
        SCOPED_TRACE(static_cast<int>(version));
        // Each version has its own work folder, while the output is one file that the second round
        // replaces.
        const QString work = dir.filePath(version == LiveVersion::live12 ? QStringLiteral("work12") : QStringLiteral("work11"));
        const QString output = dir.filePath(QStringLiteral("Show.als"));
        const auto report = SetlistBuilder::build(items, output, defaultOptions(version), std::nullopt, work, version, {}, std::nullopt);
        EXPECT_EQ(report.direct, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")}));
        EXPECT_EQ(report.arranged, QStringList{QStringLiteral("Bravo (Live Edit)")});
        EXPECT_TRUE(report.converted.isEmpty());
        EXPECT_TRUE(report.arrangementWarnings.isEmpty()) << report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(work).filePath(QStringLiteral("Bravo [Live Edit].als"))));

        EXPECT_EQ(testsupport::setFileFindings(output, version), "");
        EXPECT_EQ(testsupport::mergeInvariantFindings(output), "");
        const ALSDocument document(output);
        EXPECT_EQ(testsupport::liveInvariantFindings(document), "");
        // Alpha ends at 32 and a one-bar gap brings Bravo in at 36. Bravo is 48 beats long and
        // would end at 84; Charlie overlaps its last 4/4 bar and so enters at 80. Charlie's own
        // bars have 3 beats, which puts its VERSE at 83 after one bar.
        EXPECT_EQ(locatorList(document), expectedLocators);
        // The built set refers to the samples where they lie in the songs folder, and they must
        // exist there. References with an empty path are passed over.
        for (const XMLElement& ref : document.root().descendants("FileRef")) {
            const QString path = QString::fromStdString(ref.value("Path").value_or(""));
            if (!path.isEmpty())
                EXPECT_TRUE(path.startsWith(songs) && QFileInfo::exists(path)) << path.toStdString();
        }
        const auto timing = TemplateSongBuilder::readTempoAndMeterEvents(document.root());
        // Read as steps: each song's own tempo from its start; Charlie's 3/4 from the overlap.
        const std::vector<TemplateSongBuilder::TempoEvent> tempo{{0, 120}, {36, 90}, {80, 100}};
        EXPECT_EQ(timing.tempo, tempo);
        const std::vector<TemplateSongBuilder::MeterEvent> meter{{0, 201}, {80, 200}};
        EXPECT_EQ(timing.meter, meter);
        // Bravo's control clips end where Charlie comes in; its stems play out to its own end.
        const auto clipEnds = [&](const XMLElement& track, double from, double to) {
            // Gives the ends of the clips that begin within the span. The margin lowers both
            // bounds alike, so a clip starting exactly at `to` belongs to the next song and is
            // left out.
            std::vector<double> ends;
            // A track without arranger events gives an empty element, which is read as no clips.
            const XMLElement events = track.arrangerEvents();
            for (const XMLElement& clip : events ? events.childElements() : std::vector<XMLElement>()) {
                const double start = QString::fromStdString(clip.value("CurrentStart").value_or("0")).toDouble();
                if (start >= from - 1e-6 && start < to - 1e-6)
                    ends.push_back(QString::fromStdString(clip.value("CurrentEnd").value_or("0")).toDouble());
            }
            return ends;
        };
        for (const char* lane : {"CLICK", "SECTIONS +CC"}) {
            for (const XMLElement& track : SetRouting::trackElements(document.root())) {
                if (track.value("Name/EffectiveName") != std::optional<std::string>(lane))
                    continue;
                // 36 to 80 is Bravo up to Charlie's entry. These lanes are shared by the songs, so
                // a clip reaching past 80 would run into Charlie's clips on the same track.
                const auto ends = clipEnds(track, 36, 80);
                EXPECT_FALSE(ends.empty()) << lane;
                for (const double end : ends)
                    EXPECT_LE(end, 80 + 1e-6) << lane;
            }
        }
        for (const char* stem : {"Drums", "Bass"}) {
            // Looked up inside Bravo's group, as the other songs may have stems of the same name.
            // Its latest end is 84, one bar after Charlie comes in, which gives the crossfade
            // something to fade.
            const auto ends = clipEnds(groupMember(document.root(), "Bravo", stem), 36, 80);
            ASSERT_FALSE(ends.empty()) << stem;
            EXPECT_DOUBLE_EQ(*std::max_element(ends.begin(), ends.end()), 84) << stem;
        }
        const auto regions = SetlistRegions::read(document.root());
        ASSERT_EQ(regions.size(), 3u);
        // Bravo's region closes at 80 with Charlie's start, not at 84 where its stems stop, so
        // regions do not overlap even when songs do.
        const std::vector<std::pair<double, double>> spans{{0, 32}, {36, 80}, {80, 104}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(regions[i].startBeat, spans[i].first) << i;
            EXPECT_DOUBLE_EQ(regions[i].endBeat, spans[i].second) << i;
        }
    }
}

// The titles written into the merged set in memory give the bytes the old road gave: the merge
// saved, then reopened, retitled and saved, then reopened for the title overrides and saved.
TEST(SetBuildEndToEnd, TitlesInMemoryMatchTheReopenedSet)
{
    QTemporaryDir dir;
    std::vector<SetItem> items = harborLane(dir.filePath(QStringLiteral("Songs")));
    ASSERT_EQ(items.size(), 3u);
    // Three differences that touch the titles: a title of its own for Bravo, and for Charlie no
    // tags and a card colour. Alpha stays plain.
    items[1].titleOverride = QStringLiteral("Bravo Reprise");
    items[2].song.tagsInTitle = false;
    items[2].song.cardColor = QStringLiteral("blue");

    for (const LiveVersion version : {LiveVersion::live12, LiveVersion::live11}) {
        SCOPED_TRACE(static_cast<int>(version));
        MergeOptions options = defaultOptions(version);
        options.laneMatchesTitle = true;
        std::optional<ALSMerger::MergeRequest> request;
        SetlistBuilder::Services services = SetlistBuilder::Services::standard();
        // Stands in for the standard merge, notes the request and then does the same merge. The
        // request is what lets the test repeat that merge on its own below.
        services.merge = [&](const ALSMerger::MergeRequest& r) {
            request = r;
            return ALSMerger::mergeDocument(r);
        };
        const QString output = dir.filePath(QStringLiteral("Show.als"));
        SetlistBuilder::build(items, output, options, std::nullopt, dir.filePath(QStringLiteral("work")), version, {},
            std::nullopt, services);
        ASSERT_TRUE(request.has_value());

        // A copy with only the output changed, so a difference between the two files can come only
        // from the way the titles were written.
        ALSMerger::MergeRequest reopened = *request;
        reopened.output = dir.filePath(QStringLiteral("Reopened.als"));
        ALSMerger::merge(reopened);
        std::vector<SetTitles::SongRow> rows;
        std::set<int64_t> untagged;
        std::map<int64_t, QString> colors;
        for (const SetItem& item : items) {
            // Read before the row is added, so it is the song's place in the running order,
            // counted from 0. The untagged songs and the colours are keyed by it.
            const auto index = static_cast<int64_t>(rows.size());
            rows.push_back({item.song.displayName(), item.song.artist, item.song.transposedKeyLabel(item.transpose)});
            if (!item.song.tagsInTitle)
                untagged.insert(index);
            if (item.song.cardColor)
                colors[index] = *item.song.cardColor;
        }
        // A result of 0 would mean nothing was retitled, and the comparison below would then prove
        // little.
        EXPECT_GT(SetTitles::retitleFile(reopened.output, SongTitleFields::current(), rows, options.tagsInTitles, untagged,
                      options.laneMatchesTitle, colors),
            0);
        // Comes after the retitling, because the rows carry the songs' own names and Bravo's
        // override has to end up on top.
        SetTitles::applyTitleOverrides(reopened.output, items);

        const std::string built = testsupport::readGzip(output);
        // Makes sure the override is really in the set, since two files that both lacked it would
        // also be equal.
        EXPECT_NE(built.find("Bravo Reprise"), std::string::npos);
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole sets. The unpacked
        // text is compared first, then the packed files byte for byte.
        EXPECT_TRUE(built == testsupport::readGzip(reopened.output));
        EXPECT_TRUE(testsupport::fileBytes(output) == testsupport::fileBytes(reopened.output));
    }
}

// A device as the text of a track's device list, holding what the titles' tempo and meter
// reader looks for in the whole set: "Tempo", "TimeSignature", "Envelope" (an envelope of the
// meter "TimeSignature" has) or "None".
std::string timingDevice(const std::string& what)
{
    // The indents fit a device list in a set's XML: the list stands at six tabs and a device in it
    // at seven.
    const std::string t7(7, '\t'), t8(8, '\t'), t9(9, '\t'), t10(10, '\t');
    std::string out = t7 + "<MidiArpeggiator Id=\"0\">\n" + t8 + "<LomId Value=\"0\" />\n";
    // 77 is none of the songs' tempos, which are 120, 90 and 100, so a title showing it has read
    // this device.
    if (what == "Tempo")
        out += t8 + "<Tempo>\n" + t9 + "<LomId Value=\"0\" />\n" + t9 + "<Manual Value=\"77\" />\n" + t9
               + "<AutomationTarget Id=\"7001\">\n" + t10 + "<LockEnvelope Value=\"0\" />\n" + t9 + "</AutomationTarget>\n" + t8
               + "</Tempo>\n";
    // The target id 7002 is the one the "Envelope" text points at. Only when one list holds this
    // device and another the envelope do the two belong together.
    if (what == "TimeSignature")
        out += t8 + "<TimeSignature>\n" + t9 + "<Manual Value=\"201\" />\n" + t9 + "<AutomationTarget Id=\"7002\" />\n" + t8
               + "</TimeSignature>\n";
    if (what == "Envelope")
        out += t8 + "<AutomationEnvelope Id=\"0\">\n" + t9 + "<EnvelopeTarget>\n" + t10 + "<PointeeId Value=\"7002\" />\n" + t9
               + "</EnvelopeTarget>\n" + t9 + "<Automation>\n" + t10 + "<Events>\n" + t10
               + "\t<EnumEvent Id=\"0\" Time=\"-63072000\" Value=\"302\" />\n" + t10 + "</Events>\n" + t9 + "</Automation>\n" + t8
               + "</AutomationEnvelope>\n";
    // Closes the device for all four kinds; with "None" this and the opening are the whole of it.
    out += t8 + "<Pitch Value=\"0\" />\n" + t7 + "</MidiArpeggiator>\n";
    return out;
}

// A build holds its songs' device lists as text beside the built set; what it writes must be what
// it writes with every list in the tree, titles showing tempo and meter included.
TEST(SetBuildEndToEnd, HeldDeviceListsWriteWhatTheWholeTreeWrites)
{
    struct Case {
        const char* name;
        // In the groups' and stems' lists, which the build holds, and in the click and section
        // lanes' (MIDI tracks), which join the template's tracks in the tree.
        std::string device;
        std::string laneDevice;
        bool tempoAndTime;
    };
    // The fourth row splits one pair: the envelope lies in the lists of groups and stems, while
    // the meter it belongs to lies in the MIDI lanes. The two ends are thus in lists the build
    // treats differently.
    const Case cases[] = {
        { "titles without tempo or meter", "Tempo", "None", false },
        { "a tempo in a device read by the titles", "Tempo", "None", true },
        { "a meter with a target in a device read by the titles", "TimeSignature", "None", true },
        { "an envelope of a device's meter", "Envelope", "TimeSignature", true },
        { "nothing the titles read in the devices", "None", "None", true },
    };
    auto& defaults = tressom::UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::vector<SetItem> items = harborLane(dir.filePath(QStringLiteral("Songs")));
        ASSERT_EQ(items.size(), 3u);
        // Matches an empty list by its exact indent, so only device lists at the depth of a
        // track's own are filled.
        const std::string empty = "\n\t\t\t\t\t\t<Devices />";
        const auto full = [](const std::string& device) {
            return "\n\t\t\t\t\t\t<Devices>\n" + timingDevice(device) + "\t\t\t\t\t\t</Devices>";
        };
        for (const SetItem& item : items) {
            std::string xml = testsupport::readGzip(item.song.id.toLocalFile());
            // The search goes on one character past the last hit. The text put in opens with
            // <Devices> and not with the empty form, so it is not found again and the loop ends.
            for (size_t at = xml.find(empty); at != std::string::npos; at = xml.find(empty, at + 1)) {
                // The last line before the list that is indented by exactly three tabs is the
                // opening tag of the track around it, and its name tells a MIDI lane from a group
                // or stem.
                const bool lane = std::string_view(xml).substr(xml.rfind("\n\t\t\t<", at)).starts_with("\n\t\t\t<MidiTrack");
                xml.replace(at, empty.size(), full(lane ? c.laneDevice : c.device));
            }
            testsupport::writeGzip(item.song.id.toLocalFile(), xml);
        }
        // These settings decide whether titles show tempo and meter. They live outside the test,
        // so they are set anew for each case and removed at the end.
        defaults.setBool(SongTitleFields::tempoKey, c.tempoAndTime);
        defaults.setBool(SongTitleFields::timeKey, c.tempoAndTime);
        for (const LiveVersion version : {LiveVersion::live12, LiveVersion::live11}) {
            SCOPED_TRACE(static_cast<int>(version));
            const auto built = [&](const QString& name, bool held) {
                // A switch for the whole process: off keeps the lists in the tree, on holds them
                // as text. It is turned on again after the build, so later builds run in the usual
                // way.
                ALSMerger::driver::setTextShortcuts(held);
                const QString output = dir.filePath(name);
                SetlistBuilder::build(items, output, defaultOptions(version), std::nullopt, dir.filePath(QStringLiteral("work")),
                    version, {}, std::nullopt);
                ALSMerger::driver::setTextShortcuts(true);
                return testsupport::readGzip(output);
            };
            const std::string inTree = built(QStringLiteral("InTree.als"), false);
            // Without a device in the set the two builds would agree for lack of anything to hold.
            ASSERT_NE(inTree.find("MidiArpeggiator"), std::string::npos);
            // Shows that the device's tempo reaches the title just when tempo is shown and the
            // device has one, so the case does exercise the reading of titles.
            EXPECT_EQ(inTree.find("Tempo: 77 BPM") != std::string::npos, c.tempoAndTime && c.device == "Tempo");
            // The version built with held text must equal the one built in the tree, character for
            // character.
            EXPECT_TRUE(inTree == built(QStringLiteral("Held.als"), true));
        }
    }
    // Removed rather than set to false, so that later tests see the defaults as if nothing had
    // been stored.
    defaults.remove(SongTitleFields::tempoKey);
    defaults.remove(SongTitleFields::timeKey);
}

// The track of that name in the song group with that name.
XMLElement groupMember(const XMLElement& root, const char* group, const char* name)
{
    // Two passes: the first finds the id of the group, the last one winning if the name occurs
    // twice, and the second the first track that names this id as its group.
    std::string groupId;
    for (const XMLElement& track : SetRouting::trackElements(root)) {
        if (track.is("GroupTrack") && track.value("Name/EffectiveName") == std::optional<std::string>(group))
            groupId = track.attributeValue("Id").value_or("");
    }
    for (const XMLElement& track : SetRouting::trackElements(root)) {
        if (track.value("Name/EffectiveName") == std::optional<std::string>(name) && track.value("TrackGroupId") == groupId)
            return track;
    }
    // An empty element when no track fits. Callers that edit the result should test it first.
    return {};
}

// A rebuild keeps the routing set by hand in the set it replaces.
TEST(SetBuildEndToEnd, RoadOfOneBuildKeepsHandRouting)
{
    QTemporaryDir dir;
    const std::vector<SetItem> items = harborLane(dir.filePath(QStringLiteral("Songs")));
    ASSERT_EQ(items.size(), 3u);
    const QString output = dir.filePath(QStringLiteral("Show/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString templateProject = dir.filePath(QStringLiteral("Template Project"));
    // Files under the AbleSet folder of the template's project. The report names them relative to
    // that folder, hence "Canvases/Main.json" below.
    for (const char* file : {"AbleSet/Canvases/Main.json", "AbleSet/Notes.txt"}) {
        const QString path = QDir(templateProject).filePath(QString::fromUtf8(file));
        QDir().mkpath(QFileInfo(path).absolutePath());
        testsupport::writeBytes(path, "x");
    }
    testsupport::RoadOptions road;
    road.ableSetSource = templateProject;

    const auto first = testsupport::runBuildRoad(items, output, defaultOptions(LiveVersion::live12), work,
        LiveVersion::live12, road);
    // There was no earlier set at this place, so there is no count at all, which is not the same
    // as a count of 0.
    EXPECT_FALSE(first.routingChanges.has_value());
    EXPECT_EQ(first.lanes, SetlistGuideMode::Lanes{});
    EXPECT_EQ(first.carried, (QStringList{QStringLiteral("Canvases/Main.json"), QStringLiteral("Notes.txt")}));
    {
        ALSDocument built(output);
        XMLElement bass = groupMember(built.root(), "Alpha", "Bass");
        ASSERT_TRUE(bass);
        XMLElement routing = bass.element("DeviceChain/AudioOutputRouting");
        // Target and both display strings are changed together, as a routing picked by hand in
        // Live would leave them; the rebuild must bring back more than the target.
        routing.firstChild("Target").setAttribute("Value", "AudioOut/External/S2");
        routing.firstChild("UpperDisplayString").setAttribute("Value", "3/4");
        routing.firstChild("LowerDisplayString").setAttribute("Value", "");
        XMLElement manual = bass.element("DeviceChain/Mixer/Sends").firstChild("TrackSendHolder").element("Send/Manual");
        ASSERT_TRUE(manual);
        manual.setAttribute("Value", "0.5");
        // Saved over the output, because the next run takes the routing to keep from the set it is
        // about to replace.
        built.save(output);
    }

    const auto second = testsupport::runBuildRoad(items, output, defaultOptions(LiveVersion::live12), work,
        LiveVersion::live12, road);
    // One track was changed in two ways, its output and a send, and counts as one change.
    EXPECT_EQ(second.routingChanges, std::optional<int64_t>(1));
    EXPECT_EQ(second.lanes, SetlistGuideMode::Lanes{});
    {
        const ALSDocument built(output);
        const XMLElement bass = groupMember(built.root(), "Alpha", "Bass");
        EXPECT_EQ(bass.value("DeviceChain/AudioOutputRouting/Target"), std::optional<std::string>("AudioOut/External/S2"));
        EXPECT_EQ(bass.value("DeviceChain/AudioOutputRouting/UpperDisplayString"), std::optional<std::string>("3/4"));
        EXPECT_EQ(bass.element("DeviceChain/Mixer/Sends").firstChild("TrackSendHolder").value("Send/Manual"),
            std::optional<std::string>("0.5"));
        EXPECT_EQ(testsupport::liveInvariantFindings(built), "");
    }
    const auto routing = SetRouting::load(output);
    ASSERT_TRUE(routing.has_value());
    // Read before carryRouting. Carrying a set's own routing back onto it changes nothing, so the
    // result is 0 and the file must not be written again.
    const QDateTime modified = QFileInfo(output).lastModified();
    EXPECT_EQ(testsupport::carryRouting(output, *routing, {}), 0);
    EXPECT_EQ(QFileInfo(output).lastModified(), modified);
}

// The road's guide and click refresh on a set built on the tracks template: the guide rack speaks
// the user's voice, the CLICK pads play the default family with the user's pitch, the guide
// Simplers are silent, and the set still passes the checks.
TEST(SetBuildEndToEnd, RoadRefreshesGuideAndClickLanes)
{
    QTemporaryDir dir;
    const std::vector<SetItem> items = harborLane(dir.filePath(QStringLiteral("Songs")));
    ASSERT_EQ(items.size(), 3u);
    const QString userLibrary = dir.filePath(QStringLiteral("User Library"));
    const QString main = GuidePack::familyMainURL(userLibrary, QStringLiteral("Stock/English"));
    // The file names are the cue names of the guide pads, which is how a pad comes to its voice
    // file in the checks below.
    for (const char* cue : {"INTRO", "VERSE", "CHORUS", "OUTRO"})
        testsupport::writeTone(QDir(main).filePath(QString::fromUtf8(cue) + QStringLiteral(".wav")), 0.05, 44100);
    const QString classic = QDir(GuidePack::clickSamplesURL(userLibrary)).filePath(QStringLiteral("Classic"));
    for (const char* sound : {"Classic Accent.wav", "Classic Click.wav", "Classic 8th.wav", "Classic 16ths.wav"})
        testsupport::writeTone(QDir(classic).filePath(QString::fromUtf8(sound)), 0.02, 44100);

    testsupport::RoadOptions road;
    road.audioClick = false;
    // Both places for guide sounds are given: the user library with the tones written above, and
    // the tracks template.
    road.guideSources = {userLibrary, MultiTracksImporter::tracksTemplateURL()};
    // Raises one pad's sound by 2; it is read back below from the QUARTER pad.
    road.sounds.clickPitches = {{QStringLiteral("QUARTER"), 2}};

    for (const LiveVersion version : {LiveVersion::live12, LiveVersion::live11}) {
        SCOPED_TRACE(static_cast<int>(version));
        // One folder per version, so the second round starts on an empty place and is not a
        // rebuild that carries routing over from the first.
        const QString output = dir.filePath(QStringLiteral("Show %1/Show.als").arg(static_cast<int>(version)));
        QDir().mkpath(QFileInfo(output).absolutePath());
        MergeOptions options = defaultOptions(version);
        // Takes the place of the bundled template for both versions, since the guide rack and the
        // click pads looked up below are expected from this one.
        options.setTemplate = MultiTracksImporter::tracksTemplateURL();
        testsupport::runBuildRoad(items, output, options, dir.filePath(QStringLiteral("work")), version, road);

        EXPECT_EQ(testsupport::setFileFindings(output, version), "");
        EXPECT_EQ(testsupport::mergeInvariantFindings(output), "");
        const ALSDocument built(output);
        EXPECT_EQ(testsupport::liveInvariantFindings(built), "");

        const XMLElement guide = TemplateSongBuilder::firstTrackWithNamePrefix(built.root(), QStringLiteral("+GUIDE"));
        ASSERT_TRUE(guide);
        // Pad name to sample file name, without the folder. Asking for a pad that is not there
        // gives an empty string, so the comparison fails instead of the lookup.
        std::map<std::string, std::string> samples;
        for (const XMLElement& pad : guide.descendants("DrumBranch"))
            samples[pad.value("Name/EffectiveName").value_or("")]
                = QFileInfo(QString::fromStdString(pad.firstDescendant("FileRef").value("Path").value_or(""))).fileName().toStdString();
        EXPECT_EQ(samples["INTRO"], "INTRO.wav");
        EXPECT_EQ(samples["CHORUS"], "CHORUS.wav");
        // The pad named by a single space keeps the blank sample: the refresh must not give it a
        // voice.
        EXPECT_EQ(samples[" "], "Blank Audio File (Tempo).aif");
        for (const XMLElement& simpler : guide.descendants("OriginalSimpler")) {
            // Takes the first Volume that has a Manual value of its own, as elements of that name
            // can also lie deeper or lack one; the single = is an assignment. If none has one, the
            // value stays empty and the check fails.
            std::optional<std::string> volume;
            for (const XMLElement& element : simpler.descendants("Volume"))
                if ((volume = element.value("Manual")))
                    break;
            EXPECT_EQ(volume, std::optional<std::string>("0"));
        }

        const XMLElement click = TemplateSongBuilder::firstTrackWithNamePrefix(built.root(), QStringLiteral("CLICK"));
        ASSERT_TRUE(click);
        // The checks sit inside the loop and would be skipped if no pad were called QUARTER, so
        // the test notes that it met one.
        bool quarterSeen = false;
        for (const XMLElement& pad : click.descendants("DrumBranch")) {
            if (pad.value("Name/EffectiveName") != std::optional<std::string>("QUARTER"))
                continue;
            quarterSeen = true;
            EXPECT_EQ(QFileInfo(QString::fromStdString(pad.firstDescendant("FileRef").value("Path").value_or(""))).fileName(),
                QStringLiteral("Classic Click.wav"));
            EXPECT_EQ(pad.firstDescendant("TransposeKey").value("Manual"), std::optional<std::string>("2"));
        }
        EXPECT_TRUE(quarterSeen);
    }
}

// A running order of one click loop: the loop is rendered from a click-only song on the shipped
// template and is the built set's one song.
TEST(SetBuildEndToEnd, ClickLoopOnlyOnTheShippedTemplate)
{
    QTemporaryDir dir;
    ArrangedSection vamp = ArrangedSection::makeClickLoop(4);
    vamp.clickLoopName = QStringLiteral("Vamp");
    // Meter and tempo are given by the loop itself, as there is no song beside it to take them
    // from.
    vamp.clickLoopNumerator = 6;
    vamp.clickLoopDenominator = 8;
    vamp.clickLoopBPM = 90;
    const QString label = ArrangementRenderer::loopName(vamp);
    const QString output = dir.filePath(QStringLiteral("Loops.als"));
    const QString work = dir.filePath(QStringLiteral("work"));
    MergeOptions options = defaultOptions(LiveVersion::live12);
    // Clears the template that defaultOptions set, so the options name no base and the build has
    // to find one for the lone loop.
    options.setTemplate.reset();
    const auto report = SetlistBuilder::build({SetItem::makeClickLoop(vamp, QUuid::createUuid())}, output, options,
        std::nullopt, work, LiveVersion::live12, {}, std::nullopt);
    EXPECT_EQ(report.arranged, QStringList{label + QStringLiteral(" (click loop)")});
    EXPECT_TRUE(report.arrangementWarnings.isEmpty()) << report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();
    // The label as it appears in file names, made by the builder's own function, so the test looks
    // for the names the build really writes.
    const QString stem = SetlistBuilder::safeComponent(label);
    // Two steps leave two files in the work folder: the click-only song and the loop rendered from
    // it. Both carry the number 0, the loop being the first item.
    EXPECT_TRUE(QFileInfo::exists(QDir(work).filePath(stem + QStringLiteral(" [click only 0].als"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(work).filePath(stem + QStringLiteral(" [click loop 0].als"))));
    EXPECT_EQ(testsupport::setFileFindings(output), "");
    const ALSDocument built(output);
    const auto regions = SetlistRegions::read(built.root());
    // The loop counts as one song in the built set, and its title is the given name, not the
    // longer file name.
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].title, QStringLiteral("Vamp"));
}

} // namespace
