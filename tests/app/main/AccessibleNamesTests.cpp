// What a screen reader finds in the windows: the accessibility tree of the main window with a
// five-song show, of Set Up on each of its pages and of the section editor is walked, and every
// control that takes the keyboard must have a name of its own, one that says what and whose,
// never a symbol's file name. Running rows say their place, their song and its key.
#include "app/support/FiveSongs.h"
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/ContentView.h"
#include "main/HeaderBar.h"
#include "main/LibraryPane.h"
#include "main/LibraryRow.h"
#include "main/RunningOrderPane.h"
#include "runningorder/RunningOrderList.h"
#include "runningorder/RunningRow.h"
#include "runningorder/TransposeControl.h"
#include "sections/SectionArrangeView.h"
#include "setup/SetupReviewView.h"
#include "ui/SegmentedControl.h"
#include "ui/SymbolIcon.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

struct Walk {
    // Focusable controls without a name, or whose name is a symbol's, each with what it is.
    QStringList faults;
    // How many focusable controls carry each name.
    QHash<QString, int> names;
    int focusable = 0;
};

QString describe(QAccessibleInterface* node)
{
    QString text = QStringLiteral("role %1").arg(int(node->role()));
    if (QObject* object = node->object()) {
        text += QStringLiteral(" ") + QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty())
            text += QStringLiteral(" ") + object->objectName();
        if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->parentWidget())
            text += QStringLiteral(" in ") + QString::fromLatin1(widget->parentWidget()->metaObject()->className());
    }
    return text;
}

bool looksLikeSymbol(const QString& name)
{
    static const QRegularExpression dotted(QStringLiteral("^[a-z]+(\\.[a-z][a-z0-9]*)+$"));
    return SymbolIcon::exists(name) || dotted.match(name).hasMatch();
}

void walk(QAccessibleInterface* node, Walk& out, int depth = 0)
{
    if (!node || depth > 60)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible || state.offscreen)
        return;
    auto* widget = qobject_cast<QWidget*>(node->object());
    if (state.focusable && !(widget && widget->isWindow())) {
        ++out.focusable;
        const QString name = node->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            out.faults << QStringLiteral("no name: ") + describe(node);
        else if (looksLikeSymbol(name))
            out.faults << QStringLiteral("a symbol's name \"%1\": ").arg(name) + describe(node);
        else
            ++out.names[name];
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), out, depth + 1);
}

Walk walkWindow(QWidget* window)
{
    QCoreApplication::processEvents();
    Walk out;
    walk(QAccessible::queryAccessibleInterface(window), out);
    return out;
}

// No fault, and no two controls of the window called the same.
bool named(const Walk& w, const char* where)
{
    QStringList faults = w.faults;
    for (auto it = w.names.cbegin(); it != w.names.cend(); ++it)
        if (it.value() > 1)
            faults << QStringLiteral("%1 controls called \"%2\"").arg(it.value()).arg(it.key());
    if (w.focusable == 0)
        faults << QStringLiteral("nothing focusable found");
    if (!faults.isEmpty())
        qWarning("%s:\n  %s", where, qPrintable(faults.join(QStringLiteral("\n  "))));
    return faults.isEmpty();
}

} // namespace

class AccessibleNamesTests : public QObject {
    Q_OBJECT
private slots:
    void everyControlOfTheThreeWindowsHasAName()
    {
        bool allNamed = true;
        shelltest::Shell shell;
        const QString songs = shell.makeFolder(QStringLiteral("Songs"));
        showtest::writeFiveSongs(songs);
        shell.defaults->setString(QStringLiteral("songsFolder"), songs);
        TressomApp& app = shell.start();
        QWidget* window = app.mainWindow();
        window->resize(1280, 900);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ZelkModel& model = app.model();
        QTRY_COMPARE_WITH_TIMEOUT(model.songs().size(), size_t(5), 20000);
        auto* library = qobject_cast<LibraryPane*>(app.contentView()->libraryPane());
        QVERIFY(library);
        QTRY_COMPARE(library->rows().size(), 5);

        // With an empty running order, then with the five songs, their rows live and not.
        allNamed = named(walkWindow(window), "main window, empty running order") && allNamed;
        for (LibraryRow* row : library->rows())
            QTest::mouseClick(row->addButton(), Qt::LeftButton);
        QTRY_COMPARE(model.items().size(), size_t(5));
        RunningOrderList* list = app.contentView()->runningOrderPane()->list();
        QTRY_COMPARE(list->rowSlots().size(), 5);
        allNamed = named(walkWindow(window), "main window, rows not yet live") && allNamed;
        for (RowSlot* slot : list->rowSlots())
            slot->row()->markLive(true);
        allNamed = named(walkWindow(window), "main window, live rows") && allNamed;

        // A row says its place, its song and its key; its controls say whose they are.
        const std::vector<SetItem>& items = model.items();
        QCOMPARE(items[4].song.title, QStringLiteral("Night Drive"));
        RunningRow* nightDrive = list->rowSlots()[4]->row();
        QCOMPARE(nightDrive->accessibleName(), QStringLiteral("5 of 5: Night Drive, Dmin"));
        QCOMPARE(nightDrive->transpose()->plusButton()->accessibleName(), QStringLiteral("Transpose Night Drive up"));
        QCOMPARE(nightDrive->transpose()->minusButton()->accessibleName(), QStringLiteral("Transpose Night Drive down"));
        QCOMPARE(nightDrive->removeButton()->accessibleName(), QStringLiteral("Remove Night Drive"));
        QCOMPARE(app.contentView()->header()->songsChip()->browseButton()->accessibleName(), QStringLiteral("Browse for the songs folder"));
        QTest::mouseClick(nightDrive->transpose()->plusButton(), Qt::LeftButton);
        QTRY_COMPARE(nightDrive->accessibleName(), QStringLiteral("5 of 5: Night Drive, Ebmin"));

        // Set Up, page by page.
        auto* setUp = qobject_cast<SetupReviewView*>(app.windows().open(QStringLiteral("setupReview")));
        QVERIFY(setUp);
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        QTRY_VERIFY_WITH_TIMEOUT(!model.preparingReturns(), 20000);
        for (int page = 0; page < setUp->picker()->count(); ++page) {
            setUp->picker()->segment(page)->click();
            QTest::qWait(50);
            for (RunningRow* row : setUp->findChildren<RunningRow*>())
                row->markLive(true);
            allNamed = named(walkWindow(setUp), qPrintable(QStringLiteral("Set Up, page %1").arg(setUp->picker()->segment(page)->text()))) && allNamed;
        }
        setUp->close();

        // The section editor of a song.
        nightDrive->openSections();
        QPointer<QDialog> sheet = qobject_cast<QDialog*>(nightDrive->openSheet());
        QVERIFY(sheet);
        auto* editor = sheet->findChild<SectionArrangeView*>();
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_VERIFY_WITH_TIMEOUT(editor->loaded(), 20000);
        allNamed = named(walkWindow(sheet), "section editor") && allNamed;
        sheet->close();
        QVERIFY2(allNamed, "every control that takes the keyboard has a name of its own (the faults are listed above)");
    }
};

TRESSOM_VIEW_TEST(AccessibleNamesTests)

#include "AccessibleNamesTests.moc"
