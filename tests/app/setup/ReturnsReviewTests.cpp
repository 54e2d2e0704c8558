// The Returns page's rules without widgets: output choices, songs and their returns, final
// returns' letters and colours, the routing choices of merged and per-song track rows, the final
// returns editor and the track colour chain. Lists are set through the model's setters.
#include "SetupFixture.h"
#include "ViewTestMain.h"

#include "setup/ReturnsReview.h"
#include "merger/SongReaders.h"
#include "ui/AbletonPalette.h"

#include <QTest>

using namespace setuptest;
using Direct = ALSMerger::ReturnPlan::Direct;

namespace {

// Songs 0 and 2 have a track Bass, song 1 "Bass [noshift]"; every song rides return 0 into A;
// B plays to Ext. Out 3/4.
struct ThreeBasses {
    // The harness must stay declared before the review: members are built in declaration order and
    // destroyed in reverse, so the model exists before the review is built on it and outlives it.
    Harness h;
    ReturnsReview review { h.m() };
    ZelkModel::FinalReturn a = finalReturn(QStringLiteral("Reverb"));
    ZelkModel::FinalReturn b = finalReturn(QStringLiteral("Delay"), QStringLiteral("AudioOut/External/S1"), QStringLiteral("Ext. Out 3/4"));

    ThreeBasses()
    {
        // The final returns go in first because the song returns below refer to them by id. Their
        // position in this list decides the letter, so a shows as A and b as B.
        h.m().setFinalReturns({ a, b });
        h.m().setSongReturnRows({ songReturn(0, 0, QStringLiteral("A-Reverb"), a.id), songReturn(1, 0, QStringLiteral("A-Reverb"), a.id),
            songReturn(2, 0, QStringLiteral("A-Reverb"), a.id) });
        // Drums is the control row that a choice on Bass must leave alone. It sits at index 1 of
        // the track rows, and a test reads it there by number.
        auto drums = track(0, QStringLiteral("Drums"));
        // The Bass rows stand in song order, so basses()[n] is the track of song n, and index 1 is
        // the tagged one.
        h.m().setSongTrackRows({ track(0, QStringLiteral("Bass")), drums, track(1, QStringLiteral("Bass [noshift]")), track(2, QStringLiteral("Bass")) });
    }
    // Returns copies of the Bass rows as they are now, so call it again after an action to see its
    // effect. The prefix match also takes in "Bass [noshift]", and the order of the model's rows
    // is kept.
    std::vector<ZelkModel::SongTrackRow> basses() const
    {
        std::vector<ZelkModel::SongTrackRow> out;
        for (const auto& row : h.model->songTrackRows())
            if (row.trackName.startsWith(QStringLiteral("Bass")))
                out.push_back(row);
        return out;
    }
};

} // namespace

// Qt Test runs the private slots one by one as test functions. Each slot builds its own harness,
// so no lists or stored defaults are shared through the class and the slots do not depend on their
// order.
class ReturnsReviewTests : public QObject {
    Q_OBJECT
private slots:
    // A target is identified by its output string and not by its label. Both song returns below
    // play to S4 under different labels, and the choice keeps the label met first, "Ext. Out
    // 9/10".
    void outputChoicesKeepEveryTargetOnce()
    {
        Harness h;
        ReturnsReview review(h.m());
        // With no hardware outputs counted, the external choice can come only from a song return
        // that already plays there, so a target the device does not offer still stays in the list.
        h.m().setOutputCount(0);
        const auto a = finalReturn(QStringLiteral("Reverb"));
        h.m().setFinalReturns({ a });
        h.m().setSongReturnRows({ songReturn(0, 0, QStringLiteral("Far"), a.id, QStringLiteral("AudioOut/External/S4"), QStringLiteral("Ext. Out 9/10")),
            songReturn(1, 0, QStringLiteral("Far"), a.id, QStringLiteral("AudioOut/External/S4"), QStringLiteral("Outboard")) });
        const auto choices = review.outputChoices();
        QCOMPARE(choices.size(), size_t(2));
        QCOMPARE(choices[0], (ReturnsReview::OutputChoice { QStringLiteral("AudioOut/Main"), QStringLiteral("Main") }));
        QCOMPARE(choices[1], (ReturnsReview::OutputChoice { QStringLiteral("AudioOut/External/S4"), QStringLiteral("Ext. Out 9/10") }));

        // Indexes count from zero: stereo(5) is outputs 11/12 and mono(1) is "Ext. Out 2". Four
        // outputs give two pairs and four single outputs. The click's pair lies beyond them and is
        // appended because it is in use, while the guide's output is already listed and is not
        // repeated.
        h.m().setOutputCount(4);
        h.m().setClickOutput(AudioOutput::stereo(5));
        h.m().setGuideOutput(AudioOutput::mono(1));
        QStringList labels;
        for (const AudioOutput& output : review.outputPickerChoices())
            labels << output.label();
        QCOMPARE(labels, QStringList({ "Main", "Ext. Out 1/2", "Ext. Out 3/4", "Ext. Out 1", "Ext. Out 2", "Ext. Out 3", "Ext. Out 4", "Ext. Out 11/12" }));
        // Choices made through the review are also written to the defaults as short codes. "m3"
        // holds the zero-based index, so it stands for the mono output labelled "Ext. Out 4".
        review.setClickOutput(AudioOutput::mono(3));
        review.setGuideOutput(AudioOutput::main());
        QCOMPARE(h.defaults->stringValue(QStringLiteral("clickOutput")), std::optional<QString>(QStringLiteral("m3")));
        QCOMPARE(h.defaults->stringValue(QStringLiteral("guideOutput")), std::optional<QString>(QStringLiteral("main")));
    }

