# What the names of Live's locators and tracks say: song ends, titles, sections, no-shift and
# click or guide tracks, and decibel texts.
import re


DB_TEXT = re.compile(r"[-+]?(?:\d+(?:\.\d*)?|\.\d+|inf)", re.IGNORECASE)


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
