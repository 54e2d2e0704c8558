// The Set Up window, its Transitions page and its Returns page on the screen: which pages are
// offered, the build bar, Transfer's save panel, the AUPitch switch, and the Returns page's rows,
// dots and popovers. Screenshots go to build/screenshots.
#include "app/support/FakePreviewSink.h"
#include "SetupFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "setup/ReturnsReviewView.h"
#include "common/Indicators.h"
#include "ui/RenderPulse.h"
#include "runningorder/RunningRow.h"
#include "runningorder/TransitionView.h"
#include "runningorder/RunningOrderList.h"
#include "setup/SetupReviewView.h"
#include "runningorder/TransitionPreviewPlayer.h"
#include "setup/TransitionsReviewView.h"
#include "ui/ElidingLabel.h"
#include "ui/SegmentedControl.h"

#include "support/LiveSetBuilder.h"
#include "support/ModelRoad.h"
#include "support/TestAudio.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace setuptest;

namespace {

// The title doubles as folder and file name, so songs of one test need different titles to have
// different addresses. No set is written at the path: these songs serve tests that set the model's
// lists by hand or need only a running order.
Song reviewSong(const QString& title, double bpm = 120)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nowhere/") + title + QStringLiteral("/") + title + QStringLiteral(".als"));
    return Song(url, title, title, QStringLiteral("The Band"), std::nullopt, std::nullopt, bpm, TimeSignature { 4, 4 });
}

// Replaces the whole library with these songs, then adds them to the running order one by one, so
// in a fresh model item i is titles[i].
void addSongs(ZelkModel& model, const QStringList& titles)
{
    std::vector<Song> songs;
    for (const QString& t : titles)
        songs.push_back(reviewSong(t));
    model.setSongs(songs);
    for (const Song& s : songs)
        model.addSong(s);
}

// What one call of the set builder was given. The builder is not told about packing, so zip stays
// empty until BuildRecorder::builds() matches the call with what the workspace showed.
struct Built {
    std::vector<SetItem> items;
    std::optional<MergeOptions> options;
    std::optional<ALSMerger::ReturnPlan> plan;
    // The zip a packing build shows when it is done.
    std::optional<QString> zip;
};

// The model's own builds, with a set builder that writes a bare set where it is told and keeps
// the items, options and plan it gets, and a workspace that keeps what each finished build shows.
class BuildRecorder {
public:
    // Gives the model the recording builder and workspace.
    void attach(ZelkModel::Environment& environment)
    {
        // Both the workspace and the call list are held by shared pointers, so the model may go on
        // using them whatever becomes of the recorder itself.
        environment.workspace = m_workspace;
        environment.buildSet = [calls = m_calls](const std::vector<SetItem>& items, const QString& output, const MergeOptions& options,
                                   const QString&, LiveVersion, const std::optional<ALSMerger::ReturnPlan>& plan,
                                   const SetlistBuilder::Progress&) {
            testsupport::LiveSetBuilder().write(output);
            // Taken after the set is written: the lock covers only the list, and a recorded call
            // already has its file on disk. It is needed because a build may run on another thread
            // than the test reading builds().
            QMutexLocker lock(&calls->lock);
            calls->built.push_back({ items, options, plan, std::nullopt });
            return SetlistBuilder::Report {};
        };
    }
    // The builds that have finished, in order.
    std::vector<Built> builds() const
    {
        // A build counts as finished once the workspace has shown its result, not when the builder
        // returns. Call i is paired with the i-th thing shown, which holds as long as each build
        // shows one thing and builds finish in the order they started.
        QMutexLocker lock(&m_calls->lock);
        std::vector<Built> finished;
        // Stops at the shorter list: with two calls made and one result shown, only the first
        // build is returned.
        for (qsizetype i = 0; i < m_workspace->revealed.size() && size_t(i) < m_calls->built.size(); ++i) {
            // A copy, so the zip is filled in on the returned record and the stored call stays as
            // the builder got it.
            Built built = m_calls->built[size_t(i)];
            const QString& shown = m_workspace->revealed[i];
            // A plain build shows something that does not end in .zip, and its zip stays empty;
            // the tests tell Build from Transfer by this.
            if (shown.endsWith(QStringLiteral(".zip")))
                built.zip = shown;
            finished.push_back(std::move(built));
        }
        return finished;
    }

private:
    // The mutex and its list sit together behind one shared pointer because std::function needs a
    // copyable callback and a QMutex cannot be copied.
    struct Calls {
        QMutex lock;
        std::vector<Built> built;
    };
    std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
    std::shared_ptr<testsupport::RecordingWorkspace> m_workspace = std::make_shared<testsupport::RecordingWorkspace>();
};

// A model that builds through the recorder into a folder of its own.
struct BuildingHarness : Harness {
    // The recorder is hooked in through the base class's adjust function, since the environment
    // can no longer be changed once Harness has made the model. The reference is used only during
    // construction.
    explicit BuildingHarness(BuildRecorder& recorder)
        : Harness([&recorder](ZelkModel::Environment& environment) { recorder.attach(environment); })
    {
        const QString output = tmp.filePath(QStringLiteral("Built"));
        // The folder is made before the model is told of it, and being inside the temporary folder
        // it goes away with the harness.
        QDir().mkpath(output);
        m().setOutputFolder(output);
    }
};

// Reads the captions from the picker's own segments, so a test compares what the user is offered,
// in the order shown.
QStringList pickerLabels(SetupReviewView& view)
{
    QStringList labels;
    for (int i = 0; i < view.picker()->count(); ++i)
        labels << view.picker()->segment(i)->text();
    return labels;
}

// The fixture's lists as prepared: Alpha with returns A-Reverb (to A) and B-Delay (to B), its
// tracks Bass, Keys and "Vox [noshift]"; Bravo with A-Reverb and tracks Bass and Pad.
struct FixtureLists {
    // The last argument gives this final a device while Delay has none; the page tests expect a
    // warning on this one only.
    ZelkModel::FinalReturn a = finalReturn(QStringLiteral("Reverb"), QStringLiteral("AudioOut/External/S0"), QStringLiteral("Ext. Out 1/2"), true);
    ZelkModel::FinalReturn b = finalReturn(QStringLiteral("Delay"), QStringLiteral("AudioOut/External/S1"), QStringLiteral("Ext. Out 3/4"));
    // Its own output is Main while the final it goes to plays to Ext. Out 1/2: a song return and
    // its final need not share an output.
    ZelkModel::SongReturnRow alphaA = songReturn(0, 0, QStringLiteral("A-Reverb"), a.id, QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), QStringLiteral("Alpha"));
    ZelkModel::SongReturnRow alphaB = songReturn(0, 1, QStringLiteral("B-Delay"), b.id, QStringLiteral("AudioOut/External/S1"), QStringLiteral("Ext. Out 3/4"),
        QStringLiteral("Alpha"));
    ZelkModel::SongReturnRow bravoA = songReturn(1, 0, QStringLiteral("A-Reverb"), a.id, QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), QStringLiteral("Bravo"));
    // Here and below the third value is the local index of the return the track rides and the
    // fourth its source colour. Keys alone rides return 1, B-Delay; both tracks called Bass carry
    // colour 12, which matters once songs are merged by track name.
    ZelkModel::SongTrackRow bass = track(0, QStringLiteral("Bass"), 0, 12);
    ZelkModel::SongTrackRow keys = track(0, QStringLiteral("Keys"), 1, 20);
    ZelkModel::SongTrackRow vox = track(0, QStringLiteral("Vox [noshift]"), 0, 26);
    ZelkModel::SongTrackRow bravoBass = track(1, QStringLiteral("Bass"), 0, 12);
    ZelkModel::SongTrackRow pad = track(1, QStringLiteral("Pad"), 0, 40);

    // Songs go in before the lists, so that the song indices 0 and 1 in the rows stand for Alpha
    // and Bravo. Lists that the model prepares by itself later can still replace these, so a test
    // with an open window waits for that first.
    void apply(ZelkModel& model)
    {
        addSongs(model, { QStringLiteral("Alpha"), QStringLiteral("Bravo") });
        model.setFinalReturns({ a, b });
        model.setSongReturnRows({ alphaA, alphaB, bravoA });
        model.setSongTrackRows({ bass, keys, vox, bravoBass, pad });
    }
};

