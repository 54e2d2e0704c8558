# What the bridge costs Live's UI thread, on a stand-in that counts every member read and, where a
# test asks, moves a simulated clock on by what a read costs in Live.
import json
import math
import unittest

import large_set
import standin
from harness import zelk_ops

BUDGET = zelk_ops.TICK_BUDGET_SECONDS
COST = zelk_ops.LIVE_ACCESS_SECONDS


class Serving(object):
    """Runs the bridge's ticks by hand on the large set; with a clock, each tick keeps to the budget
    on it."""

    def __init__(self, song, application, clock=None):
        self.song = song
        self.application = application
        self.clock = clock
        self.ops = zelk_ops.Ops()

    def tick(self, requests=()):
        """Replies of the tick, by request index; pending reads go on."""
        deadline = self.clock() + BUDGET if self.clock is not None else None
        self.ops.begin_tick(self.song, self.application, deadline, self.clock)
        try:
            replies = {}
            for key, reply in self.ops.resume():
                replies[key] = reply
            for n, (address, payload) in enumerate(requests):
                reply = self.ops.serve(address, json.dumps(payload) if payload is not None else None, n)
                if reply is not None:
                    replies[n] = reply
            return replies
        finally:
            self.ops.end_tick()

    def whole(self, reply):
        """A chunked reply joined from its parts."""
        head = json.loads(reply)
        if not isinstance(head, dict) or "chunked" not in head:
            return reply
        return "".join(self.ops.serve("/zelk/part", json.dumps({"kind": head["kind"], "i": i}))
                       for i in range(head["chunked"]))


class Ticks(object):
    """Ticks of a simulated Live, each measured: its time on the clock, its member reads, and the
    members read twice on one object within it."""

    def __init__(self, serving, counter, clock):
        self.serving = serving
        self.counter = counter
        self.clock = clock
        self.times = []
        self.reads = []
        self.twice = []

    def tick(self, requests=()):
        self.counter.clear()
        began = self.clock.now
        replies = self.serving.tick(requests)
        self.times.append(self.clock.now - began)
        self.reads.append(self.counter.total)
        self.twice.extend(self.counter.twice())
        self.clock.now += zelk_ops.LIVE_TICK_SECONDS
        return replies

    def until(self, keys, requests):
        """Ticks until a reply to each key has come: the replies."""
        got = self.tick(requests)
        while not set(keys) <= set(got):
            self.assertProgress()
            got.update(self.tick())
        return got

    def assertProgress(self):
        if len(self.times) > 500:
            raise AssertionError("no reply after 500 ticks")


def lanes_payload():
    return {"spans": [[large_set.song_start(n), large_set.song_start(n) + large_set.SONG_BEATS]
                      for n in range(large_set.SONGS)]}


class BudgetTests(unittest.TestCase):
    """A 600-track scene and its 30 songs' lanes with each member read costing 10 us, as in Live."""

    def setUp(self):
        self.song = large_set.make_set()
        self.application = standin.Application()
        self.clock = standin.SimulatedClock()

    def measured(self, requests_in_turn):
        """Each request of the list asked alone and ticked to its reply: (replies, ticks per request,
        the Ticks)."""
        serving = Serving(self.song, self.application, self.clock)
        replies = []
        counts = []
        with standin.counting(self.clock, COST) as counter:
            ticks = Ticks(serving, counter, self.clock)
            for request in requests_in_turn:
                before = len(ticks.times)
                replies.append(ticks.until([0], [request])[0])
                counts.append(len(ticks.times) - before)
        return [serving.whole(r) for r in replies], counts, ticks

    def assertWithinBudget(self, ticks):
        # One access may begin just before the tick's time is spent.
        self.assertLessEqual(max(ticks.times), BUDGET + COST + 1e-9)
        self.assertEqual(ticks.twice, [])

    def test_a_scene_and_the_lanes_of_all_songs_keep_every_tick_within_its_budget(self):
        (scene, lanes), (scene_ticks, lane_ticks), ticks = self.measured(
            [("/zelk/scene", None), ("/zelk/lanes", lanes_payload())])
        self.assertWithinBudget(ticks)
        most = int(round(BUDGET / COST)) + 1
        self.assertLessEqual(max(ticks.reads), most)
        scene_reads = sum(ticks.reads[:scene_ticks])
        lane_reads = sum(ticks.reads[scene_ticks:])
        # Ticks are what the reads need: each but the last is spent to its end.
        self.assertGreaterEqual(scene_ticks, math.ceil(scene_reads / float(most)))
        self.assertLessEqual(scene_ticks, math.ceil(scene_reads / float(most)) + 1)
        self.assertLessEqual(lane_ticks, 2)
        self.assertLessEqual(lane_reads * 10, scene_reads)
        print("\n600-track scene: %d ticks, %d member reads, at most %d reads (%.3f ms) a tick; "
              "30 songs' lanes in one read: %d tick(s), %d reads"
              % (scene_ticks, scene_reads, max(ticks.reads), max(ticks.times) * 1000, lane_ticks, lane_reads))

        # Read in slices, the replies are what one read without a budget gives.
        plain = Serving(self.song, self.application)
        self.assertEqual(scene, plain.whole(plain.ops.handle("/zelk/scene", None, self.song, self.application)))
        decoded = json.loads(lanes)
        self.assertEqual(len(decoded), large_set.SONGS)
        for n in (0, 17, 29):
            span = {"t": large_set.song_start(n), "e": large_set.song_start(n) + large_set.SONG_BEATS}
            one = plain.whole(plain.ops.handle("/zelk/sections", json.dumps(span), self.song, self.application))
            self.assertEqual(decoded[n], json.loads(one))
            self.assertEqual(decoded[n][0]["bpm"], 90.0 + n)

    def test_thirty_lanes_in_one_read_cost_what_one_costs(self):
        _, _, one = self.measured([("/zelk/sections", {"t": 0, "e": large_set.SONG_BEATS})])
        _, _, thirty = self.measured([("/zelk/lanes", lanes_payload())])
        self.assertLessEqual(sum(thirty.reads), sum(one.reads) * 1.05)

    def test_reads_asked_together_share_the_budget(self):
        serving = Serving(self.song, self.application, self.clock)
        with standin.counting(self.clock, COST) as counter:
            ticks = Ticks(serving, counter, self.clock)
            got = ticks.until([0, 1, 2], [("/zelk/scene", None), ("/zelk/lanes", lanes_payload()),
                                          ("/zelk/ping", None)])
        self.assertWithinBudget(ticks)
        self.assertEqual(got[2], "Live 12.1.5")
        self.assertIn("chunked", json.loads(got[0]))

    def test_a_unit_longer_than_a_tick_still_ends(self):
        # A stem with 1,000 clips: reading it alone takes more than a tick.
        journal = self.song._journal
        stem = self.song.tracks[3]
        for c in range(1000):
            stem.arrangement_clips.append(standin.Clip(journal, "x", 10000.0 + c, 10000.5 + c, True, "/x.wav"))
        (scene,), _, ticks = self.measured([("/zelk/scene", None)])
        self.assertEqual(len(json.loads(scene)["tracks"]), len(self.song.tracks))
        over = [t for t in ticks.times if t > BUDGET + COST + 1e-9]
        self.assertEqual(len(over), 1)


