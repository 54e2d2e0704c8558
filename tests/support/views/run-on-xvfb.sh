#!/bin/sh
# Runs a test program on a virtual X server of its own (xvfb-run -a picks a free display).
# Exits 77, which CTest counts as skipped, when xvfb-run is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "Skipped: xvfb-run is not installed (Debian: xvfb and xauth), so the real-pointer tests can't run."
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
