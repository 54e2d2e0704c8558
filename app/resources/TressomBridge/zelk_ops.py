# Command handlers of the Tressom bridge. Nothing here imports Live: every handler gets the song
# and the application objects, so the handlers run against a stand-in as well as inside Live.
# Python 3.7 syntax and the standard library only (Live 11 runs 3.7).
import bisect
import json
import math
import re
import sys
import traceback
from collections import OrderedDict

VERSION = "9"

# Replies stay well under the 9,216-byte datagram cap of the macOS loopback.
PLAIN_LIMIT = 8000
CHUNK_SIZE = 8000
KEPT_CHUNK_SETS = 8
EPS = 1e-6

# Live's answer to the app's button index on the save prompt, per platform (sys.platform). A
# platform gets an entry only once a real Live has shown which index is "Don't Save"; until then a
# press on the save prompt presses nothing, because "Save" would write the replaced set over the
# freshly built file.
SAVE_PROMPT_BUTTONS = {}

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


# ---------------------------------------------------------------- one request's view of the set

class Region(object):
    def __init__(self, start, end, locator):
        self.start = start
        self.end = end
        self.locator = locator
        self.loc = locator.name if locator is not None else ""
        self.title = _title_of(self.loc)
        self.group = -1


class SetView(object):
    """What one request reads of the song, each piece read once: tracks, their parents, their
    arrangement clips by start, the locators by time and the song regions with their groups."""

    def __init__(self, song):
        self.song = song
        self.tracks = list(song.tracks)
        self._parents = None
        self._clips = {}
        self._locators = None
        self._regions = None

    # tracks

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

    def members(self, group):
        """Tracks inside the group, at any depth, groups left out."""
        parents = self.parents()
        found = []
        for i in range(group + 1, len(self.tracks)):
            p = parents[i]
            while p >= 0 and p != group:
                p = parents[p]
            if p == group and not self.tracks[i].is_foldable:
                found.append(i)
        return found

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

    # locators and songs

    def locators(self):
        if self._locators is None:
            cues = [(float(cue.time), cue.name or "", cue) for cue in self.song.cue_points]
            cues.sort(key=lambda entry: entry[0])
            self._locators = cues
        return self._locators

    def regions(self):
        if self._regions is None:
            self._regions = self._read_regions()
            self._match_groups(self._regions)
        return self._regions

    def _read_regions(self):
        cues = self.locators()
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
            at_start = [c for time, name, c in cues if abs(time - start) <= EPS]
            titled = [c for c in at_start if _is_title_name(c.name or "")]
            locator = titled[0] if titled else (at_start[0] if at_start else None)
            regions.append(Region(start, end, locator))
        return regions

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
                r = bisect.bisect_right(starts, start + EPS) - 1
                if r >= 0 and start < regions[r].end - EPS:
                    counts[r][top] = counts[r].get(top, 0) + 1
        for region, tally in zip(regions, counts):
            if tally:
                region.group = min(tally, key=lambda g: (-tally[g], g))

    def title_locator_at(self, t):
        for time, name, cue in self.locators():
            if abs(time - t) <= EPS and _is_title_name(name):
                return cue
        return None

    # devices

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

    def song_pitch(self, group, span):
        """(semitones, uses AUPitch) of the song held by the group."""
        members = self.members(group)
        devices = self.aupitch_devices(members, True)
        if devices:
            value = _finite(_pitch_parameter(devices[0]).value, 0.5)
            return int(round((value - 0.5) * 48)), True
        for i in self.shiftable(members):
            for clip in self.clips_in(i, span):
                if clip.is_audio_clip:
                    return int(clip.pitch_coarse), False
        return 0, False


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


def _set_parameter(parameter, value):
    low = float(parameter.min)
    high = float(parameter.max)
    parameter.value = max(low, min(high, value))


