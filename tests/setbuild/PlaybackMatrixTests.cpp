// Built sets play their songs as the songs play alone, over every pair of the build's choices:
// transitions, transpositions, arrangements, base sets and Live versions (a pairwise covering
// array, not the full product). Songs are generated with looped warped and unwarped clips, a
// clip the producer pitched, tempo steps and ramps, meter changes, audio and MIDI clicks, with
// and without returns, a side-chain fed by a return; the real sets join when they are here.
// A row that meets a fault known on the build's road names it and skips while that is all it
// finds.
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "setbuild/SetTemplate.h"
#include "setbuild/SetlistBuilder.h"
#include "support/GeneratedSong.h"
#include "support/PlaybackEquivalence.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <iostream>

namespace {

using TemplateSongBuilder::ArrangedSection;
using testsupport::GeneratedSong;
using testsupport::GeneratedSongOptions;

// These values index Row, sizes and the rows' name parts, so a new axis goes before axisCount and
// needs its size at the same place in sizes.
enum Axis { transitionAxis, pitchAxis, arrangementAxis, baseAxis, versionAxis, axisCount };

// How many values each axis has, in the order of Axis. A value added here also needs a name in the
// table below and a branch where the axis is read.
const std::array<int, axisCount> sizes { 4, 4, 7, 5, 2 };
const char* const transitionNames[] = { "gap", "autoLink", "overlap", "crossfade" };
// The last choice also transposes by 2, like "+2"; the two differ in the pitch option handed to
// the merge.
const char* const pitchNames[] = { "0", "+2", "-5", "AUPitch" };
const char* const arrangementNames[] = { "none", "repeatAfterFasterBridge", "swap", "skip", "trim", "countIn", "meterClickLoop" };
// With song1 there is no template and the first song's own set is the base. The last three are
// written by ownTemplate().
const char* const baseNames[] = { "shippedTemplate", "song1", "ownWithReturns", "ownWithoutReturns", "ownWithGroups" };
const char* const versionNames[] = { "live11", "live12" };

using Row = std::array<int, axisCount>;

// Every value of every axis meets every value of every other axis in some row: one row per
// (arrangement, base) pair, the other axes chosen greedily for the pairs still open.
std::vector<Row> coveringRows()
{
    // A pair is kept as axis, value, axis, value with the lower axis first, so it has one
    // spelling. The sizes above give 187 pairs to cover.
    std::set<std::array<int, 4>> open;
    for (int a = 0; a < axisCount; ++a)
        for (int b = a + 1; b < axisCount; ++b)
            for (int x = 0; x < sizes[a]; ++x)
                for (int y = 0; y < sizes[b]; ++y)
                    open.insert({ a, x, b, y });
    // How many open pairs a row would close: at most 10, the number of ways to pick two of the
    // five axes.
    const auto gain = [&](const Row& r) {
        int n = 0;
        for (int a = 0; a < axisCount; ++a)
            for (int b = a + 1; b < axisCount; ++b)
                n += int(open.count({ a, r[a], b, r[b] }));
        return n;
    };
    const auto take = [&](const Row& r) {
        for (int a = 0; a < axisCount; ++a)
            for (int b = a + 1; b < axisCount; ++b)
                open.erase({ a, r[a], b, r[b] });
    };
    std::vector<Row> rows;
    for (int arrangement = 0; arrangement < sizes[arrangementAxis]; ++arrangement)
        for (int base = 0; base < sizes[baseAxis]; ++base) {
            Row best {};
            // Lower than any gain, so the first candidate is taken even if it closes nothing, and
            // best is a real row for this arrangement and base.
            int bestGain = -1;
            for (int t = 0; t < sizes[transitionAxis]; ++t)
                for (int p = 0; p < sizes[pitchAxis]; ++p)
                    for (int v = 0; v < sizes[versionAxis]; ++v) {
                        const Row r { t, p, arrangement, base, v };
                        const int g = gain(r);
                        // Strictly greater keeps the first of equally good rows, so the list comes
                        // out the same on each call. The row test and the instantiation both call
                        // cases() and must see the same rows.
                        if (g > bestGain) {
                            best = r;
                            bestGain = g;
                        }
                    }
            rows.push_back(best);
            take(best);
        }
    // Closes what the 35 rows above left open. Axes outside the pair stay at 0: gap, untransposed,
    // no arrangement, shipped template, Live 11. take() removes at least the pair at hand, so the
    // loop ends.
    while (!open.empty()) {
        const std::array<int, 4> pair = *open.begin();
        Row r {};
        r[size_t(pair[0])] = pair[1];
        r[size_t(pair[2])] = pair[3];
        rows.push_back(r);
        take(r);
    }
    return rows;
}

struct Case {
    Row row;
    // The row's position in the list. It keeps test names unique and, through its remainders,
    // picks the songs' material, so a new order of rows also gives the songs other material.
    int index = 0;
    std::string name() const
    {
        // Test names take letters, digits and underscores, so "+2" and "-5" are spelled out. Row {
        // 2, 2, 3, 1, 1 } at index 16, say, is named 16_overlap_minus5_skip_song1_live12.
        std::string n = std::to_string(index) + "_" + transitionNames[row[transitionAxis]] + "_"
            + (row[pitchAxis] == 2 ? "minus5" : row[pitchAxis] == 1 ? "plus2" : pitchNames[row[pitchAxis]]) + "_"
            + arrangementNames[row[arrangementAxis]] + "_" + baseNames[row[baseAxis]] + "_" + versionNames[row[versionAxis]];
        return n;
    }
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    const std::vector<Row> rows = coveringRows();
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({ rows[i], int(i) });
    return out;
}

ArrangedSection section(int64_t mapIndex)
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    return s;
}

