/*
 * Tests how a setlist build turns an ordered list of songs and click loops into a merge request, a
 * report and a saved set. A test makes items with the small factories, hands the build a set of
 * services whose callbacks note what was asked of them, and then compares those notes and the
 * returned report with the running order. Failures are staged by name: a test puts an arrangement,
 * loop or lender name in the recorder before the build, and the matching callback throws. Where
 * the real merge or stem conversion matters, a test swaps that one service back in. Callbacks hold
 * a pointer to the recorder, so it has to outlive the build that uses them.
 */
#include "setbuild/SetlistBuilder.h"
#include "document/ALSDocument.h"
#include "document/MergeOptions.h"
#include "render/RenderPlan.h"
#include "support/LiveSetBuilder.h"
#include "support/MultiTracksDownload.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

namespace {

using ALSMerger::SongSpec;
using TemplateSongBuilder::ArrangedSection;

// The arguments are positional, so a change to the constructor's parameter order has to be
// followed here by hand. All values are empty or off except one flag near the end.
MergeOptions plainOptions()
{
    return MergeOptions(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
        std::nullopt, {}, {}, false, false, true, false);
}

// The name given here is what the recorder's renderClickLoop compares with failLoop, so it is the
// handle by which a test makes one loop fail.
ArrangedSection loopSection(const QString& name)
{
    ArrangedSection loop;
    loop.clickLoopBars = 4;
    loop.clickLoopName = name;
    return loop;
}

// A song item whose set path lies in `folder`; arranged when `arrangement` is given.
SetItem song(const QString& folder, const QString& title, std::optional<QString> arrangement = std::nullopt)
{
    // No arrangement and an unnamed one are different cases. With nullopt the list stays empty and
    // the song merges from its own file; with an empty QString it holds one default section, and
    // the build calls the arrangement "custom", as in "B [custom].als".
    std::vector<ArrangedSection> sections;
    if (arrangement)
        sections.push_back(ArrangedSection());
    return SetItem(Song(QUrl::fromLocalFile(QDir(folder).filePath(title + QStringLiteral(".als"))), title, title), 0,
        SongTransition(), arrangement.value_or(QString()), sections, false, std::nullopt);
}

// Every loop gets the same URL, so tests tell loops apart by name and by the work files made for
// them.
SetItem loop(const QString& name)
{
    return SetItem(Song(QUrl(QStringLiteral("tressom://click-loop/X")), QString(), name), 0, SongTransition(),
        QString(), {}, false, loopSection(name));
}

// Services that record what the build asked for; the merge writes a bare set. Renders may run
// side by side, so what they record is kept under a lock and compared in no particular order.
struct Recorder {
    // Taken by the plan, render, loop and click-only callbacks. The merge callback does without
    // it, and the tests read the fields once the build has returned.
    std::mutex lock;
    std::vector<SongSpec> specs;
    // The template of the last merge request: unset when the order holds songs to merge into, set
    // when it holds loops alone.
    std::optional<QString> templatePath;
    std::vector<std::pair<QString, QString>> loopLenders; // (label file, lender)
    QStringList clickOnly;
    QStringList renderedFrom;
    // The source passed to the latest plan call. It stays unset for an ordinary song and holds the
    // download's own set path for a converted one.
    std::optional<QString> cardSource;
    int merges = 0;
    // Compared with the name passed to plan, so an unnamed arrangement is made to fail with
    // "custom". A null QString equals an empty one, so with failLoop left unset a loop whose name
    // is empty would fail too.
    QString failRender;
    QString failLoop;
    // Lenders (by file name) that cannot lend.
    QStringList failLenders;
    // Handed back as the merge's own warnings, to show that they reach the report.
    QStringList mergeWarnings;
    bool skipFlag = false;