def _shift_notes(clip, shift):
    if shift == 0:
        return
    notes = clip.get_notes_extended(0, 128, 0.0, 1000000.0)
    for note in notes:
        note.pitch = max(0, min(127, int(note.pitch) + shift))
    clip.apply_note_modifications(notes)


# ---------------------------------------------------------------- the handlers

class Context(object):
    def __init__(self, song, application, log):
        self.song = song
        self.application = application
        self.log = log
        self._view = None

    @property
    def view(self):
        if self._view is None:
            self._view = SetView(self.song)
        return self._view


def _live_version(app):
    return "%d.%d.%d" % (app.get_major_version(), app.get_minor_version(), app.get_bugfix_version())


def op_ping(ctx, payload):
    return "Live " + _live_version(ctx.application)


def op_scene(ctx, payload):
    view = ctx.view
    song = ctx.song
    regions = view.regions()
    by_group = {}
    for region in regions:
        if region.group >= 0 and region.group not in by_group:
            by_group[region.group] = region
    parents = view.parents()

    tracks = []
    for i, track in enumerate(view.tracks):
        if track.is_foldable:
            kind = "group"
        elif track.has_audio_input:
            kind = "audio"
        else:
            kind = "midi"
        mixer = track.mixer_device
        volume = mixer.volume
        entry = OrderedDict()
        entry["i"] = i
        entry["n"] = track.name
        entry["c"] = int(track.color_index)
        entry["k"] = kind
        entry["g"] = view.tracks[parents[i]].name if parents[i] >= 0 else ""
        entry["m"] = bool(track.mute)
        value = _finite(volume.value)
        entry["v"] = value
        db = _parse_db(volume.str_for_value(value))
        if db is not None and not math.isinf(db) and not math.isnan(db):
            entry["db"] = db
        entry["s"] = [[j, _finite(send.value)] for j, send in enumerate(mixer.sends)]
        if kind == "group":
            region = by_group.get(i)
            span = (region.start, region.end) if region is not None else None
            pitch, aup = view.song_pitch(i, span)
            entry["p"] = pitch
            if region is not None:
                entry["loc"] = region.loc
            entry["aup"] = aup
        tracks.append(entry)

    returns = [OrderedDict([("i", i), ("n", r.name)]) for i, r in enumerate(song.return_tracks)]

    songs = []
    for region in regions:
        entry = OrderedDict()
        entry["n"] = region.title
        entry["loc"] = region.loc
        entry["t"] = region.start
        entry["e"] = region.end
        if region.group >= 0:
            entry["g"] = view.tracks[region.group].name
            entry["gi"] = region.group
            entry["p"], entry["aup"] = view.song_pitch(region.group, (region.start, region.end))
        else:
            entry["g"] = ""
            entry["gi"] = -1
            entry["p"] = 0
            entry["aup"] = False
        songs.append(entry)

    scene = OrderedDict()
    scene["version"] = VERSION
    scene["live"] = _live_version(ctx.application)
    scene["tempo"] = _finite(song.tempo, 120.0)
    name = getattr(song, "name", None)
    if isinstance(name, str) and name:
        scene["name"] = name
    path = getattr(song, "file_path", None)
    if isinstance(path, str) and path:
        scene["path"] = path
    scene["tracks"] = tracks
    scene["returns"] = returns
    scene["songs"] = songs
    return Chunked("scene", _compact(scene))


def _lane_value(view, prefix, s):
    """The name of the first clip on a lane named with the prefix that covers the beat s."""
    for i, track in enumerate(view.tracks):
        if track.is_foldable or not (track.name or "").upper().startswith(prefix):
            continue
        for start, end, clip in view.clips(i):
            if start <= s + EPS and s < end - EPS:
                return clip.name or ""
    return None


