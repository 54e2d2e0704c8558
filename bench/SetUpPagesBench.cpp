// Times the Set Up pages offscreen on a large running order: 30 songs of 40 grouped tracks
// (1,200 track rows), 12 control lanes, and a 150-row template with 1,200 placements from an
// instant fake preview. Reports each page's first show and one update of each kind: a "No shift"
// toggle, a category drop, a switch flip on the Track Lanes page, a chip drop and a page of
// scrolling on the Template page.
#include "setup/ControlTracksReviewView.h"
#include "setup/TemplateMapView.h"
#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"
#include "merger/PlacementKeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

namespace {

// Fractional milliseconds, because an update can take less than one and whole milliseconds would
// lose it.
double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// A figure equal to the target still passes. OVER is printed text and nothing more: the program
// returns 0 however many figures miss their target.
void report(const char* what, double measured, double target)
{
    std::printf("%-44s %8.2f ms  (target %.0f ms)%s\n", what, measured, target, measured <= target ? "" : "  OVER");
}

// Runs the action and what it queued: a redraw, or the widgets it updated in place.
template <class Page, class F>
double timed(Page&, F&& action)
{
    QElapsedTimer t;
    t.start();
    action();
    // Repeated passes let work that an earlier pass queued run inside the measured time too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return ms(t);
}

const QString audio = QStringLiteral("AudioTrack");
const QString group = QStringLiteral("GroupTrack");
// Joins the three parts of a track id: the parent group's name, the track's own name and its kind.
// A row outside any group has nothing before the first separator, so its id starts with this
// character. The names generated here never contain it, so the parts can't run together.
const QChar sep(0x0001);

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, as that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    GuidePack::setUserLibraryOverride(tmp.path() + QStringLiteral("/User Library"));
    // Declared before the model, which gets a pointer to it through the environment, so it is
    // destroyed after the model.
    tressom::UserDefaults defaults(tmp.path() + QStringLiteral("/defaults.json"));

    const int songs = 30;
    const int tracks = 40;
    // The preview: 15 groups of 9 tracks and 15 loose ones; every song's tracks land on them.
    ALSMerger::TemplatePreview preview;
    // Ids of the grouped tracks alone, 15 x 9 = 135 of them. Placements take their targets from
    // this list, so group rows and loose rows receive none.
    QStringList trackRows;
    for (int g = 0; g < 15; ++g) {
        const QString name = QStringLiteral("Group %1").arg(g);
        preview.rows.push_back({ sep + name + sep + group, 0, name, group, true, g });
        for (int i = 0; i < 9; ++i) {
            const QString track = QStringLiteral("Track %1.%2").arg(g).arg(i);
            preview.rows.push_back({ name + sep + track + sep + audio, 1, track, audio, true, i });
            trackRows << preview.rows.back().id;
        }
    }
    for (int i = 0; i < 15; ++i)
        preview.rows.push_back({ sep + QStringLiteral("Loose %1").arg(i) + sep + audio, 0, QStringLiteral("Loose %1").arg(i), audio, true, -1 });
    for (int s = 0; s < songs; ++s)
        for (int i = 0; i < tracks; ++i) {
            ALSMerger::Placement p;
            p.song = s;
            p.name = QStringLiteral("Stem %1").arg(i);
            p.kind = audio;
            p.source = sep + p.name + sep + audio;
            // Spreads the 40 stems three rows apart and shifts them by the song. Stem 5 of song 0
            // lands on index 15 (Track 1.6), the same stem of song 4 on index 16. The highest
            // index is 117 + 2 = 119, below 135, so nothing wraps: 120 rows get ten placements
            // each.
            p.target = trackRows[(i * 3 + s % 3) % trackRows.size()];
            preview.placements.push_back(p);
        }

