import json
import sys
import unittest

import fake_set
import standin
from harness import BridgeCase, zelk_ops
from standin import pitches


def send_of(s, track, ret):
    return s.song.tracks[track].mixer_device.sends[ret].value


class EditTests(BridgeCase):
    def test_edits(self):
        s = self.set
        # address, payload, reply (or a test of it), state check
        table = [
            ("mute", "/zelk/settrack", {"index": 1, "mute": True}, "ok",
             lambda: s.keys.mute is True),
            ("unmute as 0", "/zelk/settrack", {"index": 1, "mute": 0}, "ok",
             lambda: s.keys.mute is False),
            ("volume", "/zelk/settrack", {"index": 2, "volume": 0.5}, "ok",
             lambda: s.bass.mixer_device.volume.value == 0.5),
            ("volume past the top is clamped", "/zelk/settrack", {"index": 2, "volume": 3}, "ok",
             lambda: s.bass.mixer_device.volume.value == 1.0),
            ("db through the display curve", "/zelk/settrack", {"index": 2, "db": -6}, "ok",
             lambda: s.bass.mixer_device.volume.str_for_value(s.bass.mixer_device.volume.value) == "-6.0 dB"),
            ("rename track", "/zelk/settrack", {"index": 4, "name": "Lead Synth"}, "ok",
             lambda: s.lead.name == "Lead Synth"),
            ("no such track", "/zelk/settrack", {"index": 99, "mute": True}, "no track 99",
             lambda: True),
            ("nothing to set", "/zelk/settrack", {"index": 1}, "nothing to set", lambda: True),
            ("bad mute leaves the name", "/zelk/settrack", {"index": 1, "name": "X", "mute": "yes"},
             "bad mute", lambda: s.keys.name == "Keys"),
            ("send on", "/zelk/setsend", {"trackIndex": 1, "returnIndex": 1, "value": 1}, "ok",
             lambda: send_of(s, 1, 1) == 1.0),
            ("send off", "/zelk/setsend", {"trackIndex": 1, "returnIndex": 1, "value": 0.0}, "ok",
             lambda: send_of(s, 1, 1) == 0.0),
            ("send to no return", "/zelk/setsend", {"trackIndex": 1, "returnIndex": 5, "value": 1.0},
             "no send 5 on track 1", lambda: True),
            ("rename return", "/zelk/setreturn", {"index": 0, "name": "Hall"}, "ok",
             lambda: s.song.return_tracks[0].name == "Hall"),
            ("add return", "/zelk/addreturn", {"name": "Return"}, "ok addreturn 2",
             lambda: [r.name for r in s.song.return_tracks] == ["Hall", "B Delay", "Return"]),
            ("delete it", "/zelk/delreturn", {"index": 2}, "ok",
             lambda: [r.name for r in s.song.return_tracks] == ["Hall", "B Delay"]),
            ("delete no return", "/zelk/delreturn", {"index": 7}, "no return 7",
             lambda: len(s.song.return_tracks) == 2),
            ("section flags", "/zelk/setsection", {"s": 16, "name": "CHORUS +LOOP:2"}, "ok",
             lambda: s.cue(16.0).name == "> CHORUS +LOOP:2"),
            ("section marks are not doubled", "/zelk/setsection", {"s": 44.0, "name": ">> VERSE 2"}, "ok",
             lambda: s.cue(44.0).name == "> VERSE 2"),
            ("no section there", "/zelk/setsection", {"s": 17, "name": "X"}, "no section at 17.0",
             lambda: True),
            ("the title locator is no section", "/zelk/setsection", {"s": 0, "name": "X"},
             "no section at 0.0", lambda: s.cue(0.0).name == fake_set.ALPHA_LOC),
            ("song name keeps its braces", "/zelk/setsongname",
             {"t": 0, "e": 32, "name": "Aleph", "old": "Alpha", "gi": 0}, "ok loc=1",
             lambda: s.cue(0.0).name == "Aleph {Harbor Lane / Key: Cmaj}" and s.alpha.name == "Aleph"),
            ("song name with a suffix", "/zelk/setsongname",
             {"t": 36, "e": 80, "name": "Loop", "old": "Bravo", "gi": 5, "suffix": "{Click loop 90}"},
             "ok loc=1", lambda: s.cue(36.0).name == "Loop {Click loop 90}" and s.bravo.name == "Loop"),
            ("no locator at t", "/zelk/setsongname",
             {"t": 8, "e": 32, "name": "Other", "old": "Aleph", "gi": -1}, "ok loc=0",
             lambda: s.cue(8.0).name == "> VERSE"),
            ("group index that is no group", "/zelk/setsongname",
             {"t": 0, "e": 32, "name": "Z", "old": "Aleph", "gi": 1}, "track 1 is not a group",
             lambda: s.cue(0.0).name.startswith("Aleph")),
            ("aupitch 2", "/zelk/setkey",
             {"group": "Aleph", "audioPitch": 2, "midiShift": 0, "method": "aupitch", "title": "Aleph", "t": 0, "e": 32},
             "ok aupitch 2", lambda: s.pitch() == 0.5416666666666666 and s.keys_clip.pitch_coarse == 0),
            ("warp +2", "/zelk/setkey",
             {"group": "Aleph", "audioPitch": 2, "midiShift": 2, "method": "warp", "title": "Aleph", "t": 0, "e": 32},
             "ok warp 2",
             lambda: (s.keys_clip.pitch_coarse, s.bass_clip.pitch_coarse, s.click_clip.pitch_coarse,
                      pitches(s.lead_clip)) == (2, 0, 0, [62, 66, 69])),
            ("key tag", "/zelk/setkey",
             {"group": "Aleph", "audioPitch": 4, "midiShift": 2, "method": "warp", "keyAbsolute": "Emaj",
              "title": "Aleph", "t": 0.0, "e": 32.0},
             "ok warp 4", lambda: s.cue(0.0).name == "Aleph {Harbor Lane / Key: Emaj}"),
            ("setkey on no group", "/zelk/setkey",
             {"group": "Nope", "audioPitch": 1, "midiShift": 1, "method": "warp"}, "no group Nope",
             lambda: s.keys_clip.pitch_coarse == 4),
            ("aupitch where there is none", "/zelk/setkey",
             {"group": "Loop", "audioPitch": 1, "midiShift": 1, "method": "aupitch"}, "no AUPitch on Loop",
             lambda: pitches(s.synth.arrangement_clips[0]) == [48]),
            ("song source", "/zelk/songsrc", {"group": "Loop", "t": 36, "e": 80},
             json.dumps({"src": "/songs/Bravo/Intro.wav"}), lambda: True),
            ("song source of a window", "/zelk/songsrc", {"group": "Loop", "t": 40, "e": 80},
             json.dumps({"src": "/songs/Bravo/Piano.wav"}), lambda: True),
            ("t without e", "/zelk/songsrc", {"group": "Loop", "t": 40}, "t and e go together", lambda: True),
            ("guide callouts", "/zelk/guidecallouts",
             {"bar": 4.0, "labels": ["VERSE", "CHORUS"], "items": [{"end": 16, "to": "Chorus"}, {"end": 64, "to": "Tag"}]},
             {"changed": 1, "missing": ["Tag"]},
             lambda: (pitches(s.callout_chorus), s.callout_chorus.name, pitches(s.callout_tag)) == ([37], "CHORUS", [38])),
            ("callouts already in place", "/zelk/guidecallouts",
             {"bar": 4.0, "labels": [], "items": [{"end": 16, "to": "CHORUS"}]},
             {"changed": 0, "missing": []}, lambda: True),
            ("an empty pad is missing", "/zelk/guidecallouts",
             {"bar": 4.0, "labels": [], "items": [{"end": 16, "to": "Empty"}]},
             {"changed": 0, "missing": ["Empty"]}, lambda: pitches(s.callout_chorus) == [37]),
            ("bad item", "/zelk/guidecallouts", {"bar": 4.0, "labels": [], "items": [{"end": "x", "to": "A"}]},
             "bad end", lambda: True),
        ]
        for label, address, payload, expected, state in table:
            with self.subTest(label):
                reply = self.ask(address, payload)
                if isinstance(expected, dict):
                    self.assertEqual(json.loads(reply), expected)
                else:
                    self.assertEqual(reply, expected)
                self.assertTrue(state(), "state after " + label)

    def test_undo(self):
        s = self.set
        self.assertEqual(self.ask("/zelk/undo"), "nothing to undo")
        self.assertEqual(self.ask("/zelk/addreturn", {"name": "Return"}), "ok addreturn 2")
        self.assertEqual(len(s.keys.mixer_device.sends), 3)
        self.assertEqual(self.ask("/zelk/undo"), "ok undo")
        self.assertEqual([r.name for r in s.song.return_tracks], ["A Reverb", "B Delay"])
        self.assertEqual(len(s.keys.mixer_device.sends), 2)
        self.ask("/zelk/settrack", {"index": 1, "mute": True})
        self.assertEqual(self.ask("/zelk/undo"), "ok undo")
        self.assertFalse(s.keys.mute)
        reply = self.ask("/zelk/undo")
        self.assertFalse(reply.startswith("ok"))

    def test_method_switch(self):
        s = self.set
        payload = {"group": "Alpha", "method": "aupitch", "semitone": 3}
        zelk_ops.AUPITCH_AVAILABLE = False
        self.assertEqual(self.ask("/zelk/setmethod", payload), "AUPitch is not available here")
        self.assertEqual(s.pitch(), 0.5)
        self.assertEqual(self.ask("/zelk/setmethod", dict(payload, method="warp")), "ok warp")
        self.assertEqual((s.keys_clip.pitch_coarse, s.bass_clip.pitch_coarse), (3, 0))
        song = [x for x in self.scene()["songs"] if x["n"] == "Alpha"][0]
        self.assertEqual((song["aup"], song["p"]), (False, 3))
        zelk_ops.AUPITCH_AVAILABLE = True
        self.assertEqual(self.ask("/zelk/setmethod", payload), "ok aupitch")
        self.assertEqual((s.keys_clip.pitch_coarse, s.pitch()), (0, 3 / 48 + 0.5))
        song = [x for x in self.scene()["songs"] if x["n"] == "Alpha"][0]
        self.assertEqual((song["aup"], song["p"]), (True, 3))


