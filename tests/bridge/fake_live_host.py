#!/usr/bin/env python3
"""Runs the real bridge package on the stand-in set, as Live would host it, for the end-to-end
tests of Tressom's own client: prints "ready <port>" once listening, calls update_display every
20 ms, prints "pressed <button>" for each dialog button pressed, and stops by itself."""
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
    args = parser.parse_args()

    package, bridge_module, zelk_ops = standin.install()
    bridge_module.PORTS = (args.port,)
    # The harness knows its stand-in's save prompt: button 0 of the app is "Don't Save".
    zelk_ops.SAVE_PROMPT_BUTTONS[sys.platform] = {0: fake_set.SAVE_BUTTONS.index("Don't Save")}
    live = fake_set.FakeSet(args.extra_tracks)
    bridge = package.create_instance(standin.CInstance(live.song, live.application))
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
            while reported < len(live.application.pressed):
                print("pressed %s" % live.application.pressed[reported], flush=True)
                reported += 1
            time.sleep(0.02)
    finally:
        bridge.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
