// Section editor benchmark, offscreen: a 40-section arrangement over 6,000 peaks. Times the
// first show of the timeline (cards made, the visible ones painted), a zoom step and an edit (the first
// section removed, so every card after it changes), each painted. Not a test: run it by hand.
//
//   QT_QPA_PLATFORM=offscreen bench_section_editor [sections]
#include "card/ArrangementDraft.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/ArrangementTimeline.h"

#include <QApplication>
#include <QPixmap>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "BenchArguments.h"

namespace {

// Returns fractional milliseconds, which matters where the smallest of several short rounds is
// kept.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = countArgument(argc, argv, 1, 40);
    std::vector<TemplateSongBuilder::MapSection> map;
    double beat = 0;
    for (int i = 0; i < count; ++i) {
        TemplateSongBuilder::MapSection m;
        m.name = QStringLiteral("Section %1").arg(i + 1);
        m.beat = beat;
        // Lengths cycle through 4, 8 and 12 bars of four beats. The first section covers beats 0
        // to 16; the second starts at beat 16, which is bar 5 as bars count from 1, and ends at
        // beat 48.
        m.barCount = 4 + (i % 3) * 4;
        m.endBeat = beat + double(m.barCount) * 4;
        m.bar = int64_t(beat / 4) + 1;
        m.color = i % 70;
        // Each section starts where the one before ended, leaving no gaps, and after the loop beat
        // holds the length of the whole map: 1264 for 40 sections.
        beat = m.endBeat;
        map.push_back(m);
    }
    // The lambda is called on the spot, so the vector can be filled first and be const from then
    // on. The sine is shifted and halved to stay within 0 to 1.
    auto peaks = std::make_shared<const std::vector<float>>([] {
        std::vector<float> p(6000);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = float(0.5 + 0.5 * std::sin(double(i) / 17.0));
        return p;
    }());
    ArrangementTimeline::Values values;
    values.draft = std::make_shared<const ArrangementDraft>(map, BarMap(), beat, QStringList(), std::nullopt, QString(), true);
    values.peaks = peaks;
    values.duration = beat / 2;
    values.accent = ArrangementColors::accent(LiveVersion::live12);

    ArrangementTimeline timeline;
    ArrangementTimeline::Callbacks callbacks;
    callbacks.onSetLoop = [](int64_t, int64_t) {};
    callbacks.onSeam = [](int64_t) {};
    timeline.setCallbacks(callbacks);
    timeline.resize(1180, 260);

    auto start = std::chrono::steady_clock::now();
    timeline.setValues(values);
    timeline.show();
    // grab() renders the widget into a pixmap before it returns, so the painting falls inside the
    // timing without running the event loop.
    timeline.grab();
    const double first = millisecondsSince(start);

    // Starts far above any real time so that the first round replaces it. The smallest of five is
    // kept, as other work on the machine only adds time.
    double zoom = 1e300;
    for (int round = 0; round < 5; ++round) {
        // Alternates between 1.1 and 1.0, so no round repeats the zoom of the round before. The
        // last round leaves 1.1, which the edits below then use.
        values.zoom = round % 2 ? 1.0 : 1.1;
        start = std::chrono::steady_clock::now();
        timeline.setValues(values);
        timeline.grab();
        zoom = std::min(zoom, millisecondsSince(start));
    }
    double edit = 1e300;
    for (int round = 0; round < 5; ++round) {
        // The shared draft is const, so the edit is made on a copy, before the clock starts. The
        // copy becomes the next round's draft, so sections keep going: 40 become 39, then 38, down
        // to 35.
        ArrangementDraft changed = *values.draft;
        changed.removeSection(0);
        values.draft = std::make_shared<const ArrangementDraft>(changed);
        start = std::chrono::steady_clock::now();
        timeline.setValues(values);
        timeline.grab();
        edit = std::min(edit, millisecondsSince(start));
    }
    std::printf("%d sections, %zu peaks\n", count, peaks->size());
    std::printf("first show: %.1f ms (target <= 250)\n", first);
    std::printf("zoom step: %.1f ms (target <= 30)\n", zoom);
    std::printf("edit: %.1f ms (target <= 30)\n", edit);
    return 0;
}
