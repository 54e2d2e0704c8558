import json
import unittest

import fake_set
from harness import BridgeCase


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def is_text(value):
    return isinstance(value, str)


def is_flag(value):
    return isinstance(value, bool)


def is_sends(value):
    return isinstance(value, list) and all(isinstance(s, list) and all(is_number(n) for n in s) for s in value)


# The client decodes all or nothing: a required member missing or any member of the wrong type
# loses the whole scene.
SCENE = {"tempo": (is_number, True), "tracks": (list, True), "returns": (list, True),
         "version": (is_text, False), "live": (is_text, False), "name": (is_text, False),
         "path": (is_text, False), "songs": (list, False), "locnames": (is_flag, False),
         "doc": (is_text, False)}
TRACK = {"i": (is_int, True), "n": (is_text, True), "c": (is_int, True), "k": (is_text, True),
         "g": (is_text, True), "m": (is_flag, True), "v": (is_number, True), "db": (is_number, False),
         "s": (is_sends, True), "p": (is_int, False), "loc": (is_text, False), "aup": (is_flag, False)}
RETURN = {"i": (is_int, True), "n": (is_text, True)}
SONG = {"n": (is_text, True), "loc": (is_text, True), "t": (is_number, True), "e": (is_number, True),
        "g": (is_text, True), "gi": (is_int, True), "p": (is_int, True), "aup": (is_flag, True),
        "se": (is_number, False)}
SECTION = {"n": (is_text, True), "s": (is_number, True), "e": (is_number, True), "loc": (is_text, True),
           "num": (is_int, False), "den": (is_int, False), "bpm": (is_number, False), "sig": (is_text, False)}


def problems(record, rules, where):
    found = []
    for key, (check, required) in rules.items():
        if key not in record or record[key] is None:
            if required:
                found.append("%s lacks %s" % (where, key))
            continue
        good = isinstance(record[key], check) if isinstance(check, type) else check(record[key])
        if not good:
            found.append("%s.%s is %r" % (where, key, record[key]))
    return found


def scene_problems(scene):
    found = problems(scene, SCENE, "scene")
    for t in scene.get("tracks", []):
        found += problems(t, TRACK, "track %s" % t.get("i"))
    for r in scene.get("returns", []):
        found += problems(r, RETURN, "return %s" % r.get("i"))
    for s in scene.get("songs") or []:
        found += problems(s, SONG, "song %s" % s.get("n"))
    return found


class CheckerTests(unittest.TestCase):
    def test_checker_catches_what_the_client_rejects(self):
        good = {"tempo": 120, "tracks": [{"i": 0, "n": "A", "c": 1, "k": "audio", "g": "", "m": False,
                                          "v": 0.8, "s": [[0, 0.5]]}], "returns": []}
        self.assertEqual(scene_problems(good), [])
        cases = [
            ("float index", lambda s: s["tracks"][0].update(i=0.0)),
            ("bool colour", lambda s: s["tracks"][0].update(c=True)),
            ("number mute", lambda s: s["tracks"][0].update(m=0)),
            ("no returns", lambda s: s.pop("returns")),
            ("group pitch 1.5", lambda s: s["tracks"][0].update(p=1.5)),
            ("text tempo", lambda s: s.update(tempo="120")),
        ]
        for label, spoil in cases:
            with self.subTest(label):
                import copy
                bad = copy.deepcopy(good)
                spoil(bad)
                self.assertNotEqual(scene_problems(bad), [])


