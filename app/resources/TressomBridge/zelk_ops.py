# Command handlers of the Tressom bridge. Nothing here imports Live: every handler gets the song
# and the application objects, so the handlers run against a stand-in as well as inside Live.
# Python 3.7 syntax and the standard library only (Live 11 runs 3.7).
import bisect
import json
import math
import re
import sys
import time
import traceback
from collections import OrderedDict

VERSION = "11"

# Replies stay well under the 9,216-byte datagram cap of the macOS loopback.
PLAIN_LIMIT = 8000
CHUNK_SIZE = 8000
KEPT_CHUNK_SETS = 8
EPS = 1e-6

# Live's save prompt per (sys.platform, Live major version): (its button count, the index of
# "Don't Save"). An entry is added only once a real Live has shown both; until then a press on the
# save prompt presses nothing, because "Save" would write the replaced set over the freshly built
# file and "Cancel" would keep the old set open.
SAVE_PROMPT_BUTTONS = {}
# How the save prompt's text begins, lower-cased. Our reading of Live's English prompt ("Save
# changes to ... before closing?"); a prompt in another language is told to the user, never pressed.
SAVE_PROMPT_PREFIX = "save changes"

# The time one tick of Live's main thread spends on the bridge's reads: measured on the clock, a
# read stops before its next access to Live once it is spent and goes on in the next tick. 20 ms
# is our reading of how long Live can be held without its screen stuttering (no Live runs where
# this is written); an edit is one undo step and always runs whole.
TICK_BUDGET_SECONDS = 0.020
# How often Live calls update_display: our reading of Live, about ten times a second. A read that
# takes n ticks answers after about n tenths of a second.
LIVE_TICK_SECONDS = 0.1
# What one member read from Live costs on its main thread: our estimate, not measured in Live.
# The stand-in reads 6,000 members in 14 ms; Live was estimated at 30 to 120 ms for the same, 5 to
# 20 us a read. The tests and the benchmark simulate this cost to show that the budget holds.
LIVE_ACCESS_SECONDS = 10e-6
RESTARTS = 2
# A many-songs lanes read takes at most this many spans.
MAX_SPANS = 1000

# The AUPitch plug-in exists only as an Audio Unit.
AUPITCH_AVAILABLE = sys.platform == "darwin"

AUPITCH_NAME = "AUPitch"
GUIDE_MARKERS = ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE")
KEY_TAG = re.compile(r"(Key:\s*)([^}/\s](?:[^}/]*[^}/\s])?)")
BPM_NAME = re.compile(r"^\s*(\d+(?:\.\d+)?)\s*BPM", re.IGNORECASE)
SIG_NAME = re.compile(r"^\s*(\d+)\s*/\s*(\d+)")
DB_TEXT = re.compile(r"[-+]?(?:\d+(?:\.\d*)?|\.\d+|inf)", re.IGNORECASE)


class Failure(Exception):
    """A short reply text for a request that cannot be carried out; never begins with "ok"."""


class Chunked(object):
    """A JSON reply that may be split into parts."""

    def __init__(self, name, text):
        self.name = name
        self.text = text


# ---------------------------------------------------------------- OSC

def _padded_end(index):
    # The field after a NUL at index starts at the next multiple of 4.
    return (index // 4 + 1) * 4


def decode_message(data):
    """(address, text or None) for an address with no argument or one string argument; None for
    anything else, which gets no reply."""
    try:
        data = bytes(data)
        nul = data.find(b"\0")
        if nul <= 0:
            return None
        address = data[:nul].decode("utf-8")
        if not address.startswith("/"):
            return None
        pos = _padded_end(nul)
        if pos >= len(data):
            return address, None
        if data[pos:pos + 1] != b",":
            return None
        tag_end = data.find(b"\0", pos)
        if tag_end < 0:
            return None
        tags = data[pos + 1:tag_end]
        if tags == b"":
            return address, None
        if tags != b"s":
            return None
        start = _padded_end(tag_end)
        if start >= len(data):
            return None
        end = data.find(b"\0", start)
        if end < 0:
            return None
        return address, data[start:end].decode("utf-8")
    except (UnicodeDecodeError, ValueError, TypeError):
        return None


def _osc_string(text):
    raw = text.encode("utf-8")
    return raw + b"\0" * (4 - len(raw) % 4)


def encode_message(address, text):
    return _osc_string(address) + _osc_string(",s") + _osc_string(text)


# ---------------------------------------------------------------- payload members

def _member(payload, key):
    if key not in payload or payload[key] is None:
        raise Failure("missing " + key)
    return payload[key]


def _number(payload, key, default=None):
    if default is not None and payload.get(key) is None:
        return default
    value = _member(payload, key)
    if isinstance(value, bool):
        raise Failure("bad " + key)
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise Failure("bad " + key)
    if math.isnan(number) or math.isinf(number):
        raise Failure("bad " + key)
    return number


def _integer(payload, key):
    number = _number(payload, key)
    if number != int(number):
        raise Failure("bad " + key)
    return int(number)


def _text(payload, key):
    value = _member(payload, key)
    if not isinstance(value, str):
        raise Failure("bad " + key)
    return value


def _flag(payload, key):
    value = _member(payload, key)
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)) and value in (0, 1):
        return bool(value)
    raise Failure("bad " + key)


def _optional(reader, payload, key):
    if payload.get(key) is None:
        return None
    return reader(payload, key)


def _span(payload):
    """(t, e) when the payload carries both, None when it carries neither."""
    t = _optional(_number, payload, "t")
    e = _optional(_number, payload, "e")
    if (t is None) != (e is None):
        raise Failure("t and e go together")
    if t is None:
        return None
    return t, e


# ---------------------------------------------------------------- text helpers

def _fit(text, limit=PLAIN_LIMIT):
    raw = text.encode("utf-8")
    if len(raw) <= limit:
        return text
    return raw[:limit].decode("utf-8", "ignore")


def _compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=True, allow_nan=False)


def _finite(value, fallback=0.0):
    try:
        number = float(value)
    except (TypeError, ValueError):
        return fallback
    if math.isnan(number) or math.isinf(number):
        return fallback
    return number


def _is_song_end(name):
    return name.upper() == "SONG END"


def _is_title_name(name):
    return not name.startswith(">") and "{" in name and not _is_song_end(name)


def _is_section_name(name):
    return not _is_song_end(name) and (name.startswith(">") or "{" not in name)


def _strip_marks(name):
    text = name.strip(" \t")
    while text.startswith(">"):
        text = text[1:].strip(" \t")
    return text


def _title_of(locator_name):
    if "{" in locator_name:
        return locator_name[:locator_name.index("{")].strip()
    return locator_name.strip()


def _no_shift(name):
    letters = "".join(ch for ch in (name or "").lower() if ch.isalnum())
    return "noshift" in letters


def _click_or_guide(name):
    lowered = (name or "").lower()
    return "click" in lowered or "guide" in lowered