    void songsTheirReturnsAndSummaries()
    {
        Harness h;
        ReturnsReview review(h.m());
        const auto a = finalReturn(QStringLiteral("Reverb"));
        auto b = finalReturn(QStringLiteral("Delay"));
        h.m().setFinalReturns({ a, b });
        // Song 0 gets its return with local index 2 before the one with 0, so the checks below
        // hold only if songsWithReturns sorts a song's rows by local index.
        h.m().setSongReturnRows({ songReturn(0, 2, QStringLiteral("Two"), b.id), songReturn(0, 0, QStringLiteral("Zero"), b.id),
            songReturn(1, 0, QStringLiteral("Only"), a.id) });
        auto onZeroButSilent = track(0, QStringLiteral("Keys"), 0);
        onZeroButSilent.direct = Direct::nothing;
        // Pad rides local return 2, which keeps that row in the column. Bass in song 1 points at
        // local return 5, which that song does not have, so its single return is left without a
        // rider.
        h.m().setSongTrackRows({ onZeroButSilent, track(0, QStringLiteral("Pad"), 2), track(1, QStringLiteral("Bass"), 5) });

        const auto songs = review.songsWithReturns();
        QCOMPARE(songs.size(), size_t(2));
        QCOMPARE(songs[0].rows[0].localIndex, int64_t(0));
        QCOMPARE(songs[0].rows[1].localIndex, int64_t(2));
        QCOMPARE(review.firstReturnIndex(0), std::optional<int64_t>(0));
        // A track on return 0 sent to no return does not ride it: 0 is left out of the column.
        QVERIFY(!review.songRidesFirstReturn(0));
        // With return 0 left out, one of song 0's two rows remains: "Two", ridden by Pad.
        QCOMPARE(review.shownReturnRows(0).size(), size_t(1));
        QCOMPARE(review.shownReturnRows(0)[0].name, QStringLiteral("Two"));
        // Nothing rides song 1's only return, and it is still shown.
        QCOMPARE(review.shownReturnRows(1).size(), size_t(1));

        // Both of song 0's returns feed b, and the summary names it once. The letter comes from
        // b's place in the final list, the text after the dot from its name.
        QCOMPARE(review.songFinalsSummary(0), std::optional<QString>(QStringLiteral("\u2192 B \u00B7 Delay")));
        b.name.clear();
        h.m().setFinalReturns({ a, b });
        QCOMPARE(review.songFinalsSummary(0), std::optional<QString>(QStringLiteral("\u2192 B \u00B7 (unnamed)")));
        // A song without return rows has no summary at all, which callers must tell apart from an
        // empty text.
        QCOMPARE(review.songFinalsSummary(7), std::nullopt);
        QCOMPARE(ReturnsReview::routeTracksText(1), QStringLiteral("Route 1 track\u2026"));
        QCOMPARE(ReturnsReview::routeTracksText(12), QStringLiteral("Route 12 tracks\u2026"));
    }

    // Rows merge by the normalised name: the tag is dropped however it is spelled or cased, and
    // outer spaces are trimmed. The three Vox tracks here become one row.
    void namesThatDifferOnlyByTagsMergeIntoOneRow()
    {
        Harness h;
        ReturnsReview review(h.m());
        auto first = track(0, QStringLiteral("Vox [noshift]"), 1, 5);
        h.m().setSongTrackRows({ first, track(1, QStringLiteral("Vox [NO SHIFT]"), 0, 9), track(2, QStringLiteral(" Vox"), 0, 12),
            track(2, QStringLiteral("Gtr"), 0) });
        const auto merged = review.mergedTrackRows();
        QCOMPARE(merged.size(), size_t(2));
        QCOMPARE(merged[0].trackName, QStringLiteral("Vox"));
        // A merged row is the first track's row under the cleaned name: it keeps that track's id,
        // return 1 and colour 5. Colours 9 and 12 of the later tracks are not taken over, so code
        // that uses a merged row's id is pointing at one real song track.
        QCOMPARE(merged[0].id, first.id);
        QCOMPARE(merged[0].returnLocal, int64_t(1));
        QCOMPARE(merged[0].sourceColor, int64_t(5));
    }

