#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (address and undefined-behaviour
# sanitizers on), writes their seed corpora from tests/fixtures, and runs every target for the
# given number of seconds (default 60 each), as many side by side as there are cores (or
# TRESSOM_JOBS). Each target also reads the inputs kept in fuzz/corpus/<target>/ (past findings,
# fixed). Prints each target's executions and findings in a fixed order; exits non-zero on any
# finding, whose input is kept in build-fuzz/findings/<target>/ until the next run.
# TRESSOM_FUZZ_SEED fixes libFuzzer's seed, so a run from the seed corpus walks the same inputs
# every time. TRESSOM_FUZZ_CMAKE_OPTIONS adds CMake options to the fuzz build (CI's batches).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
BUILD_DIR="${TRESSOM_FUZZ_BUILD_DIR:-build-fuzz}"
export LANG=C.UTF-8

# target:max input bytes. Sets are capped so a compressed input cannot inflate past what one
# run may hold; song sets for the merge and the version rules stay small enough to keep each
# run well under the timeout.
TARGETS=(set_load:65536 card_decode:65536 user_defaults:16384 library_scan:4096 version_rules:98304 merge:32768
  zip_import:32768 osc_decode:4096 chart_text:16384 pdf_scanner:16384 adg_rack:65536 sound_library:16384
  recent_sets:16384 track_rules:4096 library_probes:16384)
JOBS="${TRESSOM_JOBS:-$(nproc)}"

bash scripts/deps.sh
# Line tables only: sanitizer reports name files and lines at a fraction of full debug
# information's build time. -O1, as fuzzing builds commonly are: a fifth less to compile than -O2
# for a small loss of executions a second.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  -DTRESSOM_FUZZ=ON -DTRESSOM_BUILD_TESTS=OFF -DTRESSOM_BUILD_BENCH=OFF ${TRESSOM_FUZZ_CMAKE_OPTIONS:-} >/dev/null
build_targets=(fuzz_seeds)
for entry in "${TARGETS[@]}"; do build_targets+=("fuzz_${entry%%:*}"); done
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${build_targets[@]}"

SEEDS="$BUILD_DIR/fuzz-seeds"
rm -rf "$SEEDS"
ASAN_OPTIONS=detect_leaks=0 "$BUILD_DIR/fuzz/fuzz_seeds" tests/fixtures "$SEEDS"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
LOGS="$BUILD_DIR/fuzz-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
# The targets' sandboxes go in memory when the machine has a memory file system: the imports
# and saves they fuzz sync every file, which on a disk costs more than the code under test.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  sandboxes=$(mktemp -d /dev/shm/tressom-fuzz.XXXXXX)
  trap 'rm -rf "$sandboxes"' EXIT
  export TMPDIR="$sandboxes"
fi

# One target's run; its exit status goes to its .status file. Runs side by side share the
# machine's memory, so each may hold 2 GB.
run_target() {
  local target="$1" max_len="$2"
  local corpus="$BUILD_DIR/fuzz-corpus/$target"
  local findings="$BUILD_DIR/findings/$target"
  local kept=()
  [ -d "fuzz/corpus/$target" ] && kept=("fuzz/corpus/$target")
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  set +e
  "$BUILD_DIR/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -max_len="$max_len" -timeout=30 ${TRESSOM_FUZZ_SEED:+-seed=$TRESSOM_FUZZ_SEED} \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$SEEDS/$target" "${kept[@]}" >"$LOGS/$target.log" 2>&1
  echo $? >"$LOGS/$target.status"
}

for entry in "${TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  run_target "${entry%%:*}" "${entry##*:}" &
done
wait

failed=0
clean=0
printf '%-15s %12s %9s\n' target executions findings
for entry in "${TARGETS[@]}"; do
  target="${entry%%:*}"
  findings="$BUILD_DIR/findings/$target"
  log="$LOGS/$target.log"
  status=$(cat "$LOGS/$target.status" 2>/dev/null || echo 1)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then found=1; fi
  printf '%-15s %12s %9s\n' "$target" "${executions:-?}" "$found"
  if [ "$found" -ne 0 ]; then
    failed=1
    echo "--- $target (exit $status), log $log:"
    grep -v '^#[0-9]' "$log" | tail -60
  else
    clean=$((clean + 1))
  fi
done
echo "fuzz: $clean passed, $(( ${#TARGETS[@]} - clean )) failed"
exit "$failed"