def _keeps_pitch(name):
    return _no_shift(name) or _click_or_guide(name)


def _cue_key(name):
    text = name or ""
    if "{" in text:
        text = text[:text.index("{")]
    return text.strip().upper()


def _parse_db(text):
    found = DB_TEXT.search(text or "")
    if found is None:
        return None
    try:
        return float(found.group(0))
    except ValueError:
        return None


def pitch_value(semitones):
    return max(-24, min(24, semitones)) / 48.0 + 0.5


# ---------------------------------------------------------------- one tick's view of the set

class OutOfTime(Exception):
    """The tick's time is spent: a read stops before its next access to Live."""


class _Budget(object):
    """The running tick's end for reads (None while an edit runs or outside Live's ticks), the clock
    it is measured on, and whether any unit of work has begun in this tick."""

    __slots__ = ("clock", "deadline", "fresh")

    def __init__(self):
        self.clock = time.monotonic
        self.deadline = None
        self.fresh = True


_BUDGET = _Budget()


def _spend():
    """Called before every access to Live that a read makes."""
    deadline = _BUDGET.deadline
    if deadline is not None and _BUDGET.clock() >= deadline:
        raise OutOfTime()


class Seen(object):
    """A Live object as one view reads it: each member is read from Live once, since every read
    is a call into Live on its UI thread, and no read begins once the tick's time is spent. Writes
    go through to Live and drop the remembered value."""

    __slots__ = ("_raw", "_members")

    def __init__(self, raw):
        _SET_RAW(self, raw)
        _SET_MEMBERS(self, {})

    def __getattribute__(self, name):
        members = _MEMBERS(self)
        if name in members:
            return members[name]
        if name[:1] == "_":
            # Live publishes no member that begins with "_"; these are the proxy's own.
            return object.__getattribute__(self, name)
        _spend()
        value = members[name] = _seen(getattr(_RAW(self), name))
        return value

    def __setattr__(self, name, value):
        setattr(_RAW(self), name, value)
        _MEMBERS(self).pop(name, None)

    def __eq__(self, other):
        return _RAW(self) == (_RAW(other) if isinstance(other, Seen) else other)

    def __ne__(self, other):
        return not self.__eq__(other)

    __hash__ = None


_RAW = Seen.__dict__["_raw"].__get__
_SET_RAW = Seen.__dict__["_raw"].__set__
_MEMBERS = Seen.__dict__["_members"].__get__
_SET_MEMBERS = Seen.__dict__["_members"].__set__


_PLAIN, _SEQUENCE, _OBJECT = 0, 1, 2
_KINDS = {type(None): _PLAIN, str: _PLAIN, bytes: _PLAIN, bool: _PLAIN, int: _PLAIN, float: _PLAIN,
          list: _SEQUENCE, tuple: _SEQUENCE}


def _kind(value):
    if callable(value):
        return _PLAIN
    if hasattr(value, "__len__") and hasattr(value, "__getitem__"):
        return _SEQUENCE
    return _OBJECT


def _seen(value):
    kind = _KINDS.get(type(value))
    if kind is None:
        kind = _KINDS[type(value)] = _kind(value)
    if kind == _PLAIN:
        return value
    if kind == _SEQUENCE:
        return [_seen(item) for item in value]
    return Seen(value)


def _raw(value):
    return _RAW(value) if isinstance(value, Seen) else value


class SetChanged(Exception):
    """The set's track or locator count changed between two slices of one read."""


class Region(object):
    def __init__(self, start, end, locator, loc):
        self.start = start
        self.end = end
        self.locator = locator
        self.loc = loc or ""
        self.title = _title_of(self.loc)
        self.group = -1


def _read_regions(cues):
    """Song regions from the locators (time, name, cue) sorted by time."""
    if not cues:
        return []
    ends = [time for time, name, _ in cues if _is_song_end(name)]
    starts = []
    for time, name, _ in cues:
        if _is_title_name(name) and (not starts or time > starts[-1] + EPS):
            starts.append(time)
    if not starts:
        starts = [cues[0][0]]
    regions = []
    for n, start in enumerate(starts):
        following = starts[n + 1] if n + 1 < len(starts) else None
        end = following
        for e in ends:
            if e > start + EPS and (following is None or e <= following + EPS):
                end = e if following is None else min(e, following)
                break
        if end is None or end <= start:
            continue
        at_start = [(name, c) for time, name, c in cues if abs(time - start) <= EPS]
        titled = [(name, c) for name, c in at_start if _is_title_name(name)]
        chosen = titled[0] if titled else (at_start[0] if at_start else ("", None))
        regions.append(Region(start, end, chosen[1], chosen[0]))
    return regions


class SetView(object):
    """What the reads of one tick, or one edit, see of the song: tracks, their parents, their
    arrangement clips by start, the locators by time and the song regions with their groups."""

    def __init__(self, song):
        self.song = Seen(song)
        self._tracks = None
        self._parents = None
        self._clips = {}
        self._locators = None
        self._regions = None

    @property
    def tracks(self):
        if self._tracks is None:
            self._tracks = self.song.tracks
        return self._tracks

    def parents(self):
        if self._parents is None:
            parents = []
            groups = []
            for i, track in enumerate(self.tracks):
                parent = -1
                if track.is_grouped:
                    owner = track.group_track
                    for g in reversed(groups):
                        if self.tracks[g] == owner:
                            parent = g
                            break
                parents.append(parent)
                if track.is_foldable:
                    groups.append(i)
            self._parents = parents
        return self._parents

    def top_group(self, i):
        parents = self.parents()
        top = -1
        while parents[i] >= 0:
            i = parents[i]
            top = i
        return top

    def group_named(self, name):
        for i, track in enumerate(self.tracks):
            if track.is_foldable and track.name == name:
                return i
        raise Failure("no group " + name)

    def track_at(self, index):
        if index < 0 or index >= len(self.tracks):
            raise Failure("no track %d" % index)
        return self.tracks[index]

    def clips(self, i):
        found = self._clips.get(i)
        if found is None:
            track = self.tracks[i]
            found = []
            if not track.is_foldable:
                for clip in track.arrangement_clips:
                    found.append((float(clip.start_time), float(clip.end_time), clip))
                found.sort(key=lambda entry: entry[0])
            self._clips[i] = found
        return found

    def clips_in(self, i, span):
        if span is None:
            return [entry[2] for entry in self.clips(i)]
        t, e = span
        return [c for s, _, c in self.clips(i) if s >= t - EPS and s < e - EPS]

    def locators(self):
        if self._locators is None:
            cues = [(float(cue.time), cue.name or "", cue) for cue in self.song.cue_points]
            cues.sort(key=lambda entry: entry[0])
            self._locators = cues
        return self._locators

    def regions(self):
        if self._regions is None:
            self._regions = _read_regions(self.locators())
            self._match_groups(self._regions)
        return self._regions

    def _match_groups(self, regions):
        # Each song's group is the one whose tracks hold most of the clips in its region.
        if not regions:
            return
        starts = [r.start for r in regions]
        counts = [{} for _ in regions]
        for i, track in enumerate(self.tracks):
            if track.is_foldable:
                continue
            top = self.top_group(i)
            if top < 0:
                continue
            for start, _, _ in self.clips(i):
                _tally(counts, regions, starts, start, top)
        _assign_groups(regions, counts)

    def title_locator_at(self, t):
        for time, name, cue in self.locators():
            if abs(time - t) <= EPS and _is_title_name(name):
                return cue
        return None

    def aupitch_devices(self, tracks, active_only):
        found = []
        for i in tracks:
            for device in self.tracks[i].devices:
                if device.name == AUPITCH_NAME and _pitch_parameter(device) is not None:
                    if not active_only or _device_on(device):
                        found.append(device)
        return found

    def shiftable(self, tracks):
        return [i for i in tracks if not _keeps_pitch(self.tracks[i].name)]


