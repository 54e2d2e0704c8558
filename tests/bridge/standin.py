# A stand-in of the Live objects the bridge uses, written from the list in the docstring of
# TressomBridge.py and nothing else. Every change goes through a journal so that undo works, and
# values outside a parameter's range raise as a strict host would.
import math
import os
import sys
import types

# The bridge package is imported from the source tree: no bytecode caches are written there.
sys.dont_write_bytecode = True

PACKAGE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             "..", "..", "app", "resources"))


class Journal(object):
    """Undo steps. The changes made within one update_display call form one step, as a script's
    changes in one callback of Live's main thread do."""

    def __init__(self):
        self.steps = []
        self._open = False

    def record(self, reverse):
        if not self._open:
            self.steps.append([])
            self._open = True
        self.steps[-1].append(reverse)

    def close_step(self):
        self._open = False

    def undo(self):
        self._open = False
        for reverse in reversed(self.steps.pop()):
            reverse()

    def change(self, owner, attribute, value):
        old = owner.__dict__[attribute]
        self.record(lambda: owner.__dict__.__setitem__(attribute, old))
        owner.__dict__[attribute] = value


class _Journaled(object):
    _written = ()

    def __setattr__(self, name, value):
        if name in self._written and name in self.__dict__:
            self._journal.change(self, name, value)
        elif name.startswith("_") or name not in self.__dict__:
            object.__setattr__(self, name, value)
        else:
            raise AttributeError("%s.%s is read-only" % (type(self).__name__, name))


class DeviceParameter(_Journaled):
    _written = ("value",)

    def __init__(self, journal, name, value, low=0.0, high=1.0, display=None):
        self._journal = journal
        self._display = display
        self.name = name
        self.min = low
        self.max = high
        self.value = value

    def __setattr__(self, name, value):
        if name == "value" and "value" in self.__dict__ and not (self.min <= value <= self.max):
            raise ValueError("value %r outside %r..%r" % (value, self.min, self.max))
        _Journaled.__setattr__(self, name, value)

    def str_for_value(self, value):
        if self._display is not None:
            return self._display(value)
        return "%.2f" % value


def volume_text(value):
    # The stand-in's fader curve: 0.85 is 0 dB, 0 is silence.
    if value <= 0:
        return "-inf dB"
    return "%.1f dB" % (40.0 * math.log10(value / 0.85))


class MixerDevice(object):
    def __init__(self, journal, volume, sends):
        self.volume = DeviceParameter(journal, "Track Volume", volume, 0.0, 1.0, volume_text)
        self.sends = [DeviceParameter(journal, "Send", v) for v in sends]


class DrumPad(object):
    def __init__(self, name, note, filled=True):
        self.name = name
        self.note = note
        self.chains = [object()] if filled else []


class Device(object):
    def __init__(self, name, parameters=(), drum_pads=None):
        self.name = name
        self.parameters = list(parameters)
        self.can_have_drum_pads = drum_pads is not None
        self.drum_pads = list(drum_pads or [])


class MidiNote(object):
    def __init__(self, pitch, start_time, duration, note_id):
        self.pitch = pitch
        self.start_time = start_time
        self.duration = duration
        self.note_id = note_id


class Clip(_Journaled):
    _written = ("name", "pitch_coarse", "_notes")

    def __init__(self, journal, name, start, end, audio, path=None, pitches=()):
        self._journal = journal
        self.name = name
        self.start_time = start
        self.end_time = end
        self.is_audio_clip = audio
        self.is_midi_clip = not audio
        if audio:
            self.file_path = path
            self.pitch_coarse = 0
        self._notes = tuple((p, float(n), 1.0, n + 1) for n, p in enumerate(pitches))

    def __setattr__(self, name, value):
        if name == "pitch_coarse" and "pitch_coarse" in self.__dict__ and not -48 <= value <= 48:
            raise ValueError("pitch_coarse %r" % value)
        _Journaled.__setattr__(self, name, value)

    @property
    def pitches(self):
        return [n[0] for n in self._notes]

    def get_notes_extended(self, from_pitch, pitch_span, from_time, time_span):
        return [MidiNote(*n) for n in self._notes
                if from_pitch <= n[0] < from_pitch + pitch_span and from_time <= n[1] < from_time + time_span]

    def apply_note_modifications(self, notes):
        changed = {note.note_id: note.pitch for note in notes}
        for pitch in changed.values():
            if not 0 <= pitch <= 127:
                raise ValueError("pitch %r" % pitch)
        self._notes = tuple((changed.get(n[3], n[0]),) + n[1:] for n in self._notes)