// Opens the Set Up window on the page by the picker's arrow keys.
bool setupReachPage(SetupReviewView& view, SetupReviewView::Page page)
{
    // Clicking the left edge gives a known starting point, the first segment, from which the Right
    // key walks towards the wanted page.
    QTest::mouseClick(view.picker(), Qt::LeftButton, {}, QPoint(2, view.picker()->height() / 2));
    // A click does not give the keyboard to a widget on every platform and style, and the arrow
    // keys below need the picker to have it.
    if (QApplication::focusWidget() != view.picker())
        view.picker()->setFocus(Qt::TabFocusReason);
    // Eight presses are more than the four pages there can be, so the loop reaches any page
    // offered and still ends when the page is not offered; the result is then false.
    for (int i = 0; i < 8 && view.page() != page; ++i)
        QTest::keyClick(view.picker(), Qt::Key_Right);
    return view.page() == page;
}

// Deletes the window, if still there, before the model it shows goes.
std::unique_ptr<QObject> setupClosesWith(QWidget* window)
{
    // Runs as the returned pointer goes out of scope, so the caller has to declare it after the
    // model. The QPointer is null when the window has already closed and deleted itself, and
    // deleting null does nothing.
    struct Ender : QObject {
        QPointer<QWidget> window;
        ~Ender() override { delete window.data(); }
    };
    auto ender = std::make_unique<Ender>();
    ender->window = window;
    return ender;
}

// Set Up shown and active, closing as the user closes it; deleted, if still there, before the
// model it shows goes.
struct ShownSetup {
    // Null once the window went.
    QPointer<SetupReviewView> view;
    // Deletes the window also when a check fails halfway, since the QtTest macros leave the test
    // function by a plain return.
    std::unique_ptr<QObject> ender;
};

bool showActiveSetup(ZelkModel& model, std::shared_ptr<ZelkModelEnvironment::Panels> panels, ShownSetup& shown)
{
    // The window and its ender are stored before the first wait, so a false result still leaves
    // the caller holding something that deletes the window.
    shown.view = new SetupReviewView(model, std::move(panels));
    // Lets the tests recognise a closed window: closing deletes it, and the QPointer in `shown`
    // turns null.
    shown.view->setAttribute(Qt::WA_DeleteOnClose);
    shown.ender = setupClosesWith(shown.view);
    shown.view->show();
    if (!QTest::qWaitForWindowExposed(shown.view))
        return false;
    shown.view->activateWindow();
    // Focus checks and key handling in the tests rest on an active window; merely being exposed is
    // not enough for a widget to have the keyboard focus.
    return QTest::qWaitForWindowActive(shown.view);
}