class SceneTests(BridgeCase):
    def test_scene_decodes_as_the_client_requires(self):
        scene = self.scene()
        self.assertEqual(scene_problems(scene), [])
        self.assertEqual(scene["version"], "11")
        self.assertEqual(scene["live"], "12.1.5")
        self.assertEqual(scene["tempo"], 96.0)

    def test_songs_regions_and_groups(self):
        songs = {s["n"]: s for s in self.scene()["songs"]}
        self.assertEqual(sorted(songs), ["Alpha", "Bravo"])
        for name, t, e, g, gi, aup in (("Alpha", 0.0, 32.0, "Alpha", 0, True),
                                       ("Bravo", 36.0, 80.0, "Bravo", 5, False)):
            with self.subTest(name):
                song = songs[name]
                self.assertEqual((song["t"], song["e"], song["g"], song["gi"], song["aup"], song["p"]),
                                 (t, e, g, gi, aup, 0))
                self.assertNotIn("se", song)
        self.assertEqual(songs["Alpha"]["loc"], "Alpha {Harbor Lane / Key: Cmaj}")

    def test_tracks_and_returns(self):
        scene = self.scene()
        tracks = {t["n"]: t for t in scene["tracks"]}
        self.assertEqual(tracks["Alpha"]["k"], "group")
        self.assertEqual((tracks["Alpha"]["p"], tracks["Alpha"]["aup"], tracks["Alpha"]["loc"]),
                         (0, True, "Alpha {Harbor Lane / Key: Cmaj}"))
        self.assertEqual((tracks["Keys"]["k"], tracks["Keys"]["g"]), ("audio", "Alpha"))
        self.assertEqual((tracks["Lead"]["k"], tracks["TEMPO"]["g"]), ("midi", ""))
        self.assertEqual(tracks["Keys"]["s"], [[0, 0.5], [1, 0.0]])
        self.assertAlmostEqual(tracks["Keys"]["db"], 0.0)
        self.assertEqual(scene["returns"], [{"i": 0, "n": "A Reverb"}, {"i": 1, "n": "B Delay"}])

    def test_pitch_is_read_back(self):
        self.set.pitch_parameter = [p for p in self.set.keys.devices[0].parameters if p.name == "Pitch"][0]
        self.set.pitch_parameter.value = 3 / 48 + 0.5
        self.set.piano_early.pitch_coarse = -2
        songs = {s["n"]: s for s in self.scene()["songs"]}
        self.assertEqual((songs["Alpha"]["p"], songs["Bravo"]["p"]), (3, -2))

    def test_name_and_path_only_when_set(self):
        self.set.song.__dict__.update(name="", file_path="")  # an unsaved set
        scene = self.scene()
        self.assertNotIn("name", scene)
        self.assertNotIn("path", scene)

    def test_sections_of_bravo(self):
        sections = self.sections(36.0, 80.0)
        for section in sections:
            self.assertEqual(problems(section, SECTION, section["n"]), [])
        self.assertEqual([(s["n"], s["s"], s["e"], s["loc"]) for s in sections],
                         [("VERSE", 44.0, 64.0, "> VERSE"), ("BRIDGE +LOOP", 64.0, 80.0, ">> BRIDGE +LOOP")])
        self.assertEqual([(s.get("sig"), s.get("num"), s.get("den"), s.get("bpm")) for s in sections],
                         [("4/4", 4, 4, 120.0), ("3/4", 3, 4, 120.0)])

    def test_song_regions_from_locators(self):
        import standin
        cases = [
            ("no end before the next title", [("A {x}", 0), ("> V", 8), ("B {y}", 16), ("SONG END", 40)],
             [("A", 0.0, 16.0), ("B", 16.0, 40.0)]),
            ("the last song needs an end", [("A {x}", 0), ("SONG END", 8), ("B {y}", 16)], [("A", 0.0, 8.0)]),
            ("two titles at one beat", [("A {x}", 0), ("A2 {x}", 0), ("song end", 8)], [("A", 0.0, 8.0)]),
            ("no title locator", [("Intro", 4), ("> V", 8), ("SONG END", 12)], [("Intro", 4.0, 12.0)]),
            ("a marked name with braces is no title", [("A {x}", 0), ("> V {2}", 4), ("SONG END", 8)],
             [("A", 0.0, 8.0)]),
            ("no locators", [], []),
        ]
        for label, cues, expected in cases:
            with self.subTest(label):
                self.set.song.cue_points[:] = [standin.CuePoint(self.set.journal, n, float(t)) for n, t in cues]
                songs = self.scene()["songs"]
                self.assertEqual([(x["n"], x["t"], x["e"]) for x in songs], expected)

    def test_sections_without_lanes_leave_tempo_and_meter_out(self):
        self.set.song.tracks.remove(self.set.tempo_lane)
        self.set.song.tracks.remove(self.set.meter_lane)
        sections = self.sections(0.0, 32.0)
        self.assertEqual([s["n"] for s in sections], ["VERSE", "CHORUS"])
        for section in sections:
            self.assertFalse({"bpm", "sig", "num", "den"} & set(section))


