#!/usr/bin/env python3
"""Builds and chunks the scene of a stand-in set with 600 tracks and 30 songs, as the bridge does
on Live's main thread for one "/zelk/scene" request, and reports the time (target: 50 ms or less;
the stand-in is faster than Live, so the manual checks give the real figure)."""
import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "bridge"))

import standin  # noqa: E402

SONGS = 30
TRACKS_PER_SONG = 19  # with its group: 30 songs x 20 = 600 tracks
SONG_BEATS = 400.0


def make_set():
    journal = standin.Journal()
    song = standin.Song(journal, 120.0)
    for n in range(SONGS):
        start = n * (SONG_BEATS + 8.0)
        group = standin.Track(journal, "Song %d" % n, "group")
        song.tracks.append(group)
        for k in range(TRACKS_PER_SONG):
            track = standin.Track(journal, "Stem %d" % k, "audio", group)
            if k == 0:
                pitch = standin.DeviceParameter(journal, "Pitch", 0.5)
                track.devices.append(standin.Device("AUPitch", [pitch]))
            for c in range(4):
                track.arrangement_clips.append(standin.Clip(journal, "c", start + c * 100.0, start + c * 100.0 + 100.0,
                                                            True, "/songs/%d/%d.wav" % (n, k)))
            song.tracks.append(track)
        song.cue_points.append(standin.CuePoint(journal, "Song %d {Artist / Key: C}" % n, start))
        for s in range(8):
            song.cue_points.append(standin.CuePoint(journal, "> PART %d" % s, start + s * 48.0 + 8.0))
        song.cue_points.append(standin.CuePoint(journal, "SONG END", start + SONG_BEATS))
    for r in range(4):
        song.return_tracks.append(standin.ReturnTrack(journal, "Return %d" % r))
    return song


def main():
    _, _, zelk_ops = standin.install()
    song = make_set()
    application = standin.Application()
    ops = zelk_ops.Ops()
    runs = 20
    best = None
    total = 0.0
    for _ in range(runs):
        began = time.perf_counter()
        head = ops.handle("/zelk/scene", None, song, application)
        elapsed = time.perf_counter() - began
        total += elapsed
        best = elapsed if best is None else min(best, elapsed)
    print("scene of %d tracks, %d songs: %s" % (len(song.tracks), SONGS, head))
    print("best %.1f ms, mean %.1f ms over %d runs (target 50 ms)" % (best * 1000, total / runs * 1000, runs))


if __name__ == "__main__":
    main()
