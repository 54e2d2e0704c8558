# A request's access to Live: the context that puts back a failed edit, the reader that goes on
# over ticks, Live's version and locator names, and the token of the open document.
import time
import traceback

from .zelk_wire import Failure
from .zelk_view import _BUDGET, OutOfTime, _raw, Seen, SetChanged, SetView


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