// A press and release at the centre of the part, sent to what a pointer would hit there.
void setupClickOn(QWidget* part)
{
    // Aims through the window instead of sending the events to the part itself, so a widget lying
    // over the part gets the click, as it would from a real pointer. A point where the window has
    // no child gives no click at all, and the caller notices by its own checks.
    QWidget* window = part->window();
    const QPoint at = part->mapTo(window, part->rect().center());
    QWidget* target = window->childAt(at);
    if (!target)
        return;
    // Mouse events carry positions in the receiver's coordinates, and the receiver may be a child
    // of the part or something above it.
    const QPointF local = target->mapFrom(window, QPointF(at));
    QMouseEvent down(QEvent::MouseButtonPress, local, window->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    // The release reports no button as held any more, which is what Qt sends when the only pressed
    // button goes up.
    QMouseEvent up(QEvent::MouseButtonRelease, local, window->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

} // namespace

// Each slot makes its own harness and with it a new defaults file, so settings stored by one test
// are not there for the next. Where a window is made on the heap, it is made after the harness,
// because it shows that harness's model and must not outlive it.
class SetupReviewTests : public QObject {
    Q_OBJECT
private slots:
    // The Template page needs both an own set base and at least one group in its template info.
    // The table takes away one condition at a time, and each time the page is missing and the
    // window opens on Returns.
    void pagesFollowTheSetBase()
    {
        using Page = SetupReviewView::Page;
        struct Case {
            const char* name;
            ZelkModel::SetBase base;
            // No value means that no template info is set at all; an empty list means info that
            // names no groups. The last two cases keep these apart, and both must hide the
            // Template page.
            std::optional<QStringList> groups;
            QStringList pages;
            Page opens;
        };
        const Case cases[] = {
            { "bundled", ZelkModel::SetBase::bundled, QStringList { "Band" }, { "Returns", "Track Lanes", "Transitions" }, Page::returns },
            { "song 1", ZelkModel::SetBase::song1, std::nullopt, { "Returns", "Track Lanes", "Transitions" }, Page::returns },
            { "own with groups", ZelkModel::SetBase::own, QStringList { "Band" }, { "Template", "Returns", "Track Lanes", "Transitions" },
                Page::templatePage },
            { "own without groups", ZelkModel::SetBase::own, QStringList {}, { "Returns", "Track Lanes", "Transitions" }, Page::returns },
            { "own without info", ZelkModel::SetBase::own, std::nullopt, { "Returns", "Track Lanes", "Transitions" }, Page::returns },
        };
        for (const Case& c : cases) {
            Harness h;
            h.m().setSetBase(c.base);
            if (c.groups)
                h.m().setOwnTemplateInfo(ZelkModel::TemplateInfo { LiveVersion::live12, *c.groups });
            SetupReviewView view(h.m(), h.panels);
            QVERIFY2(pickerLabels(view) == c.pages, c.name);
            QVERIFY2(view.page() == c.opens, c.name);
            // The page opened is the first segment in each case of the table: Template leads when
            // there are four pages and Returns when there are three. The 1 would count only for a
            // window opening on Returns with Template offered, which the table does not contain,
            // so the expected index is 0 throughout.
            QCOMPARE(view.picker()->currentIndex(), 0 + (c.opens == Page::returns && c.pages.size() == 4 ? 1 : 0));
        }
    }

    // Follows the Template page while the window stays open. What moves the user is a change
    // between having groups and having none, in either direction, not each new value of the
    // template info.
    void theTemplatePageComesAndGoesWhileOpen()
    {
        using Page = SetupReviewView::Page;
        Harness h;
        h.m().setSetBase(ZelkModel::SetBase::own);
        h.m().setOwnTemplateInfo(ZelkModel::TemplateInfo { LiveVersion::live12, { QStringLiteral("Band") } });
        SetupReviewView view(h.m(), h.panels);
        QCOMPARE(view.page(), Page::templatePage);
        QCOMPARE(view.pageWidget()->objectName(), QStringLiteral("templatePage"));
        // The same value again triggers nothing: Returns chosen by hand stays.
        view.selectPage(Page::returns);
        // The version and the group list both change here, but there are groups before and after,
        // so the page chosen by hand has to stay.
        h.m().setOwnTemplateInfo(ZelkModel::TemplateInfo { LiveVersion::live11, { QStringLiteral("Band"), QStringLiteral("Keys") } });
        QCOMPARE(view.page(), Page::returns);
        // Back on Template first, so that losing the groups takes away the very page being shown
        // and the view has to move.
        view.selectPage(Page::templatePage);
        // Groups lost: Returns, and the segment goes.
        h.m().setOwnTemplateInfo(ZelkModel::TemplateInfo { LiveVersion::live12, {} });
        QCOMPARE(view.page(), Page::returns);
        QCOMPARE(pickerLabels(view), QStringList({ "Returns", "Track Lanes", "Transitions" }));
        QCOMPARE(view.pageWidget()->objectName(), QStringLiteral("returnsPage"));
        // Gained: Template.
        view.selectPage(Page::transitions);
        // Gaining groups leads to Template even from Transitions, a page that was itself still
        // offered. This differs from the change of info above, which left the user in place.
        h.m().setOwnTemplateInfo(ZelkModel::TemplateInfo { LiveVersion::live12, { QStringLiteral("Band") } });
        QCOMPARE(view.page(), Page::templatePage);
        QCOMPARE(view.picker()->currentIndex(), 0);
    }

    void transferProposesANameAndBuildsWithIt()
    {
        // Pairs of set name and proposed file name: an empty name falls back to "Setlist", a
        // slash, which would split the path, becomes an underscore, and spaces at both ends are
        // dropped before " Transfer.zip" is added.
        const std::pair<QString, QString> names[] = {
            { QString(), QStringLiteral("Setlist Transfer.zip") },
            { QStringLiteral("Encore / Late"), QStringLiteral("Encore _ Late Transfer.zip") },
            { QStringLiteral("  Gig  "), QStringLiteral("Gig Transfer.zip") },
        };
        for (const auto& [name, proposed] : names)
            QCOMPARE(SetupReviewView::transferFileName(name), proposed);

        BuildRecorder recorder;
        BuildingHarness h(recorder);
        FixtureLists lists;
        lists.apply(h.m());
        h.m().setSetName(QStringLiteral("Encore / Late"));
        {
            // On the heap because the window is expected to go by itself after a confirmed build,
            // which `alive` notices. The ender is there for the ways out of the block before that.
            auto* view = new SetupReviewView(h.m(), h.panels);
            QPointer<SetupReviewView> alive(view);
            const std::unique_ptr<QObject> ender = setupClosesWith(view);
            view->show();
            // Returns are prepared as the window shows; the buttons wait for it.
            QTRY_VERIFY(view->transferButton()->isEnabled());
            // Cancelled: stays open, nothing built.
            view->transferButton()->click();
            // No answer is queued yet, so the panel reports a cancel, but the request is recorded
            // all the same and its name, prompt and type can be checked.
            QCOMPARE(h.panels->asked.size(), size_t(1));
            QCOMPARE(h.panels->asked[0].suggested, QStringLiteral("Encore _ Late Transfer.zip"));
            QCOMPARE(h.panels->asked[0].request.prompt, QStringLiteral("Build & Pack"));
            QCOMPARE(h.panels->asked[0].request.types, QStringList({ "zip" }));
            QVERIFY(recorder.builds().empty());
            QVERIFY(!h.m().merging());
            QVERIFY(view->isVisible());
            // Confirmed: the plan of the lists and the file, and the window closes.
            h.panels->answers.push_back(h.tmp.filePath("out.zip"));
            // Preparation of songs without sets may still run: wait for the buttons.
            QTRY_VERIFY(view->transferButton()->isEnabled());
            // Puts the known lists back in case the window's own preparation replaced them. It
            // calls addSong for both songs again too, and the number of items built is therefore
            // compared with the model's own count below, not with two.
            lists.apply(h.m());
            view->transferButton()->click();
            // Waits for the result to be shown, since the click only starts the build and the
            // recorder lists a build once it has finished.
            QTRY_COMPARE(recorder.builds().size(), size_t(1));
            QCOMPARE(recorder.builds()[0].zip, std::optional<QString>(h.tmp.filePath("out.zip")));
            QVERIFY(recorder.builds()[0].plan.has_value());
            QCOMPARE(recorder.builds()[0].items.size(), h.m().items().size());
            QCOMPARE(recorder.builds()[0].options->setName, QStringLiteral("Encore / Late"));
            QTRY_VERIFY(!alive);
        }
    }

    // Walks the bar through its states by setting the model's flags directly, then builds with the
    // Return key. The first checks run before the window is shown, so they also prove that the bar
    // follows the model without a paint.
    void theBuildBar()
    {
        BuildRecorder recorder;
        BuildingHarness h(recorder);
        auto* view = new SetupReviewView(h.m(), h.panels);
        QPointer<SetupReviewView> alive(view);
        // With no song in the running order there is nothing to build: both buttons are off and
        // the Build button does not pulse.
        QVERIFY(!view->buildEnabled() && !view->transferButton()->isEnabled() && !view->buildPulsing());
        addSongs(h.m(), { QStringLiteral("Alpha") });
        QVERIFY(view->buildEnabled() && view->transferButton()->isEnabled() && view->buildPulsing());
        QCOMPARE(view->buildButton()->text(), QStringLiteral("Build"));
        // Live mode changes the button's wording only; it is set back so that the build at the end
        // is a plain one.
        h.m().setLiveMode(true);
        QCOMPARE(view->buildButton()->text(), QStringLiteral("Build & Open in Ableton"));
        h.m().setLiveMode(false);
        // Both flags are set together to see which text wins: "Preparing returns" goes before
        // "Working", which appears only once the preparation ends while the build flag is still
        // up.
        h.m().setPreparingReturns(true);
        h.m().setMerging(true);
        QVERIFY(!view->buildButton()->isEnabled() && !view->transferButton()->isEnabled());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(view->statusText(), QStringLiteral("Preparing returns\u2026"));
        h.m().setPreparingReturns(false);
        QCOMPARE(view->statusText(), QStringLiteral("Working\u2026"));
        ViewTests::saveScreenshot(view, QStringLiteral("setup-working"));
        h.m().setMerging(false);
        // Return builds, without a zip, and closes.
        view->activateWindow();
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(recorder.builds().size(), size_t(1));
        // Return takes the way of the Build button: no save panel is answered in this test and no
        // zip is shown.
        QVERIFY(!recorder.builds()[0].zip);
        QTRY_VERIFY(!alive);
    }

    // A gap that is still being typed has to reach the build when Return is pressed in its field,
    // although the same key press also starts the build and closes the window. If the build read
    // the model before the field committed, the first case would give a gap of 1 instead of 3.
    void returnCommitsTheTypedGapBeforeItBuilds()
    {
        // One text entered into the bar field, how it gets there, and the transition the builder
        // must then receive.
        struct Case {
            QString typed;
            bool pasted;
            SongTransition built;
        };
        // Negative numbers are raised to 0. Text without a number, an emptied field and a number
        // too large for 32 bits all build with a gap of 1, so bad input neither stops the build
        // nor ends up in it.
        const Case cases[] = {
            { QStringLiteral("3"), false, SongTransition::gap(3) },
            { QStringLiteral("-4"), false, SongTransition::gap(0) },
            { QStringLiteral("abc"), false, SongTransition::gap(1) },
            { QString(), false, SongTransition::gap(1) },
            { QStringLiteral("99999999999"), true, SongTransition::gap(1) },
        };
        // Everything is made anew for each case because a build closes the window, and because the
        // gap stored by one case would be the starting value of the next.
        for (const Case& c : cases) {
            BuildRecorder recorder;
            BuildingHarness h(recorder);
            addSongs(h.m(), { QStringLiteral("Alpha"), QStringLiteral("Bravo") });
            ShownSetup shown;
            QVERIFY(showActiveSetup(h.m(), h.panels, shown));
            SetupReviewView* view = shown.view;
            const QPointer<SetupReviewView>& alive = shown.view;
            QVERIFY(setupReachPage(*view, SetupReviewView::Page::transitions));
            auto* page = qobject_cast<TransitionsReviewView*>(view->pageWidget());
            QVERIFY(page);
            // The list fills its rows after the page appears, so taking row 0 at once could find
            // none.
            QTRY_VERIFY(!page->list()->rowSlots().isEmpty());
            RunningRow* row = page->list()->rowSlots()[0]->row();
            // Rows start out not live; the press further down has to make the row live and still
            // arrive in the bar field.
            QVERIFY(!row->isLive());
            QTRY_VERIFY(row->transition()->barsBox()->isVisible());
            // The first press on the bar field makes the row live and puts the caret in it.
            // Once the page has come to rest, where the pointer would see the field.
            QPoint seen;
            // Passes only when the field stands still: its place must equal the one noted on the
            // previous try and be the same again 50 ms later. With the field at (300, 120) the
            // first try fails against the initial (0, 0) but notes the place, and the second
            // passes if nothing moved. Clicking earlier could hit whatever is at the old spot.
            QTRY_VERIFY(std::exchange(seen, row->transition()->barsBox()->mapTo(view, QPoint())) == row->transition()->barsBox()->mapTo(view, QPoint())
                && (QTest::qWait(50), seen == row->transition()->barsBox()->mapTo(view, QPoint())));
            setupClickOn(row->transition()->barsBox());
            QVERIFY(row->isLive());
            QLineEdit* field = row->transition()->barsField();
            // The same press that made the row live must also have put the keyboard into the line
            // edit, or the typing below would go elsewhere.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            // Select all and Backspace clear the old value. In the case with an empty text nothing
            // is typed afterwards, so Return meets an empty field.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            // The long number goes in through the clipboard as one insertion, a different way into
            // the field from typing digit by digit.
            if (c.pasted) {
                QApplication::clipboard()->setText(c.typed);
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            } else {
                ViewTests::typeText(field, c.typed);
            }
            // Sent to whichever widget has the keyboard, here the field, and only once: a single
            // press has to commit the text and build.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(recorder.builds().size(), size_t(1));
            // The first row edits the gap between items 0 and 1, and it is kept on item 1: a
            // transition belongs to the song it leads into.
            QCOMPARE(recorder.builds()[0].items[1].transition, c.built);
            QTRY_VERIFY(!alive);
        }
    }

    // Return in the new category's name field must neither build, although Return builds elsewhere
    // in the window, nor add the category. Only the Add button does that.
    void returnInANewCategoryDoesNothing()
    {
        BuildRecorder recorder;
        BuildingHarness h(recorder);
        addSongs(h.m(), { QStringLiteral("Alpha") });
        ShownSetup shown;
        QVERIFY(showActiveSetup(h.m(), h.panels, shown));
        SetupReviewView* view = shown.view;
        const QPointer<SetupReviewView>& alive = shown.view;
        // The lists the page shows, once its own reading of the songs is done.
        QTRY_VERIFY(!h.m().preparingReturns());
        const ZelkModel::FinalReturn a = finalReturn(QStringLiteral("A"));
        h.m().setFinalReturns({ a });
        h.m().setSongReturnRows({ songReturn(0, 0, QStringLiteral("A-Verb"), a.id) });
        h.m().setSongTrackRows({ track(0, QStringLiteral("Kick")), track(0, QStringLiteral("Bass")) });
        // Starts from the built-in categories, so "Horns" cannot already be there when its arrival
        // is checked at the end.
        h.m().setFamilyOrderPref(ZelkModel::builtInCategories());
        h.m().setCollapseToOneGroup(true);
        // The page is made anew as the model's lists settle: always the one shown.
        auto page = [&] { return qobject_cast<ReturnsReviewView*>(view->pageWidget()); };
        // The page is looked up again on each try through the lambda, because a pointer kept from
        // before could belong to a page that has been replaced.
        QTRY_VERIFY(page() && page()->addCategoryButton());
        QTest::mouseClick(page()->addCategoryButton(), Qt::LeftButton);
        QTRY_VERIFY(page()->newCategoryField());
        QPointer<QLineEdit> field = page()->newCategoryField();
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field.data()));
        ViewTests::typeText(field, QStringLiteral("Horns"));
        const QStringList before = h.m().familyOrderPref();
        // Return and the keypad's Enter are different key codes in Qt, so each is tried.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        // Nothing is supposed to happen, and that cannot be waited for with QTRY; this gives a
        // wrongly started build or close the time to show itself before the checks.
        QTest::qWait(50);
        QVERIFY(alive && alive->isVisible());
        QVERIFY(recorder.builds().empty());
        QVERIFY(!h.m().merging());
        QCOMPARE(h.m().familyOrderPref(), before);
        // The typed text and the caret survive both presses, so the user can go on to press Add
        // without typing the name again.
        QVERIFY(field && field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("Horns"));
        // "Add" still adds.
        QTest::mouseClick(page()->newCategoryAddButton(), Qt::LeftButton);
        QTRY_VERIFY(h.m().familyOrderPref().contains(QStringLiteral("Horns")));
        QVERIFY(recorder.builds().empty());
        view->close();
    }

    // Changing pages makes a new page object each time. The return plans are written as the
    // Returns page goes, while the songs folded on it are forgotten with the page.
    void pagesAreMadeAnewAndReturnsRemembersAsItGoes()
    {
        using Page = SetupReviewView::Page;
        Harness h;
        FixtureLists lists;
        lists.apply(h.m());
        h.m().setCurrentReturnSignature(QStringLiteral("alpha+bravo"));
        SetupReviewView view(h.m(), h.panels);
        auto* returns = qobject_cast<ReturnsReviewView*>(view.pageWidget());
        QVERIFY(returns);
        returns->toggleSongCollapsed(0);
        // Folding a song away is a matter of the page alone and must not write the plans by
        // itself.
        QVERIFY(!h.defaults->contains(QStringLiteral("returnPlans4")));
        view.selectPage(Page::transitions);
        // Leaving for another page is what stores them; nothing else happened in between.
        QVERIFY(h.defaults->contains(QStringLiteral("returnPlans4")));
        QVERIFY(qobject_cast<TransitionsReviewView*>(view.pageWidget()));
        view.selectPage(Page::returns);
        // The old pointer refers to the page that was left, so the new one has to be fetched
        // before asking it anything.
        returns = qobject_cast<ReturnsReviewView*>(view.pageWidget());
        QVERIFY(returns->collapsedSongs().isEmpty());
        view.selectPage(Page::control);
        QCOMPARE(view.pageWidget()->objectName(), QStringLiteral("trackLanesPage"));
    }

    // Drives the page through its empty state, the rules of the AUPitch switch, dragging in the
    // list and the preview sound. The page is made without a parent and deleted by hand at the
    // end, because its deletion is what has to stop the sound.
    void theTransitionsPage()
    {
        Harness h;
        // The player gets the sink and the page gets the player; the test keeps this pointer only
        // to watch whether sound is playing, and deletes nothing but the page.
        auto* sink = new FakePreviewSink;
        // Gives the same excerpt for any junction, 882 samples at 0.1 and no second excerpt, so
        // the preview needs no audio files for songs that have none.
        TransitionPreviewPlayer::Loader loader = [](const JunctionAudio::Request&) {
            return JunctionAudio::Excerpts { std::vector<float>(441 * 2, 0.1f), std::nullopt };
        };
        auto* page = new TransitionsReviewView(h.m(), new TransitionPreviewPlayer(loader, sink, 1.0));
        // The page is not shown until later, hence the isVisibleTo checks: isVisible is false for
        // any child of a window that is not on screen, whatever the page decided.
        page->resize(860, 540);
        // Empty: the text, no list, the switch usable.
        QVERIFY(page->emptyText()->isVisibleTo(page) && !page->list()->isVisibleTo(page));
        QVERIFY(page->transposeSwitch()->isEnabled());

        struct Case {
            bool ownGroups;
            bool merged;
            bool on;
            bool enabled;
            QString starts;
        };
        // The first case meets both obstacles at once, and the text about the own template wins
        // over the one about merged songs. The second and third have the setting on but the switch
        // disabled: an obstacle blocks changing it and leaves the stored value as it was.
        const Case cases[] = {
            { true, true, false, false, QStringLiteral("Unavailable on your own template") },
            { true, false, true, false, QStringLiteral("Unavailable on your own template") },
            { false, true, true, false, QStringLiteral("Unavailable while songs are merged") },
            { false, false, true, true, QStringLiteral("On: ") },
            { false, false, false, true, QStringLiteral("Off: ") },
        };
        for (const Case& c : cases) {
            h.m().setSetBase(c.ownGroups ? ZelkModel::SetBase::own : ZelkModel::SetBase::bundled);
            h.m().setOwnTemplateInfo(ZelkModel::TemplateInfo { LiveVersion::live12, { QStringLiteral("Band") } });
            h.m().setCollapseToOneGroup(c.merged);
            h.m().setUseAUPitchTranspose(c.on);
            QCOMPARE(page->transposeSwitch()->isEnabled(), c.enabled);
            // The tick shows the stored setting even while the switch is disabled, so the setting
            // is seen again unchanged once the obstacle is gone.
            QCOMPARE(page->transposeSwitch()->isChecked(), c.on);
            QVERIFY2(page->explanation()->text().startsWith(c.starts), qPrintable(page->explanation()->text()));
        }
        // Ticking stores the setting and swaps the text at once.
        page->transposeSwitch()->click();
        // The last case left the switch off and enabled, so one click turns it on. The model and
        // the defaults file's key are checked separately, as the value has to reach both.
        QVERIFY(h.m().useAUPitchTranspose());
        QCOMPARE(h.defaults->boolValue(QStringLiteral("useAUPitchTranspose")), std::optional<bool>(true));
        QVERIFY(page->explanation()->text().startsWith(QStringLiteral("On: ")));

        addSongs(h.m(), { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Coda") });
        QVERIFY(!page->emptyText()->isVisibleTo(page) && page->list()->isVisibleTo(page));
        // This list only reorders: songs come and go in the main running order, which is why the
        // drop of a library song below is turned down.
        QVERIFY(!page->list()->allowsAddRemove());
        // A library song dropped is refused; a row dropped on row 0 reorders the main list.
        const auto items = h.m().items();
        QVERIFY(!page->list()->rowDrop({ QUrl::fromLocalFile(QStringLiteral("/nowhere/Delta/Delta.als")).toString() }, 1));
        QCOMPARE(h.m().items().size(), size_t(3));
        QVERIFY(page->list()->rowDrop({ RunningOrderList::dragPayload(items[2].id) }, 0));
        // `items` is a copy taken before the drop, so its third entry, Coda, has to be first in
        // the model now.
        QCOMPARE(h.m().items()[0].id, items[2].id);

        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        ViewTests::saveScreenshot(page, QStringLiteral("setup-transitions"));

        // Its own player: a junction sounds, and leaving the page stops it.
        page->preview()->toggle(h.m().items()[0], h.m().items()[1], h.m().items()[1].transition);
        // The toggle only asks for the sound; the excerpts are loaded first and playing begins
        // some turns of the event loop later.
        QTRY_VERIFY(sink->isPlaying());
        // Attached after playing began and just before the page is deleted, so the single signal
        // counted must come from that deletion.
        QSignalSpy stopped(sink, &PreviewSink::finished);
        delete page;
        QCOMPARE(stopped.count(), 1);
    }

    // Goes through the page in its unmerged form: finals, song headers, one song's tracks in
    // focus, and the layout at a narrower width. The steps build on each other, so later checks
    // rely on the renamed final, the folded song and the rerouted track from before.
    void theReturnsPageOnTheFixture()
    {
        Harness h;
        FixtureLists lists;
        lists.apply(h.m());
        h.m().setOutputCount(4);
        ReturnsReviewView page(h.m());
        page.resize(900, 620);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Alpha brings two returns and Bravo one, while both songs' A-Reverb go to the same final:
        // three song returns to two finals.
        QCOMPARE(page.summary()->text(), QStringLiteral("3 song returns \u2192 2 final"));
        QVERIFY(page.routingArea()->isVisibleTo(&page));
        QCOMPARE(page.finalLetter(lists.a.id)->text(), QStringLiteral("A"));
        QVERIFY(page.finalWarning(lists.a.id) && !page.finalWarning(lists.b.id));
        // Final A still has song returns pointing to it. Removing it would leave them without a
        // target, so the button is off and its tooltip says what to do first.
        QVERIFY(!page.finalRemoveButton(lists.a.id)->isEnabled());
        QCOMPARE(page.finalRemoveButton(lists.a.id)->toolTip(), QStringLiteral("Re-assign its songs first"));
        QCOMPARE(page.routeTracksButton(0)->text(), QStringLiteral("Route 3 tracks\u2026"));
        // Route lines find their ends by these keys, so a missing dot means a missing line. There
        // is one key for each final, each song return and each song's route button.
        for (const QString& key : { ReturnsReview::anchorID(lists.a.id), ReturnsReview::anchorID(lists.b.id), ReturnsReview::anchorID(lists.alphaA.id),
                 ReturnsReview::anchorID(lists.alphaB.id), ReturnsReview::routeAnchorID(0), ReturnsReview::routeAnchorID(1) })
            QVERIFY2(page.dots().contains(key), qPrintable(key));
        ViewTests::saveScreenshot(&page, QStringLiteral("setup-returns"));

        // The name field writes as typed and keeps the keyboard.
        QLineEdit* name = page.finalNameField(lists.b.id);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("B-Echo"));
        QApplication::processEvents();
        QCOMPARE(h.m().finalReturns()[1].name, QStringLiteral("B-Echo"));
        // The same widget must still be there after the model changed with each letter. A field
        // made anew would lose the caret in the middle of the word.
        QCOMPARE(page.finalNameField(lists.b.id), name);

        // The output picker: "Main" stores the target and its label.
        QComboBox* output = page.finalOutputPicker(lists.b.id);
        output->setCurrentIndex(0);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the test has to emit it for the page to take the choice.
        emit output->activated(0);
        QCOMPARE(h.m().finalReturns()[1].output, QStringLiteral("AudioOut/Main"));
        QCOMPARE(h.m().finalReturns()[1].outputLabel, QStringLiteral("Main"));

        // A collapsed song shows its finals after its title.
        page.refreshNow();
        page.songHeader(1)->click();
        page.refreshNow();
        // Bravo's only return goes to final A, so the folded header names just that one, by its
        // letter and its name.
        QVERIFY(page.songHeader(1)->text().contains(QStringLiteral("\u2192 A \u00B7 Reverb")));
        // Each header leads with its chevron and a dot in the song's colour.
        for (int64_t song : { 0, 1 }) {
            // A 25 by 10 icon at a ratio of 2 gives 50 by 20 pixels. The sample is then at x = 50
            // * 41 / 50 = 41 and y = 10, inside the dot on the right and clear of the chevron on
            // the left.
            const QImage lead = page.songHeader(song)->icon().pixmap(QSize(25, 10), 2.0).toImage();
            QVERIFY(ViewTests::sameColor(lead.pixelColor(lead.width() * 41 / 50, lead.height() / 2), page.review().songColor(song)));
        }
        // A folded song has a dot of its own on the header, where the lines of its hidden returns
        // start.
        QVERIFY(page.dots().contains(ReturnsReview::songAnchorID(1)));

        // Alpha focused: a grey chip and, once Keys rides another return, an orange one.
        page.routeTracksButton(0)->click();
        page.refreshNow();
        QCOMPARE(page.focusedSong(), std::optional<int64_t>(0));
        // Keys has return 1 as its default, so sending it to return 0 is what makes it differ.
        // Bass rides 0 by default and stays grey.
        page.review().rideSongReturn(lists.keys.id, 0);
        page.refreshNow();
        QCOMPARE(page.routeChip(lists.bass.id)->toolTip(), QStringLiteral("Rides its own return"));
        QVERIFY(!page.routeChip(lists.bass.id)->property("orange").toBool());
        QCOMPARE(page.routeChip(lists.keys.id)->toolTip(), QStringLiteral("Riding a different return"));
        QVERIFY(page.routeChip(lists.keys.id)->property("orange").toBool());
        // The chip names the track without its tags, then its route, then a down chevron.
        auto chipPart = [&](const QUuid& id, const char* part) {
            return page.routeChip(id)->findChild<QLabel*>(QString::fromLatin1(part));
        };
        QCOMPARE(chipPart(lists.bass.id, "routeChipName")->text(), QStringLiteral("Bass"));
        // The track is called "Vox [noshift]"; the tag in brackets is left out of the caption.
        QCOMPARE(chipPart(lists.vox.id, "routeChipName")->text(), QStringLiteral("Vox"));
        QVERIFY(!chipPart(lists.bass.id, "routeChipRoute")->text().isEmpty());
        for (const QUuid& id : { lists.bass.id, lists.vox.id, lists.keys.id }) {
            QLabel* chevron = chipPart(id, "routeChipChevron");
            QVERIFY(chevron && !chevron->pixmap().isNull());
            // The chevron comes last in the chip, so it would be the first part cut off if the
            // names took too much room.
            QVERIFY(chevron->geometry().right() < page.routeChip(id)->width());
        }
        // The [noshift] tag in the track's own name already decides this, so the box is ticked and
        // cannot be unticked here.
        QVERIFY(page.rowNoShift(lists.vox.id)->isChecked() && !page.rowNoShift(lists.vox.id)->isEnabled());
        QVERIFY(page.dots().contains(ReturnsReview::anchorID(lists.keys.id)));
        QApplication::processEvents();
        ViewTests::saveScreenshot(&page, QStringLiteral("setup-returns-focused"));
        page.backButton()->click();
        page.refreshNow();
        QVERIFY(!page.focusedSong());
        // A song return's name is cut at its tail, never at its head, and its output stays whole.
        {
            // Works on a copy and hands the whole list back, because the model takes the rows as
            // one list. The new name is long enough that it cannot fit beside the output.
            std::vector<ZelkModel::SongReturnRow> rows = h.m().songReturnRows();
            for (ZelkModel::SongReturnRow& r : rows)
                if (r.id == lists.alphaB.id)
                    r.name = QStringLiteral("Plate Room | EQ Eight | Long Hall Tail");
            h.m().setSongReturnRows(rows);
            page.refreshNow();
            QApplication::processEvents();
            QToolButton* menu = page.songReturnMenu(lists.alphaB.id);
            QVERIFY(menu);
            auto* name = menu->findChild<ElidingLabel*>(QStringLiteral("songReturnName"));
            auto* output = menu->findChild<QLabel*>(QStringLiteral("songReturnOutput"));
            QVERIFY(name && output);
            // The text as drawn, not the full name: it must keep its beginning and end in an
            // ellipsis.
            const QString shown = name->shownText();
            QVERIFY2(shown.startsWith(QStringLiteral("Plate")) && shown.endsWith(QStringLiteral("\u2026")), qPrintable(shown));
            // A plain label cuts its text without any mark, so the width the text needs is
            // measured against the width the label got.
            QVERIFY(output->fontMetrics().horizontalAdvance(output->text()) <= output->width());
            QVERIFY(menu->rect().contains(QRect(output->pos(), output->size())));
            ViewTests::saveScreenshot(&page, QStringLiteral("setup-returns-long-return-name"));
        }
        // At the Set Up window's own width the final returns' buttons are all on the page.
        page.resize(860, 620);
        page.refreshNow();
        QApplication::processEvents();
        for (const ZelkModel::FinalReturn& f : h.m().finalReturns()) {
            QToolButton* remove = page.finalRemoveButton(f.id);
            QVERIFY(remove);
            // A widget's geometry is relative to its parent, so the button is mapped to the page
            // before it is compared with the page's own rectangle.
            const QRect at(remove->mapTo(&page, QPoint(0, 0)), remove->size());
            QVERIFY2(page.rect().contains(at), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
            // Nothing on the card overlaps.
            QList<QWidget*> parts { page.finalNameField(f.id), page.finalOutputPicker(f.id), remove };
            if (page.finalWarning(f.id))
                parts << page.finalWarning(f.id);
            // Takes each pair once. Comparing geometries directly relies on these parts having the
            // same parent, the card, as their rectangles would otherwise have different origins.
            for (qsizetype i = 0; i < parts.size(); ++i)
                for (qsizetype j = i + 1; j < parts.size(); ++j)
                    QVERIFY(!parts[i]->geometry().intersects(parts[j]->geometry()));
        }
        ViewTests::saveScreenshot(&page, QStringLiteral("setup-returns-860"));
    }

    // A song whose returns are both effects: its dry tracks default to their song group, shown as
    // such on a plain chip; in a song with a dry return they ride that one.
    void theReturnsPageShowsADryTracksDefault()
    {
        // The rows come from the model's own makers instead of the helpers above, because the
        // default route is worked out there, while track() simply takes the one it is told.
        Harness h;
        addSongs(h.m(), { QStringLiteral("Alpha"), QStringLiteral("Bravo") });
        const auto info = [](const char* name, bool device) {
            ALSMerger::ReturnInfo r;
            r.name = QString::fromLatin1(name);
            r.outputTarget = QStringLiteral("AudioOut/Main");
            r.outputLabel = QStringLiteral("Main");
            r.hasDevice = device;
            return r;
        };
        ZelkModelEnvironment::SongReturnsRead alpha;
        alpha.returns = { info("A-Reverb", true), info("B-Delay", true) };
        // One flag for each return, in the same order as the returns.
        alpha.inUse = { true, true };
        ZelkModelEnvironment::SongReturnsRead bravo;
        // B-Stems has no device, which makes it the dry return that Bravo's track is expected to
        // ride. Alpha has no such return.
        bravo.returns = { info("A-Reverb", true), info("B-Stems", false) };
        bravo.inUse = { true, true };
        const ZelkModel::ReturnRows rows = ZelkModel::makeReturnRows({ { QStringLiteral("Alpha"), alpha }, { QStringLiteral("Bravo"), bravo } });
        const std::vector<ZelkModel::SongTrackRow> tracks = ZelkModel::makeTrackRows(
            { { { QStringLiteral("Gtr"), 0, 5, QStringLiteral("AudioTrack") } }, { { QStringLiteral("Pad"), 0, 5, QStringLiteral("AudioTrack") } } },
            rows.returns);
        // One track for each song, so the loop below can use the song's index to find its track.
        QCOMPARE(tracks.size(), size_t(2));
        h.m().setFinalReturns(rows.finals);
        h.m().setSongReturnRows(rows.returns);
        h.m().setSongTrackRows(tracks);
        ReturnsReviewView page(h.m());
        page.resize(900, 620);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto route = [&](const QUuid& id) {
            return page.routeChip(id)->findChild<QLabel*>(QStringLiteral("routeChipRoute"))->text();
        };
        for (const int64_t song : { 0, 1 }) {
            QTest::mouseClick(page.routeTracksButton(song), Qt::LeftButton);
            page.refreshNow();
            QCOMPARE(page.focusedSong(), std::optional<int64_t>(song));
            const ZelkModel::SongTrackRow& row = tracks[size_t(song)];
            // Neither chip may be orange: both the song group and the dry return are defaults
            // here, not a choice somebody made.
            QVERIFY(!page.routeChip(row.id)->property("orange").toBool());
            if (song == 0) {
                QCOMPARE(route(row.id), QStringLiteral("Song group"));
                QCOMPARE(page.routeChip(row.id)->toolTip(), QStringLiteral("No return: into the song's group, which plays out to Main"));
            } else {
                // The return is called "B-Stems"; its letter prefix is dropped in the chip.
                QCOMPARE(route(row.id), QStringLiteral("Stems"));
                QCOMPARE(page.routeChip(row.id)->toolTip(), QStringLiteral("Rides its own return"));
            }
            QApplication::processEvents();
            ViewTests::saveScreenshot(&page, QStringLiteral("setup-returns-dry-default-%1").arg(song));
            // Goes back to all songs, where the next song's route button is pressed.
            QTest::mouseClick(page.backButton(), Qt::LeftButton);
            page.refreshNow();
        }
    }

    // With songs merged into one group there is one row for each track name instead of each track.
    // What is set on such a row applies to the tracks of that name in every song, and one popover
    // at a time serves the rows' dots and swatches.
    void sharedGroupRowsAndTheirPopovers()
    {
        Harness h;
        FixtureLists lists;
        lists.apply(h.m());
        auto rows = h.m().songTrackRows();
        // Gives Bravo a track name that Alpha lacks, for a second row whose dot can take the menu
        // over from Bass.
        rows.push_back(track(1, QStringLiteral("Drums"), 0, 2));
        h.m().setSongTrackRows(rows);
        h.m().setCollapseToOneGroup(true);
        ReturnsReviewView page(h.m());
        page.resize(900, 620);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        // The checks for the keyboard returning to a dot need an active window, as hasFocus is
        // false in one that is not.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QVERIFY(page.dots().contains(ReturnsReview::trackRowID(QStringLiteral("Bass"))));
        // The row goes by "Vox", the name without its tag, and the tag still ticks its box.
        QVERIFY(page.mergedNoShift(QStringLiteral("Vox"))->isChecked());

        // Bass's menu, then Drums' dot: only Drums' menu.
        page.outputDot(QStringLiteral("Bass"))->click();
        QCOMPARE(page.outputMenuFor(), std::optional<QString>(QStringLiteral("Bass")));
        page.outputDot(QStringLiteral("Drums"))->click();
        QCOMPARE(page.outputMenuFor(), std::optional<QString>(QStringLiteral("Drums")));
        // The second click moves the menu instead of opening another: the popover has to hang on
        // the dot of Drums now.
        QVERIFY(page.popover() && page.popover()->anchor() == page.outputDot(QStringLiteral("Drums")));
        QStringList choices;
        for (auto* button : page.popover()->findChildren<QPushButton*>())
            choices << button->property("choice").toString();
        // The finals come first by letter, then the two ways without a return, then the entries
        // ending in an ellipsis.
        QCOMPARE(choices, QStringList({ "A \u00B7 Reverb", "B \u00B7 Delay", "Song group", "Nothing", "New return\u2026", "Send to output\u2026" }));
        ViewTests::saveScreenshot(page.popover(), QStringLiteral("setup-returns-routing-popover"));
        ViewTests::saveScreenshot(&page, QStringLiteral("setup-returns-shared-group"));
        // Escape closes it, the keyboard back on the dot; dots and swatches take Tab and Space.
        QTest::keyClick(page.popover(), Qt::Key_Escape);
        QTRY_VERIFY(!page.popover());
        QVERIFY(!page.outputMenuFor());
        QTRY_VERIFY(page.outputDot(QStringLiteral("Drums"))->hasFocus());
        // Checks the Tab bit of each policy, so that all the controls of a row and a final can be
        // reached by keyboard.
        for (QWidget* w : std::initializer_list<QWidget*> { page.outputDot(QStringLiteral("Bass")), page.swatch(QStringLiteral("Bass")),
                 page.mergedNoShift(QStringLiteral("Keys")), page.finalNameField(lists.a.id), page.finalOutputPicker(lists.a.id) })
            QVERIFY(w->focusPolicy() & Qt::TabFocus);
        page.swatch(QStringLiteral("Keys"))->setFocus();
        // Space has to open the colour popover just as a click on the swatch would.
        QTest::keyClick(page.swatch(QStringLiteral("Keys")), Qt::Key_Space);
        QTRY_COMPARE(page.colorPickerFor(), std::optional<QString>(QStringLiteral("Keys")));
        QTest::keyClick(page.popover(), Qt::Key_Escape);
        QTRY_VERIFY(!page.popover());
        QTRY_VERIFY(page.swatch(QStringLiteral("Keys"))->hasFocus());

        // A choice applies to every Bass and closes the menu.
        page.outputDot(QStringLiteral("Bass"))->click();
        for (auto* button : page.popover()->findChildren<QPushButton*>())
            if (button->property("choice").toString() == QStringLiteral("B \u00B7 Delay")) {
                button->click();
                // The click closes the menu, so the remaining buttons in this list may already be
                // on their way out and must not be touched.
                break;
            }
        QVERIFY(!page.outputMenuFor());
        // Looks at the tracks, not the row: Bass in Alpha and Bass in Bravo both have to point to
        // final B.
        for (const auto& row : h.m().songTrackRows())
            if (row.trackName == QStringLiteral("Bass"))
                QCOMPARE(row.redirectFinalID, std::optional<QUuid>(lists.b.id));
        page.refreshNow();
        // The dot takes the colour of the final it now leads to, which shows the route without
        // opening the menu.
        QCOMPARE(page.outputDot(QStringLiteral("Bass"))->fill(), page.review().finalReturnColor(lists.b.id));

        // The colour popover: its title, a cell that sets the colour and stays, the default.
        page.openColorPicker(QStringLiteral("Vox"));
        QVERIFY(page.popover());
        QVERIFY(page.popover()->findChildren<QLabel*>().first()->text() == QStringLiteral("Track color, Vox"));
        QToolButton* cell = nullptr;
        for (auto* c : page.popover()->findChildren<QToolButton*>())
            if (c->property("colorIndex").toInt() == 12)
                cell = c;
        // Index 12 is the cell looked for. A button without the property reads as 0 and cannot be
        // mistaken for it.
        cell->click();
        QCOMPARE(h.m().trackColors().value(QStringLiteral("Vox")), int64_t(12));
        // Unlike the routing menu, this popover stays open after a choice, so another colour can
        // be tried or the default set.
        QVERIFY(page.popover() && cell->isChecked());
        auto* makeDefault = page.popover()->findChild<QPushButton*>(QStringLiteral("makeDefault"));
        QCOMPARE(makeDefault->text(), QStringLiteral("Make default for \u201CVox\u201D"));
        ViewTests::saveScreenshot(page.popover(), QStringLiteral("setup-returns-color-popover"));
        makeDefault->click();
        // Making it the default moves the colour: the entry for this setlist is taken out and the
        // same index is kept under the name instead.
        QVERIFY(h.m().trackColors().isEmpty());
        QCOMPARE(h.m().nameColorDefault().value(QStringLiteral("Vox")), int64_t(12));

        // Two instruments on one colour: the pulsing border and its tooltip.
        page.review().setTrackColor(QStringLiteral("Keys"), 12);
        page.refreshNow();
        // 12 is now the default of Vox and also the source colour of Bass, so Keys no longer
        // stands apart.
        QCOMPARE(page.swatch(QStringLiteral("Keys"))->border(), ColorSwatch::Border::shared);
        QVERIFY(page.swatch(QStringLiteral("Keys"))->isPulsing());
        // The one pulse of the pages: the orange border over the swatch's square.
        auto* border = page.swatch(QStringLiteral("Keys"))->findChild<PulsingBorder*>();
        // The border is a child widget laid over the swatch, so it can exist and be hidden; both
        // are checked.
        QVERIFY(border && !border->isHidden());
        QCOMPARE(border->pulse()->spec(), (PulseSpec { true, 1.0, 0.3, 0.6 }));
        QCOMPARE(border->color(), QColor(255, 149, 0));
        QCOMPARE(border->geometry(), QRect(2, 2, 13, 13));
        QCOMPARE(page.swatch(QStringLiteral("Keys"))->toolTip(), QStringLiteral("Another instrument shares this color"));
    }

    // The one test here that goes the whole way from sets on disk: the window reads both songs,
    // makes the finals and fills the page, and no list is set by hand.
    void returnsPreparedFromTwoRealSongs()
    {
        using namespace testsupport;
        Harness h;
        const QString alphaFolder = h.tmp.filePath(QStringLiteral("songs/Alpha"));
        const QString bravoFolder = h.tmp.filePath(QStringLiteral("songs/Bravo"));
        LiveSetBuilder alpha;
        alpha.tempo(120).locator(0, "Start").locator(64, "End");
        alpha.returnTrack("A-Reverb", "AudioOut/Main").withDevice("Reverb");
        alpha.returnTrack("B-Delay", "AudioOut/External/S1");
        const int64_t alphaGroup = alpha.group("Alpha").id;
        // The sends stand in the order of the return tracks: Bass sends to A-Reverb and not to
        // B-Delay, and Keys the other way round. This is how each track's return is found.
        alpha.audio("Bass", alphaGroup).withSends({ "1", kSendOff });
        alpha.audio("Keys", alphaGroup).withSends({ kSendOff, "1" });
        alpha.audio("Vox [noshift]", alphaGroup).withSends({ "1", kSendOff });
        const QString alphaSet = alpha.write(alphaFolder + QStringLiteral("/Alpha.als"));
        LiveSetBuilder bravo;
        bravo.tempo(100);
        // The same name and device as in Alpha, so that both songs' returns end in a single final.
        bravo.returnTrack("A-Reverb", "AudioOut/Main").withDevice("Reverb");
        const int64_t bravoGroup = bravo.group("Bravo").id;
        bravo.audio("Bass", bravoGroup).withSends({ "1" });
        bravo.audio("Pad", bravoGroup).withSends({ "1" });
        const QString bravoSet = bravo.write(bravoFolder + QStringLiteral("/Bravo.als"));
        std::vector<Song> songs;
        for (const auto& [set, title] : { std::pair { alphaSet, QStringLiteral("Alpha") }, std::pair { bravoSet, QStringLiteral("Bravo") } })
            songs.push_back(Song(QUrl::fromLocalFile(set), title, title, std::nullopt, std::nullopt, std::nullopt, 120.0, TimeSignature { 4, 4 }));
        h.m().setSongs(songs);
        for (const Song& s : songs)
            h.m().addSong(s);

        SetupReviewView view(h.m(), h.panels);
        view.resize(900, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Both conditions are needed: before the preparation starts the flag is down as well, and
        // only filled finals tell that it has run.
        QTRY_VERIFY(!h.m().preparingReturns() && !h.m().finalReturns().empty());
        auto* page = qobject_cast<ReturnsReviewView*>(view.pageWidget());
        QTRY_COMPARE(page->summary()->text(), QStringLiteral("3 song returns → 2 final"));
        const auto finals = h.m().finalReturns();
        // The finals drop the letter prefix of the song returns, "A-Reverb" becoming "Reverb".
        QCOMPARE(finals[0].name, QStringLiteral("Reverb"));
        QVERIFY(finals[0].hasDevice);
        QCOMPARE(finals[1].name, QStringLiteral("Delay"));
        // The target S1 is the second stereo pair, shown to the user as outputs 3/4.
        QCOMPARE(finals[1].outputLabel, QStringLiteral("Ext. Out 3/4"));
        QTRY_VERIFY(page->finalWarning(finals[0].id));
        // Three tracks from Alpha and two from Bravo; the group tracks around them are not
        // counted.
        QCOMPARE(h.m().songTrackRows().size(), size_t(5));
        QTRY_VERIFY(page->routeTracksButton(0));
        QCOMPARE(page->routeTracksButton(0)->text(), QStringLiteral("Route 3 tracks…"));
        QApplication::processEvents();
        ViewTests::saveScreenshot(&view, QStringLiteral("setup-window-returns"));
        // Both sets send A-Reverb to Main, yet its final, which has a device, is given Ext. Out
        // 1/2, and the page shows its warning.
        QCOMPARE(finals[0].outputLabel, QStringLiteral("Ext. Out 1/2"));
        QVERIFY(page->finalWarning(finals[0].id));
    }

    // One page goes from preparing to empty while it is shown, so each state has to give way to
    // the next without the page being made again.
    void preparingAndEmptyStates()
    {
        Harness h;
        FixtureLists lists;
        lists.apply(h.m());
        h.m().setPreparingReturns(true);
        ReturnsReviewView page(h.m());
        page.resize(900, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Shown while preparing, even with earlier lists in the model.
        QVERIFY(page.preparingState()->isVisible() && !page.routingArea()->isVisible());
        ViewTests::saveScreenshot(&page, QStringLiteral("setup-returns-preparing"));
        // The lists are emptied while the preparation still counts as running, so the end of it
        // leads straight to the empty state and the earlier rows are not shown in between.
        h.m().setFinalReturns({});
        h.m().setSongReturnRows({});
        h.m().setPreparingReturns(false);
        QTRY_VERIFY(page.emptyState()->isVisible());
        QCOMPARE(page.summary()->text(), QStringLiteral("0 song returns \u2192 0 final"));
        // Without returns every song plays through its groups to the stems output, named here.
        QCOMPARE(page.emptyStateText()->text(),
            QStringLiteral("These songs have no return tracks: every song plays through its groups straight to Main."));
        // Stereo pairs count from zero: pair 1 is outputs 3/4.
        h.m().setStemsOutput(AudioOutput::stereo(1));
        QTRY_COMPARE(page.emptyStateText()->text(),
            QStringLiteral("These songs have no return tracks: every song plays through its groups straight to Ext. Out 3/4."));
        // Changing the output rewrites the sentence in place and must not hide it.
        QVERIFY(page.emptyStateText()->isVisible());
        ViewTests::saveScreenshot(&page, QStringLiteral("setup-returns-empty"));
        // Track Rules… opens its sheet, with Done.
        QTest::mouseClick(page.trackRulesButton(), Qt::LeftButton);
        QTRY_VERIFY(page.trackRulesSheet() && page.trackRulesSheet()->isVisible());
        page.trackRulesSheet()->close();
    }
};

// The Q_OBJECT class is defined in a source file, not a header, so its generated moc code has to
// be included after it.
TRESSOM_VIEW_TEST(SetupReviewTests)
#include "SetupReviewTests.moc"
