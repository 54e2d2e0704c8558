#!/usr/bin/env bash
# Compiles source files one at a time, each alone (syntax only), with the flags of the build:
# a batched build lets a file use what another file of its batch included, and this finds it
# where it was made.
#   scripts/compile-alone.sh            the files changed since the last whole check (below)
#   scripts/compile-alone.sh --all      every source file of the tree the build compiles
#   scripts/compile-alone.sh FILE...    these files
# The last whole check is the commit named in .ci/compile-alone-base, which a passing --all
# writes (commit it); without it, HEAD~30. "Changed" is each .cpp the commits since then changed,
# and those not committed yet: what CI checks. A header's change can break files that did not
# change (a dropped include they relied on), and every file compiled alone costs seconds: --all
# (an hour of processor time) checks those, before a change that touches headers is handed in.
# Builds first (the files need the generated headers). Prints each file that fails with the
# compiler's first errors and exits non-zero if any did.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TRESSOM_BUILD_DIR:-build}"
bash scripts/build.sh >/dev/null
base_file=.ci/compile-alone-base
since=$(cat "$base_file" 2>/dev/null || echo HEAD~30)
mode=changed
if [ "${1:-}" = "--all" ]; then
  mode=all
  shift
elif [ $# -gt 0 ]; then
  mode=files
fi
changed=""
if [ "$mode" = changed ]; then
  if ! git rev-parse -q --verify "$since^{commit}" >/dev/null; then
    since=$(git rev-list --max-parents=0 HEAD | tail -n 1)
  fi
  changed=$( (git diff --name-only "$since" -- '*.cpp'; git ls-files --others --exclude-standard -- '*.cpp') | sort -u)
fi
status=0
python3 - "$BUILD_DIR" "$mode" "${TRESSOM_JOBS:-$(nproc)}" "$changed" "$@" <<'PY' || status=$?
import json, os, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

build, mode, jobs, changed = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
asked = [os.path.abspath(f) for f in sys.argv[5:]]
root = os.getcwd()
entries = json.load(open(os.path.join(build, "compile_commands.json")))

# Each source file with the command of the unit that compiles it (a batch's or its own).
units = {}
for e in entries:
    command = e.get("command") or " ".join(shlex.quote(a) for a in e["arguments"])
    path = os.path.abspath(os.path.join(e["directory"], e["file"]))
    sources = [path]
    if re.search(r"/Unity/unity_[^/]*\.cxx$", path):
        text = open(path).read()
        sources = re.findall(r'^#include "([^"]+\.cpp)"', text, re.M)
    for s in sources:
        # Generated files (moc's) are the build's, not the tree's.
        if s.startswith(root + "/") and not s.startswith(os.path.abspath(build) + "/") and s.endswith(".cpp"):
            units.setdefault(s, (e["directory"], command, path))

if mode == "all":
    targets = sorted(units)
elif mode == "files":
    targets = [f for f in asked if f in units]
    for f in asked:
        if f not in units:
            print(f"compile-alone: {os.path.relpath(f, root)} is not compiled by this build", file=sys.stderr)
else:
    sources = {os.path.join(root, n) for n in changed.split("\n") if n.endswith(".cpp")}
    targets = sorted(s for s in sources if s in units)

def alone(source):
    directory, command, unit = units[source]
    args = shlex.split(command)
    out, i = [], 0
    while i < len(args):
        a = args[i]
        if a in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if a in ("-MD", "-MMD", "-c") or a == unit:
            i += 1
            continue
        out.append(a)
        i += 1
    # The batch's own -Wsubobject-linkage noise is not this check's business; errors are.
    out += ["-fsyntax-only", "-w", source]
    r = subprocess.run(out, cwd=directory, capture_output=True, text=True)
    return source, r.returncode, r.stderr

failed = 0
with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    for source, code, err in pool.map(alone, targets):
        if code != 0:
            failed += 1
            lines = [l for l in err.splitlines() if "error" in l][:5]
            print(f"compile-alone: {os.path.relpath(source, root)} does not compile alone:")
            for l in lines:
                print("  " + l)
print(f"compile-alone: {len(targets) - failed} of {len(targets)} files compile alone")
sys.exit(1 if failed else 0)
PY
if [ "$mode" = all ] && [ "$status" -eq 0 ]; then
  git rev-parse HEAD >"$base_file"
  echo "compile-alone: recorded $(cat "$base_file") in $base_file (commit it)"
fi
exit "$status"
