// Click loops beside songs without a SECTIONS lane are built, on the real renderer and merge, and
// play: after a converted MultiTracks download (section locators and SONG END), after a song
// marked by locators only, after a song not marked at all; a lender of no length hands the loop
// to the song after it, then to a click-only song. A loop of its own meter beside an audio click
// clicks on that meter.
#include "document/ALSDocument.h"
#include "document/LiveVersionRules.h"
#include "document/MergeOptions.h"
#include "render/ClickClip.h"
#include "render/ClickLoopRender.h"
#include "setbuild/SetTemplate.h"
#include "setbuild/SetlistBuilder.h"
#include "support/GeneratedSong.h"
#include "support/LiveSetBuilder.h"
#include "support/PlaybackEquivalence.h"
#include "support/PlaybackModel.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using SetlistBuilder::Report;
using TemplateSongBuilder::ArrangedSection;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

ArrangedSection vamp()
{
    ArrangedSection loop = ArrangedSection::makeClickLoop(4);
    loop.clickLoopName = QStringLiteral("Vamp");
    return loop;
}

SetItem songItem(const QString& set, const QString& title)
{
    return SetItem(Song(QUrl::fromLocalFile(set), title, title, QString()), 0, SongTransition::gap(1), QString(), {}, false,
        std::nullopt);
}

// A stems download as the service ships it: a Live 8 set of one audio track per stem, its tempo,
// meter and section locators, the stems in "MultiTracks" beside it. 32 beats at 120 BPM.
QString writeDownload(const QString& parent)
{
    const QString folder = QDir(parent).filePath(QStringLiteral("Tide - C - 120bpm"));
    std::string tracks;
    int id = 12;
    for (const char* stem : { "Click", "Guide", "Bass" }) {
        testsupport::writeWav(folder + QStringLiteral("/MultiTracks/") + QLatin1String(stem) + QStringLiteral(".wav"), 16);
        const std::string name = stem;
        tracks += "<AudioTrack Id=\"" + std::to_string(id++) + "\"><Name><EffectiveName Value=\"" + name
            + "\" /><UserName Value=\"\" /></Name><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>"
              "<AudioClip Time=\"0\"><Name Value=\"" + name + "\" /><SampleRef><FileRef><HasRelativePath Value=\"true\" />"
              "<RelativePathType Value=\"3\" /><Name Value=\"" + name + ".wav\" /></FileRef></SampleRef></AudioClip>"
              "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
    }
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="4" MinorVersion="8.2_307" SchemaChangeCount="3" Creator="Ableton Live 8.2.2"><LiveSet><Tracks>)"
        + tracks + R"(</Tracks><MasterTrack><DeviceChain><Mixer><Tempo><Manual Value="120" /><ArrangerAutomation><Events>)"
        + R"(<FloatEvent Id="0" Time="-63072000" Value="120" /></Events></ArrangerAutomation></Tempo><TimeSignature>)"
        + R"(<Manual Value="201" /><ArrangerAutomation><Events><EnumEvent Id="0" Time="-63072000" Value="201" /></Events>)"
        + R"(</ArrangerAutomation></TimeSignature></Mixer></DeviceChain></MasterTrack><Locators><Locators>)"
        + R"(<Locator Id="0"><Time Value="0" /><Name Value="Intro" /><Annotation Value="" /><IsSongStart Value="false" /></Locator>)"
        + R"(<Locator Id="1"><Time Value="16" /><Name Value="Verse" /><Annotation Value="" /><IsSongStart Value="false" /></Locator>)"
        + R"(</Locators></Locators></LiveSet></Ableton>)";
    return testsupport::writeGzip(folder + QStringLiteral("/Tide.als"), xml);
}

// A song of 40 beats of audio at 120 BPM: a warped click and a bass in a group, no locators, no
// SECTIONS lane.
QString writeUnmarkedSong(const QString& parent)
{
    const QString folder = QDir(parent).filePath(QStringLiteral("Plain"));
    LiveSetBuilder b;
    b.tempo(120).meter(201);
    const auto clip = [&](const char* stem) {
        ClipSpec c = ClipSpec::at(0, 40);
        c.path = testsupport::writeWav(folder + QStringLiteral("/Samples/") + QLatin1String(stem) + QStringLiteral(".wav"), 24)
                     .toStdString();
        c.loopEnd = 40;
        c.warpMarkers = { { 0, 0 }, { 1, 2 } };
        return c;
    };
    b.audio("Click").withClip(clip("Click"));
    b.audio("Bass", b.group("Band").id).withClip(clip("Bass"));
    return b.write(QDir(folder).filePath(QStringLiteral("Plain.als")));
}