def op_sections(ctx, payload):
    t = _number(payload, "t")
    e = _number(payload, "e")
    view = ctx.view
    cues = view.locators()
    sections = []
    for n, (time, name, _) in enumerate(cues):
        if time < t - EPS or time >= e - EPS or not _is_section_name(name):
            continue
        end = e
        for later, _, _ in cues[n + 1:]:
            if later > time + EPS:
                end = min(later, e)
                break
        entry = OrderedDict()
        entry["n"] = _strip_marks(name)
        entry["s"] = time
        entry["e"] = end
        entry["loc"] = name
        tempo = _lane_value(view, "TEMPO", time)
        if tempo is not None:
            found = BPM_NAME.search(tempo)
            if found is not None:
                entry["bpm"] = float(found.group(1))
        meter = _lane_value(view, "TIME SIG", time)
        if meter is not None:
            found = SIG_NAME.search(meter)
            if found is not None and int(found.group(1)) > 0 and int(found.group(2)) > 0:
                entry["num"] = int(found.group(1))
                entry["den"] = int(found.group(2))
                entry["sig"] = "%d/%d" % (entry["num"], entry["den"])
        sections.append(entry)
    return Chunked("sections", _compact(sections))


def _rewrite_key(name, key):
    return KEY_TAG.sub(lambda found: found.group(1) + key, name)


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
    targets = view.shiftable(view.members(group))
    devices = []
    if method == "aupitch":
        devices = view.aupitch_devices(targets, False)
        if not devices:
            raise Failure("no AUPitch on " + group_name)
    locator = None
    if key is not None and key.strip():
        if span is not None:
            locator = view.title_locator_at(span[0])
        elif title is not None:
            for region in view.regions():
                if region.title == title.strip() and region.locator is not None:
                    locator = region.locator
                    break

    clips = 0
    if method == "aupitch":
        for device in devices:
            _set_parameter(_pitch_parameter(device), pitch_value(semitones))
    for i in targets:
        for clip in view.clips_in(i, span):
            if method == "warp" and clip.is_audio_clip:
                clip.pitch_coarse = max(-48, min(48, semitones))
                clips += 1
            elif clip.is_midi_clip and shift != 0:
                _shift_notes(clip, shift)
                clips += 1
    reply = "ok %s %d" % (method, semitones)
    if key is not None and key.strip():
        if locator is not None:
            locator.name = _rewrite_key(locator.name, key.strip())
        else:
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
    targets = view.shiftable(view.members(group))
    devices = view.aupitch_devices(targets, False)
    if method == "aupitch":
        if not AUPITCH_AVAILABLE:
            raise Failure("AUPitch is not available here")
        if not devices:
            raise Failure("no AUPitch on " + group_name)
    for device in devices:
        switch = _parameter(device, "Device On")
        if method == "aupitch":
            _set_parameter(_pitch_parameter(device), pitch_value(semitones))
            if switch is not None:
                _set_parameter(switch, 1.0)
        else:
            _set_parameter(_pitch_parameter(device), 0.5)
            if switch is not None:
                _set_parameter(switch, 0.0)
    coarse = 0 if method == "aupitch" else max(-48, min(48, semitones))
    for i in targets:
        for clip in view.clips_in(i, None):
            if clip.is_audio_clip:
                clip.pitch_coarse = coarse
    return "ok " + method


def op_setsection(ctx, payload):
    s = _number(payload, "s")
    name = _text(payload, "name")
    bare = _strip_marks(name)
    if not bare:
        raise Failure("empty section name")
    for time, current, cue in ctx.view.locators():
        if abs(time - s) <= EPS and _is_section_name(current):
            cue.name = "> " + bare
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
    if locator is not None:
        current = locator.name
        if suffix is not None and suffix.strip():
            locator.name = name + " " + suffix.strip()
        else:
            locator.name = name + " " + current[current.index("{"):]
    if group is not None:
        if old and old in group.name:
            group.name = group.name.replace(old, name, 1)
        else:
            group.name = name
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
    if name is not None:
        track.name = name
    if mute is not None:
        track.mute = mute
    if volume is not None:
        _set_parameter(track.mixer_device.volume, volume)
    if db is not None:
        parameter = track.mixer_device.volume
        parameter.value = _bisect_db(parameter, db)
    return "ok"