class CostTests(unittest.TestCase):
    def setUp(self):
        self.song = large_set.make_set()
        self.serving = Serving(self.song, standin.Application())

    def test_sections_cost_a_tenth_of_a_scene(self):
        with standin.counting() as counter:
            self.serving.ops.handle("/zelk/scene", None, self.song, self.serving.application)
            scene = counter.total
            self.assertEqual(counter.twice(), [])
            counter.clear()
            reply = self.serving.ops.handle("/zelk/sections", json.dumps({"t": 0, "e": 400}), self.song,
                                            self.serving.application)
            sections = counter.total
        self.assertEqual(len(json.loads(reply)), 8)
        self.assertLessEqual(sections * 10, scene)
        self.assertEqual([s["bpm"] for s in json.loads(reply)], [90.0] * 8)

    def test_thirty_sections_reads_in_one_tick_share_a_view(self):
        requests = [("/zelk/sections", {"t": large_set.song_start(n), "e": large_set.song_start(n) + 400})
                    for n in range(30)]
        small = large_set.make_set(tracks_per_song=5)  # 182 tracks
        serving = Serving(small, standin.Application())
        with standin.counting() as counter:
            replies = serving.tick(requests)
            self.assertEqual(counter.twice(), [])
            shared = counter.total
            counter.clear()
            serving.tick(requests[:1])
            one = counter.total
        self.assertEqual(len(replies), 30)
        self.assertEqual([json.loads(replies[n])[0]["bpm"] for n in (0, 29)], [90.0, 119.0])
        self.assertLess(shared, one * 2)

    def test_a_set_that_changes_between_ticks_restarts_then_gives_up(self):
        clock = standin.SimulatedClock()
        serving = Serving(self.song, standin.Application(), clock)

        def add_track():
            self.song.tracks.append(standin.Track(self.song._journal, "New"))

        with standin.counting(clock, COST):
            replies = serving.tick([("/zelk/scene", None)])
            self.assertEqual(replies, {})
            add_track()  # one restart
            ticks = 0
            while not replies:
                replies = serving.tick()
                ticks += 1
            self.assertIn("chunked", json.loads(replies[0]))
            self.assertEqual(serving.ops.pending(), 0)
            self.assertGreater(ticks, 3)

            replies = serving.tick([("/zelk/scene", None)])
            for _ in range(3):
                self.assertEqual(replies, {})
                self.song.cue_points.pop()
                replies = serving.tick()
        self.assertEqual(replies, {0: "ERR set changed while reading"})
        self.assertEqual(serving.ops.pending(), 0)

    def test_one_object_reads_are_small(self):
        with standin.counting() as counter:
            for address, payload in (("/zelk/track", {"index": 1}), ("/zelk/return", {"index": 0}),
                                     ("/zelk/song", {"t": large_set.song_start(29),
                                                     "e": large_set.song_start(29) + 400, "gi": 580})):
                counter.clear()
                reply = json.loads(self.serving.ops.handle(address, json.dumps(payload), self.song,
                                                           self.serving.application))
                with self.subTest(address):
                    self.assertLess(counter.total, 1000)
                    self.assertEqual(counter.twice(), [])
                    self.assertIn("n", reply)

    def test_an_edit_reads_each_member_once(self):
        with standin.counting() as counter:
            reply = self.serving.ops.handle("/zelk/setkey", json.dumps(large_set.key_payload(3)), self.song,
                                            self.serving.application)
            self.assertEqual(counter.twice(), [])
        self.assertEqual(reply, "ok warp 2")


if __name__ == "__main__":
    unittest.main()