MergeOptions shippedTemplate(LiveVersion version)
{
    MergeOptions options(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
        std::nullopt, {}, {}, false, false, true, false);
    options.setTemplate = SetTemplate::bundledTemplateURL(version);
    return options;
}

struct LenderBuild {
    Report report;
    QString output;
    QString work;
};

LenderBuild build(const QString& folder, const std::vector<SetItem>& items, LiveVersion version = LiveVersion::live12)
{
    const QString output = QDir(folder).filePath(QStringLiteral("Show/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const QString work = QDir(folder).filePath(QStringLiteral("Work"));
    return { SetlistBuilder::build(items, output, shippedTemplate(version), std::nullopt, work, version, {}, std::nullopt), output,
        work };
}

bool leftOutALoop(const Report& report)
{
    return std::any_of(report.warnings.begin(), report.warnings.end(),
        [](const Report::Warning& w) { return w.kind == Report::Warning::Kind::loopLeftOut; });
}

std::vector<const playback::Track*> clickTracks(const playback::PlaybackModel& model)
{
    std::vector<const playback::Track*> out;
    for (const playback::Track& track : model.tracks())
        if (QString::fromStdString(track.name).toUpper().startsWith(QStringLiteral("CLICK")) && track.kind != "GroupTrack")
            out.push_back(&track);
    return out;
}

// Where the audio click's sample stands at each bar start of [from, to), heard bars only.
std::vector<double> clickAtBars(const playback::PlaybackModel& model, double from, double to)
{
    std::vector<double> out;
    for (double bar = from; bar < to - 1e-6; bar += 4)
        for (const playback::Track* track : clickTracks(model))
            for (const int index : track->segments) {
                const playback::Segment& segment = model.segments()[size_t(index)];
                if (segment.midi || !track->audibleAt(bar))
                    continue;
                if (const std::optional<playback::Moment> moment = model.momentAt(segment, bar); moment && moment->sounding)
                    out.push_back(std::round(moment->sampleSeconds * 1000) / 1000);
            }
    return out;
}

// Click notes heard in [from, to) on MIDI click tracks.
size_t clickNotes(const playback::PlaybackModel& model, double from, double to)
{
    size_t count = 0;
    for (const playback::Track* track : clickTracks(model))
        for (const int index : track->segments) {
            const playback::Segment& segment = model.segments()[size_t(index)];
            if (!segment.midi)
                continue;
            for (const playback::PlayedNote& note : model.playedNotes(segment))
                if (note.beat >= from - 1e-6 && note.beat < to - 1e-6 && track->audibleAt(note.beat))
                    ++count;
        }
    return count;
}

std::optional<playback::PlaybackModel> modelOf(const QString& set)
{
    std::string error;
    std::optional<playback::PlaybackModel> model = playback::PlaybackModel::fromFile(set, &error);
    EXPECT_TRUE(model) << error;
    return model;
}

} // namespace

// A loop without a meter after a song without a SECTIONS lane is built and repeats the song's
// last bar before its end: a converted download (section locators and SONG END), a song marked
// by locators only, a song of 40 beats of audio not marked at all. The songs play as alone.
TEST(ClickLoopLenders, ALoopAfterASongWithoutASectionsLaneRepeatsItsLastBar)
{
    struct Case {
        const char* name;
        // Writes the song below the folder: (the set in the running order, the set as it plays alone).
        std::function<std::pair<QString, QString>(const QString& folder)> write;
        // The song's end in the built set, and the source beat the loop's every bar repeats.
        double end;
        double lastBar;
    };
    const std::vector<Case> cases {
        { "a converted download",
            [](const QString& folder) {
                return std::make_pair(writeDownload(folder + QStringLiteral("/Songs")), folder + QStringLiteral("/Work/Song/Tide.als"));
            },
            32, 28 },
        { "a song marked by locators",
            [](const QString& folder) {
                testsupport::GeneratedSongOptions options;
                const QString set = testsupport::writeGeneratedSong(folder + QStringLiteral("/Songs"), QStringLiteral("Song"), options).set;
                return std::make_pair(set, set);
            },
            64, 60 },
        { "a song not marked at all",
            [](const QString& folder) {
                const QString set = writeUnmarkedSong(folder + QStringLiteral("/Songs"));
                return std::make_pair(set, set);
            },
            40, 36 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const auto [set, alone] = c.write(dir.path());
        const SetItem song = songItem(set, QStringLiteral("Song"));
        const SetItem loop = SetItem::makeClickLoop(vamp(), QUuid::createUuid());
        const LenderBuild built = build(dir.path(), { song, loop });
        EXPECT_EQ(built.report.arranged, QStringList { QStringLiteral("Vamp (click loop)") });
        EXPECT_TRUE(built.report.arrangementWarnings.isEmpty()) << built.report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();

        playback::Choices choices;
        playback::SongChoice first;
        first.set = alone;
        first.transition = song.transition;
        choices.songs.push_back(first);
        playback::SongChoice second;
        second.transition = loop.transition;
        second.clickLoop = loop.clickLoop;
        choices.songs.push_back(second);
        EXPECT_EQ(playback::checkEquivalence(built.output, choices).text(), "");

        // After a bar's gap, four bars of the song's last bar of click.
        const std::optional<playback::PlaybackModel> show = modelOf(built.output);
        const std::optional<playback::PlaybackModel> own = modelOf(alone);
        ASSERT_TRUE(show && own);
        const std::vector<double> lastBar = clickAtBars(*own, c.lastBar, c.lastBar + 4);
        ASSERT_EQ(lastBar.size(), 1u);
        const double loopStart = c.end + 4;
        EXPECT_EQ(clickAtBars(*show, loopStart, loopStart + 16), std::vector<double>(4, lastBar.front()));
    }
}

// A lender of no length hands the loop to the song after it, and with none after it to a
// click-only song of the loop's own; either way the loop plays a click.
TEST(ClickLoopLenders, ALenderOfNoLengthHandsOver)
{
    QTemporaryDir dir;
    LiveSetBuilder silent;
    silent.tempo(120).meter(201);
    silent.audio("Bass", silent.group("Band").id);
    const QString empty = silent.write(dir.filePath(QStringLiteral("Songs/Silent/Silent.als")));
    const QString plain = writeUnmarkedSong(dir.filePath(QStringLiteral("Songs")));
    const SetItem loop = SetItem::makeClickLoop(vamp(), QUuid::createUuid());

    {
        SCOPED_TRACE("the song after lends");
        const QString folder = dir.filePath(QStringLiteral("after"));
        const LenderBuild built = build(folder, { songItem(empty, QStringLiteral("Silent")), loop, songItem(plain, QStringLiteral("Plain")) });
        EXPECT_EQ(built.report.arranged, QStringList { QStringLiteral("Vamp (click loop)") });
        EXPECT_FALSE(leftOutALoop(built.report)) << built.report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();
        const std::optional<playback::PlaybackModel> show = modelOf(built.output);
        const std::optional<playback::PlaybackModel> own = modelOf(plain);
        ASSERT_TRUE(show && own);
        // The silent song ends where it starts; the loop follows a bar later.
        EXPECT_EQ(clickAtBars(*show, 4, 20), std::vector<double>(4, clickAtBars(*own, 36, 40).at(0)));
    }
    {
        SCOPED_TRACE("a click-only song lends");
        const QString folder = dir.filePath(QStringLiteral("alone"));
        const LenderBuild built = build(folder, { songItem(empty, QStringLiteral("Silent")), loop });
        EXPECT_EQ(built.report.arranged, QStringList { QStringLiteral("Vamp (click loop)") });
        EXPECT_FALSE(leftOutALoop(built.report)) << built.report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(built.work).filePath(QStringLiteral("Vamp [click only 1].als"))));
        const std::optional<playback::PlaybackModel> show = modelOf(built.output);
        ASSERT_TRUE(show);
        EXPECT_GE(clickNotes(*show, 4, 20), 16u);
    }
}

