// Click loops beside songs without a SECTIONS lane are built, on the real renderer and merge, and
// play: after a converted MultiTracks download (section locators and SONG END), after a song
// marked by locators only, after a song not marked at all; a lender of no length hands the loop
// to the song after it, then to a click-only song.
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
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

LenderBuild build(const QString& folder, const std::vector<SetItem>& items)
{
    const QString output = QDir(folder).filePath(QStringLiteral("Show/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const QString work = QDir(folder).filePath(QStringLiteral("Work"));
    return { SetlistBuilder::build(items, output, shippedTemplate(LiveVersion::live12), std::nullopt, work, LiveVersion::live12,
                 {}, std::nullopt),
        output, work };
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