def _tally(counts, regions, starts, start, top):
    r = bisect.bisect_right(starts, start + EPS) - 1
    if r >= 0 and start < regions[r].end - EPS:
        counts[r][top] = counts[r].get(top, 0) + 1


def _assign_groups(regions, counts):
    for region, tally in zip(regions, counts):
        if tally:
            region.group = min(tally, key=lambda g: (-tally[g], g))


def _parameter(device, name):
    for parameter in device.parameters:
        if parameter.name == name:
            return parameter
    return None


def _pitch_parameter(device):
    return _parameter(device, "Pitch")


def _device_on(device):
    switch = _parameter(device, "Device On")
    return switch is None or _finite(switch.value, 1.0) > 0.5


def _clamped(parameter, value):
    return max(float(parameter.min), min(float(parameter.max), value))


def _all_notes(clip):
    return clip.get_notes_extended(0, 128, 0.0, 1000000.0)


# ---------------------------------------------------------------- requests

class Context(object):
    """One request's access to Live. Reads share the tick's view; an edit gets a view of its own and
    makes every write through write() or call(), so that a failure part-way puts back what it did."""

    def __init__(self, song, application, log, ops=None):
        self.song = song
        self.application = application
        self.log = log
        self.ops = ops
        self._view = None
        self._undo = []

    @property
    def view(self):
        if self._view is None:
            self._view = SetView(self.song)
        return self._view

    def drop_view(self):
        self._view = None

    def write(self, owner, attribute, value):
        old = getattr(owner, attribute)
        setattr(owner, attribute, value)
        self._undo.append(lambda: setattr(owner, attribute, old))

    def call(self, action, reverse):
        action()
        self._undo.append(reverse)

    def put_back(self):
        while self._undo:
            reverse = self._undo.pop()
            try:
                reverse()
            except Exception:  # what cannot be put back stays in Live's undo step
                self.log("TressomBridge: could not put back a change: %s" % traceback.format_exc())

    def locator_names(self):
        return self.ops.locator_names(self) if self.ops is not None else None

    def refusal(self):
        return "Live %s can't rename locators: nothing changed" % _live_version(self.application)

    def rename_locator(self, cue, name):
        """The first write of an edit: Live 10 and 11 refuse it."""
        if self.locator_names() is False:
            raise Failure(self.refusal())
        try:
            self.write(cue, "name", name)
        except (AttributeError, TypeError, RuntimeError) as error:
            self.log("TressomBridge: locator name refused: %r" % (error,))
            if self.ops is not None:
                self.ops.learn_locator_names(False)
            raise Failure(self.refusal())


def _live_version(app):
    return "%d.%d.%d" % (app.get_major_version(), app.get_minor_version(), app.get_bugfix_version())


def _locator_names_by_class(cue):
    """True or False when Live's class shows whether a locator's name has a setter, else None."""
    member = getattr(type(_raw(cue)), "name", None)
    if isinstance(member, property):
        return member.fset is not None
    return None


def _locator_names_by_version(app):
    major = int(app.get_major_version())
    if major < 12:
        return False
    if major == 12 and int(app.get_minor_version()) == 0:
        return None
    return True


def op_ping(ctx, payload):
    return "Live " + _live_version(Seen(ctx.application))


class _Reader(object):
    """A read that goes on over ticks. It works in units, each done whole within one tick: when the
    tick's time runs out inside a unit, what the unit did is dropped and the unit runs again in the
    next tick, after a check that the set still has the tracks and locators it had. A unit that had
    a whole tick to itself and still did not finish runs once without the budget, so that every
    read ends."""

    def __init__(self, ctx):
        self.ctx = ctx
        # (track count, locator count) once the read has seen them.
        self.shape = None
        self._again = False

    def unit(self, work):
        """A generator: `result = yield from reader.unit(work)`; work gets the tick's view."""
        whole = False
        while True:
            fresh = _BUDGET.fresh
            _BUDGET.fresh = False
            deadline = _BUDGET.deadline
            if whole:
                _BUDGET.deadline = None
            try:
                return self._run(work)
            except OutOfTime:
                whole = fresh
            finally:
                _BUDGET.deadline = deadline
            self._again = True
            yield

    def _run(self, work):
        view = self.ctx.view
        if self._again and self.shape is not None:
            if (len(view.tracks), len(view.song.cue_points)) != self.shape:
                raise SetChanged()
        result = work(view)
        self._again = False
        return result


class _TrackSummary(object):
    """What a scene needs of one track once it has been read."""
    __slots__ = ("parent", "top", "foldable", "name", "aup", "shiftable", "audio")


def _track_kind(track):
    if track.is_foldable:
        return "group"
    return "audio" if track.has_audio_input else "midi"


def _track_entry(track, i, kind, group_name):
    """A track as the scene reports it, without the song members of a group track."""
    mixer = track.mixer_device
    volume = mixer.volume
    entry = OrderedDict()
    entry["i"] = i
    entry["n"] = track.name or ""
    color = track.color_index
    entry["c"] = int(color) if color is not None else -1
    entry["k"] = kind
    entry["g"] = group_name
    entry["m"] = bool(track.mute)
    value = _finite(volume.value)
    entry["v"] = value
    db = _parse_db(volume.str_for_value(value))
    if db is not None and not math.isinf(db) and not math.isnan(db):
        entry["db"] = db
    entry["s"] = [[j, _finite(send.value)] for j, send in enumerate(mixer.sends)]
    return entry


def _active_pitch(track):
    """The Pitch value of the track's first AUPitch device that is on, or None."""
    for device in track.devices:
        if device.name == AUPITCH_NAME:
            pitch = _pitch_parameter(device)
            if pitch is not None and _device_on(device):
                return _finite(pitch.value, 0.5)
    return None


def _scene_head(ctx, view):
    song = view.song
    track_count = len(view.tracks)
    cues = [(time, name) for time, name, _ in view.locators()]
    tempo = _finite(song.tempo, 120.0)
    returns = [OrderedDict([("i", i), ("n", r.name)]) for i, r in enumerate(song.return_tracks)]
    name = getattr(song, "name", None)
    path = getattr(song, "file_path", None)
    return track_count, cues, tempo, returns, name, path, ctx.locator_names()