DONT_SAVE = (len(fake_set.SAVE_BUTTONS), fake_set.SAVE_BUTTONS.index("Don't Save"))


class DialogTests(BridgeCase):
    def test_report(self):
        self.assertEqual(json.loads(self.ask("/zelk/dialog", "{}")),
                         {"open": 1, "message": fake_set.SAVE_PROMPT, "buttons": 3, "doc": self.scene()["doc"]})

    def test_press_only_what_the_table_confirms(self):
        major = self.set.version[0]
        cases = [
            # label, table entry, dialog shown, press, pressed, a read after it shows the prompt
            ("no entry", None, (fake_set.SAVE_PROMPT, fake_set.SAVE_BUTTONS), 0, [], True),
            ("an entry for 3 buttons while Live shows 2", DONT_SAVE,
             (fake_set.SAVE_PROMPT, ("Save", "Don't Save")), 0, [], True),
            ("an entry for another platform", ("other", DONT_SAVE), (fake_set.SAVE_PROMPT, fake_set.SAVE_BUTTONS),
             0, [], True),
            ("a matching entry", DONT_SAVE, (fake_set.SAVE_PROMPT, fake_set.SAVE_BUTTONS), 0, ["Don't Save"], False),
            ("another dialog", DONT_SAVE, ("Replace the file?", ("Replace", "Keep", "Cancel")), 0, [], True),
            ("another button", DONT_SAVE, (fake_set.SAVE_PROMPT, fake_set.SAVE_BUTTONS), 1, [], True),
        ]
        for label, entry, shown, press, pressed, still_open in cases:
            with self.subTest(label):
                zelk_ops.SAVE_PROMPT_BUTTONS.clear()
                if isinstance(entry, tuple) and entry and entry[0] == "other":
                    zelk_ops.SAVE_PROMPT_BUTTONS[("other", major)] = entry[1]
                elif entry is not None:
                    zelk_ops.SAVE_PROMPT_BUTTONS[(sys.platform, major)] = entry
                self.set.screen.pressed[:] = []
                self.set.screen.show(*shown)
                report = json.loads(self.ask("/zelk/dialog", {"press": press}))
                self.assertEqual(report["pressed"], bool(pressed))
                self.assertEqual(self.set.screen.pressed, pressed)
                after = json.loads(self.ask("/zelk/dialog", {}))
                self.assertEqual(after["open"], 1 if still_open else 0)
                self.assertNotIn("pressed", after)

    def test_a_press_that_raises_gives_false_and_serving_goes_on(self):
        zelk_ops.SAVE_PROMPT_BUTTONS[(sys.platform, self.set.version[0])] = DONT_SAVE
        self.set.screen.press_raises = True
        report = json.loads(self.ask("/zelk/dialog", {"press": 0}))
        self.assertEqual((report["open"], report["pressed"]), (1, False))
        self.assertEqual(self.ask("/zelk/ping"), "Live 12.1.5")
        self.assertTrue(any("pressing the save prompt failed" in line for line in self.c_instance.log))

    def test_no_dialog_presses_nothing(self):
        zelk_ops.SAVE_PROMPT_BUTTONS[(sys.platform, self.set.version[0])] = DONT_SAVE
        self.set.screen.dialog = None
        self.assertEqual(json.loads(self.ask("/zelk/dialog", {"press": 0})),
                         {"open": 0, "message": "", "buttons": 0, "pressed": False, "doc": self.scene()["doc"]})


