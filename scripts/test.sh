#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   --sanitize  builds into build-asan/ with AddressSanitizer (leak checks on) and
#               UndefinedBehaviorSanitizer, and runs the whole suite there; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG=C.UTF-8
if [ "${1:-}" = "--sanitize" ]; then
  export TRESSOM_BUILD_DIR="${TRESSOM_BUILD_DIR:-build-asan}"
  export TRESSOM_CMAKE_OPTIONS="-DTRESSOM_SANITIZE=ON -DTRESSOM_BUILD_BENCH=OFF ${TRESSOM_CMAKE_OPTIONS:-}"
  # Findings inside the system's libraries, each with its reason there.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:suppressions=$PWD/scripts/asan.supp${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  # Leaks inside Qt's own code, each with its reason there.
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
start=$SECONDS
bash scripts/build.sh
echo "test.sh: the build took $((SECONDS - start)) s"
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
start=$SECONDS
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${TRESSOM_JOBS:-$(nproc)}" || status=$?
echo "test.sh: the tests took $((SECONDS - start)) s"
if [[ "${TRESSOM_CMAKE_OPTIONS:-}" != *TRESSOM_WITH_POCKETSPHINX=ON* ]]; then
  echo "speech recognition not built: install libpocketsphinx-dev and pocketsphinx-en-us and configure with -DTRESSOM_WITH_POCKETSPHINX=ON"
fi
exit "$status"
