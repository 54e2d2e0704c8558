# A stand-in of the Live objects the bridge uses, written from the list in the docstring of
# TressomBridge.py and nothing else: an object has exactly the members Live publishes for it.
# Every change goes through a journal so that undo works, values outside a parameter's range raise
# as a strict host would, and a counter can record every member read.
import collections
import contextlib
import math
import os
import sys
import types

# The bridge package is imported from the source tree: no bytecode caches are written there.
sys.dont_write_bytecode = True

PACKAGE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             "..", "..", "app", "resources"))

LIVE_11 = (11, 3, 13)
LIVE_12 = (12, 1, 5)


class LiveObject(object):
    """The base of every stand-in object; counting() watches the reads of their members."""


class Counter(object):
    def __init__(self):
        self.reads = collections.Counter()

    def clear(self):
        self.reads.clear()

    @property
    def total(self):
        return sum(self.reads.values())

    def twice(self):
        """(class, member) of the members read more than once on one object."""
        return sorted({(kind, name) for (_, kind, name), n in self.reads.items() if n > 1})

    def of(self, name):
        return sum(n for (_, _, member), n in self.reads.items() if member == name)


class SimulatedClock(object):
    """Time that moves only by what Live's member reads cost (see counting) and by hand."""

    def __init__(self):
        self.now = 0.0

    def __call__(self):
        return self.now


@contextlib.contextmanager
def counting(clock=None, cost=0.0):
    """Counts every member read of a stand-in object; with a clock, each read moves it on by cost."""
    counter = Counter()
    reads = counter.reads

    def watched(self, name):
        if not name.startswith("_"):
            reads[(id(self), type(self).__name__, name)] += 1
            if clock is not None:
                clock.now += cost
        return object.__getattribute__(self, name)

    LiveObject.__getattribute__ = watched
    try:
        yield counter
    finally:
        del LiveObject.__getattribute__


class Journal(object):
    """Live's undo history. Changes between begin_undo_step and end_undo_step form one step; any
    other change is a step of its own, so an edit that forgets to group its changes shows."""

    def __init__(self):
        self.steps = []
        self._depth = 0

    def begin(self):
        if self._depth == 0:
            self.steps.append([])
        self._depth += 1

    def end(self):
        if self._depth == 0:
            return
        self._depth -= 1
        if self._depth == 0 and not self.steps[-1]:
            self.steps.pop()

    def record(self, reverse):
        if self._depth == 0:
            self.steps.append([reverse])
        else:
            self.steps[-1].append(reverse)

    def undo(self):
        for reverse in reversed(self.steps.pop()):
            reverse()

    def change(self, owner, attribute, value):
        old = owner.__dict__[attribute]
        self.record(lambda: owner.__dict__.__setitem__(attribute, old))
        owner.__dict__[attribute] = value


class _Journaled(LiveObject):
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


class MixerDevice(LiveObject):
    def __init__(self, journal, volume, sends):
        self.volume = DeviceParameter(journal, "Track Volume", volume, 0.0, 1.0, volume_text)
        self.sends = [DeviceParameter(journal, "Send", v) for v in sends]


class Chain(LiveObject):
    pass


class DrumPad(LiveObject):
    def __init__(self, name, note, filled=True):
        self.name = name
        self.note = note
        self.chains = [Chain()] if filled else []


class Device(LiveObject):
    """A device that is no rack: it has no drum pads."""

    def __init__(self, name, parameters=()):
        self.name = name
        self.parameters = list(parameters)
        self.can_have_drum_pads = False


class DrumRack(Device):
    """A drum rack: 128 pads, one per note, named "Empty" unless filled."""

    def __init__(self, name, parameters=(), filled=None):
        Device.__init__(self, name, parameters)
        self.can_have_drum_pads = True
        filled = dict(filled or {})
        self.drum_pads = [DrumPad(filled[n], n) if n in filled else DrumPad("Empty", n, filled=False)
                          for n in range(128)]


class MidiNote(LiveObject):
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

    def get_notes_extended(self, from_pitch, pitch_span, from_time, time_span):
        return [MidiNote(*n) for n in self._notes
                if from_pitch <= n[0] < from_pitch + pitch_span and from_time <= n[1] < from_time + time_span]

    def apply_note_modifications(self, notes):
        # Read past the counter: this is Live's own work, not the script's.
        changed = {note.__dict__["note_id"]: note.__dict__["pitch"] for note in notes}
        for pitch in changed.values():
            if not 0 <= pitch <= 127:
                raise ValueError("pitch %r" % pitch)
        self._notes = tuple((changed.get(n[3], n[0]),) + n[1:] for n in self._notes)


def pitches(clip):
    """A MIDI clip's note pitches, read as a script reads them."""
    return [note.pitch for note in clip.get_notes_extended(0, 128, 0.0, 1000000.0)]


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


class CuePoint(LiveObject):
    """A locator whose name a script may change (Live 12.1)."""

    def __init__(self, journal, name, time):
        self._journal = journal
        self._name = name
        self.time = time

    def _get_name(self):
        return self._name

    def _set_name(self, value):
        self._journal.change(self, "_name", value)

    name = property(_get_name, _set_name)


class ReadOnlyCuePoint(CuePoint):
    """A locator of Live 10 and 11: its name has no setter."""

    name = property(CuePoint._get_name)


def cue_point_class(version):
    return ReadOnlyCuePoint if version[0] < 12 else CuePoint


class ReturnTrack(_Journaled):
    _written = ("name",)

    def __init__(self, journal, name):
        self._journal = journal
        self.name = name


class Song(LiveObject):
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

    def begin_undo_step(self):
        self._journal.begin()

    def end_undo_step(self):
        self._journal.end()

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


class Song12(Song):
    """Live 12's song also tells its name and file."""

    def __init__(self, journal, tempo=120.0, name="", file_path=""):
        Song.__init__(self, journal, tempo)
        self.name = name
        self.file_path = file_path


class Screen(object):
    """The test side of Live's dialogs: what is shown and which button does what. A pressed dialog
    closes on Live's next tick."""

    def __init__(self):
        self.dialog = None
        self.pressed = []
        self.press_raises = False
        self._closing = False

    def show(self, message, labels):
        self.dialog = (message, list(labels))
        self._closing = False

    def tick(self):
        if self._closing:
            self.dialog = None
            self._closing = False


class Application(LiveObject):
    def __init__(self, version=LIVE_12, screen=None):
        self._version = version
        self._screen = screen if screen is not None else Screen()

    def get_major_version(self):
        return self._version[0]

    def get_minor_version(self):
        return self._version[1]

    def get_bugfix_version(self):
        return self._version[2]

    @property
    def open_dialog_count(self):
        return 1 if self._screen.dialog else 0

    @property
    def current_dialog_message(self):
        return self._screen.dialog[0] if self._screen.dialog else ""

    @property
    def current_dialog_button_count(self):
        return len(self._screen.dialog[1]) if self._screen.dialog else 0

    def press_current_dialog_button(self, index):
        screen = self._screen
        if screen.press_raises or screen.dialog is None or not 0 <= index < len(screen.dialog[1]):
            raise RuntimeError("no such dialog button")
        screen.pressed.append(screen.dialog[1][index])
        screen._closing = True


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
        # Live's tick: a dialog pressed in the last one has closed.
        self._c_instance.application._screen.tick()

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