namespace {

// Whether the click heard in [from, to) clicks the meter: one line per bar not in that meter or
// without its downbeat (key 36) or a pulse of its beat unit (37: every dotted quarter in 6/8),
// and per downbeat off the bars.
std::vector<std::string> clickOnMeter(const playback::PlaybackModel& model, double from, double to, const playback::Meter& meter)
{
    std::vector<double> downbeats;
    std::vector<double> pulses;
    for (const playback::Track* track : clickTracks(model))
        for (const int index : track->segments) {
            const playback::Segment& segment = model.segments()[size_t(index)];
            if (!segment.midi)
                continue;
            for (const playback::PlayedNote& note : model.playedNotes(segment))
                if (note.beat >= from - 1e-6 && note.beat < to - 1e-6 && track->audibleAt(note.beat + 1e-6)) {
                    if (note.key == 36)
                        downbeats.push_back(note.beat);
                    if (note.key == 37)
                        pulses.push_back(note.beat);
                }
        }
    const auto heard = [](const std::vector<double>& beats, double beat) {
        return std::any_of(beats.begin(), beats.end(), [beat](double b) { return std::abs(b - beat) < 1e-3; });
    };
    const double bar = meter.numerator * 4.0 / meter.denominator;
    const double unit = meter.denominator == 8 && meter.numerator % 3 == 0 ? 1.5 : 1.0;
    std::vector<std::string> findings;
    for (double start = from; start < to - 1e-6; start += bar) {
        if (!(model.meter().meterAt(start + 1e-6) == meter))
            findings.push_back("beat " + std::to_string(start) + ": in " + playback::meterText(model.meter().meterAt(start + 1e-6)));
        if (!heard(downbeats, start))
            findings.push_back("beat " + std::to_string(start) + ": no downbeat");
        for (double pulse = start + unit; pulse < start + bar - 1e-6; pulse += unit)
            if (!heard(pulses, pulse))
                findings.push_back("beat " + std::to_string(pulse) + ": no pulse");
    }
    for (const double beat : downbeats) {
        const double into = std::fmod(beat - from, bar);
        if (into > 1e-3 && bar - into > 1e-3)
            findings.push_back("beat " + std::to_string(beat) + ": a downbeat off the bar");
    }
    return findings;
}

// The built set with each click clip reaching into [from, to) taken out, or written in 4/4
// instead; saved beside it, its path returned.
QString brokenByHand(const QString& set, double from, double to, bool inFourFour)
{
    ALSDocument document(set);
    for (const XMLElement& track : document.liveSet().firstChild("Tracks").children("MidiTrack")) {
        if (!QString::fromStdString(track.value("Name/EffectiveName").value_or("")).toUpper().startsWith(QStringLiteral("CLICK")))
            continue;
        XMLElement events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
        for (const XMLElement& clip : events.children("MidiClip")) {
            const double start = std::stod(clip.value("CurrentStart").value_or("0"));
            const double end = std::stod(clip.value("CurrentEnd").value_or("0"));
            if (std::min(end, to) - std::max(start, from) <= 1e-3)
                continue;
            if (inFourFour) {
                pugi::xml_document holder;
                const XMLElement four = TemplateSongBuilder::clickClipXML(holder, 4, 4, 13, {}, start, end);
                XMLElement(events.node().insert_copy_before(four.node(), clip.node())).setAttribute("Id", "900");
            }
            events.node().remove_child(clip.node());
        }
    }
    const QString out = QFileInfo(set).absolutePath() + (inFourFour ? QStringLiteral("/In four.als") : QStringLiteral("/Silent.als"));
    document.save(out);
    return out;
}

} // namespace

