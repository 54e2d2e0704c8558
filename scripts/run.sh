#!/usr/bin/env bash
# Installs what is missing, builds what the application needs (not the tests or benchmarks), and
# starts it. A build that fails starts nothing and names the first file that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
if ! bash scripts/build.sh tressom; then
  # The compiler's first error names the file; a failure without one names the failed step.
  where=$(grep -m1 -E '^[^ :]+:[0-9]+(:[0-9]+)?: (fatal )?error' "$BUILD_DIR/last-build.log" 2>/dev/null ||
    grep -m1 '^FAILED: ' "$BUILD_DIR/last-build.log" 2>/dev/null || true)
  where="${where#"$PWD/"}"
  echo "run.sh: the build failed${where:+ at $where}; not starting the application." >&2
  exit 1
fi
exec "$BUILD_DIR/app/tressom" "$@"
