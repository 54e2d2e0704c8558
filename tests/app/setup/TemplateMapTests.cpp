// The Template page: the template's rows with the song tracks landing on them, chips and their
// moves, the Leave out zone, the notice and "Reset All".
#include "SetupPagesFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "setup/TemplateMapView.h"
#include "merger/PlacementKeys.h"
#include "setup/SetupPageParts.h"
#include "setup/TextDropArea.h"
#include "ui/IndexColor.h"
#include "ui/VersionAccent.h"

#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QToolButton>

using namespace setuptest;
using Chip = TemplateMapView::Chip;
using Row = ALSMerger::TemplatePreview::Row;
using ALSMerger::TemplateTarget;

namespace {

// Joins the three parts of a track key. The rows, the song tracks and the widget names looked up
// below contain keys built with it, so the page finds a track only if its own keys use the same
// character.
const QChar sep(0x0001);

// A key is the path of enclosing groups, the track name and the kind, in that order. Bass inside
// Band inside Live has the path "Live/Band"; a top-level track has an empty path but still keeps
// the separator.
QString key(const QString& groups, const QString& name, const QString& kind) { return groups + sep + name + sep + kind; }

const QString groupTrack = QStringLiteral("GroupTrack");
const QString liveRow = key("", "Live", groupTrack);
const QString bandRow = key("Live", "Band", groupTrack);
const QString bassRow = key("Live/Band", "Bass", audio);
const QString keysRow = key("Live/Band", "Keys", audio);
const QString synthRow = key("Live", "Synth", midi);
const QString percRow = key("", "Perc", audio);

// The song tracks all sit at the top level of their songs, hence the empty group path. percSource
// is the same string as percRow, so a lookup for Perc has to say whether it means the row or the
// chip on it.
const QString padSource = key("", "Pad", audio);
const QString bassSource = key("", "Bass", audio);
const QString leadSource = key("", "Lead", midi);
const QString hornsSource = key("", "Horns", groupTrack);
const QString percSource = key("", "Perc", audio);
// A row, not a song track: no placement in basePreview() targets it, which gives the tests a row
// without chips.
const QString emptyRow = key("", "Empty", audio);

// The song is counted from zero here, while chips, payloads and help texts count from one:
// placement(2, ...) shows up as song 3.
ALSMerger::Placement placement(int64_t song, const QString& source, const QString& target)
{
    ALSMerger::Placement p;
    p.song = song;
    p.source = source;
    p.name = ALSMerger::placementKeySource(source);
    p.kind = ALSMerger::placementKeyName(source);
    p.target = target;
    return p;
}

// Group Band (Bass, Keys) inside group Live, a MIDI track, an added track and an empty one;
// songs 1 and 3 bring Bass, song 2 Pad and Perc, song 1 a MIDI Lead and a song group.
ALSMerger::TemplatePreview basePreview()
{
    ALSMerger::TemplatePreview p;
    // Each row gives its id, nesting depth, name, kind, whether the template has it already, and a
    // colour index, where -1 means no colour. The order matters: tests pick rows by position, with
    // rows[1] as Band, rows[2] as Bass and rows[3] as Keys.
    p.rows = {
        { liveRow, 0, "Live", groupTrack, true, 3 },
        { bandRow, 1, "Band", groupTrack, true, 13 },
        { bassRow, 2, "Bass", audio, true, 0 },
        { keysRow, 2, "Keys", audio, true, 12 },
        { synthRow, 1, "Synth", midi, true, -1 },
        { percRow, 0, "Perc", audio, false, -1 },
        { emptyRow, 0, "Empty", audio, true, 5 },
    };
    p.placements = { placement(0, bassSource, bassRow), placement(1, padSource, keysRow), placement(2, bassSource, bassRow),
        placement(0, leadSource, synthRow), placement(0, hornsSource, liveRow), placement(1, percSource, percRow) };
    return p;
}

// Applies the stored choices the way the merge would, minus refusals: a song's own choice goes
// before the shared one.
std::optional<ALSMerger::TemplatePreview> previewFor(const std::vector<ALSMerger::SongSpec>& songs, const ZelkModel::TemplateMap& shared)
{
    // Every call starts from the untouched base, so a choice that has been removed needs no
    // undoing: its track simply lands where basePreview() put it.
    ALSMerger::TemplatePreview p = basePreview();
    for (ALSMerger::Placement& pl : p.placements) {
        std::optional<TemplateTarget> choice;
        bool perSong = false;
        // at() throws for a song that isn't there. The base placements reach song index 2, so the
        // model needs at least three songs.
        const auto& spec = songs.at(size_t(pl.song));
        // The test is for the presence of an entry, not for what it holds. A song's own "stay"
        // therefore hides a shared choice for the same track, and the placement keeps its base
        // target.
        if (spec.templateMap && spec.templateMap->contains(pl.source)) {
            choice = spec.templateMap->value(pl.source);
            perSong = true;
        } else if (shared.contains(pl.source)) {
            choice = shared.value(pl.source);
        }
        if (!choice || choice->kind() == TemplateTarget::Kind::stay)
            continue;
        pl.mapped = true;
        pl.perSong = perSong;
        // Leaving out is stored as no target at all. Otherwise the choice's key is the id of the
        // row, for a track and a group alike.
        pl.target = choice->kind() == TemplateTarget::Kind::leaveOut ? std::nullopt : std::optional<QString>(choice->key());
    }
    return p;
}

// A model with three songs and an own template, plus the page on top of it. The member order
// counts: fail has to exist before m, whose preview function copies the pointer, and page comes
// last so that it is destroyed before the model it refers to.
struct Template {
    // Shared with the copy inside the preview function, so a test can switch failure on after the
    // model has been built.
    std::shared_ptr<std::atomic<bool>> fail = std::make_shared<std::atomic<bool>>(false);
    Model m;
    std::unique_ptr<TemplateMapView> page;

