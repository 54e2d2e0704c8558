#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
export LANG=C.UTF-8
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
