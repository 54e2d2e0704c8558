// Live's palette and note names, the AbleSet colours, and how song titles are composed.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "ui/AbletonPalette.h"
#include "ui/SongTitleText.h"
#include "ui/TagStyle.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QTest>

using ViewTests::rgb;
using ViewTests::sameColor;

namespace {

// Checks the fixed colour tables, the note names and the runs of text that make up a song title.
// Most tests feed rows of input to a static function and compare the result. The palette's window
// colour decides between the light and dark variants, so this helper copies the application's
// palette and changes that one role. Title runs are built by styledText and then joined as HTML or
// as plain text.
QPalette paletteWithWindow(const QColor& window)
{
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, window);
    return p;
}

// The tag colour expected on a dark window; lightTag is its counterpart on a light one.
const QColor darkTag = rgb(0.5, 0.76, 1.0);
const QColor lightTag = rgb(0.16, 0.52, 0.88);

} // namespace

class PaletteAndTextTests : public QObject {
    Q_OBJECT
private slots:
    void paletteColorByIndex_data()
    {
        // The ends differ: an index past 69 keeps the last colour, while a negative one gives
        // gray.
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("first") << 0 << QColor(0xFD, 0x95, 0xA7);
        QTest::newRow("white") << 13 << QColor(0xFF, 0xFF, 0xFF);
        QTest::newRow("last") << 69 << QColor(0x3C, 0x3C, 0x3C);
        QTest::newRow("one past the end") << 70 << QColor(0x3C, 0x3C, 0x3C);
        QTest::newRow("far past the end") << 100 << QColor(0x3C, 0x3C, 0x3C);
        QTest::newRow("negative") << -1 << QColor(Qt::gray);
    }
    void paletteColorByIndex()
    {
        QFETCH(int, index);
        QFETCH(QColor, expected);
        QVERIFY2(sameColor(AbletonPalette::color(index), expected), qPrintable(AbletonPalette::color(index).name()));
    }

    void paletteHasSeventyUpperCaseEntries()
    {
        const QStringList& all = AbletonPalette::hexColors();
        QCOMPARE(all.size(), 70);
        for (const QString& entry : all)
            QCOMPARE(entry, entry.toUpper());
    }

