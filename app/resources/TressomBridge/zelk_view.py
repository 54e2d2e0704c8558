# One tick's view of the set: the time budget of the reads, Live's objects read once each, the
# songs' regions and groups, and the devices and parameters the handlers use.
import bisect
import time

from .zelk_wire import EPS, Failure, _finite
from .zelk_names import _is_song_end, _is_title_name, _keeps_pitch, _title_of


AUPITCH_NAME = "AUPitch"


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
