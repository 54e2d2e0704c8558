#!/usr/bin/env bash
# Configures and builds into build/ (or $TRESSOM_BUILD_DIR). Extra CMake options may come in
# $TRESSOM_CMAKE_OPTIONS (the sanitizer and fuzz builds use it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" ${TRESSOM_CMAKE_OPTIONS:-} >/dev/null
# Ninja does not rerun moc for source files added since the last build (their names are not in
# its depfile yet): a target whose moc settings changed at configure runs its moc step again.
find "$BUILD_DIR" -path '*/CMakeFiles/*_autogen.dir/AutogenInfo.json' -print0 2>/dev/null |
  while IFS= read -r -d '' info; do
    target_dir="$(dirname "$(dirname "$(dirname "$info")")")"
    stamp="$target_dir/$(basename "$(dirname "$info")" .dir)/timestamp"
    if [ -f "$stamp" ] && [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
  done
cmake --build "$BUILD_DIR" -j "${TRESSOM_JOBS:-$(nproc)}"
