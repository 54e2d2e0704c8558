#!/usr/bin/env bash
# Configures and builds into build/ (or $TRESSOM_BUILD_DIR): everything, or the targets named
#   scripts/build.sh [target...]
# Extra CMake options may come in $TRESSOM_CMAKE_OPTIONS (-DTRESSOM_DEBUG_INFO=ON for debug
# information, -DTRESSOM_UNITY_BUILD=OFF for one file at a time; the sanitizer build uses it).
# The build's output is also kept in <build folder>/last-build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}"
# Configure only a new build folder or one asked for other options: an existing one regenerates
# itself when a CMake file or a globbed folder changes, and a configure for nothing would touch
# generated files and rebuild what depends on them.
settings="$BUILD_TYPE|${TRESSOM_CMAKE_OPTIONS:-}|${CXX:-}"
configured="$BUILD_DIR/tressom-configured"
targets=("$@")
build() {
  ninja -C "$BUILD_DIR" -j "${TRESSOM_JOBS:-$(nproc)}" "${targets[@]}" 2>&1 | tee "$BUILD_DIR/last-build.log"
}
# Ninja does not rerun moc for source files added since the last build (their names are not in
# its depfile yet): a target whose moc settings changed at configure runs its moc step again.
rerun_changed_moc() {
  find "$BUILD_DIR" -path '*/CMakeFiles/*_autogen.dir/AutogenInfo.json' -print0 2>/dev/null |
    while IFS= read -r -d '' info; do
      target_dir="$(dirname "$(dirname "$(dirname "$info")")")"
      stamp="$target_dir/$(basename "$(dirname "$info")" .dir)/timestamp"
      if [ -f "$stamp" ] && [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
    done
}
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ ! -f "$configured" ] || [ "$(cat "$configured")" != "$settings" ]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${TRESSOM_CMAKE_OPTIONS:-} >/dev/null
  printf "%s" "$settings" >"$configured"
  rerun_changed_moc
  build
else
  # The build regenerates itself when a CMake file or a globbed folder changed (a check that
  # costs about a second, so it runs once on a built tree); only then are moc steps redone and
  # the build run again.
  generated_before=$(stat -c %Y.%y "$BUILD_DIR/build.ninja")
  if build && [ "$(stat -c %Y.%y "$BUILD_DIR/build.ninja")" = "$generated_before" ]; then exit 0; fi
  [ "$(stat -c %Y.%y "$BUILD_DIR/build.ninja")" != "$generated_before" ] || exit 1
  rerun_changed_moc
  build
fi