KEY_PAYLOAD = {"group": "Alpha", "audioPitch": 2, "midiShift": 2, "method": "warp", "title": "Alpha",
               "t": 0, "e": 32}


def key_state(s):
    return (s.keys_clip.pitch_coarse, pitches(s.lead_clip), s.cue(0.0).name)


BEFORE_KEY = (0, [60, 64, 67], fake_set.ALPHA_LOC)
AFTER_KEY = (2, [62, 66, 69], fake_set.ALPHA_LOC)


class LiveVersionCase(object):
    """One table of commands, run on the Live the test class names."""

    def refusal(self):
        return "Live %d.%d.%d can't rename locators: nothing changed" % self.set.version

    def run_table(self, writable):
        s = self.set
        refused = self.refusal()
        # label, address, payload, reply, state after, undo steps
        table = [
            ("section flags", "/zelk/setsection", {"s": 16, "name": "CHORUS +LOOP:2"},
             "ok" if writable else refused,
             lambda: s.cue(16.0).name == ("> CHORUS +LOOP:2" if writable else "> CHORUS"), 1 if writable else 0),
            ("song name with a title locator", "/zelk/setsongname",
             {"t": 36, "e": 80, "name": "Loop", "old": "Bravo", "gi": 5},
             "ok loc=1" if writable else refused,
             lambda: (s.cue(36.0).name, s.bravo.name) == (
                 ("Loop {Harbor Lane / Key: Dmaj}", "Loop") if writable else (fake_set.BRAVO_LOC, "Bravo")),
             1 if writable else 0),
            ("song name without a title locator", "/zelk/setsongname",
             {"t": 8, "e": 32, "name": "Other", "old": "Alpha", "gi": 0}, "ok loc=0",
             lambda: (s.cue(8.0).name, s.alpha.name) == ("> VERSE", "Other"), 1),
            ("key with its tag", "/zelk/setkey", dict(KEY_PAYLOAD, keyAbsolute="Dmaj"),
             "ok warp 2" if writable else refused,
             lambda: key_state(s) == ((2, [62, 66, 69], "Alpha {Harbor Lane / Key: Dmaj}") if writable
                                      else BEFORE_KEY), 1 if writable else 0),
        ]
        for label, address, payload, reply, state, steps in table:
            with self.subTest(label):
                before = len(s.journal.steps)
                self.assertEqual(self.ask(address, payload), reply)
                self.assertTrue(state(), "state after " + label)
                self.assertEqual(len(s.journal.steps) - before, steps)
                if steps:
                    self.assertEqual(self.ask("/zelk/undo"), "ok undo")
        self.assertEqual(s.journal.steps, [])
        self.assertEqual((s.cue(16.0).name, s.cue(36.0).name, s.bravo.name, s.alpha.name),
                         ("> CHORUS", fake_set.BRAVO_LOC, "Bravo", "Alpha"))
        self.assertEqual(key_state(s), BEFORE_KEY)

        # A key change without its tag moves the clips on either Live, in one undo step.
        self.assertEqual(self.ask("/zelk/setkey", KEY_PAYLOAD), "ok warp 2")
        self.assertEqual(key_state(s), AFTER_KEY)
        self.assertEqual(len(s.journal.steps), 1)
        self.assertEqual(self.ask("/zelk/undo"), "ok undo")
        self.assertEqual(key_state(s), BEFORE_KEY)

    def test_two_edits_in_one_tick_are_two_undo_steps(self):
        s = self.set
        from harness import encode
        self.client.send(encode("/zelk/settrack", (json.dumps({"index": 1, "mute": True}),)))
        self.client.send(encode("/zelk/setkey", (json.dumps(KEY_PAYLOAD),)))
        import time
        time.sleep(0.05)
        self.bridge.update_display()
        time.sleep(0.05)
        replies = []
        while True:
            try:
                replies.append(self.client.sock.recv(65536))
            except BlockingIOError:
                break
        self.assertEqual(len(replies), 2)
        self.assertEqual(len(s.journal.steps), 2)
        self.ask("/zelk/undo")
        self.assertEqual((s.keys.mute, key_state(s)), (True, BEFORE_KEY))
        self.ask("/zelk/undo")
        self.assertFalse(s.keys.mute)

    def test_uncoloured_track(self):
        self.set.keys.__dict__["color_index"] = None  # as Live reports an uncoloured track
        from test_scene import scene_problems
        scene = self.scene()
        self.assertEqual(scene_problems(scene), [])
        self.assertEqual([t["c"] for t in scene["tracks"] if t["n"] == "Keys"], [-1])

    def test_a_failure_part_way_puts_back_what_was_done(self):
        s = self.set
        # The MIDI clip refuses its notes, after the audio clips have moved.
        def refuse(notes):
            raise RuntimeError("Live said no")
        s.lead_clip.__dict__["apply_note_modifications"] = refuse
        reply = self.ask("/zelk/setkey", KEY_PAYLOAD)
        self.assertFalse(reply.startswith("ok"))
        self.assertIn("Live said no", reply)
        self.assertEqual(key_state(s), BEFORE_KEY)
        self.assertEqual(self.ask("/zelk/ping"), "Live %d.%d.%d" % self.set.version)


