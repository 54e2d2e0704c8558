# The bridge's messages: OSC datagrams in and out, the members of a request's JSON payload, and
# replies cut to what one datagram carries.
import json
import math


# Replies stay well under the 9,216-byte datagram cap of the macOS loopback.
PLAIN_LIMIT = 8000

EPS = 1e-6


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