    void addingAndFindingFinalReturns()
    {
        Harness h;
        ReturnsReview review(h.m());
        // A new final return starts as "Return" on Main without a device, and the returned id is
        // the handle for later edits, since letters shift with position.
        const QUuid id = review.addFinalReturn();
        QCOMPARE(h.m().finalReturns().size(), size_t(1));
        QCOMPARE(h.m().finalReturns()[0].id, id);
        QCOMPARE(h.m().finalReturns()[0].name, QStringLiteral("Return"));
        QCOMPARE(h.m().finalReturns()[0].output, QStringLiteral("AudioOut/Main"));
        QCOMPARE(h.m().finalReturns()[0].outputLabel, QStringLiteral("Main"));
        QVERIFY(!h.m().finalReturns()[0].hasDevice);

        QCOMPARE(review.finalReturnForOutput(QStringLiteral("AudioOut/Main"), QStringLiteral("Main")), id);
        // No final return plays to S1 yet, so one is made and takes the output's label as its
        // name.
        const QUuid made = review.finalReturnForOutput(QStringLiteral("AudioOut/External/S1"), QStringLiteral("Ext. Out 3/4"));
        QCOMPARE(h.m().finalReturns().size(), size_t(2));
        QCOMPARE(h.m().finalReturns()[1].name, QStringLiteral("Ext. Out 3/4"));
        // The lookup compares the output string alone: a different label still finds the existing
        // return, adds nothing and does not create a duplicate.
        QCOMPARE(review.finalReturnForOutput(QStringLiteral("AudioOut/External/S1"), QStringLiteral("other")), made);
        QCOMPARE(h.m().finalReturns().size(), size_t(2));
    }

    void lettersColoursAndAnchors()
    {
        // The order matters as much as the values, because a final return takes its colour by its
        // position in the list.
        const QStringList hex = { "FC393D", "FDA43A", "FEEE4A", "44C121", "1EBEAF", "22A5EB", "8870E1", "FD42D2", "98714E", "39FDAA", "D670E2", "CB9834" };
        const auto& palette = ReturnsReview::finalReturnPalette();
        QCOMPARE(palette.size(), size_t(12));
        for (int i = 0; i < 12; ++i)
            QCOMPARE(palette[size_t(i)].name(QColor::HexRgb).mid(1).toUpper(), hex[i]);

        Harness h;
        ReturnsReview review(h.m());
        std::vector<ZelkModel::FinalReturn> finals;
        // Twenty-seven returns pass both limits: the 12 colours and the 26 letters. Index 12 wraps
        // to 12 % 12 = 0, the first colour. Index 25 is still Z, and index 26 becomes "R27",
        // counted from one.
        for (int i = 0; i < 27; ++i)
            finals.push_back(finalReturn(QStringLiteral("R") + QString::number(i)));
        h.m().setFinalReturns(finals);
        QCOMPARE(review.finalReturnColor(finals[12].id), palette[0]);
        QCOMPARE(review.finalReturnLetter(finals[26].id), QStringLiteral("R27"));
        QCOMPARE(review.finalReturnLetter(finals[25].id), QStringLiteral("Z"));
        // For an id not in the list, finalReturnColor and finalReturnLetter answer as if it were
        // the first return. Only finalReturnColorByID reports the miss with an empty value, so use
        // that one where a vanished return must be noticed.
        const QUuid unknown = QUuid::createUuid();
        QCOMPARE(review.finalReturnColor(unknown), palette[0]);
        QCOMPARE(review.finalReturnColorByID(unknown), std::nullopt);
        QCOMPARE(review.finalReturnLetter(unknown), QStringLiteral("A"));
        QCOMPARE(ReturnsReview::trackRowID(QStringLiteral("Bass")), QStringLiteral("ctk-Bass"));
        QCOMPARE(ReturnsReview::routeAnchorID(3), QStringLiteral("route-3"));
    }

