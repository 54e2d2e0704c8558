# The reads: the scene, the sections and lanes of songs, one track, return or song at a time,
# and the audio source of a song's group.
import bisect
import json
import math
import re
from collections import OrderedDict

from .zelk_wire import (
    Chunked, _compact, EPS, Failure, _finite, _integer, _member, _number, PLAIN_LIMIT, _span, _text)
from .zelk_names import (
    _is_section_name, _is_title_name, _keeps_pitch, _parse_db, _strip_marks, _title_of)
from .zelk_view import (
    _assign_groups, AUPITCH_NAME, _device_on, _pitch_parameter, _raw, _read_regions, Seen, _tally)
from .zelk_context import _document_token, _live_version, _Reader


# A many-songs lanes read takes at most this many spans.
MAX_SPANS = 1000

BPM_NAME = re.compile(r"^\s*(\d+(?:\.\d+)?)\s*BPM", re.IGNORECASE)
SIG_NAME = re.compile(r"^\s*(\d+)\s*/\s*(\d+)")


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


def _return_at(song, index):
    returns = list(song.return_tracks)
    if index < 0 or index >= len(returns):
        raise Failure("no return %d" % index)
    return returns[index]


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