class OneObjectTests(BridgeCase):
    """A track, a return or a song read alone is what the scene says of it."""

    def test_each_object_as_the_scene_has_it(self):
        self.set.keys.mute = True
        [p for p in self.set.keys.devices[0].parameters if p.name == "Pitch"][0].value = 5 / 48 + 0.5
        self.set.piano_early.pitch_coarse = -3
        scene = self.scene()
        for track in scene["tracks"]:
            with self.subTest(track["n"]):
                alone = json.loads(self.ask("/zelk/track", {"index": track["i"]}))
                expected = dict((k, v) for k, v in track.items() if k not in ("p", "loc", "aup"))
                self.assertEqual(alone, expected)
        for ret in scene["returns"]:
            self.assertEqual(json.loads(self.ask("/zelk/return", {"index": ret["i"]})), ret)
        for song in scene["songs"]:
            with self.subTest(song["n"]):
                alone = json.loads(self.ask("/zelk/song", {"t": song["t"], "e": song["e"], "gi": song["gi"]}))
                self.assertEqual(alone, song)
        self.assertEqual([s["p"] for s in scene["songs"]], [5, -3])

    def test_what_is_not_there(self):
        cases = [
            ("/zelk/track", {"index": 99}, "no track 99"),
            ("/zelk/track", {"index": 1.5}, "bad index"),
            ("/zelk/return", {"index": 2}, "no return 2"),
            ("/zelk/song", {"t": 0, "e": 32, "gi": 1}, "track 1 is not a group"),
            ("/zelk/song", {"t": 0, "e": 32}, "missing gi"),
            ("/zelk/lanes", {"spans": [[0, 32], [36]]}, "bad spans"),
            ("/zelk/lanes", {"spans": "all"}, "bad spans"),
        ]
        for address, payload, reply in cases:
            with self.subTest(address + json.dumps(payload)):
                self.assertEqual(self.ask(address, payload), reply)
        song = json.loads(self.ask("/zelk/song", {"t": 8, "e": 16, "gi": -1}))
        self.assertEqual((song["n"], song["loc"], song["g"], song["p"]), ("> VERSE", "> VERSE", "", 0))

    def test_the_lanes_of_many_songs_in_one_read(self):
        lanes = json.loads(self.client.request_json("/zelk/lanes", {"spans": [[36, 80], [0, 32], [90, 100]]}))
        self.assertEqual(lanes, [self.sections(36.0, 80.0), self.sections(0.0, 32.0), []])


class DocumentTests(BridgeCase):
    def test_the_document_mark_changes_only_when_live_opens_a_set(self):
        first = self.scene()["doc"]
        self.assertEqual(self.scene()["doc"], first)
        self.assertEqual(json.loads(self.ask("/zelk/dialog", {}))["doc"], first)
        previous = self.c_instance.song
        other = fake_set.FakeSet(0, self.live)
        self.c_instance.song = other.song
        # The light dialog read sees the new set first.
        second = json.loads(self.ask("/zelk/dialog", {}))["doc"]
        self.assertNotEqual(second, first)
        self.assertEqual(self.scene()["doc"], second)
        # The same set opened again is another opening.
        self.c_instance.song = previous
        self.assertNotIn(self.scene()["doc"], (first, second))


if __name__ == "__main__":
    unittest.main()