    // Starts from the standard services and replaces those listed, so the rest, such as convert,
    // keep their standard behaviour unless a test sets them. The callbacks capture this; the mutex
    // member keeps a Recorder from being copied or moved away from under them.
    SetlistBuilder::Services services()
    {
        SetlistBuilder::Services s = SetlistBuilder::Services::standard();
        // Treats each song as a plain Live set, which keeps conversion out of the way. Tests about
        // downloads turn this to true.
        s.isMultiTracksSet = [](const QString&) { return false; };
        s.ableSetAddOn = [] { return true; };
        s.plan = [this](const QString&, const QString& name, const std::vector<ArrangedSection>&, bool,
                     const std::optional<QString>& source) {
            const std::lock_guard guard(lock);
            cardSource = source;
            // Thrown after the source is noted, so a failing card still leaves its cardSource. The
            // message ends up in brackets in the report line and as the reason of the warning
            // record.
            if (name == failRender)
                throw std::runtime_error("broken card");
            ArrangementRenderer::Plan plan;
            // A single placed section is enough to carry the skip flag, which the report turns
            // into "skips via AbleSet".
            plan.placed.emplace_back();
            plan.placed.back().flags.skip = skipFlag;
            plan.warnings = {QStringLiteral("short section")};
            return plan;
        };
        s.renderFile = [this](const QString& source, const QString& output, const ArrangementRenderer::Plan&) {
            const std::lock_guard guard(lock);
            renderedFrom.append(source);
            // One byte stands in for a rendered set. That is enough because the merge callback
            // below does not open the files it is given.
            testsupport::writeBytes(output, "x");
            // What the render itself could not do joins the plan's warnings.
            return QStringList{QStringLiteral("no loop click")};
        };
        s.renderClickLoop = [this](const QString& lender, const QString& output, const ArrangedSection& section,
                                const QString&) {
            const std::lock_guard guard(lock);
            // The loop's own name is checked before the lender, so a loop listed in failLoop fails
            // whichever lender is tried and gives "no click" as its last reason.
            if (section.clickLoopName == failLoop)
                throw std::runtime_error("no click");
            if (failLenders.contains(QFileInfo(lender).fileName()))
                throw std::runtime_error(("cannot lend " + QFileInfo(lender).fileName()).toStdString());
            // Reached only when the lender was accepted, so refused attempts leave no entry here.
            // No file is written, and a loop that borrows from another loop's output still works
            // because the lender is known by name alone.
            loopLenders.emplace_back(QFileInfo(output).fileName(), QFileInfo(lender).fileName());
            return ArrangementRenderer::Plan();
        };
        s.clickOnlySong = [this](int64_t, int64_t, int64_t, LiveVersion, const QString& url, double) {
            const std::lock_guard guard(lock);
            // Notes the name before the song is tried as a lender, so a click-only song that is
            // later refused is still listed.
            clickOnly.append(QFileInfo(url).fileName());
        };
        s.merge = [this](const ALSMerger::MergeRequest& request) {
            ++merges;
            // Overwritten by each merge, so specs and templatePath describe the last request while
            // merges counts them.
            specs = request.songs;
            templatePath = request.templatePath;
            return ALSMerger::MergeResult { ALSDocument::fromXMLText(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet/></Ableton>\n"), mergeWarnings };
        };
        return s;
    }
};

// GoogleTest makes a new fixture for each test, so each has its own temporary folder, removed with
// the fixture. work() and output() merely name paths; nothing creates them beforehand, which lets
// tests check that a refused build left neither behind.
class SetlistBuilderDoubles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString work() const { return dir.filePath(QStringLiteral("work")); }
    QString output() const { return dir.filePath(QStringLiteral("Built.als")); }

    // The common call: fixed work folder, Live 12 and fresh callbacks from the recorder. A test
    // that changes a service has to call build itself, because the services are made inside this
    // call.
    SetlistBuilder::Report run(const std::vector<SetItem>& items, Recorder& recorder,
        const MergeOptions& options = plainOptions())
    {
        return SetlistBuilder::build(items, output(), options, QStringLiteral("/nowhere/Skeleton.als"), work(),
            LiveVersion::live12, {}, std::nullopt, recorder.services());
    }
};

// Takes the list by value, so the caller's order is untouched. Both sides of a comparison need the
// same order because loops may be rendered side by side; pairs sort by output file first, then
// lender.
std::vector<std::pair<QString, QString>> sorted(std::vector<std::pair<QString, QString>> pairs)
{
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Keeps the order of the merge request and drops the folders, so a comparison checks the running
// order and the work file names at once.
QStringList specNames(const std::vector<SongSpec>& specs)
{
    QStringList names;
    for (const SongSpec& spec : specs)
        names.append(QFileInfo(spec.url).fileName());
    return names;
}

// The number in a loop's file name is how many songs stand before it: L1 and L2 come before A and
// get 0, L3 follows A and gets 1.
TEST_F(SetlistBuilderDoubles, LoopsJoinBetweenTheSongsTheyStoodBetween)
{
    Recorder recorder;
    const auto report = run({loop(QStringLiteral("L1")), loop(QStringLiteral("L2")), song(dir.path(), QStringLiteral("A")),
                                loop(QStringLiteral("L3")), song(dir.path(), QStringLiteral("B"), QString())},
        recorder);
    EXPECT_EQ(specNames(recorder.specs),
        (QStringList{QStringLiteral("L1 [click loop 0].als"), QStringLiteral("L2 [click loop 0].als"),
            QStringLiteral("A.als"), QStringLiteral("L3 [click loop 1].als"), QStringLiteral("B [custom].als")}));
    // From the last pending loop to the first: L3 borrows A, L2 borrows A, L1 borrows L2's file.
    const std::vector<std::pair<QString, QString>> lenders{{QStringLiteral("L3 [click loop 1].als"), QStringLiteral("A.als")},
        {QStringLiteral("L2 [click loop 0].als"), QStringLiteral("A.als")},
        {QStringLiteral("L1 [click loop 0].als"), QStringLiteral("L2 [click loop 0].als")}};
    EXPECT_EQ(sorted(recorder.loopLenders), sorted(lenders));
    // A re-cut song still counts as direct, since that list is about songs that needed no
    // conversion. The arranged list names songs first, then loops from the last to the first.
    EXPECT_EQ(report.direct, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(report.arranged, (QStringList{QStringLiteral("B (custom)"), QStringLiteral("L3 (click loop)"),
                                   QStringLiteral("L2 (click loop)"), QStringLiteral("L1 (click loop)")}));
    EXPECT_EQ(report.arrangementWarnings, (QStringList{QStringLiteral("B: short section"), QStringLiteral("B: no loop click")}));
    // Index 2 is A, after the two leading loops. The loop mark is what tells the merge a loop from
    // a song, so it must be set for L1 and clear for A.
    EXPECT_TRUE(recorder.specs[2].name.has_value());
    EXPECT_TRUE(recorder.specs[0].isClickLoop);
    EXPECT_FALSE(recorder.specs[2].isClickLoop);
    // The run passes a template path, yet the request carries none here, because the order
    // contains songs.
    EXPECT_FALSE(recorder.templatePath.has_value());
}

// Neither failure ends the build. A song whose card fails is merged from its own file, while a
// loop has no such file and drops out, so three items become two specs.
TEST_F(SetlistBuilderDoubles, FailuresThatLetTheBuildGoOn)
{
    Recorder recorder;
    recorder.failRender = QStringLiteral("custom");
    recorder.failLoop = QStringLiteral("L");
    const auto report = run({song(dir.path(), QStringLiteral("A")), loop(QStringLiteral("L")),
                                song(dir.path(), QStringLiteral("B"), QString())},
        recorder);
    EXPECT_EQ(report.direct, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(report.arranged.isEmpty());
    EXPECT_EQ(report.arrangementWarnings,
        (QStringList{QStringLiteral("B: could not render \"custom\" (broken card); merged as built"),
            QStringLiteral("L: could not build the click loop (no click); left out")}));
    EXPECT_EQ(specNames(recorder.specs), (QStringList{QStringLiteral("A.als"), QStringLiteral("B.als")}));
}

// Renders run side by side; the report still follows the running order. A loop beside a re-cut
// song lends what its render left (the song's own set when it failed), and a loop before the
// first song whose next loop failed lends from the song.
TEST_F(SetlistBuilderDoubles, ParallelRendersReportInOrder)
{
    Recorder recorder;
    recorder.failRender = QStringLiteral("custom");
    recorder.failLoop = QStringLiteral("L2");
    const auto report = run({loop(QStringLiteral("L1")), loop(QStringLiteral("L2")), song(dir.path(), QStringLiteral("A"), QStringLiteral("X")),
                                song(dir.path(), QStringLiteral("B"), QString()), loop(QStringLiteral("L4")),
                                song(dir.path(), QStringLiteral("C"), QStringLiteral("Y")), loop(QStringLiteral("L3"))},
        recorder);
    // L2 failed and is missing. The others keep the fixed order whichever render finished first:
    // songs A and C as they run, then the loops from the last to the first, L3, L4, L1.
    EXPECT_EQ(report.arranged, (QStringList{QStringLiteral("A (X)"), QStringLiteral("C (Y)"), QStringLiteral("L3 (click loop)"),
                                   QStringLiteral("L4 (click loop)"), QStringLiteral("L1 (click loop)")}));
    EXPECT_EQ(report.arrangementWarnings,
        (QStringList{QStringLiteral("A: short section"), QStringLiteral("A: no loop click"),
            QStringLiteral("B: could not render \"custom\" (broken card); merged as built"), QStringLiteral("C: short section"),
            QStringLiteral("C: no loop click"), QStringLiteral("L2: could not build the click loop (no click); left out")}));
    EXPECT_EQ(specNames(recorder.specs),
        (QStringList{QStringLiteral("L1 [click loop 0].als"), QStringLiteral("A [X].als"), QStringLiteral("B.als"),
            QStringLiteral("L4 [click loop 2].als"), QStringLiteral("C [Y].als"), QStringLiteral("L3 [click loop 3].als")}));
    // L4 stands between B and C and borrows from B, whose failed card leaves B.als instead of "B
    // [custom].als". L1 would borrow from L2's file, but that loop failed, so it goes on to A's
    // render. The list is written in sorted order, so only the recorded side needs sorting.
    const std::vector<std::pair<QString, QString>> lenders{{QStringLiteral("L1 [click loop 0].als"), QStringLiteral("A [X].als")},
        {QStringLiteral("L3 [click loop 3].als"), QStringLiteral("C [Y].als")}, {QStringLiteral("L4 [click loop 2].als"), QStringLiteral("B.als")}};
    EXPECT_EQ(sorted(recorder.loopLenders), lenders);
}

// A lender that cannot lend hands the loop to the song on its other side, then to a click-only
// song of the loop's own; a loop that even that cannot make is left out with the last reason.
TEST_F(SetlistBuilderDoubles, ALenderThatCannotLendHandsOver)
{
    const QString a = QStringLiteral("A.als");
    const QString b = QStringLiteral("B.als");
    const QString bRecut = QStringLiteral("B [custom].als");
    // The 1 counts the songs before the loop, as in loop file names; here that is A.
    const QString clickOnly = QStringLiteral("L [click only 1].als");
    struct Case {
        const char* label;
        bool bArranged;
        QStringList failing;
        // The lender that lent, or empty when the loop was left out.
        QString lentBy;
        QStringList clickOnlySongs;
    };
    // The failing names are file names, so a re-cut B would have to be listed as "B [custom].als".
    // In the third case only A is refused and the re-cut file lends.
    const std::vector<Case> cases {
        { "the song before lends", false, {}, a, {} },
        { "the song after, when the one before cannot", false, { a }, b, {} },
        { "the song after as its render left it", true, { a }, bRecut, {} },
        { "a click-only song, when neither can", false, { a, b }, clickOnly, { clickOnly } },
        { "left out, when nothing can", false, { a, b, clickOnly }, QString(), { clickOnly } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Recorder recorder;
        // Set before the run, since the callbacks read it while the build is going on.
        recorder.failLenders = c.failing;
        const auto report = run({ song(dir.path(), QStringLiteral("A")), loop(QStringLiteral("L")),
                                    song(dir.path(), QStringLiteral("B"), c.bArranged ? std::optional<QString>(QString()) : std::nullopt) },
            recorder);
        // Empty while a neighbouring song can lend, which shows that the click-only song is made
        // as the last resort and not in advance. With one loop there is at most one entry, so no
        // sorting is needed.
        EXPECT_EQ(recorder.clickOnly, c.clickOnlySongs);
        if (c.lentBy.isEmpty()) {
            EXPECT_TRUE(recorder.loopLenders.empty());
            // An ASSERT, because back() on an empty list would be undefined behaviour.
            ASSERT_FALSE(report.warnings.empty());
            // Three lenders were refused, A, B and the click-only song, and the record keeps the
            // reason of the last one.
            EXPECT_EQ(report.warnings.back(),
                (SetlistBuilder::Report::Warning { SetlistBuilder::Report::Warning::Kind::loopLeftOut, QStringLiteral("L"),
                    QStringLiteral("cannot lend ") + clickOnly }));
            EXPECT_FALSE(specNames(recorder.specs).contains(QStringLiteral("L [click loop 1].als")));
            continue;
        }
        EXPECT_EQ(recorder.loopLenders, (std::vector<std::pair<QString, QString>> { { QStringLiteral("L [click loop 1].als"), c.lentBy } }));
        // The loop keeps its place between A at 0 and B at 2, whoever lent to it.
        EXPECT_EQ(specNames(recorder.specs).indexOf(QStringLiteral("L [click loop 1].als")), 1);
        // Other kinds are allowed here: with B re-cut, the plan's notes are among the warnings. A
        // handover that succeeded must not be reported as a lost loop.
        for (const SetlistBuilder::Report::Warning& w : report.warnings)
            EXPECT_NE(w.kind, SetlistBuilder::Report::Warning::Kind::loopLeftOut);
    }
}

// Before the first song, a loop that cannot lend from the loop after it falls back on the song
// that loop stood before, then on a click-only song.
TEST_F(SetlistBuilderDoubles, LoopsBeforeTheFirstSongHandOverToo)
{
    Recorder recorder;
    // The second name is the file made for L2, not L2's own source. L2 is still built and merged;
    // it just refuses to lend to L1.
    recorder.failLenders = { QStringLiteral("A.als"), QStringLiteral("L2 [click loop 0].als") };
    const auto report = run({ loop(QStringLiteral("L1")), loop(QStringLiteral("L2")), song(dir.path(), QStringLiteral("A")) }, recorder);
    // L2 cannot lend from A and has no song before it: its own click-only song. L1 cannot lend
    // from L2's loop, nor from A: its own click-only song too.
    recorder.clickOnly.sort();
    EXPECT_EQ(recorder.clickOnly, (QStringList { QStringLiteral("L1 [click only 0].als"), QStringLiteral("L2 [click only 0].als") }));
    EXPECT_EQ(sorted(recorder.loopLenders),
        sorted({ { QStringLiteral("L2 [click loop 0].als"), QStringLiteral("L2 [click only 0].als") },
            { QStringLiteral("L1 [click loop 0].als"), QStringLiteral("L1 [click only 0].als") } }));
    EXPECT_EQ(specNames(recorder.specs),
        (QStringList { QStringLiteral("L1 [click loop 0].als"), QStringLiteral("L2 [click loop 0].als"), QStringLiteral("A.als") }));
    // Both loops were made in the end, so the refusals along the way leave no line in the report.
    EXPECT_TRUE(report.arrangementWarnings.isEmpty());
}

// Every warning line has its record: what kind of trouble, whose, and why.
TEST_F(SetlistBuilderDoubles, EachWarningLineHasItsRecord)
{
    using Kind = SetlistBuilder::Report::Warning::Kind;
    Recorder recorder;
    recorder.failRender = QStringLiteral("Broken");
    recorder.failLoop = QStringLiteral("Vamp");
    recorder.mergeWarnings = { QStringLiteral("Guitar in A: +50 semitones is beyond Live's range; set to +48") };
    const auto report = run({ song(dir.path(), QStringLiteral("A"), QStringLiteral("Broken")), loop(QStringLiteral("Vamp")),
                                song(dir.path(), QStringLiteral("B"), QStringLiteral("Live")) },
        recorder);
    // Lines come in the order songs, loops, merge. Vamp stands before B in the running order, yet
    // its line follows B's.
    EXPECT_EQ(report.arrangementWarnings,
        (QStringList { QStringLiteral("A: could not render \"Broken\" (broken card); merged as built"), QStringLiteral("B: short section"),
            QStringLiteral("B: no loop click"), QStringLiteral("Vamp: could not build the click loop (no click); left out"),
            QStringLiteral("Guitar in A: +50 semitones is beyond Live's range; set to +48") }));
    // A record keeps the subject and the bare reason apart, without the wording around them:
    // "Vamp: could not build the click loop (no click); left out" becomes Vamp and "no click". A
    // merge note has an empty subject, because the merge's text already names the song.
    const std::vector<SetlistBuilder::Report::Warning> expected {
        { Kind::notApplied, QStringLiteral("A"), QStringLiteral("broken card") },
        { Kind::planNote, QStringLiteral("B"), QStringLiteral("short section") },
        { Kind::planNote, QStringLiteral("B"), QStringLiteral("no loop click") },
        { Kind::loopLeftOut, QStringLiteral("Vamp"), QStringLiteral("no click") },
        { Kind::mergeNote, QString(), QStringLiteral("Guitar in A: +50 semitones is beyond Live's range; set to +48") },
    };
    EXPECT_EQ(report.warnings, expected);
}

TEST_F(SetlistBuilderDoubles, SkipFlagAndArrangementNameInTheReport)
{
    Recorder recorder;
    recorder.skipFlag = true;
    const auto report = run({song(dir.path(), QStringLiteral("B"), QStringLiteral("Live Edit"))}, recorder);
    EXPECT_EQ(report.arranged, QStringList{QStringLiteral("B (Live Edit, skips via AbleSet)")});
    // The skip remark belongs to the report line and stays out of the file name.
    EXPECT_EQ(specNames(recorder.specs), QStringList{QStringLiteral("B [Live Edit].als")});
    EXPECT_FALSE(recorder.cardSource.has_value());
}

// Both loops have the same name and no song before them, so their work files would collide. Naming
// runs from the last loop to the first: the second loop takes the plain name and the first gets "
// 2".
TEST_F(SetlistBuilderDoubles, LoopsOnlyGetAClickOnlyLenderEach)
{
    Recorder recorder;
    const auto report = run({loop(QStringLiteral("V")), loop(QStringLiteral("V"))}, recorder);
    recorder.clickOnly.sort();
    // In sorted order the " 2" name comes first, because a space sorts before a full stop. The
    // same holds for the lender pairs below.
    EXPECT_EQ(recorder.clickOnly, (QStringList{QStringLiteral("V [click only 0] 2.als"), QStringLiteral("V [click only 0].als")}));
    EXPECT_EQ(specNames(recorder.specs),
        (QStringList{QStringLiteral("V [click loop 0] 2.als"), QStringLiteral("V [click loop 0].als")}));
    // With no song to merge into, the request needs a template, and the build supplies its own
    // path.
    ASSERT_TRUE(recorder.templatePath.has_value());
    EXPECT_TRUE(recorder.templatePath->endsWith(QStringLiteral("SetTemplate.als")));
    const std::vector<std::pair<QString, QString>> lenders{
        {QStringLiteral("V [click loop 0] 2.als"), QStringLiteral("V [click only 0] 2.als")},
        {QStringLiteral("V [click loop 0].als"), QStringLiteral("V [click only 0].als")}};
    EXPECT_EQ(sorted(recorder.loopLenders), lenders);
}

TEST_F(SetlistBuilderDoubles, EmptyOrderEndsInTheMergesError)
{
    Recorder recorder;
    SetlistBuilder::Services services = recorder.services();
    // The recording merge accepts an empty list, so the real one is needed to raise the error. The
    // build lets it through unchanged and saves nothing.
    services.merge = ALSMerger::mergeDocument;
    try {
        SetlistBuilder::build({}, output(), plainOptions(), std::nullopt, work(), LiveVersion::live12, {}, std::nullopt,
            services);
        FAIL() << "no error";
    } catch (const ALSMerger::MergeError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("No songs to merge."));
    }
    EXPECT_FALSE(QFileInfo::exists(output()));
}

TEST_F(SetlistBuilderDoubles, RetitleThatChangesNothingSavesTheMergedSetAsItCame)
{
    Recorder recorder;
    SetlistBuilder::Services services = recorder.services();
    // A copy taken before the service is replaced. The wrapper captures by reference, so calling
    // services.merge inside it would call the wrapper itself without end.
    const auto merge = services.merge;
    std::string merged;
    services.merge = [&](const ALSMerger::MergeRequest& request) {
        ALSMerger::MergeResult result = merge(request);
        // The text is taken before the result goes back to the build, so later changes to the
        // document would show up as a difference from the saved set.
        merged = result.document->xmlText();
        return result;
    };
    SetlistBuilder::build({song(dir.path(), QStringLiteral("A"))}, output(), plainOptions(), std::nullopt, work(),
        LiveVersion::live12, {}, std::nullopt, services);
    // Compares the XML read back from the saved set, not the bytes of the file.
    EXPECT_EQ(ALSDocument(output()).xmlText(), merged);
}

// What the merge had to change joins the build's warnings: a guitar its producer pitched up 45
// semitones, in a song played 5 up, stops at Live's +48.
TEST_F(SetlistBuilderDoubles, MergeWarningsJoinTheReport)
{
    testsupport::LiveSetBuilder set;
    set.tempo(120).meter(201);
    set.audio("Guitar", set.group("Band").id).withClip(testsupport::ClipSpec::at(0, 16));
    set.locator(0, "Start").locator(16, "SONG END");
    std::unique_ptr<ALSDocument> document = set.document();
    // The pitch is written straight into the XML after the set is built. The song's transpose of 5
    // brings it to 45 + 5 = 50, two above Live's limit of 48.
    document->root().firstDescendant("PitchCoarse").setAttribute("Value", "45");
    const QString folder = dir.filePath(QStringLiteral("songs"));
    QDir().mkpath(folder);
    document->save(QDir(folder).filePath(QStringLiteral("Mercy.als")));
    SetItem item = song(folder, QStringLiteral("Mercy"));
    item.transpose = 5;

    Recorder recorder;
    SetlistBuilder::Services services = recorder.services();
    // The real merge does the pitch arithmetic and words the warning; the recorder's merge would
    // return an empty set.
    services.merge = ALSMerger::mergeDocument;
    const SetlistBuilder::Report report = SetlistBuilder::build({item}, output(), plainOptions(), std::nullopt, work(),
        LiveVersion::live12, {}, std::nullopt, services);
    EXPECT_EQ(report.arrangementWarnings,
        QStringList {QStringLiteral("Guitar in Mercy: +50 semitones is beyond Live's range; set to +48")});
    // Reads the saved file, to show that the limit was applied to the set and not just reported.
    EXPECT_EQ(ALSDocument(output()).root().firstDescendant("PitchCoarse").attributeValue("Value"), "48");
}

// The output path takes a detour through "sub", a folder that does not exist, so a plain
// comparison of strings would miss that it is A.als. The paths have to be normalised before they
// are compared.
TEST_F(SetlistBuilderDoubles, OutputOverASongSetIsRefusedBeforeAnythingIsWritten)
{
    Recorder recorder;
    const SetItem a = song(dir.path(), QStringLiteral("A"));
    // Known contents, so the last check can tell that the song set was not touched.
    testsupport::writeBytes(a.song.id.toLocalFile(), "song");
    try {
        SetlistBuilder::build({a}, dir.filePath(QStringLiteral("sub/../A.als")), plainOptions(), std::nullopt, work(),
            LiveVersion::live12, {}, std::nullopt, recorder.services());
        FAIL() << "no error";
    } catch (const SetlistBuilder::BuildError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
            QStringLiteral("The built set would replace the song set \"%1\"; choose another output.")
                .arg(a.song.id.toLocalFile()));
    }
    // No merge and no work folder: the refusal has to come before the build's first write.
    EXPECT_EQ(recorder.merges, 0);
    EXPECT_FALSE(QFileInfo::exists(work()));
    EXPECT_EQ(testsupport::fileBytes(a.song.id.toLocalFile()), QByteArray("song"));
}

// A build given no work folder works in one of its own, which no other build or local user
// shares (mode 0700), and removes it at its end.
TEST_F(SetlistBuilderDoubles, EachBuildHasAPrivateWorkFolder)
{
    // An unset variable and an empty one both read as empty here, and the end of the test unsets
    // it in either case.
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    const QString temporary = dir.filePath(QStringLiteral("temporary"));
    QDir().mkpath(temporary);
    // The variable belongs to the whole process. Pointing it at a folder of this test's own makes
    // whatever a build leaves behind visible, and it has to be put back for the tests that follow.
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const auto mode = [](const QString& folder) {
        struct stat info {};
        // lstat does not follow links, so a symbolic link in place of the folder gives 0. The mask
        // keeps the set-id and sticky bits, so the mode must be exactly 0700.
        return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) ? info.st_mode & 07777 : 0u;
    };

    // The call creates the folder and does not just name it, as the mode check below requires. Two
    // calls in a row must give two folders.
    const QString first = SetlistBuilder::defaultWorkFolder();
    const QString second = SetlistBuilder::defaultWorkFolder();
    EXPECT_NE(first, second);
    for (const QString& folder : {first, second}) {
        // Both sides are made canonical because the temporary folder may itself be reached through
        // a link. The added slash keeps a sibling such as "temporary2" from matching.
        EXPECT_TRUE(QFileInfo(folder).canonicalFilePath().startsWith(QFileInfo(temporary).canonicalFilePath() + QLatin1Char('/')));
        EXPECT_EQ(mode(folder), 0700u) << folder.toStdString();
    }
    // These two were made by direct calls, with no build to remove them, and would spoil the check
    // for an empty folder at the end.
    QDir(first).removeRecursively();
    QDir(second).removeRecursively();

    Recorder recorder;
    QString renderedInto;
    unsigned renderedMode = 0;
    SetlistBuilder::Services services = recorder.services();
    const auto render = services.renderFile;
    // The folder is gone once the build returns, so its path and mode are read while a render is
    // writing into it. One arranged song means one render, so these variables need no lock.
    services.renderFile = [&](const QString& source, const QString& output, const ArrangementRenderer::Plan& plan) {
        renderedInto = QFileInfo(output).absolutePath();
        renderedMode = mode(renderedInto);
        return render(source, output, plan);
    };
    // The nullopt after the template is the work folder, which makes the build create its own.
    SetlistBuilder::build({song(dir.path(), QStringLiteral("A"), QStringLiteral("Short"))}, output(), plainOptions(),
        QStringLiteral("/nowhere/Skeleton.als"), std::nullopt, LiveVersion::live12, {}, std::nullopt, services);
    EXPECT_TRUE(QFileInfo(renderedInto).fileName().startsWith(QStringLiteral("Tressom-Convert-"))) << renderedInto.toStdString();
    EXPECT_EQ(renderedMode, 0700u);
    // Hidden entries are listed too, so a leftover dot file would fail the check.
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    if (savedTemporary.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemporary);
}

// "file" is a plain file, so no folder can be made beneath it. The file system error reaches the
// caller as it is, and the merge is not called.
TEST_F(SetlistBuilderDoubles, WorkFolderThatCannotBeMadeEndsTheBuild)
{
    Recorder recorder;
    testsupport::writeBytes(dir.filePath(QStringLiteral("file")), "x");
    EXPECT_THROW(SetlistBuilder::build({song(dir.path(), QStringLiteral("A"))}, output(), plainOptions(), std::nullopt,
                     dir.filePath(QStringLiteral("file/work")), LiveVersion::live12, {}, std::nullopt,
                     recorder.services()),
        std::filesystem::filesystem_error);
    EXPECT_EQ(recorder.merges, 0);
}

// Title and arrangement go into file names, so path parts in them must lose their meaning: the
// slash in "../x" becomes an underscore, giving ".._x", and ".." on its own becomes "_". Two
// identical re-cuts of A get separate files by a " 2".
TEST_F(SetlistBuilderDoubles, WorkFileNamesStayInsideTheWorkFolder)
{
    Recorder recorder;
    const auto report = run({song(dir.path(), QStringLiteral("../x"), QStringLiteral("..")),
                                song(dir.path(), QStringLiteral("A"), QStringLiteral("Edit")),
                                song(dir.path(), QStringLiteral("A"), QStringLiteral("Edit"))},
        recorder);
    EXPECT_EQ(specNames(recorder.specs), (QStringList{QStringLiteral(".._x [_].als"), QStringLiteral("A [Edit].als"),
                                             QStringLiteral("A [Edit] 2.als")}));
    // Compares the folder of each file, so a name that climbed out or opened a subfolder would
    // fail.
    for (const SongSpec& spec : recorder.specs)
        EXPECT_EQ(QFileInfo(spec.url).absolutePath(), QFileInfo(work()).absoluteFilePath());
    // Report lines keep the names as typed.
    EXPECT_EQ(report.arranged[0], QStringLiteral("../x (..)"));
}

TEST(SetlistBuilderNames, SafeComponentsAndLongNames)
{
    // A slash is replaced, while control characters are dropped: the newline and the \x01 vanish
    // and leave "xyz". Names that are empty or consist of one or two dots become an underscore,
    // since none of them can name a file. Letters outside ASCII stay.
    const std::vector<std::pair<QString, QString>> cases{{QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("."), QStringLiteral("_")}, {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral(""), QStringLiteral("_")}, {QStringLiteral("x\ny\x01z"), QStringLiteral("xyz")},
        {QStringLiteral("Ünder"), QStringLiteral("Ünder")}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SetlistBuilder::safeComponent(name), expected) << name.toStdString();
}

TEST_F(SetlistBuilderDoubles, LongTitlesAreCutAtACharacterBoundary)
{
    Recorder recorder;
    // The title alone takes 400 bytes, above the 255 that common file systems allow for a name, so
    // it has to be cut.
    const QString title = QString(200, QChar(0x00E9)); // two UTF-8 bytes each
    run({song(dir.path(), title, QStringLiteral("Edit"))}, recorder);
    const QString name = QFileInfo(recorder.specs[0].url).fileName();
    // Measured in bytes, not characters; 200 characters would look short enough.
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".als")));
    // A cut through the middle of a two-byte letter would decode to the replacement character.
    EXPECT_FALSE(name.contains(QChar::ReplacementCharacter));
}

