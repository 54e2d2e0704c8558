# The requests of the Tressom bridge by address, served tick by tick, and the bridge's version
# (the installer reads the VERSION line of this file). The handlers are in the zelk_ modules
# beside it. Nothing here imports Live: every handler gets the song and the application objects,
# so the handlers run against a stand-in as well as inside Live. Python 3.7 syntax and the
# standard library only (Live 11 runs 3.7).
import json
import sys
import time
import traceback
from collections import OrderedDict

from .zelk_wire import Chunked, _compact, Failure, _fit, PLAIN_LIMIT
from .zelk_view import _BUDGET, OutOfTime, Seen, SetChanged
from .zelk_context import Context, _locator_names_by_class, _locator_names_by_version, op_ping
from .zelk_reads import op_lanes, op_return, op_scene, op_sections, op_song, op_songsrc, op_track
from .zelk_edits import (
    op_addreturn, op_delreturn, op_guidecallouts, op_setkey, op_setmethod, op_setreturn,
    op_setsection, op_setsend, op_setsongname, op_settrack, op_undo)
from .zelk_dialog import SAVE_PROMPT_BUTTONS, op_dialog  # noqa: F401 (filled in by whoever hosts the bridge)

VERSION = "11"

CHUNK_SIZE = 8000
KEPT_CHUNK_SETS = 8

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

# The AUPitch plug-in exists only as an Audio Unit.
AUPITCH_AVAILABLE = sys.platform == "darwin"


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