    // Replaces the preview with previewFor(). The function ignores the path it is given, so the
    // template file on disk can stay empty and the rows still come from basePreview().
    Template()
        : m([fail = fail](const QString&, const std::vector<ALSMerger::SongSpec>& songs, const ZelkModel::TemplateMap& map, bool) {
            // An empty optional is how the preview function reports that it failed.
            return *fail ? std::nullopt : previewFor(songs, map);
        })
    {
        m.addSongs({ "Alpha", "Bravo", "Charlie" });
        const QString templatePath = m.tmp.path() + QStringLiteral("/Mine.als");
        QFile f(templatePath);
        f.open(QIODevice::WriteOnly);
        f.close();
        m->setSetBase(ZelkModel::SetBase::own);
        m->setOwnTemplate(templatePath);
        m->setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, { QStringLiteral("Live") } });
    }
    // Shows the page and waits for the preview, so the caller can look up rows and chips straight
    // away. Anything that should affect the first look of the page, such as fail, is set before
    // this call.
    TemplateMapView& open()
    {
        page = std::make_unique<TemplateMapView>(*m);
        page->resize(760, 900);
        page->show();
        settle();
        return *page;
    }
    // Call this after every change that leads to a new preview. Widgets may be replaced meanwhile,
    // so the tests look chips up again afterwards rather than keep old pointers.
    void settle()
    {
        // On a timeout the macro records the failure and, by default, returns from settle() alone;
        // the calling test goes on to its next line.
        QTRY_VERIFY(!m->previewingTemplate());
        // Several rounds, because handling one posted event can post another, for example a layout
        // after a rebuild.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Rows are found by object name, "row:" plus the id. The result is null for a row that has not
    // been made.
    TextDropArea* row(const QString& id) const { return page->findChild<TextDropArea*>(QStringLiteral("row:") + id); }
    TextDropArea* leaveOut() const { return page->findChild<TextDropArea*>(QStringLiteral("leaveOut")); }
    // The name is "chip:", the row id, U+0003 and the source, followed by the marks of the chip's
    // state. A song's own choice is found with U+0003 and "p" as marks, and a chip in the Leave
    // out zone with an empty row.
    QWidget* chip(const QString& row, const QString& source, const QString& marks = QString()) const
    {
        return page->findChild<QWidget*>(QStringLiteral("chip:") + row + QChar(0x0003) + source + marks);
    }
    // Takes the song number as shown on the chips, from one: path(3) reads item 2. The model's
    // per-song maps are keyed by this path.
    QString path(int song) const { return m.model->songItems().at(size_t(song - 1)).song.id.toLocalFile(); }
};

// 120 loose audio tracks, song 1 bringing one track onto each, and a group at the very end.
ALSMerger::TemplatePreview longPreview()
{
    ALSMerger::TemplatePreview p;
    for (int i = 0; i < 120; ++i) {
        const QString name = QStringLiteral("Track %1").arg(i);
        // The colour index runs from 0 to 13 and then starts over: track 13 gets 13, track 14 gets
        // 0.
        p.rows.push_back({ key("", name, audio), 0, name, audio, true, i % 14 });
        p.placements.push_back(placement(0, key("", QStringLiteral("Stem %1").arg(i), audio), p.rows.back().id));
    }
    // Being a group, this row accepts an audio track, and being last it lies far outside a small
    // window. The test of late-made rows needs both.
    p.rows.push_back({ key("", "Last", groupTrack), 0, "Last", groupTrack, true, 2 });
    return p;
}

} // namespace

