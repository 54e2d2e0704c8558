# A small OSC client written from the wire format, and a test case that runs the real bridge
# package on the stand-in set and talks to it through its socket.
import json
import socket
import struct
import time
import unittest

import fake_set
import standin

package, bridge_module, zelk_ops = standin.install()


def osc_string(text):
    raw = text.encode("utf-8") if isinstance(text, str) else text
    return raw + b"\0" * (4 - len(raw) % 4)


def encode(address, args=()):
    tags = ","
    body = b""
    for arg in args:
        if isinstance(arg, int):
            tags += "i"
            body += struct.pack(">i", arg)
        elif isinstance(arg, float):
            tags += "f"
            body += struct.pack(">f", arg)
        else:
            tags += "s"
            body += osc_string(arg)
    return osc_string(address) + osc_string(tags) + body


def next_field(index):
    return (index // 4 + 1) * 4


def first_text(datagram):
    """The reply's first string argument; "ok" when it has none; None when the datagram is bad."""
    nul = datagram.find(b"\0")
    if nul < 0:
        return None
    pos = next_field(nul)
    if pos >= len(datagram) or datagram[pos:pos + 1] != b",":
        return "ok"
    end = datagram.find(b"\0", pos)
    if end < 0:
        return "ok"
    tags = datagram[pos + 1:end].decode("ascii", "replace")
    pos = next_field(end)
    for tag in tags:
        if tag in "if":
            if len(datagram) - pos < 4:
                return None
            pos += 4
        elif tag == "s":
            end = datagram.find(b"\0", pos)
            if pos >= len(datagram) or end < 0:
                return None
            return datagram[pos:end].decode("utf-8", "replace")
        else:
            break
    return "ok"


class Client(object):
    def __init__(self, bridge, port):
        self.bridge = bridge
        self.port = port
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.setblocking(False)
        self.sizes = []

    def close(self):
        self.sock.close()

    def send(self, datagram):
        self.sock.sendto(datagram, ("127.0.0.1", self.port))

    def receive(self, ticks=200):
        """Calls update_display until a reply arrives; None when none comes."""
        for _ in range(ticks):
            self.bridge.update_display()
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                time.sleep(0.001)
                continue
            self.sizes.append(len(data))
            return data
        return None

    def request(self, address, payload=None, ticks=200):
        args = () if payload is None else (payload if isinstance(payload, str) else json.dumps(payload),)
        self.send(encode(address, args))
        data = self.receive(ticks)
        return None if data is None else first_text(data)

    def parts(self, first):
        """The chunk announcement of a reply, or None when the reply came whole."""
        try:
            head = json.loads(first)
        except ValueError:
            return None
        if isinstance(head, dict) and isinstance(head.get("chunked"), int) and isinstance(head.get("kind"), str):
            return head
        return None

    def request_json(self, address, payload=None):
        first = self.request(address, payload)
        if first is None:
            return None
        head = self.parts(first)
        if head is None:
            return first
        text = ""
        for i in range(head["chunked"]):
            part = self.request("/zelk/part", {"kind": head["kind"], "i": i})
            if part is None or part.startswith("ERR"):
                return None
            text += part
        return text


class BridgeCase(unittest.TestCase):
    extra_tracks = 0
    live = standin.LIVE_12

    def setUp(self):
        self.saved = (bridge_module.PORTS, dict(zelk_ops.SAVE_PROMPT_BUTTONS), dict(zelk_ops.HANDLERS),
                      zelk_ops.AUPITCH_AVAILABLE, bridge_module.clock)
        bridge_module.PORTS = (0,)
        self.set = fake_set.FakeSet(self.extra_tracks, self.live)
        self.c_instance = standin.CInstance(self.set.song, self.set.application)
        self.bridge = package.create_instance(self.c_instance)
        self.clients = []
        self.client = self.new_client()

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.bridge.disconnect()
        bridge_module.PORTS = self.saved[0]
        zelk_ops.SAVE_PROMPT_BUTTONS.clear()
        zelk_ops.SAVE_PROMPT_BUTTONS.update(self.saved[1])
        zelk_ops.HANDLERS.clear()
        zelk_ops.HANDLERS.update(self.saved[2])
        zelk_ops.AUPITCH_AVAILABLE = self.saved[3]
        bridge_module.clock = self.saved[4]

    def new_client(self):
        client = Client(self.bridge, self.bridge.address()[1])
        self.clients.append(client)
        return client

    def ask(self, address, payload=None):
        reply = self.client.request(address, payload)
        self.assertIsNotNone(reply, address)
        return reply

    def scene(self):
        text = self.client.request_json("/zelk/scene")
        self.assertIsNotNone(text)
        return json.loads(text)

    def sections(self, t, e):
        text = self.client.request_json("/zelk/sections", {"t": t, "e": e})
        self.assertIsNotNone(text)
        return json.loads(text)