// A click loop of its own meter beside a song whose click is audio (a converted MultiTracks
// download before it, or the song's own arrangement holding it) clicks on its own meter, in Live
// 12 and Live 11 sets: no lane of the song can play it, so the template's MIDI click plays it,
// and nothing warns. The same sets with that click taken out, or written in 4/4, fail the same
// check.
TEST(ClickLoopLenders, ALoopOfItsOwnMeterClicksBesideAnAudioClick)
{
    ArrangedSection six = ArrangedSection::makeClickLoop(2);
    six.clickLoopName = QStringLiteral("Six");
    six.clickLoopNumerator = 6;
    six.clickLoopDenominator = 8;
    const playback::Meter meter { 6, 8 };
    const std::pair<LiveVersion, bool> cases[] {
        { LiveVersion::live12, false }, { LiveVersion::live12, true }, { LiveVersion::live11, false }, { LiveVersion::live11, true }
    };
    for (const auto& [version, inArrangement] : cases) {
        SCOPED_TRACE(inArrangement ? "in the song's arrangement" : "before a converted download");
        SCOPED_TRACE(version == LiveVersion::live11 ? "Live 11" : "Live 12");
        QTemporaryDir dir;
        std::vector<SetItem> items;
        playback::Choices choices;
        double loopStart = 0;
        if (inArrangement) {
            testsupport::GeneratedSongOptions options;
            options.spelling = version == LiveVersion::live11 ? testsupport::Spelling::live11 : testsupport::Spelling::live12;
            const testsupport::GeneratedSong song
                = testsupport::writeGeneratedSong(dir.filePath(QStringLiteral("Songs")), QStringLiteral("Song"), options);
            ArrangedSection first;
            first.mapIndex = 0;
            ArrangedSection second;
            second.mapIndex = 1;
            SetItem item = songItem(song.set, QStringLiteral("Song"));
            item.sections = { first, six, second };
            items = { item };
            playback::SongChoice choice;
            choice.set = song.set;
            choice.transition = item.transition;
            choice.map = song.map;
            choice.sections = item.sections;
            choices.songs = { choice };
            loopStart = song.map[0].endBeat;
        } else {
            const QString download = writeDownload(dir.filePath(QStringLiteral("Songs")));
            items = { SetItem::makeClickLoop(six, QUuid::createUuid()), songItem(download, QStringLiteral("Tide")) };
            playback::SongChoice loop;
            loop.transition = items[0].transition;
            loop.clickLoop = six;
            playback::SongChoice song;
            song.set = dir.filePath(QStringLiteral("Work/Tide/Tide.als"));
            song.transition = items[1].transition;
            choices.songs = { loop, song };
        }
        // Where the loop plays: first on the template, or after the song's Intro.
        const double from = inArrangement ? loopStart : 0;
        const double to = from + 6;
        const LenderBuild built = build(dir.path(), items, version);
        EXPECT_TRUE(built.report.arrangementWarnings.isEmpty()) << built.report.arrangementWarnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(playback::checkEquivalence(built.output, choices).text(), "");
        // The template's lane is a lane of the set's own release.
        for (const LiveVersionRules::Violation& v : LiveVersionRules::check(built.output, version))
            EXPECT_FALSE(v.fatal) << v.rule.toStdString() << ": " << v.detail.toStdString();
        const std::optional<playback::PlaybackModel> show = modelOf(built.output);
        ASSERT_TRUE(show);
        EXPECT_EQ(clickOnMeter(*show, from, to, meter), std::vector<std::string> {});

        for (const bool inFourFour : { false, true }) {
            const std::optional<playback::PlaybackModel> broken = modelOf(brokenByHand(built.output, from, to, inFourFour));
            ASSERT_TRUE(broken);
            EXPECT_FALSE(clickOnMeter(*broken, from, to, meter).empty()) << (inFourFour ? "in 4/4" : "taken out");
        }
    }
}