    void theFinalReturnsEditor()
    {
        Harness h;
        ReturnsReview review(h.m());
        const auto a = finalReturn(QStringLiteral("Reverb"));
        const auto b = finalReturn(QStringLiteral("Keys"));
        const auto c = finalReturn(QStringLiteral("Delay"));
        h.m().setFinalReturns({ a, b, c });
        const auto fed = songReturn(0, 0, QStringLiteral("A-Reverb"), b.id);
        h.m().setSongReturnRows({ fed });
        // Three tracks ride the same song return but end in different places: rider follows it to
        // b, while the other two carry a redirect that overrides it, to a and to c.
        auto rider = track(0, QStringLiteral("Bass"), 0);
        auto redirected = track(0, QStringLiteral("Keys"), 0);
        redirected.redirectFinalID = a.id;
        auto toC = track(0, QStringLiteral("Pad"), 0);
        toC.redirectFinalID = c.id;
        h.m().setSongTrackRows({ rider, redirected, toC });

        // Fed by a song return: not removable. Redirected tracks do not block.
        QCOMPARE(review.removeTooltip(b.id), QStringLiteral("Re-assign its songs first"));
        QCOMPARE(review.removeTooltip(a.id), QStringLiteral("Remove this return"));
        // Being in use and being blocked from removal are separate questions. A redirected track
        // makes a count as used, yet the tooltip above still offers to remove it, because only
        // feeding song returns block.
        QVERIFY(review.finalReturnInUse(a.id));

        // Re-pointing the song return: its rider changes colour, the redirected track does not.
        QCOMPARE(review.finalReturnColorByID(review.effectiveFinalID(rider)), review.finalReturnColor(b.id));
        // The local rows are copies taken before this change, so the checks after it fetch the
        // tracks again by id. With the song return moved to c, nothing feeds b any more and b
        // becomes removable.
        review.setSongReturnFinal(fed.id, c.id);
        QCOMPARE(review.effectiveFinalID(*review.trackRow(rider.id)), std::optional<QUuid>(c.id));
        QCOMPARE(review.effectiveFinalID(*review.trackRow(redirected.id)), std::optional<QUuid>(a.id));
        QCOMPARE(review.removeTooltip(b.id), QStringLiteral("Remove this return"));

        // Removing A: B becomes A, C becomes B, with their colours; the redirect to A dangles.
        review.removeFinalReturn(a.id);
        // Letters and colours are not stored with a return but follow its index. Taking a out of
        // [a, b, c] leaves [b, c], so b moves from 1 to 0 and c from 2 to 1, while redirects by id
        // still find their target.
        QCOMPARE(review.finalReturnLetter(b.id), QStringLiteral("A"));
        QCOMPARE(review.finalReturnLetter(c.id), QStringLiteral("B"));
        QCOMPARE(review.finalReturnColor(b.id), ReturnsReview::finalReturnPalette()[0]);
        QCOMPARE(review.routeSummary(*review.trackRow(toC.id)).text, QStringLiteral("\u2192 B"));
        // Removing a return does not clean up the tracks redirected to it. The row keeps the old
        // id, so its status still reads as skipped while no colour can be found for it.
        const auto dangling = *review.trackRow(redirected.id);
        QCOMPARE(ReturnsReview::statusText(dangling), QStringLiteral("Skipped, straight to a return"));
        QCOMPARE(review.finalReturnColorByID(review.effectiveFinalID(dangling)), std::nullopt);
        // Falls through to the song return it rides.
        QCOMPARE(review.routeSummary(dangling).text, QStringLiteral("Reverb"));

        // The name is stored as typed, with its "A-" prefix, although the route summary drops such
        // a prefix when it shows a song return.
        review.setFinalReturnName(b.id, QStringLiteral("A-Keys"));
        QCOMPARE(h.m().finalReturns()[0].name, QStringLiteral("A-Keys"));
        // Only the output string is passed in, and the label is worked out from it. An output with
        // no known label, like the one set on c next, uses the output string itself as its label.
        review.setFinalReturnOutput(b.id, QStringLiteral("AudioOut/Main"));
        QCOMPARE(h.m().finalReturns()[0].outputLabel, QStringLiteral("Main"));
        review.setFinalReturnOutput(c.id, QStringLiteral("AudioOut/Nowhere"));
        QCOMPARE(h.m().finalReturns()[1].outputLabel, QStringLiteral("AudioOut/Nowhere"));
        // A final return that has gone takes no write.
        const auto before = h.m().finalReturns();
        review.setFinalReturnName(a.id, QStringLiteral("gone"));
        review.setFinalReturnOutput(a.id, QStringLiteral("AudioOut/Main"));
        QCOMPARE(h.m().finalReturns(), before);
    }

