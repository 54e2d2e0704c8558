# The stand-in set the bridge tests run against: two songs of a built set with their groups, a
# TEMPO and a TIME SIG lane, a guide drum rack, two returns and an open save prompt, in Live 12.1
# or in Live 11.
import standin

SAVE_PROMPT = 'Save changes to "Sunday.als" before closing?'
SAVE_BUTTONS = ("Save", "Don't Save", "Cancel")
ALPHA_LOC = "Alpha {Harbor Lane / Key: Cmaj}"
BRAVO_LOC = "Bravo {Harbor Lane / Key: Dmaj}"


def aupitch(journal):
    return standin.Device("AUPitch", [
        standin.DeviceParameter(journal, "Device On", 1.0),
        standin.DeviceParameter(journal, "Pitch", 0.5),
    ])


class FakeSet(object):
    def __init__(self, extra_tracks=0, version=standin.LIVE_12):
        self.version = version
        self.journal = j = standin.Journal()
        if version[0] >= 12:
            self.song = song = standin.Song12(j, tempo=96.0, name="Sunday", file_path="/Sets/Sunday.als")
        else:
            self.song = song = standin.Song(j, tempo=96.0)
        self.screen = standin.Screen()
        self.application = standin.Application(version, self.screen)
        self.screen.show(SAVE_PROMPT, SAVE_BUTTONS)

        def track(name, kind="audio", group=None, **extra):
            made = standin.Track(j, name, kind, group, **extra)
            song.tracks.append(made)
            return made

        def clip(owner, name, start, end, audio=True, path=None, pitches=()):
            made = standin.Clip(j, name, start, end, audio, path, pitches)
            owner.arrangement_clips.append(made)
            return made

        # Alpha: 0 to "SONG END" at 32.
        self.alpha = track("Alpha", "group", color=5)
        self.keys = track("Keys", group=self.alpha, sends=(0.5, 0.0))
        self.keys.devices.append(aupitch(j))
        self.keys_clip = clip(self.keys, "keys", 0.0, 32.0, path="/songs/Alpha/Keys.wav")
        self.bass = track("Bass [noshift]", group=self.alpha)
        self.bass_clip = clip(self.bass, "bass", 0.0, 32.0, path="/songs/Alpha/Bass.wav")
        self.click = track("Click", group=self.alpha)
        self.click_clip = clip(self.click, "click", 0.0, 32.0, path="/songs/Alpha/Click.wav")
        self.lead = track("Lead", "midi", group=self.alpha)
        self.lead_clip = clip(self.lead, "lead", 0.0, 16.0, audio=False, pitches=(60, 64, 67))

        # Bravo: 36 to 80.
        self.bravo = track("Bravo", "group", color=9)
        self.piano = track("Piano", group=self.bravo)
        self.piano_clip = clip(self.piano, "piano", 40.0, 80.0, path="/songs/Bravo/Piano.wav")
        self.piano_early = clip(self.piano, "intro", 36.0, 40.0, path="/songs/Bravo/Intro.wav")
        self.synth = track("Synth", "midi", group=self.bravo)
        clip(self.synth, "synth", 36.0, 80.0, audio=False, pitches=(48,))

        self.tempo_lane = track("TEMPO", "audio")
        clip(self.tempo_lane, "90 BPM", 0.0, 32.0, path="/lanes/tempo.wav")
        clip(self.tempo_lane, "120 BPM", 36.0, 80.0, path="/lanes/tempo.wav")
        self.meter_lane = track("TIME SIG", "midi")
        clip(self.meter_lane, "4/4", 0.0, 32.0, audio=False)
        clip(self.meter_lane, "4/4", 36.0, 60.0, audio=False)
        clip(self.meter_lane, "3/4", 60.0, 80.0, audio=False)

        self.guide = track("+GUIDE", "midi")
        self.guide.devices.append(standin.Device("Utility", []))
        self.guide.devices.append(standin.DrumRack("Drum Rack", [], {36: "VERSE", 37: "CHORUS", 38: "BRIDGE"}))
        self.callout_chorus = clip(self.guide, "VERSE", 12.0, 13.0, audio=False, pitches=(36,))
        self.callout_tag = clip(self.guide, "BRIDGE", 60.0, 61.0, audio=False, pitches=(38,))

        for n in range(extra_tracks):
            track("Canción ✓" if n == extra_tracks // 2 else "Extra %d" % (n + 1))

        song.return_tracks.extend([standin.ReturnTrack(j, "A Reverb"), standin.ReturnTrack(j, "B Delay")])

        for name, time in ((ALPHA_LOC, 0.0), ("> VERSE", 8.0), ("> CHORUS", 16.0), ("SONG END", 32.0),
                           (BRAVO_LOC, 36.0), ("> VERSE", 44.0), (">> BRIDGE +LOOP", 64.0),
                           ("SONG END", 80.0)):
            song.cue_points.append(standin.cue_point_class(version)(j, name, time))
        # Building the set is not something to undo.
        j.steps[:] = []

    def cue(self, time):
        for cue in self.song.cue_points:
            if cue.time == time:
                return cue
        raise KeyError(time)

    def pitch(self):
        return [p for p in self.keys.devices[0].parameters if p.name == "Pitch"][0].value