TEST_F(SetlistBuilderDoubles, ArrangedDownloadTakesItsCardFromTheDownload)
{
    Recorder recorder;
    SetlistBuilder::Services services = recorder.services();
    services.isMultiTracksSet = [](const QString&) { return true; };
    QString conversionFolder;
    // Returns a path without writing a set there. The render callback notes its source and does
    // not read it, so the file need not exist.
    services.convert = [&](const QString&, const QString&, const QString& folder, const QString&, bool) {
        conversionFolder = folder;
        MultiTracksImporter::Result result;
        result.alsURL = QDir(folder).filePath(QStringLiteral("Song.als"));
        return result;
    };
    const SetItem item = song(dir.path(), QStringLiteral("Song"), QString());
    const auto report = SetlistBuilder::build({item}, output(), plainOptions(), std::nullopt, work(),
        LiveVersion::live12, {}, std::nullopt, services);
    // A converted song is listed here instead of under direct, and its arrangement is still
    // reported.
    EXPECT_EQ(report.converted, QStringList{QStringLiteral("Song")});
    EXPECT_TRUE(report.direct.isEmpty());
    EXPECT_EQ(report.arranged, QStringList{QStringLiteral("Song (custom)")});
    // Two different sources: the card is planned against the download's own set, while the render
    // reads the set that the conversion produced.
    EXPECT_EQ(recorder.cardSource, std::optional<QString>(item.song.id.toLocalFile()));
    EXPECT_EQ(recorder.renderedFrom, QStringList{QDir(conversionFolder).filePath(QStringLiteral("Song.als"))});
    EXPECT_EQ(QFileInfo(conversionFolder).fileName(), QStringLiteral("Song"));
}