    void mergedRowChoicesReachEverySongTrackOfTheName()
    {
        ThreeBasses f;
        auto& review = f.review;
        // The bare name reaches song 1's "Bass [noshift]" too, because tracks are matched by the
        // name of their merged row. The redirect leaves returnLocal at 0, so the song return a
        // track rode is not forgotten.
        review.redirectTracksNamed(QStringLiteral("Bass"), f.b.id);
        for (const auto& row : f.basses()) {
            QCOMPARE(row.redirectFinalID, std::optional<QUuid>(f.b.id));
            QVERIFY(!row.direct);
            QCOMPARE(row.returnLocal, int64_t(0));
        }
        // Drums untouched.
        QVERIFY(!f.h.m().songTrackRows()[1].redirectFinalID);

        // A track is either redirected or sent to no return: setting direct clears the redirect.
        review.setNoReturnForTracksNamed(QStringLiteral("Bass"), Direct::songGroup);
        for (const auto& row : f.basses()) {
            QVERIFY(!row.redirectFinalID);
            QCOMPARE(row.direct, std::optional<Direct>(Direct::songGroup));
        }

        // One new final return is made for the whole name, not one per song, and the three Bass
        // tracks get its id. They were set to the song group before, and the redirect takes them
        // out of it.
        const QUuid made = review.routeTracksToNewReturn(QStringLiteral("Bass"));
        QCOMPARE(f.h.m().finalReturns().back().name, QStringLiteral("Return"));
        QCOMPARE(f.h.m().finalReturns().back().output, QStringLiteral("AudioOut/Main"));
        for (const auto& row : f.basses())
            QCOMPARE(row.redirectFinalID, std::optional<QUuid>(made));

        // An output that a final return already plays to: that one, nothing added.
        const size_t count = f.h.m().finalReturns().size();
        // S1 is already the output of b, so the tracks are redirected there and the count stays
        // the same.
        review.sendTracksToOutput(QStringLiteral("Bass"), { QStringLiteral("AudioOut/External/S1"), QStringLiteral("Ext. Out 3/4") });
        QCOMPARE(f.h.m().finalReturns().size(), count);
        for (const auto& row : f.basses())
            QCOMPARE(row.redirectFinalID, std::optional<QUuid>(f.b.id));
        // No final return plays to S2, so this adds exactly one, named after the label, for the
        // three tracks together.
        review.sendTracksToOutput(QStringLiteral("Bass"), { QStringLiteral("AudioOut/External/S2"), QStringLiteral("Ext. Out 5/6") });
        QCOMPARE(f.h.m().finalReturns().size(), count + 1);
        QCOMPARE(f.h.m().finalReturns().back().name, QStringLiteral("Ext. Out 5/6"));
    }

    void namesMappedOrKeptSeparateMatchTheirOwnRow()
    {
        ThreeBasses f;
        auto& review = f.review;
        // Keys merges into Synths: a choice on Synths reaches it.
        ZelkModel::NameTexts merge;
        // The map runs from the track's own name to the name of the row it joins.
        merge.insert(QStringLiteral("Keys"), QStringLiteral("Synths"));
        f.h.m().setTrackMerge(merge);
        auto keys = track(0, QStringLiteral("Keys"));
        auto kept = track(1, QStringLiteral("Bass [noshift]"));
        // The new track is appended, so the Bass rows keep their places and basses()[1] is still
        // song 1's track.
        auto rows = f.h.m().songTrackRows();
        rows.push_back(keys);
        f.h.m().setSongTrackRows(rows);
        // The second call finds nothing to change: once Keys is mapped, its row is called Synths,
        // and "Keys" no longer names a row. The track therefore stays on b and does not move to a.
        review.redirectTracksNamed(QStringLiteral("Synths"), f.b.id);
        review.redirectTracksNamed(QStringLiteral("Keys"), f.a.id);
        QCOMPARE(review.trackRow(keys.id)->redirectFinalID, std::optional<QUuid>(f.b.id));

        // A name kept separate keeps its tags in its row, and its choices still reach its tracks.
        f.h.m().setKeepSeparate(QStringLiteral("Bass"), true);
        // The separate flag is set under the plain name "Bass", but it splits the rows by their
        // full names, so the tagged track now has a row of its own.
        const auto merged = review.mergedTrackRows();
        QStringList names;
        for (const auto& row : merged)
            names << row.trackName;
        QVERIFY2(names.contains(QStringLiteral("Bass [noshift]")), qPrintable(names.join(", ")));
        // The choice must be made with the row's full name, tag included. It reaches song 1's
        // track and leaves song 0's plain "Bass" without a direct setting.
        review.setNoReturnForTracksNamed(QStringLiteral("Bass [noshift]"), Direct::nothing);
        const auto tagged = f.basses()[1];
        QCOMPARE(tagged.trackName, QStringLiteral("Bass [noshift]"));
        QCOMPARE(tagged.direct, std::optional<Direct>(Direct::nothing));
        QVERIFY(!f.basses()[0].direct);
    }