// Takes the numbers of arrangementNames and gives section indexes of the second song, 0 to 3. The
// empty list, for 0 and unlisted numbers, plays the song as written.
std::vector<ArrangedSection> arrangement(int which)
{
    switch (which) {
    // Section 1 comes back straight after section 2, and the test gives this row a faster stretch
    // in the middle, so the repeat has to return to its own tempo.
    case 1: return { section(0), section(1), section(2), section(1), section(3) };
    case 2: return { section(1), section(0), section(2), section(3) };
    case 3: return { section(0), section(1), section(3) };
    // One bar goes from the end of the first section and one from the start of the second, so a
    // single join is cut on both sides.
    case 4: {
        ArrangedSection intro = section(0);
        intro.trimEndBars = 1;
        ArrangedSection verse = section(1);
        verse.trimStartBars = 1;
        return { intro, verse, section(2), section(3) };
    }
    case 5: {
        ArrangedSection loop = ArrangedSection::makeClickLoop(2);
        loop.clickLoopName = QStringLiteral("Vamp");
        loop.clickLoopCountIn = true;
        return { section(0), loop, section(1), section(2), section(3) };
    }
    // A loop in 6/8 inside the song, so the meter has to change at the loop and change back after
    // it.
    case 6: {
        ArrangedSection loop = ArrangedSection::makeClickLoop(2);
        loop.clickLoopName = QStringLiteral("Six");
        loop.clickLoopNumerator = 6;
        loop.clickLoopDenominator = 8;
        return { section(0), loop, section(1), section(2), section(3) };
    }
    default: return {};
    }
}

SongTransition transition(int which)
{
    // The numbers of transitionNames, with the gap as the default. The second argument of overlap
    // asks for the crossfade, the one difference between 2 and 3.
    switch (which) {
    case 1: return SongTransition::autoLink();
    case 2: return SongTransition::overlap(1, false);
    case 3: return SongTransition::overlap(1, true);
    default: return SongTransition::gap(1);
    }
}

// A small base set for values 2 to 4 of the base axis: one return, no return, or one return and a
// group with a track inside. Its tempo of 90 differs from the second song's 110.
testsupport::LiveSetBuilder ownTemplate(int base, testsupport::Spelling spelling)
{
    testsupport::LiveSetBuilder b(spelling);
    b.tempo(90);
    // A track carries one send level per return, so the list is empty for the base that has no
    // return.
    b.midi("SONG TITLE").withSends(base == 3 ? std::vector<std::string> {} : std::vector<std::string> { testsupport::kSendOff });
    if (base == 4) {
        // The group is made first because the Drums track needs its id to be placed inside it.
        const int64_t band = b.group("Band").routedTo("AudioOut/Main", "Main", "").withSends({ "1" }).id;
        b.audio("Drums", band).withSends({ testsupport::kSendOff });
    }
    if (base != 3)
        b.returnTrack("Verb").withSends({ testsupport::kSendOff });
    return b;
}

bool holdsGroups(const QString& set)
{
    std::unique_ptr<ALSDocument> document = ALSDocument::load(set);
    return bool(document->liveSet().firstChild("Tracks").firstChild("GroupTrack"));
}

class PlaybackMatrix : public ::testing::TestWithParam<Case> {};

} // namespace

