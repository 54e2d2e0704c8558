// The Track Lanes page: control lanes with their renames, merges and order; the shared group of
// song tracks by category; each song's tracks out of group.
#include "SetupPagesFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "setup/ControlTracksReviewView.h"
#include "setup/SetupPageParts.h"
#include "settings/SetBaseChooser.h"
#include "setup/TextDropArea.h"
#include "library/LaneRenames.h"
#include "merger/PlacementKeys.h"
#include "ui/VersionBadge.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>

using namespace setuptest;
using Lane = ControlTracksReviewView::Lane;
using Page = ControlTracksReviewView;

namespace {

// The review of the control-lane cases: three songs.
SetlistLanes::ControlReview controlReview()
{
    // Tests reach into these lanes by position, so the order matters: entry 0 is the MIDI Click
    // and entry 1 is Click Track, the pair used for merges. The names are close on purpose. Click
    // and click differ in case alone, and the two Click lanes differ in kind alone.
    SetlistLanes::ControlReview r;
    r.unioned = {
        lane("Click", midi, { 1, 3 }),
        lane("Click Track", midi, { 2 }),
        lane("Click", audio, { 3 }),
        lane("+GUIDE", midi, { 1 }, true, false),
        lane("+GUIDE +OSC", midi, { 2 }, false, true),
        lane("+LOOPGUIDE", midi, { 3 }),
        lane("Guide", midi, { 2 }, true, false),
        lane("click", midi, { 1 }),
    };
    r.songCount = 3;
    // The typo marks are set by hand, so the tests check how the page shows them and not how typos
    // are found. An identity holds name and kind, which is why the audio Click gets no mark from
    // this.
    r.typoIDs = { SetlistLanes::laneIdentity("Click", midi), SetlistLanes::laneIdentity("click", midi) };
    return r;
}

SetlistLanes::SongGroup group(int64_t index, const QString& name, std::vector<Lane> tracks)
{
    return { index, name, std::move(tracks) };
}

// songIndex counts from zero here, while lanes show song numbers from one: trackRow(2, "Drums")
// turns up as song 3 in a lane summary.
ZelkModel::SongTrackRow trackRow(int64_t songIndex, const QString& name, const QString& kind = audio)
{
    ZelkModel::SongTrackRow row;
    row.id = QUuid::createUuid();
    row.songIndex = songIndex;
    row.trackName = name;
    row.kind = kind;
    return row;
}

// Marks audio lanes only, so the MIDI Click and the audio Click can be told apart in an expected
// list.
QStringList names(const std::vector<Lane>& lanes)
{
    QStringList out;
    for (const Lane& l : lanes)
        out << l.name + (l.kind == audio ? QStringLiteral(" (audio)") : QString());
    return out;
}

// Packs a lane into one string so a whole list can be compared at once: songs 1 and 3 with two
// members read as "Drums[1,3]{Drums|Drums [noshift]}". The kind is left out, so an audio and a
// MIDI lane of one name look alike but stay two entries.
QStringList laneSummary(const std::vector<Page::MergedTrackLane>& lanes)
{
    QStringList out;
    for (const auto& l : lanes) {
        QStringList songs;
        for (int64_t n : l.songIndices)
            songs << QString::number(n);
        out << l.name + QLatin1Char('[') + songs.join(QLatin1Char(',')) + QStringLiteral("]{") + l.members.join(QLatin1Char('|'))
                + QLatin1Char('}');
    }
    return out;
}

// A null root gives null, so lookups can be nested and a missing outer widget ends in a failed
// check instead of a crash inside the search. The search goes through the whole subtree by object
// name.
template <class T>
T* child(QWidget* root, const QString& name)
{
    return root ? root->findChild<T*>(name) : nullptr;
}

// Hidden labels are collected too, because findChildren does not look at visibility. A hit here
// shows that the text exists in the subtree, not that it is on screen. Unlike child, it needs a
// root that exists.
QStringList labelsIn(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

QStringList pillsIn(QWidget* root)
{
    QStringList out;
    for (Pill* p : root->findChildren<Pill*>())
        out << p->text();
    return out;
}

// A page on fake readers that answer at once.
struct Lanes {
    // The model is declared before the page, so the page is destroyed first and does not outlive
    // the model it was built on. Keep this order when adding members.
    Model m;
    SetlistLanes::ControlReview review;
    std::vector<SetlistLanes::SongGroup> groups;
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<Page> page;

    // Leaving the review out gives the three-song one above, while passing {} gives an empty
    // review. A test may still change review or groups after construction, as long as it does so
    // before open, which copies them.
    Lanes(SetlistLanes::ControlReview r = controlReview(), std::vector<SetlistLanes::SongGroup> g = {})
        : review(std::move(r))
        , groups(std::move(g))
    {
    }
    // Fills in just the readers the caller left unset, so a test can replace the renamer and keep
    // the canned review and groups. Calling it again replaces the page while the model, with its
    // merges and switches, stays.
    Page& open(Page::Readers readers = {})
    {
        // The readers capture copies rather than this struct, because a reading can still be
        // running on another thread when the page, or the test's own data, has gone.
        auto reads = this->reads;
        const auto r = review;
        const auto g = groups;
        if (!readers.review)
            readers.review = [r, reads](const QStringList&) {
                ++*reads;
                return r;
            };
        if (!readers.songGroups)
            readers.songGroups = [g](const QStringList&) { return g; };
        page = std::make_unique<Page>(*m, readers);
        page->resize(760, 900);
        page->show();
        // Waiting runs the event loop, which lets the finished reading be delivered to the page.
        // The result of wait is not checked, so a page that does not load shows up as missing
        // widgets in the calling test after five seconds.
        QSignalSpy loaded(page.get(), &Page::loaded);
        if (loaded.isEmpty())
            loaded.wait(5000);
        settle();
        return *page;
    }
    // Called between a change to the model and the next look at the widgets. Handling one event
    // can queue another, so a few passes are made. Work on other threads is not awaited here;
    // tests use QTRY or a signal spy for that.
    void settle() const
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Finds the row by the same identity that the typo marks use. It is null when the lane is not
    // shown, for example while the control lanes section is closed.
    QWidget* row(const QString& name, const QString& kind) const
    {
        return child<QWidget>(page->content(), QStringLiteral("controlLane:") + SetlistLanes::laneIdentity(name, kind));
    }
    // Shared lanes are named by lane name, U+0001 and kind. The control character keeps the two
    // parts apart whatever printable text the name holds. Tests that look up "laneZone:" widgets
    // build the same tail by hand.
    QWidget* laneBlock(const QString& name, const QString& kind = audio) const
    {
        return child<QWidget>(page->content(), QStringLiteral("lane:") + name + QChar(0x0001) + kind);
    }
};

// Null when the entry is missing and also when the entry has no menu of its own.
QMenu* submenu(const QMenu* menu, const QString& title)
{
    QAction* a = actionNamed(menu, title);
    return a ? a->menu() : nullptr;
}

} // namespace

// Qt Test runs every private slot as one test, in the order declared. Each makes the model and
// page it needs, so none depends on what an earlier one left. Most steps change something through
// a widget, the page or the model, settle, and then compare both the model's values and the
// widgets.
class TrackLanesTests : public QObject {
    Q_OBJECT
private slots:
    void pendingRenamesAndStatusLine()
    {
        const Lane click = lane("Click", midi, { 1 });
        struct Case {
            // No value stands for a lane that was not edited at all, which differs from a field
            // cleared to an empty string. Neither gives a rename.
            std::optional<QString> typed;
            bool rename;
        };
        // The typed text is trimmed before it is compared with the lane's name. "  Click  " comes
        // down to Click and changes nothing, blanks alone count as no name, "click" differs in
        // case and is a rename, and " Click Track " renames to "Click Track" without its outer
        // blanks.
        const std::vector<Case> cases = {
            { std::nullopt, false },
            { QStringLiteral("  Click  "), false },
            { QStringLiteral("\tClick"), false },
            { QStringLiteral(""), false },
            { QStringLiteral("   "), false },
            { QStringLiteral("click"), true },
            { QStringLiteral(" Click Track "), true },
        };
        for (const Case& c : cases) {
            QMap<QString, QString> edits;
            if (c.typed)
                edits.insert(click.id(), *c.typed);
            const auto r = Page::pendingRename(click, edits);
            QCOMPARE(r.has_value(), c.rename);
            if (r)
                QCOMPARE(r->to, c.typed->trimmed());
        }

        // A per-song lane with the edited id of a top-level lane is collected again.
        SetlistLanes::ControlReview review;
        review.unioned = { click };
        review.perSong = { lane("Click", midi, { 2 }) };
        // A lane's id does not include its songs: Click in song 1 and Click in song 2 share one
        // id, so a single edit matches both the unioned and the per-song lane. The result is two
        // equal renames, which the next test carries through to the status line.
        const auto renames = Page::collectRenames(review, { { click.id(), QStringLiteral("CLICK") } });
        QCOMPARE(renames.size(), size_t(2));
        QCOMPARE(renames[0], (Page::Rename { "Click", "CLICK", midi }));

        // The number counts song files, and anything below one reads as no match. One and two are
        // both tried because the wording changes from "file" to "files".
        QCOMPARE(Page::renameStatus(0), QStringLiteral("No matching tracks changed"));
        QCOMPARE(Page::renameStatus(-1), QStringLiteral("No matching tracks changed"));
        QCOMPARE(Page::renameStatus(1), QStringLiteral("Renamed across 1 song file · originals kept as .bak"));
        QCOMPARE(Page::renameStatus(2), QStringLiteral("Renamed across 2 song files · originals kept as .bak"));
    }