// Each slot is one test. Those that need a page build their own model and widgets, so no choice
// carries over from one test to the next; the others call the static helpers of the view on plain
// data.
class TemplateMapTests : public QObject {
    Q_OBJECT
private slots:
    // Pins down the drag text format: the source key, optionally followed by U+0002 and a song
    // number. The song is optional, but the key has to survive however bad the number is.
    void payloadsAndIdentities()
    {
        const QChar s(0x0002);
        struct Case {
            QString text;
            QString key;
            std::optional<int64_t> song;
        };
        // Signed numbers are read, so "+4" gives 4 and "-1" stays -1. Letters, a lone sign, a
        // leading blank and a missing number give no song. Twenty nines overflow int64 and also
        // give none, while the largest int64 still fits. With two separators, the text between
        // them counts: "2" and "7" give song 2.
        const std::vector<Case> cases = {
            { "k", "k", std::nullopt },
            { QStringLiteral("k") + s + "3", "k", 3 },
            { QStringLiteral("k") + s + "+4", "k", 4 },
            { QStringLiteral("k") + s + "-1", "k", -1 },
            { QStringLiteral("k") + s + "x", "k", std::nullopt },
            { QStringLiteral("k") + s, "k", std::nullopt },
            { QStringLiteral("k") + s + "+", "k", std::nullopt },
            { QStringLiteral("k") + s + " 3", "k", std::nullopt },
            { QStringLiteral("k") + s + "99999999999999999999", "k", std::nullopt },
            { QStringLiteral("k") + s + "9223372036854775807", "k", int64_t(9223372036854775807) },
            { QStringLiteral("k") + s + "2" + s + "7", "k", 2 },
        };
        for (const Case& c : cases) {
            const auto [k, song] = TemplateMapView::parsePayload(c.text);
            QCOMPARE(k, c.key);
            QCOMPARE(song, c.song);
        }
        QCOMPARE(TemplateMapView::dragPayload("k", 3), QStringLiteral("k") + s + "3");
        QCOMPARE(TemplateMapView::dragPayload("k", std::nullopt), QStringLiteral("k"));

        const QChar i(0x0003);
        // The songs are followed by three flags, mapped, perSong and refused, and then by the row
        // the chip was wanted on.
        Chip chip { "row", "src", "n", audio, { 1 }, false, false, false, std::nullopt };
        QCOMPARE(chip.id(), QStringLiteral("row") + i + "src");
        chip.perSong = true;
        chip.refused = true;
        // The marks are part of the identity, "p" before "r". Without them, a song's own choice
        // and the shared chip for the same source on the same row would have the same id.
        QCOMPARE(chip.id(), QStringLiteral("row") + i + "src" + i + "p" + i + "r");
    }

    void chipsGroupByRowAndIdentity()
    {
        ALSMerger::TemplatePreview p = basePreview();
        // Song 2 now brings Bass to the row that songs 1 and 3 use. Row and source are equal and
        // only the per-song flag differs, which is enough to keep it a chip of its own.
        auto perSong = placement(1, bassSource, bassRow);
        perSong.mapped = true;
        perSong.perSong = true;
        p.placements.push_back(perSong);
        auto left = placement(2, padSource, QString());
        // The empty string passed above would still count as a target. Clearing the optional is
        // what marks the track as left out.
        left.target.reset();
        p.placements.push_back(left);
        const auto chips = TemplateMapView::chipsByRow(p);
        const auto bass = chips.value(bassRow);
        QCOMPARE(bass.size(), size_t(2));
        QCOMPARE(bass[0].songs, (std::vector<int64_t> { 1, 3 }));
        QCOMPARE(bass[1].songs, (std::vector<int64_t> { 2 }));
        QVERIFY(bass[1].perSong);
        // Left out tracks are filed under the empty row id, next to the real rows in the same map.
        QCOMPARE(chips.value(QString()).size(), size_t(1));
        QCOMPARE(chips.value(QString()).front().row, QString());
        QVERIFY(chips.value(emptyRow).empty());

        // The payload of a collapsed chip carries a song only for one song's own choice.
        QCOMPARE(TemplateMapView::chipPayload(bass[0]), bassSource);
        QCOMPARE(TemplateMapView::chipPayload(bass[1]), TemplateMapView::dragPayload(bassSource, 2));
        // A row drags the chip named like it, else its first; without chips nothing.
        const Row bassR { bassRow, 2, "Bass", audio, true, 0 };
        const Row keysR { keysRow, 2, "Keys", audio, true, 0 };
        QCOMPARE(TemplateMapView::rowPayload(bassR, bass), std::optional<QString>(bassSource));
        QCOMPARE(TemplateMapView::rowPayload(keysR, chips.value(keysRow)), std::optional<QString>(padSource));
        // With no payload there is nothing to drag, so an empty row is a drop target only.
        QCOMPARE(TemplateMapView::rowPayload(keysR, {}), std::nullopt);
    }