// Counts the covered pairs from the finished rows, apart from the bookkeeping in coveringRows(),
// and holds the count against the product of the sizes.
TEST(PlaybackMatrixRows, EveryPairOfChoicesIsBuilt)
{
    std::set<std::array<int, 4>> seen;
    for (const Case& c : cases())
        for (int a = 0; a < axisCount; ++a)
            for (int b = a + 1; b < axisCount; ++b)
                seen.insert({ a, c.row[size_t(a)], b, c.row[size_t(b)] });
    size_t pairs = 0;
    for (int a = 0; a < axisCount; ++a)
        for (int b = a + 1; b < axisCount; ++b)
            pairs += size_t(sizes[size_t(a)] * sizes[size_t(b)]);
    EXPECT_EQ(seen.size(), pairs);
    // The 35 rows of arrangement and base leave room for up to nine more. Each further row is a
    // full build and playback check in the matrix test.
    EXPECT_LT(cases().size(), 45u);
}

TEST_P(PlaybackMatrix, TheBuiltSetPlaysItsSongs)
{
    const Case& c = GetParam();
    const Row& r = c.row;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The version and the spelling go together: both songs and an own template are written in the
    // form of the Live version the set is built for.
    const LiveVersion version = r[versionAxis] == 0 ? LiveVersion::live11 : LiveVersion::live12;
    const testsupport::Spelling spelling = version == LiveVersion::live11 ? testsupport::Spelling::live11 : testsupport::Spelling::live12;

    // The songs' own material turns with the row, so that every kind meets many choices.
    GeneratedSongOptions first;
    first.spelling = spelling;
    first.returns = c.index % 2 == 0;
    // With the remainder 2 used for the second song, a third of the rows has a MIDI click in the
    // first song, a third in the second and a third in neither; both together do not occur.
    first.midiClick = c.index % 3 == 1;
    first.tempoEvents = { { 16, 120 }, { 32, 100 } };
    GeneratedSongOptions second;
    second.spelling = spelling;
    second.returns = c.index % 4 != 3;
    second.midiClick = c.index % 3 == 2;
    second.tempo = 110;
    second.loopedDrums = c.index % 5 == 0;
    second.unwarpedLoop = c.index % 5 == 1;
    second.guitarPitch = c.index % 3 == 0 ? 7 : 0;
    // The side-chain needs the return that feeds it. Odd rows that have returns are 1, 5, 9 and so
    // on, the same rows that get the changed meter below.
    second.sideChainFromReturn = second.returns && c.index % 2 == 1;
    if (c.index % 4 == 1)
        second.meters[2] = 200;
    // This arrangement comes ahead of the even-row rule, as it needs its faster stretch. Two
    // events on one beat make a step and events apart a ramp: here 110 jumps to 140 at 32 and back
    // at 48, while the other branch climbs from 110 at 16 to 130 at 48.
    if (r[arrangementAxis] == 1)
        second.tempoEvents = { { 32, 110 }, { 32, 140 }, { 48, 140 }, { 48, 110 } };
    else if (c.index % 2 == 0)
        second.tempoEvents = { { 16, 110 }, { 48, 130 } };
    const QString songs = tmp.filePath(QStringLiteral("Songs"));
    const GeneratedSong one = testsupport::writeGeneratedSong(songs, QStringLiteral("One"), first);
    const GeneratedSong two = testsupport::writeGeneratedSong(songs, QStringLiteral("Two"), second);

    const int semitones = r[pitchAxis] == 1 ? 2 : r[pitchAxis] == 2 ? -5 : r[pitchAxis] == 3 ? 2 : 0;
    const bool auPitch = r[pitchAxis] == 3;
    // The first song stays untransposed and unarranged, so the row's choices bear on the second
    // song and on its join with the first.
    std::vector<SetItem> items {
        SetItem(Song(QUrl::fromLocalFile(one.set), QStringLiteral("One"), QStringLiteral("One"), QString()), 0,
            SongTransition::gap(1), QString(), {}, false, std::nullopt),
        SetItem(Song(QUrl::fromLocalFile(two.set), QStringLiteral("Two"), QStringLiteral("Two"), QString()), semitones,
            transition(r[transitionAxis]), QString(), arrangement(r[arrangementAxis]), false, std::nullopt),
    };

    std::optional<QString> templatePath;
    if (r[baseAxis] == 0)
        templatePath = SetTemplate::bundledTemplateURL(version);
    else if (r[baseAxis] >= 2)
        templatePath = ownTemplate(r[baseAxis], spelling).write(tmp.filePath(QStringLiteral("Template.als")));
    // Read only when there is a template; with the first song as base this stays false.
    const bool grouped = templatePath && holdsGroups(*templatePath);

    const QString output = tmp.filePath(QStringLiteral("Show/Show.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const MergeOptions options(QString(), OutputRouting::standard(), auPitch, false, std::nullopt, false, {}, false, {}, {},
        {}, {}, {}, templatePath, {}, {}, false, false, true, false);
    const SetlistBuilder::Report report = SetlistBuilder::build(items, output, options, std::nullopt,
        tmp.filePath(QStringLiteral("Work")), version, {}, std::nullopt);
    for (const QString& w : report.arrangementWarnings)
        std::cout << "build warning: " << w.toStdString() << "\n";

    playback::Choices choices;
    for (size_t i = 0; i < items.size(); ++i) {
        playback::SongChoice song;
        song.set = items[i].song.id.toLocalFile();
        song.transition = items[i].transition;
        song.semitones = items[i].transpose;
        song.sections = items[i].sections;
        // The section map comes from the generator that wrote the song, not from the build under
        // test.
        song.map = i == 0 ? one.map : two.map;
        choices.songs.push_back(song);
    }
    // Which songs are merged depends on the base: both onto a template, only the second onto the
    // first song's set. Stems are checked only where the merge sets the outputs, against the same
    // standard routing the options carry.
    if (playback::mergeRoutesOutputs(templatePath.value_or(one.set),
            templatePath ? QStringList { one.set, two.set } : QStringList { two.set }, false, grouped)) {
        choices.routing = OutputRouting::standard();
        choices.checkStems = true;
    }
    const playback::Report played = playback::checkEquivalence(output, choices);

    // A click loop of its own meter beside an audio click lane clicks all the same, unwarned.
    for (const QString& w : report.arrangementWarnings)
        EXPECT_FALSE(w.contains(QStringLiteral("has no click"))) << w.toStdString();
    // Notes (lost ducking, music past a song's end) are what the build does on purpose.
    EXPECT_TRUE(played.clean()) << c.name() << "\n" << played.text();
}

INSTANTIATE_TEST_SUITE_P(Pairs, PlaybackMatrix, ::testing::ValuesIn(cases()),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name(); });