// A download whose stem has a name a Live set cannot hold converts, and the build says so for the
// song: which stem, and the name that makes it play.
TEST_F(SetlistBuilderDoubles, AStemASetCannotNameIsAWarningOfItsSong)
{
    Recorder recorder;
    SetlistBuilder::Services services = recorder.services();
    services.isMultiTracksSet = [](const QString&) { return true; };
    // The real converter, because the check on stem names and its wording are what is being
    // tested.
    services.convert = MultiTracksImporter::convert;
    testsupport::Download download;
    // The control character has to be in both the reference and the stem, so that the set and the
    // file agree on the name.
    download.referenced = { QStringLiteral("Pad\u0001.wav"), QStringLiteral("Bass.wav") };
    download.stems = { { QStringLiteral("Pad\u0001.wav"), 1 }, { QStringLiteral("Bass.wav"), 1 } };
    const QString set = download.write(dir.filePath(QStringLiteral("Songs")));
    const SetItem item(Song(QUrl::fromLocalFile(set), download.folderName, QStringLiteral("Goodness")), 0, SongTransition(), QString(), {},
        false, std::nullopt);
    const auto report = SetlistBuilder::build({ item }, output(), plainOptions(), std::nullopt, work(), LiveVersion::live12, {}, std::nullopt,
        services);
    // The unprintable character is shown as U+FFFD so that it can be seen, and the suggested name
    // simply leaves it out.
    const QString reason = QStringLiteral("the stem \u201CPad\uFFFD.wav\u201D does not play: a Live set cannot hold its name; rename it "
                                          "\u201CPad.wav\u201D");
    using Warning = SetlistBuilder::Report::Warning;
    // The subject is the song's title, "Goodness", not the download's folder name. The whole list
    // is compared, so the other stem, Bass, must raise nothing.
    EXPECT_EQ(report.warnings, (std::vector<Warning> { { Warning::Kind::conversionNote, QStringLiteral("Goodness"), reason } }));
    EXPECT_EQ(report.arrangementWarnings, QStringList { QStringLiteral("Goodness: ") + reason });
    EXPECT_EQ(report.converted, QStringList { QStringLiteral("Goodness") });
}

} // namespace

