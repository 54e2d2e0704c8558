// The inspector's small editors on their own: the name field, the level field, the fader, and
// a track row's names, no-shift badge, sends and refreshes.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "livemode/DbField.h"
#include "livemode/LiveMemberRow.h"
#include "livemode/LiveMuteButton.h"
#include "livemode/LiveRoutingChip.h"
#include "livemode/NameField.h"
#include "livemode/VolumeSlider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QToolButton>

namespace {

// Drives the inspector's small editors in bare windows, with lambdas that record what would be
// handed on to Live. Key, mouse and wheel events go to the real widgets, and the tests then
// compare the recorded values with the shown state. Readings from Live are played by calling
// setName, setDb, setValueFromLive or update, some of them in the middle of an edit, to show which
// side wins. Tables cover the text helpers that need no widget.
LiveTrackInfo liveTrack(int64_t i, const QString& n, std::vector<std::vector<double>> sends = {}, const QString& g = QString())
{
    LiveTrackInfo t;
    t.i = i;
    t.n = n;
    t.g = g;
    t.v = 0.5;
    t.db = -6.0;
    t.s = std::move(sends);
    return t;
}

// Sends refer to a return by the number here, and the row shows the name without its letter
// prefix: a send { 1, 0.7 } reads "Delay".
const std::vector<LiveReturnInfo> returns { { 0, "A-Reverb" }, { 1, "B-Delay" } };

struct Calls {
    std::vector<std::pair<int64_t, bool>> mutes;
    std::vector<double> dbs;
    std::vector<double> volumes;
    std::vector<QString> renames;
    std::vector<std::pair<int64_t, int64_t>> sends;
    // The lambdas hold this, so a Calls must stay where it is and outlive the row that uses them.
    // Their order is that of the Callbacks members: mute, dB, volume, rename, send.
    LiveMemberRow::Callbacks callbacks()
    {
        return { [this](int64_t i, bool m) { mutes.emplace_back(i, m); }, [this](int64_t, double d) { dbs.push_back(d); },
            [this](int64_t, double v) { volumes.push_back(v); }, [this](int64_t, const QString& n) { renames.push_back(n); },
            [this](int64_t i, int64_t r) { sends.emplace_back(i, r); } };
    }
};

} // namespace