def _return_at(song, index):
    returns = list(song.return_tracks)
    if index < 0 or index >= len(returns):
        raise Failure("no return %d" % index)
    return returns[index]


def op_setreturn(ctx, payload):
    index = _integer(payload, "index")
    name = _text(payload, "name")
    _return_at(ctx.song, index).name = name
    return "ok"


def op_addreturn(ctx, payload):
    name = _optional(_text, payload, "name")
    ctx.song.create_return_track()
    returns = list(ctx.song.return_tracks)
    if name is not None and returns:
        returns[-1].name = name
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
    sends = list(track.mixer_device.sends)
    if return_index < 0 or return_index >= len(sends):
        raise Failure("no send %d on track %d" % (return_index, track_index))
    _set_parameter(sends[return_index], value)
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
    for i in view.members(group):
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
            if not getattr(device, "can_have_drum_pads", False):
                continue
            for pad in device.drum_pads:
                key = _cue_key(pad.name)
                if key and len(pad.chains) > 0 and key not in pads:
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
    changed = 0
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
        notes = callout.get_notes_extended(0, 128, 0.0, 1000000.0)
        moved = False
        for each in notes:
            if int(each.pitch) != note:
                each.pitch = note
                moved = True
        if moved:
            callout.apply_note_modifications(notes)
        renamed = callout.name != pad.name
        if renamed:
            callout.name = pad.name
        if moved or renamed:
            changed += 1
    reply = {"changed": changed, "missing": missing}
    text = json.dumps(reply)
    while len(text.encode("utf-8")) > PLAIN_LIMIT and reply["missing"]:
        reply["missing"].pop()
        text = json.dumps(reply)
    return text


def _dialog_report(app):
    report = OrderedDict()
    report["open"] = int(app.open_dialog_count)
    message = app.current_dialog_message if report["open"] > 0 else ""
    report["message"] = message or ""
    report["buttons"] = int(app.current_dialog_button_count) if report["open"] > 0 else 0
    text = json.dumps(report)
    while len(text.encode("utf-8")) > PLAIN_LIMIT and report["message"]:
        report["message"] = report["message"][:len(report["message"]) // 2]
        text = json.dumps(report)
    return text


def op_dialog(ctx, payload):
    app = ctx.application
    if payload.get("press") is None:
        return _dialog_report(app)
    press = _integer(payload, "press")
    if int(app.open_dialog_count) < 1:
        return _dialog_report(app)
    buttons = int(app.current_dialog_button_count)
    message = app.current_dialog_message or ""
    if message.lower().startswith("save changes"):
        table = SAVE_PROMPT_BUTTONS.get(sys.platform)
        button = table.get(press) if table is not None else None
        if button is None:
            ctx.log("TressomBridge: save prompt left for the user (button %d unconfirmed here)" % press)
            return _dialog_report(app)
    else:
        button = press
    if button < 0 or button >= buttons:
        raise Failure("no button %d" % press)
    app.press_current_dialog_button(button)
    return _dialog_report(app)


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
}


# ---------------------------------------------------------------- serving

class Ops(object):
    """Answers one request at a time; keeps the parts of the last few chunked replies."""

    def __init__(self, log=None):
        self._log = log if log is not None else (lambda text: None)
        self._parts = OrderedDict()
        self._serial = 0

    def handle(self, address, argument, song, application):
        try:
            return self._handle(address, argument, song, application)
        except Exception as error:  # never raised into Live
            self._log("TressomBridge: %s failed: %s" % (address, traceback.format_exc()))
            return _fit("failed: %s: %s" % (type(error).__name__, error))

    def _handle(self, address, argument, song, application):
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
        context = Context(song, application, self._log)
        try:
            reply = handler(context, payload)
        except Failure as failure:
            return _fit(str(failure))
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