def _scene_track(view, i, summaries, owners):
    """One track of a scene: its summary, its entry, the starts of its clips (which count towards
    its song's group) and, for a group track, the track itself."""
    track = view.tracks[i]
    summary = _TrackSummary()
    summary.foldable = bool(track.is_foldable)
    summary.name = track.name or ""
    parent = -1
    if track.is_grouped:
        owner = _raw(track.group_track)
        for g, group_track in reversed(owners):
            if group_track == owner:
                parent = g
                break
    summary.parent = parent
    summary.top = -1 if parent < 0 else (summaries[parent].top if summaries[parent].top >= 0 else parent)
    summary.aup = None
    summary.shiftable = not _keeps_pitch(summary.name)
    summary.audio = []
    starts = []
    kind = _track_kind(track)
    if not summary.foldable and summary.top >= 0:
        summary.aup = _active_pitch(track)
        clips = []
        for clip in track.arrangement_clips:
            start = float(clip.start_time)
            starts.append(start)
            if summary.shiftable and clip.is_audio_clip:
                clips.append((start, int(clip.pitch_coarse)))
        clips.sort(key=lambda entry: entry[0])
        summary.audio = clips
    entry = _track_entry(track, i, kind, summaries[parent].name if parent >= 0 else "")
    return summary, entry, starts, (_raw(track) if summary.foldable else None)


def _pitch_of(summaries, span):
    """(semitones, whether by AUPitch) of a song from the summaries of its group's tracks."""
    for summary in summaries:
        if summary.aup is not None:
            return int(round((summary.aup - 0.5) * 48)), True
    for summary in summaries:
        for start, coarse in summary.audio:
            if span is None or (start >= span[0] - EPS and start < span[1] - EPS):
                return coarse, False
    return 0, False


def op_scene(ctx, payload):
    """A generator: the scene, read a unit at a time within each tick's budget."""
    reader = _Reader(ctx)
    head = yield from reader.unit(lambda view: _scene_head(ctx, view))
    track_count, cues, tempo, returns, name, path, locnames = head
    reader.shape = (track_count, len(cues))
    regions = _read_regions([(time, cue_name, None) for time, cue_name in cues])
    starts = [r.start for r in regions]
    counts = [{} for _ in regions]

    owners = []  # (index, track) of the group tracks read so far
    summaries = []
    entries = []
    for i in range(track_count):
        summary, entry, clip_starts, owner = yield from reader.unit(
            lambda view, i=i: _scene_track(view, i, summaries, owners))
        summaries.append(summary)
        entries.append(entry)
        if owner is not None:
            owners.append((i, owner))
        if summary.top >= 0:
            for start in clip_starts:
                _tally(counts, regions, starts, start, summary.top)
    live = yield from reader.unit(lambda view: _live_version(Seen(ctx.application)))

    _assign_groups(regions, counts)
    by_group = {}
    for region in regions:
        if region.group >= 0 and region.group not in by_group:
            by_group[region.group] = region

    members = {}
    for i, summary in enumerate(summaries):
        if not summary.foldable:
            p = summary.parent
            while p >= 0:
                members.setdefault(p, []).append(summary)
                p = summaries[p].parent

    for i, entry in enumerate(entries):
        if summaries[i].foldable:
            region = by_group.get(i)
            span = (region.start, region.end) if region is not None else None
            entry["p"], aup = _pitch_of(members.get(i, ()), span)
            if region is not None:
                entry["loc"] = region.loc
            entry["aup"] = aup

    songs = []
    for region in regions:
        entry = OrderedDict()
        entry["n"] = region.title
        entry["loc"] = region.loc
        entry["t"] = region.start
        entry["e"] = region.end
        if region.group >= 0:
            entry["g"] = summaries[region.group].name
            entry["gi"] = region.group
            entry["p"], entry["aup"] = _pitch_of(members.get(region.group, ()), (region.start, region.end))
        else:
            entry["g"] = ""
            entry["gi"] = -1
            entry["p"] = 0
            entry["aup"] = False
        songs.append(entry)

    scene = OrderedDict()
    scene["version"] = ctx.ops.version()
    scene["live"] = live
    scene["tempo"] = tempo
    if isinstance(name, str) and name:
        scene["name"] = name
    if isinstance(path, str) and path:
        scene["path"] = path
    if locnames is not None:
        scene["locnames"] = locnames
    scene["doc"] = _document_token(ctx.song)
    scene["tracks"] = entries
    scene["returns"] = returns
    scene["songs"] = songs
    return Chunked("scene", _compact(scene))


# ---------------------------------------------------------------- the open document

_STARTED = int(time.time() * 1000)
_DOCUMENT = {"song": None, "token": None, "made": 0}


def _document_token(song):
    """A text that stays the same while Live has the same set open and changes when it opens
    another (the same file opened again included), so that Tressom sees a set it opened arrive."""
    held = _DOCUMENT["song"]
    same = False
    if held is not None and song is not None:
        try:
            same = held is song or bool(held == song)
        except Exception:  # a set Live has closed may no longer compare
            same = False
    if not same:
        _DOCUMENT["made"] += 1
        _DOCUMENT["song"] = song
        _DOCUMENT["token"] = "%x.%d" % (_STARTED, _DOCUMENT["made"])
    return _DOCUMENT["token"]


class _Lane(object):
    """A TEMPO or TIME SIG lane's clips by start: (starts, ends, names)."""

    def __init__(self, entries):
        entries.sort(key=lambda entry: entry[0])
        self.starts = [entry[0] for entry in entries]
        self.ends = [entry[1] for entry in entries]
        self.names = [entry[2] for entry in entries]

    def at(self, s):
        n = bisect.bisect_right(self.starts, s + EPS) - 1
        if n >= 0 and s < self.ends[n] - EPS:
            return self.names[n]
        return None


def _lane_value(lanes, s):
    """The name of the first clip that covers the beat s on the first lane that has one."""
    for lane in lanes:
        found = lane.at(s)
        if found is not None:
            return found
    return None


_LANE_PREFIXES = ("TEMPO", "TIME SIG")


def _lane_kind(view, i):
    """Which lane the track is (its name's prefix), or None."""
    track = view.tracks[i]
    name = (track.name or "").upper()
    for prefix in _LANE_PREFIXES:
        if name.startswith(prefix) and not track.is_foldable:
            return prefix
    return None


def _lane_clips(view, i):
    return _Lane([(float(c.start_time), float(c.end_time), c.name or "") for c in view.tracks[i].arrangement_clips])


