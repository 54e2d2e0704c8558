#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
exec "$BUILD_DIR/app/tressom" "$@"