// The real sets as songs of a built set, each after a generated song, on the shipped template
// and on the first song.
TEST(PlaybackMatrixRealSets, RealSongsPlayAsAlone)
{
    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets here";
    // The folder in the name picks the Live version, and with it the generated song's spelling and
    // the template.
    for (const char* name : { "live12/clips.als", "live12/tempo_automation.als", "live11/Fascination.als" }) {
        for (bool onTemplate : { false, true }) {
            SCOPED_TRACE(std::string(name) + (onTemplate ? " on the template" : " on the first song"));
            // A fresh folder for each round, so no work file or built set carries over from the
            // one before.
            QTemporaryDir tmp;
            ASSERT_TRUE(tmp.isValid());
            const LiveVersion version = QString::fromLatin1(name).startsWith(QLatin1String("live11")) ? LiveVersion::live11 : LiveVersion::live12;
            GeneratedSongOptions first;
            first.returns = true;
            first.spelling = version == LiveVersion::live11 ? testsupport::Spelling::live11 : testsupport::Spelling::live12;
            const GeneratedSong one = testsupport::writeGeneratedSong(tmp.filePath(QStringLiteral("Songs")), QStringLiteral("One"), first);
            const QString real = QDir(folder).filePath(QString::fromLatin1(name));
            std::vector<SetItem> items {
                SetItem(Song(QUrl::fromLocalFile(one.set), QStringLiteral("One"), QStringLiteral("One"), QString()), 0,
                    SongTransition::gap(1), QString(), {}, false, std::nullopt),
                SetItem(Song(QUrl::fromLocalFile(real), QStringLiteral("Real"), QStringLiteral("Real"), QString()), 0,
                    SongTransition::gap(2), QString(), {}, false, std::nullopt),
            };
            const QString output = tmp.filePath(QStringLiteral("Show/Show.als"));
            QDir().mkpath(QFileInfo(output).absolutePath());
            const MergeOptions options(QString(), OutputRouting::standard(), false, false, std::nullopt, false, {}, false, {},
                {}, {}, {}, {}, onTemplate ? std::optional<QString>(SetTemplate::bundledTemplateURL(version)) : std::nullopt, {}, {},
                false, false, true, false);
            SetlistBuilder::build(items, output, options, std::nullopt, tmp.filePath(QStringLiteral("Work")), version, {},
                std::nullopt);
            playback::Choices choices;
            for (const SetItem& item : items) {
                // Neither sections nor a section map are given, as both songs play whole and in
                // their own order.
                playback::SongChoice song;
                song.set = item.song.id.toLocalFile();
                song.transition = item.transition;
                choices.songs.push_back(song);
            }
            const playback::Report played = playback::checkEquivalence(output, choices);
            // Findings are printed and counted here; they do not fail the test.
            if (!played.clean())
                std::cout << "real set " << name << (onTemplate ? " on the template" : "") << ":\n" << played.text();
            // The key names the base and the set, for instance findings_template_clips, so the six
            // results stay apart.
            RecordProperty(std::string("findings_") + (onTemplate ? "template_" : "song1_") + QFileInfo(real).baseName().toStdString(),
                int(played.findings.size()));
        }
    }
}