// A loop that no click can be made for keeps its warning, told apart for the status line.
TEST(ClickLoopLenders, ALoopLeftWithoutAClickIsToldApart)
{
    QTemporaryDir dir;
    const QString download = writeDownload(dir.filePath(QStringLiteral("Songs")));
    ArrangedSection six = ArrangedSection::makeClickLoop(2);
    six.clickLoopName = QStringLiteral("Six");
    six.clickLoopNumerator = 6;
    six.clickLoopDenominator = 8;
    SetlistBuilder::Services services = SetlistBuilder::Services::standard();
    services.renderClickLoop = [](const QString& lender, const QString& output, const ArrangedSection& loop, const QString& label) {
        ArrangementRenderer::Plan plan = ArrangementRenderer::renderClickLoop(lender, output, loop, label);
        plan.warnings << QStringLiteral("the click loop \"Six\" has no click on the audio track \"Click\"");
        return plan;
    };
    const QString output = dir.filePath(QStringLiteral("Show/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const Report report = SetlistBuilder::build({ SetItem::makeClickLoop(six, QUuid::createUuid()), songItem(download, QStringLiteral("Tide")) },
        output, shippedTemplate(LiveVersion::live12), std::nullopt, dir.filePath(QStringLiteral("Work")), LiveVersion::live12, {},
        std::nullopt, services);
    EXPECT_EQ(report.warnings,
        (std::vector<Report::Warning> { { Report::Warning::Kind::silentClickLoop, QStringLiteral("Six"),
            QStringLiteral("the click loop \"Six\" has no click on the audio track \"Click\"") } }));
}
