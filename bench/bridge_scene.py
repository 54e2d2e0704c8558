#!/usr/bin/env python3
"""Times the bridge's reads and one edit on a stand-in set of 600 tracks and 30 songs with 128-pad
guide racks, as the bridge does them on Live's main thread, and counts the members read from Live.
Targets: the scene in 50 ms or less, no member read twice on one object within a tick, one song's
sections at most a tenth of a scene's reads. The stand-in is faster than Live: the manual checks
give the real figure."""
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
    for _ in range(RUNS):
        ops = zelk_ops.Ops()
        began = time.perf_counter()
        for address, payload in requests:
            reply = ops.handle(address, json.dumps(payload) if payload is not None else None, song, application)
        elapsed = time.perf_counter() - began
        best = elapsed if best is None else min(best, elapsed)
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
    print("%-28s %7.1f ms %7d reads (is_foldable %d); read again in later ticks: %s"
          % (label, best * 1000, total, foldable, ", ".join("%s.%s" % pair for pair in twice) or "none"))
    return total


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


if __name__ == "__main__":
    main()