    void readingThenLanesAndApplyingRenames()
    {
        Lanes t;
        t.review.perSong = { lane("Click", midi, { 2 }) };
        t.m.addSongs({ "Alpha", "Bravo", "Charlie" });
        // The renamer answers 1 for the first call, 0 for the second: a rename collected twice.
        auto calls = std::make_shared<QStringList>();
        // Holds the renamer back until the busy state of the button has been checked. Without it
        // the renames could end before the test looks. The pointer is shared, so the lambda's
        // copies and the test see one flag.
        auto gate = std::make_shared<std::atomic<bool>>(false);
        Page::Readers readers;
        readers.renameLanes = [calls, gate](const QStringList& urls, const QString& from, const QString& to, const QString& kind) -> int64_t {
            while (!*gate)
                QThread::msleep(2);
            // Notes a call as from, to, kind and number of songs, such as
            // "Click->CLICK/MidiTrack/3". The list has no lock: the test reads it after
            // renamesApplied, when the renamer is done with it.
            calls->append(from + QStringLiteral("->") + to + QLatin1Char('/') + kind + QLatin1Char('/') + QString::number(urls.size()));
            return calls->size() == 1 ? 1 : 0;
        };
        // Before the review lands: the reading line only.
        auto slowGate = std::make_shared<std::atomic<bool>>(false);
        const auto review = t.review;
        readers.review = [review, slowGate](const QStringList&) {
            while (!*slowGate)
                QThread::msleep(2);
            return review;
        };
        // Built by hand instead of through open, which waits for the first reading to land and
        // would sit out its whole timeout while the gate is closed.
        t.page = std::make_unique<Page>(*t.m, readers);
        t.page->resize(760, 900);
        t.page->show();
        QVERIFY(t.page->readingView()->isVisible());
        ViewTests::saveScreenshot(t.page.get(), QStringLiteral("track-lanes-reading"));
        *slowGate = true;
        QTRY_VERIFY(t.page->review().has_value());
        QTRY_VERIFY(!t.page->readingView()->isVisible());

        QVERIFY(!t.page->applyButton()->isEnabled());
        auto* field = child<QLineEdit>(t.row("Click", midi), "laneName");
        QVERIFY(field);
        // The field already holds Click, so two added blanks still trim to the lane's own name and
        // Apply stays off. Typing over the selection with CLICK is a real change and turns it on.
        QTest::keyClicks(field, QStringLiteral("  "));
        QVERIFY(!t.page->applyButton()->isEnabled());
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("CLICK"));
        QVERIFY(t.page->applyButton()->isEnabled());

        // Checks may have run already while the page was set up, so the later comparison is
        // against this count and not against zero.
        const int checksBefore = *t.m.controlChecks;
        t.page->applyRenames();
        QCOMPARE(t.page->applyButton()->text(), QStringLiteral("Applying…"));
        QVERIFY(!t.page->applyButton()->isEnabled());
        *gate = true;
        // No events run between opening the gate and the wait, so a result delivered through the
        // event loop cannot slip past a spy made this late.
        QSignalSpy done(t.page.get(), &Page::renamesApplied);
        QVERIFY(done.wait(5000));
        // The two equal calls come from the unioned and the per-song Click. Their answers, 1 and
        // 0, add up to the single song file named in the status, so a rename collected twice is
        // not counted twice.
        QCOMPARE(*calls, (QStringList { "Click->CLICK/MidiTrack/3", "Click->CLICK/MidiTrack/3" }));
        QCOMPARE(t.page->status(), QStringLiteral("Renamed across 1 song file · originals kept as .bak"));
        QVERIFY(t.page->edits().isEmpty());
        QCOMPARE(t.page->applyButton()->text(), QStringLiteral("Apply Renames"));
        // The check is debounced: exactly one more runs.
        QTRY_COMPARE(int(*t.m.controlChecks), checksBefore + 1);
        // QTRY_COMPARE stops at the first moment the count fits. The extra wait gives a second
        // check the time to show itself, which would break the comparison after it.
        QTest::qWait(50);
        QCOMPARE(int(*t.m.controlChecks), checksBefore + 1);
        t.settle();
        // The canned review still reports the old name, so after the page has read again the field
        // shows Click. Field text follows the reading once the edits are cleared.
        QCOMPARE(child<QLineEdit>(t.row("Click", midi), "laneName")->text(), QStringLiteral("Click"));
    }

    void renamesOnRealSetsKeepBackups()
    {
        // The set files are not needed for the other tests, so this one is skipped rather than
        // failed where they are absent.
        const QString source = QStringLiteral(TRESSOM_REAL_SETS "/live12/clips.als");
        if (!QFile::exists(source))
            QSKIP("real sets are absent");
        Model m;
        m.addSongs({ "One", "Two", "Three" });
        QDir().mkpath(m.tmp.path() + QStringLiteral("/songs"));
        // Song three stays unreadable: it is skipped and not counted.
        for (const QString& t : { QStringLiteral("One"), QStringLiteral("Two") })
            QVERIFY(QFile::copy(source, m.songPath(t)));
        QFile junk(m.songPath("Three"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a set");
        // renameLanes stays unset, which leaves the page's own renamer in place to work on the
        // copied files.
        junk.close();
        // The review is the fake's; the renames are the real ones.
        const Lane track = lane("1-808 Oracle 2", audio, { 1, 2 });
        Page::Readers readers;
        readers.review = [track](const QStringList&) {
            SetlistLanes::ControlReview r;
            r.unioned = { track };
            r.songCount = 3;
            return r;
        };
        readers.songGroups = [](const QStringList&) { return std::vector<SetlistLanes::SongGroup> {}; };
        Page page(*m, readers);
        QSignalSpy loaded(&page, &Page::loaded);
        QVERIFY(loaded.wait(5000));
        struct Case {
            QString to;
            QString status;
        };
        // The order of the cases matters, because the second relies on what the first wrote. Songs
        // One and Two are copies of the same set, hence two files in the first status. The canned
        // review goes on reporting the old name, so the lane's id stays valid as the key for the
        // second edit.
        const std::vector<Case> cases = {
            { "808 Renamed", "Renamed across 2 song files · originals kept as .bak" },
            // The sets hold the new name now: the old one matches nothing.
            { "Anything", "No matching tracks changed" },
        };
        for (const Case& c : cases) {
            page.setEdit(track.id(), c.to);
            QSignalSpy done(&page, &Page::renamesApplied);
            page.applyRenames();
            QVERIFY(done.wait(10000));
            QCOMPARE(page.status(), c.status);
            QVERIFY(page.edits().isEmpty());
        }
        // The backup sits beside the song under the song's full name plus ".bak". The unreadable
        // third file was not rewritten, so it must have none.
        for (const QString& t : { QStringLiteral("One"), QStringLiteral("Two") })
            QVERIFY(QFile::exists(m.songPath(t) + QStringLiteral(".bak")));
        QVERIFY(!QFile::exists(m.songPath("Three") + QStringLiteral(".bak")));
    }

    void tagsSwitchAndSectionsByMode()
    {
        // The empty review leaves the control lanes out of this test; the one group gives the
        // section of tracks by song something to show.
        Lanes t({}, { group(1, "Alpha", { lane("Bass", audio, { 1 }) }) });
        t.m.addSongs({ "Alpha" });
        Page& page = t.open();
        page.tagsCheckBox()->setChecked(false);
        QCOMPARE(t.m.defaults->boolValue(QStringLiteral("titles.tags")), std::optional<bool>(false));

        // Which sections appear depends on two settings. At first both the shared group and the
        // tracks by song are there. Collapsing to one group leaves the shared group alone, and a
        // set base of the user's own, without collapsing, leaves the tracks by song alone.
        QVERIFY(child<QWidget>(page.content(), "sharedGroup"));
        QVERIFY(child<QWidget>(page.content(), "tracksBySong"));
        t.m->setCollapseToOneGroup(true);
        t.settle();
        QVERIFY(child<QWidget>(page.content(), "sharedGroup"));
        QVERIFY(!child<QWidget>(page.content(), "tracksBySong"));
        QCOMPARE(child<QLabel>(page.content(), "sharedGroupHeader")->text(), QStringLiteral("Tracks · one shared group"));
        // The shared group is built from the model's song track rows, not from the groups the
        // reader returns. No rows are set here, so the placeholder appears although the reader
        // offered a Bass track.
        QVERIFY(child<QLabel>(page.content(), "noSongTracks"));

        t.m->setCollapseToOneGroup(false);
        t.m->setSetBase(ZelkModel::SetBase::own);
        t.m->setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, { QStringLiteral("Band") } });
        t.settle();
        QVERIFY(!child<QWidget>(page.content(), "sharedGroup"));
        QVERIFY(child<QWidget>(page.content(), "tracksBySong"));
    }

