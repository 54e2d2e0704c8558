#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
if [ -x "$BUILD_DIR/app/tressom" ]; then
  exec "$BUILD_DIR/app/tressom" "$@"
fi
echo "Built the core library in $BUILD_DIR; the application itself is not part of this build yet."