namespace {

// The build tells its watcher about every item in order and once before the merge; a watcher
// that answers false at any of those points stops the build with nothing merged or saved.
TEST_F(SetlistBuilderDoubles, ProgressNamesEachItemAndCanStopBeforeTheMerge)
{
    const std::vector<SetItem> items{song(dir.path(), QStringLiteral("A")), loop(QStringLiteral("Vamp")),
        song(dir.path(), QStringLiteral("B"))};
    struct Case {
        int64_t stopAt;
        int merges;
    };
    // No index equals -1, so the first case runs through. 1 stops at the loop, and 3, which equals
    // the item count, stops at the last call before the merge.
    for (const Case c : {Case{-1, 1}, Case{1, 0}, Case{3, 0}}) {
        SCOPED_TRACE(c.stopAt);
        // The cases share one output path, and the first one saves a set there. Without this the
        // later checks that nothing was saved would find that file.
        QFile::remove(output());
        Recorder recorder;
        SetlistBuilder::Services services = recorder.services();
        QStringList calls;
        services.progress = [&](int64_t index, int64_t count, const QString& title) {
            calls.append(QStringLiteral("%1/%2 %3").arg(index).arg(count).arg(title));
            return index != c.stopAt;
        };
        const auto build = [&] {
            SetlistBuilder::build(items, output(), plainOptions(), QStringLiteral("/nowhere/Skeleton.als"), work(),
                LiveVersion::live12, {}, std::nullopt, services);
        };
        if (c.stopAt < 0) {
            build();
            // The last call has an index equal to the count and an empty title, which marks the
            // point before the merge.
            EXPECT_EQ(calls, (QStringList{QStringLiteral("0/3 A"), QStringLiteral("1/3 Vamp"), QStringLiteral("2/3 B"),
                                 QStringLiteral("3/3 ")}));
            EXPECT_TRUE(QFileInfo::exists(output()));
        } else {
            EXPECT_THROW(build(), SetlistBuilder::Cancelled);
            // Calls are numbered from 0 and none follows the refusal: stopping at 1 leaves two
            // calls, stopping at 3 leaves four.
            EXPECT_EQ(calls.size(), c.stopAt + 1);
            EXPECT_FALSE(QFileInfo::exists(output()));
        }
        EXPECT_EQ(recorder.merges, c.merges);
    }
}

} // namespace
