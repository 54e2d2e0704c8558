"""The Tressom bridge: a control surface that answers Tressom's OSC requests about the open set.

It listens on UDP at 127.0.0.1 only (anyone on the network could otherwise edit the set), on the
first free port of PORTS: a Live 11 and a Live 12 can run side by side. Requests are read on Live's
main thread in update_display, never from another thread, and each gets one reply datagram sent
back to where it came from. A tick spends at most zelk_ops.TICK_BUDGET_SECONDS on the reads, measured
on the clock (a read stops before its next access to Live and goes on in the next tick), and takes
requests until then (at least one), so that Live's screen keeps drawing. zelk_ops serves the
requests; its handlers live in the zelk_ modules beside it.

What the script uses of Live, by the names of Live's published object model (a stand-in of the
tests implements exactly this list):

ControlSurface (the base class): song(), application(), log_message(text), update_display(),
    disconnect().
Application: get_major_version(), get_minor_version(), get_bugfix_version(), open_dialog_count,
    current_dialog_message, current_dialog_button_count, press_current_dialog_button(index).
Song: tempo, tracks, return_tracks, cue_points, create_return_track(),
    delete_return_track(index), can_undo, undo(), begin_undo_step(), end_undo_step(); name and
    file_path when Live has them (Live 12).
CuePoint: name (read; written where Live allows it, which Live 10 and 11 do not), time.
Track: name (read and written), color_index (None when uncoloured), is_foldable, is_grouped, group_track, mute (read and
    written), has_audio_input, mixer_device, devices, arrangement_clips.
MixerDevice: volume, sends.
DeviceParameter: name, value (read and written), min, max, str_for_value(value).
Device: name, parameters, can_have_drum_pads; drum_pads on racks that can have them.
DrumPad: name, note, chains.
Clip: name (read and written), start_time, end_time, is_audio_clip, is_midi_clip, file_path,
    pitch_coarse (read and written), get_notes_extended(from_pitch, pitch_span, from_time,
    time_span), apply_note_modifications(notes).
MidiNote: pitch (read and written).
"""
import errno
import socket
import time

from _Framework.ControlSurface import ControlSurface

from . import zelk_ops, zelk_wire

HOST = "127.0.0.1"
PORTS = (9800, 9801)
RETRY_SECONDS = 3.0
RECEIVE_BYTES = 65536
_WOULD_BLOCK = (errno.EAGAIN, errno.EWOULDBLOCK)
# The tick's clock; the tests put a clock of their own here.
clock = time.monotonic


class TressomBridge(ControlSurface):
    def __init__(self, c_instance):
        ControlSurface.__init__(self, c_instance)
        self._ops = zelk_ops.Ops(self.log_message)
        self._socket = None
        self._next_attempt = 0.0
        self._told_busy = False
        self._open_socket()

    def address(self):
        """The (host, port) the bridge listens on, or None while every port is busy."""
        if self._socket is None:
            return None
        return self._socket.getsockname()

    def _open_socket(self):
        for port in PORTS:
            candidate = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                candidate.bind((HOST, port))
                candidate.setblocking(False)
            except (OSError, socket.error) as error:
                candidate.close()
                if error.errno != errno.EADDRINUSE:
                    self.log_message("TressomBridge: cannot listen on port %d: %s" % (port, error))
                continue
            self._socket = candidate
            self._told_busy = False
            self.log_message("TressomBridge %s listening on %s:%d"
                             % (zelk_ops.VERSION, HOST, candidate.getsockname()[1]))
            return True
        if not self._told_busy:
            self._told_busy = True
            self.log_message("TressomBridge: ports %s are busy; trying again every few seconds"
                             % ", ".join(str(p) for p in PORTS))
        self._next_attempt = clock() + RETRY_SECONDS
        return False

    def update_display(self):
        ControlSurface.update_display(self)
        if self._socket is None:
            if clock() < self._next_attempt or not self._open_socket():
                return
        began = clock()
        self._ops.begin_tick(self.song(), self.application(), began + zelk_ops.TICK_BUDGET_SECONDS, clock)
        try:
            for (address, sender), reply in self._ops.resume():
                self._reply(address, reply, sender)
            taken = 0
            while taken == 0 or clock() - began < zelk_ops.TICK_BUDGET_SECONDS:
                try:
                    data, sender = self._socket.recvfrom(RECEIVE_BYTES)
                except (OSError, socket.error) as error:
                    if error.errno in _WOULD_BLOCK or isinstance(error, socket.timeout):
                        break
                    # Windows reports a reply that found no listener on the next receive.
                    continue
                taken += 1
                try:
                    self._serve(data, sender)
                except Exception as error:  # nothing is raised into Live
                    self.log_message("TressomBridge: request failed: %r" % (error,))
        finally:
            self._ops.end_tick()

    def _serve(self, data, sender):
        message = zelk_wire.decode_message(data)
        if message is None:
            return
        address, argument = message
        reply = self._ops.serve(address, argument, (address, sender))
        if reply is not None:
            self._reply(address, reply, sender)

    def _reply(self, address, reply, sender):
        if self._socket is None:
            return
        try:
            self._socket.sendto(zelk_wire.encode_message(address, reply), sender)
        except (OSError, socket.error) as error:
            self.log_message("TressomBridge: reply to %s failed: %s" % (address, error))

    def disconnect(self):
        if self._socket is not None:
            self._socket.close()
            self._socket = None
        ControlSurface.disconnect(self)
