import json
import unittest

import fake_set
from harness import BridgeCase, zelk_ops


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
                      s.lead_clip.pitches) == (2, 0, 0, [62, 66, 69])),
            ("key tag", "/zelk/setkey",
             {"group": "Aleph", "audioPitch": 4, "midiShift": 2, "method": "warp", "keyAbsolute": "Emaj",
              "title": "Aleph", "t": 0.0, "e": 32.0},
             "ok warp 4", lambda: s.cue(0.0).name == "Aleph {Harbor Lane / Key: Emaj}"),
            ("setkey on no group", "/zelk/setkey",
             {"group": "Nope", "audioPitch": 1, "midiShift": 1, "method": "warp"}, "no group Nope",
             lambda: s.keys_clip.pitch_coarse == 4),
            ("aupitch where there is none", "/zelk/setkey",
             {"group": "Loop", "audioPitch": 1, "midiShift": 1, "method": "aupitch"}, "no AUPitch on Loop",
             lambda: s.synth.arrangement_clips[0].pitches == [48]),
            ("song source", "/zelk/songsrc", {"group": "Loop", "t": 36, "e": 80},
             json.dumps({"src": "/songs/Bravo/Intro.wav"}), lambda: True),
            ("song source of a window", "/zelk/songsrc", {"group": "Loop", "t": 40, "e": 80},
             json.dumps({"src": "/songs/Bravo/Piano.wav"}), lambda: True),
            ("t without e", "/zelk/songsrc", {"group": "Loop", "t": 40}, "t and e go together", lambda: True),
            ("guide callouts", "/zelk/guidecallouts",
             {"bar": 4.0, "labels": ["VERSE", "CHORUS"], "items": [{"end": 16, "to": "Chorus"}, {"end": 64, "to": "Tag"}]},
             {"changed": 1, "missing": ["Tag"]},
             lambda: (s.callout_chorus.pitches, s.callout_chorus.name, s.callout_tag.pitches) == ([37], "CHORUS", [38])),
            ("callouts already in place", "/zelk/guidecallouts",
             {"bar": 4.0, "labels": [], "items": [{"end": 16, "to": "CHORUS"}]},
             {"changed": 0, "missing": []}, lambda: True),
            ("an empty pad is missing", "/zelk/guidecallouts",
             {"bar": 4.0, "labels": [], "items": [{"end": 16, "to": "Empty"}]},
             {"changed": 0, "missing": ["Empty"]}, lambda: s.callout_chorus.pitches == [37]),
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


class DialogTests(BridgeCase):
    def test_report(self):
        self.assertEqual(json.loads(self.ask("/zelk/dialog", "{}")),
                         {"open": 1, "message": fake_set.SAVE_PROMPT, "buttons": 3})

    def test_unconfirmed_platform_presses_nothing(self):
        zelk_ops.SAVE_PROMPT_BUTTONS.clear()
        report = json.loads(self.ask("/zelk/dialog", {"press": 0}))
        self.assertEqual(report["open"], 1)
        self.assertEqual(self.set.application.pressed, [])

    def test_confirmed_table_presses_dont_save(self):
        import sys
        zelk_ops.SAVE_PROMPT_BUTTONS[sys.platform] = {0: fake_set.SAVE_BUTTONS.index("Don't Save")}
        report = json.loads(self.ask("/zelk/dialog", {"press": 0}))
        self.assertEqual(self.set.application.pressed, ["Don't Save"])
        self.assertEqual(report, {"open": 0, "message": "", "buttons": 0})
        # With no dialog open, a press does nothing.
        json.loads(self.ask("/zelk/dialog", {"press": 0}))
        self.assertEqual(self.set.application.pressed, ["Don't Save"])


if __name__ == "__main__":
    unittest.main()