def _sections_in(cues, lanes, t, e):
    """The sections of the song region t..e from the locators (time, name) and the lanes."""
    sections = []
    for n, (time, name) in enumerate(cues):
        if time < t - EPS or time >= e - EPS or not _is_section_name(name):
            continue
        end = e
        for later, _ in cues[n + 1:]:
            if later > time + EPS:
                end = min(later, e)
                break
        entry = OrderedDict()
        entry["n"] = _strip_marks(name)
        entry["s"] = time
        entry["e"] = end
        entry["loc"] = name
        tempo = _lane_value(lanes["TEMPO"], time)
        if tempo is not None:
            found = BPM_NAME.search(tempo)
            if found is not None:
                entry["bpm"] = float(found.group(1))
        meter = _lane_value(lanes["TIME SIG"], time)
        if meter is not None:
            found = SIG_NAME.search(meter)
            if found is not None and int(found.group(1)) > 0 and int(found.group(2)) > 0:
                entry["num"] = int(found.group(1))
                entry["den"] = int(found.group(2))
                entry["sig"] = "%d/%d" % (entry["num"], entry["den"])
        sections.append(entry)
    return sections


def _read_lanes(ctx, spans):
    """A generator: the sections of each span, the locators, track names and lanes read once."""
    reader = _Reader(ctx)
    track_count, cues = yield from reader.unit(
        lambda view: (len(view.tracks), [(time, name) for time, name, _ in view.locators()]))
    reader.shape = (track_count, len(cues))
    found = []
    for i in range(track_count):
        prefix = yield from reader.unit(lambda view, i=i: _lane_kind(view, i))
        if prefix is not None:
            found.append((prefix, i))
    lanes = dict((prefix, []) for prefix in _LANE_PREFIXES)
    for prefix, i in found:
        lane = yield from reader.unit(lambda view, i=i: _lane_clips(view, i))
        lanes[prefix].append(lane)
    return [_sections_in(cues, lanes, t, e) for t, e in spans]


def op_sections(ctx, payload):
    """A generator: one song region's sections."""
    t = _number(payload, "t")
    e = _number(payload, "e")
    lanes = yield from _read_lanes(ctx, [(t, e)])
    return Chunked("sections", _compact(lanes[0]))


def _spans(payload):
    spans = _member(payload, "spans")
    if not isinstance(spans, list) or len(spans) > MAX_SPANS:
        raise Failure("bad spans")
    found = []
    for span in spans:
        if not isinstance(span, list) or len(span) != 2:
            raise Failure("bad spans")
        found.append((_number({"t": span[0]}, "t"), _number({"e": span[1]}, "e")))
    return found


def op_lanes(ctx, payload):
    """A generator: the sections of many song regions ({"spans": [[t, e], ...]}) in one read, a
    list of lanes in the order asked; costs what one region's sections cost."""
    spans = _spans(payload)
    lanes = yield from _read_lanes(ctx, spans)
    return Chunked("lanes", _compact(lanes))


# ---------------------------------------------------------------- one object at a time

def _group_members(view, group):
    """The tracks inside the group at any depth, groups left out. Live keeps a group's tracks right
    after the group track, so only those are read."""
    tracks = view.tracks
    open_groups = [_raw(tracks[group])]
    found = []
    for i in range(group + 1, len(tracks)):
        track = tracks[i]
        if not track.is_grouped:
            break
        owner = _raw(track.group_track)
        while open_groups and open_groups[-1] != owner:
            open_groups.pop()
        if not open_groups:
            break
        if track.is_foldable:
            open_groups.append(_raw(track))
        else:
            found.append(i)
    return found


def op_track(ctx, payload):
    """One track as the scene reports it (a group track without its song's pitch)."""
    index = _integer(payload, "index")
    track = ctx.view.track_at(index)
    group = track.group_track.name if track.is_grouped else ""
    return _compact(_track_entry(track, index, _track_kind(track), group or ""))


def op_return(ctx, payload):
    index = _integer(payload, "index")
    ret = _return_at(ctx.view.song, index)
    return _compact(OrderedDict([("i", index), ("n", ret.name)]))


def op_song(ctx, payload):
    """One song as the scene reports it, from its region t..e and its group track's index gi."""
    t = _number(payload, "t")
    e = _number(payload, "e")
    gi = _integer(payload, "gi")
    view = ctx.view
    at_start = [cue.name or "" for cue in view.song.cue_points if abs(float(cue.time) - t) <= EPS]
    titled = [name for name in at_start if _is_title_name(name)]
    loc = titled[0] if titled else (at_start[0] if at_start else "")
    entry = OrderedDict()
    entry["n"] = _title_of(loc)
    entry["loc"] = loc
    entry["t"] = t
    entry["e"] = e
    if gi >= 0:
        group = view.track_at(gi)
        if not group.is_foldable:
            raise Failure("track %d is not a group" % gi)
        summaries = []
        for i in _group_members(view, gi):
            track = view.tracks[i]
            summary = _TrackSummary()
            summary.aup = _active_pitch(track)
            summary.audio = []
            if summary.aup is None and not _keeps_pitch(track.name):
                summary.audio = sorted(((float(clip.start_time), int(clip.pitch_coarse))
                                        for clip in track.arrangement_clips if clip.is_audio_clip),
                                       key=lambda found: found[0])
            summaries.append(summary)
        entry["g"] = group.name or ""
        entry["gi"] = gi
        entry["p"], entry["aup"] = _pitch_of(summaries, (t, e))
    else:
        entry["g"] = ""
        entry["gi"] = -1
        entry["p"] = 0
        entry["aup"] = False
    return _compact(entry)



def _rewrite_key(name, key):
    return KEY_TAG.sub(lambda found: found.group(1) + key, name)


def _set_parameter(ctx, parameter, value):
    ctx.write(parameter, "value", _clamped(parameter, value))


def _shift_plan(clip, shift):
    """(notes, new pitches, old pitches) of a MIDI clip moved by shift semitones."""
    notes = _all_notes(clip)
    old = [int(note.pitch) for note in notes]
    new = [max(0, min(127, pitch + shift)) for pitch in old]
    return notes, new, old


def _apply_pitches(clip, notes, pitches):
    for note, pitch in zip(notes, pitches):
        note.pitch = pitch
    clip.apply_note_modifications(notes)


def _move_notes(ctx, clip, plan):
    notes, new, old = plan
    if new == old:
        return
    ctx.call(lambda: _apply_pitches(clip, notes, new), lambda: _apply_pitches(clip, notes, old))