    void noShiftOnMergedRows()
    {
        Harness h;
        ReturnsReview review(h.m());
        // The checks below read these rows by position: the two Vox tracks are 0 and 1, Keys is 2.
        h.m().setSongTrackRows({ track(0, QStringLiteral("Vox")), track(1, QStringLiteral("Vox [noshift]")), track(0, QStringLiteral("Keys")),
            track(0, QStringLiteral("Perc NoShift")) });
        // Builds the merged rows afresh on each call, so a check after a toggle sees the new state
        // and not an old copy. An unknown name gives an empty row instead of a failure.
        auto rowNamed = [&](const QString& name) {
            for (const auto& row : review.mergedTrackRows())
                if (row.trackName == name)
                    return row;
            return ZelkModel::SongTrackRow {};
        };
        // Keys: off, pressing stores true and sets its tracks.
        QVERIFY(!review.mergedNoShiftOn(rowNamed(QStringLiteral("Keys"))));
        // The choice is kept in two places: by name in the defaults, and in the noShift flag of
        // the tracks that have the name.
        review.toggleMergedNoShift(rowNamed(QStringLiteral("Keys")));
        QVERIFY(review.mergedNoShiftOn(rowNamed(QStringLiteral("Keys"))));
        QVERIFY(h.m().songTrackRows()[2].noShift);
        QVERIFY(h.defaults->contains(QStringLiteral("noShiftByName")));
        // Vox: on by a tagged track; pressing stores false and clears every Vox track.
        QVERIFY(review.mergedNoShiftOn(rowNamed(QStringLiteral("Vox"))));
        // One tagged track is enough to turn the merged row on. A stored choice outranks the tag,
        // so afterwards song 1's track has its flag off although its name still says [noshift].
        review.toggleMergedNoShift(rowNamed(QStringLiteral("Vox")));
        QVERIFY(!review.mergedNoShiftOn(rowNamed(QStringLiteral("Vox"))));
        QVERIFY(!h.m().songTrackRows()[0].noShift && !h.m().songTrackRows()[1].noShift);
        // A name that says no shift: on, and not a choice.
        const auto perc = rowNamed(QStringLiteral("Perc NoShift"));
        QVERIFY(review.mergedNoShiftOn(perc));
        QVERIFY(!review.mergedNoShiftEnabled(perc));
        // The words count without brackets too, and then they are part of the name. The toggle
        // does nothing here and must not leave an entry behind for that name.
        review.toggleMergedNoShift(perc);
        QVERIFY(!h.m().noShiftByName().contains(QStringLiteral("Perc NoShift")));
    }

