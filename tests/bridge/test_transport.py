import json
import random
import socket
import unittest

import standin
from harness import BridgeCase, Client, bridge_module, encode, osc_string, package, zelk_ops


class ChunkTests(BridgeCase):
    extra_tracks = 300

    def test_large_scene_comes_in_parts_that_join(self):
        first = self.ask("/zelk/scene")
        head = self.client.parts(first)
        self.assertIsNotNone(head)
        self.assertGreaterEqual(head["chunked"], 2)
        self.assertTrue(head["kind"].startswith("scene-"))
        joined = "".join(self.ask("/zelk/part", {"kind": head["kind"], "i": i}) for i in range(head["chunked"]))
        scene = json.loads(joined)
        self.assertEqual(len(scene["tracks"]), len(self.set.song.tracks))
        self.assertGreater(len(scene["tracks"]), 300)
        # The unchunked text is what the handler made for the same set.
        context = zelk_ops.Context(self.set.song, self.set.application, lambda text: None, zelk_ops.Ops())
        self.assertEqual(joined, zelk_ops.run_whole(zelk_ops.op_scene, context, {}).text)
        self.assertTrue(joined.isascii())
        self.assertIn("Canción ✓", [t["n"] for t in scene["tracks"]])
        self.assertLessEqual(max(self.client.sizes), 8192)

    def test_two_interleaved_replies_stay_apart(self):
        other = self.new_client()
        first = self.client.parts(self.ask("/zelk/scene"))
        self.set.keys.mute = True
        second = other.parts(other.request("/zelk/scene"))
        self.assertNotEqual(first["kind"], second["kind"])
        self.assertEqual(first["chunked"], second["chunked"])
        texts = ["", ""]
        for i in range(first["chunked"]):
            for n, (client, head) in enumerate(((self.client, first), (other, second))):
                texts[n] += client.request("/zelk/part", {"kind": head["kind"], "i": i})
        muted = [[t["m"] for t in json.loads(text)["tracks"] if t["n"] == "Keys"][0] for text in texts]
        self.assertEqual(muted, [False, True])
        self.assertLessEqual(max(self.client.sizes + other.sizes), 8192)

    def test_unknown_parts(self):
        head = self.client.parts(self.ask("/zelk/scene"))
        for payload in ({"kind": "scene-999", "i": 0}, {"kind": head["kind"], "i": head["chunked"]},
                        {"kind": head["kind"], "i": -1}, {"kind": head["kind"]}, {"i": 0},
                        {"kind": head["kind"], "i": 0.5}):
            with self.subTest(payload):
                self.assertEqual(self.ask("/zelk/part", payload), "ERR no such part")

    def test_only_the_last_eight_sets_are_kept(self):
        kinds = [self.client.parts(self.ask("/zelk/scene"))["kind"] for _ in range(9)]
        self.assertEqual(self.ask("/zelk/part", {"kind": kinds[0], "i": 0}), "ERR no such part")
        self.assertFalse(self.ask("/zelk/part", {"kind": kinds[1], "i": 0}).startswith("ERR"))

    def test_small_replies_come_whole(self):
        del self.set.song.tracks[-300:]
        self.assertIsNone(self.client.parts(self.ask("/zelk/scene")))

    def test_long_missing_list_is_cut_to_fit(self):
        items = [{"end": 16, "to": "Missing pad number %d" % n} for n in range(1000)]
        reply = self.ask("/zelk/guidecallouts", {"bar": 4, "labels": [], "items": items})
        self.assertLessEqual(len(reply.encode("utf-8")), 8000)
        decoded = json.loads(reply)
        self.assertGreater(len(decoded["missing"]), 10)
        self.assertLess(len(decoded["missing"]), 1000)


