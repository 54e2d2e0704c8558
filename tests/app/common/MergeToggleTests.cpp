// The one checkbox that stands for two model settings, chosen by the base of the set.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "common/MergeSameTracksToggle.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture {
    // The order of the members matters: the settings file lives in the temporary folder, and the
    // model is given a pointer to the settings. Destruction runs in reverse, so the model goes
    // first and the folder last.
    QTemporaryDir tmp;
    tressom::UserDefaults defaults { tmp.path() + QStringLiteral("/defaults.json") };
    std::unique_ptr<ZelkModel> model;
    Fixture()
    {
        ZelkModel::Environment environment;
        environment.defaults = &defaults;
        environment.applicationSupport = tmp.path() + QStringLiteral("/support");
        model = std::make_unique<ZelkModel>(environment);
    }
    // Built on the user's own template, which has groups.
    void useGroupedTemplate()
    {
        // Both settings are needed. The own base without groups in its template is treated like
        // the other bases, as the last test shows.
        model->setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, { QStringLiteral("Drums"), QStringLiteral("Keys") } });
        model->setSetBase(ZelkModel::SetBase::own);
    }
};

} // namespace

// Checks that a single checkbox reads and writes the right one of two model flags. With an own
// template that has groups it stands for sharing the template's tracks; otherwise it stands for
// collapsing to one group. The tests give the two flags different values or watch both after a
// click, so a mix-up shows as a failure. The toggle is also kept alive across changes of the base,
// which must refresh its tick and text without writing to either flag.
class MergeToggleTests : public QObject {
    Q_OBJECT
private slots:
    // Covers both bases with the box ticked and unticked, since each pairing has its own sentence.
    void explanations_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("text");
        QTest::newRow("own grouped, shared") << true << true
                                             << QStringLiteral("Songs share your template's tracks by name, and crossfades can blend them on one lane.");
        QTest::newRow("own grouped, separate") << true << false
                                               << QStringLiteral("Your template sets the groups, but every song gets its own tracks inside them.");
        QTest::newRow("other base, one group") << false << true
                                               << QStringLiteral("Every song goes in one group, and tracks with the same name become one lane. Crossfades need this.");
        QTest::newRow("other base, own groups") << false << false << QStringLiteral("Every song keeps its own group and tracks.");
    }

    void explanations()
    {
        QFETCH(bool, grouped);
        QFETCH(bool, on);
        QFETCH(QString, text);
        Fixture f;
        if (grouped)
            f.useGroupedTemplate();
        // The flag in charge gets the wanted value and the other one its opposite, so reading the
        // wrong flag cannot pass. For a grouped template with the box on, sharing is true and
        // collapsing is false.
        f.model->setTemplateSharesTracks(grouped ? on : !on);
        f.model->setCollapseToOneGroup(grouped ? !on : on);
        MergeSameTracksToggle toggle(*f.model);
        QCOMPARE(toggle.checkBox()->text(), QStringLiteral("Merge same audio tracks"));
        QCOMPARE(toggle.checkBox()->isChecked(), on);
        QCOMPARE(toggle.explanationLabel()->text(), text);
        QCOMPARE(toggle.explanationLabel()->textFormat(), Qt::PlainText);
    }

    void aTickWritesOnlyTheFlagTheBaseChooses()
    {
        Fixture f;
        f.useGroupedTemplate();
        f.model->setTemplateSharesTracks(false);
        f.model->setCollapseToOneGroup(false);
        MergeSameTracksToggle toggle(*f.model);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QTest::mouseClick(toggle.checkBox(), Qt::LeftButton);
        // The click must set the sharing flag and leave the other untouched.
        QVERIFY(f.model->templateSharesTracks());
        QVERIFY(!f.model->collapseToOneGroup());

        // Changing the base swaps the flag behind the box. Sharing is on but collapsing is still
        // off, so the tick has to disappear.
        f.model->setSetBase(ZelkModel::SetBase::bundled);
        QVERIFY2(!toggle.checkBox()->isChecked(), "the other base shows its own flag without a click");
        QCOMPARE(toggle.explanationLabel()->text(), QStringLiteral("Every song keeps its own group and tracks."));
        // Ticks and then unticks under the other base. Sharing stays true through both clicks,
        // which shows that the two flags are independent.
        QTest::mouseClick(toggle.checkBox(), Qt::LeftButton);
        QVERIFY(f.model->collapseToOneGroup());
        QVERIFY(f.model->templateSharesTracks());
        QTest::mouseClick(toggle.checkBox(), Qt::LeftButton);
        QVERIFY(!f.model->collapseToOneGroup());
        QVERIFY(f.model->templateSharesTracks());

        f.model->setSetBase(ZelkModel::SetBase::own);
        // Back on the own template, the tick set at the start is still there.
        QVERIFY(toggle.checkBox()->isChecked());
    }

    void anOwnTemplateWithoutGroupsActsLikeTheOthers()
    {
        Fixture f;
        // An empty group list is the point of this test: the base is the user's own, yet there are
        // no groups to share.
        f.model->setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, {} });
        f.model->setSetBase(ZelkModel::SetBase::own);
        f.model->setTemplateSharesTracks(true);
        f.model->setCollapseToOneGroup(false);
        MergeSameTracksToggle toggle(*f.model);
        // Sharing is true and collapsing false, so an empty box shows that the collapsing flag is
        // the one in charge.
        QVERIFY(!toggle.checkBox()->isChecked());
        // Clicked in code, so the widget does not have to be shown. The tick goes to collapsing,
        // and sharing keeps its value.
        toggle.checkBox()->click();
        QVERIFY(f.model->collapseToOneGroup());
        QVERIFY(f.model->templateSharesTracks());
    }
};

TRESSOM_VIEW_TEST(MergeToggleTests)

#include "MergeToggleTests.moc"