    void oneSongTrackRoutes()
    {
        ThreeBasses f;
        auto& review = f.review;
        auto rows = f.h.m().songReturnRows();
        // Song 0 now has local returns 0 to 3, with Bass riding 0. The names differ in their
        // letter prefix to show what the summary cuts off: "A-Drums FX" reads "Drums FX", while
        // "Ambience" has no dash after its A and stays whole.
        rows.push_back(songReturn(0, 1, QStringLiteral("B-Delay"), f.b.id));
        rows.push_back(songReturn(0, 2, QStringLiteral("A-Drums FX"), f.a.id));
        rows.push_back(songReturn(0, 3, QStringLiteral("Ambience"), f.a.id));
        f.h.m().setSongReturnRows(rows);
        const QUuid bass = f.basses()[0].id;
        // Fetches the track again on each call, since the review changes the model's row and not a
        // copy held here.
        const auto row = [&] { return *review.trackRow(bass); };
        // One step of a routing sequence: an action, then the summary text, the status line and
        // whether the row counts as changed from its default routing, which is what orange stands
        // for.
        struct Step {
            const char* name;
            std::function<void()> act;
            QString text;
            QString status;
            bool orange;
        };
        // The steps run in this order on the same track, so each starts from the state the one
        // before left. That also shows that a new choice replaces the old one: riding return 9
        // after "song group" drops the direct setting. Song 0 has no return 9, so its name shows
        // as "?".
        const Step steps[] = {
            { "own return", [] {}, QStringLiteral("Reverb"), QStringLiteral("Rides its own return"), false },
            { "another", [&] { review.rideSongReturn(bass, 2); }, QStringLiteral("Drums FX"), QStringLiteral("Riding a different return"), true },
            { "letter kept", [&] { review.rideSongReturn(bass, 3); }, QStringLiteral("Ambience"), QStringLiteral("Riding a different return"), true },
            { "back", [&] { review.rideSongReturn(bass, 0); }, QStringLiteral("Reverb"), QStringLiteral("Rides its own return"), false },
            { "nothing", [&] { review.setRowNoReturn(bass, Direct::nothing); }, QStringLiteral("Nothing"), QStringLiteral("No return: in the set, silent"), true },
            { "skip to B", [&] { review.redirectRow(bass, f.b.id); }, QStringLiteral("\u2192 B"), QStringLiteral("Skipped, straight to a return"), true },
            { "song group", [&] { review.setRowNoReturn(bass, Direct::songGroup); }, QStringLiteral("Song group"),
                QStringLiteral("No return: into the song's group, which plays out to Main"), true },
            { "missing return", [&] { review.rideSongReturn(bass, 9); }, QStringLiteral("?"), QStringLiteral("Riding a different return"), true },
        };
        for (const Step& s : steps) {
            s.act();
            const QString at = QString::fromUtf8(s.name);
            QCOMPARE(review.routeSummary(row()).text, s.text);
            QVERIFY2(ReturnsReview::statusText(row()) == s.status, qPrintable(at));
            QVERIFY2(row().isDefaultRouting() == !s.orange, qPrintable(at));
        }
        // Skipping keeps the song return it rode; "Nothing" puts back its own.
        review.rideSongReturn(bass, 2);
        // The track rides return 2 and then skips to b. The summary takes b's colour, while
        // returnLocal still says 2.
        review.redirectRow(bass, f.b.id);
        QCOMPARE(row().returnLocal, int64_t(2));
        QCOMPARE(review.routeSummary(row()).color, std::optional<QColor>(review.finalReturnColor(f.b.id)));
        // Unlike a redirect, choosing no return resets returnLocal from 2 to the track's own 0 and
        // drops the redirect as well.
        review.setRowNoReturn(bass, Direct::nothing);
        QCOMPARE(row().returnLocal, int64_t(0));
        QVERIFY(!row().redirectFinalID);

        // "Send to output…" Main reuses A; a new return is "Return" on the first choice.
        review.sendRowToOutput(bass, { QStringLiteral("AudioOut/Main"), QStringLiteral("Main") });
        QCOMPARE(row().redirectFinalID, std::optional<QUuid>(f.a.id));
        const QUuid made = review.routeRowToNewReturn(bass);
        QCOMPARE(row().redirectFinalID, std::optional<QUuid>(made));
        // Only that one song track changed.
        QVERIFY(!f.basses()[2].redirectFinalID);

        // A row that has gone takes no write.
        const auto before = f.h.m().songTrackRows();
        const QUuid gone = QUuid::createUuid();
        review.redirectRow(gone, f.a.id);
        review.setRowNoReturn(gone, Direct::nothing);
        review.toggleRowNoShift(gone);
        // A null id tells the caller that there was no such row to route.
        QCOMPARE(review.routeRowToNewReturn(gone), QUuid());
        QCOMPARE(f.h.m().songTrackRows(), before);
    }

    void noShiftOfOneSongTrack()
    {
        Harness h;
        ReturnsReview review(h.m());
        // Another spelling of the tag, with a capital and a space, still switches the track's flag
        // on and still normalises to "808".
        const auto tagged = track(0, QStringLiteral("808 [No Shift]"));
        const auto plain = track(0, QStringLiteral("Keys"));
        h.m().setSongTrackRows({ tagged, plain, track(1, QStringLiteral("Keys")) });
        QCOMPARE(ReturnsReview::noShiftTooltip(tagged), QStringLiteral("Tagged [noshift] in the project, always kept at its original pitch."));
        // The tag sets only the starting state: the flag of a tagged track can be switched off for
        // this song.
        review.toggleRowNoShift(tagged.id);
        QVERIFY(!review.trackRow(tagged.id)->noShift);
        // The per-song toggle goes by row id. The Keys track of song 1 keeps its flag off, and
        // nothing is remembered under the name, which is how it differs from the toggle on a
        // merged row.
        review.toggleRowNoShift(plain.id);
        QVERIFY(review.trackRow(plain.id)->noShift);
        QVERIFY(!h.m().songTrackRows()[2].noShift);
        QVERIFY(h.m().noShiftByName().isEmpty());
        QCOMPARE(ReturnsReview::noShiftTooltip(*review.trackRow(plain.id)),
            QStringLiteral("No shift is ON: this instrument stays at its original pitch even when the song is transposed."));
        QCOMPARE(ZelkModel::normalTrackName(tagged.trackName), QStringLiteral("808"));
    }