class LiveRowsTests : public QObject {
    Q_OBJECT
private slots:
    void nameFieldHandsOnOnlyNewNames()
    {
        QWidget window;
        std::vector<QString> applied;
        auto* field = new NameField(QStringLiteral("Verse"), Qt::red, [&](const QString& n) { applied.push_back(n); }, &window);
        auto* other = new QLineEdit(&window);
        // Moved clear of the name field; it is there to take the focus away later.
        other->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit* edit = field->field();
        edit->setFocus();
        struct Case {
            QString typed;
            bool pending;
            QString afterReturn;
            std::vector<QString> applied;
        };
        // Text is compared after trimming, and blank text counts as no edit, so Return puts
        // "Verse" back and hands on nothing. "Verse 2 " is handed on trimmed while the field keeps
        // its trailing blank.
        const std::vector<Case> cases {
            { " Verse ", false, "Verse", {} },
            { "\tVerse", false, "Verse", {} },
            { "", false, "Verse", {} },
            { "   ", false, "Verse", {} },
            { "Verse 2 ", true, "Verse 2 ", { "Verse 2" } },
        };
        for (const Case& c : cases) {
            applied.clear();
            edit->setText(c.typed);
            QCOMPARE(field->pending(), c.pending);
            // The apply button is there just while an edit is pending.
            QCOMPARE(field->applyShown(), c.pending);
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(edit->text(), c.afterReturn);
            QCOMPARE(applied, c.applied);
        }
        // The button hands on the same; Tab goes from the field to it, and Space presses it.
        applied.clear();
        edit->setText(QStringLiteral("Bridge"));
        field->applyButton()->click();
        QCOMPARE(applied, std::vector<QString> { "Bridge" });
        applied.clear();
        // Focus checks need an active window; being exposed is not enough for focusWidget() to
        // report the field or the button.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field->applyButton()));
        QTest::keyClick(field->applyButton(), Qt::Key_Space);
        // "Bridge" goes out a second time: handing a name on does not make it the field's current
        // name, so the edit is still pending after the click.
        QCOMPARE(applied, std::vector<QString> { "Bridge" });

        // Leaving keeps the edit; a poll leaves the focused text alone and replaces it unfocused.
        applied.clear();
        edit->setFocus();
        edit->setText(QStringLiteral("Chorus"));
        // The focused text stays, but "Chorus" is from now on an edit of "Verse B".
        field->setName(QStringLiteral("Verse B"));
        QCOMPARE(edit->text(), QStringLiteral("Chorus"));
        other->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return !edit->hasFocus(); }));
        QCOMPARE(edit->text(), QStringLiteral("Chorus"));
        QVERIFY(field->applyShown());
        // Unlike the level field below, losing the focus does not commit a name.
        QVERIFY(applied.empty());
        // An unfocused field takes the new name even with an edit pending, so the unapplied
        // "Chorus" is dropped.
        field->setName(QStringLiteral("Verse C"));
        QCOMPARE(edit->text(), QStringLiteral("Verse C"));
    }

    void levelTextAndCommits()
    {
        QCOMPARE(DbField::levelText(-6.0), QStringLiteral("-6.0"));
        QCOMPARE(DbField::levelText(0.0), QStringLiteral("0.0"));
        QCOMPARE(DbField::levelText(-12.34), QStringLiteral("-12.3"));
        QCOMPARE(DbField::levelText(std::nullopt), QStringLiteral("-\u221E"));
        // Blanks around the number, a plus sign, an exponent and the unit "dB" are accepted; the
        // unit is case-sensitive, so "3 db" fails. Anything not finite is refused, including
        // 1e999, which overflows a double, and the "-∞" that levelText itself writes.
        const std::vector<std::pair<QString, std::optional<double>>> cases {
            { "+3 dB", 3.0 }, { "-12.5dB", -12.5 }, { " 4.25 ", 4.25 }, { "1e1", 10.0 }, { "3 db", std::nullopt }, { "loud", std::nullopt },
            { "", std::nullopt }, { "-\u221E", std::nullopt }, { "inf", std::nullopt }, { "-inf", std::nullopt }, { "nan", std::nullopt },
            { "1e999", std::nullopt }, { "3,5", std::nullopt }, { "3.5x", std::nullopt },
        };
        for (const auto& [text, value] : cases)
            QVERIFY2(DbField::parse(text) == value, qPrintable(text));

        QWidget window;
        std::vector<double> sent;
        auto* field = new DbField(-6.0, [&](double db) { sent.push_back(db); }, &window);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        field->setText(QStringLiteral("+3 dB"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(sent, std::vector<double> { 3.0 });
        QCOMPARE(field->text(), QStringLiteral("+3 dB")); // stays as typed
        field->setText(QStringLiteral("nan"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(sent.size(), size_t(1));
        // Falls back to -6.0, not to the 3 dB just sent: a commit leaves the field's own level
        // alone until setDb brings a new one.
        QCOMPARE(field->text(), QStringLiteral("-6.0"));
        // Leaving commits too.
        field->setFocus();
        field->setText(QStringLiteral("-1"));
        other->setFocus();
        // The count goes from one to two, so the refused "nan" added nothing and leaving the field
        // sent exactly one value.
        QVERIFY(QTest::qWaitFor([&] { return sent.size() == 2; }));
        QCOMPARE(sent.back(), -1.0);
        // A new level shows only while unfocused.
        field->setDb(-2.0);
        QCOMPARE(field->text(), QStringLiteral("-2.0"));
    }

    // Runs each gesture on a new slider at 0.5, with a poll of 0.1 arriving in the middle. All
    // three move the level up, so a sent value above 0.5 shows that the poll did not pull the knob
    // down.
    void faderSendsOneEditPerGesture()
    {
        enum class Gesture { grooveClick, drag, wheelBurst };
        for (const Gesture gesture : { Gesture::grooveClick, Gesture::drag, Gesture::wheelBurst }) {
            QWidget window;
            std::vector<double> sent;
            auto* slider = new VolumeSlider(0.5, [&](double v) { sent.push_back(v); }, &window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The mouse points depend on this width: the centre is x = 39, the groove click lands
            // at x = 74 and the drag ends at x = 63.
            QCOMPARE(slider->width(), 78);
            const QPoint knob(slider->width() / 2, slider->height() / 2);
            // Events are sent directly rather than queued, so a poll falls at a known point
            // between them. A move names no button of its own and reports the held one, as Qt
            // does; a release reports none held.
            auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
                QMouseEvent e(type, QPointF(at), slider->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                    Qt::NoModifier);
                QApplication::sendEvent(slider, &e);
            };
            switch (gesture) {
            case Gesture::grooveClick:
                mouse(QEvent::MouseButtonPress, QPoint(slider->width() - 4, knob.y()), Qt::LeftButton);
                slider->setValueFromLive(0.1); // a poll while the button is down
                QVERIFY(sent.empty());
                mouse(QEvent::MouseButtonRelease, QPoint(slider->width() - 4, knob.y()), Qt::NoButton);
                break;
            case Gesture::drag:
                mouse(QEvent::MouseButtonPress, knob, Qt::LeftButton);
                // Eight moves of 3 pixels. The poll comes after the fourth, so the remaining four
                // have to carry on from the dragged value.
                for (int dx = 3; dx <= 24; dx += 3) {
                    mouse(QEvent::MouseMove, knob + QPoint(dx, 0), Qt::LeftButton);
                    if (dx == 12)
                        slider->setValueFromLive(0.1);
                }
                QVERIFY(sent.empty());
                mouse(QEvent::MouseButtonRelease, knob + QPoint(24, 0), Qt::NoButton);
                break;
            case Gesture::wheelBurst:
                // A wheel has no release to end the gesture, so the value goes out once the
                // notches stop. The 40 ms between them must stay below wheelRestMs, or the burst
                // would split into several edits. An angle delta of 120 is one notch.
                for (int notch = 0; notch < 3; ++notch) {
                    QWheelEvent wheel(QPointF(knob), slider->mapToGlobal(QPointF(knob)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
                    QApplication::sendEvent(slider, &wheel);
                    slider->setValueFromLive(0.1);
                    QTest::qWait(40);
                }
                QVERIFY(sent.empty());
                QTRY_COMPARE_WITH_TIMEOUT(sent.size(), size_t(1), 1000);
                break;
            }
            // Waits past the wheel's rest time, so a second, late send would be counted, also
            // after the two mouse gestures.
            QTest::qWait(VolumeSlider::wheelRestMs + 50);
            QCOMPARE(sent.size(), size_t(1));
            QVERIFY2(sent[0] > 0.5, qPrintable(QString::number(sent[0])));
            QCOMPARE(sent[0], slider->local());
            // Once the gesture is over the knob follows polls again.
            slider->setValueFromLive(0.2);
            QCOMPARE(slider->local(), 0.2);
        }
    }

    void faderSendsOnceForAHeldArrowKey()
    {
        QWidget window;
        std::vector<double> sent;
        auto* slider = new VolumeSlider(0.5, [&](double v) { sent.push_back(v); }, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No gesture is under way, so the poll is taken at once and the key steps start from 0.6.
        slider->setValueFromLive(0.6);
        // A held arrow key: repeats send nothing, the release sends once.
        slider->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(slider, &press);
        for (int k = 0; k < 4; ++k) {
            // The last argument marks auto-repeat; a held key can arrive as such release and press
            // pairs. If the slider ignored the mark, the four repeat releases and the real one
            // would send five edits.
            QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(slider, &repeatRelease);
            QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(slider, &repeatPress);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(slider, &release);
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY(sent[0] > 0.6);
    }

    void noShiftNamesAndRenames()
    {
        struct Case {
            QString name;
            QString shown;
            bool badge;
            QString tap;
            QString renamedKick2;
        };
        // Removing the tag also takes the blanks of one side: two before and two after leave two.
        // Toggling an untagged name appends "[noshift]". A rename keeps the tag but writes it at
        // the end in the standard spelling, wherever and however it stood before.
        const std::vector<Case> cases {
            { "Kick [noshift]", "Kick", true, "Kick", "Kick 2 [noshift]" },
            { "Kick [NOSHIFT] Loop", "Kick Loop", true, "Kick Loop", "Kick 2 [noshift]" },
            { "Kick  [noshift]  Loop", "Kick  Loop", true, "Kick  Loop", "Kick 2 [noshift]" },
            // Other spellings of the tag behave like "[noshift]": no second tag after a rename.
            { "Kick [no shift]", "Kick", true, "Kick", "Kick 2 [noshift]" },
            { "Kick [ No Shift ]", "Kick", true, "Kick", "Kick 2 [noshift]" },
            { "Bass", "Bass", false, "Bass [noshift]", "Kick 2" },
            { " Bass\t", "Bass", false, "Bass [noshift]", "Kick 2" },
        };
        for (const Case& c : cases) {
            const QByteArray what = c.name.toUtf8();
            QVERIFY2(LiveMemberRow::displayName(c.name) == c.shown, what);
            QVERIFY2(LiveMemberRow::nameSaysNoShift(c.name) == c.badge, what);
            QVERIFY2(LiveMemberRow::noShiftToggled(c.name) == c.tap, what);
            QVERIFY2(LiveMemberRow::renamed(c.name, QStringLiteral("Kick 2")) == c.renamedKick2, what);
        }
        // The bare word counts as well, without brackets.
        QVERIFY(LiveMemberRow::nameSaysNoShift(QStringLiteral("Kick noshift")));

        // The row: the field shows the name without the tag; the badge and the field send full names.
        Calls calls;
        LiveMemberRow row(liveTrack(4, QStringLiteral("Kick [noshift]")), returns, Qt::red, calls.callbacks());
        row.show();
        QCOMPARE(row.nameField()->field()->text(), QStringLiteral("Kick"));
        row.noShiftBadge()->click();
        row.nameField()->field()->setText(QStringLiteral("Kick 2"));
        row.nameField()->apply();
        // The badge asked for "Kick", yet the rename still carries the tag. A click just reports
        // the wish; the row goes on working from its last reading until update brings another.
        QCOMPARE(calls.renames, (std::vector<QString> { "Kick", "Kick 2 [noshift]" }));
        row.muteButton()->click();
        QCOMPARE(calls.mutes, (std::vector<std::pair<int64_t, bool>> { { 4, true } }));
        // Still "Mute" after the click, for the same reason: the button waits for a reading that
        // says muted.
        QCOMPARE(row.muteButton()->toolTip(), QStringLiteral("Mute"));
    }

    void sendsAndRouting()
    {
        struct Case {
            LiveTrackInfo t;
            std::vector<LiveReturnInfo> returns;
            QString summary;
        };
        // A send at level 0.0 is still listed, and an unknown return shows as R and its number.
        // With no valid pair the group name is used, then "Main". The letter prefix is cut, "B-12"
        // to "12", unless nothing would be left, so "A-" stays whole.
        const std::vector<Case> cases {
            { liveTrack(1, "Bass", { { 0, 0.0 }, { 1, 0.7 } }), returns, "Reverb, Delay" },
            { liveTrack(1, "Bass", { { 5, 0.4 } }), returns, "R5" },
            { liveTrack(1, "Bass", { { 1 } }, "Song 1"), returns, "Song 1" }, // one number is no pair
            { liveTrack(1, "Bass"), returns, "Main" },
            { liveTrack(1, "Bass", { { 0, 1.0 } }), { { 0, "A-" } }, "A-" },
            { liveTrack(1, "Bass", { { 0, 1.0 } }), { { 0, "B-12" } }, "12" },
        };
        for (const Case& c : cases)
            QVERIFY2(LiveMemberRow::routingSummary(c.t, c.returns) == c.summary, qPrintable(c.summary));

        Calls calls;
        LiveMemberRow row(liveTrack(2, "Bass", { { 0, 0.0 }, { 1, 0.7 } }), returns, Qt::red, calls.callbacks());
        row.show();
        QCOMPARE(row.routingChip()->dest(), QStringLiteral("Reverb, Delay"));
        // Fills the menu directly, since opening it as a popup would wait for the user.
        row.buildSendsMenu();
        const QList<QAction*> actions = row.sendsMenu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Reverb"));
        QVERIFY(actions[0]->icon().isNull());
        QCOMPARE(actions[1]->text(), QStringLiteral("Delay"));
        // The icon marks a send that is turned up: Delay at 0.7 has one, Reverb at 0.0 has none.
        QVERIFY(!actions[1]->icon().isNull());
        actions[0]->trigger();
        // The pair is the track's number, then the return's.
        QCOMPARE(calls.sends, (std::vector<std::pair<int64_t, int64_t>> { { 2, 0 } }));

        // Without returns the menu holds a single line of explanation instead of being empty.
        LiveMemberRow bare(liveTrack(2, "Bass"), {}, Qt::red, calls.callbacks());
        bare.buildSendsMenu();
        QCOMPARE(bare.sendsMenu()->actions().size(), 1);
        QCOMPARE(bare.sendsMenu()->actions()[0]->text(), QStringLiteral("No return tracks. Add one below."));

        // An equal reading touches nothing; a changed one refreshes in place.
        const int before = row.refreshes();
        QVERIFY(!row.update(liveTrack(2, "Bass", { { 0, 0.0 }, { 1, 0.7 } }), returns));
        QCOMPARE(row.refreshes(), before);
        LiveTrackInfo muted = liveTrack(2, "Bass", { { 0, 0.0 }, { 1, 0.7 } });
        // The mute flag is the sole difference from the last reading, and it is enough for update
        // to report a change.
        muted.m = true;
        QVERIFY(row.update(muted, returns));
        QVERIFY(row.muteButton()->muted());
        // The tooltip names what the next click does, so it turns over once the reading says
        // muted.
        QCOMPARE(row.muteButton()->toolTip(), QStringLiteral("Unmute"));
    }
};

TRESSOM_VIEW_TEST(LiveRowsTests)

#include "LiveRowsTests.moc"
