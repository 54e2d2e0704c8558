#!/usr/bin/env python3
"""Runs the real bridge package on the stand-in set, as Live would host it, for the end-to-end
tests of Tressom's own client, as Live 11 or Live 12.1: prints "ready <port>" once listening, calls update_display every
20 ms, prints "pressed <button>" for each dialog button pressed (after "Don't Save" Live has another set open, as when
it opens the set Tressom built), and stops by itself."""
import argparse
import os
import sys
import time

# No bytecode caches are written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fake_set  # noqa: E402
import standin  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--max-seconds", type=float, default=60.0)
    parser.add_argument("--extra-tracks", type=int, default=300)
    parser.add_argument("--live", type=int, choices=(11, 12), default=12)
    args = parser.parse_args()

    package, bridge_module, zelk_ops = standin.install()
    bridge_module.PORTS = (args.port,)
    version = standin.LIVE_11 if args.live == 11 else standin.LIVE_12
    # The harness knows its stand-in's save prompt, as a manual check would for a real Live.
    zelk_ops.SAVE_PROMPT_BUTTONS[(sys.platform, version[0])] = (
        len(fake_set.SAVE_BUTTONS), fake_set.SAVE_BUTTONS.index("Don't Save"))
    live = fake_set.FakeSet(args.extra_tracks, version)
    instance = standin.CInstance(live.song, live.application)
    bridge = package.create_instance(instance)
    address = bridge.address()
    if address is None:
        print("busy", flush=True)
        return 1
    print("ready %d" % address[1], flush=True)
    reported = 0
    deadline = time.monotonic() + args.max_seconds
    try:
        while time.monotonic() < deadline:
            bridge.update_display()
            while reported < len(live.screen.pressed):
                print("pressed %s" % live.screen.pressed[reported], flush=True)
                if live.screen.pressed[reported] == "Don't Save":
                    instance.song = fake_set.FakeSet(args.extra_tracks, version).song
                reported += 1
            time.sleep(0.02)
    finally:
        bridge.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