    void chipHelpTexts()
    {
        // The second argument holds the songs to name in the text. The offer to split appears for
        // Bass with songs 1 and 3, but not for Pad, which has song 2 alone.
        Chip pad { keysRow, padSource, "Pad", audio, { 2 }, false, false, false, std::nullopt };
        QCOMPARE(TemplateMapView::chipHelp(pad, { 2 }), QStringLiteral("Pad, from song 2. Drag onto another track or group to move it."));
        Chip bass { bassRow, bassSource, "Bass", audio, { 1, 3 }, false, false, false, std::nullopt };
        QCOMPARE(TemplateMapView::chipHelp(bass, { 1, 3 }),
            QStringLiteral("Bass, from songs 1, 3. Drag onto another track or group to move it. Click to split by song."));
        // A song group can land on groups only, so its text speaks of pouring tracks into a group
        // instead of moving to a track.
        Chip horns { liveRow, hornsSource, "Horns", groupTrack, { 1 }, false, false, false, std::nullopt };
        QCOMPARE(TemplateMapView::chipHelp(horns, { 1 }),
            QStringLiteral("Song group Horns, from song 1. Drag onto a group to pour its tracks in there."));
        Chip kick { keysRow, key("", "Kick", audio), "Kick", audio, { 1 }, true, false, true, bassRow };
        QCOMPARE(TemplateMapView::chipHelp(kick, { 1 }),
            QStringLiteral("Kick, from song 1, was going to Bass, but that song already has something on Bass. Two parts of one song can't "
                           "share a track, so it stays here. Click to split by song if only some should move."));
        // If the wanted row is unknown, the text falls back to "that track". The two songs also
        // switch the wording from "that song already has" to "those songs already have".
        kick.wanted.reset();
        QVERIFY(TemplateMapView::chipHelp(kick, { 1, 2 }).startsWith(
            QStringLiteral("Kick, from songs 1, 2, was going to that track, but those songs already have something on that track.")));
    }

    void rowsOfTheTemplate()
    {
        Template t;
        TemplateMapView& page = t.open();
        QVERIFY(page.list());
        QVERIFY(!page.readingView()->isVisible());
        // The indent is 20 pixels per level: Bass at depth 2 gets 40, Band at depth 1 gets 20.
        QCOMPARE(t.row(bassRow)->property("indent").toInt(), 40);
        QCOMPARE(t.row(bandRow)->property("indent").toInt(), 20);
        QVERIFY(t.row(bandRow)->findChild<QLabel*>("symbol:folder"));
        QCOMPARE(t.row(bandRow)->findChild<QLabel*>("rowName")->font().weight(), QFont::DemiBold);
        QCOMPARE(t.row(bassRow)->findChild<QLabel*>("rowName")->font().weight(), QFont::Normal);
        QVERIFY(t.row(synthRow)->findChild<QLabel*>("symbol:pianokeys"));
        // Perc is the one row marked as not in the template, so it alone carries the label.
        auto* added = t.row(percRow)->findChild<QLabel*>("added");
        QVERIFY(added);
        QCOMPARE(added->toolTip(), QStringLiteral("Not in your template: a song brings it, and the set adds it here"));
        QVERIFY(!t.row(bassRow)->findChild<QLabel*>("added"));
        const auto bar = [&](const QString& id) { return t.row(id)->findChild<QWidget*>("colorBar")->property("color").value<QColor>(); };
        QCOMPARE(bar(bassRow), LiveColors::indexColor(0));
        QCOMPARE(bar(bandRow), LiveColors::indexColor(0));
        QCOMPARE(bar(keysRow), LiveColors::indexColor(12));
        // Synth has colour index -1 and gets a faint bar instead of a palette colour. The
        // tolerance is needed because QColor stores alpha as an integer, so 0.3 does not come back
        // exactly.
        QVERIFY(qAbs(bar(synthRow).alphaF() - 0.3f) < 0.01f);
        QVERIFY(!t.row(emptyRow)->findChild<QWidget*>("chips"));
        QVERIFY(!t.row(emptyRow)->payload);
        QCOMPARE(t.row(bassRow)->payload, std::optional<QString>(bassSource));
        QVERIFY(t.leaveOut()->findChild<QLabel*>("leaveOutHint"));
        QVERIFY(!page.resetButton()->isVisible());
        QVERIFY(!page.noticeBar()->isVisible());
        ViewTests::saveScreenshot(&page, QStringLiteral("template-rows"));
    }