class Live12Tests(LiveVersionCase, BridgeCase):
    def test_commands(self):
        self.run_table(True)

    def test_scene(self):
        scene = self.scene()
        self.assertEqual((scene["locnames"], scene["name"], scene["path"]), (True, "Sunday", "/Sets/Sunday.als"))


class Live11Tests(LiveVersionCase, BridgeCase):
    live = standin.LIVE_11

    def test_commands(self):
        self.run_table(False)

    def test_scene(self):
        scene = self.scene()
        self.assertIs(scene["locnames"], False)
        self.assertNotIn("name", scene)
        self.assertNotIn("path", scene)

    def test_a_locator_write_that_raises_stops_the_request(self):
        # A Live whose class does not show the missing setter, and whose version promises one.
        s = self.set
        self.set.application._version = (12, 0, 1)
        zelk_ops_class = zelk_ops._locator_names_by_class
        zelk_ops._locator_names_by_class = lambda cue: None
        try:
            self.assertNotIn("locnames", self.scene())
            reply = self.ask("/zelk/setsongname", {"t": 36, "e": 80, "name": "Loop", "old": "Bravo", "gi": 5})
            self.assertEqual(reply, "Live 12.0.1 can't rename locators: nothing changed")
            self.assertEqual((s.bravo.name, s.journal.steps), ("Bravo", []))
            self.assertIs(self.scene()["locnames"], False)
        finally:
            zelk_ops._locator_names_by_class = zelk_ops_class


if __name__ == "__main__":
    unittest.main()
