#!/usr/bin/env bash
# Configures and builds into build/ (or $TRESSOM_BUILD_DIR). Extra CMake options may come in
# $TRESSOM_CMAKE_OPTIONS (the sanitizer and fuzz builds use it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" ${TRESSOM_CMAKE_OPTIONS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "${TRESSOM_JOBS:-$(nproc)}"