class TransportTests(BridgeCase):
    def test_listens_on_loopback_only(self):
        self.assertEqual(self.bridge.address()[0], "127.0.0.1")
        self.assertEqual(self.ask("/zelk/ping"), "Live 12.1.5")

    def test_disconnect_frees_the_port(self):
        port = self.bridge.address()[1]
        self.bridge.disconnect()
        self.assertIsNone(self.bridge.address())
        again = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        again.bind(("127.0.0.1", port))
        again.close()

    def test_second_port_when_the_first_is_held(self):
        held = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        held.bind(("127.0.0.1", 0))
        spare = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        spare.bind(("127.0.0.1", 0))
        free = spare.getsockname()[1]
        spare.close()
        try:
            bridge_module.PORTS = (held.getsockname()[1], free)
            second = package.create_instance(standin.CInstance(self.set.song, self.set.application))
            try:
                self.assertEqual(second.address(), ("127.0.0.1", free))
                client = Client(second, free)
                self.assertEqual(client.request("/zelk/ping"), "Live 12.1.5")
                client.close()
            finally:
                second.disconnect()
        finally:
            held.close()

    def test_both_ports_busy_logs_once_and_retries(self):
        held = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        held.bind(("127.0.0.1", 0))
        port = held.getsockname()[1]
        bridge_module.PORTS = (port,)
        instance = standin.CInstance(self.set.song, self.set.application)
        waiting = package.create_instance(instance)
        try:
            self.assertIsNone(waiting.address())
            for _ in range(3):
                waiting.update_display()
            self.assertEqual(sum("busy" in line for line in instance.log), 1)
            held.close()
            waiting._next_attempt = 0.0  # as when the few seconds have passed
            waiting.update_display()
            self.assertEqual(waiting.address(), ("127.0.0.1", port))
        finally:
            waiting.disconnect()
            held.close()

    def test_failures_answer_without_ok_and_garbage_gets_nothing(self):
        cases = [
            ("not JSON", encode("/zelk/settrack", ("{mute",)), "ERR bad payload"),
            ("JSON that is no object", encode("/zelk/settrack", ("[1]",)), "ERR bad payload"),
            ("unknown address", encode("/zelk/nothing"), "ERR unknown command"),
            ("missing member", encode("/zelk/settrack", ('{"mute": true}',)), "missing index"),
            ("float index", encode("/zelk/settrack", ('{"index": 1.5, "mute": true}',)), "bad index"),
            ("whole float index", encode("/zelk/settrack", ('{"index": 1.0, "mute": true}',)), "ok"),
            ("an int argument", encode("/zelk/ping", (7,)), None),
            ("two strings", encode("/zelk/ping", ("a", "b")), None),
            ("no NUL", b"/zelk/ping", None),
            ("string without its NUL", osc_string("/zelk/ping") + osc_string(",s") + b"abcd", None),
            ("not UTF-8", osc_string(b"/zelk/\xff") + osc_string(","), None),
            ("empty", b"", None),
        ]
        for label, datagram, expected in cases:
            with self.subTest(label):
                self.client.send(datagram)
                data = self.client.receive(ticks=20 if expected is None else 200)
                if expected is None:
                    self.assertIsNone(data)
                else:
                    from harness import first_text
                    self.assertEqual(first_text(data), expected)
        self.assertEqual(self.ask("/zelk/ping"), "Live 12.1.5")

    def test_random_datagrams_and_a_raising_handler_leave_it_serving(self):
        def boom(context, payload):
            raise RuntimeError("Live said no")
        zelk_ops.HANDLERS["/zelk/boom"] = boom
        reply = self.ask("/zelk/boom", {})
        self.assertFalse(reply.startswith("ok"))
        self.assertIn("Live said no", reply)
        self.assertTrue(any("Live said no" in line for line in self.c_instance.log))

        rng = random.Random(7)
        for n in range(60):
            size = rng.choice((1, 3, 16, 100, 4000, 60000))
            body = bytes(rng.getrandbits(8) for _ in range(size))
            if n % 3 == 0:
                body = osc_string("/zelk/settrack") + osc_string(",s") + body
            self.client.send(body)
            data = self.client.receive(ticks=3)
            if data is not None:
                from harness import first_text
                self.assertFalse((first_text(data) or "").startswith("ok"))
        self.assertEqual(self.ask("/zelk/ping"), "Live 12.1.5")

    def test_a_tick_takes_no_request_after_its_budget(self):
        # 40 queued requests of 5 ms each, on a clock that only the requests move.
        now = [0.0]
        bridge_module.clock = lambda: now[0]

        def slow(context, payload):
            now[0] += 0.005
            return "done"
        zelk_ops.HANDLERS["/zelk/slow"] = slow
        zelk_ops.READS = zelk_ops.READS | {"/zelk/slow"}
        try:
            for _ in range(40):
                self.client.send(encode("/zelk/slow"))
            import time
            time.sleep(0.05)
            served = []
            while sum(served) < 40 and len(served) < 40:
                began = now[0]
                self.bridge.update_display()
                served.append(int(round((now[0] - began) / 0.005)))
            self.assertEqual(sum(served), 40)
            self.assertLessEqual(max(served), 5)  # 20 ms, plus the one that began before it ran out
            self.assertGreaterEqual(min(served), 1)
        finally:
            zelk_ops.READS = self.saved_reads

    def setUp(self):
        BridgeCase.setUp(self)
        self.saved_reads = zelk_ops.READS


if __name__ == "__main__":
    unittest.main()