    // After a failed preview there are no rows to show: list() stays null and the reading view
    // remains, but the sign of work in progress has to go, or the page would seem to be still
    // loading.
    void failedPreviewKeepsTheReadingLine()
    {
        Template t;
        *t.fail = true;
        TemplateMapView& page = t.open();
        QVERIFY(page.readingView()->isVisible());
        QVERIFY(!page.list());
        QVERIFY(!page.findChild<QWidget*>("previewing")->isVisible());
    }

    void chipsSplitMoveAndComeBack()
    {
        Template t;
        TemplateMapView& page = t.open();
        // A track only song 2 has: one chip "2"; a click does nothing.
        QWidget* pad = t.chip(keysRow, padSource);
        QVERIFY(pad);
        QCOMPARE(pad->property("songs").toString(), QStringLiteral("2"));
        QVERIFY(pad->property("help").toString().endsWith(QStringLiteral("Drag onto another track or group to move it.")));
        // The handler is called directly instead of through mouse events, so the test does not
        // depend on positions or on drag detection.
        static_cast<TextDropArea*>(pad)->onClick();
        t.settle();
        QVERIFY(t.chip(keysRow, padSource));

        // Songs 1 and 3 on one row: "1 3" in the secondary colour; a click splits it.
        auto* bass = static_cast<TextDropArea*>(t.chip(bassRow, bassSource));
        QCOMPARE(bass->property("songs").toString(), QStringLiteral("1 3"));
        QCOMPARE(bass->property("stateColor").value<QColor>(), SetupPageParts::secondary());
        bass->onClick();
        t.settle();
        // A part of a split chip adds "#" and its song number to the chip's name, so each song can
        // be found and dragged by itself.
        auto* song3 = page.findChild<TextDropArea*>(QStringLiteral("chip:") + bassRow + QChar(0x0003) + bassSource + "#3");
        QVERIFY(song3);
        QCOMPARE(song3->payload, std::optional<QString>(TemplateMapView::dragPayload(bassSource, 3)));
        ViewTests::saveScreenshot(&page, QStringLiteral("template-split-chip"));

        // Song 3's part onto another audio row moves song 3 alone.
        QVERIFY(dropText(t.row(keysRow), *song3->payload));
        t.settle();
        // The payload names song 3, so the choice goes into that song's own map, and the shared
        // map must stay empty. Otherwise song 1 would move along.
        QCOMPARE(t.m->templateSongMaps().value(t.path(3)).value(bassSource), TemplateTarget::track(keysRow));
        QVERIFY(t.m->templateMap().isEmpty());
        QCOMPARE(t.chip(bassRow, bassSource)->property("songs").toString(), QStringLiteral("1"));
        QWidget* moved = t.chip(keysRow, bassSource, QString(QChar(0x0003)) + "p");
        QVERIFY(moved);
        QVERIFY(page.resetButton()->isVisible());
        // The tooltip depends on where the choice is stored: a song's own entry goes back to what
        // all songs do, a shared entry goes back to matching by name.
        QCOMPARE(moved->findChild<QToolButton*>("revert")->toolTip(), QStringLiteral("Back to what every song does"));
        ViewTests::saveScreenshot(&page, QStringLiteral("template-moved-song"));

        // Its revert removes only song 3's entry; the chips land together again.
        moved->findChild<QToolButton*>("revert")->click();
        t.settle();
        QVERIFY(t.m->templateSongMaps().isEmpty());
        // Both songs land together again, still split: Put back together shows the chip whole.
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("split:") + bassRow + QChar(0x0003) + bassSource));
        auto* back = page.findChild<QToolButton*>("putBack");
        QVERIFY(back);
        QCOMPARE(back->toolTip(), QStringLiteral("Put back together"));
        back->click();
        t.settle();
        QVERIFY(!page.findChild<QToolButton*>("putBack"));
        QCOMPARE(t.chip(bassRow, bassSource)->property("songs").toString(), QStringLiteral("1 3"));
    }

    void dropsByKindAndOnLeaveOut()
    {
        Template t;
        TemplateMapView& page = t.open();
        // MIDI onto an audio row: refused, nothing written; onto a group: stored as group.
        QVERIFY(!page.dropOnRow({ leadSource }, basePreview().rows[2], false));
        QVERIFY(t.m->templateMap().isEmpty());
        QVERIFY(dropText(t.row(bandRow), leadSource));
        t.settle();
        // The payload has no song, so the choice is written to the shared map and holds for every
        // song that brings Lead.
        QCOMPARE(t.m->templateMap().value(leadSource), TemplateTarget::group(bandRow));
        QCOMPARE(t.chip(bandRow, leadSource)->findChild<QToolButton*>("revert")->toolTip(), QStringLiteral("Back to matching by name"));
        // A chip moved by a shared choice takes the accent of the Live version, whereas an
        // untouched one has the secondary colour.
        QCOMPARE(t.chip(bandRow, leadSource)->property("stateColor").value<QColor>(), VersionAccent::of(t.m->liveVersion()));

        // A song group onto a track row: refused.
        QVERIFY(!page.dropOnRow({ hornsSource }, basePreview().rows[3], false));
        QVERIFY(!t.m->templateMap().contains(hornsSource));

        // Leave out takes a chip; the hint goes. "-1" is all songs.
        QVERIFY(dropText(t.leaveOut(), TemplateMapView::dragPayload(padSource, -1)));
        t.settle();
        QCOMPARE(t.m->templateMap().value(padSource), TemplateTarget::leaveOut());
        QVERIFY(!t.leaveOut()->findChild<QLabel*>("leaveOutHint"));
        QVERIFY(t.chip(QString(), padSource));
        ViewTests::saveScreenshot(&page, QStringLiteral("template-leave-out"));

        // Back out of the zone onto a row.
        QVERIFY(dropText(t.row(percRow), padSource));
        t.settle();
        QVERIFY(t.leaveOut()->findChild<QLabel*>("leaveOutHint"));

        // The all-songs revert removes the entry.
        t.chip(bandRow, leadSource)->findChild<QToolButton*>("revert")->click();
        t.settle();
        QVERIFY(!t.m->templateMap().contains(leadSource));
        // With its entry gone, Lead is back on Synth, the row the base preview gives it.
        QVERIFY(t.chip(synthRow, leadSource));
    }

    void textThatIsNoSongTrackIsRefused()
    {
        Template t;
        TemplateMapView& page = t.open();
        const auto rows = basePreview().rows;
        // Any program can drop text here, so four kinds are tried: a plain word, a well-formed key
        // that no song has, a very long text, and a real key with blanks after it. The last shows
        // that a key has to match exactly, without trimming.
        for (const QString& text : { QStringLiteral("hello"), key("", "Nope", audio), QString(5000, QLatin1Char('x')),
                 bassSource + QString(5000, QLatin1Char(' ')) }) {
            QVERIFY(!page.dropOnRow({ text }, rows[1], true));
            QVERIFY(!page.dropOnRow({ text }, rows[2], false));
            QVERIFY(!page.dropOnLeaveOut({ text }));
        }
        QVERIFY(!page.dropOnRow({}, rows[1], true));
        QVERIFY(!page.dropOnLeaveOut({}));
        t.settle();
        QVERIFY(t.m->templateMap().isEmpty());
        QVERIFY(t.m->templateSongMaps().isEmpty());
        QVERIFY(!t.m.storedAnywhere(QStringLiteral("hello")));
    }

    void resetAllNoticeAndTargets()
    {
        Template t;
        TemplateMapView& page = t.open();
        QVERIFY(!page.resetButton()->isVisible());
        // One choice for song 1 alone and, on the next line, one for all songs: the reset has to
        // empty both maps.
        QVERIFY(dropText(t.row(keysRow), TemplateMapView::dragPayload(bassSource, 1)));
        QVERIFY(dropText(t.row(bandRow), leadSource));
        t.settle();
        QVERIFY(page.resetButton()->isVisible());
        t.m->setTemplateNotice(QStringLiteral("Bass went back in song 1: it already has something on Keys. Two parts of one song can't share a track."));
        // No settle() here: the bar has to follow the model's notice at once, without a new
        // preview.
        QVERIFY(page.noticeBar()->isVisible());
        ViewTests::saveScreenshot(&page, QStringLiteral("template-notice-reset"));
        page.resetButton()->click();
        t.settle();
        QVERIFY(t.m->templateMap().isEmpty());
        QVERIFY(t.m->templateSongMaps().isEmpty());
        QVERIFY(!page.resetButton()->isVisible());
        page.noticeBar()->findChild<QToolButton*>("closeNotice")->click();
        // Closing clears the text in the model and does not merely hide the bar, so the notice
        // can't come back with the next update.
        QVERIFY(t.m->templateNotice().isEmpty());
        QVERIFY(!page.noticeBar()->isVisible());

        // The drop target follows the drag from row to row, whichever report comes first. (Qt
        // sends a synthetic leave to the last entered widget, so the reports go to the page.)
        enterText(t.row(bassRow), bassSource);
        QCOMPARE(page.dropTarget(), std::optional<QString>(bassRow));
        QVERIFY(t.row(bassRow)->property("targeted").toBool());
        // Here the enter for Keys arrives before the leave for Bass. The late leave names a row
        // that is no longer the target, so it must not clear Keys.
        page.targeted(keysRow, true);
        page.targeted(bassRow, false);
        QCOMPARE(page.dropTarget(), std::optional<QString>(keysRow));
        QVERIFY(t.row(keysRow)->property("targeted").toBool());
        QVERIFY(!t.row(bassRow)->property("targeted").toBool());
        // Now each leave arrives before the next enter. The target goes from Keys to none, to
        // Bass, to none and back to Keys.
        page.targeted(keysRow, false);
        page.targeted(bassRow, true);
        page.targeted(bassRow, false);
        page.targeted(keysRow, true);
        QCOMPARE(page.dropTarget(), std::optional<QString>(keysRow));
        // The Leave out zone shares the single target with the rows through a key of its own, so
        // the late leave of Keys must not clear it either.
        page.targeted(TemplateMapView::leaveOutKey(), true);
        page.targeted(keysRow, false);
        QCOMPARE(page.dropTarget(), std::optional<QString>(TemplateMapView::leaveOutKey()));
        page.targeted(TemplateMapView::leaveOutKey(), false);
        QCOMPARE(page.dropTarget(), std::nullopt);

        // The checkbox writes the model's setting.
        page.keepLocatorNamesBox()->setChecked(false);
        QVERIFY(!t.m->keepLocatorNames());
    }

    void keyboardOffersTheTargetsThatTakeAPayload()
    {
        Template t;
        TemplateMapView& page = t.open();
        // A chip: Leave out, then the rows that take an audio track (groups and audio tracks),
        // never its own row nor the MIDI one.
        auto* pad = static_cast<TextDropArea*>(t.chip(keysRow, padSource));
        pad->setFocus();
        QTest::keyClick(pad, Qt::Key_Menu);
        QMenu* menu = pad->openMenu();
        QVERIFY(menu);
        // Labels are indented by four spaces per level, so Bass at depth 2 has eight.
        // actionNamed() below is given the label with those spaces.
        QCOMPARE(labelsOf(menu), (QStringList { "Leave out", "Live (group)", "    Band (group)", "        Bass", "Perc", "Empty" }));
        // A second press while it is open opens no second menu.
        QTest::keyClick(pad, Qt::Key_Menu);
        QCOMPARE(pad->findChildren<QMenu*>().size(), 1);
        actionNamed(menu, "        Bass")->trigger();
        t.settle();
        // The choice lands in the shared map although only song 2 has Pad: a chip that isn't a
        // song's own choice carries no song in its payload.
        QCOMPARE(t.m->templateMap().value(padSource), TemplateTarget::track(bassRow));

        // A row drags its chip: Shift+F10 offers the same, and Leave out takes it.
        TextDropArea* perc = t.row(percRow);
        perc->setFocus();
        QTest::keyClick(perc, Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(perc->openMenu());
        QVERIFY(!labelsOf(perc->openMenu()).contains("Perc"));
        actionNamed(perc->openMenu(), "Leave out")->trigger();
        t.settle();
        QCOMPARE(t.m->templateMap().value(percSource), TemplateTarget::leaveOut());

        // A MIDI chip is offered groups only; a row without chips has nothing to offer.
        auto* lead = static_cast<TextDropArea*>(t.chip(synthRow, leadSource));
        QTest::keyClick(lead, Qt::Key_Menu);
        // Synth is the only MIDI row and Lead is already on it, so only the groups and Leave out
        // remain.
        QCOMPARE(labelsOf(lead->openMenu()), (QStringList { "Leave out", "Live (group)", "    Band (group)" }));
        lead->openMenu()->close();
        TextDropArea* empty = t.row(emptyRow);
        QTest::keyClick(empty, Qt::Key_Menu);
        QVERIFY(!empty->openMenu());

        // Space on a chip of two songs splits it, as a click does.
        auto* bass = static_cast<TextDropArea*>(t.chip(bassRow, bassSource));
        QVERIFY(bass);
        QTest::keyClick(bass, Qt::Key_Space);
        t.settle();
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("split:") + bassRow + QChar(0x0003) + bassSource));
    }

    void rowsAreKeptAndMadeAsTheyComeIntoView()
    {
        // This preview function reads the shared map alone, which suffices because the test moves
        // a chip without a song. A single song is added below, as all placements of longPreview()
        // belong to the first one.
        Model m([](const QString&, const std::vector<ALSMerger::SongSpec>& songs, const ZelkModel::TemplateMap& map, bool) {
            ALSMerger::TemplatePreview p = longPreview();
            Q_UNUSED(songs);
            for (ALSMerger::Placement& pl : p.placements)
                if (map.contains(pl.source)) {
                    pl.mapped = true;
                    const TemplateTarget choice = map.value(pl.source);
                    pl.target = choice.kind() == TemplateTarget::Kind::leaveOut ? std::nullopt : std::optional<QString>(choice.key());
                }
            return std::optional<ALSMerger::TemplatePreview>(p);
        });
        m.addSongs({ "Alpha" });
        const QString templatePath = m.tmp.path() + QStringLiteral("/Mine.als");
        QFile f(templatePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        m->setSetBase(ZelkModel::SetBase::own);
        m->setOwnTemplate(templatePath);
        m->setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, { QStringLiteral("Last") } });
        TemplateMapView page(*m);
        // Far too low for 121 rows, so most of them start outside the visible area.
        page.resize(600, 400);
        page.show();
        // The list exists only once the first preview has arrived, so this wait comes before any
        // look at the rows.
        QTRY_VERIFY(page.list());
        QTRY_VERIFY(!m->previewingTemplate());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const auto rowId = [](int i) { return key("", QStringLiteral("Track %1").arg(i), audio); };
        const QString lastRow = key("", "Last", groupTrack);
        // The top is made; far below, only stand-ins.
        QVERIFY(page.rowBuilt(rowId(0)));
        QVERIFY(page.findChild<TextDropArea*>(QStringLiteral("row:") + rowId(0)));
        QVERIFY(!page.rowBuilt(rowId(119)));
        QVERIFY(!page.findChild<TextDropArea*>(QStringLiteral("row:") + lastRow));
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("rowSlot:") + lastRow));

        // The keyboard reaches a row that is not made yet.
        QPointer<TextDropArea> first = page.findChild<TextDropArea*>(QStringLiteral("row:") + rowId(0));
        QPointer<TextDropArea> second = page.findChild<TextDropArea*>(QStringLiteral("row:") + rowId(1));
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Menu);
        QVERIFY(second->openMenu());
        // The target is offered although its row has no widget yet, so the menu must not depend on
        // the rows that have been made.
        QAction* last = actionNamed(second->openMenu(), "Last (group)");
        QVERIFY(last);
        last->trigger();
        QTRY_COMPARE(m->templateMap().value(key("", "Stem 1", audio)), TemplateTarget::group(lastRow));
        QTRY_VERIFY(!m->previewingTemplate());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Kept by id: the row that lost its chip is the same box, still holding the keyboard; the
        // untouched row is the same too.
        QVERIFY(second && first);
        QCOMPARE(page.findChild<TextDropArea*>(QStringLiteral("row:") + rowId(1)), second.data());
        QVERIFY(second->hasFocus());
        // Track 1 had Stem 1 as its only chip. The box is kept, but it must not go on offering the
        // old payload.
        QVERIFY(!second->payload);
        QCOMPARE(page.findChild<TextDropArea*>(QStringLiteral("row:") + rowId(0)), first.data());

        // Scrolled to the end, the last rows are made, holding the moved chip.
        auto* scroll = page.findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // Making rows can change the height of the list and with it the maximum, so the bar is
        // pushed to the end again after each round. The loop gives up after ten rounds and leaves
        // the verdict to the check below.
        for (int i = 0; i < 10 && !page.rowBuilt(lastRow); ++i) {
            QCoreApplication::processEvents();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        QTRY_VERIFY(page.rowBuilt(lastRow));
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("chip:") + lastRow + QChar(0x0003) + key("", "Stem 1", audio)));
    }

    void namesStayPlainText()
    {
        Template t;
        auto preview = basePreview();
        auto p = placement(0, key("", "<b>Bass</b>", audio), bassRow);
        preview.placements = { p };
        const auto chips = TemplateMapView::chipsByRow(preview);
        TemplateMapView& page = t.open();
        Q_UNUSED(chips);
        // A chip's tooltip shows the name's characters, not markup.
        t.m->setTemplatePreview(preview);
        t.settle();
        QWidget* chip = t.chip(bassRow, p.source);
        QVERIFY(chip);
        // Qt tooltips render text that looks like markup, so the name must arrive escaped to be
        // shown as typed.
        QVERIFY(chip->toolTip().contains(QStringLiteral("&lt;b&gt;Bass&lt;/b&gt;")));
        bool shown = false;
        // Both conditions have to hold for the same label. By default a QLabel guesses the format
        // and would show this name as a bold "Bass", so the raw text alone proves nothing.
        for (QLabel* l : chip->findChildren<QLabel*>())
            shown = shown || (l->text() == QStringLiteral("<b>Bass</b>") && l->textFormat() == Qt::PlainText);
        QVERIFY(shown);
        Q_UNUSED(page);
    }
};
TRESSOM_VIEW_TEST(TemplateMapTests)

#include "TemplateMapTests.moc"