    void theColourChain()
    {
        // One setup of the colour chain. The three flags switch its upper steps on, sources holds
        // the song colours of the tracks with that name, with -1 for none, and expected is the
        // colour index that must win.
        struct Case {
            const char* name;
            bool setColour;
            bool remembered;
            bool oneGroup;
            std::vector<int64_t> sources;
            int64_t expected;
        };
        // "Bass" has a built-in colour; 40 is the set colour, 33 the remembered one.
        const int64_t builtIn = *ALSMerger::defaultColorIndex(QStringLiteral("Bass"));
        // Each case takes away what won before: set colour, remembered colour, built-in colour,
        // first song colour, and 13 when nothing is left. The built-in colour counts only while
        // the set is collapsed to one group. With sources { -1, 7 } the first row has no colour,
        // so the 7 of the second is used.
        const Case cases[] = {
            { "set colour wins", true, true, true, { 5 }, 40 },
            { "remembered", false, true, true, { 5 }, 33 },
            { "built-in only in one group", false, false, true, { 5 }, builtIn },
            { "song colour otherwise", false, false, false, { 5 }, 5 },
            { "rows without colour skipped", false, false, false, { -1, 7 }, 7 },
            { "nothing at all", false, false, false, { -1 }, 13 },
        };
        for (const Case& c : cases) {
            // A new harness for each case, or a colour set or remembered in an earlier one would
            // win in the later ones.
            Harness h;
            ReturnsReview review(h.m());
            std::vector<ZelkModel::SongTrackRow> rows;
            // The tracks carry a tag, while colours are set and asked for under the plain "Bass",
            // so the chain must look them up by the cleaned name.
            for (int64_t source : c.sources)
                rows.push_back(track(0, QStringLiteral("Bass [noshift]"), 0, source));
            h.m().setSongTrackRows(rows);
            h.m().setCollapseToOneGroup(c.oneGroup);
            if (c.remembered)
                h.m().setNameColorDefault(QStringLiteral("Bass"), 33);
            if (c.setColour)
                review.setTrackColor(QStringLiteral("Bass"), 40);
            QVERIFY2(review.trackColor(QStringLiteral("Bass")) == c.expected, c.name);
        }
    }

    void sharedColoursAndTheirTooltips()
    {
        Harness h;
        ReturnsReview review(h.m());
        h.m().setSongTrackRows({ track(0, QStringLiteral("Vox"), 0, 3), track(0, QStringLiteral("Keys"), 0, 4), track(0, QStringLiteral("Guitar 1"), 0, 9),
            track(1, QStringLiteral("Guitar 2"), 0, 9) });
        // The usage is a snapshot of who has which colour. It does not follow later changes, so it
        // is taken again after each setTrackColor before tooltips are asked for.
        auto usage = review.colorUsage();
        QCOMPARE(review.swatchTooltip(QStringLiteral("Vox"), usage), QStringLiteral("Track color in the merged set"));
        // Two numbered guitars are one instrument.
        QVERIFY(!review.sharesColor(QStringLiteral("Guitar 1"), usage));
        // Colour 4 already belongs to Keys, so Vox now shares it. Sharing is reported ahead of
        // differing from the default, although 4 also differs from Vox's own 3.
        review.setTrackColor(QStringLiteral("Vox"), 4);
        usage = review.colorUsage();
        QVERIFY(review.sharesColor(QStringLiteral("Vox"), usage));
        QCOMPARE(review.swatchTooltip(QStringLiteral("Vox"), usage), QStringLiteral("Another instrument shares this color"));
        // Nothing else has colour 20, so the sharing notice goes away and the difference from the
        // song colour 3 is what remains to report.
        review.setTrackColor(QStringLiteral("Vox"), 20);
        usage = review.colorUsage();
        QCOMPARE(review.swatchTooltip(QStringLiteral("Vox"), usage), QStringLiteral("Color differs from this track's default"));
        // Making it the default drops the set colour and keeps the colour.
        review.makeColorDefault(QStringLiteral("Vox"));
        // The colour moves from the set colours to the remembered ones. Vox still shows 20, now
        // one step lower in the chain, and so it no longer differs from its default.
        QVERIFY(h.m().trackColors().isEmpty());
        QCOMPARE(review.trackColor(QStringLiteral("Vox")), int64_t(20));
        QCOMPARE(review.swatchTooltip(QStringLiteral("Vox"), review.colorUsage()), QStringLiteral("Track color in the merged set"));
        QVERIFY(h.defaults->contains(QStringLiteral("nameColorDefault")));
        // Reset removes the set colour 2 and lets the chain decide again. The remembered 20 ranks
        // above the song colour, so Vox returns to 20 and not to its original 3.
        review.setTrackColor(QStringLiteral("Vox"), 2);
        review.resetTrackColor(QStringLiteral("Vox"));
        QCOMPARE(review.trackColor(QStringLiteral("Vox")), int64_t(20));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the output of moc
// has to be included after it, under the file's own name. Renaming the file means changing that
// include too.
TRESSOM_VIEW_TEST(ReturnsReviewTests)
#include "ReturnsReviewTests.moc"
