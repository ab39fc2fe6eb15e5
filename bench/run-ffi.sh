#!/usr/bin/env bash
# Native-call benchmark: strlen of libc called 1,000,000 times on a short
# string, through a routine! in vanto-view and through ctypes in
# /usr/bin/python3.  Not a test; run by hand and quote the figures.
#
#   bench/run-ffi.sh [--runs N]
#
# Each side is a whole process (start-up included) that loads libc, makes
# the callable once and sums the lengths in a loop.  Prints hyperfine's
# table and the ratio vanto / python of the mean wall-clock times (below 1:
# vanto is faster).
#
# Environment: BUILD (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=10
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: bench/run-ffi.sh [--runs N]" >&2; exit 2 ;;
    esac
done

build=${BUILD:-build/release}
view=$build/vanto-view
py=/usr/bin/python3
for t in hyperfine "$py"; do
    command -v "$t" >/dev/null || { echo "missing: $t" >&2; exit 1; }
done
cmake --build "$build" --target vanto-view -j2 >/dev/null

json=$(mktemp)
trap 'rm -f "$json"' EXIT
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
    -n "vanto strlen x1e6" "$view -q -s bench/ffi/strlen.vt" \
    -n "python ctypes strlen x1e6" "$py bench/ffi/strlen.py"
"$py" - "$json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
v, p = r["vanto strlen x1e6"], r["python ctypes strlen x1e6"]
cpu = lambda x: x["user"] + x["system"]
print("ratio vanto / python: wall %.2f, cpu %.2f" % (v["mean"] / p["mean"], cpu(v) / cpu(p)))
PY