    void colorFromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gives");
        QTest::newRow("with hash") << "#FD95A7" << true;
        QTest::newRow("bare") << "FD95A7" << true;
        // Blanks and tabs around the text are dropped, but a line break, further down, is refused.
        QTest::newRow("blank, lower case, tab") << " #fd95a7\t" << true;
        QTest::newRow("five digits") << "FD95A" << false;
        QTest::newRow("seven digits") << "FD95A71" << false;
        QTest::newRow("not hex") << "FD95AG" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("two hashes") << "##FD95A7" << false;
        QTest::newRow("line break") << "FD95A7\n" << false;
        // Six characters long, so a length check would let it pass, and a number parser may accept
        // the sign; each character has to be a hex digit.
        QTest::newRow("sign") << "+D95A7" << false;
    }
    void colorFromHex()
    {
        QFETCH(QString, text);
        QFETCH(bool, gives);
        const auto color = AbletonPalette::colorFromHex(text);
        QCOMPARE(color.has_value(), gives);
        if (gives)
            QVERIFY(sameColor(*color, QColor(0xFD, 0x95, 0xA7)));
    }

    void noteNames_data()
    {
        QTest::addColumn<int>("note");
        QTest::addColumn<QString>("name");
        // The octave is note / 12 - 2 and the remainder picks the name: 127 is 10 * 12 + 7, which
        // gives G and 10 - 2 = 8.
        QTest::newRow("0") << 0 << "C-2";
        QTest::newRow("36") << 36 << "C1";
        QTest::newRow("59") << 59 << "B2";
        QTest::newRow("60") << 60 << "C3";
        QTest::newRow("61") << 61 << "C#3";
        QTest::newRow("127") << 127 << "G8";
    }
    void noteNames()
    {
        QFETCH(int, note);
        QFETCH(QString, name);
        QCOMPARE(AbletonPalette::noteName(note), name);
    }

    void ableSetColorsAreExactNames()
    {
        QCOMPARE(TagStyle::ableSetColors().size(), 18);
        QCOMPARE(TagStyle::colorOrder().size(), 18);
        QCOMPARE(TagStyle::colorOrder().last(), QStringLiteral("gray"));
        // Every name in the order must have a colour, since the two lists are kept apart and a
        // name missing from one would leave a gap.
        for (const QString& name : TagStyle::colorOrder())
            QVERIFY2(TagStyle::color(name).has_value(), qPrintable(name));
        // Lookup is by exact case, so "Red" finds nothing although "red" is a colour.
        QVERIFY(!TagStyle::color(QStringLiteral("Red")));
        QVERIFY(sameColor(*TagStyle::color(QStringLiteral("rose")), QColor(0xF4, 0x3F, 0x5E)));
    }

    void styledTitleRuns_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("tags");
        // A marker is needed because a null colour and an unknown name are different inputs, even
        // though neither gives a dot.
        QTest::addColumn<QString>("colorName"); // "-" for none
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("dot");
        // The runs come in a fixed order: title, dot if the colour is known, then all tags as one
        // run with a blank before each "#".
        QTest::newRow("tags, no colour") << "Intro" << QStringList { "live", "acoustic" } << "-"
                                         << QStringList { "Intro", " #live #acoustic" } << false;
        QTest::newRow("known colour") << "Intro" << QStringList {} << "red" << QStringList { "Intro", " \u25CF" } << true;
        QTest::newRow("capitalised colour") << "Intro" << QStringList { "a" } << "Red" << QStringList { "Intro", " #a" } << false;
        QTest::newRow("colour with a blank") << "Intro" << QStringList {} << " red" << QStringList { "Intro" } << false;
        QTest::newRow("unknown colour") << "Intro" << QStringList {} << "brown" << QStringList { "Intro" } << false;
        // The title run is there even when empty, so the first run can be read without checking
        // for one.
        QTest::newRow("empty title") << "" << QStringList { "live" } << "-" << QStringList { "", " #live" } << false;
        QTest::newRow("empty tag") << "X" << QStringList { "", "b" } << "-" << QStringList { "X", " # #b" } << false;
    }
    void styledTitleRuns()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, tags);
        QFETCH(QString, colorName);
        QFETCH(QStringList, texts);
        QFETCH(bool, dot);
        const QPalette light = paletteWithWindow(QColor(236, 236, 236));
        const auto runs = SongTitleText::styledText(
            title, tags, colorName == "-" ? std::nullopt : std::optional<QString>(colorName), light);
        QStringList got;
        for (const auto& run : runs)
            got << run.text;
        QCOMPARE(got, texts);
        // The title carries no colour of its own, which leaves it to whatever draws it; only the
        // dot and the tags set one.
        QVERIFY(!runs.first().color);
        if (dot)
            QVERIFY(sameColor(*runs.at(1).color, QColor(0xEF, 0x44, 0x44)));
        if (!tags.isEmpty())
            QVERIFY(sameColor(*runs.last().color, lightTag));
    }

    void tagColourFollowsThePalette()
    {
        // The application's palette is shared by all tests in the program, and paletteWithWindow
        // copies from it, so it is kept here and put back after the last check.
        const QPalette saved = QApplication::palette();
        QApplication::setPalette(paletteWithWindow(QColor(30, 30, 30)));
        auto runs = SongTitleText::styledText("Intro", { "live" }, std::nullopt, QApplication::palette());
        QVERIFY(sameColor(*runs.last().color, darkTag));
        QApplication::setPalette(paletteWithWindow(QColor(240, 240, 240)));
        runs = SongTitleText::styledText("Intro", { "live" }, std::nullopt, QApplication::palette());
        QVERIFY(sameColor(*runs.last().color, lightTag));
        QApplication::setPalette(saved);
    }

    void htmlFormEscapesEveryRun()
    {
        // The title and the tag both hold markup, so a run added without escaping would show up as
        // a real tag in the HTML. Plain text must give the same characters back unescaped.
        const auto runs = SongTitleText::styledText("<b>Bold</b> & Co", { "<i>" }, QStringLiteral("red"), QPalette());
        const QString html = SongTitleText::toHtml(runs);
        QVERIFY(!html.contains("<b>"));
        QVERIFY(!html.contains("<i>"));
        QVERIFY(html.contains("&lt;b&gt;Bold&lt;/b&gt; &amp; Co"));
        QCOMPARE(SongTitleText::plainText(runs), QStringLiteral("<b>Bold</b> & Co \u25CF #<i>"));
    }

    void hierarchicalTextColours()
    {
        QPalette p;
        p.setColor(QPalette::WindowText, Qt::black);
        // The tolerance is a little more than one step of an 8-bit alpha, 1 / 255 = 0.0039, so
        // rounding to such a step still passes.
        QVERIFY(qAbs(TextStyles::secondary(p).alphaF() - 0.55) < 0.005);
        QVERIFY(qAbs(TextStyles::tertiary(p).alphaF() - 0.3) < 0.005);
        // Darkness is judged by the window colour: 40 counts as dark and 200 as light, with the
        // other roles the same in both.
        QVERIFY(TextStyles::isDark(paletteWithWindow(QColor(40, 40, 40))));
        QVERIFY(!TextStyles::isDark(paletteWithWindow(QColor(200, 200, 200))));
    }
};

TRESSOM_VIEW_TEST(PaletteAndTextTests)

#include "PaletteAndTextTests.moc"
