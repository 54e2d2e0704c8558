# Live's open dialog, and the answer "Don't Save" to its save prompt.
import json
import sys
from collections import OrderedDict

from .zelk_wire import _integer, PLAIN_LIMIT
from .zelk_view import _BUDGET, Seen
from .zelk_context import _document_token


# Live's save prompt per (sys.platform, Live major version): (its button count, the index of
# "Don't Save"). An entry is added only once a real Live has shown both; until then a press on the
# save prompt presses nothing, because "Save" would write the replaced set over the freshly built
# file and "Cancel" would keep the old set open.
SAVE_PROMPT_BUTTONS = {}
# How the save prompt's text begins, lower-cased. Our reading of Live's English prompt ("Save
# changes to ... before closing?"); a prompt in another language is told to the user, never pressed.
SAVE_PROMPT_PREFIX = "save changes"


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
