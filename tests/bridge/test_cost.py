# What the bridge costs Live's UI thread, on a stand-in that counts every member read.
import json
import unittest

import large_set
import standin
from harness import zelk_ops


class Serving(object):
    """Runs the bridge's ticks by hand on the large set."""

    def __init__(self, song, application):
        self.song = song
        self.application = application
        self.ops = zelk_ops.Ops()

    def tick(self, requests=(), before=None):
        """Replies of the tick, by request index; pending reads go on; `before` runs first."""
        self.ops.begin_tick(self.song, self.application)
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


class CostTests(unittest.TestCase):
    def setUp(self):
        self.song = large_set.make_set()
        self.serving = Serving(self.song, standin.Application())

    def test_a_large_scene_comes_in_slices_and_reads_each_member_once_a_tick(self):
        with standin.counting() as counter:
            ticks = 0
            replies = self.serving.tick([("/zelk/scene", None)])
            while not replies:
                self.assertEqual(counter.twice(), [])
                counter.clear()
                ticks += 1
                replies = self.serving.tick()
            self.assertEqual(counter.twice(), [])
        self.assertEqual(ticks, 3)  # 602 tracks, 200 a tick
        head = json.loads(replies[0])
        self.assertIn("chunked", head)
        whole = self.serving.ops.handle("/zelk/scene", None, self.song, standin.Application())
        self.assertIn("chunked", json.loads(whole))

    def test_sections_cost_a_tenth_of_a_scene(self):
        with standin.counting() as counter:
            self.serving.ops.handle("/zelk/scene", None, self.song, self.serving.application)
            scene = counter.total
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
        small = large_set.make_set(tracks_per_song=5)  # 182 tracks: one tick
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

    def test_a_set_that_changes_between_slices_restarts_then_gives_up(self):
        def add_track():
            self.song.tracks.append(standin.Track(self.song._journal, "New"))

        replies = self.serving.tick([("/zelk/scene", None)])
        add_track()  # one restart
        replies = self.serving.tick()
        for _ in range(3):
            self.assertEqual(replies, {})
            replies = self.serving.tick()
        self.assertIn("chunked", json.loads(replies[0]))
        self.assertEqual(self.serving.ops.pending(), 0)

        replies = self.serving.tick([("/zelk/sections", {"t": 0, "e": 400})])
        for _ in range(3):
            self.assertEqual(replies, {})
            self.song.cue_points.pop()
            replies = self.serving.tick()
        self.assertEqual(replies, {0: "ERR set changed while reading"})
        self.assertEqual(self.serving.ops.pending(), 0)

    def test_an_edit_reads_each_member_once(self):
        with standin.counting() as counter:
            reply = self.serving.ops.handle("/zelk/setkey", json.dumps(large_set.key_payload(3)), self.song,
                                            self.serving.application)
            self.assertEqual(counter.twice(), [])
        self.assertEqual(reply, "ok warp 2")


if __name__ == "__main__":
    unittest.main()