def op_setkey(ctx, payload):
    group_name = _text(payload, "group")
    semitones = _integer(payload, "audioPitch")
    shift = _integer(payload, "midiShift")
    method = _text(payload, "method")
    key = _optional(_text, payload, "keyAbsolute")
    title = _optional(_text, payload, "title")
    span = _span(payload)
    if method not in ("aupitch", "warp"):
        raise Failure("unknown method " + method)
    view = ctx.view
    group = view.group_named(group_name)
    targets = view.shiftable(_group_members(view, group))
    devices = []
    if method == "aupitch":
        devices = view.aupitch_devices(targets, False)
        if not devices:
            raise Failure("no AUPitch on " + group_name)
    key = key.strip() if key is not None and key.strip() else None
    locator = None
    if key is not None:
        if span is not None:
            locator = view.title_locator_at(span[0])
        elif title is not None:
            for region in view.regions():
                if region.title == title.strip() and region.locator is not None:
                    locator = region.locator
                    break

    # Everything is read and checked before the first write.
    coarse = max(-48, min(48, semitones))
    audio = []
    midi = []
    for i in targets:
        for clip in view.clips_in(i, span):
            if method == "warp" and clip.is_audio_clip:
                audio.append(clip)
            elif clip.is_midi_clip and shift != 0:
                midi.append((clip, _shift_plan(clip, shift)))
    pitches = [(_pitch_parameter(device), pitch_value(semitones)) for device in devices]

    if locator is not None:
        ctx.rename_locator(locator, _rewrite_key(locator.name, key))
    for parameter, value in pitches:
        _set_parameter(ctx, parameter, value)
    for clip in audio:
        ctx.write(clip, "pitch_coarse", coarse)
    for clip, plan in midi:
        _move_notes(ctx, clip, plan)
    reply = "ok %s %d" % (method, semitones)
    if key is not None and locator is None:
        reply += " (no title locator for the key)"
    return reply


def op_setmethod(ctx, payload):
    group_name = _text(payload, "group")
    method = _text(payload, "method")
    semitones = _integer(payload, "semitone")
    if method not in ("aupitch", "warp"):
        raise Failure("unknown method " + method)
    view = ctx.view
    group = view.group_named(group_name)
    targets = view.shiftable(_group_members(view, group))
    devices = view.aupitch_devices(targets, False)
    if method == "aupitch":
        if not ctx.ops.aupitch_available():
            raise Failure("AUPitch is not available here")
        if not devices:
            raise Failure("no AUPitch on " + group_name)
    plan = []
    for device in devices:
        switch = _parameter(device, "Device On")
        if method == "aupitch":
            plan.append((_pitch_parameter(device), pitch_value(semitones)))
            if switch is not None:
                plan.append((switch, 1.0))
        else:
            plan.append((_pitch_parameter(device), 0.5))
            if switch is not None:
                plan.append((switch, 0.0))
    coarse = 0 if method == "aupitch" else max(-48, min(48, semitones))
    clips = [clip for i in targets for clip in view.clips_in(i, None) if clip.is_audio_clip]
    for parameter, value in plan:
        _set_parameter(ctx, parameter, value)
    for clip in clips:
        ctx.write(clip, "pitch_coarse", coarse)
    return "ok " + method


def op_setsection(ctx, payload):
    s = _number(payload, "s")
    name = _text(payload, "name")
    bare = _strip_marks(name)
    if not bare:
        raise Failure("empty section name")
    for time, current, cue in ctx.view.locators():
        if abs(time - s) <= EPS and _is_section_name(current):
            ctx.rename_locator(cue, "> " + bare)
            return "ok"
    raise Failure("no section at %s" % s)


def op_setsongname(ctx, payload):
    t = _number(payload, "t")
    _number(payload, "e")
    name = _text(payload, "name").strip()
    old = _text(payload, "old")
    gi = _integer(payload, "gi")
    suffix = _optional(_text, payload, "suffix")
    if not name:
        raise Failure("empty song name")
    view = ctx.view
    group = None
    if gi >= 0:
        group = view.track_at(gi)
        if not group.is_foldable:
            raise Failure("track %d is not a group" % gi)
    locator = view.title_locator_at(t)
    renamed = None
    if locator is not None:
        current = locator.name
        if suffix is not None and suffix.strip():
            renamed = name + " " + suffix.strip()
        else:
            renamed = name + " " + current[current.index("{"):]
    group_name = None
    if group is not None:
        group_name = group.name.replace(old, name, 1) if old and old in group.name else name
    if locator is not None:
        ctx.rename_locator(locator, renamed)
    if group is not None:
        ctx.write(group, "name", group_name)
    return "ok loc=%d" % (1 if locator is not None else 0)


def _bisect_db(parameter, target):
    low = float(parameter.min)
    high = float(parameter.max)

    def level(value):
        found = _parse_db(parameter.str_for_value(value))
        return -1e9 if found is None or math.isnan(found) else max(found, -1e9)

    if target >= level(high):
        return high
    if target <= level(low):
        return low
    for _ in range(40):
        middle = (low + high) / 2.0
        if level(middle) < target:
            low = middle
        else:
            high = middle
    return high


def op_settrack(ctx, payload):
    index = _integer(payload, "index")
    name = _optional(_text, payload, "name")
    mute = _optional(_flag, payload, "mute")
    volume = _optional(_number, payload, "volume")
    db = _optional(_number, payload, "db")
    if name is None and mute is None and volume is None and db is None:
        raise Failure("nothing to set")
    track = ctx.view.track_at(index)
    fader = track.mixer_device.volume if volume is not None or db is not None else None
    level = _bisect_db(fader, db) if db is not None else None
    if name is not None:
        ctx.write(track, "name", name)
    if mute is not None:
        ctx.write(track, "mute", mute)
    if volume is not None:
        _set_parameter(ctx, fader, volume)
    if level is not None:
        ctx.write(fader, "value", level)
    return "ok"


def _return_at(song, index):
    returns = list(song.return_tracks)
    if index < 0 or index >= len(returns):
        raise Failure("no return %d" % index)
    return returns[index]


def op_setreturn(ctx, payload):
    index = _integer(payload, "index")
    name = _text(payload, "name")
    ctx.write(_return_at(ctx.view.song, index), "name", name)
    return "ok"


def op_addreturn(ctx, payload):
    name = _optional(_text, payload, "name")
    song = ctx.song
    ctx.call(song.create_return_track, lambda: song.delete_return_track(len(list(song.return_tracks)) - 1))
    returns = list(song.return_tracks)
    if name is not None and returns:
        ctx.write(returns[-1], "name", name)
    return "ok addreturn %d" % (len(returns) - 1)


def op_delreturn(ctx, payload):
    index = _integer(payload, "index")
    _return_at(ctx.song, index)
    ctx.song.delete_return_track(index)
    return "ok"


def op_setsend(ctx, payload):
    track_index = _integer(payload, "trackIndex")
    return_index = _integer(payload, "returnIndex")
    value = _number(payload, "value")
    track = ctx.view.track_at(track_index)
    sends = track.mixer_device.sends
    if return_index < 0 or return_index >= len(sends):
        raise Failure("no send %d on track %d" % (return_index, track_index))
    _set_parameter(ctx, sends[return_index], value)
    return "ok"


def op_undo(ctx, payload):
    if not ctx.song.can_undo:
        return "nothing to undo"
    ctx.song.undo()
    return "ok undo"