    ZelkModelEnvironment::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = tmp.path() + QStringLiteral("/support");
    // Answers with the same prepared rows whatever it is asked, so the Template page's figures
    // hold no time for reading a template, and a drop does not change what comes back.
    env.readTemplatePreview = [preview](const QString&, const std::vector<ALSMerger::SongSpec>&, const ZelkModel::TemplateMap&, bool) {
        return std::optional<ALSMerger::TemplatePreview>(preview);
    };
    env.core.reviewControlLanes = [](const QStringList&) { return SetlistLanes::ControlReview {}; };
    ZelkModel model(env);
    std::vector<Song> library;
    for (int s = 0; s < songs; ++s)
        library.emplace_back(QUrl::fromLocalFile(tmp.path() + QStringLiteral("/songs/S%1.als").arg(s)), QStringLiteral("S%1").arg(s),
            QStringLiteral("Song %1").arg(s));
    model.setSongs(library);
    for (const Song& s : library)
        model.addSong(s);
    std::vector<ZelkModel::SongTrackRow> rows;
    std::vector<SetlistLanes::SongGroup> groups;
    const QStringList stems { "Kick", "Snare", "Bass", "Keys", "Pad", "Lead Vox", "BGV", "Gtr", "Synth", "Strings" };
    for (int s = 0; s < songs; ++s) {
        // Groups number the songs from 1, while the track rows' songIndex counts from 0. The calls
        // that open song entries further down use the numbers from 1.
        SetlistLanes::SongGroup g { s + 1, QStringLiteral("S%1").arg(s), {} };
        for (int i = 0; i < tracks; ++i) {
            ZelkModel::SongTrackRow r;
            r.id = QUuid::createUuid();
            r.songIndex = s;
            // Gives 40 distinct names per song: 0 is "Kick 0", 10 is "Kick 1", 39 is "Strings 3".
            // Each song repeats the same names, so a change made by name, such as to "Kick 0", has
            // a match in all 30.
            r.trackName = stems[i % stems.size()] + QStringLiteral(" %1").arg(i / stems.size());
            r.kind = audio;
            rows.push_back(r);
            SetlistLanes::ControlReview::Lane l;
            l.name = r.trackName;
            l.kind = audio;
            g.tracks.push_back(l);
        }
        groups.push_back(g);
    }
    model.setSongTrackRows(rows);
    SetlistLanes::ControlReview review;
    for (int i = 0; i < 12; ++i) {
        SetlistLanes::ControlReview::Lane l;
        l.name = QStringLiteral("Lane %1").arg(i);
        l.kind = i % 2 ? audio : QStringLiteral("MidiTrack");
        // The step varies by lane: lane 0 is in all 30 songs, lane 1 in every second (15) and lane
        // 2 in every third (10), then the pattern repeats.
        for (int s = 1; s <= songs; s += 1 + i % 3)
            l.songIndices.push_back(s);
        review.unioned.push_back(l);
    }
    review.songCount = songs;

    {
        // Set before the page exists, so that the first show is measured with the shared group on;
        // switching it off is timed as a step of its own below.
        model.setCollapseToOneGroup(true);
        ControlTracksReviewView::Readers readers;
        readers.review = [review](const QStringList&) { return review; };
        readers.songGroups = [groups](const QStringList&) { return groups; };
        QElapsedTimer t;
        t.start();
        ControlTracksReviewView page(model, readers);
        page.resize(860, 640);
        page.show();
        QSignalSpy loaded(&page, &ControlTracksReviewView::loaded);
        // Runs the event loop until the signal arrives or ten seconds pass. The result is not
        // checked, so a timeout shows up as a first show of at least 10,000 ms.
        loaded.wait(10000);
        // Shown once what the page queued (its widgets' showing, a layout, a paint) has run.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        report("Track Lanes: first show (shared group)", ms(t), 400);
        report("Track Lanes: a No shift toggle", timed(page, [&] { model.setNoShift(QStringLiteral("Kick 0"), true); }), 50);
        report("Track Lanes: a category drop", timed(page, [&] { page.dropOnCategory(QStringLiteral("Bass 1"), QStringLiteral("Vocals")); }), 50);
        report("Track Lanes: Merge same audio tracks off", timed(page, [&] { model.setCollapseToOneGroup(false); }), 50);
        for (int s = 1; s <= songs; ++s)
            page.toggleSongEntry(s);
        // Opening them is not the switch: everything it queued runs first.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        report("Track Lanes: an Out of group switch (all open)",
            timed(page, [&] { page.setTrackPromoted(ALSMerger::placementKey(3, QStringLiteral("Bass 0"), audio), true); }), 50);
    }
    {
        // An empty file at the template's path is enough here: the rows come from the prepared
        // preview, and the template's info is set by hand below.
        const QString templatePath = tmp.path() + QStringLiteral("/Mine.als");
        QFile f(templatePath);
        f.open(QIODevice::WriteOnly);
        f.close();
        model.setSetBase(ZelkModel::SetBase::own);
        model.setOwnTemplate(templatePath);
        model.setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, { QStringLiteral("Group 0") } });
        QElapsedTimer t;
        t.start();
        TemplateMapView page(model);
        page.resize(860, 640);
        // Attached before the page is shown, so refreshes during the first show are recorded as
        // well.
        QSignalSpy redrawn(&page, &TemplateMapView::refreshed);
        page.show();
        // Has no time limit: it ends once the page has its list.
        while (!page.list())
            QCoreApplication::processEvents();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        report("Template: first show", ms(t), 400);
        // Drops the refreshes recorded during the first show; otherwise the loop after the drop
        // would end at once without waiting for the new one.
        redrawn.clear();
        QElapsedTimer drop;
        drop.start();
        // Moves "Stem 5", which the preview places on Track 1.6 for song 0, to rows[3]. Row 0 is
        // the Group 0 header, so that is Track 0.2, a different row from the current one.
        page.dropOnRow({ preview.placements[5].source }, preview.rows[3], false);
        while (redrawn.isEmpty())
            QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        report("Template: a chip drop, its preview shown", ms(drop), 50);
        // Rows are made as they come into view: a page of scrolling makes the next ones.
        auto* bar = page.findChild<QScrollArea*>()->verticalScrollBar();
        // 640 is the height the page was given above. The scroll bar limits the value to its
        // range, so a shorter list would just scroll to its end.
        report("Template: a page scrolled down", timed(page, [&] { bar->setValue(bar->value() + 640); }), 50);
    }
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