class Track(_Journaled):
    _written = ("name", "mute")

    def __init__(self, journal, name, kind="audio", group=None, color=3, volume=0.85, sends=(0.0, 0.0)):
        self._journal = journal
        self.name = name
        self.color_index = color
        self.is_foldable = kind == "group"
        self.is_grouped = group is not None
        self.group_track = group
        self.mute = False
        self.has_audio_input = kind == "audio"
        self.mixer_device = MixerDevice(journal, volume, sends)
        self.devices = []
        self.arrangement_clips = []


class CuePoint(_Journaled):
    _written = ("name",)

    def __init__(self, journal, name, time):
        self._journal = journal
        self.name = name
        self.time = time


class ReturnTrack(_Journaled):
    _written = ("name",)

    def __init__(self, journal, name):
        self._journal = journal
        self.name = name


class Song(object):
    def __init__(self, journal, tempo=120.0):
        self._journal = journal
        self.tempo = tempo
        self.tracks = []
        self.return_tracks = []
        self.cue_points = []

    @property
    def can_undo(self):
        return bool(self._journal.steps)

    def undo(self):
        self._journal.undo()

    def create_return_track(self):
        returns = self.return_tracks
        returns.append(ReturnTrack(self._journal, "%s Return" % chr(ord("A") + len(returns))))
        for track in self.tracks:
            track.mixer_device.sends.append(DeviceParameter(self._journal, "Send", 0.0))
        self._journal.record(self._drop_last_return)

    def _drop_last_return(self):
        self.return_tracks.pop()
        for track in self.tracks:
            track.mixer_device.sends.pop()

    def delete_return_track(self, index):
        removed = self.return_tracks.pop(index)
        sends = [track.mixer_device.sends.pop(index) for track in self.tracks]

        def restore():
            self.return_tracks.insert(index, removed)
            for track, send in zip(self.tracks, sends):
                track.mixer_device.sends.insert(index, send)
        self._journal.record(restore)


class Application(object):
    def __init__(self, version=(12, 1, 5)):
        self._version = version
        self._dialog = None
        self.pressed = []

    def get_major_version(self):
        return self._version[0]

    def get_minor_version(self):
        return self._version[1]

    def get_bugfix_version(self):
        return self._version[2]

    def show_dialog(self, message, buttons):
        self._dialog = (message, list(buttons))

    @property
    def open_dialog_count(self):
        return 1 if self._dialog else 0

    @property
    def current_dialog_message(self):
        return self._dialog[0] if self._dialog else ""

    @property
    def current_dialog_button_count(self):
        return len(self._dialog[1]) if self._dialog else 0

    def press_current_dialog_button(self, index):
        self.pressed.append(self._dialog[1][index])
        self._dialog = None


class CInstance(object):
    """What the stand-in base class is made with: the song, the application and the log."""

    def __init__(self, song, application):
        self.song = song
        self.application = application
        self.log = []


class ControlSurface(object):
    def __init__(self, c_instance):
        self._c_instance = c_instance

    def song(self):
        return self._c_instance.song

    def application(self):
        return self._c_instance.application

    def log_message(self, *message):
        self._c_instance.log.append(" ".join(str(m) for m in message))

    def update_display(self):
        journal = getattr(self._c_instance.song, "_journal", None)
        if journal is not None:
            journal.close_step()

    def disconnect(self):
        pass


def install():
    """Puts the stand-in modules where Live's would be and imports the bridge package."""
    if "_Framework.ControlSurface" not in sys.modules:
        live = types.ModuleType("Live")
        for cls in (Application, Song, Track, Clip, CuePoint, Device, DeviceParameter, DrumPad, MidiNote):
            setattr(live, cls.__name__, cls)
        framework = types.ModuleType("_Framework")
        framework.__path__ = []
        surface = types.ModuleType("_Framework.ControlSurface")
        surface.ControlSurface = ControlSurface
        framework.ControlSurface = surface
        sys.modules["Live"] = live
        sys.modules["_Framework"] = framework
        sys.modules["_Framework.ControlSurface"] = surface
    if PACKAGE_ROOT not in sys.path:
        sys.path.insert(0, PACKAGE_ROOT)
    import importlib
    package = importlib.import_module("TressomBridge")
    return package, sys.modules["TressomBridge.TressomBridge"], sys.modules["TressomBridge.zelk_ops"]
