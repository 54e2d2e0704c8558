#!/usr/bin/env bash
# Installs what is missing, builds what changed, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
if ! bash scripts/build.sh; then
  echo "run.sh: the build failed (see above); not starting the application." >&2
  exit 1
fi
exec "$BUILD_DIR/app/tressom" "$@"