def op_songsrc(ctx, payload):
    group_name = _text(payload, "group")
    span = _span(payload)
    view = ctx.view
    group = view.group_named(group_name)
    best = None
    for i in _group_members(view, group):
        for clip in view.clips_in(i, span):
            if clip.is_audio_clip and clip.file_path:
                start = float(clip.start_time)
                if best is None or start < best[0]:
                    best = (start, clip.file_path)
                break
    if best is None:
        raise Failure("no audio clip in " + group_name)
    reply = json.dumps({"src": best[1]})
    if len(reply.encode("utf-8")) > PLAIN_LIMIT:
        raise Failure("source path too long")
    return reply


def _guide_lanes(view):
    lanes = []
    for i, track in enumerate(view.tracks):
        if track.is_foldable or not (track.name or "").startswith(GUIDE_MARKERS):
            continue
        pads = {}
        for device in track.devices:
            # Only racks have drum pads.
            if not device.can_have_drum_pads:
                continue
            for pad in device.drum_pads:
                key = _cue_key(pad.name)
                if key and key not in pads and len(pad.chains) > 0:
                    pads[key] = pad
        if pads:
            lanes.append((i, pads))
    return lanes


def op_guidecallouts(ctx, payload):
    bar = _number(payload, "bar")
    if bar <= 0:
        raise Failure("bad bar")
    items = _member(payload, "items")
    if not isinstance(items, list):
        raise Failure("bad items")
    wanted = []
    for item in items:
        if not isinstance(item, dict):
            raise Failure("bad items")
        wanted.append((_number(item, "end"), _text(item, "to")))
    view = ctx.view
    lanes = _guide_lanes(view)
    if not lanes:
        raise Failure("no guide drum rack")
    plans = []
    missing = []
    for end, target in wanted:
        key = _cue_key(target)
        lane = None
        for i, pads in lanes:
            if key in pads:
                lane = (i, pads[key])
                break
        if lane is None:
            if target not in missing:
                missing.append(target)
            continue
        i, pad = lane
        callout = None
        for start, _, clip in view.clips(i):
            if start >= end - bar - EPS and start < end - EPS and clip.is_midi_clip:
                callout = clip
        if callout is None:
            continue
        note = int(pad.note)
        notes = _all_notes(callout)
        old = [int(each.pitch) for each in notes]
        moved = any(pitch != note for pitch in old)
        renamed = callout.name != pad.name
        if moved or renamed:
            plans.append((callout, notes, old, [note] * len(old) if moved else None,
                          pad.name if renamed else None))
    for callout, notes, old, new, name in plans:
        if new is not None:
            ctx.call(lambda c=callout, n=notes, p=new: _apply_pitches(c, n, p),
                     lambda c=callout, n=notes, p=old: _apply_pitches(c, n, p))
        if name is not None:
            ctx.write(callout, "name", name)
    reply = {"changed": len(plans), "missing": missing}
    text = json.dumps(reply)
    while len(text.encode("utf-8")) > PLAIN_LIMIT and reply["missing"]:
        reply["missing"].pop()
        text = json.dumps(reply)
    return text


def _is_save_prompt(message):
    return (message or "").lower().startswith(SAVE_PROMPT_PREFIX)


