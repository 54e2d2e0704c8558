#!/usr/bin/env python3
"""Times the bridge's reads and one edit on a stand-in set of 600 tracks and 30 songs with 128-pad
guide racks, as the bridge does them on Live's main thread, and counts the members read from Live.
Targets: the scene in 50 ms or less, no member read twice on one object within a tick, one song's
sections at most a tenth of a scene's reads. The stand-in is faster than Live: the manual checks
give the real figure.

Then the same reads in Live's ticks with each member read costing zelk_ops.LIVE_ACCESS_SECONDS on a
simulated clock: the ticks each needs, the most reads and the longest tick (against the
TICK_BUDGET_SECONDS budget), and the time at zelk_ops.LIVE_TICK_SECONDS a tick."""
import json
import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "bridge"))

import large_set  # noqa: E402
import standin  # noqa: E402

RUNS = 10


def measure(label, song, requests):
    """Best time of RUNS runs of the requests in turn, then the reads of one run."""
    _, _, zelk_ops = standin.install()
    application = standin.Application()
    best = None
    best_cpu = None
    for _ in range(RUNS):
        ops = zelk_ops.Ops()
        began = time.perf_counter()
        began_cpu = time.process_time()
        for address, payload in requests:
            reply = ops.handle(address, json.dumps(payload) if payload is not None else None, song, application)
        elapsed = time.perf_counter() - began
        cpu = time.process_time() - began_cpu
        best = elapsed if best is None else min(best, elapsed)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
        while song._journal.steps:
            song.undo()
    with standin.counting() as counter:
        ops = zelk_ops.Ops()
        for address, payload in requests:
            reply = ops.handle(address, json.dumps(payload) if payload is not None else None, song, application)
        twice = counter.twice()
        total = counter.total
        foldable = counter.of("is_foldable")
    while song._journal.steps:
        song.undo()
    # Members read again belong to later ticks (a large read's slices) or later requests.
    print("%-28s %7.1f ms (CPU %5.1f ms) %7d reads (is_foldable %d); read again in later ticks: %s"
          % (label, best * 1000, best_cpu * 1000, total, foldable, ", ".join("%s.%s" % pair for pair in twice) or "none"))
    return total


def in_ticks(label, song, request):
    """One request served in simulated ticks of Live: (ticks, reads, most reads a tick, longest tick)."""
    _, _, zelk_ops = standin.install()
    application = standin.Application()
    clock = standin.SimulatedClock()
    ops = zelk_ops.Ops()
    address, payload = request
    reads = []
    times = []
    reply = None
    with standin.counting(clock, zelk_ops.LIVE_ACCESS_SECONDS) as counter:
        first = True
        while reply is None:
            counter.clear()
            began = clock.now
            ops.begin_tick(song, application, began + zelk_ops.TICK_BUDGET_SECONDS, clock)
            try:
                for _, done in ops.resume():
                    reply = done
                if first:
                    reply = ops.serve(address, json.dumps(payload) if payload is not None else None, 0)
                    first = False
            finally:
                ops.end_tick()
            reads.append(counter.total)
            times.append(clock.now - began)
            clock.now += zelk_ops.LIVE_TICK_SECONDS
    print("%-28s %3d ticks (%.1f s in Live) %7d reads, at most %d reads and %.3f ms a tick (budget %.0f ms)"
          % (label, len(reads), len(reads) * zelk_ops.LIVE_TICK_SECONDS, sum(reads), max(reads), max(times) * 1000,
             zelk_ops.TICK_BUDGET_SECONDS * 1000))


def main():
    song = large_set.make_set()
    span = lambda n: {"t": large_set.song_start(n), "e": large_set.song_start(n) + large_set.SONG_BEATS}
    print("set of %d tracks, %d songs" % (len(song.tracks), large_set.SONGS))
    scene = measure("scene", song, [("/zelk/scene", None)])
    sections = measure("one song's sections", song, [("/zelk/sections", span(0))])
    measure("30 songs' sections in turn", song, [("/zelk/sections", span(n)) for n in range(large_set.SONGS)])
    keyed = large_set.make_set(songs=1, tracks_per_song=10)  # 40 clips
    measure("setkey on a 40-clip song", keyed, [("/zelk/setkey", large_set.key_payload(0))])
    print("sections / scene reads: %.3f (target 0.1 or less)" % (float(sections) / scene))
    _, _, zelk_ops = standin.install()
    print("\nin Live's ticks, each member read costing %.0f us:" % (zelk_ops.LIVE_ACCESS_SECONDS * 1e6))
    in_ticks("scene", song, ("/zelk/scene", None))
    in_ticks("30 songs' lanes in one read", song,
             ("/zelk/lanes", {"spans": [[span(n)["t"], span(n)["e"]] for n in range(large_set.SONGS)]}))
    in_ticks("one song's sections", song, ("/zelk/sections", span(0)))


if __name__ == "__main__":
    main()
