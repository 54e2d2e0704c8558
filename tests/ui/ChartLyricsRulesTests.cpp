// The chart lyrics sheet's rules over plain values, and the chart file chooser's request.
#include "ViewTestMain.h"

#include "ui/chart/ChartFileChooser.h"
#include "ui/chart/ChartLyricsSheet.h"

#include <QTest>

using LoopLyrics = TemplateSongBuilder::LoopLyrics;
using Content = LoopLyrics::ChartContent;
using LaneChoice = ChartLyricsSheet::LaneChoice;

namespace {

// Stands in for an earlier import that is opened again. `chart` is optional because a stored empty
// text and no stored text lead to different results in `initialBody`; tests that look only at
// lanes or titles keep the default. The chart-wide content is `Content::lyrics` whatever the lanes
// hold, so a test that cares about content must set it per lane.
LoopLyrics reopened(std::vector<std::pair<QString, Content>> lanes, QString title = QStringLiteral("Old"),
    std::optional<QString> chart = QStringLiteral("[G]old"))
{
    std::vector<LoopLyrics::ChartLane> chartLanes;
    for (auto& [name, content] : lanes)
        chartLanes.emplace_back(name, content);
    return LoopLyrics(chart, title, Content::lyrics, chartLanes, std::nullopt);
}

// Keeps the order of the lanes, so one comparison checks both which lanes came out and how they
// are sorted.
QStringList names(const std::vector<LoopLyrics::ChartLane>& lanes)
{
    QStringList out;
    for (const auto& lane : lanes)
        out << lane.name;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` fills the table for the slot
// of the same name without the ending, which then runs once per row, so the two must be renamed
// together. The sheet's rules are called as static functions, and no sheet is built here.
class ChartLyricsRulesTests : public QObject {
    Q_OBJECT
private slots:
    void suggestedLane_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suggestion");
        QTest::newRow("no chords") << "{Verse}\nAmazing grace" << "Lyrics";
        // The markers leave no token at all, so the text counts as having no chords. If they were
        // counted, there would be two tokens without a letter chord, and that gives "Numbers", as
        // the lower case row shows.
        QTest::newRow("only markers") << "[>]Amazing [<]grace" << "Lyrics";
        // Letter chords must be more than half of the tokens: G and C are two of three. In the
        // next row they are two of four, which is not more than half, so "Numbers" wins.
        QTest::newRow("G C 4: more than half letters") << "[G]a [C]b [4]c" << "Chords";
        QTest::newRow("G C 1 4: exactly half") << "[G]a [C]b [1]c [4]d" << "Numbers";
        // Both still count as tokens, but neither as a letter chord: none of two.
        QTest::newRow("lower case is no letter chord") << "[g]a [c]b" << "Numbers";
        // Without the markers the tokens are G, 1 and C, two letters of three. With them it would
        // be two of five, and the suggestion would turn to "Numbers".
        QTest::newRow("markers do not count as tokens") << "[>][G]a [<][1]b [C]c" << "Chords";
    }
    void suggestedLane()
    {
        QFETCH(QString, text);
        QFETCH(QString, suggestion);
        QCOMPARE(ChartLyricsSheet::suggestedLane(text), suggestion);
    }

    void lyricsLanesAreTheOnesWithoutChordsOrNumbers()
    {
        // The rule works by exclusion: a free name such as "Lead Vox" passes because its key
        // speaks of neither chords nor numbers. "Band NUMBERS" shows that the word also counts
        // inside a longer name, in capitals and without the "+LYRICS" tag.
        QVERIFY(ChartLyricsSheet::isLyricsLane("Lead Vox +LYRICS"));
        QVERIFY(ChartLyricsSheet::isLyricsLane("LYRICS [EN] +LYRICS"));
        QVERIFY(!ChartLyricsSheet::isLyricsLane("Chords +LYRICS"));
        QVERIFY(!ChartLyricsSheet::isLyricsLane("Band NUMBERS"));
        // The bracketed part is no part of the key.
        QVERIFY(ChartLyricsSheet::isLyricsLane("Vox [chords] +LYRICS"));
    }

    void defaultChoice_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("created");
        QTest::newRow("no lanes: the suggestion is made") << QStringList {} << "[G]a [C]b" << QStringList {}
                                                         << QStringList { "Chords" };
        // The text has no chords, so the suggestion is "Lyrics", which no lane here is named
        // after. "Chords +LYRICS" is passed over although it comes first.
        QTest::newRow("lyrics goes to the first lane that is neither chords nor numbers")
            << QStringList { "Chords +LYRICS", "Lead Vox +LYRICS" } << "plain words" << QStringList { "Lead Vox +LYRICS" }
            << QStringList {};
        // A match by name beats position: "Lead Vox +LYRICS" is first in the list but is not
        // taken.
        QTest::newRow("the lane that names the suggestion wins")
            << QStringList { "Lead Vox +LYRICS", "Chords +LYRICS" } << "[G]a [C]b" << QStringList { "Chords +LYRICS" }
            << QStringList {};
        // Even without a lyrics lane an existing lane is checked; a new one is made by default
        // only when the list is empty.
        QTest::newRow("nothing fits: the first lane") << QStringList { "Chords +LYRICS", "Numbers +LYRICS" }
                                                      << "plain words" << QStringList { "Chords +LYRICS" } << QStringList {};
    }
    void defaultChoice()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, body);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, created);
        const LaneChoice choice = ChartLyricsSheet::defaultChoice(std::nullopt, existing, body);
        // Both halves of the choice are compared in every row, so a row that expects a checked
        // lane also proves that no new one is created beside it.
        QCOMPARE(choice.selectedTracks, QSet<QString>(selected.begin(), selected.end()));
        QCOMPARE(choice.newLanes, QSet<QString>(created.begin(), created.end()));
    }

    void reopenedImportChecksItsLanesAgainByKey()
    {
        const LoopLyrics editing = reopened({ { "Lyrics", Content::lyrics }, { "Horns", Content::both } });
        // The text "[G]x" alone would suggest "Chords", yet that name is in neither result: the
        // lanes of the re-opened import take the place of the suggestion. "Lyrics" finds "Lyrics
        // +LYRICS" in the set and is checked there, while "Horns" finds nothing and has to be made
        // again.
        const LaneChoice choice = ChartLyricsSheet::defaultChoice(editing, { "Lyrics +LYRICS" }, "[G]x");
        QCOMPARE(choice.selectedTracks, (QSet<QString> { "Lyrics +LYRICS" }));
        QCOMPARE(choice.newLanes, (QSet<QString> { "Horns" }));
        // It adds to what was checked while the lanes were read.
        const LaneChoice kept = ChartLyricsSheet::defaultChoice(editing, { "Lyrics +LYRICS" }, "[G]x",
            LaneChoice { {}, { "Numbers" } });
        QCOMPARE(kept.newLanes, (QSet<QString> { "Horns", "Numbers" }));
    }

    void aNewLaneTheSetTurnsOutToHaveIsDropped()
    {
        // Checked while reading; its row is then disabled and could not be unchecked.
        const LaneChoice choice = ChartLyricsSheet::defaultChoice(std::nullopt, { "Lyrics +LYRICS" }, "words",
            LaneChoice { {}, { "Lyrics", "Numbers" } });
        QCOMPARE(choice.newLanes, (QSet<QString> { "Numbers" }));
        // The chart does not lose its lyrics lane when the new one is dropped, since the set's own
        // lane is checked.
        QCOMPARE(choice.selectedTracks, (QSet<QString> { "Lyrics +LYRICS" }));
    }

    void newLaneChoicesKeepAReopenedLaneUntilTheSetHasIt()
    {
        // The third lane differs from "Horns" only in case, bracketed part and tag, so both have
        // the same key. The list must offer it once, in the first spelling.
        const LoopLyrics editing = reopened({ { "Lyrics", Content::lyrics }, { "Horns", Content::both },
            { "HORNS [x] +lyrics", Content::both } });
        QCOMPARE(ChartLyricsSheet::newLaneChoices(std::nullopt, {}), (QStringList { "Lyrics", "Chords", "Numbers" }));
        // The three fixed names stay in the list even when the set has such a lane, here "Lyrics".
        // Only the extra names of a re-opened import go once the set has them.
        QCOMPARE(ChartLyricsSheet::newLaneChoices(editing, { "Lyrics +LYRICS" }),
            (QStringList { "Lyrics", "Chords", "Numbers", "Horns" }));
        QCOMPARE(ChartLyricsSheet::newLaneChoices(editing, { "Horns +LYRICS" }),
            (QStringList { "Lyrics", "Chords", "Numbers" }));
    }

    void newLaneHelp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("help");
        QTest::newRow("lyrics") << "Lyrics" << "Lyrics only, chords are stripped. Made in the set as “Lyrics +LYRICS”.";
        QTest::newRow("chords") << "Chords"
                                << "Letter chords kept inline (e.g. [G], [F#m]). Made in the set as “Chords +LYRICS”.";
        QTest::newRow("numbers")
            << "Numbers" << "Nashville number chords kept inline (e.g. [1], [4/1]). Made in the set as “Numbers +LYRICS”.";
        // The name is trimmed before the tag is added. A name of one's own gets no sentence about
        // chords, only the name of the track to be made.
        QTest::newRow("own name") << " Horns " << "Made in the set as “Horns +LYRICS”.";
        // The tag is recognised in any case, so it is not added twice and keeps its spelling.
        QTest::newRow("own name already tagged") << "Horns +lyrics" << "Made in the set as “Horns +lyrics”.";
    }
    void newLaneHelp()
    {
        QFETCH(QString, name);
        QFETCH(QString, help);
        QCOMPARE(ChartLyricsSheet::newLaneHelp(name), help);
        QCOMPARE(ChartLyricsSheet::existingLaneHelp("Lyrics"), "A “Lyrics” lane already exists. Check it above.");
    }

    void theFirstSpellingOfALaneWins()
    {
        // Each inner list is one set. "LYRICS [EN] +LYRICS" has the key of the first set's "Lyrics
        // +LYRICS" and is dropped, "Lead Vox +LYRICS" is new and goes to the end, and the empty
        // list adds nothing.
        QCOMPARE(ChartLyricsSheet::mergedLaneNames({ { "Lyrics +LYRICS", "Chords +LYRICS" },
                     { "LYRICS [EN] +LYRICS", "Lead Vox +LYRICS" }, {} }),
            (QStringList { "Lyrics +LYRICS", "Chords +LYRICS", "Lead Vox +LYRICS" }));
    }

    void importPutsExistingLanesFirstEachInListOrder()
    {
        ChartLyricsSheet::ImportInput input;
        input.bodyText = "[G]Amazing grace \n";
        input.title = "T";
        input.existing = { "Lead Vox +LYRICS", "Chords +LYRICS" };
        // Sets have no order: the lists decide it.
        input.selectedTracks = { "Chords +LYRICS", "Lead Vox +LYRICS", "Gone +LYRICS" };
        input.newLanes = { "Numbers", "Lyrics" };
        const LoopLyrics result = ChartLyricsSheet::importResult(input);
        // "Gone +LYRICS" is checked but not in `existing`, so it yields no lane. "Lyrics" comes
        // before "Numbers" as in `newLaneChoices`, not as written above.
        QCOMPARE(names(result.chartLanes),
            (QStringList { "Lead Vox +LYRICS", "Chords +LYRICS", "Lyrics", "Numbers" }));
        QCOMPARE(result.chartLanes[0].content, Content::lyrics);
        QCOMPARE(result.chartLanes[1].content, Content::both);
        QCOMPARE(result.chartLanes[3].content, Content::both);
        // The chart-wide content equals that of the first lane, here and in the re-opened case
        // below, where it is `chords`.
        QCOMPARE(result.chartContent, Content::lyrics);
        // The text is handed over untrimmed, with its trailing blank and line break.
        QCOMPARE(result.chart, std::optional<QString>("[G]Amazing grace \n"));
        QCOMPARE(result.chartSource, std::nullopt);
        QCOMPARE(result.title, "T");
        QVERIFY(result.song.isEmpty() && result.arrangement.isEmpty() && result.sections.empty());
        QSet<QUuid> ids;
        for (const auto& lane : result.chartLanes)
            ids.insert(lane.id);
        // The set would be smaller than four if two lanes shared an id.
        QCOMPARE(ids.size(), 4);
    }

    void aReopenedLaneKeepsItsContentUnderANewId()
    {
        const LoopLyrics editing = reopened({ { "Chords", Content::chords }, { "Horns", Content::lyrics } });
        ChartLyricsSheet::ImportInput input;
        input.bodyText = "x";
        input.editing = editing;
        input.existing = { "CHORDS [band] +LYRICS" };
        input.selectedTracks = { "CHORDS [band] +LYRICS" };
        input.newLanes = { "Horns" };
        input.sourcePath = "/charts/My Song.pdf";
        const LoopLyrics result = ChartLyricsSheet::importResult(input);
        QCOMPARE(names(result.chartLanes), (QStringList { "CHORDS [band] +LYRICS", "Horns" }));
        // The re-opened "Chords" is found by key although the set spells it otherwise. A fresh
        // chords lane gets `both`, as in the test above, so `chords` can only come from the
        // earlier import. The name, in contrast, is the set's.
        QCOMPARE(result.chartLanes[0].content, Content::chords);
        QCOMPARE(result.chartLanes[1].content, Content::lyrics);
        QCOMPARE(result.chartContent, Content::chords);
        QVERIFY(result.chartLanes[0].id != editing.chartLanes[0].id);
        QCOMPARE(result.chartSource, std::optional<QString>("/charts/My Song.pdf"));
    }

    void importTitle_data()
    {
        QTest::addColumn<QString>("chartTitle"); // "~": none
        QTest::addColumn<bool>("hasEditing");
        QTest::addColumn<QString>("editingTitle");
        QTest::addColumn<QString>("source"); // "": none
        QTest::addColumn<QString>("title");
        QTest::newRow("the chart's own, trimmed") << "  Grace " << true << "Old" << "/a/b.pdf" << "Grace";
        QTest::newRow("blank falls back to the re-opened title") << "   " << true << "Old" << "/a/b.pdf" << "Old";
        // An empty title that was stored counts as a title: the fallback stops there and does not
        // go on to the file name, which would give "b".
        QTest::newRow("an empty re-opened title stays empty") << "~" << true << "" << "/a/b.pdf" << "";
        QTest::newRow("nothing at all") << "~" << false << "" << "" << "Chart";
        QTest::newRow("the file name") << "~" << false << "" << "/a/My Song.pdf" << "My Song";
        // Only the last suffix is cut. The chart's own title is present but empty here, and is
        // passed over like a blank one.
        QTest::newRow("inner dots kept") << "" << false << "" << "/a/My.Song.pdf" << "My.Song";
    }
    void importTitle()
    {
        QFETCH(QString, chartTitle);
        QFETCH(bool, hasEditing);
        QFETCH(QString, editingTitle);
        QFETCH(QString, source);
        QFETCH(QString, title);
        // The table holds plain strings, so "~" marks a missing title; the empty string is needed
        // for a title that is there but empty.
        const std::optional<QString> own = chartTitle == "~" ? std::nullopt : std::optional(chartTitle);
        const std::optional<LoopLyrics> editing = hasEditing ? std::optional(reopened({}, editingTitle)) : std::nullopt;
        const std::optional<QString> path = source.isEmpty() ? std::nullopt : std::optional(source);
        QCOMPARE(ChartLyricsSheet::importTitle(own, editing, path), title);
    }

    void theEditorStartsFromAReopenedTextEvenWhenEmpty()
    {
        ParsedChart chart;
        chart.body = "[G]body";
        QCOMPARE(ChartLyricsSheet::initialBody(chart, std::nullopt), "[G]body");
        // An emptied text must not be filled again from the parsed chart. Only a missing text
        // falls back to the body.
        QCOMPARE(ChartLyricsSheet::initialBody(chart, reopened({}, "T", QString(""))), "");
        QCOMPARE(ChartLyricsSheet::initialBody(chart, reopened({}, "T", std::nullopt)), "[G]body");
    }

    void importNeedsTextAndALane()
    {
        // Blanks, tabs and line breaks do not count as text. For the lanes, one entry in either
        // set is enough.
        QVERIFY(!ChartLyricsSheet::canImport(" \n\t", { "Lyrics" }, {}));
        QVERIFY(!ChartLyricsSheet::canImport("words", {}, {}));
        QVERIFY(ChartLyricsSheet::canImport("words", {}, { "Lyrics" }));
        QVERIFY(ChartLyricsSheet::canImport("words", { "Vox +LYRICS" }, {}));
    }

    void songInfoShowsOnlyWithSomethingToSet()
    {
        ParsedChart chart;
        QVERIFY(!ChartLyricsSheet::showsSongInfo(chart, true, true));
        chart.key = "G";
        // A key is worth showing only when the last flag allows it to be set; the tempo below
        // needs no such flag. With the second flag off, nothing is shown whatever the chart holds.
        QVERIFY(!ChartLyricsSheet::showsSongInfo(chart, true, false));
        QVERIFY(ChartLyricsSheet::showsSongInfo(chart, true, true));
        chart.bpm = 72;
        QVERIFY(ChartLyricsSheet::showsSongInfo(chart, true, false));
        QVERIFY(!ChartLyricsSheet::showsSongInfo(chart, false, true));
        QCOMPARE(ChartLyricsSheet::songInfoLabel(true), "Set the loop's tempo, time & key from the chart");
        QCOMPARE(ChartLyricsSheet::songInfoLabel(false), "Set the loop's tempo & time from the chart");
    }

    void pickFileAsksForOneChartFile()
    {
        std::optional<ChartImporter::FilePanelRequest> asked;
        const auto choose = [&asked](const ChartImporter::FilePanelRequest& request) -> std::optional<QString> {
            asked = request;
            return QStringLiteral("/charts/a.pdf");
        };
        QCOMPARE(ChartImporter::pickFile(choose), std::optional<QString>("/charts/a.pdf"));
        QVERIFY(asked);
        QCOMPARE(asked->message, "Choose a chart PDF (SongSelect / MultiTracks Chart Pro) or a text chart.");
        QVERIFY(asked->canChooseFiles && !asked->canChooseDirectories && !asked->allowsMultipleSelection);
        QCOMPARE(asked->contentTypes, (QStringList { "application/pdf", "text/plain" }));
        // Only the first two extensions and their order are fixed; more may follow.
        QCOMPARE(asked->extensions.mid(0, 2), (QStringList { "pdf", "txt" }));

        // A chooser that returns nothing stands for a cancelled panel, and the empty result must
        // come through unchanged.
        const auto cancel = [](const ChartImporter::FilePanelRequest&) -> std::optional<QString> { return std::nullopt; };
        QCOMPARE(ChartImporter::pickFile(cancel), std::nullopt);
    }
};

TRESSOM_VIEW_TEST(ChartLyricsRulesTests)

#include "ChartLyricsRulesTests.moc"
