# The edits: key and pitch method, section and song names, track, return and send levels,
# undo, and the guide's callouts.
import json
import math
import re

from .zelk_wire import (
    EPS, Failure, _flag, _integer, _member, _number, _optional, PLAIN_LIMIT, _span, _text)
from .zelk_names import _cue_key, _is_section_name, _parse_db, pitch_value, _strip_marks
from .zelk_view import _all_notes, _clamped, _parameter, _pitch_parameter
from .zelk_reads import _group_members, _return_at


GUIDE_MARKERS = ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE")
KEY_TAG = re.compile(r"(Key:\s*)([^}/\s](?:[^}/]*[^}/\s])?)")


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