def _dialog_report(app, song, pressed=None):
    """The open dialog, and which set Live has open (a light read to see a new set arrive)."""
    report = OrderedDict()
    report["open"] = int(app.open_dialog_count)
    message = app.current_dialog_message if report["open"] > 0 else ""
    report["message"] = message or ""
    report["buttons"] = int(app.current_dialog_button_count) if report["open"] > 0 else 0
    if pressed is not None:
        report["pressed"] = pressed
    report["doc"] = _document_token(song)
    text = json.dumps(report)
    while len(text.encode("utf-8")) > PLAIN_LIMIT and report["message"]:
        report["message"] = report["message"][:len(report["message"]) // 2]
        text = json.dumps(report)
    return text


def op_dialog(ctx, payload):
    """Live's open dialog; with "press" 0, the save prompt answered with "Don't Save" where this
    platform and Live have an entry in SAVE_PROMPT_BUTTONS and the prompt shows its button count."""
    app = ctx.application
    if payload.get("press") is None:
        return _dialog_report(Seen(app), ctx.song)
    # A press is an action: it runs whole, never again in a later tick.
    _BUDGET.deadline = None
    press = _integer(payload, "press")
    pressed = False
    if press == 0 and int(app.open_dialog_count) >= 1 and _is_save_prompt(app.current_dialog_message):
        entry = SAVE_PROMPT_BUTTONS.get((sys.platform, int(app.get_major_version())))
        buttons = int(app.current_dialog_button_count)
        if entry is None or entry[0] != buttons:
            ctx.log("TressomBridge: save prompt with %d buttons left for the user" % buttons)
        else:
            try:
                app.press_current_dialog_button(entry[1])
                pressed = True
            except Exception as error:
                ctx.log("TressomBridge: pressing the save prompt failed: %r" % (error,))
    return _dialog_report(app, ctx.song, pressed)


HANDLERS = {
    "/zelk/ping": op_ping,
    "/zelk/scene": op_scene,
    "/zelk/sections": op_sections,
    "/zelk/setkey": op_setkey,
    "/zelk/setmethod": op_setmethod,
    "/zelk/setsection": op_setsection,
    "/zelk/setsongname": op_setsongname,
    "/zelk/settrack": op_settrack,
    "/zelk/setreturn": op_setreturn,
    "/zelk/addreturn": op_addreturn,
    "/zelk/delreturn": op_delreturn,
    "/zelk/setsend": op_setsend,
    "/zelk/undo": op_undo,
    "/zelk/songsrc": op_songsrc,
    "/zelk/guidecallouts": op_guidecallouts,
    "/zelk/dialog": op_dialog,
    "/zelk/lanes": op_lanes,
    "/zelk/track": op_track,
    "/zelk/return": op_return,
    "/zelk/song": op_song,
}

# Requests that change nothing share the tick's view and keep to its budget; undo is Live's own
# step.
READS = frozenset(("/zelk/ping", "/zelk/scene", "/zelk/sections", "/zelk/songsrc", "/zelk/dialog",
                   "/zelk/lanes", "/zelk/track", "/zelk/return", "/zelk/song"))
UNWRAPPED = READS | frozenset(("/zelk/undo",))


def run_whole(handler, ctx, payload):
    """A handler's reply, its slices read one after another (for tools outside Live)."""
    result = handler(ctx, payload)
    if not _is_generator(result):
        return result
    while True:
        try:
            next(result)
        except StopIteration as done:
            return done.value
        ctx.drop_view()


def _is_generator(value):
    return hasattr(value, "send") and hasattr(value, "throw")


# ---------------------------------------------------------------- serving

class _Pending(object):
    def __init__(self, address, handler, payload, reply_to):
        self.address = address
        self.handler = handler
        self.payload = payload
        self.reply_to = reply_to
        self.restarts = 0
        self.steps = None
        # A read done in one go that had a whole tick and did not finish runs next without the
        # budget.
        self.whole = False


class Ops(object):
    """Answers requests tick by tick: reads of one tick share a view and keep to the tick's time
    budget, going on over later ticks where they need more; an edit has its own view and is one
    undo step. Keeps the parts of the last few chunked replies."""

    def __init__(self, log=None):
        self._log = log if log is not None else (lambda text: None)
        self._deadline = None
        self._parts = OrderedDict()
        self._serial = 0
        self._tick = Context(None, None, self._log, self)
        self._pending = []
        self._locnames = None
        self._locnames_known = False

    # what the handlers ask of the bridge, read when asked (a test turns AUPitch off)

    def version(self):
        return VERSION

    def aupitch_available(self):
        return AUPITCH_AVAILABLE

    # the decision about locator names, once per connection

    def locator_names(self, ctx):
        if self._locnames_known:
            return self._locnames
        cues = ctx.view.song.cue_points
        if cues:
            found = _locator_names_by_class(cues[0])
            if found is not None:
                self.learn_locator_names(found)
                return found
        return _locator_names_by_version(Seen(ctx.application))

    def learn_locator_names(self, writable):
        self._locnames = writable
        self._locnames_known = True

    # ticks

    def begin_tick(self, song, application, deadline=None, clock=None):
        """A tick of Live's main thread; reads stop at the deadline, on the clock given (none: they
        run whole, as for tools outside Live)."""
        # One context for all ticks: a read that goes on over ticks sees each tick's view.
        self._tick.song = song
        self._tick.application = application
        self._tick.drop_view()
        self._deadline = deadline
        _BUDGET.clock = clock if clock is not None else time.monotonic
        _BUDGET.deadline = None
        _BUDGET.fresh = True

    def end_tick(self):
        self._tick.drop_view()
        self._deadline = None
        _BUDGET.deadline = None

    def pending(self):
        return len(self._pending)

    def resume(self):
        """Goes on with the unfinished reads within the tick's budget: [(reply_to, reply)] of those
        now done. Reads not begun yet (small ones put off by a spent tick) go first."""
        done = []
        waiting = [p for p in self._pending if p.steps is None] + [p for p in self._pending if p.steps is not None]
        self._pending = []
        for pending in waiting:
            try:
                reply = self._advance(pending)
            except Exception as error:  # never raised into Live
                self._log("TressomBridge: %s failed: %s" % (pending.address, traceback.format_exc()))
                reply = _fit("failed: %s: %s" % (type(error).__name__, error))
            if reply is None:
                self._pending.append(pending)
            else:
                done.append((pending.reply_to, reply))
        return done

    def serve(self, address, argument, reply_to=None):
        """The reply to one request of the running tick, or None when it goes on in later ticks."""
        try:
            return self._serve(address, argument, reply_to)
        except Exception as error:  # never raised into Live
            self._log("TressomBridge: %s failed: %s" % (address, traceback.format_exc()))
            return _fit("failed: %s: %s" % (type(error).__name__, error))

    def handle(self, address, argument, song, application):
        """One request served whole, each of its slices in a tick of its own."""
        marker = object()
        self.begin_tick(song, application)
        try:
            reply = self.serve(address, argument, marker)
            while reply is None:
                self.end_tick()
                self.begin_tick(song, application)
                for reply_to, text in self.resume():
                    if reply_to is marker:
                        reply = text
            return reply
        finally:
            self.end_tick()

    def _serve(self, address, argument, reply_to):
        handler = HANDLERS.get(address)
        if handler is None and address != "/zelk/part":
            return "ERR unknown command"
        payload = {}
        if argument is not None and argument.strip():
            try:
                payload = json.loads(argument)
            except ValueError:
                return "ERR bad payload"
            if not isinstance(payload, dict):
                return "ERR bad payload"
        if address == "/zelk/part":
            return self._part(payload)
        tick = self._tick
        if address in READS:
            pending = _Pending(address, handler, payload, reply_to)
            reply = self._advance(pending)
            if reply is None:
                self._pending.append(pending)
            return reply
        # An edit reads through a view of its own; what the tick had read before is stale after it.
        tick.drop_view()
        context = Context(tick.song, tick.application, self._log, self)
        try:
            return self._edit(address, handler, context, payload)
        finally:
            tick.drop_view()

    def _edit(self, address, handler, context, payload):
        song = context.song
        wrapped = address not in UNWRAPPED
        if wrapped:
            song.begin_undo_step()
        try:
            try:
                reply = handler(context, payload)
            except Failure as failure:
                context.put_back()
                return _fit(str(failure))
            except Exception:
                context.put_back()
                raise
        finally:
            if wrapped:
                song.end_undo_step()
        return _fit(reply)

    def _advance(self, pending):
        """Runs a read on until the tick's time is spent: its reply, or None when it goes on."""
        _BUDGET.deadline = self._deadline
        try:
            return self._advance_within(pending)
        finally:
            _BUDGET.deadline = None

    def _advance_within(self, pending):
        tick = self._tick
        while True:
            try:
                if pending.steps is None:
                    fresh = _BUDGET.fresh
                    _BUDGET.fresh = False
                    deadline = _BUDGET.deadline
                    if pending.whole:
                        _BUDGET.deadline = None
                    try:
                        result = pending.handler(tick, pending.payload)
                    except OutOfTime:
                        pending.whole = fresh
                        return None
                    finally:
                        _BUDGET.deadline = deadline
                    if not _is_generator(result):
                        return self._finish(result)
                    pending.steps = result
                next(pending.steps)
                return None
            except StopIteration as done:
                return self._finish(done.value)
            except Failure as failure:
                return _fit(str(failure))
            except OutOfTime:
                # Every access of a read that goes on over ticks belongs to one of its units.
                pending.steps = None
                return None
            except SetChanged:
                pending.restarts += 1
                if pending.restarts > RESTARTS:
                    return "ERR set changed while reading"
                tick.drop_view()
                pending.steps = None

    def _finish(self, reply):
        if isinstance(reply, Chunked):
            return self._chunk(reply)
        return _fit(reply)

    def _chunk(self, reply):
        text = reply.text
        if len(text) <= PLAIN_LIMIT:
            return text
        self._serial += 1
        kind = "%s-%d" % (reply.name, self._serial)
        self._parts[kind] = [text[n:n + CHUNK_SIZE] for n in range(0, len(text), CHUNK_SIZE)]
        while len(self._parts) > KEPT_CHUNK_SETS:
            self._parts.popitem(last=False)
        return _compact({"chunked": len(self._parts[kind]), "kind": kind})

    def _part(self, payload):
        kind = payload.get("kind")
        index = payload.get("i")
        parts = self._parts.get(kind) if isinstance(kind, str) else None
        if parts is None or isinstance(index, bool) or not isinstance(index, (int, float)):
            return "ERR no such part"
        if index != int(index) or int(index) < 0 or int(index) >= len(parts):
            return "ERR no such part"
        return parts[int(index)]