    void setBaseChooserOnTop()
    {
        Lanes t;
        Page& page = t.open();
        QVERIFY(page.setBaseChooser());
        QCOMPARE(page.setBaseChooser()->explanationLabel()->text(), SetBaseChooser::explanation(*t.m));
        // There is no settle in this test: the chooser is expected to follow the model at once.
        t.m->setSetBase(ZelkModel::SetBase::own);
        QVERIFY(page.setBaseChooser()->templateButton());
        QCOMPARE(page.setBaseChooser()->templateButton()->text(), QStringLiteral("Choose Template…"));
        // The template is marked as saved by Live 12 and the set is then switched to Live 11. That
        // mismatch is what brings up the warning, and only the end of its text is compared.
        t.m->setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, {} });
        t.m->setLiveVersion(LiveVersion::live11);
        QVERIFY(page.setBaseChooser()->warningLabel()->text().endsWith(QStringLiteral("Saved by Live 12, and the set is for Live 11")));
    }

    void mergeCandidatesOfControlLanes()
    {
        const auto review = controlReview();
        // Looks up by name and kind together, since the review holds two lanes called Click. A
        // pair that is not there gives an empty lane.
        const auto find = [&](const QString& name, const QString& kind) {
            for (const Lane& l : review.unioned)
                if (l.name == name && l.kind == kind)
                    return l;
            return Lane {};
        };
        struct Case {
            QString name;
            QString kind;
            QStringList offers;
        };
        // Offers stay within one kind, so the audio Click gets none. Guide lanes with a leading
        // plus are offered to each other and not to plain lanes, and Guide without the plus counts
        // as plain. +GUIDE and +GUIDE +OSC are not offered to one another. Sharing a song is no
        // bar here: Click is in songs 1 and 3, click is in song 1, and still they are offered.
        const std::vector<Case> cases = {
            { "Click", midi, { "Click Track", "Guide", "click" } },
            { "Click", audio, {} },
            { "+GUIDE", midi, { "+LOOPGUIDE" } },
            { "+GUIDE +OSC", midi, { "+LOOPGUIDE" } },
            { "+LOOPGUIDE", midi, { "+GUIDE", "+GUIDE +OSC" } },
            { "Guide", midi, { "Click", "Click Track", "click" } },
        };
        for (const Case& c : cases) {
            const auto got = Page::controlMergeCandidates(find(c.name, c.kind), review.unioned, {});
            QCOMPARE(names(got), c.offers);
        }
        // Letter case does not matter for a guide lane, but the leading plus does.
        QVERIFY(Page::isGuideLane("+guide lower"));
        QVERIFY(!Page::isGuideLane("Guide"));

        // A lane merged into X is not offered to X again.
        const ZelkModel::NameTexts merged { { "Click Track", "Click" } };
        QCOMPARE(names(Page::controlMergeCandidates(find("Click", midi), review.unioned, merged)), (QStringList { "Guide", "click" }));
    }

    void controlLaneRowsShowPillsChipsAndMerges()
    {
        Lanes t;
        t.m.addSongs({ "Alpha", "Bravo", "Charlie" });
        Page& page = t.open();
        QWidget* clickRow = t.row("Click", midi);
        QVERIFY(clickRow);
        // The typo pill comes from the review's typo ids. The device pills come from the two flags
        // of a lane and are shown on guide lanes: +GUIDE and Guide both carry the first flag, yet
        // only +GUIDE shows "Drum rack".
        QCOMPARE(pillsIn(clickRow), QStringList { "possible typo" });
        QCOMPARE(pillsIn(t.row("Click", audio)), QStringList {});
        QCOMPARE(pillsIn(t.row("+GUIDE", midi)), QStringList { "Drum rack" });
        QCOMPARE(pillsIn(t.row("+GUIDE +OSC", midi)), QStringList { "AbleSet plugin" });
        QCOMPARE(pillsIn(t.row("+LOOPGUIDE", midi)), QStringList {});
        QCOMPARE(pillsIn(t.row("Guide", midi)), QStringList {});
        // Merge with is switched off when a lane has no candidates. The audio Click is the only
        // audio lane in the review, so there is nothing to merge it with.
        QVERIFY(!child<QToolButton>(t.row("Click", audio), "mergeWith")->isEnabled());
        QVERIFY(child<QToolButton>(clickRow, "mergeWith")->isEnabled());

        // One chip per song of the set, including the songs that lack the lane: Click is in 1 and
        // 3, so the middle chip says so for song 2.
        QCOMPARE(clickRow->findChild<SetupPageParts::SongChipStrip*>("songChips")->helps(), (QStringList { "In song 1", "Not in song 2", "In song 3" }));
        QVERIFY(labelsIn(page.content()).contains(QStringLiteral("Merge into one lane · 3 songs")));
        ViewTests::saveScreenshot(&page, QStringLiteral("track-lanes-control-lanes"));

        // Click Track into Click, through the menu.
        auto* menuButton = child<QToolButton>(t.row("Click Track", midi), "mergeWith");
        QVERIFY(menuButton->menu());
        // Sending aboutToShow by hand lets the menu fill itself without being opened on screen.
        // The entries then follow the review's order, with the lane itself and the lanes of other
        // kinds left out.
        emit menuButton->menu()->aboutToShow();
        QStringList items;
        for (QAction* a : menuButton->menu()->actions())
            items << a->text();
        QCOMPARE(items, (QStringList { "Merge into “Click”", "Merge into “Guide”", "Merge into “click”" }));
        menuButton->menu()->actions().front()->trigger();
        t.settle();
        QCOMPARE(t.m->controlMerge(), (ZelkModel::NameTexts { { "Click Track", "Click" } }));
        QCOMPARE(child<QLabel>(t.row("Click Track", midi), "mergedInto")->text(), QStringLiteral("Click"));
        QVERIFY(child<QPushButton>(t.row("Click Track", midi), "unmerge"));
        QCOMPARE(child<QLabel>(t.row("Click", midi), "members")->text(), QStringLiteral("+ Click Track"));
        ViewTests::saveScreenshot(&page, QStringLiteral("track-lanes-control-merge"));
        child<QPushButton>(t.row("Click Track", midi), "unmerge")->click();
        t.settle();
        QVERIFY(t.m->controlMerge().isEmpty());

        // MIDI Click into Click Track: the audio Click shows merged too; either row's Unmerge ends it.
        page.mergeControlLane(t.review.unioned[0], t.review.unioned[1]);
        t.settle();
        // The table now holds Click into Click Track. Since it is keyed by name without a kind,
        // both Click rows read as merged, and removing the one entry from either row frees both.
        QCOMPARE(child<QLabel>(t.row("Click", audio), "mergedInto")->text(), QStringLiteral("Click Track"));
        child<QPushButton>(t.row("Click", audio), "unmerge")->click();
        t.settle();
        QVERIFY(t.m->controlMerge().isEmpty());
        // Merges of control lanes live in the model and are not written to the defaults, unlike
        // the control order tested below.
        QVERIFY(!t.m.storedAnywhere(QStringLiteral("controlMerge")));

        // Closed: the lane count.
        child<QPushButton>(page.content(), "controlLanesHeader")->click();
        t.settle();
        // All eight entries of the review are counted, so the two Click lanes count as two.
        // Closing the section takes the rows out of the page, which is why the lookup after it
        // gives null.
        QCOMPARE(child<QLabel>(page.content(), "laneCount")->text(), QStringLiteral("8 lanes"));
        QVERIFY(!t.row("Click", midi));
    }

    void controlOrderAndMoves()
    {
        std::vector<Lane> unioned = { lane("Click", midi, { 1 }), lane("Vamp", midi, { 1 }), lane("Click Track", midi, { 2 }),
            lane("Click", audio, { 3 }) };
        struct Case {
            QStringList order;
            QStringList shown;
        };
        // The stored order holds names, so one "Click" places both Click lanes side by side. Names
        // that are not in this set, such as "Other", are passed over. Lanes the order does not
        // name follow at the end in the review's order: with { "Other", "Click" } that is Vamp and
        // then Click Track.
        const std::vector<Case> cases = {
            { {}, { "Click", "Vamp", "Click Track", "Click (audio)" } },
            { { "Click Track", "Vamp", "Click" }, { "Click Track", "Vamp", "Click", "Click (audio)" } },
            { { "Click Track", "Click" }, { "Click Track", "Click", "Click (audio)", "Vamp" } },
            { { "Other", "Click" }, { "Click", "Click (audio)", "Vamp", "Click Track" } },
        };
        for (const Case& c : cases)
            QCOMPARE(names(Page::orderedControlLanes(unioned, c.order)), c.shown);

        // A move stores this running order's names only, Click twice.
        const auto shown = Page::orderedControlLanes(unioned, { "Gone", "Click Track", "Click" });
        QCOMPARE(Page::movedControlOrder(shown, { 3 }, 0), (QStringList { "Vamp", "Click Track", "Click", "Click" }));
        QCOMPARE(Page::movedControlOrder(shown, { 0 }, 4), (QStringList { "Click", "Click", "Vamp", "Click Track" }));

        // Alt+Down on a focused row moves it through the stored order.
        Lanes t;
        t.review.unioned = unioned;
        t.review.songCount = 3;
        t.m.addSongs({ "A", "B", "C" });
        Page& page = t.open();
        // The key is sent to the page, and the row with the focus is the one that moves. From
        // Click, Vamp, Click Track, Click (audio), one step down puts Vamp behind Click Track, and
        // the new order reaches the defaults at once.
        t.row("Vamp", midi)->setFocus();
        QTest::keyClick(&page, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(t.m->controlOrder(), (QStringList { "Click", "Click Track", "Vamp", "Click" }));
        QCOMPARE(t.m.defaults->stringListValue(QStringLiteral("controlOrder")), t.m->controlOrder());
        t.settle();
        QTest::keyClick(&page, Qt::Key_Up, Qt::AltModifier);
        // After the first move the name Click ranks first, so both Click lanes are shown in front:
        // Click, Click (audio), Click Track, Vamp. One step up then takes Vamp over Click Track.
        // The shown order, not the stored list, is what a move starts from.
        QCOMPARE(t.m->controlOrder(), (QStringList { "Click", "Click", "Vamp", "Click Track" }));

        // A row dropped on another row moves there.
        t.settle();
        auto* vamp = static_cast<TextDropArea*>(t.row("Vamp", midi));
        auto* first = static_cast<TextDropArea*>(t.row("Click", midi));
        // A row carries its own payload text, which is what a real drag would bring along. Using
        // it here keeps the test free of the payload's format.
        QVERIFY(dropText(first, *vamp->payload));
        QCOMPARE(t.m->controlOrder().front(), QStringLiteral("Vamp"));
        // Foreign text may be refused or accepted, as long as Vamp stays in front.
        QVERIFY(!dropText(first, QStringLiteral("hello")) || t.m->controlOrder().front() == QStringLiteral("Vamp"));
    }

    void sharedGroupLanes()
    {
        struct Case {
            const char* what;
            std::vector<ZelkModel::SongTrackRow> rows;
            // Holds names without their tags: "Drums" keeps both Drums and Drums [noshift] as
            // lanes of their own, each under its full name.
            QSet<QString> keepSeparate;
            ZelkModel::NameTexts trackMerge;
            QStringList trackOrder;
            QStringList lanes;
        };
        // Names are compared without the no-shift tag, in any letter case and with or without a
        // blank inside, while members keep the text as written. Outer blanks go, and the three
        // blanks of "A   B" come out as two. Members put Bass before Bass [NoShift] although the
        // tagged row came first. In the order case Vox and Bass trade places and Keys, which the
        // order does not name, stays in the middle.
        const std::vector<Case> cases = {
            { "tags merge", { trackRow(0, "Drums"), trackRow(2, "Drums [noshift]") }, {}, {}, {},
                { "Drums[1,3]{Drums|Drums [noshift]}" } },
            { "kept separate", { trackRow(0, "Drums"), trackRow(2, "Drums [noshift]") }, { "Drums" }, {}, {},
                { "Drums[1]{Drums}", "Drums [noshift][3]{Drums [noshift]}" } },
            { "kinds never merge", { trackRow(0, "Keys"), trackRow(1, "Keys", midi) }, {}, {}, {}, { "Keys[1]{Keys}", "Keys[2]{Keys}" } },
            { "merge table", { trackRow(0, "Drums"), trackRow(1, "Drums (Live)") }, {}, { { "Drums (Live)", "Drums" } }, {},
                { "Drums[1,2]{Drums|Drums (Live)}" } },
            { "order", { trackRow(0, "Bass"), trackRow(0, "Keys"), trackRow(1, "Vox") }, {}, {}, { "Vox", "Bass" },
                { "Vox[2]{Vox}", "Keys[1]{Keys}", "Bass[1]{Bass}" } },
            { "normal form", { trackRow(0, "Bass [NoShift]"), trackRow(1, "Bass"), trackRow(2, "  Pad [no shift] "), trackRow(3, "A   B") },
                {}, {}, {}, { "Bass[1,2]{Bass|Bass [NoShift]}", "Pad[3]{  Pad [no shift] }", "A  B[4]{A   B}" } },
        };
        for (const Case& c : cases) {
            Model m;
            m->setSongTrackRows(c.rows);
            m->setKeepSeparate(c.keepSeparate);
            m->setTrackMerge(c.trackMerge);
            m->setTrackOrder(c.trackOrder);
            QCOMPARE(laneSummary(Page::mergedTrackLanes(*m)), c.lanes);
        }
    }

    void categoriesAndDrops()
    {
        Lanes t({}, {});
        t.m.addSongs({ "A", "B" });
        t.m->setSongTrackRows({ trackRow(0, "Kick"), trackRow(0, "Bass"), trackRow(1, "Lead Vox"), trackRow(1, "Gtr L"),
            trackRow(1, "Wobble") });
        t.m->setCollapseToOneGroup(true);
        // Assignments go by lane name. Kick has none, so its category is left to the model.
        t.m->setTrackGroupAssign({ { "Lead Vox", "Vocals" }, { "Bass", "Guitars" }, { "Gtr L", "Guitars" }, { "Wobble", "Ungrouped" } });
        Page& page = t.open();
        const auto lanes = Page::mergedTrackLanes(*t.m);
        // The whole family order is expected, including families without a lane here, and
        // Ungrouped is added last because the family order does not contain it.
        QStringList expected = t.m->familyOrderPref();
        expected << ZelkModel::ungrouped();
        QCOMPARE(Page::sharedGroupCategories(*t.m, lanes), expected);
        auto* ungroupedHeader = child<QWidget>(page.content(), QStringLiteral("categoryHeader:Ungrouped"));
        QVERIFY(ungroupedHeader);
        // Without a handle the Ungrouped header cannot be dragged, in keeping with its fixed place
        // at the end.
        QVERIFY(!child<QWidget>(ungroupedHeader, "categoryHandle"));
        QVERIFY(labelsIn(ungroupedHeader).contains(QStringLiteral("UNCATEGORIZED")));
        ViewTests::saveScreenshot(&page, QStringLiteral("track-lanes-shared-group"));

        const auto header = [&](const QString& c) { return child<TextDropArea>(page.content(), QStringLiteral("categoryHeader:") + c); };
        const auto endStrip = [&](const QString& c) { return child<TextDropArea>(page.content(), QStringLiteral("categoryEnd:") + c); };

        // Categories move before the one they are dropped on; on Ungrouped or themselves, nothing.
        const QStringList before = t.m->familyOrderPref();
        // The "grp:" prefix marks a category; plain text is a lane name. Both of these drops are
        // accepted and still change nothing, so a true result does not prove that something moved.
        QVERIFY(dropText(header("Ungrouped"), "grp:Guitars"));
        QVERIFY(dropText(header("Guitars"), "grp:Guitars"));
        t.settle();
        QCOMPARE(t.m->familyOrderPref(), before);
        // The strip at the end of a category acts for that category as a whole: Guitars lands
        // directly before Drums / Perc, not behind it.
        QVERIFY(dropText(endStrip("Drums / Perc"), "grp:Guitars"));
        t.settle();
        QCOMPARE(t.m->familyOrderPref().indexOf("Guitars") + 1, t.m->familyOrderPref().indexOf("Drums / Perc"));

        // A lane on a header goes to the end of that category.
        QVERIFY(dropText(header("Vocals"), "Bass"));
        t.settle();
        QCOMPARE(t.m->trackGroupAssign().value("Bass"), QStringLiteral("Vocals"));
        auto ordered = Page::mergedTrackLanes(*t.m);
        QStringList vocals;
        for (const auto& l : ordered)
            if (t.m->category(l.name) == "Vocals")
                vocals << l.name;
        QCOMPARE(vocals, (QStringList { "Lead Vox", "Bass" }));

        // On a lane: right before it.
        QVERIFY(dropText(child<TextDropArea>(page.content(), QStringLiteral("laneZone:Lead Vox") + QChar(0x0001) + audio), "Kick"));
        t.settle();
        vocals.clear();
        for (const auto& l : Page::mergedTrackLanes(*t.m))
            if (t.m->category(l.name) == "Vocals")
                vocals << l.name;
        QCOMPARE(vocals, (QStringList { "Kick", "Lead Vox", "Bass" }));

        // Text that names no category or lane here is refused everywhere and writes nothing.
        const auto assigned = t.m->trackGroupAssign();
        const auto families = t.m->familyOrderPref();
        const auto order = t.m->trackOrder();
        QVERIFY(!page.dropOnCategory("hello", "Vocals"));
        QVERIFY(!page.dropOnCategory("grp:hello", "Vocals"));
        QVERIFY(!page.dropOnLane("hello", "Kick"));
        QVERIFY(!page.dropOnLane("grp:Guitars", "Kick"));
        QVERIFY(!page.dropOnCategory(QString(5000, QLatin1Char('x')), "Vocals"));
        QCOMPARE(t.m->trackGroupAssign(), assigned);
        QCOMPARE(t.m->familyOrderPref(), families);
        QCOMPARE(t.m->trackOrder(), order);

        // A drag over a lane shows the line; leaving hides it.
        auto* zone = child<TextDropArea>(page.content(), QStringLiteral("laneZone:Kick") + QChar(0x0001) + audio);
        enterText(zone, "grp:Guitars");
        // isHidden reads the line's own flag, so the check does not depend on whether the zone is
        // scrolled into view or its window is showing.
        QVERIFY(!child<QWidget>(zone, "insertionLine")->isHidden());
        leave(zone);
        QVERIFY(child<QWidget>(zone, "insertionLine")->isHidden());
    }

    void addingCategories()
    {
        Lanes t({}, {});
        t.m.addSongs({ "A" });
        t.m->setSongTrackRows({ trackRow(0, "Kick") });
        t.m->setCollapseToOneGroup(true);
        Page& page = t.open();
        child<QToolButton>(page.content(), "addCategoryButton")->click();
        t.settle();
        auto* field = child<QLineEdit>(page.content(), "newCategory");
        auto* add = child<QPushButton>(page.content(), "addCategoryConfirm");
        QVERIFY(field && add);
        QVERIFY(!add->isEnabled());
        QTest::keyClicks(field, QStringLiteral(" \t"));
        QVERIFY(!add->isEnabled());
        const QStringList before = t.m->familyOrderPref();
        // Ungrouped is reserved and Vocals is there already. Both leave the family order alone,
        // and the entry field gives way to the add button again.
        for (const QString& typed : { QStringLiteral("Ungrouped"), QStringLiteral("Vocals") })
            page.addTypedCategory(typed);
        QCOMPARE(t.m->familyOrderPref(), before);
        t.settle();
        QVERIFY(child<QToolButton>(page.content(), "addCategoryButton"));
        // The name is trimmed and goes to the end of the family order; its header shows it in
        // capitals while the stored name keeps its case.
        page.addTypedCategory(QStringLiteral(" Horns "));
        t.settle();
        QCOMPARE(t.m->familyOrderPref(), before + QStringList { "Horns" });
        QVERIFY(labelsIn(child<QWidget>(page.content(), "categoryHeader:Horns")).contains("HORNS"));
    }

    void mergingAndUnmergingTrackLanes()
    {
        // Candidates by song numbers and kind.
        const Page::MergedTrackLane a { "a", "A", audio, { 1, 3 }, { "A" } };
        const Page::MergedTrackLane b { "b", "B", audio, { 2 }, { "B" } };
        const Page::MergedTrackLane c { "c", "C", audio, { 2, 3 }, { "C" } };
        const Page::MergedTrackLane d { "d", "D", midi, { 2 }, { "D" } };
        const std::vector<Page::MergedTrackLane> all { a, b, c, d };
        QCOMPARE(Page::mergeCandidates(a, all).size(), size_t(1));
        QCOMPARE(Page::mergeCandidates(a, all).front().name, QStringLiteral("B"));
        QVERIFY(Page::mergeCandidates(d, all).empty());

        Lanes t({}, {});
        t.m.addSongs({ "A", "B", "C", "D" });
        // Drums (Live) and Drums are different names and stay apart until merged by hand. Bass and
        // Bass [noshift] differ by the tag alone and share a lane from the start.
        t.m->setSongTrackRows({ trackRow(0, "Drums (Live)"), trackRow(1, "Drums"), trackRow(2, "Bass"), trackRow(3, "Bass [noshift]") });
        t.m->setCollapseToOneGroup(true);
        Page& page = t.open();
        auto lanes = Page::mergedTrackLanes(*t.m);
        QCOMPARE(laneSummary(lanes), (QStringList { "Drums (Live)[1]{Drums (Live)}", "Drums[2]{Drums}", "Bass[3,4]{Bass|Bass [noshift]}" }));

        // The popover offers Drums; choosing merges and closes it.
        page.openMergeWith(lanes[0].id);
        QTRY_VERIFY(page.mergeWithPopover() && page.mergeWithPopover()->isVisible());
        ViewTests::saveScreenshot(page.mergeWithPopover(), QStringLiteral("track-lanes-merge-with-popover"));
        auto* drums = page.mergeWithPopover()->findChild<QPushButton*>(QStringLiteral("candidate:") + lanes[1].id);
        QVERIFY(drums);
        drums->click();
        t.settle();
        // mergeWithFor holds the id of the lane whose popover is open and is empty when none is.
        // Choosing a candidate must clear it.
        QVERIFY(!page.mergeWithFor());
        lanes = Page::mergedTrackLanes(*t.m);
        QCOMPARE(laneSummary(lanes).front(), QStringLiteral("Drums[1,2]{Drums|Drums (Live)}"));

        // Unmerge ends the mapping and keeps the name separate.
        page.unmergeTrackLane(lanes.front());
        QVERIFY(!t.m->trackMerge().contains("Drums (Live)"));
        // Ending the mapping alone would not split lanes that share a name apart from their tag,
        // so the name also goes into keepSeparate. That set is written to the defaults, while the
        // merge table is not, as checked further down.
        QVERIFY(t.m->keepSeparate().contains("Drums"));
        QCOMPARE(t.m.defaults->stringListValue("keepSeparate"), std::optional<QStringList>(QStringList { "Drums" }));

        // Bass and Bass [noshift] split, and join again through Merge with.
        lanes = Page::mergedTrackLanes(*t.m);
        // The last lane is the joined Bass. It has no entry in the merge table, so keeping the
        // name separate is what splits it.
        page.unmergeTrackLane(lanes.back());
        lanes = Page::mergedTrackLanes(*t.m);
        QCOMPARE(laneSummary(lanes).mid(2), (QStringList { "Bass[3]{Bass}", "Bass [noshift][4]{Bass [noshift]}" }));
        // Both lanes have the same name without the tag, so taking Bass out of keepSeparate is
        // enough to join them again.
        page.mergeTrackLane(lanes[3], lanes[2]);
        QVERIFY(!t.m->keepSeparate().contains("Bass"));
        QCOMPARE(laneSummary(Page::mergedTrackLanes(*t.m)).last(), QStringLiteral("Bass[3,4]{Bass|Bass [noshift]}"));
        QVERIFY(!t.m.storedAnywhere(QStringLiteral("trackMerge")));

        // One popover at a time; Escape clears it.
        t.settle();
        lanes = Page::mergedTrackLanes(*t.m);
        page.openMergeWith(lanes[0].id);
        QTRY_VERIFY(page.mergeWithPopover() && page.mergeWithPopover()->isVisible());
        // A guarded pointer, because the first popover may be deleted or merely hidden when the
        // second opens. The test accepts either.
        QPointer<QWidget> first = page.mergeWithPopover();
        page.openMergeWith(lanes[1].id);
        QTRY_VERIFY(!first || !first->isVisible());
        QCOMPARE(page.mergeWithFor(), std::optional<QString>(lanes[1].id));
        QTRY_VERIFY(page.mergeWithPopover() && page.mergeWithPopover()->isVisible());
        QTest::keyClick(page.mergeWithPopover(), Qt::Key_Escape);
        QTRY_VERIFY(!page.mergeWithFor());
    }

    void noShiftSwitchAndSongChips()
    {
        Lanes t({}, {});
        t.m.addSongs({ "A", "B", "C", "D" });
        t.m->setSongTrackRows({ trackRow(0, "Pad"), trackRow(1, "Keys [noshift]") });
        t.m->setCollapseToOneGroup(true);
        Page& page = t.open();
        QCOMPARE(t.m->songItems().size(), size_t(4));
        QWidget* pad = t.laneBlock("Pad");
        QVERIFY(pad);
        // There is a chip for each of the four songs, although Pad is in the first one only.
        QCOMPARE(pad->findChild<SetupPageParts::SongChipStrip*>("songChips")->helps().size(), 4);
        child<QToolButton>(pad, "noShift")->click();
        QCOMPARE(t.m->noShiftByName().value("Pad"), true);
        t.settle();
        QWidget* keys = t.laneBlock("Keys");
        QVERIFY(child<QToolButton>(keys, "noShift")->isChecked());
        child<QToolButton>(keys, "noShift")->click();
        // Keys is on through its tag, so switching it off has to store an explicit false that
        // outweighs the tag. The fallback of true in this lookup makes a missing entry fail.
        QCOMPARE(t.m->noShiftByName().value("Keys", true), false);
        QVERIFY(!t.m->isNoShift("Keys"));
        QVERIFY(t.m.storedAnywhere(QStringLiteral("noShiftByName")));
        Q_UNUSED(page);
    }

    void songEntriesAndOutOfGroup()
    {
        // The group numbers count from one. Song 3 has no tracks, and number 7 has no song in the
        // model, so its title has to come from the group's own name while the others use the
        // model's titles.
        Lanes t({}, { group(1, "alpha-file", { lane("Bass", audio, { 1 }) }), group(2, "bravo-file", { lane("Bass", audio, { 2 }),
                                                                                            lane("Click", audio, { 2 }), lane("Click", midi, { 2 }),
                                                                                            lane("Pad [noshift]", audio, { 2 }),
                                                                                            lane("<b>Wobble</b>", audio, { 2 }) }),
                         group(3, "charlie-file", {}), group(7, "gone-file", {}) });
        t.m.addSongs({ "Alpha", "Bravo", "Charlie" });
        Page& page = t.open();
        const auto entry = [&](int n) { return child<QWidget>(page.content(), QStringLiteral("song:") + QString::number(n)); };
        QCOMPARE(child<QLabel>(entry(3), "songTitle")->text(), QStringLiteral("3. Charlie"));
        QCOMPARE(child<QLabel>(entry(7), "songTitle")->text(), QStringLiteral("7. gone-file"));
        QCOMPARE(child<QLabel>(entry(1), "trackCount")->text(), QStringLiteral("1 track"));
        QCOMPARE(child<QLabel>(entry(3), "trackCount")->text(), QStringLiteral("0 tracks"));

        // An entry's tracks are looked up after it has been opened here; a new page starts with
        // its entries closed, which is why the later page needs the same call.
        page.toggleSongEntry(1);
        page.toggleSongEntry(2);
        t.settle();
        QVERIFY(labelsIn(entry(2)).contains(QStringLiteral("UNCATEGORIZED")));
        QVERIFY(labelsIn(entry(2)).contains(QStringLiteral("<b>Wobble</b>")));
        // The key is made of song number, name and kind. That keeps Bass of song 1 apart from Bass
        // of song 2, and the audio Click from the MIDI one. Pad uses the full name with its tag,
        // not the shortened lane name.
        const QString bass1 = ALSMerger::placementKey(1, "Bass", audio);
        const QString bass2 = ALSMerger::placementKey(2, "Bass", audio);
        const QString clickAudio = ALSMerger::placementKey(2, "Click", audio);
        const QString clickMidi = ALSMerger::placementKey(2, "Click", midi);
        const QString pad = ALSMerger::placementKey(2, "Pad [noshift]", audio);
        for (const QString& key : { bass1, bass2, clickAudio, clickMidi, pad })
            QVERIFY2(child<QWidget>(page.content(), QStringLiteral("track:") + key), qPrintable(key));
        child<QCheckBox>(child<QWidget>(page.content(), QStringLiteral("track:") + bass2), "outOfGroup")->setChecked(true);
        child<QCheckBox>(child<QWidget>(page.content(), QStringLiteral("track:") + clickMidi), "outOfGroup")->setChecked(true);
        QCOMPARE(t.m->promote(), (QSet<QString> { bass2, clickMidi }));
        t.settle();
        // The label exists on every row and is hidden while the track is in its group, so the test
        // asks for its own hidden flag and not for its presence.
        const auto topLevel = [&](const QString& key) {
            return !child<QLabel>(child<QWidget>(page.content(), QStringLiteral("track:") + key), "topLevel")->isHidden();
        };
        QVERIFY(topLevel(bass2));
        QVERIFY(topLevel(clickMidi));
        QVERIFY(!topLevel(bass1));
        QVERIFY(!topLevel(clickAudio));
        ViewTests::saveScreenshot(&page, QStringLiteral("track-lanes-tracks-by-song"));

        // A new page shows the switch still on; nothing reached the defaults.
        t.page.reset();
        Page& again = t.open();
        again.toggleSongEntry(2);
        t.settle();
        QVERIFY(child<QCheckBox>(child<QWidget>(again.content(), QStringLiteral("track:") + bass2), "outOfGroup")->isChecked());
        QVERIFY(!t.m.storedAnywhere(QStringLiteral("promote")));
    }

    void widgetsAreKeptThroughUpdates()
    {
        Lanes t;
        t.m.addSongs({ "A", "B", "C" });
        t.m->setSongTrackRows({ trackRow(0, "Kick"), trackRow(0, "Bass"), trackRow(1, "Lead Vox"), trackRow(1, "Drums (Live)"),
            trackRow(2, "Drums") });
        t.m->setCollapseToOneGroup(true);
        t.m->setTrackGroupAssign({ { "Lead Vox", "Vocals" } });
        Page& page = t.open();
        const auto zone = [&](const QString& name) {
            return child<TextDropArea>(page.content(), QStringLiteral("laneZone:") + name + QChar(0x0001) + audio);
        };
        // Guarded pointers turn null when their widget is deleted. Comparing a fresh lookup with
        // them shows that the very same widget is still in use, not a new one that looks the same.
        QPointer<QWidget> content = page.content();
        QPointer<TextDropArea> kick = zone("Kick");
        QPointer<TextDropArea> bass = zone("Bass");
        QPointer<QToolButton> kickNoShift = child<QToolButton>(kick, "noShift");
        QVERIFY(kick && bass && kickNoShift);
        kick->setFocus();

        // A drop that moves Bass into Vocals: nothing is made anew; Kick keeps the keyboard and
        // Bass moves to the end of Vocals.
        QVERIFY(page.dropOnCategory(QStringLiteral("Bass"), QStringLiteral("Vocals")));
        t.settle();
        QCOMPARE(page.content(), content.data());
        QCOMPARE(zone("Kick"), kick.data());
        QCOMPARE(child<QToolButton>(kick, "noShift"), kickNoShift.data());
        QVERIFY(kick->hasFocus());
        QCOMPARE(zone("Bass"), bass.data());
        // Headers, lanes and end strips are neighbours in one layout, so the order can be read
        // from their indices. Bass after the Vocals header and directly before its end strip means
        // it is last in that category.
        QLayout* list = bass->parentWidget()->layout();
        auto* vocals = child<TextDropArea>(page.content(), QStringLiteral("categoryHeader:Vocals"));
        QVERIFY(list->indexOf(vocals) < list->indexOf(bass));
        QCOMPARE(list->indexOf(child<TextDropArea>(page.content(), QStringLiteral("categoryEnd:Vocals"))), list->indexOf(bass) + 1);
        QCOMPARE(child<QLabel>(vocals, "categoryCount")->text(), QStringLiteral("2"));

        // No shift from elsewhere: the same button shows it.
        t.m->setNoShift(QStringLiteral("Kick"), true);
        t.settle();
        QCOMPARE(child<QToolButton>(zone("Kick"), "noShift"), kickNoShift.data());
        QVERIFY(kickNoShift->isChecked());
        QVERIFY(kick->hasFocus());

        // A merge removes only the lane it takes away.
        const auto lanes = Page::mergedTrackLanes(*t.m);
        const auto find = [&](const QString& name) {
            for (const auto& l : lanes)
                if (l.name == name)
                    return l;
            return Page::MergedTrackLane {};
        };
        QPointer<TextDropArea> live = zone("Drums (Live)");
        QPointer<TextDropArea> drums = zone("Drums");
        page.mergeTrackLane(find("Drums (Live)"), find("Drums"));
        t.settle();
        QVERIFY(!zone("Drums (Live)"));
        QCOMPARE(zone("Drums"), drums.data());
        // isVisibleTo asks whether the button would show if the lane did, which leaves scrolling
        // and the window out of the question.
        QVERIFY(child<QPushButton>(drums, "unmerge")->isVisibleTo(drums));
        QCOMPARE(zone("Kick"), kick.data());
        QVERIFY(kick->hasFocus());

        // A control lane's field keeps what is typed and the keyboard while the order changes.
        QLineEdit* field = child<QLineEdit>(t.row("Guide", midi), "laneName");
        field->setFocus();
        // Typing adds to the end of Guide and leaves an unapplied edit of "Guides". Reordering the
        // rows must move the widget without writing the lane's name back into the field.
        QTest::keyClicks(field, QStringLiteral("s"));
        QPointer<QWidget> guideRow = t.row("Guide", midi);
        t.m->setControlOrder({ "Guide" });
        t.settle();
        QCOMPARE(t.row("Guide", midi), guideRow.data());
        QCOMPARE(child<QLineEdit>(guideRow, "laneName"), field);
        QCOMPARE(field->text(), QStringLiteral("Guides"));
        QVERIFY(field->hasFocus());
        QCOMPARE(guideRow->parentWidget()->layout()->indexOf(guideRow), 0);

        // A merge of control lanes remakes only that row's merge controls.
        QPointer<QWidget> clickTrack = t.row("Click Track", midi);
        // Entry 1 is Click Track and entry 0 is Click. The merged row keeps its widget and gains
        // the label, while the edited Guide field elsewhere keeps the focus.
        page.mergeControlLane(t.review.unioned[1], t.review.unioned[0]);
        t.settle();
        QCOMPARE(t.row("Click Track", midi), clickTrack.data());
        QVERIFY(child<QLabel>(clickTrack, "mergedInto"));
        QCOMPARE(t.row("Guide", midi), guideRow.data());
        QVERIFY(field->hasFocus());

        // Another Live version changes the accent everywhere: the list is made anew, whole.
        t.m->setLiveVersion(t.m->liveVersion() == LiveVersion::live12 ? LiveVersion::live11 : LiveVersion::live12);
        t.settle();
        // The old content may be deleted by now, which makes its guarded pointer null. The first
        // half of the check keeps a missing new list from passing as a different one.
        QVERIFY(page.content() && page.content() != content.data());
        QVERIFY(zone("Kick") && zone("Kick") != kick.data());
        QVERIFY(t.row("Guide", midi));
        QCOMPARE(child<QLabel>(child<TextDropArea>(page.content(), QStringLiteral("categoryHeader:Vocals")), "categoryCount")->text(),
            QStringLiteral("2"));
    }

    void songSwitchesFollowTheModelInPlace()
    {
        Lanes t({}, { group(1, "alpha-file", { lane("Bass", audio, { 1 }), lane("Keys", audio, { 1 }) }) });
        t.m.addSongs({ "Alpha" });
        Page& page = t.open();
        page.toggleSongEntry(1);
        t.settle();
        const QString bass = ALSMerger::placementKey(1, "Bass", audio);
        QPointer<QCheckBox> out = child<QCheckBox>(child<QWidget>(page.content(), QStringLiteral("track:") + bass), "outOfGroup");
        QVERIFY(out);
        out->setFocus();
        // The change comes from the model and not from a click, so the page has to update the
        // existing check box in place and must not take the focus from it.
        t.m->setPromote({ bass });
        t.settle();
        QCOMPARE(child<QCheckBox>(child<QWidget>(page.content(), QStringLiteral("track:") + bass), "outOfGroup"), out.data());
        QVERIFY(out->isChecked());
        QVERIFY(out->hasFocus());
        QVERIFY(!child<QLabel>(out->parentWidget(), "topLevel")->isHidden());
        // A category change remakes the open entry's rows (they are grouped by category).
        t.m->setTrackGroupAssign({ { "Bass", "Vocals" } });
        t.settle();
        QVERIFY(labelsIn(child<QWidget>(page.content(), "song:1")).contains(QStringLiteral("VOCALS")));
    }

    void keyboardOffersTheTargetsThatTakeAPayload()
    {
        Lanes t;
        t.m.addSongs({ "A", "B", "C" });
        t.m->setSongTrackRows({ trackRow(0, "Kick"), trackRow(0, "Bass"), trackRow(1, "Lead Vox"), trackRow(1, "Keys", midi) });
        t.m->setCollapseToOneGroup(true);
        t.m->setTrackGroupAssign({ { "Lead Vox", "Vocals" }, { "Bass", "Guitars" } });
        Page& page = t.open();

        // A control lane row: before or after every other row; choosing moves it as a drop does.
        auto* vamp = static_cast<TextDropArea*>(t.row("+LOOPGUIDE", midi));
        vamp->setFocus();
        QTest::keyClick(vamp, Qt::Key_Menu);
        QMenu* menu = vamp->openMenu();
        QVERIFY(menu);
        // The kind is added because two lanes are called Click. Guide is a name of its own and
        // appears without one.
        QCOMPARE(labelsOf(menu).front(), QStringLiteral("Before “Click” (MIDI)"));
        QVERIFY(labelsOf(menu).contains(QStringLiteral("After “Guide”")));
        QVERIFY(!labelsOf(menu).contains(QStringLiteral("Before “+LOOPGUIDE”")));
        // Chosen with the keyboard: the first entry.
        QTest::keyClick(menu, Qt::Key_Down);
        // Down may leave no entry active, depending on how the menu takes the key. Setting the
        // first one by hand keeps Return from closing the menu without a choice.
        if (!menu->activeAction())
            menu->setActiveAction(menu->actions().front());
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(t.m->controlOrder().value(0), QStringLiteral("+LOOPGUIDE"));

        // A lane of the shared group: into any category, or before another lane.
        t.settle();
        auto* bass = child<TextDropArea>(page.content(), QStringLiteral("laneZone:Bass") + QChar(0x0001) + audio);
        bass->setFocus();
        QTest::keyClick(bass, Qt::Key_Menu);
        menu = bass->openMenu();
        QVERIFY(menu);
        QCOMPARE(labelsOf(menu), (QStringList { "Move into category", "Place before" }));
        QStringList categories = Page::sharedGroupCategories(*t.m, Page::mergedTrackLanes(*t.m));
        // The menu shows Ungrouped under its display name. The pattern covers the whole string, so
        // a category that merely contains the word is left as it is.
        categories.replaceInStrings(QRegularExpression(QStringLiteral("^Ungrouped$")), QStringLiteral("Uncategorized"));
        QCOMPARE(labelsOf(submenu(menu, "Move into category")), categories);
        QCOMPARE(labelsOf(submenu(menu, "Place before")), (QStringList { "Kick", "Lead Vox", "Keys" }));
        // Bass starts in Guitars. Placing it before Lead Vox moves it into Vocals as well as in
        // front of that lane, the same outcome as a drop on the lane.
        actionNamed(submenu(menu, "Place before"), "Lead Vox")->trigger();
        t.settle();
        QCOMPARE(t.m->trackGroupAssign().value("Bass"), QStringLiteral("Vocals"));
        QCOMPARE(t.m->trackOrder().indexOf("Bass") + 1, t.m->trackOrder().indexOf("Lead Vox"));

        // A category header: before each other category, never Ungrouped or itself.
        auto* guitars = child<TextDropArea>(page.content(), QStringLiteral("categoryHeader:Guitars"));
        guitars->setFocus();
        // Shift+F10 is the other usual key for a context menu and must open the same choices as
        // the Menu key.
        QTest::keyClick(guitars, Qt::Key_F10, Qt::ShiftModifier);
        menu = guitars->openMenu();
        QVERIFY(menu);
        QStringList before;
        for (const QString& c : t.m->familyOrderPref())
            if (c != QStringLiteral("Guitars"))
                before << QStringLiteral("Before “") + c + QStringLiteral("”");
        QCOMPARE(labelsOf(menu), before);
        actionNamed(menu, "Before “Drums / Perc”")->trigger();
        t.settle();
        QCOMPARE(t.m->familyOrderPref().front(), QStringLiteral("Guitars"));
        // The Ungrouped header drags nothing and offers nothing.
        auto* ungrouped = child<TextDropArea>(page.content(), QStringLiteral("categoryHeader:Ungrouped"));
        // No lane is assigned to Ungrouped in this test, so the header may be absent and the check
        // applies only when it is there.
        if (ungrouped) {
            QTest::keyClick(ungrouped, Qt::Key_Menu);
            QVERIFY(!ungrouped->openMenu());
        }
        // Text the page does not show is offered nowhere.
        QVERIFY(page.dropChoices(QStringLiteral("hello")).empty());
        QVERIFY(page.dropChoices(QStringLiteral("grp:hello")).empty());
        QVERIFY(page.dropChoices(QStringLiteral("lanerow:99")).empty());
    }

    void workOutlivesAClosedPage()
    {
        Lanes t;
        t.m.addSongs({ "A", "B", "C" });
        auto gate = std::make_shared<std::atomic<bool>>(false);
        // Opens the gate even when a failed check leaves the test early. Otherwise the renamer
        // would loop for good on its worker thread. The guard is declared after the model's
        // holder, so it acts before the model is destroyed.
        const auto open = qScopeGuard([gate] { *gate = true; });
        auto calls = std::make_shared<std::atomic<int>>(0);
        Page::Readers readers;
        readers.renameLanes = [gate, calls](const QStringList&, const QString&, const QString&, const QString&) -> int64_t {
            while (!*gate)
                QThread::msleep(2);
            ++*calls;
            return 1;
        };
        Page& page = t.open(readers);
        // The model's other work (the songs' probes) ends first.
        QTRY_COMPARE(t.m->workUnderWay(), 0);
        page.setEdit(t.review.unioned[1].id(), QStringLiteral("Click"));
        const int checks = *t.m.controlChecks;
        page.applyRenames();
        QCOMPARE(t.m->workUnderWay(), 1);
        // Closed while the renames run: they finish, and the control check runs all the same.
        t.page.reset();
        *gate = true;
        QTRY_COMPARE(int(*calls), 1);
        QTRY_COMPARE(int(*t.m.controlChecks), checks + 1);
        QTRY_COMPARE(t.m->workUnderWay(), 0);

        // Closed after the renames were written, while the page reads them back: the check is
        // still owed and runs.
        auto readings = std::make_shared<std::atomic<int>>(0);
        auto back = std::make_shared<std::atomic<bool>>(false);
        const auto letBack = qScopeGuard([back] { *back = true; });
        Page::Readers quick;
        const auto lanes = t.review;
        quick.renameLanes = [](const QStringList&, const QString&, const QString&, const QString&) -> int64_t { return 1; };
        quick.review = [readings, back, lanes](const QStringList&) {
            if (++*readings > 1)
                while (!*back)
                    QThread::msleep(2);
            return lanes;
        };
        Page& again = t.open(quick);
        again.setEdit(t.review.unioned[1].id(), QStringLiteral("Click"));
        const int before = *t.m.controlChecks;
        again.applyRenames();
        // The second reading starts once the renames are written, so reaching 2 marks the exact
        // stretch the test wants: files changed, page not yet updated.
        QTRY_COMPARE(int(*readings), 2);
        t.page.reset();
        *back = true;
        QTRY_COMPARE(int(*t.m.controlChecks), before + 1);
        QTRY_COMPARE(t.m->workUnderWay(), 0);

        // A reading for a page that has closed lands nowhere.
        auto held = std::make_shared<std::atomic<bool>>(false);
        const auto release = qScopeGuard([held] { *held = true; });
        Page::Readers slow;
        const auto review = t.review;
        slow.review = [held, review](const QStringList&) {
            while (!*held)
                QThread::msleep(2);
            return review;
        };
        // This page is never shown. One piece of work is under way straight after construction, so
        // the reading starts in the constructor.
        auto closed = std::make_unique<Page>(*t.m, slow);
        QSignalSpy loaded(closed.get(), &Page::loaded);
        QCOMPARE(t.m->workUnderWay(), 1);
        closed.reset();
        *held = true;
        // Waits for the held reading to end before looking at the spy, which keeps its list after
        // the page is gone. An earlier look would prove nothing.
        QTRY_COMPARE(t.m->workUnderWay(), 0);
        QCOMPARE(loaded.size(), 0);
    }

    void olderReadingLandingLateIsDropped()
    {
        Lanes t;
        // Sends just one reading down the slow path: exchange hands out the true value a single
        // time, even when two readings run at once on different threads.
        auto first = std::make_shared<std::atomic<bool>>(true);
        auto gate = std::make_shared<std::atomic<bool>>(false);
        auto entered = std::make_shared<std::atomic<bool>>(false);
        // Opened whatever happens, so the model's pool can finish.
        const auto open = qScopeGuard([gate] { *gate = true; });
        Page::Readers readers;
        readers.review = [first, gate, entered](const QStringList&) {
            SetlistLanes::ControlReview r;
            if (first->exchange(false)) {
                *entered = true;
                while (!*gate)
                    QThread::msleep(2);
                r.unioned = { lane("Old", midi, { 1 }) };
            } else {
                r.unioned = { lane("New", midi, { 1 }) };
            }
            r.songCount = 1;
            return r;
        };
        readers.songGroups = [](const QStringList&) { return std::vector<SetlistLanes::SongGroup> {}; };
        Page page(*t.m, readers);
        QSignalSpy loaded(&page, &Page::loaded);
        // The page's own first reading is the one held back.
        QTRY_VERIFY(*entered);
        page.load();
        QVERIFY(loaded.wait(5000));
        *gate = true;
        // A dropped reading gives no signal to wait for, so the test allows it a fixed time to
        // arrive. The page must still show New after that.
        QTest::qWait(100);
        QCOMPARE(page.review()->unioned.front().name, QStringLiteral("New"));
    }
};
TRESSOM_VIEW_TEST(TrackLanesTests)

#include "TrackLanesTests.moc"
